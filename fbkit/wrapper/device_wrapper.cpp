/*
 * Routes each command this FBlock receives. Functions it implements itself go to the base device.
 * FktIDs, Notification and NotificationCheck are answered here from both the local and the wrapped
 * function lists. Any other ID is forwarded unchanged through mLogDev. Forwarded Get, StartResult
 * and StartResultAck open a session in mSessions, keyed by function ID, and finishSession matches
 * remote reports against those sessions to return the requester's routing address. The same
 * per-function lists also hold listener entries (opType kNotificationEntry), which
 * sendMessageToNotified uses to fan Status reports out and which
 * setNotification/deleteNotification mirror to the remote FBlock.
 */
#include "fbkit/wrapper/device_wrapper.h"

#include <algorithm>
#include <set>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/function_base.h"
#include "fbkit/wrapper/log_dev_wrapper.h"
#include "platform/basalt/zv_trace.h"

namespace {

// One trace scope per area: command routing warnings, session conflicts and notification handling.
const CZvTraceScopeDef kTraceProcess("framework_comm_most_CZvDeviceWrapper", "processMOSTMessage");
const CZvTraceScopeDef kTraceSessions("framework_comm_most_CZvDeviceWrapper", "sessions");
const CZvTraceScopeDef kTraceNotification("framework_comm_most_CZvDeviceWrapper",
                                          "readNotification");

using namespace ZvMOSTTypes;

// The sender handle is the first two payload bytes, big endian, of a StartResultAck command and of
// its ack reports.
constexpr uint32_t kSenderHandleSize = 2;
// readNotification answers a Get of any other size with an invalid-length error.
constexpr uint32_t kNotificationGetSize = 2;    // function ID
// A NotificationCheck Get of any other size gets an invalid-length error.
constexpr uint32_t kNotificationCheckSize = 2;  // device ID

// Both helpers read the payload through the message view, so they see the same bytes as
// ZvMOSTMessageView::payload.
const uint8_t* bytesOf(const CZvMOSTMessageData& m) {
  return ZvMOSTMessageView::payload(m).getData();
}
uint32_t sizeOf(const CZvMOSTMessageData& m) { return ZvMOSTMessageView::payload(m).getSize(); }
// Callers must make sure two bytes exist. Example: bytes 0x12 0x34 give 0x1234.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A payload shorter than two bytes yields kNoSenderHandle. Callers that must tell this apart from
// a real handle check the size themselves, as findSession does.
uint16_t senderHandleOf(const CZvByteStream& payload) {
  if (payload.getSize() < kSenderHandleSize) return kNoSenderHandle;
  return be16(payload.getData());
}

// Builds short error payloads such as {ERROR_BUSY} or {code, position, high byte, low byte}.
CZvByteStream streamOf(std::initializer_list<uint8_t> bytes) {
  CZvByteStream s;
  for (uint8_t b : bytes) s.writeU8(b);
  return s;
}

// Commands whose reports finishSession can match. The others (Set, Start,
// Increment, Decrement, GetInterface, AbortAck, StartAck, and the Abort of a
// function known to be a method) are forwarded without a session: no report
// would ever finish it.
bool keepsSession(uint8_t opType) {
  return opType == OPTYPE_GET || opType == OPTYPE_STARTRESULT || opType == OPTYPE_STARTRESULTACK;
}

}  // namespace

CZvDeviceWrapper::CZvDeviceWrapper(uint8_t fblockID, uint8_t instID,
                                   IZvDeviceInfoConsumer* listener, IZvMOSTClientPort* client)
    : CZvDeviceBase(fblockID, instID, listener, client, true) {}

CZvDeviceWrapper::~CZvDeviceWrapper() = default;

// binary_search needs mWrappedFunctions sorted ascending. setWrappedFunctions appends IDs in the
// order ZvFktIDs::decode yields them and does not sort them.
bool CZvDeviceWrapper::isWrapped(uint16_t fktID) const {
  return std::binary_search(mWrappedFunctions.begin(), mWrappedFunctions.end(), fktID);
}

