/*
 * Implements the method side of an FBlock function: readFromMessage sorts each received message by
 * operation type, hands it to the abstract readers and answers unreadable or unsupported commands
 * with ErrorAck or Error. Acknowledged commands become sessions that are keyed by a packed 64-bit
 * handle in mSessions and mirrored in two ordered key sets, so the sessions of one requester or
 * one sender handle are found by range lookups. A session is made with createSessionHandle and
 * addSession, which calls InitializeSession, and is ended with deleteSession, which stops its ack
 * timer and frees its owned parameters. The timer handling made in the constructor drives
 * automatic Processing through the private callbacks, which read the intervals kept here. netOff
 * drops the sessions of requesters that left the network.
 */
#include "fbkit/fblock/function_method.h"

#include <iterator>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scopes, one per traced operation, that gate the messages and warnings below.
const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionMethod", "readFromMessage");
const CZvTraceScopeDef kTraceSession("framework_comm_most_CZvFunctionMethod", "session");
const CZvTraceScopeDef kTraceAckError("framework_comm_most_CZvFunctionMethod", "handleAckError");
const CZvTraceScopeDef kTraceAckSend("framework_comm_most_CZvFunctionMethod", "sendAckMessage");
const CZvTraceScopeDef kTraceWriteAck("framework_comm_most_CZvFunctionMethod",
                                      "writeAndCheckAckParams");

// Highest counter value; OR-ing it into a key with counter 0 gives the last key a requester and
// sender handle group can have.
constexpr uint16_t kLastCounter = 0xFFFF;
// The counter fills the low 16 bits of a byRequesterKey, so shifting right by this leaves only the
// routing address and sender handle that identify a group.
constexpr int kCounterBits = 16;

// Requester, sender handle, counter: the sessions of one command's
// requester and sender handle lie together, by counter.
uint64_t byRequesterKey(uint16_t senderHandle, uint32_t routing, uint16_t counter) {
  // Sender handle and counter swap places against the handle layout, so these keys are not
  // handles: routing 0x00010002, sender handle 5, counter 3 give 0x0001000200050003.
  return (uint64_t{routing} << 32) | (uint64_t{senderHandle} << 16) | counter;
}

// Sender handle, requester, counter: the sessions of one sender handle lie
// together, in the order of their handles.
uint64_t bySenderHandleKey(uint16_t senderHandle, uint32_t routing, uint16_t counter) {
  // Sender handle in bits 48-63, routing in 16-47, counter in 0-15; sender handle 5, routing
  // 0x00010002, counter 3 give 0x0005000100020003.
  return (uint64_t{senderHandle} << 48) | (uint64_t{routing} << 16) | counter;
}

}  // namespace

CZvFunctionMethod::CZvFunctionMethod(uint16_t functionID, uint32_t availableOPTypes)
    : CZvFunctionBase(functionID, availableOPTypes),
      mOwnTimerHandling(new CZvMOSTDeviceMethodTimerHandling(*this, *this)) {
  // The timer handling is installed in the base before any message arrives, so readFromMessage,
  // handleTransmissionStatus and deleteSession reach it through getTimerHandling.
  setTimerHandling(mOwnTimerHandling.get());
}

// deleteSession removes the map entry it is given, so the loop always ends, and the timer handling
// is still installed while each ack timer is stopped.
CZvFunctionMethod::~CZvFunctionMethod() {
  while (!mSessions.empty()) deleteSession(mSessions.begin()->first);
  // Unregisters before mOwnTimerHandling frees the object, so the base keeps no pointer to it.
  setTimerHandling(nullptr);
}

// ---- commands -------------------------------------------------------------------

