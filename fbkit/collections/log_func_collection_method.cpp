/*
 * Implements the answer handling shared by the collection method shadows. Each ResultAck or
 * ErrorAck is read from a copy of the received stream, and its sender handle is mapped to a
 * session. The answer then goes to the subclass's resultToRequester or errorToRequester, or to a
 * logical device info event when they return false. forget then drops the request, except when the
 * method timing retries an ErrorAck.
 */
#include "fbkit/collections/log_func_collection_method.h"

#include "fbkit/controller/log_dev_timer_handling.h"
#include "platform/basalt/zv_trace.h"

CZvLogFuncCollectionMethod::CZvLogFuncCollectionMethod(const CZvLogFuncBaseConfig& config,
                                                       uint16_t functionID, uint32_t opTypes,
                                                       const CZvTraceScopeDef* unknownErrorAckTrace)
    : CZvLogFuncMethodUnclassified(config), mUnknownErrorAckTrace(unknownErrorAckTrace) {
  setFunctionID(functionID);
  setAvailableOPTypes(opTypes);
}

void CZvLogFuncCollectionMethod::readRESULTACKMessage(const CZvByteStream& received) {
  // The received stream is const, so it is copied before it can be rewound and read.
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  // Without a readable sender handle there is no session to look up, so nothing is traced or
  // forgotten.
  if (!readHandle(payload, handle)) return;
  if (getSession(handle) == nullptr) {
    traceInvalidSession(handle, true);
    return;
  }
  if (!resultToRequester(handle, payload)) {
    sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_RESULTACK, handle));
  }
  forget(handle);
}

void CZvLogFuncCollectionMethod::readERRORACKMessage(const CZvByteStream& received) {
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  if (!readHandle(payload, handle)) return;
  tSession* session = getSession(handle);
  if (session == nullptr) {
    if (mUnknownErrorAckTrace != nullptr) {
      CZvTraceScope(*mUnknownErrorAckTrace).sendError("invalid session");
    } else {
      traceInvalidSession(handle, true);
    }
    return;
  }
  uint8_t code = ZvMOSTTypes::ERROR_NONE;
  payload.readU8(code);
  session->errorCode = code;
  // The error info is whatever follows the code byte, kept on the session next to the code.
  session->errorInfo =
      CZvByteStream(payload.getData() + payload.getReadPosition(), payload.getRemaining());
  // A retried ErrorAck returns before forget, so the session and the request stay in place for the
  // repeated request.
  if (mMethodTiming != nullptr && mMethodTiming->checkErrorAckRetry(code, handle)) return;
  if (!errorToRequester(handle, code, session->errorInfo)) {
    sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_ERRORACK, handle));
  }
  forget(handle);
}
