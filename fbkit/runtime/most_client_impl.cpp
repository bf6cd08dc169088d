/*
 * Implements the per-thread client of the MOST server. A thread-local pointer holds the first
 * client made on a thread, and getRealMOSTClientImpl creates one when none exists. On connection
 * the client registers and subscribes; responseMOSTClient then replays the remembered FBlock and
 * controller registrations and sends messages queued while the server was unreachable. Outgoing
 * messages get this node's source address and are sent at once, gathered into a batch, or queued
 * while disconnected. Incoming messages are reassembled from segments when needed and routed to
 * mDeviceAdmin or mLogDevAdmin. The server's informations keep mConnectedDevices,
 * mActivatedFBlocks and the sorted registry lists in step, and a lost connection disconnects and
 * deactivates everything.
 */
#include "fbkit/runtime/most_client_impl.h"

#include <algorithm>

#include "fbkit/client/most_config.h"
#include "fbkit/controller/most_error_handler.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"
#include "platform/loom/loom.h"
#include "platform/qrvi/qrvi_stream.h"

namespace {

// Trace scope definitions used by the methods below: one component name paired with an area such
// as construction, connection, registration, sending, receiving, informations or registry
// processing.
const CZvTraceScopeDef kTraceCtor("framework_comm_most_CZvMOSTClientImpl", "CZvMOSTClientImpl");
const CZvTraceScopeDef kTraceConnect("framework_comm_most_CZvMOSTClientImpl", "componentConnected");
const CZvTraceScopeDef kTraceRegister("framework_comm_most_CZvMOSTClientImpl", "registration");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvMOSTClientImpl",
                                  "requestServerProcessMessage");
const CZvTraceScopeDef kTraceReceive("framework_comm_most_CZvMOSTClientImpl",
                                     "informationProcessMessage");
const CZvTraceScopeDef kTraceInfo("framework_comm_most_CZvMOSTClientImpl", "information");
const CZvTraceScopeDef kTraceRegistry("framework_comm_most_CZvMOSTClientImpl",
                                      "processNewRegistry");

// Server role used by the default constructor, and when the other constructor gets a null role
// name.
const char* const kDefaultRole = "MOSTSubSystem";

// Messages requested while the server is unreachable are kept up to this
// count and sent after the next registration; older ones are dropped.
constexpr size_t kMaxPendingMessages = 64;

// The calling thread's client. construct sets it only for the first client made on the thread, and
// the destructor clears it only if it points at that object. Later clients on the same thread
// never replace it.
thread_local CZvMOSTClientImpl* tClient ZV_HOT_TLS = nullptr;

// Inserts key into an ascending list unless it is already there, so the list stays sorted and
// duplicate-free. For example, list {3, 7} with key 5 gives {3, 5, 7}, and key 7 leaves it
// unchanged. Each insert shifts the tail of the list.
void insertSorted(std::vector<uint16_t>& list, uint16_t key) {
  auto it = std::lower_bound(list.begin(), list.end(), key);
  if (it == list.end() || *it != key) list.insert(it, key);
}

}  // namespace

// The base class and construct get the same role, with null replaced by the default. The admins
// receive references to mConnectedDevices, mCurrentRegistry and mActivatedFBlocks. Those members
// are declared before the admins, so they are already constructed when the admins are built.
CZvMOSTClientImpl::CZvMOSTClientImpl(const char* roleName)
    : CDSYSMOSTServerClientBase(roleName != nullptr ? roleName : kDefaultRole),
      mLogDevAdmin(mConnectedDevices, mCurrentRegistry, *this),
      mDeviceAdmin(mActivatedFBlocks, *this) {
  construct(roleName != nullptr ? roleName : kDefaultRole);
}

CZvMOSTClientImpl::CZvMOSTClientImpl()
    : CDSYSMOSTServerClientBase(kDefaultRole),
      mLogDevAdmin(mConnectedDevices, mCurrentRegistry, *this),
      mDeviceAdmin(mActivatedFBlocks, *this) {
  construct(kDefaultRole);
}

// Shared tail of both constructors. It reserves small capacities for the pending and batch queues
// and claims the thread pointer only if no client holds it yet.
void CZvMOSTClientImpl::construct(const char* roleName) {
  mPendingMessages.reserve(2);
  mBatch.reserve(10);
  if (tClient == nullptr) tClient = this;
  CZvTraceScope(kTraceCtor)
      .sendFormattedMessage("Created MOSTClient %p, mssrolename '%s'", static_cast<void*>(this),
                            roleName);
}

