// CZvMOSTDeviceTimerHandling: the FBlock side's retry of reports. When a
// report of the function comes back as a failed transmission that is worth
// repeating (transmission info 5, 6 or 9), it is sent again after the
// function's transmission time-out, up to its try maximum; after that the
// function reports the failure to the application. A time-out or a try
// maximum of 0 switches the repetition off.
//
// The retry goes to the device whose delivery failed (not to whichever
// requester the function answered last), and each failed report has its
// own try maximum.
//
// Belongs to the thread of its function.
#ifndef FBKIT_TIMERS_DEVICE_TIMER_HANDLING_H
#define FBKIT_TIMERS_DEVICE_TIMER_HANDLING_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/timers/most_timer_handling.h"

// What the timer handling needs of its FBlock-side function.
class ZV_FBKIT_API IZvReportRetryTarget {
 public:
  virtual ~IZvReportRetryTarget() = default;
  // The function's transmission time-out and try maximum, read afresh each
  // time (the application may change them).
  virtual SZvSupervisionLimit getTransmissionLimit() const = 0;
  // Sends a stored report again to routingAddress with the function's
  // transmission settings.
  virtual void resendReport(uint8_t opType, const CZvByteStream& payload,
                            uint32_t routingAddress) = 0;
};

class ZV_FBKIT_API CZvMOSTDeviceTimerHandling : public CZvMOSTTimerHandling {
 public:
  explicit CZvMOSTDeviceTimerHandling(IZvReportRetryTarget& function);

  void processEvent(const CZvTimerEvent& event) override;
  void reset() override;
  bool checkTransmissionRetry(CZvMOSTMessageData& message) override;

  uint32_t getRetryTarget() const { return mRetryTarget; }
  // The function sent a report anew (not a retry): when it is the kind of
  // report to the device under retry, its next failure is a new one and
  // gets the full try maximum.
  void noteFreshReport(uint8_t opType, uint16_t targetDeviceID);

 private:
  IZvReportRetryTarget& mFunction;
  uint32_t mRetryTarget = 0;
};

#endif  // FBKIT_TIMERS_DEVICE_TIMER_HANDLING_H
