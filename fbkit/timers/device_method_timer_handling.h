// CZvMOSTDeviceMethodTimerHandling: the FBlock-side timer handling of a
// method. Besides the retry of failed reports it sends the automatic
// Processing reports of long-running methods: after a StartResult (or, per
// session, a StartResultAck) it waits the method's first interval, sends
// Processing (ProcessingAck for a session) and then repeats it every repeat
// interval until the Result (ResultAck), an Abort (AbortAck), the end of
// the session or a net-off of the requester. An interval of 0 switches the
// first report, or the repetition, off.
//
// Belongs to the thread of its method.
#ifndef FBKIT_TIMERS_DEVICE_METHOD_TIMER_HANDLING_H
#define FBKIT_TIMERS_DEVICE_METHOD_TIMER_HANDLING_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/timers/device_timer_handling.h"

// What the automatic Processing needs of its method.
class ZV_FBKIT_API IZvProcessingTarget {
 public:
  virtual ~IZvProcessingTarget() = default;
  // Read afresh each time: the application may change them.
  virtual bool isAutoProcessingOn() const = 0;
  virtual uint32_t getProcessingFirstInterval() const = 0;
  virtual uint32_t getProcessingRepeatInterval() const = 0;
  // Processing to the pending requester of a StartResult.
  virtual void sendAutoProcessing() = 0;
  // ProcessingAck to a session's requester.
  virtual void sendAutoProcessingAck(uint64_t handle) = 0;
};

class ZV_FBKIT_API CZvMOSTDeviceMethodTimerHandling : public CZvMOSTDeviceTimerHandling {
 public:
  CZvMOSTDeviceMethodTimerHandling(IZvReportRetryTarget& function, IZvProcessingTarget& method);
  ~CZvMOSTDeviceMethodTimerHandling() override;

  void processEvent(const CZvTimerEvent& event) override;
  void reset() override;
  void handleRead(uint8_t opType) override;
  void handleReadAck(uint8_t opType, CZvMOSTAckSession* session, uint64_t handle) override;
  using CZvMOSTTimerHandling::handleSend;
  void handleSend(uint8_t opType) override;
  void handleSendAck(uint8_t opType, CZvMOSTAckSession* session, uint64_t handle) override;
  void stopAck(uint64_t handle) override { deleteSession(handle); }

  // The pending requester of a StartResult left the network.
  void stopProcessing();
  void deleteSession(uint64_t handle);

  bool isProcessingRunning() const { return mProcessingTimer.isRunning(); }
  bool isSessionProcessingRunning(uint64_t handle) const;
  // The session whose Processing the entry of handle supervises, or null.
  const CZvMOSTAckSession* getSupervisedSession(uint64_t handle) const;

 private:
  // Starts timer once with the first interval when automatic Processing
  // applies and the timer is idle.
  void startFirst(CZvTimer& timer);
  // After a report: from the first interval on to the repetition.
  void continueAfter(CZvTimer& timer);

  // The automatic ProcessingAck of one session.
  struct SSessionEntry {
    CZvMOSTAckSession* session = nullptr;
    std::unique_ptr<CZvTimer> timer;
  };

  IZvProcessingTarget& mMethod;
  CZvTimer mProcessingTimer;
  std::map<uint64_t, SSessionEntry> mSessionTimers;
  // The session handle of each session timer, so that an expiry finds its
  // session without a walk over all of them.
  std::map<const CZvTimer*, uint64_t> mHandleOfTimer;
};

#endif  // FBKIT_TIMERS_DEVICE_METHOD_TIMER_HANDLING_H