bool CZvFunctionMethod::readFromMessage(const CZvMOSTMessageData& message,
                                        uint32_t routingAddress) {
  checkThread();
  // The device's instance-any flag is copied before any reader runs, so the readers see it for
  // this message.
  if (CZvDeviceBase* device = getDevice()) setInstAnyReceived(device->getInstAnyReceived());
  const uint8_t opType = ZvMOSTMessageView::opType(message);
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  // An error report or failed transmission is recorded and handled, but no reader sees it; true
  // means the message was consumed.
  if (opType == ZvMOSTTypes::OPTYPE_ERROR || ZvMOSTTypes::isTransmissionFailure(ti)) {
    recordTransmissionStatus(ti, message.transmissionType);
    handleTransmissionStatus(message, routingAddress);
    return true;
  }
  recordTransmissionStatus(ti, message.transmissionType);
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  uint64_t handle = kNoSession;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_START:
      readSTARTMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_ABORT:
      readABORTMessage(payload, routingAddress);
      // The timer handling learns of the Abort only after the reader has processed it.
      if (getTimerHandling() != nullptr) getTimerHandling()->handleRead(opType);
      return true;
    case ZvMOSTTypes::OPTYPE_STARTRESULT:
      // Processing reports start when the command is taken (readUnacknowledged).
      readSTARTRESULTMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_STARTRESULTACK:
      // The acknowledged readers return the new session's handle, or kNoSession when no session
      // came of the command.
      handle = readSTARTRESULTACKMessage(payload, routingAddress);
      break;
    case ZvMOSTTypes::OPTYPE_ABORTACK:
      handle = readABORTACKMessage(payload, routingAddress);
      break;
    case ZvMOSTTypes::OPTYPE_STARTACK:
      handle = readSTARTACKMessage(payload, routingAddress);
      break;
    default:
      if (ZvMOSTTypes::isCommand(opType)) {
        // Only commands get an Error; other unknown types end with false and no answer.
        handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, opType, routingAddress);
      }
      // A report that is no failure of ours is nobody's command: answering
      // it could start an endless exchange between two FBlocks.
      return false;
  }
  // A session's ProcessingAck reports start when its StartResultAck is taken
  // (readOpeningAck); one answered with ErrorAck gets none.
  if (handle == kNoSession) {
    // The command's own sender handle could not be read, so the ErrorAck carries
    // kUnreadableSenderHandle.
    handleAckError(kUnreadableSenderHandle, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream(),
                   routingAddress);
  }
  return true;
}

void CZvFunctionMethod::handleTransmissionStatus(const CZvMOSTMessageData& message,
                                                 uint32_t routingAddress) {
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  const CZvTraceScope trace(kTraceRead);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("transmission status event: 0x%x is send for function: 0x%x",
                               static_cast<unsigned>(ti), getFunctionID());
  }
  if (ZvMOSTMessageView::opType(message) != ZvMOSTTypes::OPTYPE_ERROR &&
      getTimerHandling() != nullptr) {
    // The retry check takes a copy it may change; when it schedules a retry, no event or error
    // follows.
    CZvMOSTMessageData copy = message;
    if (getTimerHandling()->checkTransmissionRetry(copy)) return;
  }
  // Unacknowledged event, reached only when no retry was scheduled.
  sendMethodEvent(CZvDeviceInfoData::REASON_ERROR_TRANSMISSION_CONTROL, routingAddress, kNoSession);
  if (ZvMOSTMessageView::opType(message) == ZvMOSTTypes::OPTYPE_ERROR ||
      ZvMOSTTypes::isTransmissionFailureError(ti)) {
    // The local transmission failure is recorded first, so handleInternalError reports it.
    setRecordedError(ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE, CZvByteStream());
    handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
  }
}

void CZvFunctionMethod::sendMethodEvent(CZvDeviceInfoData::Reason reason, uint32_t routingAddress,
                                        uint64_t handle) {
  CZvDeviceInfoData data = makeEvent(reason, routingAddress);
  data.session = handle;
  sendDeviceInfoEvents(data);
}

bool CZvFunctionMethod::paramsAreValid(const CZvParameterContainer& list) const {
  for (const CZvParameterBase* parameter : list) {
    // A null entry counts as invalid; an empty list is valid.
    if (parameter == nullptr || !parameter->validateData()) return false;
  }
  return true;
}

// ---- sessions -----------------------------------------------------------------------

uint64_t CZvFunctionMethod::createSessionHandle(uint16_t senderHandle, uint32_t routingAddress,
                                                bool unique) const {
  // With existing counters {2, 7}, unique gives 8 and not unique gives 2, whose handle is taken,
  // so addSession then reports that the session exists.
  const uint16_t counter = unique ? createUniqueCounter(senderHandle, routingAddress)
                                  : findLowestCounter(senderHandle, routingAddress);
  return createHandle(senderHandle, routingAddress, counter);
}

uint16_t CZvFunctionMethod::createUniqueCounter(uint16_t senderHandle,
                                                uint32_t routingAddress) const {
  const uint64_t first = byRequesterKey(senderHandle, routingAddress, 0);
  // upper_bound of the group's highest possible key lands just past the group, so its predecessor
  // is the group's highest counter if the group has any; counters {0, 1, 4} give 5, and gaps are
  // not reused.
  auto past = mByRequester.upper_bound(first | kLastCounter);
  if (past == mByRequester.begin()) return 0;
  const uint64_t highest = *std::prev(past);
  // None of this requester and sender handle.
  if ((highest >> kCounterBits) != (first >> kCounterBits)) return 0;
  // The counter space is used up: start again at 0 (addSession then tells
  // the application when that session still exists).
  const uint16_t counter = static_cast<uint16_t>(highest);
  return counter == kLastCounter ? 0 : static_cast<uint16_t>(counter + 1);
}

