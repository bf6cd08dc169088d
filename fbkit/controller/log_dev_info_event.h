// The event that carries a CZvLogDevInfoData to IZvLogDevInfoConsumers, the
// controller-side mirror of CZvDeviceInfoEvent.
#ifndef FBKIT_CONTROLLER_LOG_DEV_INFO_EVENT_H
#define FBKIT_CONTROLLER_LOG_DEV_INFO_EVENT_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_dev_info_data.h"
#include "fbkit/client/most_adapter.h"
#include "platform/basalt/zv_event.h"

class IZvLogDevInfoConsumer;

// Carries one CZvLogDevInfoData within the process.
class ZV_FBKIT_API CZvLogDevInfo : public CZvInternalEvent {
 public:
  explicit CZvLogDevInfo(const CZvLogDevInfoData& data) : mData(data) {}
  const CZvLogDevInfoData& getData() const { return mData; }

 private:
  CZvLogDevInfoData mData;
};

class ZV_FBKIT_API CZvLogDevInfoEvent : public CZvLogDevInfo {
 public:
  static const CZvClassID sClassID;

  explicit CZvLogDevInfoEvent(const CZvLogDevInfoData& data) : CZvLogDevInfo(data) {}

  static CZvLogDevInfoEvent* createEvent(const CZvLogDevInfoData& data);
  static CZvLogDevInfoEvent* createEvent();
  static void sendEvent(const CZvLogDevInfoData& data);
  static void sendEvent();
  // Posts a new event to one consumer (the way devices and functions notify).
  static void sendTo(IZvLogDevInfoConsumer* consumer, const CZvLogDevInfoData& data);

  static bool addListener(IZvLogDevInfoConsumer& consumer);
  static bool removeListener(const IZvLogDevInfoConsumer& consumer);

  void* castToPtr(const CZvClassID& id) override;
  void dispatchSelf(CZvEventDispatcher& dispatcher) override;
  const CZvClassID& getClassID() const override { return sClassID; }
};

// A receiver of controller-side events. It lives on the thread that
// created it; its events are delivered there.
class ZV_FBKIT_API IZvLogDevInfoConsumer : public IZvEventConsumer {
 public:
  explicit IZvLogDevInfoConsumer(CZvMOSTAdapter& adapter) : mAdapter(adapter) {}
  // A consumer that dies leaves every logical device, function and
  // registry listener table of its client.
  ~IZvLogDevInfoConsumer() override;
  virtual void processEvent(const CZvLogDevInfoEvent& event) = 0;
  CZvMOSTAdapter& getAdapter() const { return mAdapter; }

 private:
  CZvMOSTAdapter& mAdapter;
};

#endif  // FBKIT_CONTROLLER_LOG_DEV_INFO_EVENT_H