// Unregisters only when this client completed registration and the proxy is still connected. It
// releases the thread pointer only if this object holds it.
CZvMOSTClientImpl::~CZvMOSTClientImpl() {
  // Other clients of this thread may share the proxy and keep the connection
  // open, so the server would never learn that this one is gone.
  if (mRegistered && proxyConnected()) unregisterMOSTClientExt();
  if (tClient == this) tClient = nullptr;
}

// Once a client exists, every later call from this thread returns the same pointer. construct has
// already stored the new object in tClient, so both assignments name it.
CZvMOSTClientImpl* CZvMOSTClientImpl::getRealMOSTClientImpl() {
  if (tClient == nullptr) tClient = new CZvMOSTClientImpl();
  return tClient;
}

CZvMOSTClientImpl* CZvMOSTClientImpl::peekMOSTClientImpl() { return tClient; }

// Interface entry points: forThisThread may create the thread's client, while peekThisThread only
// returns it and may give null.
IZvMOSTClientPort* IZvMOSTClientPort::forThisThread() {
  return CZvMOSTClientImpl::getRealMOSTClientImpl();
}

IZvMOSTClientPort* IZvMOSTClientPort::peekThisThread() {
  return CZvMOSTClientImpl::peekMOSTClientImpl();
}

// True only when a proxy exists and reports a connection. Registration, sending and clean-up
// requests check this before addressing the server.
bool CZvMOSTClientImpl::proxyConnected() const {
  return getProxy() != nullptr && getProxy()->isConnected();
}

// ---- connection and registration -------------------------------------------

void CZvMOSTClientImpl::componentConnected(CZvProxyBase* /*proxy*/) {
  // Registration runs at most once per connection: it is skipped when the client is already
  // registered or the proxy is not connected.
  const CZvTraceScope trace(kTraceConnect);
  if (mRegistered || !proxyConnected()) {
    trace.sendFormattedWarning("  MOSTClient %d already connected!", mClientID);
    return;
  }
  trace.sendFormattedMessage("  MOSTClient::componentConnected - register client %d", mClientID);
  // The information events this client asks the server to deliver, one for each of the seven
  // information handlers in this file.
  const std::vector<uint32_t> ids = {
      DSYSMOSTServer::informationProcessMessageId, DSYSMOSTServer::informationChangeInstIDId,
      DSYSMOSTServer::informationConnectId,        DSYSMOSTServer::informationDisconnectId,
      DSYSMOSTServer::informationActivateId,       DSYSMOSTServer::informationDeactivateId,
      DSYSMOSTServer::informationCleanUpId};
  // Name reported to the server: the process name and the component name joined by a dash.
  const std::string name =
      ZvApplication::getProcessName() + "-" + CZvComponentInfo::getCurrentComponentName();
  registerMOSTClientExt(ids, CZvString(name));
  // Subscribes to the node's device ID and to communication control. The registry is subscribed
  // only when the controller side asks for it, and the communication state is added in
  // responseMOSTClient.
  notifyOn(DSYSMOSTServer::DeviceIDId, true);
  notifyOn(DSYSMOSTServer::CommunicationCtrlId, true);
  if (mLogDevAdmin.needsRegistryNotification()) notifyOn(DSYSMOSTServer::RegistryId, true);
}

// The server's answer to registerMOSTClientExt. It stores the client ID and own device ID and
// marks the client registered. It then sends every remembered plain, named and controller
// registration, so that changes made while unregistered, or before a reconnection, reach this
// server.
void CZvMOSTClientImpl::responseMOSTClient(uint32_t clientID, uint16_t deviceID) {
  mClientID = clientID;
  CZvTraceScope(kTraceRegister)
      .sendFormattedMessage(
          "  MOSTClient %d responseMOSTClient devID %04X, devs %d strdevs %d logdevs %d", clientID,
          deviceID, static_cast<int>(mDevices.size()), static_cast<int>(mNamedDevices.size()),
          static_cast<int>(mDevCtrls.size()));
  mRegistered = true;
  mOwnDeviceID = deviceID;
  notifyOn(DSYSMOSTServer::MOSTCommunicationStateId, true);
  if (!mDevices.empty()) requestRegisterDevices(mClientID, mDevices);
  if (!mNamedDevices.empty()) requestRegisterExtDevices(mClientID, mNamedDevices);
  if (!mDevCtrls.empty()) requestRegisterDevCtrls(mClientID, mDevCtrls);
  // Messages requested while the server was unreachable go out now.
  DSYSMOSTTypes::MessageVector pending;
  // Swapped out before sending: if the proxy drops during the loop, requestServerProcessMessage
  // queues into mPendingMessages again, which must not be the vector being walked. The messages
  // are passed as not batchable, so they go out at once even in batch mode.
  pending.swap(mPendingMessages);
  for (DSYSMOSTTypes::MessageType& msg : pending) requestServerProcessMessage(msg, false);
}

