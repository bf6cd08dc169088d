// The building blocks of every retry and time-out supervision: a limit (a
// time-out and a try maximum, either 0 switching the supervision off) and a
// retry supervisor that owns one timer and counts the tries made under a
// limit. The controller side supervises many cases, each with its own pair
// in the function's configuration record; ZvLogFuncSupervision names them in
// one table so that a case is chosen by lookup rather than by a branch each.
//
// A CZvRetrySupervisor belongs to the thread that constructed it (its timer
// does); debug builds check that every call comes from that thread.
#ifndef FBKIT_TIMERS_SUPERVISION_H
#define FBKIT_TIMERS_SUPERVISION_H

#include <cstddef>
#include <cstdint>
#include <thread>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_config_records.h"
#include "platform/basalt/zv_timer.h"

struct ZV_FBKIT_API SZvSupervisionLimit {
  uint32_t timeoutMs = 0;
  int32_t tryMax = 0;

  // A time-out or a try maximum of 0 switches the supervision off.
  bool isOn() const { return timeoutMs != 0 && tryMax > 0; }
};

class ZV_FBKIT_API CZvRetrySupervisor {
 public:
  CZvRetrySupervisor(IZvTimerConsumer& consumer, const char* name);
  CZvRetrySupervisor(const CZvRetrySupervisor&) = delete;
  CZvRetrySupervisor& operator=(const CZvRetrySupervisor&) = delete;

  // Arms the timer once with the limit's time-out when the limit is on and
  // fewer than tryMax tries were made; true then. Otherwise the supervision
  // ends (timer stopped, count 0) and the result is false.
  bool arm(const SZvSupervisionLimit& limit);
  // Counts one try when the count is below the armed maximum; false when
  // the tries are used up (nothing counted).
  bool takeTry();
  // Ends the supervision: timer stopped, count and maximum 0.
  void stop();

  bool isActive() const { return mMax > 0; }
  bool isRunning() const { return mTimer.isRunning(); }
  bool owns(const CZvTimer& timer) const { return &timer == &mTimer; }
  int32_t getCount() const { return mCount; }
  int32_t getMax() const { return mMax; }
  // Starts counting afresh (for a new exchange) without stopping the timer.
  void clearCount() { mCount = 0; }

 private:
  void checkThread() const;

  CZvTimer mTimer;
  int32_t mCount = 0;
  int32_t mMax = 0;
  // Present in every build so the layout does not depend on NDEBUG; only
  // debug builds of the library check it.
  std::thread::id mOwner = std::this_thread::get_id();
};

// The supervised cases of a controller-side function and where each finds
// its time-out and try maximum in the function's record.
namespace ZvLogFuncSupervision {

enum ECase : uint8_t {
  CASE_NOTIFICATION,
  CASE_STATUS,
  CASE_RESULT,
  CASE_BUSY,
  CASE_NOT_AVAILABLE,
  CASE_PROCESSING_ERROR,
  CASE_PARAM_NOT_AVAILABLE,
  CASE_PARAM_WRONG,
  CASE_TRANSMISSION,
  CASE_PROCESSING,
  CASE_GET,
  CASE_OPTYPE,
  CASE_LENGTH,
  CASE_SEGMENTATION,
  CASE_HIGH_PROTOCOL,
  CASE_FKTID_NOT_AVAILABLE,
  CASE_FUNC_SPECIFIC,
  CASE_ABORT,
  CASE_COUNT,
  CASE_NONE = CASE_COUNT,
};

// The case's pair in record. Cases supervised by a time-out alone (status,
// processing) report a try maximum of 1.
ZV_FBKIT_API SZvSupervisionLimit limitOf(const CZvLogFuncBaseConfig& record, ECase which);
// The case that an Error report with this MOST error code retries under;
// CASE_NONE for codes that are never repeated.
ZV_FBKIT_API ECase caseForErrorCode(uint8_t errorCode);
// The same for an ErrorAck, which repeats a narrower set of codes.
ZV_FBKIT_API ECase caseForErrorAckCode(uint8_t errorCode);
ZV_FBKIT_API const char* nameOf(ECase which);

}  // namespace ZvLogFuncSupervision

#endif  // FBKIT_TIMERS_SUPERVISION_H
