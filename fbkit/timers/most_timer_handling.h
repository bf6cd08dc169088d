// CZvMOSTTimerHandling: the part of a function's retry and time-out handling
// that both sides share: the payloads last sent per OPType, one retry timer
// with its count and maximum, the last OPType and the time of the last send.
// The function calls the handle* operations around its sends and receives;
// timer expiries arrive through processEvent.
//
// A timer handling belongs to the thread of its function (its timers do).
#ifndef FBKIT_TIMERS_MOST_TIMER_HANDLING_H
#define FBKIT_TIMERS_MOST_TIMER_HANDLING_H

#include <cstdint>
#include <map>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/timers/supervision.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_timer.h"

class CZvMOSTMessageData;

// What the timer handling sees of an FBlock-side session of an acknowledged
// method command: only its identity (the method owns it and ends it).
class ZV_FBKIT_API CZvMOSTAckSession {
 public:
  virtual ~CZvMOSTAckSession() = default;
};

class ZV_FBKIT_API CZvMOSTTimerHandling : public IZvTimerConsumer {
 public:
  // lastOpType of a notification request (no OPType of its own).
  static constexpr uint8_t kNotificationRequest = 224;
  static constexpr uint8_t kNoOpType = 255;

  CZvMOSTTimerHandling();
  ~CZvMOSTTimerHandling() override;
  CZvMOSTTimerHandling(const CZvMOSTTimerHandling&) = delete;
  CZvMOSTTimerHandling& operator=(const CZvMOSTTimerHandling&) = delete;

  void processEvent(const CZvTimerEvent& event) override = 0;
  virtual void reset() = 0;
  // A message of this function came back with a transmission status; true
  // when a retry was started.
  virtual bool checkTransmissionRetry(CZvMOSTMessageData& message) = 0;
  virtual void handleRead(uint8_t /*opType*/) {}
  // An acknowledged method command of the session (handle) was read / its
  // acknowledged answer sent.
  virtual void handleReadAck(uint8_t /*opType*/, CZvMOSTAckSession* /*session*/,
                             uint64_t /*handle*/) {}
  virtual void handleSend(uint8_t /*opType*/) {}
  virtual void handleSendAck(uint8_t /*opType*/, CZvMOSTAckSession* /*session*/,
                             uint64_t /*handle*/) {}
  virtual void handleSend(uint8_t /*opType*/, const CZvByteStream& /*payload*/) {}
  virtual void handleSendEvent(uint32_t /*reason*/) {}
  virtual void stopAck(uint64_t /*handle*/) {}

  // Nanoseconds since the last recorded send.
  uint64_t getTimeSinceLastSend() const;

  int32_t getRetryCount() const { return mRetry.getCount(); }
  int32_t getRetryMax() const { return mRetry.getMax(); }
  bool isRetryRunning() const { return mRetry.isRunning(); }
  uint8_t getLastOpType() const { return mLastOpType; }

 protected:
  void recordSend(uint8_t opType, const CZvByteStream& payload);
  // The payload last stored under opType, or null.
  const CZvByteStream* sentPayload(uint8_t opType) const;

  std::map<uint8_t, CZvByteStream> mSentPayloads;
  CZvRetrySupervisor mRetry;
  uint8_t mLastOpType = kNoOpType;
  uint64_t mLastSendTimeNs = 0;
};

#endif  // FBKIT_TIMERS_MOST_TIMER_HANDLING_H