void CZvMOSTClientImpl::componentDisconnected(CZvProxyBase* /*proxy*/) {
  // Clearing mNewRegistry before processNewRegistry reports every key of mCurrentRegistry as
  // removed and leaves the current registry empty.
  const bool wasRegistered = mRegistered;
  mRegistered = false;
  mNewRegistry.clear();
  processNewRegistry();
  // Runs only if this client was registered with the lost server. It must come before
  // leaveLostServer, which empties the mActivatedFBlocks list that the internal clean-up walks.
  if (wasRegistered) dropAddressesOfLostServer();
  leaveLostServer();
}

// With the server gone no FBlock is reachable and none of ours is on the
// network: every logical device disconnects and every device deactivates,
// each with its event, as the server would have told. The next server
// connects and activates them again, and the devices' properties renew
// their notifications then.
void CZvMOSTClientImpl::leaveLostServer() {
  // The keys are copied before the map is cleared, so the controller side is told about exactly
  // the devices that were connected. An empty list causes no call.
  std::vector<uint16_t> connected;
  connected.reserve(mConnectedDevices.size());
  for (const auto& entry : mConnectedDevices) connected.push_back(entry.first);
  mConnectedDevices.clear();
  if (!connected.empty()) mLogDevAdmin.newRegistryAvailable({}, connected);
  std::vector<uint16_t> activated;
  // Swapped out so mActivatedFBlocks is already empty when the devices are told they are invalid.
  activated.swap(mActivatedFBlocks);
  if (!activated.empty()) mDeviceAdmin.notifyInvalids(activated);
}

// The listeners and method requesters that the FBlocks keep are addresses
// the lost server gave: the next one numbers its clients anew, so each of
// them would name whichever client gets that number, or a client twice once
// it subscribes again. For this client the network is gone: the FBlocks
// clean up as after a net-off, every external address and, when this
// client's own address is internal, every one of its node. Controllers
// subscribe again when their devices reconnect.
void CZvMOSTClientImpl::dropAddressesOfLostServer() {
  // The FBlocks active under the lost server, taken before the external
  // clean-up, whose answers may change the list.
  const std::vector<uint16_t> keys = mActivatedFBlocks;
  // External clean-up first, with devCtrl 0 and the own device ID.
  mDeviceAdmin.netOffCleanup(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, mOwnDeviceID);
  // With an own address that is not internal, the external pass is the whole clean-up. Otherwise
  // one internal clean-up follows for each FBlock in the copied list.
  if (!DSYSMOSTTypes::isIntMostAddress(mOwnDeviceID)) return;
  for (uint16_t key : keys) {
    mDeviceAdmin.netOffCleanup(DSYSMOSTServer::CLEANUP_INTERNAL, key, mOwnDeviceID);
  }
}

// Keeps the lists that responseMOSTClient replays. With on set, a key goes into mDevices, or into
// mNamedDevices when a name is given. With on cleared, every entry of the key is removed from both
// lists. A plain key already present, or an identical key-name pair, is not added twice, but the
// same key under another name becomes a second entry.
void CZvMOSTClientImpl::sendRegistration(uint16_t fblockKey, bool on, const CZvString& name) {
  ZV_CHECK_OWNER_THREAD(mThread);
  CZvTraceScope(kTraceRegister)
      .sendFormattedMessage("  MOSTClient %d sendRegistration fBlockKey %04X(%s) %d", mClientID,
                            fblockKey, name.c_str(), on ? 1 : 0);
  if (!on) {
    mDevices.erase(std::remove(mDevices.begin(), mDevices.end(), fblockKey), mDevices.end());
    // A named registration ends as well; otherwise the FBlock would be
    // registered again after every reconnection.
    mNamedDevices.erase(std::remove_if(mNamedDevices.begin(), mNamedDevices.end(),
                                       [fblockKey](const DSYSMOSTTypes::FBlockKeyStringType& d) {
                                         return d.fblockKey == fblockKey;
                                       }),
                        mNamedDevices.end());
  } else if (!name.isEmpty()) {
    DSYSMOSTTypes::FBlockKeyStringType named;
    named.fblockKey = fblockKey;
    named.name = name;
    if (std::find(mNamedDevices.begin(), mNamedDevices.end(), named) == mNamedDevices.end()) {
      mNamedDevices.push_back(named);
    }
  } else if (std::find(mDevices.begin(), mDevices.end(), fblockKey) == mDevices.end()) {
    mDevices.push_back(fblockKey);
  }
  // When unregistered or disconnected, only the lists change, and the next responseMOSTClient
  // sends them.
  if (!mRegistered || !proxyConnected()) return;
  if (!on) {
    // Unregistering uses one request for both plain and named FBlocks.
    requestUnregisterDevices(mClientID, DSYSMOSTTypes::FBlockKeyVector{fblockKey});
  } else if (!name.isEmpty()) {
    DSYSMOSTTypes::FBlockKeyStringType named;
    named.fblockKey = fblockKey;
    named.name = name;
    requestRegisterExtDevices(mClientID, DSYSMOSTTypes::FBlockKeyStringVector{named});
  } else {
    requestRegisterDevices(mClientID, DSYSMOSTTypes::FBlockKeyVector{fblockKey});
  }
}

