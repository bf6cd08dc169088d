/*
 * Keeps a MOST client's logical devices in three tables (fixed instance, exclusive and resolved)
 * and routes incoming reports to them. newRegistryAvailable and registryChanged connect or
 * disconnect devices and then rebuild the dispatch targets, which are all that dispatchMOSTMessage
 * reads; so methods that change a table or a connection rebuild the targets afterwards whenever
 * the change can alter them. The connected devices and the current registry are held by reference
 * and only read here. Instance-change listeners, central-registry listeners and an optional report
 * sink are counted to switch the client's registry subscription on and off, and they learn of
 * changes through posted events.
 */
#include "fbkit/controller/log_dev_admin.h"

#include <algorithm>

#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/controller/log_func_property.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
// Trace scope under which every duplicate or unknown listener error below is reported.
const CZvTraceScopeDef kTraceListeners("framework_frameworkcomponents_most_CZvLogDevAdmin",
                                       "registryListeners");

// Read from the global MOST config on each call, so a change there takes effect at the next
// rebuild or report.
bool sendToUnconnected() {
  return ZvSystemConfig::getMOSTConfig().getSendMessageToUnconnectedLogdev();
}

// A catch-all device has both its FBlock and its instance set to the broadcast values.
bool isCatchAll(const CZvLogDevBase& logDev) {
  return logDev.getFBlockID() == ZvMOSTTypes::kFBlockBroadcast &&
         logDev.getInstID() == ZvMOSTTypes::kInstBroadcast;
}

}  // namespace

// The referenced containers and client must outlive the admin; the two containers are only read
// here.
CZvLogDevAdmin::CZvLogDevAdmin(ConnectedDevices& connectedDevices,
                               std::vector<uint16_t>& currentRegistry, IZvMOSTClientPort& client)
    : mConnectedDevices(connectedDevices), mCurrentRegistry(currentRegistry), mClient(client) {}

std::vector<uint16_t> CZvLogDevAdmin::connectedKeys() const {
  std::vector<uint16_t> keys;
  keys.reserve(mConnectedDevices.size());
  for (const auto& entry : mConnectedDevices) keys.push_back(entry.first);
  return keys;
}

uint16_t CZvLogDevAdmin::deviceIDOf(uint16_t key) const {
  auto it = mConnectedDevices.find(key);
  // A key with no connected device gives kNotConnected rather than failing.
  return it == mConnectedDevices.end() ? CZvLogDevBase::kNotConnected : it->second.deviceID;
}

// --- Entering logical devices ---------------------------------------------

void CZvLogDevAdmin::addLogDev(uint16_t fblockKey, CZvLogDevBase* logDev) {
  ZV_CHECK_OWNER_THREAD(mThread);
  ZV_CHEAP_ASSERT(logDev != nullptr);
  if (logDev == nullptr) return;
  // operator[] keeps one device per key, so a second addLogDev with the same key replaces the
  // first in this table.
  mRegistry.fixInstLogDevs[fblockKey] = logDev;
  // Registration goes out only for a device whose instance is known, or for the catch-all key.
  if (logDev->getInstID() != CZvLogDevBase::kUnresolvedInst ||
      fblockKey == ZvMOSTTypes::kCatchAllFBlockKey) {
    mClient.sendLogDevRegistration(fblockKey, true);
  }
  // A catch-all device, or one for unconnected reports, takes reports at once.
  updateDispatchTargets();
}

void CZvLogDevAdmin::addExclusiveLogDev(uint16_t fblockKey, CZvLogDevBase* logDev) {
  ZV_CHECK_OWNER_THREAD(mThread);
  ZV_CHEAP_ASSERT(logDev != nullptr);
  if (logDev == nullptr) return;
  // Exclusive devices can share a key, and equal_range later connects or disconnects all of them
  // together.
  mRegistry.exclusiveLogDevs.emplace(fblockKey, logDev);
  bool connectedNow = false;
  auto it = mConnectedDevices.find(fblockKey);
  // If the FBlock is already connected, the device is told at once with its device ID; otherwise
  // it is registered under the key built from its own FBlock and instance, not under fblockKey.
  if (it != mConnectedDevices.end()) {
    logDev->connected(it->second.deviceID);
    connectedNow = true;
  } else {
    mClient.sendLogDevRegistration(
        ZvMOSTTypes::makeFBlockKey(logDev->getFBlockID(), logDev->getInstID()), true);
  }
  // The rebuild is skipped when the device could not become a target anyway: it is not connected,
  // not under the catch-all key, and unconnected delivery is off.
  if (connectedNow || fblockKey == ZvMOSTTypes::kCatchAllFBlockKey || sendToUnconnected()) {
    updateDispatchTargets();
  }
}

