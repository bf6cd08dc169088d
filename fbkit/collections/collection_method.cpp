/*
 * Reads a controller's collection request in a fixed order. openRequest first forgets the requests
 * of ended sessions, then reads the sender handle and derives the session handle from it. It
 * refuses an unavailable OPType, adds the session, and only then validates and reads the
 * parameters, answering with an ErrorAck when they fail. The request object is kept in mRequests
 * under its session handle, and findRequestBase hands it out only while getSession still knows the
 * session.
 */
#include "fbkit/collections/collection_method.h"

#include "platform/basalt/zv_trace.h"

bool CZvCollectionMethod::readSenderHandle(const CZvByteStream& payload, const CZvTraceScope& trace,
                                           uint16_t& senderHandle, CZvByteStream& params,
                                           const char* unreadableText) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  if (!stream.readU16BE(senderHandle)) {
    trace.sendError(unreadableText);
    return false;
  }
  // params starts right after the two handle bytes, so a 5-byte payload gives a 3-byte params.
  params = CZvByteStream(payload.getData() + stream.getReadPosition(), stream.getRemaining());
  return true;
}

bool CZvCollectionMethod::readRequestParams(uint64_t handle, const CZvByteStream& params,
                                            const CZvParameterContainer& list) {
  uint8_t code = 0;
  CZvByteStream info;
  // Validation runs over the whole parameter list before readFromStream, so a failing request
  // leaves list unread, and the code and info stored on the handle are what the ErrorAck carries.
  if (!validateStream(params, list, code, info)) {
    setErrorCode(handle, code);
    setErrorInfo(handle, info);
    return false;
  }
  readFromStream(params, list);
  return true;
}

bool CZvCollectionMethod::sendError(uint64_t session, uint8_t errorCode,
                                    const CZvByteStream& info) {
  if (getSession(session) == nullptr) return false;
  setErrorCode(session, errorCode);
  setErrorInfo(session, info);
  return sendAck(session, ZvMOSTTypes::OPTYPE_ERRORACK);
}

void CZvCollectionMethod::pruneRequests() {
  for (auto it = mRequests.begin(); it != mRequests.end();) {
    it = getSession(it->first) == nullptr ? mRequests.erase(it) : std::next(it);
  }
}

CZvCollectionMethod::tRequestBase* CZvCollectionMethod::findRequestBase(uint64_t session) const {
  auto it = mRequests.find(session);
  return it == mRequests.end() || getSession(session) == nullptr ? nullptr : it->second.get();
}

CZvCollectionMethod::tRequestBase* CZvCollectionMethod::openRequest(
    uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
    const CZvTraceScope& trace, const char* unreadableText, std::unique_ptr<tRequestBase> request,
    const CZvParameterContainer& list, uint64_t& handle) {
  pruneRequests();
  uint16_t senderHandle = 0;
  CZvByteStream params;
  if (!readSenderHandle(payload, trace, senderHandle, params, unreadableText)) {
    handle = kNoSession;
    return nullptr;
  }
  handle = createSessionHandle(senderHandle, routingAddress, true);
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    CZvByteStream info;
    info.writeU8(opType);
    // This refusal goes by sender handle and routing address because no session has been added
    // yet.
    handleAckError(senderHandle, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, info, routingAddress);
    return nullptr;
  }
  if (!addSession(handle)) return nullptr;
  if (!readRequestParams(handle, params, list)) {
    sendAck(handle, ZvMOSTTypes::OPTYPE_ERRORACK);
    return nullptr;
  }
  tRequestBase* result = request.get();
  mRequests[handle] = std::move(request);
  return result;
}