// Same scheme for device controllers: mDevCtrls holds each key once and is replayed on
// registration. The server hears of the change now only when the client is registered and
// connected.
void CZvMOSTClientImpl::sendLogDevRegistration(uint16_t fblockKey, bool on) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // The connection state is read once, so the trace line and the decision below agree.
  const bool connected = proxyConnected();
  CZvTraceScope(kTraceRegister)
      .sendFormattedMessage(" MOSTClient %d registerLogDev %d %d %04X %d", mClientID,
                            mRegistered ? 1 : 0, connected ? 1 : 0, fblockKey, on ? 1 : 0);
  if (on) {
    if (std::find(mDevCtrls.begin(), mDevCtrls.end(), fblockKey) == mDevCtrls.end()) {
      mDevCtrls.push_back(fblockKey);
    }
  } else {
    mDevCtrls.erase(std::remove(mDevCtrls.begin(), mDevCtrls.end(), fblockKey), mDevCtrls.end());
  }
  if (!mRegistered || !connected) return;
  if (on) {
    requestRegisterDevCtrls(mClientID, DSYSMOSTTypes::FBlockKeyVector{fblockKey});
  } else {
    requestUnregisterDevCtrls(mClientID, DSYSMOSTTypes::FBlockKeyVector{fblockKey});
  }
}

void CZvMOSTClientImpl::responseCleanUp() {
  CZvTraceScope(kTraceInfo).sendFormattedMessage("  MOSTClient %d responseCleanUp", mClientID);
  // Passes the clean-up answer to the server under this client's ID, and only while the proxy is
  // connected.
  if (proxyConnected()) requestCleanUp(mClientID);
}

// ---- outgoing messages -------------------------------------------------------

void CZvMOSTClientImpl::requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg,
                                                    bool batchable) {
  // Five outcomes. An oversized message is dropped with an error. A message whose source is
  // already this node goes out as it is. Otherwise a copy with the source set is queued while
  // disconnected, batched when batchable in batch mode, or sent at once.
  ZV_CHECK_OWNER_THREAD(mThread);
  // Checked here: every message passes, and a call into the trace for a
  // line that is off costs more than the check.
  const CZvTraceScope trace(kTraceSend);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("  MOSTClient %d requestServerProcessMessage", mClientID);
  }
  if (msg.data.getSize() > CZvMOSTSegmentAssembler::kMaxMessageSize) {
    // No network carries it: refused here, where its sender can be named.
    CZvTraceScope(kTraceSend)
        .sendFormattedError(
            "  MOSTClient %d: message for FBlock 0x%02X function 0x%03X OPType %u has %u bytes, "
            "more "
            "than %u: not sent",
            mClientID, msg.header.fblockID, msg.header.functionID, msg.header.opType,
            msg.data.getSize(), CZvMOSTSegmentAssembler::kMaxMessageSize);
    return;
  }
  const bool connected = proxyConnected();
  // The copy-free path needs three things: a connection, no batching for this message, and a
  // source address equal to mNodeDeviceID.
  if (connected && !(batchable && mBatchMode) && msg.header.sourceAddress == mNodeDeviceID) {
    // Already as it leaves (an FBlock's answer names this node): sent from
    // where it lies, without a copy of header and payload.
    requestProcessMessage(mClientID, msg);
    return;
  }
  DSYSMOSTTypes::MessageType out(msg);
  out.header.sourceAddress = mNodeDeviceID;
  if (!connected) {
    // The queue drops from the front. With 64 messages queued, a 65th erases the oldest before
    // appending, so the newest 64 remain.
    if (mPendingMessages.size() >= kMaxPendingMessages)
      mPendingMessages.erase(mPendingMessages.begin());
    mPendingMessages.push_back(out);
    return;
  }
  // Batched copies wait for flushMOSTMessages; startMOSTMessages turns batch mode on.
  if (batchable && mBatchMode) {
    mBatch.push_back(out);
    return;
  }
  requestProcessMessage(mClientID, out);
}

