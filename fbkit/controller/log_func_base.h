// CZvLogFuncBase: one remote function as a controller sees it.
//
// The application puts the values to send into the function's parameters,
// calls send(opType) of a derived class, and later receives what the remote
// FBlock answered as CZvLogDevInfoEvents at the function's observers. The
// logical device hands the function every report for its function ID.
//
// A function belongs to the thread of the client that owns its logical
// device; every operation runs there (debug builds check sending and
// receiving) and events are posted to consumers.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_BASE_H
#define FBKIT_CONTROLLER_LOG_FUNC_BASE_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_config_records.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/thread_affinity.h"
#include "fbkit/controller/log_dev_info_data.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_timer.h"

class CZvLogDevBase;
class CZvMOSTLogDevTimerHandling;
class CZvMOSTMessageData;
class CZvParameterContainer;
class IZvLogDevInfoConsumer;

class ZV_FBKIT_API CZvLogFuncBase : public IZvTimerConsumer {
 public:
  // Masks of isAvailableOPType for the reports: the same bits as
  // ZvMOSTTypes::opTypeBit, which both sides share.
  static constexpr uint32_t kStatusMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS);
  static constexpr uint32_t kResultAckMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK);
  // Target of a broadcastOnce message when no target is set.
  static constexpr uint16_t kDefaultBroadcastTarget = ZvMOSTTypes::kBroadcastDeviceID;

  explicit CZvLogFuncBase(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncBase() override;
  CZvLogFuncBase(const CZvLogFuncBase&) = delete;
  CZvLogFuncBase& operator=(const CZvLogFuncBase&) = delete;

  void processEvent(const CZvTimerEvent& event) override;
  // Forgets the protocol state and the wait for a first notification.
  virtual void reset();
  virtual void resetNotifications() {}
  // A report for this function; false when it was not accepted.
  virtual bool readFromMessage(const CZvMOSTMessageData& message) = 0;
  virtual bool isNotifiable() const = 0;
  virtual bool hasUseImplicitNotifications() const { return false; }
  virtual bool isAutoProcessing() const { return false; }
  virtual void processNotification() {}
  virtual void readERRORMessage(const CZvByteStream& payload);
  virtual bool writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container);
  virtual bool writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container,
                                   int32_t posX, int32_t posY);
  virtual bool sendMessage(const CZvByteStream& payload, uint8_t opType, bool batchable);
  virtual void resetProtocols() = 0;
  // A local error: recorded and delivered once (see errorSet).
  virtual void handleError(uint32_t reason, uint8_t code, const CZvByteStream& info);
  virtual void handleError(uint32_t reason, uint8_t code, uint8_t info);
  virtual const std::vector<IZvLogDevInfoConsumer*>* getNotificationConsumerList() const {
    return nullptr;
  }
  virtual void descreaseBlockingCounter() {}

  // Observers.
  void addObserver(IZvLogDevInfoConsumer* consumer);
  void deleteObserver(IZvLogDevInfoConsumer* consumer);
  bool isObserver(const IZvLogDevInfoConsumer* consumer) const;
  bool hasObserver() const { return !mObservers.empty(); }

  uint16_t getFunctionID() const { return mFunctionID; }
  void setFunctionID(uint16_t functionID) { mFunctionID = functionID; }
  // Re-keys the function in its logical device under a new function ID.
  void reassign(uint16_t newFunctionID);
  bool isAvailableOPType(uint32_t mask) const { return (mAvailableOPTypes & mask) == mask; }
  void setAvailableOPTypes(uint32_t mask) { mAvailableOPTypes = mask; }
  uint32_t getAvailableOPTypes() const { return mAvailableOPTypes; }

  uint8_t getErrorCode() const { return mErrorCode; }
  const CZvByteStream& getErrorInfo() const { return mErrorInfo; }
  bool isErrorSet() const { return mErrorSet; }
  // Lets the next local error be delivered again.
  void clearErrorSet() { mErrorSet = false; }
  const CZvLogFuncBaseConfig& getConfig() const { return mConfig; }

  bool isWaitingForNotification() const { return mWaitingForNotification; }
  void setWaitingForNotification(bool waiting) { mWaitingForNotification = waiting; }

  CZvLogDevBase* getLogDev() const { return mLogDev; }
  // Set by the logical device that enters the function.
  void setLogDev(CZvLogDevBase* logDev) { mLogDev = logDev; }
  int32_t getLastTransmissionInfo() const { return mLastTransmissionInfo; }
  int32_t getLastTransmissionType() const { return mLastTransmissionType; }
  void setLastTransmission(int32_t info, int32_t type) {
    mLastTransmissionInfo = info;
    mLastTransmissionType = type;
  }

  void setTransmission(int32_t type, int32_t txControl) {
    mTransmissionType = type;
    mTxControl = txControl;
  }
  void setUseAsynchChannel(int32_t type, int32_t txControl) { setTransmission(type, txControl); }
  void setUseAsynchChannel(bool on) { setTransmission(on ? 1 : 0, 0); }
  int32_t getTransmissionType() const { return mTransmissionType; }
  int32_t getTxControl() const { return mTxControl; }

  // The next sendMessage goes to target (0: the default) with instID 0xFF.
  void setBroadcastOnce(uint16_t target = 0) {
    mBroadcastOnce = true;
    mBroadcastTarget = target;
  }
  bool isBroadcastOnce() const { return mBroadcastOnce; }

  // Special messages with an empty payload.
  bool sendTransmission(uint8_t opType, int32_t transmissionType, int32_t txControl);
  bool sendPacketizerFlush();
  bool closeMHPConnection(uint8_t opType, uint16_t targetDeviceID);

  void flush() { resetProtocols(); }
  void resetTimers();
  void handleNotificationTimer(bool on);
  void resetStatusRequiredTimer() {}
  CZvMOSTLogDevTimerHandling* getTimerHandling() const { return mTimerHandling; }

  // Delivers data to the observers, the notification consumers that are no
  // observers, and the configured error handlers.
  void sendLogDevInfoEvents(const CZvLogDevInfoData& data);
  // An event of this function: its FBlock key and function ID, no positions.
  CZvLogDevInfoData makeEventData(uint32_t reason, uint32_t senderHandle = 0) const;
  uint16_t getFBlockKey() const;
  bool isConnected() const;

 protected:
  // Sends one message with the logical device's addressing; the payload,
  // OPType, transmission type and TX control are the caller's.
  bool sendRaw(uint16_t targetAddress, uint8_t instID, uint16_t functionID, uint8_t opType,
               int32_t transmissionType, int32_t txControl, const CZvByteStream& payload,
               bool batchable);
  // The hooks through which the timer handling supervises this function.
  void superviseSend(uint8_t opType, const CZvByteStream& payload);
  bool superviseTransmissionRetry(const CZvMOSTMessageData& message);
  bool superviseErrorRetry(uint8_t errorCode);
  void superviseEvent(const CZvLogDevInfoData& data);
  // Takes ownership.
  void setTimerHandling(CZvMOSTLogDevTimerHandling* timerHandling);

  uint16_t mFunctionID = 0;
  uint32_t mAvailableOPTypes = 0;
  uint8_t mErrorCode = 0;
  CZvByteStream mErrorInfo;
  bool mErrorSet = false;
  // A copy: the record handed in may be a temporary of the caller.
  CZvLogFuncBaseConfig mConfig;
  bool mWaitingForNotification = false;
  CZvLogDevBase* mLogDev = nullptr;
  int32_t mLastTransmissionInfo = 0;
  int32_t mLastTransmissionType = 0;
  int32_t mTxControl = 0;
  int32_t mTransmissionType = 0;
  std::vector<IZvLogDevInfoConsumer*> mObservers;
  bool mBroadcastOnce = false;
  uint16_t mBroadcastTarget = 0;
  CZvMOSTLogDevTimerHandling* mTimerHandling = nullptr;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_BASE_H
