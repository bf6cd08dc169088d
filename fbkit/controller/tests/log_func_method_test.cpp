/*
 * Tests the controller side of a method function: sender handles, acknowledged sessions and their
 * parameters, reports of Result, Processing, Error and the acknowledged OPTypes, blocking of
 * unwanted results, and the timers that repeat or time out commands. Seek is a method with a
 * one-byte Result whose sessions carry a one-byte StartResultAck and ResultAck parameter.
 * MethodTest runs on a virtual clock and sets up a capturing client with client id 5 and node
 * 0x4100, plus logical device 0x22/0x01 registered as 0x2201 with kRemote connected to it. make()
 * builds a fresh Seek, adds it to that device, attaches the recording observer and clears earlier
 * traffic. report() dispatches a message from kRemote and pumps events, so the observer's reasons
 * can be checked right after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/controller/log_func_method.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_trace.h"

namespace {

using R = CZvLogDevInfoData;
using M = CZvLogFuncMethod;
// kRemote is the node every report comes from; kFktID is the function ID Seek uses, which traces
// print as 1280 in decimal.
constexpr uint16_t kRemote = 0x0200;
constexpr uint16_t kFktID = 0x500;

// A method whose Result carries one byte and whose sessions carry one byte
// in their StartResultAck and ResultAck.
class Seek : public CZvLogFuncMethodUnclassified {
 public:
  // Every OPType bit is made available; a test that needs one missing clears its bit afterwards.
  explicit Seek(const CZvLogFuncBaseConfig& config) : CZvLogFuncMethodUnclassified(config) {
    setFunctionID(kFktID);
    setAvailableOPTypes(0xFFFFFFFF);
    // result is registered by address; it is a member of Seek, so it lives as long as the list
    // that points to it.
    getResultParams().addParameter(&result);
  }
  // Called for each new session. in is the StartResultAck parameter and out the ResultAck
  // parameter; the tests show out accepting 42 and rejecting 99. Both are also put in ownedParams
  // beside the list of their OPType.
  void InitializeSession(tSession* session) override {
    auto* in = new CZvParaNumber(uint8_t{0});
    auto* out = new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{50});
    session->ownedParams.addParameter(in);
    session->ownedParams.addParameter(out);
    session->startResultAckParams.addParameter(in);
    session->resultAckParams.addParameter(out);
  }
  // Nothing to reset; the session's parameters stay as they are.
  void resetSession(tSession*) override {}
  // The Result parameter; the tests show 3 accepted and 20 rejected.
  CZvParaNumber result{uint8_t{0}, uint8_t{0}, uint8_t{9}};
};

class MethodTest : public ::testing::Test {
 protected:
  // Client id 5 and node 0x4100 feed the sender handle: the subnet the first test reads back is
  // 0x4100 >> 14 = 1, and the client id is 5.
  MethodTest() : adapter(&client), observer(adapter), dev(0x22, 0x01, nullptr, &client) {
    client.responseMOSTClient(5, 0x4100);
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    client.informationConnect({{kRemote, 0x2201}});
  }
  // The previous Seek is replaced. sent and events are cleared after the method is added, so a
  // test sees only the traffic it causes itself.
  Seek& make(const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig()) {
    method = std::make_unique<Seek>(config);
    dev.addFunction(method.get());
    method->addObserver(&observer);
    client.sent.clear();
    observer.events.clear();
    return *method;
  }
  // ti is the transmission info the report arrives with; tests that replay a returned message pass
  // a failure value here.
  void report(uint8_t opType, const Bytes& payload, int32_t ti = 0) {
    CZvMOSTMessageData m = makeReport(kRemote, 0x22, 0x01, kFktID, opType, payload, ti);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }
  // Big-endian, e.g. 0x1234 becomes {0x12, 0x34}, the form a sender handle takes at the front of
  // acknowledged payloads.
  static Bytes be(uint16_t handle) {
    return {static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle)};
  }

  // The virtual clock scope is the first member, so it outlives every other member;
  // ZvTestClock::advance below drives the method's timers through it.
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer observer;
  CZvLogDevBase dev;
  std::unique_ptr<Seek> method;
};

TEST_F(MethodTest, SenderHandlesCarryNodeClientAndACounterThatWrapsAfter126) {
  Seek& m = make();
  const uint16_t first = m.addSession();
  const uint16_t second = m.addSession();
  EXPECT_EQ(M::getCounter(first), 1);
  EXPECT_EQ(M::getCounter(second), 2);
  EXPECT_EQ(M::getSubnet(first), 0x4100 >> 14);
  EXPECT_EQ(M::getClientId(first), 5);
  // createUniqueSessionHandle moves the counter on without opening a session, so after counters 3
  // to kLastCounter the next handle comes back with counter 1.
  for (int i = 3; i <= M::kLastCounter; ++i) m.createUniqueSessionHandle();
  EXPECT_EQ(M::getCounter(m.createUniqueSessionHandle()), 1);
  EXPECT_FALSE(m.addSession(first));  // taken
  // Neither a handle that is already open nor kNoHandle can open a session.
  EXPECT_FALSE(m.addSession(M::kNoHandle));
  // Counters 1 and 2 are still open: the next free one is taken, and only
  // when all are open is there none.
  EXPECT_EQ(M::getCounter(m.addSession()), 3);
  // Each remaining counter opens a session; after the last one, addSession returns kNoHandle.
  for (int i = 4; i <= M::kLastCounter; ++i) EXPECT_NE(m.addSession(), M::kNoHandle) << i;
  EXPECT_EQ(m.addSession(), M::kNoHandle);
  m.deleteSession(second);
  // Deleting a session frees its counter, and because the other counters are all open, the next
  // addSession returns exactly that handle again.
  EXPECT_EQ(m.addSession(), second);
  Seek orphan{CZvLogFuncBaseConfig()};
  // orphan was never added to a device, so no sender handle can be built for it.
  EXPECT_EQ(orphan.addSession(), M::kNoHandle);  // no logical device
}

TEST_F(MethodTest, AcknowledgedStartCarriesTheHandleAndTheSessionParameters) {
  Seek& m = make();
  const uint16_t h = m.addSession();
  M::tSession* session = nullptr;
  // session is an out parameter; index 0 of the StartResultAck list is the in parameter from
  // InitializeSession.
  m.getParam(h, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session)->setValueUINT8(9);
  ASSERT_TRUE(m.sendAck(h, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
  ASSERT_EQ(client.sent.size(), 1u);
  // Payload: the handle in big-endian, then the session's parameter.
  EXPECT_EQ(payloadOf(client.sent[0]), (Bytes{be(h)[0], be(h)[1], 9}));
  EXPECT_EQ(m.getSessionState(h), M::SESSION_REQUESTED);

  // The peer's ResultAck names the same handle and carries 42 for the session's ResultAck
  // parameter; it finishes the session and raises one event with the handle.
  report(ZvMOSTTypes::OPTYPE_RESULTACK, {be(h)[0], be(h)[1], 42});
  ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_RESULTACK});
  EXPECT_EQ(observer.events[0].senderHandle, h);
  EXPECT_EQ(m.getParam(h, 0, ZvMOSTTypes::OPTYPE_RESULTACK, session)->getValueUINT8(), 42);
  EXPECT_EQ(m.getSessionState(h), M::SESSION_FINISHED);
  m.deleteSession(h);
  EXPECT_EQ(m.sessionCount(), 0u);

  CZvTraceCapture capture("framework_comm_most_CZvLogFuncMethod*");
  client.sent.clear();
  EXPECT_FALSE(m.sendAck(0x1234, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
  // An unknown handle is traced with the function ID in hex, and nothing is sent.
  EXPECT_TRUE(capture.contains("function: 0x500 invalid session: 0x1234"));
  EXPECT_TRUE(client.sent.empty());
}

TEST_F(MethodTest, AcknowledgementReportsForUnknownAndMalformedSessions) {
  struct Case {
    const char* what;
    bool acceptUnknown;
    uint8_t opType;
    Bytes payload;
    std::vector<uint32_t> reasons;
    size_t sessions;
  };
  // acceptUnknown decides whether an acknowledged report with an unknown handle may open a
  // session. An ErrorAck never opens one, and a payload shorter than two bytes is dropped with no
  // event. A bad or missing value still opens the session but raises an internal error, and an
  // OPType a method does not take raises an internal error with no session.
  const Case cases[] = {
      {"ErrorAck for an unknown handle",
       true,
       ZvMOSTTypes::OPTYPE_ERRORACK,
       {0x12, 0x34, 0x41},
       {},
       0},
      {"ResultAck for an unknown handle",
       false,
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {0x12, 0x34, 1},
       {},
       0},
      {"ResultAck opening a session",
       true,
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {0x12, 0x34, 1},
       {R::REASON_RESULTACK},
       1},
      {"ProcessingAck opening a session",
       true,
       ZvMOSTTypes::OPTYPE_PROCESSINGACK,
       {0x12, 0x34},
       {R::REASON_PROCESSINGACK},
       1},
      {"ResultAck without a whole handle", true, ZvMOSTTypes::OPTYPE_RESULTACK, {0x12}, {}, 0},
      {"ErrorAck without a whole handle", true, ZvMOSTTypes::OPTYPE_ERRORACK, {}, {}, 0},
      {"ResultAck value out of range",
       true,
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {0x12, 0x34, 99},
       {R::REASON_ERROR_INTERNAL},
       1},
      {"ResultAck value missing",
       true,
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {0x12, 0x34},
       {R::REASON_ERROR_INTERNAL},
       1},
      {"unexpected OPType",
       false,
       ZvMOSTTypes::OPTYPE_INTERFACE,
       {},
       {R::REASON_ERROR_INTERNAL},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh method per case, so sessionCount counts only this case's sessions.
    Seek& m = make();
    m.setAcceptUnknownSessions(c.acceptUnknown);
    report(c.opType, c.payload);
    EXPECT_EQ(observer.reasons(), c.reasons);
    EXPECT_EQ(m.sessionCount(), c.sessions);
  }
}

TEST_F(MethodTest, ErrorAckIsKeptInItsSession) {
  Seek& m = make();
  const uint16_t h = m.addSession();
  // Payload: handle, error code, then the error info, which here is the single byte 0x07.
  report(ZvMOSTTypes::OPTYPE_ERRORACK,
         {be(h)[0], be(h)[1], ZvMOSTTypes::ERROR_NOT_AVAILABLE, 0x07});
  ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_ERRORACK});
  EXPECT_EQ(observer.events[0].senderHandle, h);
  EXPECT_EQ(m.getErrorCode(h), ZvMOSTTypes::ERROR_NOT_AVAILABLE);
  EXPECT_EQ(m.getErrorInfo(h), CZvByteStream(Bytes{0x07}.data(), 1));
  // The ErrorAck's code and info are stored in the session named by the handle.
  EXPECT_FALSE(m.isErrorSet());  // the function's own error stays untouched
}

TEST_F(MethodTest, ResultAndProcessingReports) {
  struct Case {
    const char* what;
    bool resultAvailable, autoProcessing;
    uint8_t opType;
    Bytes payload;
    std::vector<uint32_t> reasons;
    uint8_t code;
    Bytes info;
  };
  // For internal errors the function's error code and info are checked too; an unavailable OPType
  // names that OPType in the info. With auto-processing on, a Processing report is consumed and
  // raises no event.
  const Case cases[] = {
      {"valid Result", true, false, ZvMOSTTypes::OPTYPE_RESULT, {3}, {R::REASON_RESULT}, 0, {}},
      {"Result out of range",
       true,
       false,
       ZvMOSTTypes::OPTYPE_RESULT,
       {20},
       {R::REASON_ERROR_INTERNAL},
       ZvMOSTTypes::ERROR_PARAMETER_WRONG,
       {1}},
      {"Result cut short",
       true,
       false,
       ZvMOSTTypes::OPTYPE_RESULT,
       {},
       {R::REASON_ERROR_INTERNAL},
       ZvMOSTTypes::ERROR_PARAMETER_WRONG,
       {1}},
      {"Result not available",
       false,
       false,
       ZvMOSTTypes::OPTYPE_RESULT,
       {3},
       {R::REASON_ERROR_INTERNAL},
       ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
       {ZvMOSTTypes::OPTYPE_RESULT}},
      {"Processing",
       true,
       false,
       ZvMOSTTypes::OPTYPE_PROCESSING,
       {1, 2, 3},
       {R::REASON_PROCESSING},
       0,
       {}},
      {"Processing handled by the framework",
       true,
       true,
       ZvMOSTTypes::OPTYPE_PROCESSING,
       {},
       {},
       0,
       {}},
      {"Error without a code",
       true,
       false,
       ZvMOSTTypes::OPTYPE_ERROR,
       {},
       {R::REASON_ERROR},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seek& m = make();
    // Clears only the Result bit from the set Seek made available.
    if (!c.resultAvailable) m.setAvailableOPTypes(m.getAvailableOPTypes() & ~M::kResultMask);
    m.setAutoProcessing(c.autoProcessing);
    report(c.opType, c.payload);
    EXPECT_EQ(observer.reasons(), c.reasons);
    // Code and info are compared only for cases whose event is an internal error.
    if (!c.reasons.empty() && c.reasons[0] == R::REASON_ERROR_INTERNAL) {
      EXPECT_EQ(m.getErrorCode(), c.code);
      const CZvByteStream& info = m.getErrorInfo();
      EXPECT_EQ(Bytes(info.getData(), info.getData() + info.getSize()), c.info);
    }
  }
}

TEST_F(MethodTest, UnwantedResultsAreBlocked) {
  Seek& m = make();
  // With blocking on, a Result arriving with no command outstanding is traced and dropped.
  m.setBlockUnwantedResults(true);
  CZvTraceCapture capture("framework_comm_most_CZvLogFuncMethod*");
  report(ZvMOSTTypes::OPTYPE_RESULT, {1});
  EXPECT_TRUE(capture.contains("blocking unwanted method result (function:1280)"));
  // One Start admits one Result: 2 is taken, then 3 is blocked again, so the trace line appears
  // twice and result keeps 2.
  ASSERT_TRUE(m.send(ZvMOSTTypes::OPTYPE_START));
  report(ZvMOSTTypes::OPTYPE_RESULT, {2});
  report(ZvMOSTTypes::OPTYPE_RESULT, {3});
  EXPECT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_RESULT});
  EXPECT_EQ(m.result.getValueUINT8(), 2);
  EXPECT_EQ(capture.count("blocking unwanted method result (function:1280)"), 2u);
}

TEST_F(MethodTest, ReturnedStartResultAckNamesItsHandle) {
  Seek& m = make();
  const uint16_t h = m.addSession();
  // The method's own StartResultAck returned with a busy transmission info. The first event names
  // the handle from the returned payload, and a second event reports a local transmission failure.
  report(ZvMOSTTypes::OPTYPE_STARTRESULTACK, be(h), DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY);
  ASSERT_EQ(observer.reasons(), (std::vector<uint32_t>{R::REASON_ERROR_TRANSMISSION_CONTROL,
                                                       R::REASON_ERROR_INTERNAL}));
  EXPECT_EQ(observer.events[0].senderHandle, h);
  EXPECT_EQ(m.getErrorCode(), ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE);
}

TEST_F(MethodTest, ResultSupervision) {
  struct Case {
    const char* what;
    uint32_t resultTimeout;
    int32_t resultTryMax;
    size_t sends;
    std::vector<uint32_t> reasons;
  };
  // With a 1000 ms time-out and resultTryMax 2, the 10000 ms advance sees the StartResult sent
  // three times, once plus two repeats, before the time-out event.
  const Case cases[] = {
      {"a result time-out of 0 starts no timer", 0, 2, 1, {}},
      {"repeated, then the time-out", 1000, 2, 3, {R::REASON_METHOD_TIMEOUT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZvLogFuncBaseConfig config;
    config.resultTimeout = c.resultTimeout;
    config.resultTryMax = c.resultTryMax;
    Seek& m = make(config);
    ASSERT_TRUE(m.send(ZvMOSTTypes::OPTYPE_STARTRESULT));
    EXPECT_EQ(m.getTimerHandling()->isResultTimerRunning(), c.resultTimeout != 0);
    ZvTestClock::advance(10000);
    pumpEvents();
    EXPECT_EQ(client.sent.size(), c.sends);
    EXPECT_EQ(observer.reasons(), c.reasons);
  }
}

TEST_F(MethodTest, AcknowledgedResultTimesOutWithItsHandle) {
  CZvLogFuncBaseConfig config;
  config.resultTimeout = 500;
  config.resultTryMax = 1;
  Seek& m = make(config);
  const uint16_t h = m.addSession();
  // The session's StartResultAck parameter has no value yet, so nothing can be sent.
  EXPECT_FALSE(m.sendAck(h, ZvMOSTTypes::OPTYPE_STARTRESULTACK));  // its parameter has no value yet
  M::tSession* session = nullptr;
  m.getParam(h, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session)->setValueUINT8(1);
  ASSERT_TRUE(m.sendAck(h, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
  ZvTestClock::advance(500);
  // After 500 ms the command was sent again; with resultTryMax 1 the next 500 ms end in the
  // time-out.
  EXPECT_EQ(client.sent.size(), 2u);
  ZvTestClock::advance(500);
  pumpEvents();
  ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_METHOD_TIMEOUT});
  uint16_t named = 0;
  ASSERT_EQ(m.getErrorInfo().getSize(), sizeof named);
  // The error info holds the handle as two bytes in host order, so it is copied out raw rather
  // than read as big-endian.
  std::memcpy(&named, m.getErrorInfo().getData(), sizeof named);
  EXPECT_EQ(named, h);
}

TEST_F(MethodTest, BusyErrorAckRepeatsTheAcknowledgedCommand) {
  CZvLogFuncBaseConfig config;
  config.busyTimeout = 1000;
  config.busyTryMax = 1;
  Seek& m = make(config);
  const uint16_t h = m.addSession();
  ASSERT_TRUE(m.sendAck(h, ZvMOSTTypes::OPTYPE_STARTACK));
  // A busy ErrorAck with a busy try left raises no event; the StartAck is repeated after
  // busyTimeout.
  report(ZvMOSTTypes::OPTYPE_ERRORACK, {be(h)[0], be(h)[1], ZvMOSTTypes::ERROR_BUSY});
  ZvTestClock::advance(1000);
  EXPECT_EQ(client.sent.size(), 2u);
  EXPECT_TRUE(observer.events.empty());
  // The second busy answer finds no tries left and reaches the application as an ErrorAck.
  report(ZvMOSTTypes::OPTYPE_ERRORACK, {be(h)[0], be(h)[1], ZvMOSTTypes::ERROR_BUSY});
  EXPECT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_ERRORACK});
}

// When the FBlock's Processing reports stop, the method times out: first
// after processingTimeout, after each Processing after processing2Timeout.
TEST_F(MethodTest, ProcessingSupervision) {
  // Times are in ms on the virtual clock. With a Processing at 900 the time-out moves to 900 +
  // 3000 = 3900, and without one it stays at 1000.
  constexpr uint32_t kFirst = 1000;
  constexpr uint32_t kLater = 3000;
  constexpr uint32_t kReportAt = 900;
  constexpr uint32_t kNever = 0;
  struct Case {
    const char* what;
    ZvMOSTTypes::eAutoProcessingMode deviceMode;
    bool methodSwitch;
    bool acknowledged;
    bool processingReport;  // the FBlock reports once, at kReportAt
    uint32_t timeoutAt;
  };
  // Device mode NONE or SEND never supervises. CHECK and SEND_AND_CHECK do, and so does the
  // method's own switch.
  const Case cases[] = {
      {"not supervised", ZvMOSTTypes::AUTO_PROCESSING_NONE, false, false, false, kNever},
      {"the FBlock side's mode only", ZvMOSTTypes::AUTO_PROCESSING_SEND, false, false, false,
       kNever},
      {"device checks, nothing comes", ZvMOSTTypes::AUTO_PROCESSING_CHECK, false, false, false,
       kFirst},
      {"Processing extends it", ZvMOSTTypes::AUTO_PROCESSING_SEND_AND_CHECK, false, false, true,
       kReportAt + kLater},
      {"the method's own switch", ZvMOSTTypes::AUTO_PROCESSING_NONE, true, false, true,
       kReportAt + kLater},
      {"session, nothing comes", ZvMOSTTypes::AUTO_PROCESSING_CHECK, false, true, false, kFirst},
      {"session, ProcessingAck extends it", ZvMOSTTypes::AUTO_PROCESSING_NONE, true, true, true,
       kReportAt + kLater},
      // Without the method's own switch a ProcessingAck does not reach the
      // session's supervision.
      {"session, device mode only", ZvMOSTTypes::AUTO_PROCESSING_CHECK, false, true, true, kFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZvLogFuncBaseConfig config;
    config.processingTimeout = kFirst;
    config.processing2Timeout = kLater;
    // The device mode is set before make(), so the new method is added while that mode is in
    // force.
    dev.setAutoProcessingMode(c.deviceMode);
    Seek& m = make(config);
    m.setAutoProcessing(c.methodSwitch);
    uint16_t h = 0;
    if (c.acknowledged) {
      h = m.addSession();
      M::tSession* session = nullptr;
      m.getParam(h, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session)->setValueUINT8(1);
      ASSERT_TRUE(m.sendAck(h, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
    } else {
      ASSERT_TRUE(m.send(ZvMOSTTypes::OPTYPE_STARTRESULT));
    }
    uint32_t now = 0;
    // Moves the clock to absolute time t and delivers what became due; now remembers where the
    // clock already is.
    auto moveTo = [&](uint32_t t) {
      ZvTestClock::advance(t - now);
      pumpEvents();
      now = t;
    };
    if (c.processingReport) {
      moveTo(kReportAt);
      if (c.acknowledged) {
        report(ZvMOSTTypes::OPTYPE_PROCESSINGACK, be(h));
      } else {
        report(ZvMOSTTypes::OPTYPE_PROCESSING, {});
      }
      // The event the report itself raised is dropped, so the checks below see only the time-out.
      observer.events.clear();
    }
    if (c.timeoutAt == kNever) {
      moveTo(kReportAt + 10 * kLater);
      EXPECT_TRUE(observer.events.empty());
      continue;
    }
    // One ms early nothing has happened; at the exact time there is one time-out, and none follows
    // in the 30000 ms after it.
    moveTo(c.timeoutAt - 1);
    EXPECT_TRUE(observer.events.empty());
    moveTo(c.timeoutAt);
    ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_METHOD_TIMEOUT});
    if (c.acknowledged) {
      // A session's time-out names its sender handle in the error data.
      uint16_t named = 0;
      ASSERT_EQ(m.getErrorInfo().getSize(), sizeof named);
      std::memcpy(&named, m.getErrorInfo().getData(), sizeof named);
      EXPECT_EQ(named, h);
    }
    moveTo(c.timeoutAt + 10 * kLater);
    EXPECT_EQ(observer.events.size(), 1u);  // once
  }
  dev.setAutoProcessingMode(ZvMOSTTypes::AUTO_PROCESSING_NONE);
}

// An acknowledged command that the bus could not deliver goes out again
// after the transmission time-out while the failure is worth repeating and
// tries are left; then the application hears of it, with the handle.
TEST_F(MethodTest, FailedAcknowledgedCommandsAreRepeated) {
  // Per case, repetitions is how many times the returned command goes out again before the bus
  // failure reaches the application. Busy allows kTries repeats, no receiver allows none, and an
  // aborted transmission allows none and raises no internal error.
  constexpr uint32_t kRetryMs = 400;
  constexpr int32_t kTries = 2;
  struct Case {
    const char* what;
    uint8_t opType;
    int32_t ti;
    size_t repetitions;
    bool internalError;
  };
  const Case cases[] = {
      {"StartResultAck, busy", ZvMOSTTypes::OPTYPE_STARTRESULTACK,
       DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY, kTries, true},
      {"StartAck, busy", ZvMOSTTypes::OPTYPE_STARTACK, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY,
       kTries, true},
      {"AbortAck, busy", ZvMOSTTypes::OPTYPE_ABORTACK, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY,
       kTries, true},
      {"StartResultAck, no receiver", ZvMOSTTypes::OPTYPE_STARTRESULTACK,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER, 0, true},
      {"StartAck, given up on purpose", ZvMOSTTypes::OPTYPE_STARTACK,
       DSYSMOSTTypes::TRANSMISSION_FAILED_ABORTED, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZvLogFuncBaseConfig config;
    config.transmissionTimeout = kRetryMs;
    config.transmissionTryMax = kTries;
    Seek& m = make(config);
    const uint16_t h = m.addSession();
    M::tSession* session = nullptr;
    m.getParam(h, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session)->setValueUINT8(3);
    ASSERT_TRUE(m.sendAck(h, c.opType));
    ASSERT_EQ(client.sent.size(), 1u);
    // The first payload is kept both to replay it as the returned message and to compare every
    // repeat against it.
    const Bytes payload = payloadOf(client.sent[0]);
    for (size_t attempt = 0;; ++attempt) {
      SCOPED_TRACE(attempt);
      client.sent.clear();
      // The method's own message comes back with the failure in ti; after kRetryMs it must either
      // go out again unchanged or, once tries are used up, not at all.
      report(c.opType, payload, c.ti);
      ZvTestClock::advance(kRetryMs);
      pumpEvents();
      if (attempt == c.repetitions) {
        EXPECT_TRUE(client.sent.empty());
        break;
      }
      EXPECT_TRUE(observer.events.empty());
      ASSERT_EQ(client.sent.size(), 1u);
      EXPECT_EQ(client.sent[0].header.opType, c.opType);
      EXPECT_EQ(payloadOf(client.sent[0]), payload);
    }
    std::vector<uint32_t> expected{R::REASON_ERROR_TRANSMISSION_CONTROL};
    if (c.internalError) expected.push_back(R::REASON_ERROR_INTERNAL);
    ASSERT_EQ(observer.reasons(), expected);
    // The first event names the session's handle, and the session keeps the transmission info of
    // the last failure.
    EXPECT_EQ(observer.events[0].senderHandle, h);
    EXPECT_EQ(m.getTransmissionInfo(h), c.ti);
  }
}

}  // namespace

// The session hook in the FBlock side's form: a method need not declare
// the older pointer form nor resetSession, and resetSession(handle) stays
// callable on the derived class.
TEST_F(MethodTest, SessionHookInReferenceFormAndEmptyDefaults) {
  class Defrost : public CZvLogFuncMethodUnclassified {
   public:
    // Constructed from the function ID and the acknowledged OPTypes directly, without a config.
    Defrost() : CZvLogFuncMethodUnclassified(kFktID, ZvMOSTTypes::kMethodAckOPTypes) {}
    // The reference form of the hook; level is shared between the owned list and the
    // StartResultAck list, with 1 to 3 allowed.
    void InitializeSession(tSession& session) override {
      auto* level = new CZvParaNumber(uint8_t{1}, uint8_t{1}, uint8_t{3});
      session.ownedParams.addParameter(level);
      session.startResultAckParams.addParameter(level);
    }
  } defrost;
  dev.addFunction(&defrost);
  client.sent.clear();
  const uint16_t handle = defrost.addSession();
  ASSERT_NE(handle, M::kNoHandle);
  CZvLogFuncMethod::tSession* session = nullptr;
  CZvParameterBase* level =
      defrost.getParam(handle, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session);
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(level->setValueUINT8(2));
  ASSERT_TRUE(defrost.sendAck(handle, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
  ASSERT_EQ(client.sent.size(), 1u);
  Bytes expected = be(handle);
  expected.push_back(2);
  // Handle in big-endian, then the 2 set above.
  EXPECT_EQ(payloadOf(client.sent[0]), expected);
  defrost.resetSession(handle);

  // Without any hook the sessions carry the sender handle alone.
  CZvLogFuncMethodUnclassified plain(0x501, ZvMOSTTypes::kMethodAckOPTypes);
  dev.addFunction(&plain);
  client.sent.clear();
  const uint16_t other = plain.addSession();
  ASSERT_TRUE(plain.sendAck(other, ZvMOSTTypes::OPTYPE_STARTRESULTACK));
  ASSERT_EQ(client.sent.size(), 1u);
  // The payload is the two handle bytes and nothing more.
  EXPECT_EQ(payloadOf(client.sent[0]), be(other));
}
