/*
 * Keeps the client's devices in a map ordered by FBlock key, owns them until removeDevice hands
 * one back, and routes each incoming command to them. dispatchMOSTMessage sends a command for one
 * named instance straight to its device. Otherwise it applies the kInstAny and kInstBroadcast
 * rules, the catch-all device and, for the broadcast FBlock, dispatchBroadcastFBlock, all through
 * one deliverOnce closure so that no device sees a command twice. deliver wraps each
 * processMOSTMessage call with the device's instAny, broadcast and error-blocking flags. Walks
 * that call into devices go over a snapshot of the map, so a device may leave the map meanwhile.
 */
#include "fbkit/fblock/device_admin.h"

#include <algorithm>
#include <iterator>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceCtor("framework_comm_most_CZvDeviceAdmin", "CZvDeviceAdmin");
const CZvTraceScopeDef kTraceAdd("framework_comm_most_CZvDeviceAdmin", "addDevice");

using ZvMOSTTypes::isReservedFBlock;
using ZvMOSTTypes::kInstAny;
using ZvMOSTTypes::kInstBroadcast;
using ZvMOSTTypes::makeFBlockKey;

}  // namespace

// mKeys and mClient are held as references, so the key list and the client must outlive the admin.
CZvDeviceAdmin::CZvDeviceAdmin(std::vector<uint16_t>& keys, IZvMOSTClientPort& client)
    : mKeys(keys), mClient(client) {
  CZvTraceScope(kTraceCtor)
      .sendFormattedMessage("Creating DeviceAdmin %p for MOSTClient %p", static_cast<void*>(this),
                            static_cast<void*>(&client));
}

// Deletes devices from the highest key down, and each entry leaves the map before its device is
// deleted, so the map never holds a freed pointer while a destructor runs.
CZvDeviceAdmin::~CZvDeviceAdmin() {
  while (!mDevices.empty()) {
    auto last = std::prev(mDevices.end());
    CZvDeviceBase* device = last->second;
    mDevices.erase(last);
    delete device;
  }
}

// emplace leaves an existing entry untouched: for a key already taken it returns false and the
// caller still owns device.
bool CZvDeviceAdmin::addDevice(uint16_t fblockKey, CZvDeviceBase* device) {
  ZV_CHECK_OWNER_THREAD(mThread);
  CZvTraceScope(kTraceAdd).sendFormattedMessage("Adding device %x in DeviceAdmin %p", fblockKey,
                                                static_cast<void*>(this));
  return mDevices.emplace(fblockKey, device).second;
}

// Null when the key is absent; otherwise the admin no longer deletes the device and the caller
// owns it.
CZvDeviceBase* CZvDeviceAdmin::removeDevice(uint16_t fblockKey) {
  auto it = mDevices.find(fblockKey);
  if (it == mDevices.end()) return nullptr;
  CZvDeviceBase* device = it->second;
  mDevices.erase(it);
  return device;
}

CZvDeviceBase* CZvDeviceAdmin::getDevice(uint16_t fblockKey) const {
  auto it = mDevices.find(fblockKey);
  return it == mDevices.end() ? nullptr : it->second;
}

// Copies the pointers in ascending key order and drops any null entry after a cheap assertion, so
// callers can dereference every element.
std::vector<CZvDeviceBase*> CZvDeviceAdmin::snapshot() const {
  std::vector<CZvDeviceBase*> devices;
  devices.reserve(mDevices.size());
  for (const auto& entry : mDevices) {
    if (entry.second == nullptr) {
      doCheapAssert(__LINE__, "CZvDeviceAdmin");
      continue;
    }
    devices.push_back(entry.second);
  }
  return devices;
}

// Unlike snapshot, a null entry is reported but still returned, so every caller tests the result.
CZvDeviceBase* CZvDeviceAdmin::deviceForDelivery(uint16_t fblockKey) const {
  auto it = mDevices.find(fblockKey);
  if (it == mDevices.end()) return nullptr;
  if (it->second == nullptr) doCheapAssert(__LINE__, "CZvDeviceAdmin");
  return it->second;
}

