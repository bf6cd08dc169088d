// The retry of a property's failed reports, under virtual time.
#include <gtest/gtest.h>

#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;
using DSYSMOSTTypes::TRANSMISSION_FAILED_ABORTED;
using DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY;
using DSYSMOSTTypes::TRANSMISSION_FAILED_NO_ACK;
using DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER;
using DSYSMOSTTypes::TRANSMISSION_FAILED_TIMEOUT;

constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kListenerA = 0x0102;
constexpr uint16_t kListenerB = 0x0103;

class PropertyRetryTest : public ::testing::Test {
 protected:
  PropertyRetryTest()
      : status(uint8_t{12}, uint8_t{0}, uint8_t{40}), volume(kVolume, &status, &status) {
    bench.device->addFunction(&volume);
    volume.addObserver(&bench.observer);
  }
  // The Status to listener comes back with transmission info ti.
  std::vector<SSent> fail(uint16_t listener, int32_t ti, Bytes payload = {12}) {
    // This simulates the Status to listener returning with the given failure code. The returned
    // payload is what a retry resends.
    return bench.command(kVolume, OPTYPE_STATUS, payload, listener, ti);
  }
  std::vector<Reason> reasons() {
    std::vector<Reason> out;
    for (const auto& e : bench.takeEvents()) out.push_back(e.reason);
    return out;
  }

  // Declared first, the virtual clock is constructed before the bench and property and destroyed
  // after them.
  CZvVirtualClockScope clock;
  CPropertyBench bench;
  CZvParaNumber status;
  CZvFunctionPropSingle volume;
};

TEST_F(PropertyRetryTest, AFailedStatusIsRepeatedAtTheIntervalUpToTheTryMaximumThenGivenUp) {
  // Interval 1000, up to 4 tries. The retry fires only once the full 1000 of virtual time has
  // passed: 999 is not enough.
  volume.setTransmissionRetry(1000, 4);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    // Busy and time-out alternate. Both are retried without any event.
    const int32_t ti = attempt % 2 ? TRANSMISSION_FAILED_BUSY : TRANSMISSION_FAILED_TIMEOUT;
    EXPECT_TRUE(fail(kListenerA, ti).empty());
    EXPECT_TRUE(reasons().empty());
    ZvTestClock::advance(999);
    EXPECT_TRUE(bench.takeSent().empty());
    ZvTestClock::advance(1);
    const std::vector<SSent> sent = bench.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, kListenerA);
    EXPECT_EQ(sent[0].opType, OPTYPE_STATUS);
    EXPECT_EQ(sent[0].payload, Bytes{12});
    // The retry count rises by one with each repeat.
    EXPECT_EQ(volume.getTimerHandling()->getRetryCount(), attempt);
  }
  // The fifth failure is left to the application.
  EXPECT_TRUE(fail(kListenerA, TRANSMISSION_FAILED_NO_ACK).empty());
  EXPECT_EQ(reasons(), (std::vector<Reason>{Reason::REASON_ERROR_TRANSMISSION_CONTROL,
                                            Reason::REASON_ERROR_INTERNAL}));
  ZvTestClock::advance(5000);
  EXPECT_TRUE(bench.takeSent().empty());
  EXPECT_EQ(volume.getRecordedErrorCode(), ERROR_LOCAL_TRANSMISSION_FAILURE);
}