// Replaces the whole list. Example: decoded IDs 0x000, 0x001, 0x002, 0x300 and 0x400, with 0x300
// local, leave {0x400}. IDs up to FKTID_NOTIFICATIONCHECK are dropped because this device answers
// them itself.
void CZvDeviceWrapper::setWrappedFunctions(const CZvByteStream& fktIDsPayload) {
  ZV_CHECK_OWNER_THREAD(mThread);
  mWrappedFunctions.clear();
  for (uint16_t id : ZvFktIDs::decode(fktIDsPayload.getData(), fktIDsPayload.getSize())) {
    if (id > FKTID_NOTIFICATIONCHECK && !isLocal(id)) mWrappedFunctions.push_back(id);
  }
}

// Overwrites any earlier entry. post looks it up for each report, and functions without an entry
// use the zero defaults.
void CZvDeviceWrapper::setTransmission(uint16_t fktID, int32_t transmissionType,
                                       int32_t txControl) {
  mTransmissions[fktID] = FunctionTransmission{transmissionType, txControl};
}

// ---- kinds of wrapped functions ---------------------------------------------------

void CZvDeviceWrapper::setFunctionKind(uint16_t fktID, FunctionKind kind) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // A later call overwrites an earlier kind. learnKind only ever fills in a kind that is still
  // UNKNOWN.
  mKinds[fktID] = kind;
  // Get and Abort share OPType 1, so while the kind was unknown a method's Abort was stored as a
  // session. Marking the function as a method purges those sessions. If that empties the list, the
  // entry is erased so getSessions reports none.
  if (kind != FunctionKind::METHOD) return;
  // OPType 1 sessions of a method are Aborts that no report will finish.
  auto entry = mSessions.find(fktID);
  if (entry == mSessions.end()) return;
  entry->second.remove_if([](const tSession& s) { return s.opType == OPTYPE_ABORT; });
  if (entry->second.empty()) mSessions.erase(entry);
}

CZvDeviceWrapper::FunctionKind CZvDeviceWrapper::getFunctionKind(uint16_t fktID) const {
  auto it = mKinds.find(fktID);
  // A function that was never set counts as UNKNOWN.
  return it == mKinds.end() ? FunctionKind::UNKNOWN : it->second;
}

void CZvDeviceWrapper::learnKind(uint16_t fktID, uint8_t opType, bool report) {
  // Only the first conclusive OPType decides; a known kind is changed only through
  // setFunctionKind. Reports reveal methods through their ack and processing OPTypes. Commands
  // reveal properties through Increment and Decrement, and methods through StartResultAck,
  // AbortAck and StartAck. Any other OPType leaves the kind UNKNOWN.
  if (getFunctionKind(fktID) != FunctionKind::UNKNOWN) return;
  if (report) {
    if (opType == OPTYPE_ERRORACK || opType == OPTYPE_PROCESSINGACK ||
        opType == OPTYPE_PROCESSING || opType == OPTYPE_RESULTACK) {
      setFunctionKind(fktID, FunctionKind::METHOD);
    }
  } else if (opType == OPTYPE_INCREMENT || opType == OPTYPE_DECREMENT) {
    setFunctionKind(fktID, FunctionKind::PROPERTY);
  } else if (opType == OPTYPE_STARTRESULTACK || opType == OPTYPE_ABORTACK ||
             opType == OPTYPE_STARTACK) {
    setFunctionKind(fktID, FunctionKind::METHOD);
  }
}

// ---- sessions ----------------------------------------------------------------

bool CZvDeviceWrapper::insertSession(const tSession& session) {
  // operator[] creates the list on first use. Every path below either finds a pending session in
  // it or appends one, so no empty entry is left behind.
  SessionList& sessions = mSessions[session.functionID];
  // At most one StartResult may be pending per function, because findSession matches its reports
  // by OPType alone. StartResultAck sessions may coexist when their handles differ. Example: with
  // handle 0x0001 pending, another 0x0001 is refused and 0x0002 is accepted. Get sessions are
  // never refused.
  if (session.opType == OPTYPE_STARTRESULT && isStartResultPending(sessions)) return false;
  if (session.opType == OPTYPE_STARTRESULTACK &&
      isStartResultAckPending(sessions, session.senderHandle)) {
    return false;
  }
  sessions.push_back(session);
  return true;
}