void CZvMOSTClientImpl::flushMOSTMessages() {
  ZV_CHECK_OWNER_THREAD(mThread);
  // The whole batch goes out in one request. An empty batch sends nothing but still ends batch
  // mode.
  if (!mBatch.empty()) requestProcessMessageVector(mClientID, mBatch);
  mBatch.clear();
  mBatchMode = false;
}

DSYSMOSTTypes::MessageType CZvMOSTClientImpl::convert(const CZvMOSTMessageData& messageData) {
  return ZvMOSTMessageView::toMessageType(messageData);
}

// ---- incoming messages -------------------------------------------------------

void CZvMOSTClientImpl::informationProcessMessage(const DSYSMOSTTypes::MessageType& msg) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // The transmission info is read only when the variant holds one; without it, ti is -1.
  const bool hasTI = msg.transmissionVariant.holdsTransmissionInfo();
  const int32_t ti = hasTI ? msg.transmissionVariant.rawValue() : -1;
  const CZvTraceScope trace(kTraceReceive);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("  MOSTClient %d informationProcessMessage fblock 0x%02X TI: %d ",
                               mClientID, msg.header.fblockID, ti);
  }
  // A packet transmission whose info marks a segment goes only to the assembler. Nothing is
  // dispatched until the message is complete.
  if (hasTI && msg.transmissionType == DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET &&
      ZvMOSTTypes::isSegment(ti)) {
    handleSegmentedMessages(msg, ti);
    return;
  }
  if (!hasTI) doCheapAssert(628, "CZvMOSTClientImpl");
  // A message without transmission info is still dispatched, with TRANSMISSION_INFO_NONE as its
  // info. Its failure flag is computed from ti, which is -1 in that case.
  const int32_t givenTI = hasTI ? ti : DSYSMOSTTypes::TRANSMISSION_INFO_NONE;
  const bool failure = ZvMOSTTypes::isTransmissionFailure(ti);
  // mReceived is still held by the outer dispatch, so overwriting it would corrupt that message.
  // The nested message is built in a fresh local object instead.
  if (mReceivedInUse) {
    // A handler brought the next message in before it returned.
    CZvMOSTMessageData message = ZvMOSTMessageView::fromMessageType(msg, givenTI);
    dispatchMOSTMessage(message, failure);
    return;
  }
  // Filled into the storage the last message left: no allocation for a
  // payload no larger than that one's.
  mReceivedInUse = true;
  ZvMOSTMessageView::fillFromMessageType(msg, givenTI, mReceived);
  dispatchMOSTMessage(mReceived, failure);
  mReceivedInUse = false;
  // A payload above kZvKeptStorageLimit is released after dispatch, so one large message does not
  // keep its buffer; smaller storage stays for reuse.
  if (mReceived.data.getSize() > kZvKeptStorageLimit) mReceived.data = CZvByteStream();
}

void CZvMOSTClientImpl::handleSegmentedMessages(const DSYSMOSTTypes::MessageType& msg, int32_t ti) {
  DSYSMOSTTypes::MessageType whole;
  // A completed message is an ordinary one now (transmission info 0).
  if (mSegments.add(msg, ti, whole)) informationProcessMessage(whole);
}

void CZvMOSTClientImpl::dispatchMOSTMessage(CZvMOSTMessageData& message, bool error) {
  const bool command = ZvMOSTTypes::isCommand(ZvMOSTMessageView::opType(message));
  const CZvTraceScope trace(kTraceReceive);
  // With the error flag a message this node sent came back: a report goes
  // back to the FBlock that sent it, a command to the controller that sent it.
  if (command != error) {
    if (trace.isMessageEnabled()) {
      trace.sendFormattedMessage("  MOSTClient %d dispatchMOSTMessage, mDeviceAdmin", mClientID);
    }
    mDeviceAdmin.dispatchMOSTMessage(message);
    return;
  }
  // On the controller path, a segmentation error from an external sender goes to the FBlock side
  // instead; every other message reaches mLogDevAdmin.
  if (!handleError(message)) {
    if (trace.isMessageEnabled()) {
      trace.sendFormattedMessage("  MOSTClient %d dispatchMOSTMessage, mLogDevAdmin", mClientID);
    }
    mLogDevAdmin.dispatchMOSTMessage(message);
  }
  // Every controller-path message, error or not, is then published to each configured error
  // handler. It is rewound before each handler, so each one reads it from the start.
  for (CZvMOSTErrorHandler* handler : ZvSystemConfig::getMOSTConfig().getErrorHandlers()) {
    ZvMOSTMessageView::rewind(message);
    handler->publish(message);
  }
}

