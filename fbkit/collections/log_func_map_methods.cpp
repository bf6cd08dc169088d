/*
 * Implements the method shadows that send MapIns and MapDel for a map shadow. InitializeSession
 * gives each session its own request and result parameters. request fills the request parameters,
 * stores the map shadow, the quantity and the payload under the sender handle, and sends a
 * StartResultAck. readRESULTACKMessage reads the tag list back, hands it to the map shadow's
 * mapIns or mapDel, raises a REASON_RESULTACK event and closes the session.
 */
#include "fbkit/collections/log_func_map_methods.h"

#include <vector>

#include "fbkit/client/most_protocol.h"
#include "fbkit/collections/log_func_prop_map.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTrace("framework_comm_most_CZvLogFuncMapMethod", "readRESULTACKMessage");
// Sender handle, FktID and Quantity in front of the ResultAck's tag list.
constexpr uint32_t kHeadBytes = 2 + 2 + 2;
// These are the positions of the request parameters in a session's StartResultAck list, in the
// order InitializeSession adds them.
constexpr uint32_t kFktIDIndex = 0;
constexpr uint32_t kQuantityIndex = 1;
constexpr uint32_t kPayloadIndex = 2;
}  // namespace

// The base is built with a default config; the derived constructors then copy the caller's config
// into mConfig.
CZvLogFuncMapMethod::CZvLogFuncMapMethod(uint16_t functionID, bool insert)
    : CZvLogFuncMethodUnclassified(CZvLogFuncBaseConfig()), mInsert(insert) {
  setFunctionID(functionID);
  setAvailableOPTypes(kMapMethodOPTypes);
}

CZvLogFuncMapIns::CZvLogFuncMapIns(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncMapMethod(kFunctionID, true) {
  mConfig = config;
}

CZvLogFuncMapDel::CZvLogFuncMapDel(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncMapMethod(kFunctionID, false) {
  mConfig = config;
}

void CZvLogFuncMapMethod::InitializeSession(tSession* session) {
  // The FktID is bounded to 0..kMaxFktID. An insert's payload stream is built with kMaxInsertData,
  // a delete's without it.
  auto* fktID = new CZvParaNumber(uint16_t{0}, uint16_t{0}, kMaxFktID);
  auto* quantity = new CZvParaNumber(uint16_t{0});
  auto* payload = mInsert ? new CZvParaStream(kMaxInsertData) : new CZvParaStream();
  auto* resultFktID = new CZvParaNumber(uint16_t{0});
  auto* resultQuantity = new CZvParaNumber(uint16_t{0});
  auto* resultTags = new CZvParaStream();
  CZvParameterBase* request[] = {fktID, quantity, payload};
  CZvParameterBase* result[] = {resultFktID, resultQuantity, resultTags};
  // The three request parameters serve both StartAck and StartResultAck; all six parameters are
  // added to ownedParams.
  for (CZvParameterBase* p : request) {
    session->ownedParams.addParameter(p);
    session->startAckParams.addParameter(p);
    session->startResultAckParams.addParameter(p);
  }
  for (CZvParameterBase* p : result) {
    session->ownedParams.addParameter(p);
    session->resultAckParams.addParameter(p);
  }
}

bool CZvLogFuncMapMethod::request(uint16_t senderHandle, CZvLogFuncPropMap* map, uint16_t fktID,
                                  uint16_t quantity, const CZvByteStream& payload) {
  tSession* session = getSession(senderHandle);
  if (session == nullptr) return false;
  CZvParameterBase* fkt = session->startResultAckParams.getParameter(kFktIDIndex);
  CZvParameterBase* count = session->startResultAckParams.getParameter(kQuantityIndex);
  CZvParameterBase* data = session->startResultAckParams.getParameter(kPayloadIndex);
  // Fails without storing anything when the session lacks one of its parameters or a parameter
  // refuses its value.
  if (fkt == nullptr || count == nullptr || data == nullptr || !fkt->setValueUINT16(fktID) ||
      !count->setValueUINT16(quantity) || !data->setValueStream(&payload)) {
    return false;
  }
  mRequests[senderHandle] = SRequest{map, quantity, payload};
  // The request is stored before the send; a failed send removes it again, and the session is left
  // for forget.
  if (!sendAck(senderHandle, ZvMOSTTypes::OPTYPE_STARTRESULTACK)) {
    mRequests.erase(senderHandle);
    return false;
  }
  return true;
}

void CZvLogFuncMapMethod::forget(uint16_t senderHandle) {
  mRequests.erase(senderHandle);
  if (getSession(senderHandle) != nullptr) deleteSession(senderHandle);
}

void CZvLogFuncMapMethod::readRESULTACKMessage(const CZvByteStream& received) {
  if (!isAvailableOPType(kResultAckMask)) return;
  CZvByteStream payload = received;
  payload.rewind();
  uint16_t handle = 0;
  if (!payload.readU16BE(handle)) {
    CZvTraceScope(kTrace).sendError("error reading senderhandle");
    return;
  }
  // An answer for a handle that has no session is dropped silently.
  if (getSession(handle) == nullptr) return;
  auto it = mRequests.find(handle);
  if (it != mRequests.end()) {
    const SRequest request = it->second;
    mRequests.erase(it);
    // The read position is clamped to the payload size, so a payload shorter than the head yields
    // no tags for an insert.
    payload.setReadPosition(kHeadBytes <= payload.getSize() ? kHeadBytes : payload.getSize());
    std::vector<uint16_t> tags;
    tags.reserve(request.quantity);
    // Example: quantity 3 with two tags present gives an insert the list [t1, t2] and a delete the
    // list [t1, t2, 0].
    for (uint32_t i = 0; i < request.quantity; ++i) {
      uint16_t tag = 0;
      // A delete may list fewer tags than asked for; the rest read as 0.
      if (!payload.readU16BE(tag) && mInsert) break;
      tags.push_back(tag);
    }
    if (request.map != nullptr) {
      if (mInsert) {
        request.map->mapIns(handle, tags);
      } else {
        request.map->mapDel(handle, tags);
      }
    }
  }
  // The event is raised and the session closed even when no request was stored for the handle.
  sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_RESULTACK, handle));
  deleteSession(handle);
}