void CZvDeviceAdmin::deliver(CZvDeviceBase* device, CZvMOSTMessageData& message, bool instAny,
                             bool broadcast) {
  // processCommand reads these flags and passes them on to the function that handles the command.
  device->setInstAnyReceived(instAny);
  device->setReceivedAsBroadcast(broadcast);
  // Whatever the device or its functions do with a report or a failed
  // transmission of their own message, they never answer it with an error.
  const bool blockedBefore = device->areErrorAnswersBlocked();
  // Or-ing with the earlier state keeps a block set by an outer delivery, and restoring it
  // afterwards keeps this message's block from reaching the next delivery.
  device->setErrorAnswersBlocked(blockedBefore ||
                                 CZvDeviceBase::mustNotBeAnsweredWithError(message));
  device->processMOSTMessage(message);
  device->setErrorAnswersBlocked(blockedBefore);
  // Only the broadcast flag is cleared afterwards; instAny stays as set until the next delivery
  // sets it again.
  device->setReceivedAsBroadcast(false);
}

void CZvDeviceAdmin::dispatchMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const uint8_t fb = ZvMOSTMessageView::fblockID(message);
  const uint8_t inst = ZvMOSTMessageView::instID(message);
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  const bool broadcastFlag = ZvMOSTTypes::isReceivedAsBroadcast(ti);
  // Almost every command names one instance of an FBlock this client holds:
  // it reaches that device alone (no catch-all, no broadcast rule), so it
  // goes there without the bookkeeping of the rules below.
  if (inst != kInstAny && inst != kInstBroadcast && fb != ZvMOSTTypes::kFBlockBroadcast) {
    // With no device under this key the command falls through to the full rules below, where the
    // catch-all device may take it.
    if (CZvDeviceBase* device = deviceForDelivery(makeFBlockKey(fb, inst))) {
      // Rewinding before and after lets the device read the payload from its start and hands it
      // back the same way to the caller.
      ZvMOSTMessageView::rewind(message);
      deliver(device, message, false, broadcastFlag);
      ZvMOSTMessageView::rewind(message);
      return;
    }
  }
  // Read once per command; it matters only for kInstAny commands.
  const int32_t instAnyHandling = ZvSystemConfig::getMOSTConfig().getInstAnyHandling();
  // Every device sees one command at most once, even where the rules below
  // overlap (a device of FBlock 0xFF under the broadcast rules).
  // Almost every command reaches one device: the first few are kept in place
  // and only a broadcast to many spills into the heap. The lambda captures
  // this one object, so the std::function holds it without an allocation.
  struct SReached {
    CZvDeviceAdmin* admin;
    CZvMOSTMessageData* message;
    // first holds the first four devices reached, while count counts all of them, so from the
    // fifth device on they go to more.
    CZvDeviceBase* first[4];
    size_t count;
    std::vector<CZvDeviceBase*> more;
    // Returns false without storing for a device already reached. Example: after A, B, C, D and E,
    // count is 5, first holds A to D and more holds E; adding C again finds it among the four in
    // place and returns false.
    bool add(CZvDeviceBase* device) {
      const size_t inPlace = std::min(count, std::size(first));
      if (std::find(first, first + inPlace, device) != first + inPlace) return false;
      if (std::find(more.begin(), more.end(), device) != more.end()) return false;
      if (count < std::size(first)) {
        first[count] = device;
      } else {
        more.push_back(device);
      }
      ++count;
      return true;
    }
  };
  // deliverOnce captures only the address of reached, so it is used only within this call,
  // including by dispatchBroadcastFBlock.
  SReached reached{this, &message, {}, 0, {}};
  const DeliverOnce deliverOnce = [state = &reached](CZvDeviceBase* device, bool instAny,
                                                     bool broadcast) {
    // A repeated device is dropped before any rewind, so the payload position stays as it was.
    if (!state->add(device)) return;
    ZvMOSTMessageView::rewind(*state->message);
    state->admin->deliver(device, *state->message, instAny, broadcast);
  };

  bool delivered = false;
  // This named-instance branch is reached only when the fast path found no device, or for the
  // broadcast FBlock; only in that second case can this lookup succeed.
  if (inst != kInstAny && inst != kInstBroadcast) {
    if (CZvDeviceBase* device = deviceForDelivery(makeFBlockKey(fb, inst))) {
      deliverOnce(device, false, broadcastFlag);
      delivered = true;
    }
  } else {
    bool handled = false;
    // Under INSTANCE_ZERO a kInstAny command goes to the device whose key carries kInstAny itself,
    // if one exists.
    if (instAnyHandling == ZvMOSTTypes::INSTANY_INSTANCE_ZERO && inst == kInstAny) {
      if (CZvDeviceBase* device = deviceForDelivery(makeFBlockKey(fb, kInstAny))) {
        deliverOnce(device, true, broadcastFlag);
        handled = true;
      }
    }
    if (!handled) {
      // Walking the snapshot backwards visits the FBlock's devices from the highest key down:
      // kInstAny stops at the first match, while kInstBroadcast reaches every device of the
      // FBlock.
      std::vector<CZvDeviceBase*> devices = snapshot();
      for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
        if ((*it)->getFBlockID() != fb) continue;
        deliverOnce(*it, inst == kInstAny, broadcastFlag);
        handled = true;
        if (inst == kInstAny) break;  // the highest instance takes an InstID 0 command
      }
    }
    delivered = handled;
  }

  // The catch-all device.
  if (!delivered || inst == kInstBroadcast) {
    // The catch-all device, which takes commands no device took and every kInstBroadcast command,
    // is looked for only as the map's last entry, the one with the highest key.
    if (!mDevices.empty() && std::prev(mDevices.end())->first == ZvMOSTTypes::kCatchAllFBlockKey) {
      if (CZvDeviceBase* catchAll = deviceForDelivery(ZvMOSTTypes::kCatchAllFBlockKey)) {
        deliverOnce(catchAll, false, broadcastFlag);
      }
    }
  }

  // The broadcast FBlock rules run last and share the reached set, so a device already served
  // above is skipped there.
  if (fb == ZvMOSTTypes::kFBlockBroadcast) dispatchBroadcastFBlock(message, inst, deliverOnce);
  // Leave the payload as found for whoever looks at the message next.
  ZvMOSTMessageView::rewind(message);
}