uint16_t CZvFunctionMethod::findLowestCounter(uint16_t senderHandle,
                                              uint32_t routingAddress) const {
  const uint64_t first = byRequesterKey(senderHandle, routingAddress, 0);
  auto it = mByRequester.lower_bound(first);
  // lower_bound with counter 0 lands on the group's lowest counter, or on another group or the end
  // when the group is empty.
  if (it == mByRequester.end() || (*it >> kCounterBits) != (first >> kCounterBits)) return 0;
  return static_cast<uint16_t>(*it);
}

std::vector<uint64_t> CZvFunctionMethod::getSessionsOf(uint16_t senderHandle,
                                                       uint32_t routingAddress) const {
  std::vector<uint64_t> handles;
  const uint64_t first = byRequesterKey(senderHandle, routingAddress, 0);
  // The walk stops at the first key whose routing and sender handle differ, so the handles come
  // out by ascending counter.
  for (auto it = mByRequester.lower_bound(first);
       it != mByRequester.end() && (*it >> kCounterBits) == (first >> kCounterBits); ++it) {
    handles.push_back(createHandle(senderHandle, routingAddress, static_cast<uint16_t>(*it)));
  }
  return handles;
}

bool CZvFunctionMethod::addSession(uint64_t handle) {
  // A duplicate handle changes nothing and only raises an event.
  if (mSessions.count(handle) != 0) {
    sendMethodEvent(CZvDeviceInfoData::REASON_ERROR_SESSION_EXISTS, routingOf(handle), handle);
    return false;
  }
  // The map and both key sets change together, so every session keeps exactly one key in each set;
  // the session is already in the map when InitializeSession fills it.
  tSession& session = *(mSessions[handle] = std::make_unique<tSession>());
  mByRequester.insert(byRequesterKey(senderHandleOf(handle), routingOf(handle), counterOf(handle)));
  mBySenderHandle.insert(
      bySenderHandleKey(senderHandleOf(handle), routingOf(handle), counterOf(handle)));
  InitializeSession(session);
  return true;
}

CZvFunctionMethod::tSession* CZvFunctionMethod::getSession(uint64_t handle) const {
  auto it = mSessions.find(handle);
  return it != mSessions.end() ? it->second.get() : nullptr;
}

uint64_t CZvFunctionMethod::findSessionBySenderHandle(uint16_t senderHandle) const {
  // The smallest key with this sender handle; the top 16 bits show whether any session has it.
  auto it = mBySenderHandle.lower_bound(bySenderHandleKey(senderHandle, 0, 0));
  if (it == mBySenderHandle.end() || (*it >> 48) != senderHandle) return kNoSession;
  // Routing is rebuilt from bits 16-47 and the counter from bits 0-15, so the key above gives back
  // the handle 0x0001000200030005.
  return createHandle(senderHandle, static_cast<uint32_t>(*it >> 16), static_cast<uint16_t>(*it));
}

CZvFunctionMethod::tSession* CZvFunctionMethod::getSessionBySenderHandle(
    uint16_t senderHandle) const {
  const uint64_t handle = findSessionBySenderHandle(senderHandle);
  return handle == kNoSession ? nullptr : getSession(handle);
}

CZvFunctionMethod::tSession* CZvFunctionMethod::getSessionByOpType(
    const CZvParameterContainer& list, uint64_t& handle) const {
  // Lists are matched by address, not by content; ownedParams is not searched, and the cost grows
  // with the number of sessions.
  for (const auto& entry : mSessions) {
    const tSession& session = *entry.second;
    for (const CZvParameterContainer* own :
         {&session.startAckParams, &session.startResultAckParams, &session.abortAckParams,
          &session.resultAckParams, &session.extraParams}) {
      if (own != &list) continue;
      handle = entry.first;
      return entry.second.get();
    }
  }
  handle = kNoSession;
  return nullptr;
}