TEST_F(PropertyRetryTest, FailuresThatAreNotRetriedOrWithSupervisionOffGoToTheApplicationAtOnce) {
  struct Case {
    const char* what;
    uint32_t timeout;
    int32_t tryMax;
    int32_t ti;
    std::vector<Reason> events;
  };
  const std::vector<Reason> both{Reason::REASON_ERROR_TRANSMISSION_CONTROL,
                                 Reason::REASON_ERROR_INTERNAL};
  // A time-out of 0 or a try maximum of 0 turns retrying off, and so does a missing receiver: each
  // such failure goes straight to the application. An abort raises only the transmission-control
  // event.
  const Case cases[] = {
      {"time-out 0", 0, 4, TRANSMISSION_FAILED_BUSY, both},
      {"try maximum 0", 1000, 0, TRANSMISSION_FAILED_BUSY, both},
      {"receiver gone", 1000, 4, TRANSMISSION_FAILED_NO_RECEIVER, both},
      {"aborted on purpose",
       1000,
       4,
       TRANSMISSION_FAILED_ABORTED,
       {Reason::REASON_ERROR_TRANSMISSION_CONTROL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The retry settings are changed on the same property for each case.
    volume.setTransmissionRetry(c.timeout, c.tryMax);
    EXPECT_TRUE(fail(kListenerA, c.ti).empty());
    EXPECT_EQ(reasons(), c.events);
    ZvTestClock::advance(2000);
    EXPECT_TRUE(bench.takeSent().empty());
  }
}

TEST_F(PropertyRetryTest, EachFailedReportHasItsOwnTriesAndTheRetryGoesToItsTarget) {
  // Interval 100, at most 2 tries per failed report.
  volume.setTransmissionRetry(100, 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    fail(kListenerA, TRANSMISSION_FAILED_BUSY);
    ZvTestClock::advance(100);
    ASSERT_EQ(bench.takeSent().size(), 1u);
  }
  // Another listener's failure starts counting afresh.
  fail(kListenerB, TRANSMISSION_FAILED_BUSY, {13});
  ZvTestClock::advance(100);
  const std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kListenerB);
  EXPECT_EQ(sent[0].payload, Bytes{13});
  EXPECT_TRUE(reasons().empty());
}

// A repeat that got through ends its exchange: when the same Status to the
// same listener is sent anew and fails, that failure gets the full try
// maximum again, not what the earlier one left.
TEST_F(PropertyRetryTest, AFailureAfterARepeatGotThroughGetsTheFullTryMaximum) {
  volume.setTransmissionRetry(100, 2);
  fail(kListenerA, TRANSMISSION_FAILED_BUSY);
  ZvTestClock::advance(100);
  ASSERT_EQ(bench.takeSent().size(), 1u);  // the repeat, which gets through
  // Later the same Status goes to the same listener anew.
  ASSERT_TRUE(status.setValueUINT8(12));
  volume.setRoutingAddress(CPropertyBench::routing(kListenerA));
  // The same Status is sent anew to the same listener. The repeat that got through means this send
  // starts a fresh count.
  ASSERT_TRUE(volume.send(OPTYPE_STATUS));
  ASSERT_EQ(bench.takeSent().size(), 1u);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_TRUE(fail(kListenerA, TRANSMISSION_FAILED_BUSY).empty());
    EXPECT_TRUE(reasons().empty());
    ZvTestClock::advance(100);
    ASSERT_EQ(bench.takeSent().size(), 1u);
  }
  // The third failure exceeds the two tries and goes to the application.
  fail(kListenerA, TRANSMISSION_FAILED_BUSY);
  EXPECT_EQ(reasons(), (std::vector<Reason>{Reason::REASON_ERROR_TRANSMISSION_CONTROL,
                                            Reason::REASON_ERROR_INTERNAL}));
}

TEST_F(PropertyRetryTest, DeactivationStopsAPendingRetry) {
  volume.setTransmissionRetry(100, 2);
  fail(kListenerA, TRANSMISSION_FAILED_BUSY);
  // Once deactivated, the scheduled retry does not fire, even well past the interval.
  bench.device->deactivate();
  ZvTestClock::advance(1000);
  EXPECT_TRUE(bench.takeSent().empty());
}

TEST_F(PropertyRetryTest, AnErrorThatCameBackIsReportedAsTransmissionControlAndInternalError) {
  // A returned Error is not retried. It raises the same two events as a Status whose retries are
  // used up.
  EXPECT_TRUE(
      bench.command(kVolume, OPTYPE_ERROR, {ERROR_BUSY}, kListenerA, TRANSMISSION_FAILED_BUSY)
          .empty());
  EXPECT_EQ(reasons(), (std::vector<Reason>{Reason::REASON_ERROR_TRANSMISSION_CONTROL,
                                            Reason::REASON_ERROR_INTERNAL}));
}

}  // namespace