void CZvLogDevAdmin::addResolvedLogDev(uint8_t fblockID, CZvLogDevBase* logDev,
                                       CZvLogDevBase::Resolver resolver) {
  ZV_CHECK_OWNER_THREAD(mThread);
  ZV_CHEAP_ASSERT(logDev != nullptr && resolver);
  if (logDev == nullptr || !resolver) return;
  // The device waits for its FBlock in the registry, so the registry must
  // be heard even when nothing else asked for it.
  if (!needsRegistryNotification()) mClient.subscribeRegistry(true);
  logDev->setResolver(std::move(resolver));
  // Keyed by FBlock ID alone, since the instance may not be known yet.
  mRegistry.resolvedLogDevs.emplace(fblockID, logDev);
  // Connected and made a target only when resolution succeeds and its key is connected now;
  // otherwise notifyResolveds tries again on each registry change.
  if (resolve(*logDev) && isConnectedKey(logDev->getFBlockKey())) {
    logDev->connected(deviceIDOf(logDev->getFBlockKey()));
    updateDispatchTargets();
  }
}

// The resolver sees every FBlock the registry offers, not only those this
// client is connected to: a connection follows only from the device
// controller registration made here.
bool CZvLogDevAdmin::resolve(CZvLogDevBase& logDev) {
  // A device that already has an instance counts as resolved and sends no new registration.
  if (logDev.getInstID() != CZvLogDevBase::kUnresolvedInst) return true;
  if (!logDev.getResolver()) return false;
  // The resolver sees the union of the registry and the connected keys, sorted and without
  // duplicates so that binary_search below works.
  std::vector<uint16_t> offered = mCurrentRegistry;
  for (const auto& entry : mConnectedDevices) offered.push_back(entry.first);
  std::sort(offered.begin(), offered.end());
  offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
  const uint8_t fblockID = logDev.getFBlockID();
  const uint8_t instID = logDev.getResolver()(fblockID, offered);
  // The chosen instance must also be among the offered keys; otherwise the device stays unresolved
  // and nothing is registered.
  if (instID == CZvLogDevBase::kUnresolvedInst) return false;
  const uint16_t key = ZvMOSTTypes::makeFBlockKey(fblockID, instID);
  if (!std::binary_search(offered.begin(), offered.end(), key)) return false;
  logDev.setInstID(instID);
  mClient.sendLogDevRegistration(key, true);
  return true;
}

void CZvLogDevAdmin::registryChanged() {
  ZV_CHECK_OWNER_THREAD(mThread);
  notifyResolveds();
  updateDispatchTargets();
}

// Drops every entry pointing at logDev in all three tables, since one device may be entered under
// several keys, then rebuilds so that no target still points at it.
void CZvLogDevAdmin::removeLogDev(CZvLogDevBase* logDev) {
  for (auto it = mRegistry.fixInstLogDevs.begin(); it != mRegistry.fixInstLogDevs.end();) {
    it = it->second == logDev ? mRegistry.fixInstLogDevs.erase(it) : std::next(it);
  }
  for (auto it = mRegistry.exclusiveLogDevs.begin(); it != mRegistry.exclusiveLogDevs.end();) {
    it = it->second == logDev ? mRegistry.exclusiveLogDevs.erase(it) : std::next(it);
  }
  for (auto it = mRegistry.resolvedLogDevs.begin(); it != mRegistry.resolvedLogDevs.end();) {
    it = it->second == logDev ? mRegistry.resolvedLogDevs.erase(it) : std::next(it);
  }
  updateDispatchTargets();
}

