/*
 * Shared machinery of the MapIns and MapDel methods. Each session holds three request parameters
 * (FktID, Quantity, then insert data or tag list), the same objects listed in its StartAck and
 * StartResultAck lists, plus three separate ResultAck parameters. readSTARTRESULTACKMessage reads
 * the sender handle and the request, opens the session and calls the subclass's passOn, which
 * finds the map under the request's FktID through the device and hands the request to it. The map
 * later completes the session by calling sendResult, which copies the request's FktID and Quantity
 * into the ResultAck, or sendError. Public entry points check that they run on the owning thread.
 */
#include "fbkit/collections/function_map_methods.h"

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// One trace scope per method, chosen in readSTARTRESULTACKMessage by mInsert.
const CZvTraceScopeDef kTraceIns("framework_comm_most_CZvFunctionMapIns",
                                 "readSTARTRESULTACKMessage");
const CZvTraceScopeDef kTraceDel("framework_comm_most_CZvFunctionMapDel",
                                 "readSTARTRESULTACKMessage");

// Line of the assertion of a method without FBlock, as always reported.
constexpr int kNoDeviceAssertLine = 397;

// Indexes in the session lists.
constexpr uint32_t kFktIDIndex = 0;
constexpr uint32_t kQuantityIndex = 1;
// The payload slot is the insert data or the tag list in the request lists and the tag list in the
// ResultAck list.
constexpr uint32_t kPayloadIndex = 2;

}  // namespace

// insert selects the bounded insert-data stream in InitializeSession and the MapIns trace scope.
CZvFunctionMapMethod::CZvFunctionMapMethod(uint16_t functionID, bool insert)
    : CZvCollectionMethod(functionID, kMapMethodOPTypes), mInsert(insert) {}

void CZvFunctionMapMethod::InitializeSession(tSession& session) {
  // FktID is bounded to 0..kMaxFktID in both the request and the result.
  auto* fktID = new CZvParaNumber(uint16_t{0}, uint16_t{0}, kMaxFktID);
  auto* quantity = new CZvParaNumber(uint16_t{0});
  // Insert data are bounded, a tag list is not.
  auto* payload = mInsert ? new CZvParaStream(kMaxInsertData) : new CZvParaStream();
  auto* resultFktID = new CZvParaNumber(uint16_t{0}, uint16_t{0}, kMaxFktID);
  auto* resultQuantity = new CZvParaNumber(uint16_t{0});
  auto* resultTags = new CZvParaStream();
  // The same three request objects go into the StartAck and StartResultAck lists, so a value read
  // through one list is seen through the other and by the getters.
  for (CZvParameterBase* p :
       {static_cast<CZvParameterBase*>(fktID), static_cast<CZvParameterBase*>(quantity),
        static_cast<CZvParameterBase*>(payload)}) {
    session.ownedParams.addParameter(p);
    session.startAckParams.addParameter(p);
    session.startResultAckParams.addParameter(p);
  }
  // The result parameters are separate objects, so filling the ResultAck never overwrites the
  // request values that getFktID and getQuantity read.
  for (CZvParameterBase* p :
       {static_cast<CZvParameterBase*>(resultFktID), static_cast<CZvParameterBase*>(resultQuantity),
        static_cast<CZvParameterBase*>(resultTags)}) {
    session.ownedParams.addParameter(p);
    session.resultAckParams.addParameter(p);
  }
}

// Request values are read from the StartResultAck list; an unknown session yields null.
CZvParameterBase* CZvFunctionMapMethod::requestParam(uint64_t session, uint32_t index) const {
  tSession* s = getSession(session);
  return s == nullptr ? nullptr : s->startResultAckParams.getParameter(index);
}

CZvParameterBase* CZvFunctionMapMethod::resultParam(uint64_t session, uint32_t index) const {
  tSession* s = getSession(session);
  return s == nullptr ? nullptr : s->resultAckParams.getParameter(index);
}

uint16_t CZvFunctionMapMethod::getFktID(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kFktIDIndex);
  // An unknown session reads as 0, the same as a real FktID 0; isFktIDInitialized tells the two
  // apart.
  return p == nullptr ? 0 : p->getValueUINT16();
}

uint16_t CZvFunctionMapMethod::getQuantity(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kQuantityIndex);
  return p == nullptr ? 0 : p->getValueUINT16();
}

bool CZvFunctionMapMethod::isFktIDInitialized(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kFktIDIndex);
  return p != nullptr && p->hasFlag(CZvParameterBase::FLAG_INITIALIZED);
}

bool CZvFunctionMapMethod::isQuantityInitialized(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kQuantityIndex);
  return p != nullptr && p->hasFlag(CZvParameterBase::FLAG_INITIALIZED);
}

