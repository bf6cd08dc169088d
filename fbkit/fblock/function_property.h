// CZvFunctionProperty: the base of every FBlock-side property. It keeps the
// Status parameters, the notification listeners (registered through
// Notification.Set) and the implicit listeners (devices that receive every
// Status without registering, unless the implicit notification filter says
// the server delivers it), answers Get and notification requests itself
// from its last Status when automatic, answers with the initial error until
// its first Status when the application set one, and repeats reports whose
// transmission failed through its own timer handling.
//
// A property belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROPERTY_H
#define FBKIT_FBLOCK_FUNCTION_PROPERTY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_base.h"
#include "fbkit/params/parameter_container.h"

class ZV_FBKIT_API CZvFunctionProperty : public CZvFunctionBase {
 public:
  // All property commands and reports.
  static constexpr uint32_t kAllPropertyOPTypes =
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SETGET) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_INCREMENT) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_DECREMENT) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);

  explicit CZvFunctionProperty(uint16_t functionID,
                               uint32_t availableOPTypes = kAllPropertyOPTypes);
  ~CZvFunctionProperty() override;

  // ---- what the device calls ----------------------------------------------
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routingAddress) override;
  bool readNotification(uint8_t control, uint32_t routingAddress) override;
  bool readNotificationGet(uint32_t routingAddress) override;
  bool readNotificationCheck(const CZvMOSTMessageData&, uint32_t) override { return true; }
  bool isNotifiable() const override { return mNotifiable; }
  bool isInNotificationMatrix(uint16_t deviceID) const override;
  void clearListener(uint32_t routingAddress) override;
  void clearListeners() override;
  void resetProtocols() override { clearRoutingSet(); }
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override;
  void sendAutoStatusToImplicit() override;
  bool hasImplicitListeners() const override { return !mImplicitListeners.empty(); }

  // ---- property operations --------------------------------------------------
  virtual bool checkCacheForAutoStatus();
  virtual void initWithErrorCode(uint8_t code) { setErrorCode(code); }
  // The last Status to routingAddress (or the initial error). False when
  // there is no complete Status yet; with eventIfNoCache the observers then
  // get REASON_ERROR_AUTOSTATUS.
  virtual bool sendAutoStatusMessage(uint32_t routingAddress, bool eventIfNoCache);
  virtual bool areParametersModified(const CZvParameterContainer& container) const;
  virtual bool areParametersModified(const CZvParameterContainer& container, uint16_t pos1,
                                     uint16_t pos2) const;
  virtual void resetStatusParamModification();
  virtual void resetStatusParamModification(uint16_t pos1, uint16_t pos2);

  bool addNotificationListener(uint32_t routingAddress);
  bool deleteNotificationListener(uint32_t routingAddress);
  bool addImplicitListener(uint16_t deviceID);
  bool removeImplicitListener(uint16_t deviceID);
  uint32_t sizeListener() const { return static_cast<uint32_t>(mListeners.size()); }
  uint32_t sizeImplicitListener() const { return static_cast<uint32_t>(mImplicitListeners.size()); }
  // The routing address of listener index, -1 for a bad index.
  int64_t getListener(uint32_t index) const;
  const std::vector<uint32_t>& getListeners() const { return mListeners; }
  void sendMessageToNotified(const CZvByteStream& payload, uint8_t opType);
  void sendErrorToNotified(uint8_t code, const CZvByteStream& info, bool implicitOnly);

  void setNotifiable(bool on) { mNotifiable = on; }
  void setAutomatic(bool on) { mAutomatic = on; }
  bool isAutomatic() const { return mAutomatic; }
  // With automatic set, listener changes are also reported as events.
  void setInformApplication(bool on) { mInformApplication = on; }
  // A Status of send(12) reaches the listeners only when it changed.
  void setNotifyOnChangeOnly(bool on) { mNotifyOnChangeOnly = on; }
  bool isNotifyOnChangeOnly() const { return mNotifyOnChangeOnly; }
  bool isStatusCacheValid() const { return mStatusCacheValid; }
  CZvParameterContainer& getStatusParams() { return mStatusParams; }

 protected:
  // The command handlers of each property kind.
  virtual void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;

  // send(12) and send(15) of single and unclassified properties; line is
  // where a wrong OPType is reported.
  bool sendReport(uint8_t opType, int line, const char* file);
  // Every parameter of container holds an acceptable value.
  virtual bool checkParamsInOpType(const CZvParameterContainer& container) const;
  // Whether the Status about to go out differs from the one the listeners
  // got last.
  bool isStatusModified(const CZvByteStream& status) const;
  // A command event to the observers, with the requester kept for the
  // application's answer.
  void reportCommand(CZvDeviceInfoData::Reason reason, uint32_t routingAddress);
  // Kinds that build their Status themselves say when it is complete.
  void setStatusCacheValid(bool valid) { mStatusCacheValid = valid; }

  CZvParameterContainer mStatusParams;
  // Parameters of the interface description; not used by the property kinds here.
  CZvParameterContainer mInterfaceParams;

 private:
  bool removeListener(uint32_t routingAddress);
  bool isImplicitListener(uint16_t deviceID) const;
  bool isFilteredImplicit(uint16_t deviceID) const;
  void handleTransmissionFailure(const CZvMOSTMessageData& message, uint32_t routingAddress);

  // The flags together, so that they pad nothing (one property per
  // property function ID of every FBlock).
  bool mNotifiable = true;
  bool mStatusCacheValid = false;
  bool mAutomatic = true;
  bool mInformApplication = false;
  bool mNotifyOnChangeOnly = false;
  bool mStatusModified = false;
  bool mNotifiedStatusValid = false;
  std::vector<uint32_t> mListeners;
  std::vector<uint16_t> mImplicitListeners;
  // The Status the listeners got last (notifyOnChangeOnly compares with it).
  CZvByteStream mNotifiedStatus;
  std::unique_ptr<CZvMOSTDeviceTimerHandling> mOwnTimerHandling;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROPERTY_H