// --- Registry changes -------------------------------------------------------

void CZvLogDevAdmin::newRegistryAvailable(const std::vector<uint16_t>& valids,
                                          const std::vector<uint16_t>& invalids) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // The sink hears of the change before any device does.
  if (mSink != nullptr) mSink->onConnectionChange(valids, invalids);
  // Within each table, valid keys are handled before invalid ones, so a key in both lists leaves
  // fixed and exclusive devices disconnected; resolved devices in between are judged by
  // isConnectedKey, not by the lists.
  notifyValidFixInsts(valids);
  notifyInvalidFixInsts(invalids);
  notifyResolveds();
  notifyValidExclusives(valids);
  notifyInvalidExclusives(invalids);
  updateDispatchTargets();
}

void CZvLogDevAdmin::notifyValidFixInsts(const std::vector<uint16_t>& valids) {
  for (uint16_t key : valids) {
    auto it = mRegistry.fixInstLogDevs.find(key);
    if (it == mRegistry.fixInstLogDevs.end()) continue;
    ZV_CHEAP_ASSERT(it->second != nullptr);
    // Keys without a device are skipped; deviceIDOf gives kNotConnected for a key that is not
    // among the connected devices.
    if (it->second != nullptr) it->second->connected(deviceIDOf(key));
  }
}

void CZvLogDevAdmin::notifyInvalidFixInsts(const std::vector<uint16_t>& invalids) {
  for (uint16_t key : invalids) {
    auto it = mRegistry.fixInstLogDevs.find(key);
    if (it == mRegistry.fixInstLogDevs.end()) continue;
    ZV_CHEAP_ASSERT(it->second != nullptr);
    if (it->second != nullptr) it->second->disconnected();
  }
}

// A resolved device keeps its instance once it has one: it is disconnected
// while its FBlock is gone and connected again when it comes back.
void CZvLogDevAdmin::notifyResolveds() {
  for (auto it = mRegistry.resolvedLogDevs.rbegin(); it != mRegistry.resolvedLogDevs.rend(); ++it) {
    CZvLogDevBase* logDev = it->second;
    ZV_CHEAP_ASSERT(logDev != nullptr);
    if (logDev == nullptr) continue;
    // A connected device whose key has gone is disconnected; an unconnected one is resolved (a
    // no-op when it has an instance) and connected if its key is connected.
    if (logDev->isConnected()) {
      if (!isConnectedKey(logDev->getFBlockKey())) logDev->disconnected();
      continue;
    }
    ZV_CHEAP_ASSERT(static_cast<bool>(logDev->getResolver()));
    if (!resolve(*logDev)) continue;
    if (isConnectedKey(logDev->getFBlockKey()))
      logDev->connected(deviceIDOf(logDev->getFBlockKey()));
  }
}

void CZvLogDevAdmin::notifyValidExclusives(const std::vector<uint16_t>& valids) {
  for (uint16_t key : valids) {
    auto range = mRegistry.exclusiveLogDevs.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      ZV_CHEAP_ASSERT(it->second != nullptr);
      if (it->second != nullptr) it->second->connected(deviceIDOf(key));
    }
  }
}

void CZvLogDevAdmin::notifyInvalidExclusives(const std::vector<uint16_t>& invalids) {
  for (uint16_t key : invalids) {
    auto range = mRegistry.exclusiveLogDevs.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      ZV_CHEAP_ASSERT(it->second != nullptr);
      if (it->second != nullptr) it->second->disconnected();
    }
  }
}

