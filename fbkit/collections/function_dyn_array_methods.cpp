/*
 * Receives controllers' insert and delete requests on dynamic arrays. openRequest opens a session
 * and reads FktID, Tag, Quantity and, for insert, Data through CZvCollectionMethod. findArray then
 * looks up the named array on the FBlock. An unknown FktID is refused with ErrorAck
 * ParameterWrong; otherwise the request goes to dynArrayIns or dynArrayDel under the same handle.
 * A refusal by the array is answered here with ErrorAck, while success is answered later through
 * sendResult. Each read returns the session handle, or whatever openRequest left there when no
 * request opened.
 */
#include "fbkit/collections/function_dyn_array_methods.h"

#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceIns("framework_comm_most_CZvFunctionDynArrayIns",
                                 "readSTARTRESULTACKMessage");
const CZvTraceScopeDef kTraceDel("framework_comm_most_CZvFunctionDynArrayDel",
                                 "readSTARTRESULTACKMessage");

// Each method traces under its own class's scope.
const CZvTraceScopeDef& traceOf(uint16_t fktID) {
  // Any function ID other than the delete method traces under the insert scope.
  return fktID == ZvDynArray::kFktIDDynArrayDel ? kTraceDel : kTraceIns;
}

// Where a method without an FBlock reports it.
constexpr int kNoDeviceLine = 406;

}  // namespace

// withData decides whether a Data parameter is read after Quantity. maxFktID goes to each
// tRequest, which builds its FktID parameter with it: insert passes 0xFFFF, delete passes
// kLastFktID.
CZvFunctionDynArrayMethod::CZvFunctionDynArrayMethod(uint16_t functionID, bool withData,
                                                     uint16_t maxFktID)
    : CZvCollectionMethod(functionID, ZvDynArray::kMethodOPTypes),
      mWithData(withData),
      mMaxFktID(maxFktID) {}

CZvFunctionDynArrayMethod::tRequest* CZvFunctionDynArrayMethod::findRequest(
    uint64_t session) const {
  // The static_cast holds because openRequest only ever stores tRequest objects.
  return static_cast<tRequest*>(findRequestBase(session));
}

bool CZvFunctionDynArrayMethod::hasFlag(uint64_t session, int index, uint32_t flag) const {
  const tRequest* request = findRequest(session);
  if (request == nullptr) return false;
  // The index selects the parameter: 0 is FktID, 1 Tag, 2 Quantity, 3 Data. It is not
  // range-checked, so callers must keep it within 0 to 3.
  const CZvParameterBase* parameters[] = {&request->fktID, &request->tag, &request->quantity,
                                          &request->data};
  return parameters[index]->hasFlag(flag);
}

uint16_t CZvFunctionDynArrayMethod::getFktID(uint64_t session) const {
  const tRequest* request = findRequest(session);
  // An unknown session reads as 0, the same as a real 0, so callers should check is*Initialized to
  // tell them apart.
  return request != nullptr ? request->fktID.getValueUINT16() : 0;
}

uint16_t CZvFunctionDynArrayMethod::getTag(uint64_t session) const {
  const tRequest* request = findRequest(session);
  return request != nullptr ? request->tag.getValueUINT16() : 0;
}

uint16_t CZvFunctionDynArrayMethod::getQuantity(uint64_t session) const {
  const tRequest* request = findRequest(session);
  return request != nullptr ? request->quantity.getValueUINT16() : 0;
}

bool CZvFunctionDynArrayMethod::sendResult(uint64_t session) {
  return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
}

CZvFunctionDynArrayMethod::tRequest* CZvFunctionDynArrayMethod::openRequest(
    uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress, uint64_t& handle) {
  auto request = std::make_unique<tRequest>(mMaxFktID);
  CZvParameterContainer list;
  // Parameters are registered in wire order, and Data is last and only present for insert.
  list.addParameter(&request->fktID);
  list.addParameter(&request->tag);
  list.addParameter(&request->quantity);
  if (mWithData) list.addParameter(&request->data);
  // Ownership of the request moves to the base, which keeps it with the session. The returned
  // pointer is valid only while that session lives.
  return static_cast<tRequest*>(CZvCollectionMethod::openRequest(
      opType, payload, routingAddress, CZvTraceScope(traceOf(getFunctionID())),
      "error reading senderhandle", std::move(request), list, handle));
}

CZvFunctionPropDynamicArrayOfRecord* CZvFunctionDynArrayMethod::findArray(uint16_t fktID) const {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    // A missing device returns null, which callers answer as an unknown array.
    doCheapAssert(kNoDeviceLine, "CZvFunctionDynArrayMethod");
    return nullptr;
  }
  return device->getDynArrayPtr(fktID);
}