void CZvDeviceAdmin::dispatchBroadcastFBlock(CZvMOSTMessageData& message, uint8_t inst,
                                             const DeliverOnce& deliverOnce) {
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  const bool broadcastFlag = ZvMOSTTypes::isReceivedAsBroadcast(ti);
  const int32_t instAnyHandling = ZvSystemConfig::getMOSTConfig().getInstAnyHandling();
  std::vector<CZvDeviceBase*> devices = snapshot();
  // kInstBroadcast reaches every device of a non-reserved FBlock, in ascending key order.
  if (inst == kInstBroadcast) {
    for (CZvDeviceBase* device : devices) {
      if (!isReservedFBlock(device->getFBlockID())) deliverOnce(device, false, broadcastFlag);
    }
    return;
  }
  // A kInstAny command goes to the first device met for each non-reserved FBlock ID, in ascending
  // key order, with broadcast set true. lastFBlock starts at -1, which no uint8_t ID equals, and
  // is compared only with the previous device's ID.
  if (instAnyHandling == ZvMOSTTypes::INSTANY_HIGHEST_INSTANCE && inst == kInstAny) {
    int32_t lastFBlock = -1;
    for (CZvDeviceBase* device : devices) {
      const uint8_t id = device->getFBlockID();
      if (isReservedFBlock(id) || id == lastFBlock) continue;
      lastFBlock = id;
      deliverOnce(device, true, true);
    }
    return;
  }
  // Any other instance, or kInstAny under another handling, reaches the devices of non-reserved
  // FBlocks whose own InstID equals inst, with broadcast set true.
  for (CZvDeviceBase* device : devices) {
    if (!isReservedFBlock(device->getFBlockID()) && device->getInstID() == inst) {
      deliverOnce(device, false, true);
    }
  }
}

