/*
 * Implements the controller side of a MOST method function: it sends Start, Abort and StartResult
 * commands and their acknowledged variants, and reads the answers that come back. Acknowledged
 * commands run in sessions kept in mSessions, keyed by a 16-bit handle built from the logical
 * device's IDs and a rolling counter; each session holds its state, its error data and its
 * parameter lists, and owns the parameters in ownedParams. Sending goes through sendCommand or
 * sendAckCommand, which check the op type, let the subclass check and write the parameters, send,
 * and pass the message to mMethodTiming for supervision. readFromMessage sorts incoming messages
 * by op type and calls the read hooks, which raise logical-device info events.
 * CZvLogFuncMethodTrigger sends nothing beyond the handle, while CZvLogFuncMethodUnclassified
 * writes and reads its parameter lists.
 */
#include "fbkit/controller/log_func_method.h"

#include "fbkit/client/most_config.h"
#include "fbkit/controller/most_error_handler.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTrace("framework_comm_most_CZvLogFuncMethod", "readFromMessage");
// Where the original sources raised "wrong optype for send"; kept so that
// the assertion reads the same.
constexpr int kTriggerSendLine = 168;
constexpr int kTriggerSendAckLine = 263;
constexpr int kUnclassifiedSendLine = 320;
constexpr int kUnclassifiedSendAckLine = 421;
// The op-type argument that every parameter stream call in this file passes.
constexpr uint8_t kAnyOpType = 255;
// Width of the big-endian session handle that starts each acknowledged message;
// readRESULTACKMessage skips this many bytes after rewinding.
constexpr uint8_t kHandleBytes = 2;
}  // namespace

using R = CZvLogDevInfoData;

