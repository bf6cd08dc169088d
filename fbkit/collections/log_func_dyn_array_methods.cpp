/*
 * Implements the two method shadows that send DynArrayIns and DynArrayDel for a dynamic array
 * shadow. request opens a session, fills a tRequest kept in mRequests under that session's handle,
 * links the request's parameters into the session's StartResultAck list and sends. When the answer
 * comes, resultToRequester hands the stored request to applyResult, which replays the insert or
 * delete that was sent on the array shadow. errorToRequester passes the error code to the shadow
 * instead. A request whose array shadow was forgotten is still answered, but nothing reaches a
 * shadow.
 */
#include "fbkit/collections/log_func_dyn_array_methods.h"

#include "fbkit/collections/log_func_prop_dyn_array.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTrace("framework_comm_most_CZvLogFuncDynArrayMethod",
                              "readRESULTACKMessage");

// Where an unknown OPType given to the method shadows is reported.
constexpr int kSendAssertLine = 463;

}  // namespace

CZvLogFuncDynArrayMethod::CZvLogFuncDynArrayMethod(const CZvLogFuncBaseConfig& config,
                                                   uint16_t functionID, bool withData)
    : CZvLogFuncCollectionMethod(config, functionID, ZvDynArray::kMethodOPTypes, &kTrace),
      mWithData(withData) {}

// Null for a handle with no stored request, for instance after forget.
CZvLogFuncDynArrayMethod::tRequest* CZvLogFuncDynArrayMethod::findRequest(uint16_t handle) const {
  auto it = mRequests.find(handle);
  return it == mRequests.end() ? nullptr : it->second.get();
}

// The session's StartResultAck list points into this request's parameters, so the request and the
// session go together.
void CZvLogFuncDynArrayMethod::forget(uint16_t handle) {
  mRequests.erase(handle);
  deleteSession(handle);
}

bool CZvLogFuncDynArrayMethod::setFktID(uint16_t handle, uint16_t fktID) {
  tRequest* r = findRequest(handle);
  return r != nullptr && r->fktIDParam.setValueUINT16(fktID);
}

// The tag is also kept as a plain value, because applyResult reads it from there rather than from
// the parameter.
bool CZvLogFuncDynArrayMethod::setTag(uint16_t handle, uint16_t tag) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->tagParam.setValueUINT16(tag)) return false;
  r->tag = tag;
  return true;
}

bool CZvLogFuncDynArrayMethod::setQuantity(uint16_t handle, uint16_t quantity) {
  tRequest* r = findRequest(handle);
  return r != nullptr && r->quantityParam.setValueUINT16(quantity);
}

CZvLogFuncMethod::tSession* CZvLogFuncDynArrayMethod::request(
    CZvLogFuncPropDynamicArrayOfRecord* array, uint16_t fktID, uint16_t tag, uint16_t quantity,
    const CZvByteStream* data) {
  const uint16_t handle = addSession();
  tSession* session = getSession(handle);
  if (session == nullptr) return nullptr;
  // Each request lives behind a unique_ptr, so its parameters keep their addresses for the session
  // that lists them.
  auto r = std::make_unique<tRequest>();
  r->array = array;
  tRequest& stored = *r;
  mRequests[handle] = std::move(r);
  // If any parameter refuses its value, or an insert gets no data stream, the session is dropped
  // again and the caller gets null.
  bool ok = setFktID(handle, fktID) && setTag(handle, tag) && setQuantity(handle, quantity);
  if (ok && mWithData) ok = data != nullptr && stored.dataParam.setValueStream(data);
  if (!ok) {
    forget(handle);
    return nullptr;
  }
  session->startResultAckParams.addParameter(&stored.fktIDParam);
  session->startResultAckParams.addParameter(&stored.tagParam);
  session->startResultAckParams.addParameter(&stored.quantityParam);
  if (mWithData) session->startResultAckParams.addParameter(&stored.dataParam);
  // A failed send leaves nothing behind: the request and the session are both dropped.
  if (!sendAckCommand(handle, ZvMOSTTypes::OPTYPE_STARTRESULTACK, kSendAssertLine)) {
    forget(handle);
    return nullptr;
  }
  return getSession(handle);
}

// The ResultAck's payload is not read; the shadow is updated from what was sent. Example: an
// insert sent with start tag 5 replays dynArrayIns(5, record) on the array.
bool CZvLogFuncDynArrayMethod::resultToRequester(uint16_t handle, CZvByteStream&) {
  tRequest* r = findRequest(handle);
  if (r == nullptr) return false;
  // A request whose array was cleared by forgetArray still counts as handled.
  if (r->array != nullptr) applyResult(*r);
  return true;
}

bool CZvLogFuncDynArrayMethod::errorToRequester(uint16_t handle, uint8_t code,
                                                const CZvByteStream& info) {
  tRequest* r = findRequest(handle);
  // Unlike a result, an error for a forgotten array is reported as not handled.
  if (r == nullptr || r->array == nullptr) return false;
  // A new error must reach the application even after an earlier one.
  r->array->clearErrorSet();
  r->array->handleError(CZvLogDevInfoData::REASON_ERROR, code, info);
  return true;
}

// ---- DynArrayIns ------------------------------------------------------------------------

CZvLogFuncDynArrayIns::CZvLogFuncDynArrayIns(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncDynArrayMethod(config, ZvDynArray::kFktIDDynArrayIns, true) {}

CZvLogFuncMethod::tSession* CZvLogFuncDynArrayIns::add(CZvLogFuncPropDynamicArrayOfRecord* array,
                                                       uint16_t fktID, uint16_t startTag,
                                                       uint16_t quantity,
                                                       const CZvByteStream& data) {
  return request(array, fktID, startTag, quantity, &data);
}

// Replaces the stored record data that applyResult later replays; false for an unknown handle.
bool CZvLogFuncDynArrayIns::setInsertData(uint16_t handle, const CZvByteStream& data) {
  tRequest* r = findRequest(handle);
  return r != nullptr && r->dataParam.setValueStream(&data);
}

// r.tag is the start tag the insert was sent with, so the record lands behind that line.
void CZvLogFuncDynArrayIns::applyResult(const tRequest& r) {
  r.array->dynArrayIns(r.tag, r.dataParam.getCacheValue());
}

// ---- DynArrayDel ------------------------------------------------------------------------

CZvLogFuncDynArrayDel::CZvLogFuncDynArrayDel(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncDynArrayMethod(config, ZvDynArray::kFktIDDynArrayDel, false) {}

CZvLogFuncMethod::tSession* CZvLogFuncDynArrayDel::del(CZvLogFuncPropDynamicArrayOfRecord* array,
                                                       uint16_t fktID, uint16_t tag,
                                                       uint16_t quantity) {
  return request(array, fktID, tag, quantity, nullptr);
}

// Only the tag that was sent is needed to remove the line.
void CZvLogFuncDynArrayDel::applyResult(const tRequest& r) { r.array->dynArrayDel(r.tag); }