bool CZvMOSTClientImpl::handleError(CZvMOSTMessageData& message) {
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  // All four conditions must hold: error op type, at least one payload byte, first byte
  // ERROR_SEGMENTATION, and an external sender. The size check comes before the byte read.
  const bool taken = ZvMOSTMessageView::opType(message) == ZvMOSTTypes::OPTYPE_ERROR &&
                     payload.getSize() >= 1 &&
                     payload.getData()[0] == ZvMOSTTypes::ERROR_SEGMENTATION &&
                     DSYSMOSTTypes::isExtMostAddress(ZvMOSTMessageView::senderDeviceID(message));
  if (taken) {
    CZvTraceScope(kTraceReceive)
        .sendFormattedMessage("MOSTClient %d dispatch segmentation error to mDeviceAdmin",
                              mClientID);
    ZvMOSTMessageView::rewind(message);
    mDeviceAdmin.dispatchMOSTMessage(message);
  }
  // The message is rewound here whether or not it was taken, so the caller reads it from the
  // start.
  ZvMOSTMessageView::rewind(message);
  return taken;
}

// ---- server informations -------------------------------------------------------

void CZvMOSTClientImpl::informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) {
  const CZvTraceScope trace(kTraceInfo);
  std::vector<uint16_t> keys;
  // Walks the list backwards, so if a key appears twice, the entry that comes first in the
  // server's list is the one left in mConnectedDevices. Keys reach the controller side in this
  // reversed order.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    mConnectedDevices[it->fblockKey] = *it;
    keys.push_back(it->fblockKey);
    trace.sendFormattedMessage("  MOSTClient %d connect fbKey %04X devId %04X", mClientID,
                               it->fblockKey, it->deviceID);
  }
  // An empty list only logs a warning; the controller side is not called.
  if (keys.empty()) {
    trace.sendFormattedWarning(" MOSTClient %d informationConnect with empty devCtrl list !",
                               mClientID);
    return;
  }
  mLogDevAdmin.newRegistryAvailable(keys, {});
}

void CZvMOSTClientImpl::informationDisconnect(const DSYSMOSTTypes::FBlockKeyVector& keys) {
  const CZvTraceScope trace(kTraceInfo);
  trace.sendFormattedMessage("  MOSTClient %d informationDisconnect size %d", mClientID,
                             static_cast<int>(keys.size()));
  // An empty list only logs a warning; the map and the controller side are left untouched.
  if (keys.empty()) {
    trace.sendFormattedWarning(" MOSTClient %d informationDisconnect with empty devCtrl list !",
                               mClientID);
    return;
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) mConnectedDevices.erase(*it);
  // The controller side gets the keys in the server's order, after they have left the map.
  mLogDevAdmin.newRegistryAvailable({}, keys);
}

void CZvMOSTClientImpl::informationActivate(const DSYSMOSTTypes::FBlockKeyVector& keys) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const CZvTraceScope trace(kTraceInfo);
  // insertSorted keeps mActivatedFBlocks ascending and duplicate-free, so repeated activations add
  // nothing. The devices are notified with the keys as received, and only for a non-empty list.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    insertSorted(mActivatedFBlocks, *it);
    trace.sendFormattedMessage(" MOSTClient %d activate fbKey %04X", mClientID, *it);
  }
  if (keys.empty()) {
    trace.sendFormattedWarning(" MOSTClient %d informationActivate with empty devCtrl list !",
                               mClientID);
    return;
  }
  mDeviceAdmin.notifyValids(keys);
}

void CZvMOSTClientImpl::informationDeactivate(const DSYSMOSTTypes::FBlockKeyVector& keys) {
  ZV_CHECK_OWNER_THREAD(mThread);
  CZvTraceScope(kTraceInfo)
      .sendFormattedMessage("  MOSTClient %d informationDeactivate size %d", mClientID,
                            static_cast<int>(keys.size()));
  // The server no longer lists these FBlocks as active.
  for (uint16_t key : keys) {
    mActivatedFBlocks.erase(std::remove(mActivatedFBlocks.begin(), mActivatedFBlocks.end(), key),
                            mActivatedFBlocks.end());
  }
  mDeviceAdmin.notifyInvalids(keys);
}

void CZvMOSTClientImpl::informationChangeInstID(uint16_t fblockKey, uint8_t newInstID) {
  CZvTraceScope(kTraceInfo)
      .sendFormattedMessage("  MOSTClient %d informationChangeInstID fbKey %04X", mClientID,
                            fblockKey);
  // The new instance ID is confirmed to the server only when the FBlock side accepted the change
  // of key.
  if (mDeviceAdmin.changeFBlockKey(fblockKey, newInstID)) {
    requestChangeInstID(mClientID, fblockKey, newInstID);
  }
}

