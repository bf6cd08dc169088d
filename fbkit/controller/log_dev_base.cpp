/*
 * Implements the logical device, which keeps a table of function objects keyed by function ID and
 * passes each incoming report to the matching one. Some functions are entered by the application;
 * others (FBlockInfo, FktIDs, Version and the collection methods) are made by the device itself
 * and kept alive in mOwned. The admin drives the device through connected() and disconnected().
 * connected() records the device ID and renews notifications, and it announces the connection
 * either at once or only after setFktIds. Notification control sends one control message per group
 * of function IDs, and each function's notification timer is started or stopped only after the
 * send succeeded.
 */
#include "fbkit/controller/log_dev_base.h"

#include <algorithm>

#include "fbkit/client/most_client_port.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/controller/log_func_creators.h"
#include "fbkit/controller/log_func_base.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceConnect("framework_comm_most_CZvLogDevBase", "connected");
const CZvTraceScopeDef kTraceProcess("framework_comm_most_CZvLogDevBase", "processMOSTMessage");
}  // namespace

CZvLogDevBase::CZvLogDevBase(uint8_t fblockID, uint8_t instID, IZvLogDevInfoConsumer* listener,
                             IZvMOSTClientPort* client)
    : mFBlockID(fblockID),
      mInstID(instID),
      mClient(client != nullptr ? client : IZvMOSTClientPort::forThisThread()) {
  // mDeviceID is still kNotConnected here, so registering gives this listener no connected event.
  if (listener != nullptr) registerBaseListener(listener);
  // The device makes and owns an FBlockInfo function only under this MOST spec version; under any
  // other version getFblockInfo() returns null unless the application adds one.
  if (ZvSystemConfig::getMOSTConfig().getMOSTSpecVersion() ==
      ZvFBlockInfo::kMOSTVersionWithFBlockInfo) {
    adopt(std::unique_ptr<CZvLogFuncBase>(new CZvLogFuncFBlockInfo()));
  }
}

CZvLogDevBase::~CZvLogDevBase() {
  // The device leaves the admin, when the client has one, before its functions are detached and
  // freed.
  if (CZvLogDevAdmin* admin = mClient->findLogDevAdmin()) admin->removeLogDev(this);
  // The application's functions outlive the device: they forget it.
  for (auto& entry : mFunctions) {
    // Owned functions are detached too, before mOwned frees them.
    if (entry.second != nullptr) entry.second->setLogDev(nullptr);
  }
  // The table is emptied before mOwned is freed, so it never holds a pointer to a destroyed
  // function.
  mFunctions.clear();
  mOwned.clear();
}

void CZvLogDevBase::notifyBaseListeners(const CZvLogDevInfoData& data) const {
  // Each listener gets its own event through sendTo, in the set's pointer order.
  for (IZvLogDevInfoConsumer* listener : mBaseListeners) CZvLogDevInfoEvent::sendTo(listener, data);
}

void CZvLogDevBase::announceConnected() const {
  // The event is device-level, so functionID is 0 and there is no sender handle.
  notifyBaseListeners(CZvLogDevInfoData(CZvLogDevInfoData::REASON_LOGDEV_CONNECTED, getFBlockKey(),
                                        0, CZvLogDevInfoData::kNoSenderHandle));
}

void CZvLogDevBase::registerBaseListener(IZvLogDevInfoConsumer* consumer) {
  if (consumer == nullptr) return;
  // A duplicate registration fails the debug assert; in other builds it is ignored and the
  // listener gets no second connected event.
  const bool inserted = mBaseListeners.insert(consumer).second;
  ZV_CHEAP_ASSERT(inserted);
  // A listener that joins after the connection learns of it at once, because connected() announced
  // it only to the listeners present then.
  if (inserted && isConnected()) {
    CZvLogDevInfoEvent::sendTo(
        consumer, CZvLogDevInfoData(CZvLogDevInfoData::REASON_LOGDEV_CONNECTED, getFBlockKey(), 0,
                                    CZvLogDevInfoData::kNoSenderHandle));
  }
}