void CZvFunctionDynArrayMethod::refuseUnknownArray(uint64_t handle, uint16_t fktID) {
  CZvByteStream info;
  // The info is the position byte followed by the FktID big-endian, so FktID 0x0123 adds the bytes
  // 0x01 0x23.
  info.writeU8(ZvDynArray::kMethodPositionFktID);
  info.writeU16BE(fktID);
  sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
}

// ---- DynArrayIns ---------------------------------------------------------------------

CZvFunctionDynArrayIns::CZvFunctionDynArrayIns()
    : CZvFunctionDynArrayMethod(ZvDynArray::kFktIDDynArrayIns, true, 0xFFFF) {}

const CZvByteStream& CZvFunctionDynArrayIns::getInsertData(uint64_t session) const {
  const tRequest* request = findRequest(session);
  // An unknown session gets the shared dummy stream, so the returned reference is always valid.
  return request != nullptr ? request->data.getValueStream() : CZvParaStream::getDummy();
}

bool CZvFunctionDynArrayIns::isInsertDataInitialized(uint64_t session) const {
  const tRequest* request = findRequest(session);
  return request != nullptr && request->data.hasFlag(CZvParameterBase::FLAG_INITIALIZED);
}

bool CZvFunctionDynArrayIns::isInsertDataUpToDate(uint64_t session) const {
  const tRequest* request = findRequest(session);
  return request != nullptr && request->data.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE);
}

uint64_t CZvFunctionDynArrayIns::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                           uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  tRequest* request =
      openRequest(ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress, handle);
  // Nothing more is sent here, since openRequest has already dealt with the requester.
  if (request == nullptr) return handle;
  const uint16_t fktID = request->fktID.getValueUINT16();
  const uint16_t tag = request->tag.getValueUINT16();
  const uint16_t quantity = request->quantity.getValueUINT16();
  CZvTraceScope(kTraceIns).sendFormattedMessage(
      "insert %d records in function: 0x%x starting at tag: 0x%x", static_cast<int>(quantity),
      fktID, tag);
  CZvFunctionPropDynamicArrayOfRecord* array = findArray(fktID);
  if (array == nullptr) {
    // Answered like DynArrayDel answers it, so the request does not hang.
    refuseUnknownArray(handle, fktID);
    return handle;
  }
  // On success nothing is sent here; the array's own session completion answers the requester.
  if (!array->dynArrayIns(handle, tag, quantity, request->data.getValueStream())) {
    // An unknown starting tag or data that do not make records: the
    // requester hears of it instead of waiting for ever.
    CZvByteStream info;
    // A known start tag means the data were at fault; otherwise the tag is named with its value.
    // For example, an unknown tag 0x0005 gives info of Tag position, then 0x00 0x05.
    if (array->isInsertStartTag(tag)) {
      info.writeU8(ZvDynArray::kMethodPositionData);
    } else {
      info.writeU8(ZvDynArray::kMethodPositionTag);
      info.writeU16BE(tag);
    }
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
  }
  return handle;
}

// ---- DynArrayDel -------------------------------------------------------------------------

CZvFunctionDynArrayDel::CZvFunctionDynArrayDel()
    : CZvFunctionDynArrayMethod(ZvDynArray::kFktIDDynArrayDel, false, ZvMOSTTypes::kLastFktID) {}

uint64_t CZvFunctionDynArrayDel::readSTARTACKMessage(const CZvByteStream& payload,
                                                     uint32_t routingAddress) {
  // StartAck and StartResultAck share readRequest. Only StartResultAck is traced, and only it
  // passes true to dynArrayDel.
  return readRequest(ZvMOSTTypes::OPTYPE_STARTACK, payload, routingAddress);
}

uint64_t CZvFunctionDynArrayDel::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                           uint32_t routingAddress) {
  return readRequest(ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress);
}

uint64_t CZvFunctionDynArrayDel::readRequest(uint8_t opType, const CZvByteStream& payload,
                                             uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  tRequest* request = openRequest(opType, payload, routingAddress, handle);
  if (request == nullptr) return handle;
  const uint16_t fktID = request->fktID.getValueUINT16();
  const uint16_t tag = request->tag.getValueUINT16();
  const uint16_t quantity = request->quantity.getValueUINT16();
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK) {
    CZvTraceScope(kTraceDel).sendFormattedMessage(
        "delete records of dynamic array, functionId: 0x%x, tag: 0x%x, quantity:%d", fktID, tag,
        static_cast<int>(quantity));
  }
  CZvFunctionPropDynamicArrayOfRecord* array = findArray(fktID);
  if (array == nullptr) {
    refuseUnknownArray(handle, fktID);
    return handle;
  }
  if (!array->dynArrayDel(handle, tag, quantity, opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK)) {
    // A refused delete gets a function-specific error with empty info.
    sendError(handle, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
  }
  return handle;
}