bool CZvFunctionMethod::deleteSession(uint64_t handle) {
  auto it = mSessions.find(handle);
  if (it == mSessions.end()) return false;
  // The ack timer is stopped before the session is freed.
  if (getTimerHandling() != nullptr) getTimerHandling()->stopAck(handle);
  // The session deletes its owned parameters itself; a null entry asserts and is skipped.
  for (CZvParameterBase* parameter : it->second->ownedParams) {
    if (parameter == nullptr) {
      doCheapAssert(__LINE__, "CZvFunctionMethod");
      continue;
    }
    delete parameter;
  }
  it->second->ownedParams.clear();
  // handle is a copy, so the key set entries can still be computed after the map node and its
  // session are gone.
  mSessions.erase(it);
  mByRequester.erase(byRequesterKey(senderHandleOf(handle), routingOf(handle), counterOf(handle)));
  mBySenderHandle.erase(
      bySenderHandleKey(senderHandleOf(handle), routingOf(handle), counterOf(handle)));
  return true;
}

void CZvFunctionMethod::setErrorCode(uint64_t handle, uint8_t code) {
  tSession* session = getSession(handle);
  if (session == nullptr) {
    // A missing session only warns; nothing is recorded.
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("no session available, function: 0x%x, session: %llu",
                              getFunctionID(), static_cast<unsigned long long>(handle));
    return;
  }
  session->sessionErrorCode = code;
  session->sessionErrorSet = true;
}

void CZvFunctionMethod::setErrorInfo(uint64_t handle, const CZvByteStream& info) {
  tSession* session = getSession(handle);
  if (session == nullptr) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("no session available, function: 0x%x, session: %llu",
                              getFunctionID(), static_cast<unsigned long long>(handle));
    return;
  }
  session->sessionErrorInfo = info;
  // Rewound so that the stored copy is read from its start when the ErrorAck is built.
  session->sessionErrorInfo.rewind();
  session->sessionErrorSet = true;
}

void CZvFunctionMethod::setAckRoutingAddress(uint64_t handle, uint32_t routingAddress) {
  tSession* session = getSession(handle);
  if (session == nullptr) {
    // Unlike the error setters, a missing session raises an event instead of a warning.
    sendMethodEvent(CZvDeviceInfoData::REASON_ERROR_INVALID_SESSION, routingOf(handle), handle);
    return;
  }
  session->ackRoutingAddress = routingAddress;
}

void CZvFunctionMethod::resetAckProtocols(uint64_t handle) {
  // Here it only checks that the session exists and warns when it does not.
  if (getSession(handle) == nullptr) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("session %llu not available in function: 0x%x ",
                              static_cast<unsigned long long>(handle), getFunctionID());
  }
}

bool CZvFunctionMethod::isAutoProcessingOn() const {
  // The virtual switch is asked first; the device's setting counts only when it is off.
  if (isAutoProcessing()) return true;
  const CZvDeviceBase* device = getDevice();
  return device != nullptr && device->isAutoSendProcessing();
}

uint32_t CZvFunctionMethod::getProcessingFirstInterval() const {
  // The configuration's time-outs apply until setProcessingIntervals is called.
  return mProcessingIntervalsSet ? mProcessingFirstMs
                                 : ZvSystemConfig::getMOSTConfig().getSendProcessingTimeOut();
}

uint32_t CZvFunctionMethod::getProcessingRepeatInterval() const {
  return mProcessingIntervalsSet ? mProcessingRepeatMs
                                 : ZvSystemConfig::getMOSTConfig().getSendProcessing2TimeOut();
}

// ---- answers --------------------------------------------------------------------------

void CZvFunctionMethod::sendProcessing() {
  // Nothing is sent without a pending requester's routing address or a device.
  if (!isRoutingSet() || getDevice() == nullptr) return;
  const uint32_t routing = getRoutingAddress();
  // Empty payload, sent as control with no tx control.
  postTo(ZvMOSTTypes::getDeviceId(routing), getDevice()->getInstID(),
         ZvMOSTTypes::OPTYPE_PROCESSING, CZvByteStream(), getDevice()->getReturnAdressId(routing),
         DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE, false);
}

void CZvFunctionMethod::sendProcessingAck(uint64_t handle) {
  if (getSession(handle) == nullptr) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("no session available, function: 0x%x, session: %llu",
                              getFunctionID(), static_cast<unsigned long long>(handle));
    return;
  }
  CZvByteStream payload;
  // The payload is just the two-byte big-endian sender handle; sendAckMessage checks the session
  // again.
  payload.writeU16BE(senderHandleOf(handle));
  sendAckMessage(handle, payload, ZvMOSTTypes::OPTYPE_PROCESSINGACK);
}