void CZvLogDevBase::releaseLogDev(IZvLogDevInfoConsumer* consumer) {
  // No event is sent; erasing a consumer that is not in the set does nothing.
  mBaseListeners.erase(consumer);
}

void CZvLogDevBase::connected(uint16_t deviceID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // When FktIDs are requested, the announcement waits for setFktIds.
  if (!mRequestFktIDsOnConnect) announceConnected();
  mDeviceID = deviceID;
  CZvTraceScope(kTraceConnect)
      .sendFormattedMessage("LogDev Connected called deviceId: 0x%x for fblockKey: 0x%x", deviceID,
                            getFBlockKey());
  // The GET is sent only while the FktIDs function exists; removeFunction can clear it even when
  // the flag is on.
  if (mRequestFktIDsOnConnect && mFktIDsFunction != nullptr) {
    mFktIDsFunction->send(ZvMOSTTypes::OPTYPE_GET);
  }
  for (auto& entry : mFunctions) {
    // Only property functions take part; implicit notification goes out before the subscription is
    // renewed.
    auto* property = dynamic_cast<CZvLogFuncProperty*>(entry.second);
    if (property == nullptr) continue;
    if (property->hasUseImplicitNotifications()) property->sendImplicitNotification();
    // Those who subscribed before a disconnection (the FBlock or the server
    // went away) keep hearing without asking again.
    property->renewNotification();
  }
}

void CZvLogDevBase::disconnected() {
  ZV_CHECK_OWNER_THREAD(mThread);
  // A function's reset may take others out of the device (a mother array
  // shadow drops its windows), so the IDs are walked from a snapshot.
  std::vector<uint16_t> fktIDs;
  fktIDs.reserve(mFunctions.size());
  for (const auto& entry : mFunctions) fktIDs.push_back(entry.first);
  for (uint16_t fktID : fktIDs) {
    // The lookup is repeated for each ID because an earlier reset may have removed this function.
    CZvLogFuncBase* function = findFunction(fktID);
    if (function == nullptr) continue;
    function->reset();
    function->resetTimers();
    function->resetNotifications();
  }
  // Listeners are told only after every function was reset.
  notifyBaseListeners(CZvLogDevInfoData(CZvLogDevInfoData::REASON_LOGDEV_DISCONNECTED,
                                        getFBlockKey(), 0, CZvLogDevInfoData::kNoSenderHandle));
  // Cleared last, so isConnected() stays true during the resets and the notification.
  mDeviceID = kNotConnected;
}

void CZvLogDevBase::processMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const uint16_t fktID = message.header.getFunctionID();
  // An unknown ID may create a standard function here; when no creator exists the report is
  // dropped without a trace.
  CZvLogFuncBase* function = getFunction(fktID);
  if (function == nullptr) return;
  // A failed read is only traced; the report is not retried.
  if (!function->readFromMessage(message)) {
    CZvTraceScope(kTraceProcess)
        .sendFormattedMessage("error processing most message for function: 0x%x", fktID);
  }
}

CZvLogFuncBase* CZvLogDevBase::createFunction(uint16_t fktID) {
  // The caller takes ownership of the new object; getFunction hands it to adopt.
  if (fktID == ZvMOSTTypes::FKTID_VERSION) return new CZvLogFuncVersion();
  // The collection methods: made by the layer that knows them.
  if (ZvLogFuncCreators::Creator creator = ZvLogFuncCreators::find(fktID)) return creator();
  return nullptr;
}

CZvLogFuncBase* CZvLogDevBase::adopt(std::unique_ptr<CZvLogFuncBase> function) {
  // The pointer is taken before the move so it stays valid; mOwned keeps the object alive until
  // the destructor.
  CZvLogFuncBase* raw = function.get();
  mOwned.push_back(std::move(function));
  addFunction(raw);
  return raw;
}

void CZvLogDevBase::addFunction(CZvLogFuncBase* function) {
  if (function == nullptr) return;
  function->setLogDev(this);
  mFunctions.put(function->getFunctionID(), function);
}