bool CZvDeviceWrapper::getSessions(uint16_t fktID, SessionList& sessions) const {
  auto it = mSessions.find(fktID);
  // A list that exists but is empty counts as none. The copy keeps callers from altering the
  // stored sessions.
  if (it == mSessions.end() || it->second.empty()) return false;
  sessions = it->second;
  return true;
}

bool CZvDeviceWrapper::isStartResultPending(const SessionList& sessions) {
  return std::any_of(sessions.begin(), sessions.end(),
                     [](const tSession& s) { return s.opType == OPTYPE_STARTRESULT; });
}

bool CZvDeviceWrapper::isStartResultAckPending(const SessionList& sessions, uint16_t senderHandle) {
  return std::any_of(sessions.begin(), sessions.end(), [senderHandle](const tSession& s) {
    return s.opType == OPTYPE_STARTRESULTACK && s.senderHandle == senderHandle;
  });
}

CZvDeviceWrapper::SessionList::iterator CZvDeviceWrapper::findSession(SessionList& sessions,
                                                                      uint8_t reportOpType,
                                                                      const CZvByteStream& payload,
                                                                      bool& keep) {
  // keep starts false, so only the two interim reports leave the session pending.
  keep = false;
  auto first = [&sessions](auto&& match) {
    return std::find_if(sessions.begin(), sessions.end(), match);
  };
  const uint16_t handle = senderHandleOf(payload);
  // Each case returns the first match in insertion order, so the oldest matching requester gets
  // the report. Any OPType not listed matches nothing.
  switch (reportOpType) {
    case OPTYPE_PROCESSINGACK:
      // ProcessingAck is interim: the session stays open for the final ResultAck or ErrorAck with
      // the same handle.
      keep = true;
      // fall through
    case OPTYPE_ERRORACK:
    case OPTYPE_RESULTACK:
      // With no handle bytes, kNoSenderHandle must not be compared with stored handles, so nothing
      // matches.
      if (payload.getSize() < kSenderHandleSize) return sessions.end();
      return first([handle](const tSession& s) {
        return s.opType == OPTYPE_STARTRESULTACK && s.senderHandle == handle;
      });
    case OPTYPE_PROCESSING:
      // Processing is interim for StartResult, which stays pending until its Status or Error.
      keep = true;
      return first([](const tSession& s) { return s.opType == OPTYPE_STARTRESULT; });
    case OPTYPE_STATUS:
    case OPTYPE_ERROR:
      // Status and Error answer both Get and StartResult, and the earliest such session wins.
      // Example: a Get from A followed by a StartResult from B means an Error goes to A.
      return first([](const tSession& s) {
        return s.opType == OPTYPE_GET || s.opType == OPTYPE_STARTRESULT;
      });
    default:
      return sessions.end();
  }
}

int64_t CZvDeviceWrapper::finishSession(uint16_t fktID, uint8_t reportOpType,
                                        const CZvByteStream& payload) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // The kind is learned even when no session exists, so an ack report still marks the function as
  // a method.
  learnKind(fktID, reportOpType, true);
  auto entry = mSessions.find(fktID);
  if (entry == mSessions.end()) return kNoSession;
  SessionList& sessions = entry->second;
  bool keep = false;
  auto it = findSession(sessions, reportOpType, payload, keep);
  if (it == sessions.end()) return kNoSession;
  // The routing address is copied before erase invalidates the iterator.
  const uint32_t routing = it->routingAddress;
  if (!keep) sessions.erase(it);
  // Empty lists are erased so that mSessions holds only functions that have sessions or listeners.
  if (sessions.empty()) mSessions.erase(entry);
  // The uint32_t routing address widens to int64_t, so kNoSession (-1) cannot equal any address.
  return routing;
}

