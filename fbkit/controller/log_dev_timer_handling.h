// CZvMOSTLogDevTimerHandling: the retry and time-out supervision of one
// controller-side function, built on the shared CZvMOSTTimerHandling and its
// table of supervised cases (fbkit/timers/supervision.h).
//
// It repeats a command after a retryable transmission failure or MOST error
// code (each case's time-out and try maximum looked up in the function's
// record), repeats Get and notification requests that stay unanswered, and
// raises the Status, Get, notification, Result and Abort time-outs through
// the function's handleError. The function calls handleSend after every
// command, checkTransmissionRetry / checkErrorRetry for failures,
// handleSendEvent before every event and handleNotification when a
// notification request is sent or withdrawn.
//
// CZvMOSTLogDevPropertyTimerHandling is the variant of properties.
//
// A timer handling belongs to the thread of its function (its timers do).
#ifndef FBKIT_CONTROLLER_LOG_DEV_TIMER_HANDLING_H
#define FBKIT_CONTROLLER_LOG_DEV_TIMER_HANDLING_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_dev_info_data.h"
#include "fbkit/timers/most_timer_handling.h"

class CZvLogFuncBase;
class CZvLogFuncMethod;

class ZV_FBKIT_API CZvMOSTLogDevTimerHandling : public CZvMOSTTimerHandling {
 public:
  explicit CZvMOSTLogDevTimerHandling(CZvLogFuncBase& function);
  ~CZvMOSTLogDevTimerHandling() override;

  void processEvent(const CZvTimerEvent& event) override;
  // Stops the Status, Result, Abort, repeat and Processing supervision; a
  // retry in progress goes on.
  void reset() override;
  bool checkTransmissionRetry(CZvMOSTMessageData& message) override;
  void handleRead(uint8_t opType) override;
  void handleSend(uint8_t opType, const CZvByteStream& payload) override;
  using CZvMOSTTimerHandling::handleSend;
  using CZvMOSTTimerHandling::handleSendEvent;

  // An Error report: true when the command will be repeated.
  virtual bool checkErrorRetry(uint8_t errorCode);
  // Stops the supervision that an event answers.
  virtual void handleSendEvent(const CZvLogDevInfoData& data);
  virtual void handleNotification(bool on);
  virtual bool isBlocked() const { return false; }

  int32_t getRepeatCount() const { return mRepeatCount; }
  bool isStatusTimerRunning() const { return mStatusTimer.isRunning(); }
  bool isRepeatTimerRunning() const { return mRepeatTimer.isRunning(); }
  bool isResultTimerRunning() const { return mResultTimer.isRunning(); }
  bool isAbortTimerRunning() const { return mAbortTimer.isRunning(); }
  bool isProcessingTimerRunning() const { return mProcessingTimer.isRunning(); }

 protected:
  // Starts the supervision of a command just sent (property or method).
  virtual void superviseCommand(uint8_t opType) = 0;
  // Commands whose failed transmission this handling repeats.
  virtual bool isRepeatableCommand(uint8_t opType) const = 0;
  virtual void onRetrySent(uint8_t opType) { (void)opType; }
  bool isProcessingSupervised() const;
  SZvSupervisionLimit limitOf(ZvLogFuncSupervision::ECase which) const;
  static void startIfSet(CZvTimer& timer, uint32_t timeoutMs);
  // Raises a time-out (or another local error) at the function.
  void raise(uint32_t reason);
  bool resend(uint8_t opType);

  CZvLogFuncBase& mFunction;
  CZvTimer mStatusTimer;
  CZvTimer mResultTimer;
  CZvTimer mAbortTimer;
  CZvTimer mRepeatTimer;
  CZvTimer mProcessingTimer;
  int32_t mRepeatCount = 0;
  int32_t mResultCount = 0;

 private:
  void onRetryTimer();
  void onRepeatTimer();
  void stopRepeat();
};

class ZV_FBKIT_API CZvMOSTLogDevPropertyTimerHandling : public CZvMOSTLogDevTimerHandling {
 public:
  using CZvMOSTLogDevTimerHandling::CZvMOSTLogDevTimerHandling;

 protected:
  void superviseCommand(uint8_t opType) override;
  bool isRepeatableCommand(uint8_t opType) const override;
};

// Methods add Abort, Result and Processing supervision and the sessions of
// acknowledged requests, each with timers of its own keyed by sender handle.
class ZV_FBKIT_API CZvMOSTLogDevMethodTimerHandling : public CZvMOSTLogDevTimerHandling {
 public:
  explicit CZvMOSTLogDevMethodTimerHandling(CZvLogFuncMethod& method);
  ~CZvMOSTLogDevMethodTimerHandling() override;

  void processEvent(const CZvTimerEvent& event) override;
  void reset() override;
  bool checkTransmissionRetry(CZvMOSTMessageData& message) override;
  using CZvMOSTTimerHandling::handleSendEvent;
  void handleSendEvent(const CZvLogDevInfoData& data) override;
  bool isBlocked() const override;
  using CZvMOSTLogDevTimerHandling::handleSend;
  // The shared hooks keyed by a 64-bit session handle stay visible beside
  // the sender-handle forms below.
  using CZvMOSTLogDevTimerHandling::handleReadAck;
  using CZvMOSTLogDevTimerHandling::handleSendAck;

  // An acknowledged command (StartResultAck, AbortAck, StartAck) was sent.
  void handleSendAck(uint8_t opType, const CZvByteStream& payload, uint16_t handle);
  // An acknowledgement report (ErrorAck, ProcessingAck, ResultAck) arrived.
  void handleReadAck(uint8_t opType, uint16_t handle);
  // An ErrorAck: true when the acknowledged command will be repeated.
  bool checkErrorAckRetry(uint8_t errorCode, uint16_t handle);
  void resetAck(uint16_t handle);
  void deleteSession(uint16_t handle);
  bool hasSession(uint16_t handle) const { return mSessions.count(handle) != 0; }

 protected:
  void superviseCommand(uint8_t opType) override;
  bool isRepeatableCommand(uint8_t opType) const override;
  void onRetrySent(uint8_t opType) override;

 private:
  struct SSession;
  // Raises a time-out of a session, with its handle as error data.
  void raiseFor(uint32_t reason, uint16_t handle);
  bool processSessionEvent(const CZvTimer& timer);
  void resendSession(SSession& session);

  CZvLogFuncMethod& mMethod;
  std::map<uint16_t, std::unique_ptr<SSession>> mSessions;
};

#endif  // FBKIT_CONTROLLER_LOG_DEV_TIMER_HANDLING_H
