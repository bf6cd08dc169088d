// CZvDeviceAdmin: the FBlock side of one MOST client. It holds the client's
// devices keyed by FBlock key, owns them, and decides which device or devices
// see an incoming command (instance rules for InstID 0 and 0xFF and for the
// broadcast FBlock ID 0xFF).
//
// Belongs to the thread of its client: every call comes from there, and
// debug builds check it.
#ifndef FBKIT_FBLOCK_DEVICE_ADMIN_H
#define FBKIT_FBLOCK_DEVICE_ADMIN_H

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/thread_affinity.h"

class CZvDeviceBase;
class IZvMOSTClientPort;
class CZvMOSTMessageData;
class IZvDeviceInfoConsumer;

class ZV_FBKIT_API CZvDeviceAdmin {
 public:
  CZvDeviceAdmin(std::vector<uint16_t>& keys, IZvMOSTClientPort& client);
  virtual ~CZvDeviceAdmin();
  CZvDeviceAdmin(const CZvDeviceAdmin&) = delete;
  CZvDeviceAdmin& operator=(const CZvDeviceAdmin&) = delete;

  // Takes ownership; false (and no ownership) when the key is taken.
  bool addDevice(uint16_t fblockKey, CZvDeviceBase* device);
  // Hands a device back to its creator without deleting it.
  CZvDeviceBase* removeDevice(uint16_t fblockKey);
  CZvDeviceBase* getDevice(uint16_t fblockKey) const;
  size_t size() const { return mDevices.size(); }

  void dispatchMOSTMessage(CZvMOSTMessageData& message);
  bool changeFBlockKey(uint16_t fblockKey, uint8_t newInstID);
  // Whether changeFBlockKey would accept the change (without making it).
  bool canChangeFBlockKey(uint16_t fblockKey, uint8_t newInstID) const;

  void notifyValids(const std::vector<uint16_t>& keys);
  void notifyInvalids(const std::vector<uint16_t>& keys);
  void newRegistryAvailable(const std::vector<uint16_t>& valids,
                            const std::vector<uint16_t>& invalids);
  void notifyMOSTCommunicationState(int32_t state);
  void notifyCommunicationControl(bool enable);
  virtual void netOffCleanup(int32_t request, uint16_t devCtrl, uint16_t devID);
  void deleteObserver(IZvDeviceInfoConsumer* consumer);

  IZvMOSTClientPort& getClient() const { return mClient; }
  // The client's list of activated FBlock keys.
  const std::vector<uint16_t>& getKeys() const { return mKeys; }

 private:
  // Delivers message to device: sets its instAny and broadcast flags for the
  // time of processMOSTMessage.
  void deliver(CZvDeviceBase* device, CZvMOSTMessageData& message, bool instAny, bool broadcast);
  using DeliverOnce = std::function<void(CZvDeviceBase*, bool instAny, bool broadcast)>;
  // Rules for FBlock ID 0xFF (broadcast FBlock).
  void dispatchBroadcastFBlock(CZvMOSTMessageData& message, uint8_t inst,
                               const DeliverOnce& deliverOnce);
  // Devices in ascending key order; a snapshot, so that a device may leave
  // the map while it processes a command.
  std::vector<CZvDeviceBase*> snapshot() const;
  // The device under fblockKey for a delivery; an entry that holds null is
  // an inconsistency, reported by the cheap assertion.
  CZvDeviceBase* deviceForDelivery(uint16_t fblockKey) const;

  std::vector<uint16_t>& mKeys;
  IZvMOSTClientPort& mClient;
  std::map<uint16_t, CZvDeviceBase*> mDevices;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_FBLOCK_DEVICE_ADMIN_H