bool CZvFunctionMapMethod::requestHas(uint64_t session, uint32_t index, uint32_t flag) const {
  CZvParameterBase* p = requestParam(session, index);
  return p != nullptr && p->hasFlag(flag);
}

bool CZvFunctionMapMethod::resultHas(uint64_t session, uint32_t index, uint32_t flag) const {
  CZvParameterBase* p = resultParam(session, index);
  return p != nullptr && p->hasFlag(flag);
}

uint16_t CZvFunctionMapMethod::getCacheFktID(uint64_t session) const {
  // The cache getter belongs to CZvParaNumber, so a parameter of another type also yields 0.
  auto* p = dynamic_cast<CZvParaNumber*>(resultParam(session, kFktIDIndex));
  return p == nullptr ? 0 : p->getCacheValueUINT16();
}

uint16_t CZvFunctionMapMethod::getCacheQuantity(uint64_t session) const {
  auto* p = dynamic_cast<CZvParaNumber*>(resultParam(session, kQuantityIndex));
  return p == nullptr ? 0 : p->getCacheValueUINT16();
}

bool CZvFunctionMapMethod::isFktIDUpToDate(uint64_t session) const {
  // Up to date is a different flag from initialized, read from the request side.
  return requestHas(session, kFktIDIndex, CZvParameterBase::FLAG_UP_TO_DATE);
}
bool CZvFunctionMapMethod::isQuantityUpToDate(uint64_t session) const {
  return requestHas(session, kQuantityIndex, CZvParameterBase::FLAG_UP_TO_DATE);
}
bool CZvFunctionMapMethod::isCacheFktIDInitialized(uint64_t session) const {
  return resultHas(session, kFktIDIndex, CZvParameterBase::FLAG_CACHE_INITIALIZED);
}
bool CZvFunctionMapMethod::isCacheQuantityInitialized(uint64_t session) const {
  return resultHas(session, kQuantityIndex, CZvParameterBase::FLAG_CACHE_INITIALIZED);
}
bool CZvFunctionMapMethod::isCacheTagListInitialized(uint64_t session) const {
  // The tag list is the payload slot of the ResultAck list.
  return resultHas(session, kPayloadIndex, CZvParameterBase::FLAG_CACHE_INITIALIZED);
}
bool CZvFunctionMapIns::isInsertDataUpToDate(uint64_t session) const {
  return requestHas(session, kPayloadIndex, CZvParameterBase::FLAG_UP_TO_DATE);
}
bool CZvFunctionMapDel::isTagListUpToDate(uint64_t session) const {
  return requestHas(session, kPayloadIndex, CZvParameterBase::FLAG_UP_TO_DATE);
}

// Tags are read as big-endian 16-bit values until a read fails. Example: cached bytes 00 05 01 02
// give tags 5 and 0x0102.
std::vector<uint16_t> CZvFunctionMapMethod::getCacheTagList(uint64_t session) const {
  std::vector<uint16_t> tags;
  auto* p = dynamic_cast<CZvParaStream*>(resultParam(session, kPayloadIndex));
  if (p == nullptr) return tags;
  // The decode works on a local stream, so the rewind and the reads do not disturb the parameter's
  // own stream.
  CZvByteStream s = p->getCacheValue();
  s.rewind();
  uint16_t tag = 0;
  while (s.readU16BE(tag)) tags.push_back(tag);
  return tags;
}

bool CZvFunctionMapMethod::setFktID(uint64_t session, uint16_t fktID) {
  CZvParameterBase* p = resultParam(session, kFktIDIndex);
  // The setters write the ResultAck parameters; an unknown session gives false.
  return p != nullptr && p->setValueUINT16(fktID);
}

bool CZvFunctionMapMethod::setQuantity(uint64_t session, uint16_t quantity) {
  CZvParameterBase* p = resultParam(session, kQuantityIndex);
  return p != nullptr && p->setValueUINT16(quantity);
}

bool CZvFunctionMapMethod::setTagList(uint64_t session, const CZvByteStream& tagList) {
  CZvParameterBase* p = resultParam(session, kPayloadIndex);
  return p != nullptr && p->setValueStream(&tagList);
}

// Any failed setter stops before anything is sent. FktID and Quantity are echoed from the request.
bool CZvFunctionMapMethod::sendResult(uint64_t session, const CZvByteStream& tagList) {
  checkThread();
  if (getSession(session) == nullptr) return false;
  if (!setFktID(session, getFktID(session)) || !setQuantity(session, getQuantity(session)) ||
      !setTagList(session, tagList)) {
    return false;
  }
  return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
}

bool CZvFunctionMapMethod::sendError(uint64_t session, uint8_t errorCode,
                                     const CZvByteStream& errorInfo) {
  checkThread();
  // Adds the thread check to the base's ErrorAck.
  return CZvCollectionMethod::sendError(session, errorCode, errorInfo);
}