// Rebuilds the targets from scratch. Fixed and exclusive devices enter when connected, catch-all,
// or when unconnected delivery is on; resolved devices enter only when connected or catch-all.
// Each is keyed by its own FBlock key, not by the table key it was entered under.
void CZvLogDevAdmin::updateDispatchTargets() {
  auto& targets = mRegistry.dispatchTargets;
  targets.clear();
  const bool unconnected = sendToUnconnected();
  auto enter = [&targets](CZvLogDevBase* logDev, bool evenUnconnected) {
    ZV_CHEAP_ASSERT(logDev != nullptr);
    if (logDev == nullptr) return;
    if (logDev->isConnected() || isCatchAll(*logDev) || evenUnconnected) {
      targets.emplace(logDev->getFBlockKey(), logDev);
    }
  };
  for (auto it = mRegistry.fixInstLogDevs.rbegin(); it != mRegistry.fixInstLogDevs.rend(); ++it) {
    enter(it->second, unconnected);
  }
  for (auto it = mRegistry.exclusiveLogDevs.rbegin(); it != mRegistry.exclusiveLogDevs.rend();
       ++it) {
    enter(it->second, unconnected);
  }
  for (auto it = mRegistry.resolvedLogDevs.rbegin(); it != mRegistry.resolvedLogDevs.rend(); ++it) {
    enter(it->second, false);
  }
}

// --- Reports ------------------------------------------------------------------

void CZvLogDevAdmin::deliver(CZvLogDevBase* logDev, CZvMOSTMessageData& message) {
  // Each device reads the report from its current position, so the report is rewound after every
  // delivery for the next reader.
  logDev->processMOSTMessage(message);
  ZvMOSTMessageView::rewind(message);
}

void CZvLogDevAdmin::dispatchMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (mSink != nullptr) {
    // The sink reads first; the rewind hands the devices the report from its start.
    mSink->onReport(message);
    ZvMOSTMessageView::rewind(message);
  }
  const auto& targets = mRegistry.dispatchTargets;
  const uint8_t fb = ZvMOSTMessageView::fblockID(message);
  const uint8_t inst = ZvMOSTMessageView::instID(message);
  // Devices act synchronously on the report but never change the targets
  // while it is delivered; the application hears of it through posted events.
  if (inst == ZvMOSTTypes::kInstBroadcast) {
    // A broadcast instance reaches every target of the FBlock: the walk starts at instance 0 and
    // stops at the first key of another FBlock, which relies on the keys of one FBlock lying
    // together in the map's order.
    for (auto it = targets.lower_bound(ZvMOSTTypes::makeFBlockKey(fb, 0)); it != targets.end();
         ++it) {
      if (ZvMOSTTypes::fblockIDOf(it->first) != fb) break;
      ZV_CHEAP_ASSERT(it->second != nullptr);
      if (it->second == nullptr) break;
      deliver(it->second, message);
    }
  } else {
    const uint16_t key = ZvMOSTTypes::makeFBlockKey(fb, inst);
    // For a specific instance the connection rule is checked again at delivery, on top of the
    // check made at rebuild.
    const bool unconnected = sendToUnconnected();
    for (auto it = targets.lower_bound(key); it != targets.end() && it->first == key; ++it) {
      ZV_CHEAP_ASSERT(it->second != nullptr);
      if (it->second == nullptr) break;
      if (it->second->isConnected() || unconnected) deliver(it->second, message);
    }
  }
  // The catch-all devices see every report (once: a report to FBlock 0xFF
  // with the broadcast instance reached them above already).
  const bool reachedAbove =
      fb == ZvMOSTTypes::kFBlockBroadcast && inst == ZvMOSTTypes::kInstBroadcast;
  // The catch-all key must be the last key in the map; its entries are found by walking back from
  // the end until another key appears, and only devices that are catch-all by their own IDs get
  // the report.
  if (!targets.empty() && !reachedAbove &&
      std::prev(targets.end())->first == ZvMOSTTypes::kCatchAllFBlockKey) {
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
      if (it->first != ZvMOSTTypes::kCatchAllFBlockKey) break;
      ZV_CHEAP_ASSERT(it->second != nullptr);
      if (it->second == nullptr) break;
      if (isCatchAll(*it->second)) deliver(it->second, message);
    }
  }
}

// --- Registry listeners ---------------------------------------------------

size_t CZvLogDevAdmin::registryListenerCount() const {
  // The sink counts as one listener; devices in the tables do not count here.
  return mInstChangesListeners.size() + mCentralRegistryListeners.size() +
         (mSink != nullptr ? 1 : 0);
}

bool CZvLogDevAdmin::needsRegistryNotification() const {
  return registryListenerCount() > 0 || !mRegistry.fixInstLogDevs.empty() ||
         !mRegistry.exclusiveLogDevs.empty() || !mRegistry.resolvedLogDevs.empty();
}