// mWaitForAbort is read once from the system MOST configuration when the function is built. The
// timing object is built over this function and handed to the base through setTimerHandling, and
// mMethodTiming keeps its own pointer for the session calls below.
CZvLogFuncMethod::CZvLogFuncMethod(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncBase(config), mWaitForAbort(ZvSystemConfig::getMOSTConfig().getWaitForAbort()) {
  mMethodTiming = new CZvMOSTLogDevMethodTimerHandling(*this);
  setTimerHandling(mMethodTiming);
}

// Deletes sessions from the highest handle down through deleteSession, so each session's owned
// parameters are freed and the timing object hears of every removal.
CZvLogFuncMethod::~CZvLogFuncMethod() {
  while (!mSessions.empty()) deleteSession(std::prev(mSessions.end())->first);
}

// --- Sessions -----------------------------------------------------------------

uint16_t CZvLogFuncMethod::createUniqueSessionHandle() {
  // Without a logical device there are no IDs to build a handle from.
  if (mLogDev == nullptr) return kNoHandle;
  // The counter runs up to kLastCounter and then starts again at 1.
  if (++mSessionCounter > kLastCounter) mSessionCounter = 1;
  // The top two bits of the internal device ID, seven bits of the client ID shifted to bits 7 to
  // 13, and the counter in the low bits: device ID 0x4123, client ID 5 and counter 3 give 0x4000 |
  // 0x0280 | 3 = 0x4283.
  return static_cast<uint16_t>((mLogDev->getInternalDeviceID() & 0xC000) |
                               ((mLogDev->getMostClientId() & 0x7F) << 7) | mSessionCounter);
}

uint16_t CZvLogFuncMethod::addSession() {
  // A handle whose session is still open is passed over (an open session is
  // never replaced); 0xFFFF only when every counter value is in use.
  for (int tries = 0; tries < kLastCounter; ++tries) {
    // Each try advances the counter, so kLastCounter tries visit every counter value once before
    // giving up.
    const uint16_t handle = createUniqueSessionHandle();
    if (handle == kNoHandle) return kNoHandle;
    if (getSession(handle) == nullptr) return addSession(handle) ? handle : kNoHandle;
  }
  return kNoHandle;
}

// Refuses kNoHandle and any handle already in use, so an open session is kept; the new session is
// initialised before the map takes ownership of it.
bool CZvLogFuncMethod::addSession(uint16_t handle) {
  if (handle == kNoHandle || getSession(handle) != nullptr) return false;
  auto session = std::make_unique<tSession>(handle);
  InitializeSession(session.get());
  mSessions[handle] = std::move(session);
  return true;
}

CZvLogFuncMethod::tSession* CZvLogFuncMethod::getSession(uint16_t handle) const {
  auto it = mSessions.find(handle);
  return it == mSessions.end() ? nullptr : it->second.get();
}

// An unknown handle is ignored. The owned parameters are deleted before the session is erased, and
// the timing object is told last.
void CZvLogFuncMethod::deleteSession(uint16_t handle) {
  auto it = mSessions.find(handle);
  if (it == mSessions.end()) return;
  for (CZvParameterBase* parameter : it->second->ownedParams) {
    ZV_CHEAP_ASSERT(parameter != nullptr);
    delete parameter;
  }
  mSessions.erase(it);
  mMethodTiming->deleteSession(handle);
}

// asError picks the trace level: the getters pass true, and most paths for incoming messages pass
// false.
void CZvLogFuncMethod::traceInvalidSession(uint16_t handle, bool asError) const {
  const CZvTraceScope trace(kTrace);
  if (asError) {
    trace.sendFormattedError("function: 0x%x invalid session: 0x%x", mFunctionID, handle);
  } else {
    trace.sendFormattedWarning("function: 0x%x invalid session: 0x%x", mFunctionID, handle);
  }
}

// Here it only checks the handle and warns when it names no session.
void CZvLogFuncMethod::resetAckProtocols(uint16_t handle) {
  if (getSession(handle) == nullptr) traceInvalidSession(handle, false);
}

// Resets through the session-pointer overload only when the handle names an open session; an
// unknown handle gets the warning from resetAckProtocols.
void CZvLogFuncMethod::resetSession(uint16_t handle) {
  resetAckProtocols(handle);
  if (tSession* session = getSession(handle)) resetSession(session);
}

// The getters below share one pattern: an unknown handle is traced as an error and a neutral value
// is returned, 0 in this case.
uint32_t CZvLogFuncMethod::getSessionState(uint16_t handle) const {
  const tSession* s = getSession(handle);
  if (s == nullptr) traceInvalidSession(handle, true);
  return s == nullptr ? 0u : static_cast<uint32_t>(s->state);
}

void CZvLogFuncMethod::setSessionState(uint16_t handle, eSessionState state) {
  tSession* s = getSession(handle);
  // For an unknown handle the error is traced and nothing is stored.
  if (s == nullptr) return traceInvalidSession(handle, true);
  s->state = state;
}

uint8_t CZvLogFuncMethod::getErrorCode(uint16_t handle) const {
  const tSession* s = getSession(handle);
  if (s == nullptr) traceInvalidSession(handle, true);
  return s == nullptr ? 0 : s->errorCode;
}

CZvByteStream CZvLogFuncMethod::getErrorInfo(uint16_t handle) const {
  const tSession* s = getSession(handle);
  if (s == nullptr) traceInvalidSession(handle, true);
  return s == nullptr ? CZvByteStream() : s->errorInfo;
}

int32_t CZvLogFuncMethod::getTransmissionType(uint16_t handle) const {
  const tSession* s = getSession(handle);
  if (s == nullptr) traceInvalidSession(handle, true);
  return s == nullptr ? 0 : s->transmissionType;
}

int32_t CZvLogFuncMethod::getTransmissionInfo(uint16_t handle) const {
  const tSession* s = getSession(handle);
  if (s == nullptr) traceInvalidSession(handle, true);
  // An unknown session reads as a transmission that failed aborted, not as 0.
  return s == nullptr ? DSYSMOSTTypes::TRANSMISSION_FAILED_ABORTED : s->transmissionInfo;
}

// --- Sending ------------------------------------------------------------------

bool CZvLogFuncMethod::sendCommand(uint8_t opType, int assertLine) {
  // Only Start, Abort and StartResult are sent here, each checked against its own op-type mask.
  uint32_t mask = 0;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_START:
      mask = kStartMask;
      break;
    case ZvMOSTTypes::OPTYPE_ABORT:
      mask = kAbortMask;
      break;
    case ZvMOSTTypes::OPTYPE_STARTRESULT:
      mask = kStartResultMask;
      break;
    // Other method op types return false with no assertion; an op type that is not a method
    // command also trips doAssert with the caller's line value.
    default:
      if (!ZvMOSTTypes::isMethodCommand(opType))
        doAssert(assertLine, __FILE__, "wrong optype for send");
      return false;
  }
  // checkBeforeSend lets the subclass refuse; CZvLogFuncMethodUnclassified refuses when a
  // parameter of the list cannot be sent.
  if (!isAvailableOPType(mask) || !checkBeforeSend(opType)) return false;
  CZvByteStream payload;
  // The result of writeParams is not checked, so whatever it wrote is sent.
  writeParams(payload, opType);
  resetProtocols();
  const bool sent = sendMessage(payload, opType, true);
  ++mBlockingCounter;  // one answer expected, whether or not it went out
  // Supervision starts only for a message that went out.
  if (sent) superviseSend(opType, payload);
  return sent;
}

