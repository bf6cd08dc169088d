/*
 * Implements the retry supervisor and the case tables of controller-side supervision. The
 * supervisor keeps one timer plus a try count and maximum. arm starts the timer for one try,
 * takeTry counts the try when it fires, and stop ends everything. A caller arms again after each
 * try until arm refuses. The ZvLogFuncSupervision tables map each ECase to the record's time-out
 * and try-maximum members through pointers to members. They also map MOST error codes to the case
 * they retry under, with a flag for the narrower ErrorAck set.
 */
#include "fbkit/timers/supervision.h"

#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_assert.h"

CZvRetrySupervisor::CZvRetrySupervisor(IZvTimerConsumer& consumer, const char* name)
    : mTimer(consumer, name) {}

void CZvRetrySupervisor::checkThread() const {
#ifndef NDEBUG
  // Only debug builds compare the calling thread with the constructing one; release builds do
  // nothing here.
  ZV_CHEAP_ASSERT(mOwner == std::this_thread::get_id());
#endif
}

bool CZvRetrySupervisor::arm(const SZvSupervisionLimit& limit) {
  checkThread();
  // With tryMax 2 and two tries already counted, the supervision ends here; an off limit likewise
  // stops a running timer and zeroes both counters.
  if (!limit.isOn() || mCount >= limit.tryMax) {
    stop();
    return false;
  }
  // The maximum comes from the latest limit, so a tryMax changed by the application applies from
  // the next arm on.
  mMax = limit.tryMax;
  mTimer.start(limit.timeoutMs, 1);
  return true;
}

bool CZvRetrySupervisor::takeTry() {
  checkThread();
  // Before any arm, and after stop, mMax is 0, so no try is counted.
  if (mCount >= mMax) return false;
  ++mCount;
  return true;
}

void CZvRetrySupervisor::stop() {
  checkThread();
  mTimer.stop();
  mCount = 0;
  // Zeroing mMax is what makes isActive false.
  mMax = 0;
}