// before must be taken ahead of the change: the client is subscribed only when the count leaves
// zero and unsubscribed only when it reaches zero.
void CZvLogDevAdmin::updateRegistrySubscription(size_t before) {
  const size_t after = registryListenerCount();
  if (before == 0 && after > 0) mClient.subscribeRegistry(true);
  if (before > 0 && after == 0) mClient.subscribeRegistry(false);
}

bool CZvLogDevAdmin::registryAvailable() const {
  DSYSMOSTTypes::Registry entries;
  // Only whether the client can list the available devices matters; the entries are discarded.
  return mClient.getAvailableDevices(entries);
}

void CZvLogDevAdmin::registerInstChangesListener(uint8_t fblockID,
                                                 IZvLogDevInfoConsumer* consumer) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // One consumer may listen to several FBlocks, but only once per FBlock; a second registration is
  // traced and ignored.
  auto range = mInstChangesListeners.equal_range(fblockID);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == consumer) {
      CZvTraceScope(kTraceListeners).sendError("Attempt to register InstChangesListener twice");
      return;
    }
  }
  const size_t before = registryListenerCount();
  mInstChangesListeners.emplace(fblockID, consumer);
  updateRegistrySubscription(before);
  // When the registry is already known, the new listener gets an event at once instead of waiting
  // for the next change.
  if (registryAvailable()) {
    CZvLogDevInfoEvent::sendTo(consumer, CZvLogDevInfoData(CZvLogDevInfoData::REASON_INST_CHANGES,
                                                           ZvMOSTTypes::makeFBlockKey(fblockID, 0),
                                                           0, CZvLogDevInfoData::kNoSenderHandle));
  }
}

void CZvLogDevAdmin::unregisterInstChangesListener(uint8_t fblockID,
                                                   IZvLogDevInfoConsumer* consumer) {
  auto range = mInstChangesListeners.equal_range(fblockID);
  for (auto it = range.first; it != range.second; ++it) {
    // Registration rejects duplicates per FBlock, so removing the first match removes the only
    // one.
    if (it->second == consumer) {
      const size_t before = registryListenerCount();
      mInstChangesListeners.erase(it);
      updateRegistrySubscription(before);
      return;
    }
  }
  CZvTraceScope(kTraceListeners).sendError("Attempt to unregister unknown InstChangesListener");
}

void CZvLogDevAdmin::registerCentralRegistryListener(IZvLogDevInfoConsumer* consumer) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (std::find(mCentralRegistryListeners.begin(), mCentralRegistryListeners.end(), consumer) !=
      mCentralRegistryListeners.end()) {
    CZvTraceScope(kTraceListeners).sendError("Attempt to register CentralRegistryListener twice");
    return;
  }
  const size_t before = registryListenerCount();
  mCentralRegistryListeners.push_back(consumer);
  updateRegistrySubscription(before);
  if (registryAvailable()) {
    CZvLogDevInfoEvent::sendTo(consumer,
                               CZvLogDevInfoData(CZvLogDevInfoData::REASON_CENTRAL_REGISTRY, 0, 0,
                                                 CZvLogDevInfoData::kNoSenderHandle));
  }
}

void CZvLogDevAdmin::unregisterCentralRegistryListener(IZvLogDevInfoConsumer* consumer) {
  auto it = std::find(mCentralRegistryListeners.begin(), mCentralRegistryListeners.end(), consumer);
  if (it == mCentralRegistryListeners.end()) {
    CZvTraceScope(kTraceListeners)
        .sendError("Attempt to unregister unknown CentralRegistryListener");
    return;
  }
  const size_t before = registryListenerCount();
  mCentralRegistryListeners.erase(it);
  updateRegistrySubscription(before);
}