bool CZvLogFuncMethod::sendAckCommand(uint16_t handle, uint8_t opType, int assertLine) {
  uint32_t mask = 0;
  // Unlike sendCommand, this needs an open session: StartAck and StartResultAck leave it
  // REQUESTED, and AbortAck leaves it ABORTING.
  eSessionState next = SESSION_REQUESTED;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_STARTRESULTACK:
      mask = kStartResultAckMask;
      break;
    case ZvMOSTTypes::OPTYPE_ABORTACK:
      mask = kAbortAckMask;
      next = SESSION_ABORTING;
      break;
    case ZvMOSTTypes::OPTYPE_STARTACK:
      mask = kStartAckMask;
      break;
    default:
      if (!ZvMOSTTypes::isMethodCommand(opType))
        doAssert(assertLine, __FILE__, "wrong optype for send");
      return false;
  }
  if (!isAvailableOPType(mask)) return false;
  tSession* session = getSession(handle);
  if (session == nullptr) {
    traceInvalidSession(handle, true);
    return false;
  }
  if (!checkBeforeSendAck(*session, opType)) return false;
  CZvByteStream payload;
  writeAckParams(handle, payload, opType);
  resetAckProtocols(handle);
  const bool sent = sendMessage(payload, opType, true);
  // The state changes even when sendMessage fails.
  session->state = next;
  if (sent) mMethodTiming->handleSendAck(opType, payload, handle);
  return sent;
}

// --- Receiving ----------------------------------------------------------------

bool CZvLogFuncMethod::readHandle(CZvByteStream& payload, uint16_t& handle) const {
  // Reads the handle as two big-endian bytes from the current read position; a payload that is too
  // short is traced and the read fails.
  if (payload.readU16BE(handle)) return true;
  CZvTraceScope(kTrace).sendError("error reading senderhandle");
  return false;
}

bool CZvLogFuncMethod::acceptAckSession(uint16_t handle) {
  if (getSession(handle) != nullptr) return true;
  // An unknown handle becomes a new session only when mAcceptUnknownSessions is set, and
  // addSession keeps the peer's handle as it is.
  if (mAcceptUnknownSessions && addSession(handle)) return true;
  traceInvalidSession(handle, false);
  return false;
}

