// CZvFunctionBase: one function of an FBlock. The device hands it every
// command addressed to its function ID; the function checks the OPType,
// reads the payload, reports the command to its observers and sends Status
// and Error reports. Property and method kinds derive from it.
//
// A function belongs to the thread of its device's MOST client; debug builds
// check that its operations run there.
#ifndef FBKIT_FBLOCK_FUNCTION_BASE_H
#define FBKIT_FBLOCK_FUNCTION_BASE_H

#include <cstdint>
#include <thread>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_config_records.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_info_data.h"
#include "fbkit/timers/device_timer_handling.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_timer.h"

class CZvDeviceBase;
class CZvMOSTMessageData;
class CZvParameterBase;
class CZvParameterContainer;

class ZV_FBKIT_API CZvFunctionBase : public IZvTimerConsumer, public IZvReportRetryTarget {
 public:
  explicit CZvFunctionBase(uint16_t functionID, uint32_t availableOPTypes = 0);
  // Leaves its device, which must not keep a dangling entry.
  ~CZvFunctionBase() override;
  CZvFunctionBase(const CZvFunctionBase&) = delete;
  CZvFunctionBase& operator=(const CZvFunctionBase&) = delete;

  void processEvent(const CZvTimerEvent&) override {}
  virtual bool send(uint8_t opType) = 0;
  virtual void reset() { resetProtocols(); }
  // The error for the next Error report, or the initial error.
  virtual void setErrorCode(uint8_t code);
  // Handles one command; false when it could not be processed.
  virtual bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routingAddress) = 0;
  // Notification.Set / clear for one listener.
  virtual bool readNotification(uint8_t control, uint32_t routingAddress) = 0;
  // Answers Notification.Get itself; false in the base.
  virtual bool readNotificationGet(uint32_t /*routingAddress*/) { return false; }
  virtual bool readNotificationCheck(const CZvMOSTMessageData& /*message*/,
                                     uint32_t /*routingAddress*/) {
    return false;
  }
  virtual bool isNotifiable() const = 0;
  virtual bool isInNotificationMatrix(uint16_t /*deviceID*/) const { return false; }
  virtual void clearListener(uint32_t /*routingAddress*/) {}
  virtual void clearListeners() {}
  // The function's report to its requester (or, with broadcastSend, to the
  // broadcast address).
  virtual void sendMessage(const CZvByteStream& payload, uint8_t opType, bool flag);
  bool writeAndCheckParams(CZvByteStream& stream, const CZvParameterContainer& container,
                           uint8_t opType);
  virtual bool writeAndCheckParams(CZvByteStream& stream, const CZvParameterContainer& container,
                                   uint16_t pos1, uint16_t pos2, uint8_t opType);
  virtual void resetProtocols() = 0;
  virtual void sendDeviceInfoEvents(CZvDeviceInfoData data) const;
  virtual void netOff(int32_t /*request*/) {}
  virtual void netOff(int32_t /*request*/, uint16_t /*devCtrl*/, uint16_t /*devID*/) {}
  // Properties send their automatic Status to implicit listeners when the
  // MOST communication comes up; nothing in the base.
  virtual void sendAutoStatusToImplicit() {}
  virtual bool hasImplicitListeners() const { return false; }
  // Resets the retry handling of the function, when it has one.
  virtual void resetTimers();

  // IZvReportRetryTarget: the retry handling's view of the function.
  SZvSupervisionLimit getTransmissionLimit() const override;
  void resendReport(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress) override;

  uint16_t getFunctionID() const { return mFunctionID; }
  // The function takes the new ID and its device re-keys it.
  void reassign(uint16_t newFktID);

  CZvDeviceBase* getDevice() const { return mDevice; }
  void setDevice(CZvDeviceBase* device) { mDevice = device; }

  // ---- application operations -------------------------------------------
  void setErrorInfo(uint32_t value);
  void setErrorInfo(const CZvByteStream& info);
  bool isErrorSet() const { return mErrorSet; }
  uint8_t getErrorCode() const { return mErrorCode; }
  const CZvByteStream& getErrorInfo() const { return mErrorInfo; }
  // The error recorded instead of sent in manual error mode.
  uint8_t getRecordedErrorCode() const { return mRecordedErrorCode; }
  const CZvByteStream& getRecordedErrorInfo() const { return mRecordedErrorInfo; }
  // Errors in commands are answered automatically (default) or recorded
  // and reported to the application.
  void setAutoError(bool on) { mAutoError = on; }
  bool isAutoError() const { return mAutoError; }

  void setRoutingAddress(uint32_t routingAddress) {
    mRoutingAddress = routingAddress;
    mRoutingSet = true;
  }
  uint32_t getRoutingAddress() const { return mRoutingAddress; }
  bool isRoutingSet() const { return mRoutingSet; }
  void setTransmission(int32_t type, int32_t txControl) {
    mTransmissionType = type;
    mTxControl = txControl;
  }
  void setUseAsynchChannel(int32_t type, int32_t txControl) { setTransmission(type, txControl); }
  void setUseAsynchChannel(bool on) { setTransmission(on ? 1 : 0, 0); }
  void setTransmissionErrorTimeout(uint32_t ms);
  // Time-out and try maximum of the report retry together (0 switches it off).
  void setTransmissionRetry(uint32_t timeoutMs, int32_t tryMax);
  const CZvFunctionBaseConfig* getConfig() const { return mConfig; }
  void flush() { resetProtocols(); }
  // The next send goes to the broadcast address.
  void setBroadcastSend(bool on) { mBroadcastSend = on; }
  bool isBroadcastSend() const { return mBroadcastSend; }
  bool isCommunicationOk() const;
  // An empty message of opType to the routing address's device.
  void sendTransmission(uint8_t opType, uint32_t routingAddress, int32_t type, int32_t txControl);
  // An empty Status with TX control "flush packetizer".
  void sendPacketizerFlush();
  static bool isStreamEnd(const CZvByteStream& payload) { return payload.getRemaining() == 0; }

  uint32_t getAvailableOPTypes() const { return mAvailableOPTypes; }
  void setAvailableOPTypes(uint32_t mask) { mAvailableOPTypes = mask; }
  // True when every bit of mask is available.
  bool isAvailableOPType(uint32_t mask) const { return (mAvailableOPTypes & mask) == mask; }

  int32_t getLastTransmissionInfo() const { return mLastTransmissionInfo; }
  int32_t getLastTransmissionType() const { return mLastTransmissionType; }
  const CZvByteStream& getLastSentPayload() const { return mLastSentPayload; }
  uint8_t getLastSentOPType() const { return mLastSentOPType; }
  CZvMOSTDeviceTimerHandling* getTimerHandling() const { return mTimerHandling; }

  void setInstAnyReceived(bool value) { mInstAnyReceived = value; }
  bool getInstAnyReceived() const { return mInstAnyReceived; }
  void setReceivedAsBroadcast(bool value) { mReceivedAsBroadcast = value; }
  bool getReceivedAsBroadcast() const { return mReceivedAsBroadcast; }
  ZvMOSTTypes::eFunctionMaturity getMaturity() const { return mMaturity; }
  void setMaturity(ZvMOSTTypes::eFunctionMaturity maturity) { mMaturity = maturity; }

  // Observers receive the function's events; no duplicates.
  void addObserver(IZvDeviceInfoConsumer* consumer);
  void deleteObserver(IZvDeviceInfoConsumer* consumer);
  const std::vector<IZvDeviceInfoConsumer*>& getObservers() const { return mObservers; }

 protected:
  // ---- errors -----------------------------------------------------------
  // Error (code, then info when the code carries one) to the routing
  // address; nothing while the command came as a broadcast.
  void handleError(uint8_t code, const CZvByteStream& info, uint32_t routingAddress);
  void handleError(uint8_t code, uint8_t infoByte, uint32_t routingAddress);
  // An error in a command. In automatic error mode the Error is sent; in
  // manual mode it is recorded (code 0x05 for a length error, 0x20
  // otherwise; info the command's OPType, then the payload when payload is
  // given) and the observers get REASON_ERROR_INTERNAL.
  void handleCommandError(uint8_t code, const CZvByteStream& info, uint32_t routingAddress,
                          uint8_t opType, const CZvByteStream* payload);
  // A parameter's validation error mapped to its MOST error: 0x06 with the
  // position and the bytes [from, to) of the payload for range and length
  // errors of the value, 0x05 when the payload ended early, 0x20 with the
  // whole payload otherwise.
  void handleParameterError(int32_t parameterError, uint32_t position, uint32_t routingAddress,
                            const CZvByteStream& payload, uint32_t from, uint32_t to,
                            uint8_t opType);
  void handleErrorLength(uint32_t routingAddress, uint8_t opType, const CZvByteStream* payload);
  void handleOpTypeNotAvailable(uint8_t opType, uint32_t routingAddress);
  // ErrorAck 0x04 for an acknowledged OPType this function does not take.
  void handleErrorAck(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  void handleInternalError(CZvDeviceInfoData::Reason reason, uint32_t routingAddress);
  // An event of this function to its observers.
  CZvDeviceInfoData makeEvent(CZvDeviceInfoData::Reason reason, uint32_t routingAddress) const;

  // ---- sending ----------------------------------------------------------
  // One message of this function to a device: target, OPType, payload, the
  // return address and the transmission settings given.
  void postTo(uint16_t targetDeviceID, uint8_t instID, uint8_t opType, const CZvByteStream& payload,
              uint32_t returnAddress, int32_t type, int32_t txControl, bool batchable) {
    noteFreshReport(opType, targetDeviceID);
    postFrom(mFunctionID, targetDeviceID, instID, opType, payload, returnAddress, type, txControl,
             batchable);
  }
  // A report sent anew (not a retry) starts a new exchange: its failure gets
  // the full try maximum again.
  void noteFreshReport(uint8_t opType, uint16_t targetDeviceID);
  // The same on behalf of another function ID of the FBlock (answers of the
  // Notification function about this function).
  void postFrom(uint16_t fktID, uint16_t targetDeviceID, uint8_t instID, uint8_t opType,
                const CZvByteStream& payload, uint32_t returnAddress, int32_t type,
                int32_t txControl, bool batchable);
  bool isUnwanted() const;
  void checkThread() const;

  void setTimerHandling(CZvMOSTDeviceTimerHandling* handling) { mTimerHandling = handling; }
  void clearRoutingSet() { mRoutingSet = false; }
  void clearErrorSet() { mErrorSet = false; }
  void setErrorSet() { mErrorSet = true; }
  void storeLastSent(const CZvByteStream& payload, uint8_t opType) {
    mLastSentPayload = payload;
    mLastSentOPType = opType;
  }
  void recordTransmissionStatus(int32_t info, int32_t type) {
    mLastTransmissionInfo = info;
    mLastTransmissionType = type;
  }
  void setRecordedError(uint8_t code, const CZvByteStream& info) {
    mRecordedErrorCode = code;
    mRecordedErrorInfo = info;
  }
  int32_t getTransmissionType() const { return mTransmissionType; }
  int32_t getTxControl() const { return mTxControl; }

 private:
  // Grouped by size, so that no member pads the next: a function is made
  // once per function ID of every FBlock.
  uint16_t mFunctionID;
  uint32_t mAvailableOPTypes;
  bool mAutoError = true;
  uint8_t mRecordedErrorCode = 0;
  uint8_t mErrorCode = 0;
  bool mErrorSet = false;
  bool mRoutingSet = false;
  bool mBroadcastSend = false;
  bool mInstAnyReceived = false;
  uint8_t mLastSentOPType = ZvMOSTTypes::OPTYPE_ERROR;
  bool mReceivedAsBroadcast = false;
  uint32_t mRoutingAddress = 0;
  int32_t mLastTransmissionInfo = 0;
  int32_t mLastTransmissionType = 0;
  int32_t mTxControl = 0;
  int32_t mTransmissionType = 0;
  ZvMOSTTypes::eFunctionMaturity mMaturity = 0;
  CZvByteStream mRecordedErrorInfo;
  CZvByteStream mErrorInfo;
  CZvByteStream mLastSentPayload;
  const CZvFunctionBaseConfig* mConfig = nullptr;
  CZvDeviceBase* mDevice = nullptr;
  std::vector<IZvDeviceInfoConsumer*> mObservers;
  CZvMOSTDeviceTimerHandling* mTimerHandling = nullptr;
  // Present in every build so the layout does not depend on NDEBUG; only
  // debug builds of the library check it.
  std::thread::id mOwner = std::this_thread::get_id();
};

#endif  // FBKIT_FBLOCK_FUNCTION_BASE_H
