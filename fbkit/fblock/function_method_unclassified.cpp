/*
 * Handles the six method commands and the four answers of a method whose commands and answers
 * carry parameter lists. Start, StartResult and Abort go through readUnacknowledged and use the
 * method's own lists. StartAck and StartResultAck first split off the sender handle, open a
 * session and then use that session's lists; AbortAck looks up sessions that already exist. Every
 * path runs validateStream over the whole payload before readFromStream, so parameters change only
 * for a payload that fits completely. A taken unacknowledged command stores the routing address,
 * which send(Result/Error) needs and then clears; sendAck answers a session and then drops it
 * unless sessions are held.
 */
#include "fbkit/fblock/function_method_unclassified.h"

#include <algorithm>
#include <vector>

#include "fbkit/client/most_types.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionMethodUnclassified", "read");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvFunctionMethodUnclassified", "send");

// Parameter positions beyond one byte cannot be told; 0 says "unknown".
constexpr uint32_t kLastTellablePosition = 253;

// Builds the info of an OpType-not-available ErrorAck, which is the single byte of the refused
// optype.
CZvByteStream oneByte(uint8_t value) {
  CZvByteStream s;
  s.writeU8(value);
  return s;
}

// The trace of an unreadable sender handle. The StartResultAck text keeps
// its spelling: trace filters and log readers match these texts.
constexpr const char* kNoSenderHandle = "couldn't read senderhandle";
constexpr const char* kNoSenderHandleStartResultAck = "couldn'r read senderhandle";

// The payload after the sender handle, or false (traced with failureText)
// when there is no handle.
bool splitSenderHandle(const CZvByteStream& payload, uint16_t& senderHandle, CZvByteStream& rest,
                       const char* failureText = kNoSenderHandle) {
  // The handle is read through a separate stream object over the payload's bytes, starting at the
  // first byte.
  CZvByteStream stream(payload.getData(), payload.getSize());
  // The handle is two bytes, big-endian, so a payload shorter than two bytes fails here.
  if (!stream.readU16BE(senderHandle)) {
    CZvTraceScope(kTraceRead).sendMessage(failureText);
    return false;
  }
  // rest is every byte after the handle. For example, a 5-byte payload leaves 3 bytes; a 2-byte
  // payload leaves an empty rest, which only a list with no parameters accepts.
  rest = CZvByteStream(payload.getData() + stream.getReadPosition(), stream.getRemaining());
  return true;
}

}  // namespace

CZvFunctionMethodUnclassified::CZvFunctionMethodUnclassified(uint16_t functionID,
                                                             uint32_t availableOPTypes)
    : CZvFunctionMethod(functionID, availableOPTypes) {}

// ---- parameters -----------------------------------------------------------------------

bool CZvFunctionMethodUnclassified::validateStream(const CZvByteStream& payload,
                                                   const CZvParameterContainer& list, uint8_t& code,
                                                   CZvByteStream& info) const {
  // Each parameter's validateStream advances this local stream, so parameter n is checked at the
  // bytes left after parameters 1..n-1.
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint32_t number = 0;
  for (CZvParameterBase* parameter : list) {
    // number is the 1-based parameter position that the error info reports.
    ++number;
    const uint32_t start = stream.getReadPosition();
    // A null entry counts as a failed parameter and, having no error of its own, is answered as a
    // wrong parameter.
    if (parameter != nullptr && parameter->validateStream(&stream)) continue;
    CZvTraceScope(kTraceRead)
        .sendFormattedMessage("error validating param: %d in function: 0x%X",
                              static_cast<int>(number), getFunctionID());
    // info is cleared so that nothing the caller passed in leaks into the error.
    info.clear();
    if (parameter != nullptr && parameter->getError() == CZvParameterBase::ERROR_END_OF_STREAM) {
      // The payload ended inside the parameter: a length error, as for
      // properties, not a wrong value.
      code = ZvMOSTTypes::ERROR_INVALID_LENGTH;
      return false;
    }
    code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
    // info is the failed position, then the bytes that parameter consumed. For example, if
    // parameter 3 starts at offset 4 and stops at offset 6, info is 3 followed by bytes 4 and 5;
    // position 300 is sent as 0.
    info.writeU8(number <= kLastTellablePosition ? static_cast<uint8_t>(number) : 0);
    // end is clamped between start and the payload size, so a read position that moved backwards
    // gives no bytes and one past the end gives only the bytes that exist.
    const uint32_t end =
        std::min<uint32_t>(std::max(stream.getReadPosition(), start), payload.getSize());
    info.write(payload.getData() + start, end - std::min(start, end));
    return false;
  }
  // Every parameter fitted but bytes are left over, so this is a length error with empty info.
  // With an empty list, any non-empty payload ends here.
  if (stream.getRemaining() != 0) {
    info.clear();
    code = ZvMOSTTypes::ERROR_INVALID_LENGTH;
    return false;
  }
  return true;
}