bool CZvLogFuncMethod::readFromMessage(const CZvMOSTMessageData& message) {
  const int32_t ti = message.transmissionInfo;
  const uint8_t opType = message.header.getOpType();
  // Works on a rewound copy, so the read position of the message's own data does not move.
  CZvByteStream payload = message.data;
  payload.rewind();
  const CZvTraceScope trace(kTrace);

  // A failed transmission is reported rather than read as an answer.
  if (ZvMOSTTypes::isTransmissionFailure(ti)) {
    CZvMOSTMessageData copy = message;
    // checkTransmissionRetry gets a copy because it takes the message by non-const reference.
    const bool retried = mMethodTiming->checkTransmissionRetry(copy);
    // Every acknowledged command names its session, an AbortAck as well:
    // the application learns which request did not get through.
    uint16_t handle = 0;
    if (ZvMOSTTypes::isAckCommand(opType)) {
      // A handle that cannot be read ends the handling, even when a retry was started.
      if (!readHandle(payload, handle)) return false;
    }
    // A message that is being retried raises no event and no error.
    if (retried) return true;
    setLastTransmission(ti, message.transmissionType);
    // For a command without a handle the event carries 0.
    sendLogDevInfoEvents(makeEventData(R::REASON_ERROR_TRANSMISSION_CONTROL, handle));
    trace.sendFormattedMessage("function: 0x%x send transmission control event: 0x%x", mFunctionID,
                               ti);
    // Failures of the error kind also raise an internal error with
    // ERROR_LOCAL_TRANSMISSION_FAILURE and empty info.
    if (ZvMOSTTypes::isTransmissionFailureError(ti)) {
      handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE,
                  CZvByteStream());
    }
    return true;
  }

  // While the function is blocked, PROCESSING, RESULT and ERROR are dropped with a warning;
  // acknowledged answers are not subject to this.
  auto refuseBlocked = [&]() {
    if (!isBlocked()) return false;
    trace.sendFormattedWarning("blocking unwanted method result (function:%d)", mFunctionID);
    return true;
  };
  uint16_t handle = 0;
  switch (opType) {
    // Unlike the other acks, an ErrorAck for an unknown session never creates a new session.
    case ZvMOSTTypes::OPTYPE_ERRORACK: {
      if (!readHandle(payload, handle)) return false;
      tSession* session = getSession(handle);
      if (session == nullptr) {
        traceInvalidSession(handle, false);
        return false;
      }
      session->transmissionInfo = ti;
      session->transmissionType = message.transmissionType;
      // Rewound so that readERRORACKMessage reads the handle again from the start.
      payload.rewind();
      readERRORACKMessage(payload);
      mMethodTiming->handleReadAck(opType, handle);
      return true;
    }
    case ZvMOSTTypes::OPTYPE_PROCESSINGACK:
    // Both ack kinds create the session when acceptAckSession allows it, so getSession below finds
    // it.
    case ZvMOSTTypes::OPTYPE_RESULTACK: {
      if (!readHandle(payload, handle) || !acceptAckSession(handle)) return false;
      tSession* session = getSession(handle);
      session->transmissionInfo = ti;
      session->transmissionType = message.transmissionType;
      payload.rewind();
      // The timing object hears of a ProcessingAck before it is read, and of a ResultAck after.
      if (opType == ZvMOSTTypes::OPTYPE_PROCESSINGACK) {
        mMethodTiming->handleReadAck(opType, handle);
        readPROCESSINGACKMessage(payload);
      } else {
        readRESULTACKMessage(payload);
        mMethodTiming->handleReadAck(opType, handle);
      }
      return true;
    }
    case ZvMOSTTypes::OPTYPE_PROCESSING:
      if (refuseBlocked()) return false;
      setLastTransmission(ti, message.transmissionType);
      mMethodTiming->handleRead(opType);
      readPROCESSINGMessage(payload);
      return true;
    case ZvMOSTTypes::OPTYPE_RESULT:
      if (refuseBlocked()) return false;
      setLastTransmission(ti, message.transmissionType);
      readRESULTMessage(payload);
      mMethodTiming->handleRead(opType);
      // Only a RESULT lowers the counter that sendCommand raises; PROCESSING and ERROR leave it as
      // it is.
      --mBlockingCounter;
      return true;
    case ZvMOSTTypes::OPTYPE_ERROR:
      if (refuseBlocked()) return false;
      setLastTransmission(ti, message.transmissionType);
      readERRORMessage(payload);
      mMethodTiming->handleRead(opType);
      return true;
    // Any other op type is an internal error with the op type as its info, and the message is
    // refused.
    default:
      setLastTransmission(ti, message.transmissionType);
      handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, opType);
      return false;
  }
}

