// The retry supervisor under virtual time and the table of supervised cases.
#include <gtest/gtest.h>

#include <set>

#include "fbkit/client/most_protocol.h"
#include "fbkit/timers/supervision.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

using namespace ZvLogFuncSupervision;

// The MOST error "FBlock not available", which no controller repeats.
constexpr uint8_t kFBlockNotAvailable = 0x01;

// Counts expiries so that a test can see exactly when the supervisor's timer fired.
class CountingConsumer : public IZvTimerConsumer {
 public:
  void processEvent(const CZvTimerEvent&) override { ++fired; }
  int fired = 0;
};

TEST(RetrySupervisorTest, ArmsOnlyWhileTriesAreLeftAndAZeroLimitSwitchesItOff) {
  CZvVirtualClockScope clock;
  CountingConsumer consumer;
  CZvRetrySupervisor retry(consumer, "retry");
  const SZvSupervisionLimit limit{500, 2};
  // Each round arms 500 ms, sees no expiry at 499 and one at 500, then takes a try; after two
  // rounds the count equals tryMax 2.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(retry.arm(limit));
    ZvTestClock::advance(499);
    EXPECT_EQ(consumer.fired, round - 1);
    ZvTestClock::advance(1);
    EXPECT_EQ(consumer.fired, round);
    EXPECT_TRUE(retry.takeTry());
  }
  // With count 2 and maximum 2, takeTry refuses and arm then stops the supervision, zeroing count
  // and maximum.
  EXPECT_FALSE(retry.takeTry());
  EXPECT_FALSE(retry.arm(limit));  // used up: the supervision ends
  EXPECT_FALSE(retry.isActive());
  EXPECT_EQ(retry.getCount(), 0);

  // Either half of the limit at 0 is off, so arm refuses even though no tries are used.
  EXPECT_FALSE(retry.arm({0, 4}));
  EXPECT_FALSE(retry.arm({1000, 0}));
  ASSERT_TRUE(retry.arm(limit));
  // Stopped before expiry, the timer does not fire during the 1000 ms, and the count stays at the
  // two expiries from the rounds.
  retry.stop();
  ZvTestClock::advance(1000);
  EXPECT_EQ(consumer.fired, 2);
}

TEST(LogFuncSupervisionTest, EveryCaseReadsItsOwnPairOfTheRecord) {
  // A record whose 35 values all differ: each case must find its own.
  CZvLogFuncBaseConfig record;
  uint32_t next = 1;
// Each field named by the record's field list gets a distinct value 1, 2, 3 and so on, so a row
// pointing at the wrong member shows up as a mismatch or a duplicate.
#define ZV_FILL(type, name) record.name = static_cast<type>(next++);
  ZV_LOGFUNC_CONFIG_FIELDS(ZV_FILL)
#undef ZV_FILL
  std::set<uint32_t> timeouts;
  for (int c = 0; c < CASE_COUNT; ++c) {
    const SZvSupervisionLimit limit = limitOf(record, static_cast<ECase>(c));
    EXPECT_NE(limit.timeoutMs, 0u) << nameOf(static_cast<ECase>(c));
    timeouts.insert(limit.timeoutMs);
  }
  // CASE_COUNT distinct time-outs show that no two cases read the same time-out member.
  EXPECT_EQ(timeouts.size(), static_cast<size_t>(CASE_COUNT));
  EXPECT_EQ(limitOf(record, CASE_BUSY).timeoutMs, record.busyTimeout);
  EXPECT_EQ(limitOf(record, CASE_BUSY).tryMax, record.busyTryMax);
  // The status row has no try member, so its try maximum is 1 whatever the record holds.
  EXPECT_EQ(limitOf(record, CASE_STATUS).tryMax, 1);
  EXPECT_FALSE(limitOf(record, CASE_NONE).isOn());
}

TEST(LogFuncSupervisionTest, ErrorCodesChooseTheirCase) {
  using namespace ZvMOSTTypes;
  struct Case {
    uint8_t code;
    ECase error;
    ECase errorAck;
  };
  // Every code in the table, plus two codes outside it, is checked against both lookups.
  const Case cases[] = {
      {ERROR_FKTID_NOT_AVAILABLE, CASE_FKTID_NOT_AVAILABLE, CASE_FKTID_NOT_AVAILABLE},
      {ERROR_OPTYPE_NOT_AVAILABLE, CASE_OPTYPE, CASE_NONE},
      {ERROR_INVALID_LENGTH, CASE_LENGTH, CASE_NONE},
      {ERROR_PARAMETER_WRONG, CASE_PARAM_WRONG, CASE_PARAM_WRONG},
      {ERROR_PARAMETER_NOT_AVAILABLE, CASE_PARAM_NOT_AVAILABLE, CASE_PARAM_NOT_AVAILABLE},
      {ERROR_SEGMENTATION, CASE_SEGMENTATION, CASE_NONE},
      {ERROR_FUNCTION_SPECIFIC, CASE_FUNC_SPECIFIC, CASE_NONE},
      {ERROR_BUSY, CASE_BUSY, CASE_BUSY},
      {ERROR_NOT_AVAILABLE, CASE_NOT_AVAILABLE, CASE_NOT_AVAILABLE},
      {ERROR_PROCESSING, CASE_PROCESSING_ERROR, CASE_PROCESSING_ERROR},
      {ERROR_METHOD_ABORTED, CASE_ABORT, CASE_NONE},
      {kFBlockNotAvailable, CASE_NONE, CASE_NONE},  // never repeated
      {ERROR_INVALID_SESSION, CASE_NONE, CASE_NONE},
  };
  for (const Case& c : cases) {
    // The code is traced as an int so that a failure names it as a number rather than a character.
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(caseForErrorCode(c.code), c.error);
    EXPECT_EQ(caseForErrorAckCode(c.code), c.errorAck);
  }
}

}  // namespace