void CZvLogDevAdmin::notifyInstChangesListeners(const std::vector<uint16_t>& added,
                                                const std::vector<uint16_t>& removed) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (mSink != nullptr) mSink->onRegistryChange(added, removed);
  // True when any key in keys belongs to the given FBlock.
  auto touches = [](const std::vector<uint16_t>& keys, uint8_t fblockID) {
    return std::any_of(keys.begin(), keys.end(), [fblockID](uint16_t key) {
      return ZvMOSTTypes::fblockIDOf(key) == fblockID;
    });
  };
  for (auto it = mInstChangesListeners.rbegin(); it != mInstChangesListeners.rend(); ++it) {
    const uint8_t fblockID = it->first;
    // A listener gets one event per call, however many keys of its FBlock changed. Example: added
    // holding two instances of one FBlock gives that FBlock's listener a single event.
    if (!touches(added, fblockID) && !touches(removed, fblockID)) continue;
    CZvLogDevInfoEvent::sendTo(it->second,
                               CZvLogDevInfoData(CZvLogDevInfoData::REASON_INST_CHANGES,
                                                 ZvMOSTTypes::makeFBlockKey(fblockID, 0), 0,
                                                 CZvLogDevInfoData::kNoSenderHandle));
  }
}

void CZvLogDevAdmin::notifyCentralRegistryListeners() {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Counted even when no listener is registered.
  ++mCentralRegistryNotifications;
  // Listeners get their events in reverse order of registration.
  for (auto it = mCentralRegistryListeners.rbegin(); it != mCentralRegistryListeners.rend(); ++it) {
    CZvLogDevInfoEvent::sendTo(*it, CZvLogDevInfoData(CZvLogDevInfoData::REASON_CENTRAL_REGISTRY, 0,
                                                      0, CZvLogDevInfoData::kNoSenderHandle));
  }
}

void CZvLogDevAdmin::deleteObserver(IZvLogDevInfoConsumer* consumer) {
  for (auto it = mInstChangesListeners.begin(); it != mInstChangesListeners.end();) {
    it = it->second == consumer ? mInstChangesListeners.erase(it) : std::next(it);
  }
  // A dead consumer must leave every table that would post to it later.
  mCentralRegistryListeners.erase(
      std::remove(mCentralRegistryListeners.begin(), mCentralRegistryListeners.end(), consumer),
      mCentralRegistryListeners.end());
  // For each device, consumer is released, dropped as a group observer and forgotten by every
  // property; functions that are not properties are passed over.
  auto leave = [consumer](CZvLogDevBase* logDev) {
    if (logDev == nullptr) return;
    logDev->releaseLogDev(consumer);
    logDev->deleteGroupObserver(consumer);
    for (auto& function : logDev->getFunctions()) {
      if (auto* property = dynamic_cast<CZvLogFuncProperty*>(function.second)) {
        property->forgetNotificationConsumer(consumer);
      }
    }
  };
  // A device entered in several tables is visited once per entry.
  for (auto& entry : mRegistry.fixInstLogDevs) leave(entry.second);
  for (auto& entry : mRegistry.exclusiveLogDevs) leave(entry.second);
  for (auto& entry : mRegistry.resolvedLogDevs) leave(entry.second);
}

void CZvLogDevAdmin::getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const {
  instIDs.clear();
  // Only the current registry is read here, unlike resolve, which also adds the connected keys.
  for (uint16_t key : mCurrentRegistry) {
    if (ZvMOSTTypes::fblockIDOf(key) == fblockID) instIDs.push_back(ZvMOSTTypes::instIDOf(key));
  }
}

void CZvLogDevAdmin::getAvailableInstIDs(uint8_t fblockID,
                                         std::map<uint8_t, uint16_t>& instIDs) const {
  instIDs.clear();
  for (uint16_t key : mCurrentRegistry) {
    if (ZvMOSTTypes::fblockIDOf(key) == fblockID) {
      // A duplicate instance in the registry overwrites the earlier entry with the device ID the
      // client gives for its key.
      instIDs[ZvMOSTTypes::instIDOf(key)] = mClient.getDeviceID(key);
    }
  }
}

void CZvLogDevAdmin::setReportSink(IZvLogDevReportSink* sink) {
  // Swapping one sink for another keeps the count unchanged, so only setting the sink to or from
  // null changes the subscription.
  const size_t before = registryListenerCount();
  mSink = sink;
  updateRegistrySubscription(before);
}