void CZvLogFuncMethod::readPROCESSINGMessage(const CZvByteStream&) {
  // With mAutoProcessing set, interim reports are swallowed and no event is raised.
  if (!mAutoProcessing) sendLogDevInfoEvents(makeEventData(R::REASON_PROCESSING));
}

void CZvLogFuncMethod::readPROCESSINGACKMessage(const CZvByteStream& received) {
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  if (!readHandle(payload, handle)) return;
  // A missing session only gets a warning; the event still goes out with the handle.
  if (getSession(handle) == nullptr) {
    CZvTraceScope(kTrace).sendFormattedWarning("function: 0x%x session not available", mFunctionID);
  }
  if (!mAutoProcessing) sendLogDevInfoEvents(makeEventData(R::REASON_PROCESSINGACK, handle));
}

void CZvLogFuncMethod::readERRORACKMessage(const CZvByteStream& received) {
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  if (!readHandle(payload, handle)) return;
  tSession* session = getSession(handle);
  if (session == nullptr) return traceInvalidSession(handle, false);
  // A payload that ends after the handle leaves the code at ERROR_NONE.
  uint8_t code = ZvMOSTTypes::ERROR_NONE;
  payload.readU8(code);
  session->errorCode = code;
  // errorInfo gets every byte after the code: a payload of handle, code and three more bytes
  // stores those three bytes.
  session->errorInfo =
      CZvByteStream(payload.getData() + payload.getReadPosition(), payload.getRemaining());
  // When the timing object retries on this code, the error is neither logged nor reported.
  if (mMethodTiming->checkErrorAckRetry(code, handle)) return;
  // Each registered error handler gets an event-log entry, but only when the function belongs to a
  // logical device.
  if (mLogDev != nullptr) {
    for (CZvMOSTErrorHandler* handler : ZvSystemConfig::getMOSTConfig().getErrorHandlers()) {
      if (handler != nullptr) {
        handler->eventlogEntry(mLogDev->getDeviceID(), getFBlockKey(), code, session->errorInfo);
      }
    }
  }
  sendLogDevInfoEvents(makeEventData(R::REASON_ERRORACK, handle));
}

// --- Trigger --------------------------------------------------------------------

CZvLogFuncMethodTrigger::CZvLogFuncMethodTrigger(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncMethod(config) {}

// A trigger's commands carry no parameters, so the payload stays empty.
bool CZvLogFuncMethodTrigger::writeParams(CZvByteStream&, uint8_t) { return true; }

// Its acks carry only the big-endian session handle.
bool CZvLogFuncMethodTrigger::writeAckParams(uint16_t handle, CZvByteStream& stream, uint8_t) {
  stream.writeU16BE(handle);
  return true;
}

void CZvLogFuncMethodTrigger::readRESULTMessage(const CZvByteStream&) {
  // A RESULT that arrives while the result op type is not available is an internal error with the
  // op type as its info.
  if (!isAvailableOPType(kResultMask)) {
    handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_RESULT));
    return;
  }
  sendLogDevInfoEvents(makeEventData(R::REASON_RESULT));
}

void CZvLogFuncMethodTrigger::readRESULTACKMessage(const CZvByteStream& received) {
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  if (!readHandle(payload, handle)) return;
  // The event is raised before the state becomes SESSION_FINISHED; without ResultAck in the mask
  // the session ends as SESSION_FAILED instead.
  if (isAvailableOPType(kResultAckMask)) {
    sendLogDevInfoEvents(makeEventData(R::REASON_RESULTACK, handle));
    setSessionState(handle, SESSION_FINISHED);
  } else {
    handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_RESULTACK));
    setSessionState(handle, SESSION_FAILED);
  }
}