void CZvFunctionMethodUnclassified::readFromStream(const CZvByteStream& payload,
                                                   const CZvParameterContainer& list) const {
  // This is the second pass. Every caller here has already passed validateStream for the same list
  // and bytes, so a failure is only traced and never answered.
  CZvByteStream stream(payload.getData(), payload.getSize());
  int number = 0;
  for (CZvParameterBase* parameter : list) {
    ++number;
    if (!parameter->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) {
      CZvTraceScope(kTraceRead)
          .sendFormattedWarning("error reading parameter %d in function: 0x%x", number,
                                getFunctionID());
    }
  }
}

// ---- unacknowledged commands ------------------------------------------------------------

void CZvFunctionMethodUnclassified::readUnacknowledged(uint8_t opType,
                                                       const CZvParameterContainer& list,
                                                       CZvDeviceInfoData::Reason reason,
                                                       const CZvByteStream& payload,
                                                       uint32_t routingAddress) {
  // The optype is checked before the payload is looked at, so a disabled command is refused even
  // when its payload is malformed.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    handleOpTypeNotAvailable(opType, routingAddress);
    return;
  }
  uint8_t code = 0;
  CZvByteStream info;
  // A rejected payload is answered with the error code and info that validateStream built; no
  // parameter has been read at that point.
  if (!validateStream(payload, list, code, info)) {
    handleCommandError(code, info, routingAddress, opType, &payload);
    return;
  }
  readFromStream(payload, list);
  // The routing address marks the requester as pending; send(Result) and send(Error) answer only
  // while it is set.
  setRoutingAddress(routingAddress);
  sendMethodEvent(reason, routingAddress, kNoSession);
  // Only a StartResult that was taken is processing; one the framework
  // refused has had its final answer.
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULT && getTimerHandling() != nullptr) {
    getTimerHandling()->handleRead(opType);
  }
}

void CZvFunctionMethodUnclassified::readSTARTMessage(const CZvByteStream& payload,
                                                     uint32_t routingAddress) {
  readUnacknowledged(ZvMOSTTypes::OPTYPE_START, getStartParams(), CZvDeviceInfoData::REASON_START,
                     payload, routingAddress);
}

void CZvFunctionMethodUnclassified::readSTARTRESULTMessage(const CZvByteStream& payload,
                                                           uint32_t routingAddress) {
  // StartResult is refused with NOT_AVAILABLE only when it is enabled but nothing observes the
  // method. A disabled StartResult falls through, and readUnacknowledged answers
  // OpType-not-available.
  if (isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULT)) &&
      getObservers().empty()) {
    // Nobody could ever send the Result.
    handleError(ZvMOSTTypes::ERROR_NOT_AVAILABLE, CZvByteStream(), routingAddress);
    return;
  }
  readUnacknowledged(ZvMOSTTypes::OPTYPE_STARTRESULT, getStartResultParams(),
                     CZvDeviceInfoData::REASON_STARTRESULT, payload, routingAddress);
}

void CZvFunctionMethodUnclassified::readABORTMessage(const CZvByteStream& payload,
                                                     uint32_t routingAddress) {
  readUnacknowledged(ZvMOSTTypes::OPTYPE_ABORT, getAbortParams(), CZvDeviceInfoData::REASON_ABORT,
                     payload, routingAddress);
}

// ---- acknowledged commands ----------------------------------------------------------------