bool CZvDeviceWrapper::abandonSession(uint16_t fktID, uint8_t commandOpType,
                                      const CZvByteStream& payload) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Only OPTypes that open sessions can have one to close.
  if (!keepsSession(commandOpType)) return false;
  auto entry = mSessions.find(fktID);
  if (entry == mSessions.end()) return false;
  // The handle matters only for StartResultAck. For Get and StartResult, the oldest session of
  // that OPType is closed, whichever requester opened it.
  const uint16_t handle =
      commandOpType == OPTYPE_STARTRESULTACK ? senderHandleOf(payload) : uint16_t{0};
  SessionList& sessions = entry->second;
  auto it = std::find_if(sessions.begin(), sessions.end(), [&](const tSession& s) {
    return s.opType == commandOpType &&
           (commandOpType != OPTYPE_STARTRESULTACK || s.senderHandle == handle);
  });
  if (it == sessions.end()) return false;
  sessions.erase(it);
  if (sessions.empty()) mSessions.erase(entry);
  return true;
}

void CZvDeviceWrapper::dropPendingCommands() {
  for (auto entry = mSessions.begin(); entry != mSessions.end();) {
    // Removes every command session and keeps the listener entries. erase returns the next
    // iterator, which keeps the loop valid.
    entry->second.remove_if([](const tSession& s) { return s.opType != kNotificationEntry; });
    entry = entry->second.empty() ? mSessions.erase(entry) : std::next(entry);
  }
}

void CZvDeviceWrapper::renewRemoteNotifications() {
  // Sends one Notification.Set per function that has at least one listener, however many listeners
  // it has.
  for (const auto& entry : mSessions) {
    const bool listened =
        std::any_of(entry.second.begin(), entry.second.end(),
                    [](const tSession& s) { return s.opType == kNotificationEntry; });
    if (listened) setNotification(entry.first);
  }
}

// ---- notification listeners of wrapped functions ------------------------------

void CZvDeviceWrapper::sendNotificationControl(uint8_t control, uint16_t fktID) {
  // Without a logical device nothing is sent; the listener entries here are not affected.
  if (mLogDev == nullptr) return;
  // The payload is the control byte, this node's device ID and then the function ID, both big
  // endian. The remote FBlock therefore notifies this node, which then fans out to its local
  // listeners.
  CZvByteStream payload;
  payload.writeU8(control);
  payload.writeU16BE(getOwnDeviceId());
  payload.writeU16BE(fktID);
  mLogDev->sendMessage(payload, OPTYPE_SET, FKTID_NOTIFICATION);
}

void CZvDeviceWrapper::setNotification(uint16_t fktID) {
  sendNotificationControl(NOTIFICATION_SET_FUNCTIONS, fktID);
}

void CZvDeviceWrapper::deleteNotification(uint16_t fktID) {
  sendNotificationControl(NOTIFICATION_CLEAR_FUNCTIONS, fktID);
}

void CZvDeviceWrapper::setNotification(uint16_t fktID, uint32_t routingAddress, bool forward) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // While the logical device is missing or disconnected, the request is dropped and no listener
  // entry is recorded.
  if (mLogDev == nullptr || !mLogDev->isConnected()) return;
  SessionList& sessions = mSessions[fktID];
  const bool exists =
      std::any_of(sessions.begin(), sessions.end(), [routingAddress](const tSession& s) {
        return s.opType == kNotificationEntry && s.routingAddress == routingAddress;
      });
  // A listener already recorded adds no entry and sends nothing. A new listener for a function
  // that already has listeners sends the node's Set again when forward is true.
  if (exists) return;
  // Sender handle 0: listener entries have no handle.
  sessions.push_back(tSession{fktID, kNotificationEntry, routingAddress, 0});
  if (forward) setNotification(fktID);
}

void CZvDeviceWrapper::deleteNotification(uint16_t fktID, uint32_t routingAddress, bool forward) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Runs even while disconnected, so listener entries can always be removed.
  auto entry = mSessions.find(fktID);
  // If the function has no entry, listenersLeft stays false and a forwarded clear is still sent.
  bool listenersLeft = false;
  if (entry != mSessions.end()) {
    entry->second.remove_if([routingAddress](const tSession& s) {
      return s.opType == kNotificationEntry && s.routingAddress == routingAddress;
    });
    listenersLeft = std::any_of(entry->second.begin(), entry->second.end(),
                                [](const tSession& s) { return s.opType == kNotificationEntry; });
    if (entry->second.empty()) mSessions.erase(entry);
  }
  // The remote FBlock knows this node once for all local listeners: it is
  // told to stop only when the last of them has gone.
  if (forward && !listenersLeft) deleteNotification(fktID);
}