bool CZvLogFuncMethodTrigger::send(uint8_t opType) { return sendCommand(opType, kTriggerSendLine); }

bool CZvLogFuncMethodTrigger::sendAck(uint16_t handle, uint8_t opType) {
  return sendAckCommand(handle, opType, kTriggerSendAckLine);
}

// Only checks that the handle names an open session; nothing is sent.
bool CZvLogFuncMethodTrigger::setTriggerAck(uint16_t handle) {
  if (getSession(handle) != nullptr) return true;
  CZvByteStream info;
  info.write(&handle, sizeof handle);  // the machine's byte order
  handleError(R::REASON_ERROR_INTERNAL, ERROR_INVALID_SESSION, info);
  return false;
}

// --- Unclassified -----------------------------------------------------------------

bool CZvLogFuncMethodUnclassified::checkParamsInOpType(
    const CZvParameterContainer& container) const {
  // An empty list passes, while a null entry or an entry that cannot be sent fails the whole list.
  for (const CZvParameterBase* parameter : container) {
    if (parameter == nullptr || !parameter->canBeSend()) return false;
  }
  return true;
}

// Abort is sent without checking mAbortParams.
bool CZvLogFuncMethodUnclassified::checkBeforeSend(uint8_t opType) {
  if (opType == ZvMOSTTypes::OPTYPE_START) return checkParamsInOpType(mStartParams);
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULT) return checkParamsInOpType(mStartResultParams);
  return true;
}

// Maps an ack op type to the session's parameter list; any other op type gives null.
CZvParameterContainer* CZvLogFuncMethodUnclassified::ackList(tSession& session, uint8_t opType) {
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_STARTRESULTACK:
      return &session.startResultAckParams;
    case ZvMOSTTypes::OPTYPE_ABORTACK:
      return &session.abortAckParams;
    case ZvMOSTTypes::OPTYPE_STARTACK:
      return &session.startAckParams;
    case ZvMOSTTypes::OPTYPE_RESULTACK:
      return &session.resultAckParams;
    default:
      return nullptr;
  }
}

bool CZvLogFuncMethodUnclassified::checkBeforeSendAck(tSession& session, uint8_t opType) {
  // AbortAck skips the parameter check, and an op type without a list fails.
  if (opType == ZvMOSTTypes::OPTYPE_ABORTACK) return true;
  const CZvParameterContainer* list = ackList(session, opType);
  return list != nullptr && checkParamsInOpType(*list);
}

bool CZvLogFuncMethodUnclassified::writeParams(CZvByteStream& stream, uint8_t opType) {
  // Any op type other than Start or Abort writes the StartResult list.
  CZvParameterContainer* list = opType == ZvMOSTTypes::OPTYPE_START   ? &mStartParams
                                : opType == ZvMOSTTypes::OPTYPE_ABORT ? &mAbortParams
                                                                      : &mStartResultParams;
  int index = 0;
  for (CZvParameterBase* parameter : *list) {
    // A parameter that cannot be written is traced and writing goes on with the next one; the
    // method still returns true.
    if (parameter == nullptr || !parameter->writeToStream(&stream, kAnyOpType)) {
      CZvTraceScope(kTrace).sendFormattedError("error writing param: %d", index);
    }
    ++index;
  }
  return true;
}

bool CZvLogFuncMethodUnclassified::writeAckParams(uint16_t handle, CZvByteStream& stream,
                                                  uint8_t opType) {
  // The handle comes first; with no session, or no list for the op type, the payload is the handle
  // alone.
  stream.writeU16BE(handle);
  tSession* session = getSession(handle);
  CZvParameterContainer* list = session != nullptr ? ackList(*session, opType) : nullptr;
  if (list == nullptr) return true;
  int index = 0;
  for (CZvParameterBase* parameter : *list) {
    if (parameter == nullptr || !parameter->writeToStream(&stream, kAnyOpType)) {
      CZvTraceScope(kTrace).sendFormattedError("error writing param: %d to stream", index);
    }
    ++index;
  }
  return true;
}