void CZvLogDevBase::removeFunction(CZvLogFuncBase* function) {
  // Removing an owned function does not free it; mOwned still holds it. Clearing mFktIDsFunction
  // stops connected() from sending the GET.
  mFunctions.eraseAll(function);
  if (function == mFktIDsFunction) mFktIDsFunction = nullptr;
}

CZvLogFuncBase* CZvLogDevBase::findFunction(uint16_t fktID) const { return mFunctions.get(fktID); }

CZvLogFuncBase* CZvLogDevBase::getFunction(uint16_t fktID) {
  // For example, the first getFunction(FKTID_VERSION) makes and adopts a CZvLogFuncVersion, and
  // later calls return that same object.
  if (CZvLogFuncBase* function = findFunction(fktID)) return function;
  CZvLogFuncBase* created = createFunction(fktID);
  if (created == nullptr) return nullptr;
  return adopt(std::unique_ptr<CZvLogFuncBase>(created));
}

void CZvLogDevBase::reassign(uint16_t oldFktID, CZvLogFuncBase* function) {
  if (function == nullptr) return;
  // The old entry is erased only if it still points to this function, so a function that has since
  // taken the old ID keeps it.
  if (mFunctions.get(oldFktID) == function) mFunctions.erase(oldFktID);
  mFunctions.put(function->getFunctionID(), function);
}

void CZvLogDevBase::setRequestFktsIdsOnConnect(bool on) {
  mRequestFktIDsOnConnect = on;
  // Enabling the flag twice still makes only one FktIDs function, and disabling it keeps that
  // function.
  if (on && mFktIDsFunction == nullptr) {
    mFktIDsFunction = static_cast<CZvLogFuncFktIDs*>(adopt(std::make_unique<CZvLogFuncFktIDs>()));
  }
}

void CZvLogDevBase::setFktIds(const std::vector<uint16_t>& fktIDs) {
  mFktIDs = fktIDs;
  // With the flag set, the arrival of the IDs is what announces the connection; with the flag off,
  // the IDs are only stored.
  if (mRequestFktIDsOnConnect) announceConnected();
}

uint16_t CZvLogDevBase::getOwnDeviceId() const { return mClient->getOwnDeviceID(); }

uint32_t CZvLogDevBase::getMostClientId() const { return mClient->getClientID(); }

bool CZvLogDevBase::isAutoCheckProcessing() const {
  // Check processing is on if either the system-wide mode or this device's own mode enables it.
  return ZvMOSTTypes::isCheckProcessingEnabled(
             ZvSystemConfig::getMOSTConfig().getAutoProcessingMode()) ||
         ZvMOSTTypes::isCheckProcessingEnabled(mAutoProcessingMode);
}

bool CZvLogDevBase::isMsgBundlingActive() const { return mClient->isBatchMode(); }

void CZvLogDevBase::startMOSTMessages() { mClient->startMOSTMessages(); }

void CZvLogDevBase::flushMOSTMessages() { mClient->flushMOSTMessages(); }

bool CZvLogDevBase::sendNotificationControl(uint8_t control, const std::vector<uint16_t>& fktIDs) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Nothing is sent while the device is disconnected; callers then return false and leave the
  // timers untouched.
  if (!isConnected()) return false;
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL;
  msg.transmissionVariant.setTXControl(DSYSMOSTTypes::TX_CONTROL_NONE);
  msg.header.targetAddress = mDeviceID;
  msg.header.sourceAddress = getOwnDeviceId();
  msg.header.fblockID = mFBlockID;
  msg.header.instID = mInstID;
  msg.header.functionID = ZvMOSTTypes::FKTID_NOTIFICATION;
  msg.header.opType = ZvMOSTTypes::OPTYPE_SET;
  // The routing address carries the low 16 bits of the client ID.
  msg.header.routingAddress = mClient->getClientID() & 0xFFFF;
  CZvByteStream payload;
  // The payload is the control byte, the own device ID big-endian, then each function ID
  // big-endian; two IDs give 1 + 2 + 4 = 7 bytes.
  payload.writeU8(control);
  payload.writeU16BE(getOwnDeviceId());
  for (uint16_t id : fktIDs) payload.writeU16BE(id);
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  mClient->requestServerProcessMessage(msg, false);
  return true;
}