std::vector<uint32_t> CZvDeviceWrapper::getNotified(uint16_t fktID) const {
  // Returns listener routing addresses in insertion order; the vector is empty when the function
  // has no entry.
  std::vector<uint32_t> routing;
  auto entry = mSessions.find(fktID);
  if (entry == mSessions.end()) return routing;
  for (const tSession& s : entry->second) {
    if (s.opType == kNotificationEntry) routing.push_back(s.routingAddress);
  }
  return routing;
}

bool CZvDeviceWrapper::isInNotificationMatrix(uint16_t fktID, uint16_t deviceID) const {
  for (uint32_t routing : getNotified(fktID)) {
    // Compares only the device part of each routing address, so a listener on any client of that
    // device counts.
    if (ZvMOSTTypes::getDeviceId(routing) == deviceID) return true;
  }
  return false;
}

void CZvDeviceWrapper::notificationGet(uint16_t fktID, uint32_t routingAddress) {
  CZvByteStream payload;
  payload.writeU16BE(fktID);
  for (uint32_t routing : getNotified(fktID)) {
    const uint16_t deviceID = ZvMOSTTypes::getDeviceId(routing);
    // The Status payload is the function ID followed by the device ID of each listener except this
    // node. A device with several listening clients appears once per listener.
    if (deviceID != getOwnDeviceId()) payload.writeU16BE(deviceID);
  }
  sendMessage(payload, OPTYPE_STATUS, FKTID_NOTIFICATION, routingAddress);
}

// ---- reports ---------------------------------------------------------------------

void CZvDeviceWrapper::post(const CZvByteStream& payload, uint8_t opType, uint16_t fktID,
                            uint32_t routingAddress, bool batchable) {
  // A function without a setTransmission entry is sent with the zero defaults.
  const FunctionTransmission transmission = transmissionOf(mTransmissions, fktID);
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType =
      static_cast<DSYSMOSTTypes::eTransmissionType>(transmission.transmissionType);
  msg.transmissionVariant.setTXControl(
      static_cast<DSYSMOSTTypes::eTransmissionTXControl>(transmission.txControl));
  // The target is the device part of the requester's routing address. getReturnAdressId derives
  // the header's routing field from the same value.
  msg.header.targetAddress = ZvMOSTTypes::getDeviceId(routingAddress);
  msg.header.sourceAddress = getOwnDeviceId();
  msg.header.fblockID = getFBlockID();
  msg.header.instID = getInstID();
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = getReturnAdressId(routingAddress);
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  postMessage(msg, batchable);
}

void CZvDeviceWrapper::sendMessage(const CZvByteStream& payload, uint8_t opType, uint16_t fktID,
                                   uint32_t routingAddress) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const bool error = opType == OPTYPE_ERROR || opType == OPTYPE_ERRORACK;
  // Error and ErrorAck are dropped while the current command counts as received by broadcast; all
  // other reports go out.
  if (error && getReceivedAsBroadcast()) return;
  post(payload, opType, fktID, routingAddress, false);
}

void CZvDeviceWrapper::sendMessageToNotified(const CZvByteStream& payload, uint16_t fktID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const std::vector<uint32_t> listeners = getNotified(fktID);
  // Two or more listeners are bundled between startMOSTMessages and flushMOSTMessages, unless
  // bundling is already active, in which case the open bundle takes the posts. Example: three
  // listeners give three Status posts in one flush, while one listener is posted directly.
  const bool bundle = listeners.size() >= 2 && !isMsgBundlingActive();
  if (bundle) startMOSTMessages();
  for (uint32_t routing : listeners) post(payload, OPTYPE_STATUS, fktID, routing, true);
  if (bundle) flushMOSTMessages();
}