namespace ZvLogFuncSupervision {
namespace {

using Timeout = uint32_t CZvLogFuncBaseConfig::*;
using TryMax = int32_t CZvLogFuncBaseConfig::*;

// Pointers to members let one row name fields of any record; limitOf applies them to the record it
// is given.
struct SCaseRow {
  ECase which;
  const char* name;
  Timeout timeout;
  TryMax tryMax;  // null: supervised by the time-out alone
};

// One row per case, in ECase order.
constexpr SCaseRow kCases[CASE_COUNT] = {
    {CASE_NOTIFICATION, "notification", &CZvLogFuncBaseConfig::notificationTimeout,
     &CZvLogFuncBaseConfig::notificationTryMax},
    {CASE_STATUS, "status", &CZvLogFuncBaseConfig::statusTimeout, nullptr},
    {CASE_RESULT, "result", &CZvLogFuncBaseConfig::resultTimeout,
     &CZvLogFuncBaseConfig::resultTryMax},
    {CASE_BUSY, "busy", &CZvLogFuncBaseConfig::busyTimeout, &CZvLogFuncBaseConfig::busyTryMax},
    {CASE_NOT_AVAILABLE, "not available", &CZvLogFuncBaseConfig::notAvailableTimeout,
     &CZvLogFuncBaseConfig::notAvailableTryMax},
    {CASE_PROCESSING_ERROR, "processing error", &CZvLogFuncBaseConfig::processingErrorTimeout,
     &CZvLogFuncBaseConfig::processingErrorTryMax},
    {CASE_PARAM_NOT_AVAILABLE, "parameter not available",
     &CZvLogFuncBaseConfig::paramNotAvailableTimeout,
     &CZvLogFuncBaseConfig::paramNotAvailableTryMax},
    {CASE_PARAM_WRONG, "parameter wrong", &CZvLogFuncBaseConfig::paramWrongTimeout,
     &CZvLogFuncBaseConfig::paramWrongTryMax},
    {CASE_TRANSMISSION, "transmission", &CZvLogFuncBaseConfig::transmissionTimeout,
     &CZvLogFuncBaseConfig::transmissionTryMax},
    {CASE_PROCESSING, "processing", &CZvLogFuncBaseConfig::processingTimeout, nullptr},
    {CASE_GET, "get", &CZvLogFuncBaseConfig::getTimeout, &CZvLogFuncBaseConfig::getTryMax},
    {CASE_OPTYPE, "optype", &CZvLogFuncBaseConfig::opTypeTimeout,
     &CZvLogFuncBaseConfig::opTypeTryMax},
    {CASE_LENGTH, "length", &CZvLogFuncBaseConfig::lengthTimeout,
     &CZvLogFuncBaseConfig::lengthTryMax},
    {CASE_SEGMENTATION, "segmentation", &CZvLogFuncBaseConfig::segmentationTimeout,
     &CZvLogFuncBaseConfig::segmentationTryMax},
    {CASE_HIGH_PROTOCOL, "high protocol", &CZvLogFuncBaseConfig::highProtocolTimeout,
     &CZvLogFuncBaseConfig::highProtocolTryMax},
    {CASE_FKTID_NOT_AVAILABLE, "function not available",
     &CZvLogFuncBaseConfig::fktIdNotAvailableTimeout,
     &CZvLogFuncBaseConfig::fktIdNotAvailableTryMax},
    {CASE_FUNC_SPECIFIC, "function specific", &CZvLogFuncBaseConfig::funcSpecificTimeout,
     &CZvLogFuncBaseConfig::funcSpecificTryMax},
    {CASE_ABORT, "abort", &CZvLogFuncBaseConfig::abortTimeout, &CZvLogFuncBaseConfig::abortTryMax},
};

struct SErrorRow {
  uint8_t errorCode;
  ECase which;
  bool forErrorAck;
};

// MOST error codes that a controller repeats its command for, and the
// subset that an acknowledged method repeats.
constexpr SErrorRow kErrorCases[] = {
    {ZvMOSTTypes::ERROR_FKTID_NOT_AVAILABLE, CASE_FKTID_NOT_AVAILABLE, true},
    {ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, CASE_OPTYPE, false},
    {ZvMOSTTypes::ERROR_INVALID_LENGTH, CASE_LENGTH, false},
    {ZvMOSTTypes::ERROR_PARAMETER_WRONG, CASE_PARAM_WRONG, true},
    {ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, CASE_PARAM_NOT_AVAILABLE, true},
    {ZvMOSTTypes::ERROR_SEGMENTATION, CASE_SEGMENTATION, false},
    {ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CASE_FUNC_SPECIFIC, false},
    {ZvMOSTTypes::ERROR_BUSY, CASE_BUSY, true},
    {ZvMOSTTypes::ERROR_NOT_AVAILABLE, CASE_NOT_AVAILABLE, true},
    {ZvMOSTTypes::ERROR_PROCESSING, CASE_PROCESSING_ERROR, true},
    {ZvMOSTTypes::ERROR_METHOD_ABORTED, CASE_ABORT, false},
};

}  // namespace

SZvSupervisionLimit limitOf(const CZvLogFuncBaseConfig& record, ECase which) {
  // CASE_NONE equals CASE_COUNT and therefore gets the default limit {0, 0}, which is off.
  if (which >= CASE_COUNT) return {};
  const SCaseRow& row = kCases[which];
  // The assert keeps kCases in ECase order; a row out of place would hand one case another case's
  // pair.
  ZV_CHEAP_ASSERT(row.which == which);
  // CASE_STATUS has no try member, so its limit is {statusTimeout, 1}: one try bounded by the
  // time-out.
  return {record.*row.timeout, row.tryMax != nullptr ? record.*row.tryMax : 1};
}

ECase caseForErrorCode(uint8_t errorCode) {
  // A linear search over the eleven rows; a code not in the table gives CASE_NONE.
  for (const SErrorRow& row : kErrorCases) {
    if (row.errorCode == errorCode) return row.which;
  }
  return CASE_NONE;
}

ECase caseForErrorAckCode(uint8_t errorCode) {
  for (const SErrorRow& row : kErrorCases) {
    // A code in the table but not flagged forErrorAck gives CASE_NONE at once: an invalid length
    // is retried after an Error but not after an ErrorAck.
    if (row.errorCode == errorCode) return row.forErrorAck ? row.which : CASE_NONE;
  }
  return CASE_NONE;
}

// Any value from CASE_COUNT upwards, CASE_NONE included, gets the name "none".
const char* nameOf(ECase which) { return which < CASE_COUNT ? kCases[which].name : "none"; }

}  // namespace ZvLogFuncSupervision