uint64_t CZvFunctionMethodUnclassified::readOpeningAck(uint8_t opType,
                                                       CZvParameterContainer tSession::*list,
                                                       CZvDeviceInfoData::Reason reason,
                                                       const CZvByteStream& payload,
                                                       uint32_t routingAddress) {
  uint16_t senderHandle = 0;
  CZvByteStream rest;
  const bool startResultAck = opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK;
  // Without a sender handle no ErrorAck can be addressed, so the command is dropped and kNoSession
  // returned.
  if (!splitSenderHandle(payload, senderHandle, rest,
                         startResultAck ? kNoSenderHandleStartResultAck : kNoSenderHandle)) {
    return kNoSession;
  }
  // The handle is built before the optype check so that even a refused command returns a value
  // naming its requester.
  const uint64_t handle = createSessionHandle(senderHandle, routingAddress, true);
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    // The ErrorAck goes out by sender handle, because no session exists yet; its info is the
    // refused optype byte.
    handleAckError(senderHandle, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, oneByte(opType),
                   routingAddress);
    return handle;
  }
  // When the session cannot be added, there is only a warning. The requester gets no answer, but
  // the handle is still returned.
  if (!addSession(handle)) {
    CZvTraceScope(kTraceRead)
        .sendFormattedWarning("session %llu could not be created for function: 0x%x",
                              static_cast<unsigned long long>(handle), getFunctionID());
    return handle;
  }
  // The session was just added, so the lookup is expected to find it.
  tSession& session = *getSession(handle);
  // A StartResultAck nobody observes is answered through the session's error state.
  // sendAck(ErrorAck) then deletes the session unless sessions are held.
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK && getObservers().empty()) {
    setErrorCode(handle, ZvMOSTTypes::ERROR_NOT_AVAILABLE);
    sendAck(handle, ZvMOSTTypes::OPTYPE_ERRORACK);
    return handle;
  }
  uint8_t code = 0;
  CZvByteStream info;
  // The session list is chosen through the member pointer: startAckParams or startResultAckParams.
  // Validation runs on the bytes after the handle.
  if (!validateStream(rest, session.*list, code, info)) {
    setErrorCode(handle, code);
    setErrorInfo(handle, info);
    sendAck(handle, ZvMOSTTypes::OPTYPE_ERRORACK);
    return handle;
  }
  readFromStream(rest, session.*list);
  CZvTraceScope(kTraceRead)
      .sendMessage(startResultAck ? "reading data for startresultack message was ok"
                                  : "reading data for startack message was ok");
  // The event carries the session handle, which the application passes back to sendAck.
  sendMethodEvent(reason, routingAddress, handle);
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK && getTimerHandling() != nullptr) {
    getTimerHandling()->handleReadAck(opType, &session, handle);
  }
  return handle;
}

uint64_t CZvFunctionMethodUnclassified::readSTARTACKMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  return readOpeningAck(ZvMOSTTypes::OPTYPE_STARTACK, &tSession::startAckParams,
                        CZvDeviceInfoData::REASON_STARTACK, payload, routingAddress);
}

uint64_t CZvFunctionMethodUnclassified::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                  uint32_t routingAddress) {
  return readOpeningAck(ZvMOSTTypes::OPTYPE_STARTRESULTACK, &tSession::startResultAckParams,
                        CZvDeviceInfoData::REASON_STARTRESULTACK, payload, routingAddress);
}

bool CZvFunctionMethodUnclassified::readAbortAckParams(uint64_t handle,
                                                       const CZvByteStream& payload) {
  // The handle comes from getSessionsOf or findSessionBySenderHandle, so it names an existing
  // session.
  tSession& session = *getSession(handle);
  uint8_t code = 0;
  CZvByteStream info;
  // A bad payload is stored as the session's error and answered with an ErrorAck, and false tells
  // the caller to skip the event.
  if (!validateStream(payload, session.abortAckParams, code, info)) {
    setErrorCode(handle, code);
    setErrorInfo(handle, info);
    handleAckError(handle);
    return false;
  }
  readFromStream(payload, session.abortAckParams);
  if (getTimerHandling() != nullptr)
    getTimerHandling()->handleReadAck(ZvMOSTTypes::OPTYPE_ABORTACK, &session, handle);
  return true;
}

uint64_t CZvFunctionMethodUnclassified::readABORTACKMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  uint16_t senderHandle = 0;
  CZvByteStream rest;
  // An AbortAck without a sender handle is dropped silently.
  if (!splitSenderHandle(payload, senderHandle, rest)) return kNoSession;
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORTACK))) {
    handleAckError(senderHandle, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                   oneByte(ZvMOSTTypes::OPTYPE_ABORTACK), routingAddress);
    // Here the sender handle itself is returned, widened; no session handle exists for a refused
    // optype.
    return uint64_t{senderHandle};
  }
  const CZvTraceScope trace(kTraceRead);
  // Each session of this requester is validated and read on its own from the same rest bytes, and
  // each one that succeeds gets its own event.
  const std::vector<uint64_t> matching = getSessionsOf(senderHandle, routingAddress);
  for (uint64_t handle : matching) {
    if (!readAbortAckParams(handle, rest)) continue;
    trace.sendMessage("method was found and can be aborted");
    sendMethodEvent(CZvDeviceInfoData::REASON_ABORTACK, routingAddress, handle);
  }
  // The last matching handle is returned whether or not its parameters were accepted.
  if (!matching.empty()) return matching.back();

  trace.sendMessage("wrong session id send, try to find it by senderhandle");
  // The fallback ignores the routing address and matches the sender handle alone.
  const uint64_t found = findSessionBySenderHandle(senderHandle);
  if (found == kNoSession) {
    trace.sendWarning("session wasn't found, sending error method aborted anyway");
  } else if (readAbortAckParams(found, rest)) {
    // The session was opened by another requester address of the same
    // application; it is told once, with the session's own handle.
    sendMethodEvent(CZvDeviceInfoData::REASON_ABORTACK, routingOf(found), found);
  } else {
    return found;
  }
  // The requester is told METHOD_ABORTED in two cases: when no session was found, and when a
  // session found by sender handle was aborted under its own routing. A found session whose
  // parameters failed returned earlier, because its ErrorAck was already sent.
  handleAckError(senderHandle, ZvMOSTTypes::ERROR_METHOD_ABORTED, CZvByteStream(), routingAddress);
  return found == kNoSession ? uint64_t{senderHandle} : found;
}