// ---- commands ---------------------------------------------------------------------

void CZvDeviceWrapper::activate() {
  CZvDeviceBase::activate();
  // Asks the remote FBlock for its FktIDs; the Status reply is the payload that
  // setWrappedFunctions expects.
  if (mLogDev != nullptr) mLogDev->sendMessage(CZvByteStream(), OPTYPE_GET, FKTID_FKTIDS);
}

void CZvDeviceWrapper::processMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const uint16_t fktID = ZvMOSTMessageView::functionID(message);
  // A function this device implements takes precedence over a wrapped one with the same ID, in
  // line with the exclusion in setWrappedFunctions.
  if (isLocal(fktID)) {
    CZvDeviceBase::processMOSTMessage(message);
    return;
  }
  // A report here is a failed transmission of one this device sent on; it
  // is no command of a requester and must not reach the remote FBlock.
  if (mustNotBeAnsweredWithError(message)) {
    CZvTraceScope(kTraceProcess)
        .sendFormattedWarning("failed transmission of function 0x%x is not forwarded", fktID);
    return;
  }
  // Without a logical device, none of the wrapper's own commands is handled either.
  if (mLogDev == nullptr) {
    CZvTraceScope(kTraceProcess)
        .sendFormattedWarning("no logical device: command for function 0x%x dropped", fktID);
    return;
  }
  handleWrapperCommand(message);
}

void CZvDeviceWrapper::handleWrapperCommand(CZvMOSTMessageData& message) {
  const uint16_t fktID = ZvMOSTMessageView::functionID(message);
  CZvTraceScope(kTraceProcess).sendFormattedMessage("process message for function: 0x%x ", fktID);
  // The three standard functions are answered here from the local and wrapped lists. Any other ID,
  // wrapped or not, is forwarded.
  switch (fktID) {
    case FKTID_FKTIDS:
      readWrapperFktIDs(message);
      return;
    case FKTID_NOTIFICATION:
      readNotification(message);
      return;
    case FKTID_NOTIFICATIONCHECK:
      readWrapperNotificationCheck(message);
      return;
    default:
      forward(message);
      return;
  }
}

void CZvDeviceWrapper::forward(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  const uint16_t fktID = ZvMOSTMessageView::functionID(message);
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  // The session records the requester and, for StartResultAck only, the sender handle taken from
  // the payload.
  tSession session{fktID, op, requesterOf(message),
                   op == OPTYPE_STARTRESULTACK ? senderHandleOf(payload) : uint16_t{0}};
  // Learning first lets this very command decide the kind; for example, an Increment marks the
  // function as a property.
  learnKind(fktID, op, false);
  // OPType 1 counts as an Abort only once the function is known to be a method. While the kind is
  // UNKNOWN it is tracked as a Get.
  const bool abort = op == OPTYPE_ABORT && getFunctionKind(fktID) == FunctionKind::METHOD;
  const bool tracked = keepsSession(op) && !abort;
  if (tracked && !insertSession(session)) {
    CZvTraceScope(kTraceSessions)
        .sendFormattedWarning("function 0x%x busy: OPType %u not forwarded", fktID, op);
    // A command received by broadcast draws no busy error.
    if (getReceivedAsBroadcast()) return;
    if (op == OPTYPE_STARTRESULT) {
      // Only StartResult and StartResultAck can be refused. StartResult gets Error BUSY.
      // StartResultAck gets an ErrorAck of the handle, high byte first, then BUSY; for example,
      // handle 0x1234 gives 0x12 0x34 ERROR_BUSY.
      answer(message, OPTYPE_ERROR, streamOf({ERROR_BUSY}));
    } else {
      answer(message, OPTYPE_ERRORACK,
             streamOf({static_cast<uint8_t>(session.senderHandle >> 8),
                       static_cast<uint8_t>(session.senderHandle), ERROR_BUSY}));
    }
    return;
  }
  const CZvByteStream unchanged(payload.getData(), payload.getSize());
  if (!mLogDev->sendMessage(unchanged, op, fktID) && tracked) {
    // Nothing went out, so nothing will answer: the session must not keep
    // the function busy.
    auto entry = mSessions.find(fktID);
    if (entry != mSessions.end()) {
      // pop_back removes the session this call appended, since insertSession put it at the back
      // and nothing ran in between.
      entry->second.pop_back();
      if (entry->second.empty()) mSessions.erase(entry);
    }
    CZvTraceScope(kTraceSessions)
        .sendFormattedWarning("remote FBlock not connected: function 0x%x not forwarded", fktID);
  }
}

