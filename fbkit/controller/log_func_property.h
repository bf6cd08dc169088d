// Controller-side properties.
//
// CZvLogFuncProperty: the common base; it controls the notification of the
// remote property and reads Status and Error reports.
// CZvLogFuncPropSingle: a property with one Status value.
// CZvLogFuncPropUnclassified: a property with free parameter lists.
//
// Like every controller-side function, a property belongs to the thread of
// its logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_PROPERTY_H
#define FBKIT_CONTROLLER_LOG_FUNC_PROPERTY_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_base.h"
#include "fbkit/params/parameter_container.h"

class ZV_FBKIT_API CZvLogFuncProperty : public CZvLogFuncBase {
 public:
  // Masks of the property commands (ZvMOSTTypes::opTypeBit of each).
  static constexpr uint32_t kSetMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET);
  static constexpr uint32_t kGetMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET);
  static constexpr uint32_t kSetGetMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SETGET);
  static constexpr uint32_t kIncrementMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_INCREMENT);
  static constexpr uint32_t kDecrementMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_DECREMENT);

  explicit CZvLogFuncProperty(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncProperty() override;

  // The logical device disconnected: the remote FBlock no longer notifies
  // this property. The consumers stay and the notification is renewed when
  // the device connects again.
  void resetNotifications() override { mNotificationInForce = false; }
  bool readFromMessage(const CZvMOSTMessageData& message) override;
  bool isNotifiable() const override { return mNotifiable; }
  bool hasUseImplicitNotifications() const override { return mUseImplicitNotifications; }
  void processNotification() override { setNotification(nullptr, true); }
  void resetProtocols() override {}
  const std::vector<IZvLogDevInfoConsumer*>* getNotificationConsumerList() const override {
    return &mNotificationConsumers;
  }
  virtual void readSTATUSMessage(const CZvByteStream& payload) = 0;

  void setNotifiable(bool notifiable) { mNotifiable = notifiable; }
  void setUseImplicitNotifications(bool on) { mUseImplicitNotifications = on; }

  // Asks the remote FBlock to notify this property (once per connection
  // for all consumers, or again when force is set); consumer (may be null)
  // then receives the Status events. True when the request was sent now or
  // earlier in this connection; false when it could not be sent.
  bool setNotification(IZvLogDevInfoConsumer* consumer, bool force = false);
  // Withdraws consumer; the last one withdraws the notification. While the
  // device is not connected only the consumer goes (false: nothing sent).
  bool deleteNotification(IZvLogDevInfoConsumer* consumer);
  // Asks again for the notification its consumers had before the device
  // disconnected (called when it connects).
  void renewNotification();
  // Forgets consumer without touching the remote FBlock (it is gone).
  void forgetNotificationConsumer(const IZvLogDevInfoConsumer* consumer);
  // Asks the MOST server to route this property's notifications implicitly.
  bool sendImplicitNotification();

  CZvParameterContainer& getSetParams() { return mSetParams; }
  CZvParameterContainer& getIncParams() { return mIncParams; }
  CZvParameterContainer& getDecParams() { return mDecParams; }
  CZvParameterContainer& getSetGetParams() { return mSetGetParams; }
  CZvParameterContainer& getGetParams() { return mGetParams; }
  CZvParameterContainer& getStatusParams() { return mStatusParams; }

 protected:
  // Sends one property command from its parameter list (Set to Decrement).
  bool sendCommand(uint8_t opType, int assertLine);
  // A Status whose parameter at position (1-based) did not validate.
  void handleStatusValidationFailure(const CZvParameterBase& parameter, uint8_t position,
                                     const CZvByteStream& payload);
  // true when Status is not available (and the error was raised).
  bool refuseUnavailableStatus();

  bool mNotifiable = false;
  bool mUseImplicitNotifications = false;
  CZvParameterContainer mSetParams;
  CZvParameterContainer mIncParams;
  CZvParameterContainer mDecParams;
  CZvParameterContainer mSetGetParams;
  CZvParameterContainer mGetParams;
  CZvParameterContainer mStatusParams;
  CZvParameterContainer mUnusedParams;
  std::vector<IZvLogDevInfoConsumer*> mNotificationConsumers;

 private:
  bool sendNotificationSet(uint8_t control, int32_t transmissionType, int32_t txControl);

  // A Notification.Set went out in this connection of the logical device.
  bool mNotificationInForce = false;
};

// Every parameter of container validates its value.
ZV_FBKIT_API bool checkParamsInOpType(const CZvParameterContainer& container);

class ZV_FBKIT_API CZvLogFuncPropSingle : public CZvLogFuncProperty {
 public:
  explicit CZvLogFuncPropSingle(
      const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : CZvLogFuncProperty(config) {}
  void readSTATUSMessage(const CZvByteStream& payload) override;
  bool send(uint8_t opType);
  bool checkParamsInOpType(const CZvParameterContainer& container) const {
    return ::checkParamsInOpType(container);
  }
};

class ZV_FBKIT_API CZvLogFuncPropUnclassified : public CZvLogFuncProperty {
 public:
  explicit CZvLogFuncPropUnclassified(
      const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : CZvLogFuncProperty(config) {}
  void readSTATUSMessage(const CZvByteStream& payload) override;
  bool send(uint8_t opType);
  bool checkParamsInOpType(const CZvParameterContainer& container) const {
    return ::checkParamsInOpType(container);
  }
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_PROPERTY_H
