// Retries and time-outs of controller-side properties under virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/client/most_config.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_trace.h"

namespace {

using R = CZvLogDevInfoData;
constexpr uint16_t kRemote = 0x0200;

// The constructor stores 7 as the Set value, so every Set and each of its repetitions carries the
// payload {7}.
class Volume : public CZvLogFuncPropSingle {
 public:
  explicit Volume(const CZvLogFuncBaseConfig& config) : CZvLogFuncPropSingle(config) {
    setFunctionID(VolumeProperty::kFktID);
    setAvailableOPTypes(kSetMask | kGetMask | kStatusMask);
    setNotifiable(true);
    mStatusParams.addParameter(&status);
    setValue.setValueUINT8(7, mSetParams);
  }
  CZvParaNumber status{uint8_t{0}};
  CZvParaNumber setValue{uint8_t{0}};
};

class TimerHandlingTest : public ::testing::Test {
 protected:
  // Connected from the start, so property requests go to kRemote.
  TimerHandlingTest() : adapter(&client), observer(adapter), dev(0x22, 0x01, nullptr, &client) {
    client.responseMOSTClient(5, 0x0100);
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    client.informationConnect({{kRemote, 0x2201}});
  }
  // Replaces any earlier property and clears sent, so commandsSent counts only this property's
  // traffic.
  Volume& make(const CZvLogFuncBaseConfig& config) {
    volume = std::make_unique<Volume>(config);
    dev.addFunction(volume.get());
    volume->addObserver(&observer);
    client.sent.clear();
    return *volume;
  }
  // Dispatches and then pumps, so any resulting event is already recorded when report returns.
  void report(uint8_t opType, const Bytes& payload, int32_t ti = 0) {
    CZvMOSTMessageData m =
        makeReport(kRemote, 0x22, 0x01, VolumeProperty::kFktID, opType, payload, ti);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }
  // Moves virtual time and then pumps, so timers that expired have delivered their effects.
  void advance(uint32_t ms) {
    ZvTestClock::advance(ms);
    pumpEvents();
  }
  // Messages sent for the property itself (not Notification.Set).
  size_t commandsSent() const {
    size_t n = 0;
    // The bool comparison adds 1 for each message to FktID 0x400.
    for (const auto& m : client.sent) n += m.header.functionID == VolumeProperty::kFktID;
    return n;
  }

  // clock is declared first, so virtual time is in place before any timer exists, and it ends
  // last.
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer observer;
  CZvLogDevBase dev;
  std::unique_ptr<Volume> volume;
};

CZvLogFuncBaseConfig busyConfig() {
  CZvLogFuncBaseConfig c;
  c.busyTimeout = CZvMOSTConfig::DEFAULT_GET_BUSY_TIMEOUT;
  c.busyTryMax = CZvMOSTConfig::DEFAULT_GET_BUSY_TRYMAX;
  return c;
}

TEST_F(TimerHandlingTest, BusyIsRepeatedFourTimesASecondApartThenGivenToTheApplication) {
  // busyConfig gives 1000 ms and four tries. Each Busy resends after exactly 1000 ms (not at 999),
  // with the application hearing nothing. The fifth Busy goes to it as REASON_ERROR with code
  // Busy: five sends in all.
  Volume& v = make(busyConfig());
  ASSERT_TRUE(v.send(ZvMOSTTypes::OPTYPE_SET));
  for (int repetition = 1; repetition <= 4; ++repetition) {
    SCOPED_TRACE(repetition);
    report(ZvMOSTTypes::OPTYPE_ERROR, {ZvMOSTTypes::ERROR_BUSY});
    advance(999);
    EXPECT_EQ(commandsSent(), static_cast<size_t>(repetition));
    advance(1);
    ASSERT_EQ(commandsSent(), static_cast<size_t>(repetition + 1));
    EXPECT_EQ(payloadOf(client.sent.back()), Bytes{7});
    EXPECT_TRUE(observer.events.empty());
  }
  report(ZvMOSTTypes::OPTYPE_ERROR, {ZvMOSTTypes::ERROR_BUSY});
  advance(5000);
  EXPECT_EQ(commandsSent(), 5u);
  EXPECT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_ERROR});
  EXPECT_EQ(v.getErrorCode(), ZvMOSTTypes::ERROR_BUSY);
}

TEST_F(TimerHandlingTest, WhichErrorCodesAreRepeated) {
  struct Case {
    uint8_t code;
    bool repeated;
  };
  const Case cases[] = {
      {0x01, false},  // FBlock not available: never
      {ZvMOSTTypes::ERROR_FKTID_NOT_AVAILABLE, true},
      {ZvMOSTTypes::ERROR_PARAMETER_WRONG, true},
      {ZvMOSTTypes::ERROR_BUSY, true},
      {ZvMOSTTypes::ERROR_NOT_AVAILABLE, true},
      {ZvMOSTTypes::ERROR_METHOD_ABORTED, true},
      {ZvMOSTTypes::ERROR_INVALID_SESSION, false},
  };
  // Every supervised pair on, so that only the code decides.
  CZvLogFuncBaseConfig all;
// Sets every field that ZV_LOGFUNC_CONFIG_FIELDS lists to 100.
#define ZV_SET(type, name) all.name = 100;
  ZV_LOGFUNC_CONFIG_FIELDS(ZV_SET)
#undef ZV_SET
  all.getTimeout = 0;
  all.statusTimeout = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    Volume& v = make(all);
    observer.events.clear();
    ASSERT_TRUE(v.send(ZvMOSTTypes::OPTYPE_SET));
    report(ZvMOSTTypes::OPTYPE_ERROR, {c.code});
    advance(100);
    // A repeated code gives a second Set after 100 ms and no event; any other code gives one event
    // and no resend.
    EXPECT_EQ(commandsSent(), c.repeated ? 2u : 1u);
    EXPECT_EQ(observer.events.size(), c.repeated ? 0u : 1u);
  }
}