void CZvFunctionMethod::handleAckError(uint16_t senderHandle, uint8_t code,
                                       const CZvByteStream& info, uint32_t routingAddress) {
  // A command received as broadcast gets no ErrorAck; the flag is cleared so the next message is
  // judged on its own.
  if (getReceivedAsBroadcast()) {
    setReceivedAsBroadcast(false);
    return;
  }
  if (getDevice() == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionMethod");
    return;
  }
  CZvByteStream payload;
  // Sender handle 0x0102, code 0x03 and empty info give the payload bytes 01 02 03.
  payload.writeU16BE(senderHandle);
  payload.writeU8(code);
  payload.write(info.getData(), info.getSize());
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), getDevice()->getInstID(),
         ZvMOSTTypes::OPTYPE_ERRORACK, payload, getDevice()->getReturnAdressId(routingAddress),
         DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE, false);
}

void CZvFunctionMethod::handleAckError(uint64_t handle) {
  const CZvTraceScope trace(kTraceAckError);
  tSession* session = getSession(handle);
  if (session == nullptr) {
    trace.sendFormattedWarning("no session available, function: 0x%x, session: %llu",
                               getFunctionID(), static_cast<unsigned long long>(handle));
    return;
  }
  // Sends the code and info recorded by setErrorCode and setErrorInfo, or 0 and an empty stream if
  // none were set.
  handleAckError(senderHandleOf(handle), session->sessionErrorCode, session->sessionErrorInfo,
                 routingOf(handle));
  // Cleared even when the broadcast case sent nothing.
  session->sessionErrorSet = false;
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("error is send for function: 0x%x, session: %llu, errorcode: 0x%x",
                               getFunctionID(), static_cast<unsigned long long>(handle),
                               session->sessionErrorCode);
  }
}

bool CZvFunctionMethod::writeAndCheckAckParams(uint64_t handle, CZvByteStream& stream,
                                               const CZvParameterContainer& list) {
  // The sender handle is written first and stays in the stream when the parameter write fails.
  stream.writeU16BE(senderHandleOf(handle));
  // ResultAck is passed as the operation type for every list.
  if (!writeAndCheckParams(stream, list, ZvMOSTTypes::OPTYPE_RESULTACK)) {
    CZvTraceScope(kTraceWriteAck)
        .sendFormattedWarning("method: 0x%x error on writing", getFunctionID());
    return false;
  }
  return true;
}

void CZvFunctionMethod::sendAckMessage(uint64_t handle, const CZvByteStream& payload,
                                       uint8_t opType) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionMethod");
    return;
  }
  // A missing session raises an event, and nothing is sent.
  if (getSession(handle) == nullptr) {
    sendMethodEvent(CZvDeviceInfoData::REASON_ERROR_INVALID_SESSION, routingOf(handle), handle);
    return;
  }
  const uint32_t routing = routingOf(handle);
  // Addressed by the routing inside the handle, with this function's transmission type and tx
  // control, where Processing and ErrorAck use fixed control values.
  postTo(ZvMOSTTypes::getDeviceId(routing), device->getInstID(), opType, payload,
         device->getReturnAdressId(routing), getTransmissionType(), getTxControl(), false);
  const CZvTraceScope trace(kTraceAckSend);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("send message to device context: 0x%x, function: 0x%x", routing,
                               getFunctionID());
  }
}

// ---- net-off ------------------------------------------------------------------------------

void CZvFunctionMethod::netOff(int32_t request, uint16_t /*devCtrl*/, uint16_t devID) {
  // An external clean-up hits every external device ID; otherwise only devID is hit. devCtrl is
  // not used.
  const bool external = request == DSYSMOSTServer::CLEANUP_EXTERNAL;
  auto affected = [&](uint32_t routing) {
    const uint16_t id = ZvMOSTTypes::getDeviceId(routing);
    return external ? ZvMOSTTypes::isExternal(id) : id == devID;
  };
  // The pending requester of an unacknowledged command is gone: nothing
  // more may be sent to it.
  if (isRoutingSet() && affected(getRoutingAddress())) {
    // Processing to the pending requester stops, and its routing is cleared so sendProcessing
    // sends nothing more.
    mOwnTimerHandling->stopProcessing();
    clearRoutingSet();
  }
  // Walks backwards because deleteSession invalidates the iterator, which is then placed again
  // from the deleted handle.
  for (auto it = mSessions.end(); it != mSessions.begin();) {
    --it;
    const uint64_t handle = it->first;
    if (affected(routingOf(handle))) {
      deleteSession(handle);
      // With handles {A, B, C}, deleting B gives upper_bound C, and the next decrement moves to A,
      // so no session is skipped or visited twice.
      it = mSessions.upper_bound(handle);
    }
  }
}