bool CZvLogDevBase::setAllNotification() {
  // The empty list addresses all functions; the timers change only after the send.
  if (!sendNotificationControl(ZvMOSTTypes::NOTIFICATION_SET_ALL, {})) return false;
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->handleNotificationTimer(true);
  }
  return true;
}

bool CZvLogDevBase::deleteAllNotification() {
  if (!sendNotificationControl(ZvMOSTTypes::NOTIFICATION_CLEAR_ALL, {})) return false;
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->handleNotificationTimer(false);
  }
  return true;
}

bool CZvLogDevBase::sendNotificationGroup(uint8_t control, const uint16_t* ids, size_t n) {
  const bool on = control == ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS;
  std::vector<CZvLogFuncBase*> accepted;
  std::vector<uint16_t> listed;
  for (size_t i = 0; i < n; ++i) {
    // Placeholder IDs are skipped, so setGroupNotification(a, b, kNoFunction, kNoFunction) sends
    // just a and b.
    if (ids[i] == kNoFunction) continue;
    CZvLogFuncBase* function = findFunction(ids[i]);
    // One unknown or non-notifiable function rejects the whole group before anything is sent.
    if (function == nullptr || !function->isNotifiable()) return false;
    accepted.push_back(function);
    listed.push_back(ids[i]);
  }
  // A group made only of placeholders sends nothing and returns false.
  if (listed.empty() || !sendNotificationControl(control, listed)) return false;
  // Supervision starts only for what was actually requested.
  for (CZvLogFuncBase* function : accepted) function->handleNotificationTimer(on);
  return true;
}

bool CZvLogDevBase::sendGroupNotification(uint8_t control, const std::vector<uint16_t>& fktIDs) {
  const bool on = control == ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS;
  std::vector<uint16_t> wanted;
  for (uint16_t id : fktIDs) {
    CZvLogFuncBase* function = findFunction(id);
    if (function == nullptr) continue;
    // When setting, functions already waiting for a notification are left out; IDs with no
    // function are dropped silently.
    if (on && function->isWaitingForNotification()) continue;
    wanted.push_back(id);
  }
  // The IDs go out in groups; with groups of four, 10 IDs give groups of 4, 4 and 2. The first
  // failure stops the rest, while earlier groups stay sent. An empty list returns true without
  // sending.
  for (size_t pos = 0; pos < wanted.size(); pos += ZvMOSTTypes::kMaxNotificationFunctions) {
    const size_t n = std::min<size_t>(ZvMOSTTypes::kMaxNotificationFunctions, wanted.size() - pos);
    if (!sendNotificationGroup(control, wanted.data() + pos, n)) return false;
  }
  return true;
}

bool CZvLogDevBase::setGroupNotification(const std::vector<uint16_t>& fktIDs) {
  return sendGroupNotification(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS, fktIDs);
}

bool CZvLogDevBase::deleteGroupNotification(const std::vector<uint16_t>& fktIDs) {
  return sendGroupNotification(ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS, fktIDs);
}

bool CZvLogDevBase::setGroupNotification(uint16_t id1, uint16_t id2, uint16_t id3, uint16_t id4) {
  const uint16_t ids[] = {id1, id2, id3, id4};
  // The four-argument form skips the waiting-for-notification filter and the splitting.
  return sendNotificationGroup(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS, ids, 4);
}

bool CZvLogDevBase::deleteGroupNotification(uint16_t id1, uint16_t id2, uint16_t id3,
                                            uint16_t id4) {
  const uint16_t ids[] = {id1, id2, id3, id4};
  return sendNotificationGroup(ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS, ids, 4);
}

void CZvLogDevBase::addGroupObserver(IZvLogDevInfoConsumer* consumer) {
  // Only functions in the table now get the observer; functions added later do not.
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->addObserver(consumer);
  }
}

void CZvLogDevBase::deleteGroupObserver(IZvLogDevInfoConsumer* consumer) {
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->deleteObserver(consumer);
  }
}