void CZvDeviceWrapper::readWrapperFktIDs(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // Only a Get with an empty payload is answered. The set merges Notification, NotificationCheck,
  // local and wrapped IDs, sorted and without duplicates; the bounded range leaves out any ID
  // above kLastFktID.
  if (op == OPTYPE_GET && sizeOf(message) == 0) {
    std::set<uint16_t> ids{FKTID_NOTIFICATION, FKTID_NOTIFICATIONCHECK};
    for (const auto& entry : getFunctions()) ids.insert(entry.first);
    ids.insert(mWrappedFunctions.begin(), mWrappedFunctions.end());
    const std::vector<uint8_t> bytes =
        ZvFktIDs::encode(std::vector<uint16_t>(ids.lower_bound(0), ids.upper_bound(kLastFktID)));
    answer(message, OPTYPE_STATUS,
           CZvByteStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  } else if (!getReceivedAsBroadcast()) {
    if (op == OPTYPE_GET) {
      answer(message, OPTYPE_ERROR, streamOf({ERROR_INVALID_LENGTH}));
    } else {
      sendOpTypeNotAvailable(message);
    }
  }
  // The broadcast flag is reset after every command so that it cannot carry over into the next
  // one.
  setReceivedAsBroadcast(false);
}

void CZvDeviceWrapper::readWrapperNotificationCheck(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // After the queried device ID, the reply lists every local or wrapped function that notifies
  // that device. Local functions answer from their own matrix, wrapped ones from the listener
  // entries. Example: device 0x0101 listening only to wrapped 0x400 gives 01 01 04 00.
  if (op == OPTYPE_GET && sizeOf(message) == kNotificationCheckSize) {
    const uint16_t deviceID = be16(bytesOf(message));
    std::set<uint16_t> ids;
    for (const auto& entry : getFunctions()) ids.insert(entry.first);
    ids.insert(mWrappedFunctions.begin(), mWrappedFunctions.end());
    CZvByteStream payload;
    payload.writeU16BE(deviceID);
    for (uint16_t id : ids) {
      CZvFunctionBase* local = getFunction(id);
      const bool listed = local != nullptr ? local->isInNotificationMatrix(deviceID)
                                           : isInNotificationMatrix(id, deviceID);
      if (listed) payload.writeU16BE(id);
    }
    // The reply goes to the requester, with a return address built from its device ID and the
    // client part of the incoming routing address.
    const uint32_t requester = requesterOf(message);
    answerTo(
        requester,
        getReturnAdressId(ZvMOSTTypes::getDeviceId(requester),
                          ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(message))),
        FKTID_NOTIFICATIONCHECK, OPTYPE_STATUS, payload);
  } else if (!getReceivedAsBroadcast()) {
    if (op == OPTYPE_GET) {
      answer(message, OPTYPE_ERROR, streamOf({ERROR_INVALID_LENGTH}));
    } else {
      sendOpTypeNotAvailable(message);
    }
  }
  setReceivedAsBroadcast(false);
}

void CZvDeviceWrapper::readWrappedNotification(uint8_t control, uint16_t fktID, uint32_t listener) {
  // SET_ALL and SET_FUNCTIONS add the listener; every other control removes it. Both paths pass
  // forward as true, so the remote FBlock is told as well.
  if (control == NOTIFICATION_SET_ALL || control == NOTIFICATION_SET_FUNCTIONS) {
    setNotification(fktID, listener, true);
  } else {
    deleteNotification(fktID, listener, true);
  }
}