CZvFunctionPropMap* CZvFunctionMapMethod::findMap(uint16_t fktID) const {
  CZvDeviceBase* device = getDevice();
  // Null when there is no device or the device has no map under fktID.
  return device == nullptr ? nullptr : device->getMapPtr(fktID);
}

uint64_t CZvFunctionMapMethod::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                         uint32_t routingAddress) {
  checkThread();
  const CZvTraceScope trace(mInsert ? kTraceIns : kTraceDel);
  uint16_t senderHandle = 0;
  CZvByteStream params;
  // An unreadable sender handle opens no session and returns kNoSession.
  if (!readSenderHandle(payload, trace, senderHandle, params)) return kNoSession;
  // The handle combines the sender handle with the routing address.
  const uint64_t handle = createSessionHandle(senderHandle, routingAddress, true);
  // When addSession refuses the handle, the request is neither read nor answered here.
  if (!addSession(handle)) return handle;
  tSession& session = *getSession(handle);
  // A request that fails to read gets an ErrorAck; the session is dropped unless sessions are
  // held.
  if (!readRequestParams(handle, params, session.startResultAckParams)) {
    handleAckError(handle);
    if (!isHoldSession()) deleteSession(handle);
    return handle;
  }
  // Without an FBlock nothing can be answered: assert and drop the session.
  if (getDevice() == nullptr) {
    doCheapAssert(kNoDeviceAssertLine, __FILE__);
    deleteSession(handle);
    return handle;
  }
  if (!passOn(handle, session)) {
    // Left without an answer, the session would stay here for ever and the
    // controller would wait for its time-out: the request is refused.
    CZvByteStream refused;
    // Example: FktID 0x123 gives the error info bytes 02 01 23.
    refused.writeU8(kFktIDPosition);
    refused.writeU16BE(getFktID(handle));
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_WRONG, refused);
  }
  // On success the session stays open until the map answers through sendResult or sendError.
  return handle;
}

// ---- MapIns ----------------------------------------------------------------------------

const CZvByteStream& CZvFunctionMapIns::getInsertData(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kPayloadIndex);
  // An unknown session yields the shared dummy stream rather than a null reference.
  return p == nullptr ? CZvParaStream::getDummy() : p->getValueStream();
}

bool CZvFunctionMapIns::isInsertDataInitialized(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kPayloadIndex);
  return p != nullptr && p->hasFlag(CZvParameterBase::FLAG_INITIALIZED);
}

// False when no map has the FktID or mapIns rejects the data; readSTARTRESULTACKMessage then
// refuses the request.
bool CZvFunctionMapIns::passOn(uint64_t handle, tSession& /*session*/) {
  const uint16_t fktID = getFktID(handle);
  const uint16_t quantity = getQuantity(handle);
  CZvTraceScope(kTraceIns).sendFormattedMessage("insert %d records in m,ap: 0x%x", quantity, fktID);
  CZvFunctionPropMap* map = findMap(fktID);
  return map != nullptr && map->mapIns(handle, quantity, getInsertData(handle));
}

// ---- MapDel ----------------------------------------------------------------------------

std::vector<uint16_t> CZvFunctionMapDel::getTagList(uint64_t session) const {
  std::vector<uint16_t> tags;
  CZvParameterBase* p = requestParam(session, kPayloadIndex);
  if (p == nullptr) return tags;
  CZvByteStream s = p->getValueStream();
  s.rewind();
  // Exactly Quantity tags are produced: a failed read leaves tag at 0. Example: Quantity 3 over 4
  // bytes gives the two tags read and then 0.
  const uint16_t quantity = getQuantity(session);
  // Quantity is a uint16_t, so at most 65535 entries are reserved.
  tags.reserve(quantity);
  for (uint32_t i = 0; i < quantity; ++i) {
    uint16_t tag = 0;
    s.readU16BE(tag);
    tags.push_back(tag);
  }
  return tags;
}

bool CZvFunctionMapDel::isTagListInitialized(uint64_t session) const {
  CZvParameterBase* p = requestParam(session, kPayloadIndex);
  return p != nullptr && p->hasFlag(CZvParameterBase::FLAG_INITIALIZED);
}

// The map is told to send a result when the deletion is finished; false only when no map has the
// FktID or mapDel refuses.
bool CZvFunctionMapDel::passOn(uint64_t handle, tSession& /*session*/) {
  const uint16_t fktID = getFktID(handle);
  const uint16_t quantity = getQuantity(handle);
  std::vector<uint16_t> tags = getTagList(handle);
  CZvTraceScope(kTraceDel).sendFormattedMessage("delete %d records form map: 0x%x", quantity,
                                                fktID);
  CZvFunctionPropMap* map = findMap(fktID);
  return map != nullptr && map->mapDel(handle, tags, quantity, true);
}
