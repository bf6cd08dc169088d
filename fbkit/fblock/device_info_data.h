// Events of the FBlock side: CZvDeviceInfoData and the event that carries it
// to IZvDeviceInfoConsumers, which are constructed with a CZvMOSTAdapter.
#ifndef FBKIT_FBLOCK_DEVICE_INFO_DATA_H
#define FBKIT_FBLOCK_DEVICE_INFO_DATA_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_adapter.h"
#include "platform/basalt/zv_event.h"

class IZvDeviceInfoConsumer;

// A plain record that every FBlock-side event carries: reason says what happened, and the other
// fields matter only as far as that reason needs; CZvDeviceImplBase::dispatch reads reason,
// fblockKey and functionID.
class ZV_FBKIT_API CZvDeviceInfoData {
 public:
  // The reasons are numbered from 0 upward; REASON_UNDEFINED comes last and is what a
  // default-constructed record holds.
  enum Reason : uint32_t {
    REASON_SET = 0,
    REASON_GET = 1,
    REASON_SETGET = 2,
    REASON_INCREMENT = 3,
    REASON_DECREMENT = 4,
    REASON_GETINTERFACE = 5,
    REASON_START = 6,
    REASON_ABORT = 7,
    REASON_STARTRESULT = 8,
    REASON_STARTRESULTACK = 9,
    REASON_ABORTACK = 10,
    REASON_STARTACK = 11,
    REASON_DEVICE_ACTIVATED = 12,
    REASON_DEVICE_DEACTIVATED = 13,
    REASON_FBLOCKKEY_CHANGED = 14,
    REASON_ERROR_INTERNAL = 15,
    REASON_ERROR_AUTOSTATUS = 16,
    REASON_SET_NOTIFICATION = 17,
    REASON_DELETE_NOTIFICATION = 18,
    REASON_DYNARRAY_INS = 19,
    REASON_DYNARRAY_DEL = 20,
    REASON_ERROR_INVALID_SESSION = 21,
    REASON_ERROR_SESSION_EXISTS = 22,
    REASON_ERROR_TRANSMISSION_CONTROL = 23,
    REASON_CREATE_ARRAYWINDOW = 24,
    REASON_DESTROY_ARRAYWINDOW = 25,
    REASON_CREATE_DATAWINDOW = 26,
    REASON_DESTROY_DATAWINDOW = 27,
    REASON_DATAWINDOW_ACTIVATED = 28,
    REASON_DATAWINDOW_DEACTIVATED = 29,
    REASON_MAP_INS = 30,
    REASON_MAP_DEL = 31,
    REASON_NETOFF = 32,
    REASON_COMMCTRL_ENABLE = 33,
    REASON_COMMCTRL_DISABLE = 34,
    REASON_UNDEFINED = 35,
  };

  // The session of the events a device sends about itself.
  static constexpr uint64_t kDeviceSession = 0xFFFF;

  CZvDeviceInfoData() = default;
  // Only reason is set; every other field keeps its default, for example session stays all ones.
  explicit CZvDeviceInfoData(Reason reason) : reason(reason) {}
  // posX and posY are set to 0 here, the same as their defaults; detail, quantity, tag and instAny
  // keep their defaults.
  CZvDeviceInfoData(Reason reason, uint16_t fblockKey, uint16_t functionID, uint32_t routingAddress,
                    uint64_t session)
      : reason(reason),
        fblockKey(fblockKey),
        functionID(functionID),
        posX(0),
        posY(0),
        routingAddress(routingAddress),
        session(session) {}

  Reason reason = REASON_UNDEFINED;
  uint32_t detail = 0;
  uint16_t fblockKey = 0;
  uint16_t functionID = 0;
  int32_t posX = 0;
  int32_t posY = 0;
  uint32_t routingAddress = 0;
  // The default has all 64 bits set, which differs from kDeviceSession, whose upper 48 bits are
  // clear.
  uint64_t session = ~uint64_t{0};
  uint16_t quantity = 0;
  uint16_t tag = 0;
  bool instAny = false;
};

// Carries one CZvDeviceInfoData within the process.
class ZV_FBKIT_API CZvDeviceInfo : public CZvInternalEvent {
 public:
  // The record is copied into mData, so the event does not depend on the caller's object staying
  // alive.
  explicit CZvDeviceInfo(const CZvDeviceInfoData& data) : mData(data) {}
  const CZvDeviceInfoData& getData() const { return mData; }

 private:
  CZvDeviceInfoData mData;
};

// The event class that IZvDeviceInfoConsumers receive.
class ZV_FBKIT_API CZvDeviceInfoEvent : public CZvDeviceInfo {
 public:
  static const CZvClassID sClassID;

  explicit CZvDeviceInfoEvent(const CZvDeviceInfoData& data) : CZvDeviceInfo(data) {}

  static CZvDeviceInfoEvent* createEvent(const CZvDeviceInfoData& data);
  static CZvDeviceInfoEvent* createEvent();
  static void sendEvent(const CZvDeviceInfoData& data);
  static void sendEvent();
  // Sends a new event to one consumer (the way devices and functions notify).
  static void sendTo(IZvDeviceInfoConsumer* consumer, const CZvDeviceInfoData& data);

  // Registers consumer for events sent without a target, such as those of sendEvent; the result is
  // that of CZvEvent::addListener.
  static bool addListener(IZvDeviceInfoConsumer& consumer);
  static bool removeListener(const IZvDeviceInfoConsumer& consumer);

  void* castToPtr(const CZvClassID& id) override;
  void dispatchSelf(CZvEventDispatcher& dispatcher) override;
  const CZvClassID& getClassID() const override { return sClassID; }
};

class ZV_FBKIT_API IZvDeviceInfoConsumer : public IZvEventConsumer {
 public:
  // The adapter is held by reference and must outlive the consumer, because the destructor still
  // calls it.
  explicit IZvDeviceInfoConsumer(CZvMOSTAdapter& adapter) : mAdapter(adapter) {}
  // A consumer that dies leaves every device and function of its client.
  ~IZvDeviceInfoConsumer() override;
  // Called once for each CZvDeviceInfoEvent delivered to this consumer; CZvDeviceImplBase keeps it
  // pure for the application to implement.
  virtual void processEvent(const CZvDeviceInfoEvent& event) = 0;
  CZvMOSTAdapter& getAdapter() const { return mAdapter; }

 private:
  CZvMOSTAdapter& mAdapter;
};

#endif  // FBKIT_FBLOCK_DEVICE_INFO_DATA_H