void CZvMOSTClientImpl::informationCleanUp(DSYSMOSTServer::CleanUpRequest request, uint16_t devCtrl,
                                           uint16_t deviceID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const CZvTraceScope trace(kTraceInfo);
  if (request == DSYSMOSTServer::CLEANUP_EXTERNAL) {
    trace.sendFormattedMessage(
        "  MOSTClient 0x%02X (ownDeviceId: 0x%04X) informationCleanUp external", mClientID,
        mNodeDeviceID);
    // For an external clean-up, batched messages addressed to external targets are discarded
    // first; messages to internal targets stay in the batch.
    mBatch.erase(std::remove_if(mBatch.begin(), mBatch.end(),
                                [](const DSYSMOSTTypes::MessageType& m) {
                                  return DSYSMOSTTypes::isExtMostAddress(m.header.targetAddress);
                                }),
                 mBatch.end());
  } else {
    trace.sendFormattedMessage(
        "  MOSTClient 0x%02X (ownDeviceId: 0x%04X) informationCleanUp internal: devCtrl 0x%04X "
        "devID %X ",
        mClientID, mNodeDeviceID, devCtrl, deviceID);
  }
  // Both kinds of clean-up then reach the FBlock side with the server's devCtrl and deviceID.
  mDeviceAdmin.netOffCleanup(request, devCtrl, deviceID);
}

// ---- attributes ------------------------------------------------------------------

void CZvMOSTClientImpl::onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) {
  // Only a valid ID replaces mNodeDeviceID. That is the source address stamped on outgoing
  // messages and compared on the copy-free send path.
  if (state != ZvServices::DATA_STATE_VALID) return;
  mNodeDeviceID = id;
  CZvTraceScope(kTraceInfo)
      .sendFormattedMessage("  MOSTClient::onDeviceIDUpdate - new deviceID given: 0x%04X", id);
}

void CZvMOSTClientImpl::onRegistryUpdate(const DSYSMOSTTypes::Registry& entries,
                                         ZvServices::DataStateType state) {
  // An invalid state leaves both registry lists as they are.
  if (state != ZvServices::DATA_STATE_VALID) return;
  // Sorted once: inserting each key in place moved half the list per entry,
  // quadratic in the FBlocks of the network, on every registry update.
  mNewRegistry.clear();
  mNewRegistry.reserve(entries.size());
  // Example: entries with keys 9, 3, 9 give mNewRegistry {3, 9}, the sorted, unique form that the
  // merge in processNewRegistry relies on.
  for (const DSYSMOSTTypes::RegistryEntry& entry : entries) mNewRegistry.push_back(entry.fblockKey);
  std::sort(mNewRegistry.begin(), mNewRegistry.end());
  mNewRegistry.erase(std::unique(mNewRegistry.begin(), mNewRegistry.end()), mNewRegistry.end());
  processNewRegistry();
  // Central registry listeners are notified after processNewRegistry has reported the added and
  // removed instances.
  mLogDevAdmin.notifyCentralRegistryListeners();
}

void CZvMOSTClientImpl::onMOSTCommunicationStateUpdate(DSYSMOSTTypes::eMOSTCommunicationState value,
                                                       ZvServices::DataStateType /*state*/) {
  // The data state is ignored; the value is forwarded whatever its state.
  mDeviceAdmin.notifyMOSTCommunicationState(value);
}

void CZvMOSTClientImpl::onCommunicationCtrlUpdate(DSYSMOSTServer::CommCtrlMode mode,
                                                  ZvServices::DataStateType /*state*/) {
  // Only COMM_CTRL_COMMUNICATE is passed as true; every other mode is passed as false.
  mDeviceAdmin.notifyCommunicationControl(mode == DSYSMOSTServer::COMM_CTRL_COMMUNICATE);
}

void CZvMOSTClientImpl::processNewRegistry() {
  CZvTraceScope(kTraceRegistry)
      .sendFormattedMessage("  MOSTClient %d processNewRegistry cur:%d new:%d", mClientID,
                            static_cast<int>(mCurrentRegistry.size()),
                            static_cast<int>(mNewRegistry.size()));
  std::vector<uint16_t> added;
  std::vector<uint16_t> removed;
  auto cur = mCurrentRegistry.begin();
  auto next = mNewRegistry.begin();
  // Merge walk over two ascending lists. An equal key advances both; a smaller new key is added; a
  // smaller current key is removed. Example: current {2, 5, 8} and new {2, 6, 8, 9} give 5 removed
  // and 6 added in the loop, then 9 added from the tail of the new list.
  while (cur != mCurrentRegistry.end() && next != mNewRegistry.end()) {
    if (*cur == *next) {
      ++cur;
      ++next;
    } else if (*next < *cur) {
      added.push_back(*next++);
    } else {
      removed.push_back(*cur++);
    }
  }
  // Whatever remains of either list once the other is exhausted is added or removed in full.
  added.insert(added.end(), next, mNewRegistry.end());
  removed.insert(removed.end(), cur, mCurrentRegistry.end());
  mLogDevAdmin.notifyInstChangesListeners(added, removed);
  mCurrentRegistry = mNewRegistry;
  // registryChanged runs only when something was added; removals alone do not trigger it.
  if (!added.empty()) mLogDevAdmin.registryChanged();
}