void CZvDeviceWrapper::readNotification(CZvMOSTMessageData& message) {
  const CZvTraceScope trace(kTraceNotification);
  const uint8_t op = ZvMOSTMessageView::opType(message);
  const uint8_t* p = bytesOf(message);
  const uint32_t size = sizeOf(message);
  const bool mayAnswerError = !getReceivedAsBroadcast();
  // The listener address of a Set is built from this client part and the device ID in the payload.
  const uint16_t clientPart =
      ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(message));

  if (op == OPTYPE_GET) {
    if (size != kNotificationGetSize) {
      if (mayAnswerError) answer(message, OPTYPE_ERROR, streamOf({ERROR_INVALID_LENGTH}));
    } else {
      const uint16_t fktID = be16(p);
      CZvFunctionBase* function = getFunction(fktID);
      // A wrapped function is answered from the listener entries here; local functions follow the
      // base rules.
      if (function == nullptr && isWrapped(fktID)) {
        notificationGet(fktID, requesterOf(message));
      } else if (function != nullptr && isUnwanted(fktID)) {
        // Unwanted functions are not notified: nothing to say.
      } else if (function == nullptr || !function->isNotifiable()) {
        if (mayAnswerError) {
          const uint8_t code =
              fktID > kLastFktID ? ERROR_PARAMETER_WRONG : ERROR_PARAMETER_NOT_AVAILABLE;
          answer(message, OPTYPE_ERROR, streamOf({code, kFirstParameterPosition, p[0], p[1]}));
        }
      } else {
        // The local function must see the same broadcast flag before it answers.
        function->setReceivedAsBroadcast(getReceivedAsBroadcast());
        if (!function->readNotificationGet(requesterOf(message))) {
          trace.sendFormattedWarning("error processing readNotificationGet");
        }
      }
    }
  } else if (op == OPTYPE_SET) {
    // The header holds the control byte and, in bytes 1 and 2, the listener's device ID.
    if (size < kNotificationSetHeaderSize) {
      if (mayAnswerError) answer(message, OPTYPE_ERROR, streamOf({ERROR_INVALID_LENGTH}));
    } else {
      const uint8_t control = p[0];
      // Example: bytes 0x01 0x01 give listener device 0x0101, combined with the client part of
      // this message's routing address.
      const uint32_t listener = ZvMOSTTypes::createRoutingAddress(be16(p + 1), clientPart);
      if (control == NOTIFICATION_SET_ALL || control == NOTIFICATION_CLEAR_ALL) {
        // ALL controls reach the local functions through notifyAllFunctions and every wrapped
        // function here. Any wrapped function counts as reached, so the error goes out only when
        // neither kind exists.
        bool reached = notifyAllFunctions(control, listener, trace);
        for (uint16_t id : mWrappedFunctions) {
          readWrappedNotification(control, id, listener);
          reached = true;
        }
        if (!reached && mayAnswerError) {
          answer(message, OPTYPE_ERROR,
                 streamOf({ERROR_FUNCTION_SPECIFIC, kErrorInfoNoFunctionReached}));
        }
      } else if (control == NOTIFICATION_SET_FUNCTIONS || control == NOTIFICATION_CLEAR_FUNCTIONS) {
        // The callback takes wrapped IDs and returns false for any other ID, leaving it to
        // notifyListedFunctions. A non-empty returned stream is sent as the Error payload.
        const CZvByteStream error =
            notifyListedFunctions(p + kNotificationSetHeaderSize, size - kNotificationSetHeaderSize,
                                  control, listener, trace, [&](uint16_t fktID) {
                                    if (!isWrapped(fktID)) return false;
                                    readWrappedNotification(control, fktID, listener);
                                    return true;
                                  });
        if (!error.isEmpty() && mayAnswerError) answer(message, OPTYPE_ERROR, error);
      } else if (mayAnswerError) {
        // An unknown control value is reported as a wrong first parameter, with the control byte
        // echoed.
        answer(message, OPTYPE_ERROR,
               streamOf({ERROR_PARAMETER_WRONG, kFirstParameterPosition, control}));
      }
    }
  } else if (mayAnswerError) {
    sendOpTypeNotAvailable(message);
  }
  setReceivedAsBroadcast(false);
}