// ---- answers ----------------------------------------------------------------------------------

bool CZvFunctionMethodUnclassified::send(uint8_t opType) {
  checkThread();
  const bool broadcast = isBroadcastSend();
  // A broadcast Result is only attempted while communication is up; an addressed one does not
  // check this.
  if (broadcast && !isCommunicationOk()) return false;
  if (opType == ZvMOSTTypes::OPTYPE_RESULT) {
    // Availability and parameter validity are checked before any payload is written.
    if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULT)) ||
        !paramsAreValid(getResultParams())) {
      return false;
    }
    CZvByteStream payload;
    if (!writeAndCheckParams(payload, getResultParams(), ZvMOSTTypes::OPTYPE_RESULT)) return false;
    // With no pending requester and no broadcast, nothing is sent, yet true is returned because
    // the parameters were valid.
    if (isRoutingSet() || broadcast) {
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_RESULT);
      sendMessage(payload, ZvMOSTTypes::OPTYPE_RESULT, true);
      // Clearing the routing means a second Result needs a new command first.
      clearRoutingSet();
      if (getTimerHandling() != nullptr) getTimerHandling()->handleSend(ZvMOSTTypes::OPTYPE_RESULT);
    }
    return true;
  }
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error needs both a stored error and a pending requester, and both flags are cleared after
    // it is sent.
    if (!isErrorSet() || !isRoutingSet()) return false;
    handleError(getErrorCode(), getErrorInfo(), getRoutingAddress());
    clearRoutingSet();
    clearErrorSet();
    if (getTimerHandling() != nullptr) getTimerHandling()->handleSend(ZvMOSTTypes::OPTYPE_ERROR);
    return true;
  }
  // Other method report optypes return false quietly; only non-report optypes assert and trace.
  if (!ZvMOSTTypes::isMethodReport(opType)) {
    doAssert(__LINE__, "CZvFunctionMethodUnclassified", "wrong optype for send");
    CZvTraceScope(kTraceSend).sendFormattedError("wrong optype for send: %u", opType);
  }
  return false;
}

bool CZvFunctionMethodUnclassified::sendAck(uint64_t handle, uint8_t opType) {
  checkThread();
  // session is null when the handle is unknown or the session was already deleted.
  tSession* session = getSession(handle);
  if (opType == ZvMOSTTypes::OPTYPE_ERRORACK) {
    // An ErrorAck needs a session whose error was set, for example by readOpeningAck or
    // readAbortAckParams.
    if (session == nullptr || !session->sessionErrorSet) return false;
    handleAckError(handle);
    if (getTimerHandling() != nullptr) {
      getTimerHandling()->handleSendAck(ZvMOSTTypes::OPTYPE_ERRORACK, session, handle);
    }
    if (!isHoldSession()) deleteSession(handle);
    return true;
  }
  if (opType == ZvMOSTTypes::OPTYPE_RESULTACK) {
    if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK))) return false;
    // A ResultAck to a missing session becomes an invalid-session event for the application;
    // nothing goes to the bus.
    if (session == nullptr) {
      sendMethodEvent(CZvDeviceInfoData::REASON_ERROR_INVALID_SESSION, routingOf(handle), handle);
      return false;
    }
    CZvByteStream payload;
    // If the parameters cannot be written, false is returned and the session stays open for
    // another try.
    if (!writeAndCheckAckParams(handle, payload, session->resultAckParams)) return false;
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_RESULTACK);
    sendAckMessage(handle, payload, ZvMOSTTypes::OPTYPE_RESULTACK);
    if (getTimerHandling() != nullptr) {
      getTimerHandling()->handleSendAck(ZvMOSTTypes::OPTYPE_RESULTACK, session, handle);
    }
    if (!isHoldSession()) deleteSession(handle);
    return true;
  }
  if (!ZvMOSTTypes::isMethodReport(opType)) {
    doAssert(__LINE__, "CZvFunctionMethodUnclassified", "wrong optype for sendack");
    CZvTraceScope(kTraceSend).sendFormattedError("wrong optype for sendack: %u", opType);
  }
  return false;
}