// Makes the same checks as changeFBlockKey without asserting or changing anything; keeping the
// same instance counts as allowed.
bool CZvDeviceAdmin::canChangeFBlockKey(uint16_t fblockKey, uint8_t newInstID) const {
  auto it = mDevices.find(fblockKey);
  if (it == mDevices.end() || it->second == nullptr) return false;
  const uint16_t newKey = makeFBlockKey(ZvMOSTTypes::fblockIDOf(fblockKey), newInstID);
  return newKey == fblockKey || mDevices.count(newKey) == 0;
}

bool CZvDeviceAdmin::changeFBlockKey(uint16_t fblockKey, uint8_t newInstID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  auto it = mDevices.find(fblockKey);
  if (it == mDevices.end()) return false;
  CZvDeviceBase* device = it->second;
  if (device == nullptr) {
    doCheapAssert(128, "CZvDeviceAdmin");
    return false;
  }
  const uint16_t newKey = makeFBlockKey(ZvMOSTTypes::fblockIDOf(fblockKey), newInstID);
  if (newKey != fblockKey && mDevices.count(newKey) != 0) {
    // Another device holds the new key: moving there would lose one of the
    // two devices.
    return false;
  }
  // The device is told first, so its listeners get the new key while the map still holds the
  // device under the old one.
  device->changeFBlockKey(newInstID);
  // Erasing before inserting matters when newKey equals fblockKey: the other order would store the
  // device and then erase that same entry, losing the device from the map.
  mDevices.erase(it);
  mDevices[newKey] = device;
  return true;
}

// Keys without a device are skipped; activate returns at once for a device that is already active.
void CZvDeviceAdmin::notifyValids(const std::vector<uint16_t>& keys) {
  for (uint16_t key : keys) {
    if (CZvDeviceBase* device = getDevice(key)) device->activate();
  }
}

void CZvDeviceAdmin::notifyInvalids(const std::vector<uint16_t>& keys) {
  for (uint16_t key : keys) {
    if (CZvDeviceBase* device = getDevice(key)) device->deactivate();
  }
}

// Valid keys are handled before invalid ones, so a key that appears in both lists ends up
// deactivated.
void CZvDeviceAdmin::newRegistryAvailable(const std::vector<uint16_t>& valids,
                                          const std::vector<uint16_t>& invalids) {
  notifyValids(valids);
  notifyInvalids(invalids);
}

void CZvDeviceAdmin::notifyMOSTCommunicationState(int32_t state) {
  for (CZvDeviceBase* device : snapshot()) device->onMostCommunicationState(state);
}

void CZvDeviceAdmin::notifyCommunicationControl(bool enable) {
  for (CZvDeviceBase* device : snapshot()) {
    // Each device's listeners get an event carrying that device's own key.
    device->notifyBaseListeners(
        CZvDeviceInfoData(enable ? CZvDeviceInfoData::REASON_COMMCTRL_ENABLE
                                 : CZvDeviceInfoData::REASON_COMMCTRL_DISABLE,
                          device->getFBlockKey(), 0, 0, CZvDeviceInfoData::kDeviceSession));
  }
}

// For CLEANUP_INTERNAL only the device whose key equals devCtrl is cleaned up; any other request
// cleans every device, from the highest key down.
void CZvDeviceAdmin::netOffCleanup(int32_t request, uint16_t devCtrl, uint16_t devID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  std::vector<CZvDeviceBase*> devices = snapshot();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    if (request != DSYSMOSTServer::CLEANUP_INTERNAL || (*it)->getFBlockKey() == devCtrl)
      (*it)->netOff(request, devCtrl, devID);
  }
}

// Drops consumer as group observer and as base listener of every device; releaseDevice may
// deregister a device that this leaves with no listener.
void CZvDeviceAdmin::deleteObserver(IZvDeviceInfoConsumer* consumer) {
  std::vector<CZvDeviceBase*> devices = snapshot();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    (*it)->deleteGroupObserver(consumer);
    (*it)->releaseDevice(consumer);
  }
}