void CZvLogFuncMethodUnclassified::readRESULTMessage(const CZvByteStream& received) {
  if (!isAvailableOPType(kResultMask)) {
    handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_RESULT));
    return;
  }
  const CZvTraceScope trace(kTrace);
  CZvByteStream payload = received;
  payload.rewind();
  int index = 0;
  for (CZvParameterBase* parameter : mResultParams) {
    // The first pass only validates, so a failure leaves every parameter as it was. The error info
    // is the 1-based position, 1 for the first entry, and null entries still count.
    if (parameter != nullptr && !parameter->validateStream(&payload)) {
      trace.sendFormattedWarning("function: 0x%x validation failed for parameter %d", mFunctionID,
                                 index);
      handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                  static_cast<uint8_t>(index + 1));
      return;
    }
    ++index;
  }
  // The second pass reads from the start again; a read failure is traced and does not stop the
  // event.
  payload.rewind();
  index = 0;
  for (CZvParameterBase* parameter : mResultParams) {
    if (parameter != nullptr && !parameter->readFromStream(&payload, false, kAnyOpType)) {
      trace.sendFormattedError("error reading param: %d", index);
    }
    ++index;
  }
  trace.sendMessage("reading result was successful");
  sendLogDevInfoEvents(makeEventData(R::REASON_RESULT));
}

void CZvLogFuncMethodUnclassified::readRESULTACKMessage(const CZvByteStream& received) {
  if (!isAvailableOPType(kResultAckMask)) {
    handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_RESULTACK));
    return;
  }
  const CZvTraceScope trace(kTrace);
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  // Validation below starts right after the handle, where readHandle left the read position.
  if (!readHandle(payload, handle)) return;
  tSession* session = getSession(handle);
  if (session == nullptr && mAcceptUnknownSessions && addSession(handle))
    session = getSession(handle);
  if (session == nullptr) {
    traceInvalidSession(handle, true);
    // An unknown session that cannot be created is an internal error with info 0.
    handleError(R::REASON_ERROR_INTERNAL, ERROR_INVALID_SESSION, static_cast<uint8_t>(0));
    return;
  }
  int index = 0;
  for (CZvParameterBase* parameter : session->resultAckParams) {
    if (parameter != nullptr && !parameter->validateStream(&payload)) {
      trace.sendFormattedWarning("function: 0x%x validation failed for parameter %d", mFunctionID,
                                 index);
      handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                  static_cast<uint8_t>(index + 1));
      return;
    }
    ++index;
  }
  payload.rewind();
  // Goes back to just after the two handle bytes for the reading pass, the same start the
  // validation used.
  payload.skip(kHandleBytes);
  index = 0;
  for (CZvParameterBase* parameter : session->resultAckParams) {
    if (parameter != nullptr && !parameter->readFromStream(&payload, false, kAnyOpType)) {
      trace.sendFormattedError("error reading param: %d", index);
    }
    ++index;
  }
  sendLogDevInfoEvents(makeEventData(R::REASON_RESULTACK, handle));
  // Set after the event, as in the trigger.
  session->state = SESSION_FINISHED;
}

bool CZvLogFuncMethodUnclassified::send(uint8_t opType) {
  return sendCommand(opType, kUnclassifiedSendLine);
}

bool CZvLogFuncMethodUnclassified::sendAck(uint16_t handle, uint8_t opType) {
  return sendAckCommand(handle, opType, kUnclassifiedSendAckLine);
}

// session is set even when no parameter is found; the result is null for an unknown handle or for
// an op type without a list.
CZvParameterBase* CZvLogFuncMethodUnclassified::getParam(uint16_t handle, uint32_t index,
                                                         uint8_t opType, tSession*& session) const {
  session = getSession(handle);
  if (session == nullptr) return nullptr;
  CZvParameterContainer* list = ackList(*session, opType);
  return list == nullptr ? nullptr : list->getParameter(index);
}