// ---- queries ---------------------------------------------------------------------

void CZvMOSTClientImpl::subscribeCommunicationState() {
  notifyOn(DSYSMOSTServer::MOSTCommunicationStateId, true);
}

bool CZvMOSTClientImpl::isCommunicationOk() const {
  const CDSYSMOSTServerProxy* proxy = getProxy();
  // Needs a proxy, a valid communication-state attribute and the value COMMUNICATION_UP; anything
  // else counts as down.
  return proxy != nullptr &&
         proxy->getDataState(DSYSMOSTServer::MOSTCommunicationStateId) ==
             ZvServices::DATA_STATE_VALID &&
         proxy->getMOSTCommunicationState() == DSYSMOSTTypes::COMMUNICATION_UP;
}

uint16_t CZvMOSTClientImpl::getDeviceID(uint16_t fblockKey) const {
  // A linear search of the proxy's registry. It returns kUnknownDeviceID with no proxy, with an
  // invalid registry, or when the key is absent.
  const CDSYSMOSTServerProxy* proxy = getProxy();
  if (proxy == nullptr ||
      proxy->getDataState(DSYSMOSTServer::RegistryId) != ZvServices::DATA_STATE_VALID) {
    return ZvMOSTTypes::kUnknownDeviceID;
  }
  for (const DSYSMOSTTypes::RegistryEntry& entry : proxy->getRegistry()) {
    if (entry.fblockKey == fblockKey) return entry.deviceID;
  }
  return ZvMOSTTypes::kUnknownDeviceID;
}

bool CZvMOSTClientImpl::getAvailableInstIDs(uint8_t fblockID,
                                            std::map<uint8_t, uint16_t>& instIDs) const {
  // Returns false and leaves instIDs untouched unless a proxy exists with a valid registry;
  // otherwise the controller side fills the map.
  const CDSYSMOSTServerProxy* proxy = getProxy();
  if (proxy == nullptr ||
      proxy->getDataState(DSYSMOSTServer::RegistryId) != ZvServices::DATA_STATE_VALID) {
    return false;
  }
  mLogDevAdmin.getAvailableInstIDs(fblockID, instIDs);
  return true;
}

bool CZvMOSTClientImpl::getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const {
  // Same guard as the map overload; the controller side fills the list.
  const CDSYSMOSTServerProxy* proxy = getProxy();
  if (proxy == nullptr ||
      proxy->getDataState(DSYSMOSTServer::RegistryId) != ZvServices::DATA_STATE_VALID) {
    return false;
  }
  mLogDevAdmin.getAvailableInstIDs(fblockID, instIDs);
  return true;
}

bool CZvMOSTClientImpl::getAvailableDevices(DSYSMOSTTypes::Registry& entries) const {
  // Copies the proxy's whole registry into entries. On false, entries is left unchanged.
  const CDSYSMOSTServerProxy* proxy = getProxy();
  if (proxy == nullptr ||
      proxy->getDataState(DSYSMOSTServer::RegistryId) != ZvServices::DATA_STATE_VALID) {
    return false;
  }
  entries = proxy->getRegistry();
  return true;
}

std::vector<uint16_t> CZvMOSTClientImpl::getBroadcastLogDevs(uint8_t fblockID) const {
  // Collects the connected logical devices whose key names fblockID, plus the catch-all key when
  // it is connected.
  std::vector<uint16_t> keys;
  for (const auto& entry : mConnectedDevices) {
    if (entry.first == ZvMOSTTypes::kCatchAllFBlockKey ||
        ZvMOSTTypes::fblockIDOf(entry.first) == fblockID) {
      keys.push_back(entry.first);
    }
  }
  return keys;
}

void CZvCloseMOSTFriend::registerDeviceBaseListener(CZvDeviceBase& device,
                                                    IZvDeviceInfoConsumer* consumer) {
  // Passes the consumer on to the device's registerBaseListener as it is.
  device.registerBaseListener(consumer);
}

void CZvCloseMOSTFriend::registerLogDevBaseListener(CZvLogDevBase& logDev,
                                                    IZvLogDevInfoConsumer* consumer) {
  // Passes the consumer on to the logical device's registerBaseListener as it is.
  logDev.registerBaseListener(consumer);
}