TEST_F(TimerHandlingTest, ProjectConfigurationRetriesAMissingNotificationThreeTimes) {
  // The trace times below depend on this 2500 ms project value.
  ASSERT_EQ(ZvSystemConfig::getMOSTConfig().getNotificationTimeOut(), 2500u);
  CZvTraceCapture capture("framework_comm_most_CZvMOSTLogDevTimerHandling*");
  Volume& v = make(ZvLogFuncStandard::makeConfig());
  ASSERT_TRUE(v.setNotification(&observer));
  // Four steps of 2500 ms: retries at 2500, 5000 and 7500, and the time-out at 10000.
  for (int i = 0; i < 4; ++i) advance(2500);
  const std::vector<CZvString> expected = {
      "retry notification count: 1, time: 2500", "retry notification count: 2, time: 5000",
      "retry notification count: 3, time: 7500", "sending notification timeout, time: 10000"};
  EXPECT_EQ(capture.texts(), expected);
  EXPECT_EQ(client.sent.size(), 4u);  // the request and three repetitions
  EXPECT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_NOTIFICATION_TIMEOUT});
  // After the time-out the supervision is over: no more sends, even 10 s later.
  advance(10000);
  EXPECT_EQ(client.sent.size(), 4u);
}

CZvLogFuncBaseConfig getConfig(uint32_t getTimeout, int32_t getTryMax, uint32_t statusTimeout) {
  CZvLogFuncBaseConfig c;
  c.getTimeout = getTimeout;
  c.getTryMax = getTryMax;
  c.statusTimeout = statusTimeout;
  return c;
}

TEST_F(TimerHandlingTest, GetIsRepeatedUntilItsTimeout) {
  struct Case {
    const char* what;
    CZvLogFuncBaseConfig config;
    uint32_t statusAfterMs;  // 0: never
    size_t gets;
    std::vector<uint32_t> reasons;
  };
  // With getTryMax 2, an unanswered Get is sent 1 + 2 = 3 times and then times out. A Status at
  // 500 ms comes before the first repeat, leaving one Get; one at 1500 ms comes after one repeat,
  // leaving two.
  const Case cases[] = {
      {"unanswered", getConfig(1000, 2, 0), 0, 3, {R::REASON_GET_TIMEOUT}},
      {"Status while repeatTimer runs", getConfig(1000, 2, 0), 500, 1, {R::REASON_STATUS}},
      {"Status after one repetition", getConfig(1000, 2, 0), 1500, 2, {R::REASON_STATUS}},
      {"Status time-out alone", getConfig(0, 0, 3000), 0, 1, {R::REASON_STATUS_TIMEOUT}},
      {"nothing supervised", getConfig(0, 0, 0), 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Volume& v = make(c.config);
    observer.events.clear();
    ASSERT_TRUE(v.send(ZvMOSTTypes::OPTYPE_GET));
    if (c.statusAfterMs != 0) {
      advance(c.statusAfterMs);
      report(ZvMOSTTypes::OPTYPE_STATUS, {3});
    }
    // 20 s is far beyond every configured time-out, so all supervision has ended.
    advance(20000);
    EXPECT_EQ(commandsSent(), c.gets);
    EXPECT_EQ(observer.reasons(), c.reasons);
  }
}

TEST_F(TimerHandlingTest, FailedTransmissionsAreRepeatedUpToTheTryMaximum) {
  CZvLogFuncBaseConfig c;
  c.transmissionTimeout = 100;
  c.transmissionTryMax = 2;
  Volume& v = make(c);
  // transmissionTryMax 2: two failures are each resent after 100 ms, for three sends.
  ASSERT_TRUE(v.send(ZvMOSTTypes::OPTYPE_SET));
  for (int i = 0; i < 2; ++i) {
    report(ZvMOSTTypes::OPTYPE_SET, {7}, DSYSMOSTTypes::TRANSMISSION_FAILED_NO_ACK);
    advance(100);
  }
  EXPECT_EQ(commandsSent(), 3u);
  EXPECT_TRUE(observer.events.empty());
  // A third failure is not resent. It is reported as a transmission-control error followed by an
  // internal error.
  report(ZvMOSTTypes::OPTYPE_SET, {7}, DSYSMOSTTypes::TRANSMISSION_FAILED_NO_ACK);
  advance(1000);
  EXPECT_EQ(commandsSent(), 3u);
  EXPECT_EQ(observer.reasons(), (std::vector<uint32_t>{R::REASON_ERROR_TRANSMISSION_CONTROL,
                                                       R::REASON_ERROR_INTERNAL}));
  // A failure that is not retryable is reported at once.
  Volume& w = make(c);
  observer.events.clear();
  ASSERT_TRUE(w.send(ZvMOSTTypes::OPTYPE_SET));
  // NO_RECEIVER is not retried: no resend, and both events at once.
  report(ZvMOSTTypes::OPTYPE_SET, {7}, DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
  advance(1000);
  EXPECT_EQ(commandsSent(), 1u);
  EXPECT_EQ(observer.events.size(), 2u);
}

TEST_F(TimerHandlingTest, DisconnectionEndsTheSupervision) {
  Volume& v = make(getConfig(1000, 2, 3000));
  ASSERT_TRUE(v.send(ZvMOSTTypes::OPTYPE_GET));
  // Disconnecting ends the Get repetitions and the Status supervision alike, so there are no
  // resends and no events.
  client.informationDisconnect({0x2201});
  advance(20000);
  EXPECT_EQ(commandsSent(), 1u);
  EXPECT_TRUE(observer.events.empty());
}

}  // namespace
