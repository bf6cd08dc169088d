/*
 * Carries a controller's array-window requests to the mother array that owns the window. The
 * window property passes Get, Set and SetGet to its mother, and sends an ErrorAck naming the
 * OPType when there is no mother or the mother returns false. Increment and Decrement always get
 * that ErrorAck. The four methods share openRequest, which fills a fresh tRequest with only the
 * fields the caller picks and opens its session. Each method then finds the mother (by array ID
 * for Create, by window ID for the others) and either answers at once or hands the session handle
 * on, so the mother can answer later.
 */
#include "fbkit/collections/function_array_window.h"

#include <memory>

#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Each method class has its own trace scope. Move's scope is named after readRequest, because that
// is where it traces.
const CZvTraceScopeDef kTraceCreate("framework_comm_most_CZvFunctionCreateArrayWindow",
                                    "readSTARTRESULTACKMessage");
const CZvTraceScopeDef kTraceDestroy("framework_comm_most_CZvFunctionDestroyArrayWindow",
                                     "readSTARTRESULTACKMessage");
const CZvTraceScopeDef kTraceMove("framework_comm_most_CZvFunctionMoveArrayWindow", "readRequest");
const CZvTraceScopeDef kTraceSearch("framework_comm_most_CZvFunctionSearchArrayWindow",
                                    "readSTARTRESULTACKMessage");

// Each method traces under its own class's scope.
const CZvTraceScopeDef& traceOf(uint16_t fktID) {
  // Any ID not listed here, kFktIDCreate included, falls back to the create scope.
  switch (fktID) {
    case ZvArrayWindow::kFktIDDestroy:
      return kTraceDestroy;
    case ZvArrayWindow::kFktIDMove:
      return kTraceMove;
    case ZvArrayWindow::kFktIDSearch:
      return kTraceSearch;
    default:
      return kTraceCreate;
  }
}

// Position of a method's first parameter in its error info (the sender
// handle is the first).
constexpr uint8_t kPositionFktID = 0x02;

}  // namespace

// ---- the window property ---------------------------------------------------------------

CZvFunctionPropArrayWindow::CZvFunctionPropArrayWindow(CZvFunctionPropMotherArray* mother,
                                                       uint16_t windowFktID)
    : CZvFunctionProperty(windowFktID), mMother(mother) {}

// No mother, or a mother whose readAWGETMessage returns false, gives an ErrorAck with kInfoGet.
// When the call returns true, nothing more is sent here.
void CZvFunctionPropArrayWindow::readGETMessage(const CZvByteStream& payload,
                                                uint32_t routingAddress) {
  if (mMother == nullptr || !mMother->readAWGETMessage(getFunctionID(), payload)) {
    handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoGet, routingAddress);
  }
}

// Same pattern as Get, with kInfoSet as the error info.
void CZvFunctionPropArrayWindow::readSETMessage(const CZvByteStream& payload,
                                                uint32_t routingAddress) {
  if (mMother == nullptr || !mMother->readAWSETMessage(getFunctionID(), payload)) {
    handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSet, routingAddress);
  }
}

// Same pattern as Get, with kInfoSetGet as the error info.
void CZvFunctionPropArrayWindow::readSETGETMessage(const CZvByteStream& payload,
                                                   uint32_t routingAddress) {
  if (mMother == nullptr || !mMother->readAWSETGETMessage(getFunctionID(), payload)) {
    handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSetGet,
                routingAddress);
  }
}

// Increment is never offered on a window: the payload is ignored and the ErrorAck carries
// kInfoIncrement.
void CZvFunctionPropArrayWindow::readINCMessage(const CZvByteStream&, uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoIncrement,
              routingAddress);
}

// Decrement is refused the same way, with kInfoDecrement.
void CZvFunctionPropArrayWindow::readDECMessage(const CZvByteStream&, uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoDecrement,
              routingAddress);
}

// ---- what the methods share
// ----------------------------------------------------------------------

CZvFunctionArrayWindowMethod::tRequest::tRequest()
    : fktIDMotherArray(uint16_t{0}, uint16_t{0}, ZvMOSTTypes::kLastFktID),
      tag(uint16_t{0}),
      windowSize(ZvArrayWindow::kMinWindowSize, ZvArrayWindow::kMinWindowSize,
                 ZvArrayWindow::kMaxWindowSize),
      fktIDArrayWindow(uint16_t{0}, uint16_t{0}, ZvMOSTTypes::kLastFktID),
      movingMode(uint8_t{0}, uint8_t{0}, uint8_t{ZvArrayWindow::kLastMovingMode}),
      number(uint16_t{0}),
      posY(uint8_t{0}),
      searchString(CZvString(), ZvArrayWindow::kMaxSearchLength, false) {}

CZvFunctionArrayWindowMethod::CZvFunctionArrayWindowMethod(uint16_t functionID, uint32_t opTypes)
    : CZvCollectionMethod(functionID, opTypes) {}

namespace {
// One field of a session's request, or the type's zero when the session is
// unknown.
template <typename T, typename Request, typename Read>
T fieldOf(const Request* request, Read read) {
  // For a session findRequest doesn't know, each getter returns a default-constructed value.
  // Callers therefore can't tell a missing session from a field that is 0.
  return request != nullptr ? read(*request) : T();
}
}  // namespace

CZvFunctionArrayWindowMethod::tRequest* CZvFunctionArrayWindowMethod::findRequest(
    uint64_t session) const {
  // The cast relies on every request of this method being created as a tRequest, which is what
  // openRequest does.
  return static_cast<tRequest*>(findRequestBase(session));
}

// A field that the method's openRequest call did not pick keeps the value tRequest's constructor
// gave it. It is not read from the payload.
uint16_t CZvFunctionArrayWindowMethod::getFktIDMotherArray(uint64_t session) const {
  return fieldOf<uint16_t>(findRequest(session),
                           [](const auto& r) { return r.fktIDMotherArray.getValueUINT16(); });
}
uint16_t CZvFunctionArrayWindowMethod::getTag(uint64_t session) const {
  return fieldOf<uint16_t>(findRequest(session),
                           [](const auto& r) { return r.tag.getValueUINT16(); });
}
uint8_t CZvFunctionArrayWindowMethod::getWindowSize(uint64_t session) const {
  return fieldOf<uint8_t>(findRequest(session),
                          [](const auto& r) { return r.windowSize.getValueUINT8(); });
}
uint16_t CZvFunctionArrayWindowMethod::getFktIDArrayWindow(uint64_t session) const {
  return fieldOf<uint16_t>(findRequest(session),
                           [](const auto& r) { return r.fktIDArrayWindow.getValueUINT16(); });
}
uint8_t CZvFunctionArrayWindowMethod::getMovingMode(uint64_t session) const {
  return fieldOf<uint8_t>(findRequest(session),
                          [](const auto& r) { return r.movingMode.getValueUINT8(); });
}
uint16_t CZvFunctionArrayWindowMethod::getNumber(uint64_t session) const {
  return fieldOf<uint16_t>(findRequest(session),
                           [](const auto& r) { return r.number.getValueUINT16(); });
}
uint8_t CZvFunctionArrayWindowMethod::getPosY(uint64_t session) const {
  return fieldOf<uint8_t>(findRequest(session),
                          [](const auto& r) { return r.posY.getValueUINT8(); });
}
CZvString CZvFunctionArrayWindowMethod::getSearchString(uint64_t session) const {
  return fieldOf<CZvString>(findRequest(session),
                            [](const auto& r) { return r.searchString.getValueString(); });
}

CZvFunctionArrayWindowMethod::tRequest* CZvFunctionArrayWindowMethod::openRequest(
    uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
    tFields (*fields)(tRequest&), const char* unreadableHandleText, uint64_t& handle) {
  // A fresh request is made for each call, so no field carries over from an earlier session. The
  // unique_ptr is moved into the base call together with the session.
  auto request = std::make_unique<tRequest>();
  CZvParameterContainer list;
  // The container holds only pointers into the request, in the order fields returns them. That is
  // the order they are taken from the payload.
  for (CZvParameterBase* field : fields(*request)) list.addParameter(field);
  // The trace scope follows this method's function ID, so failures while reading the request are
  // traced under the method's own name.
  return static_cast<tRequest*>(CZvCollectionMethod::openRequest(
      opType, payload, routingAddress, CZvTraceScope(traceOf(getFunctionID())),
      unreadableHandleText, std::move(request), list, handle));
}

CZvFunctionPropMotherArray* CZvFunctionArrayWindowMethod::motherOfWindow(
    uint16_t windowFktID) const {
  // Without a device there is no table to search. The cheap assert flags this, and callers treat
  // the null result like a window that no mother owns.
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionArrayWindowMethod");
    return nullptr;
  }
  return device->getMotherArray4ArrayWindow(windowFktID);
}

// ---- CreateArrayWindow
// ----------------------------------------------------------------------------

CZvFunctionCreateArrayWindow::CZvFunctionCreateArrayWindow()
    : CZvFunctionArrayWindowMethod(ZvArrayWindow::kFktIDCreate, ZvDynArray::kMethodOPTypes) {}

// Create's answer carries the new window's ID. The ID is written into the request's
// fktIDArrayWindow and made the only ResultAck parameter, so nothing left in resultAckParams goes
// out with it. Returns false when the session or its request is gone.
bool CZvFunctionCreateArrayWindow::sendResult(uint64_t session, uint16_t windowFktID) {
  tSession* s = getSession(session);
  if (s == nullptr) return false;
  tRequest* r = findRequest(session);
  if (r == nullptr) return false;
  r->fktIDArrayWindow.setValueUINT16(windowFktID);
  s->resultAckParams.clear();
  s->resultAckParams.addParameter(&r->fktIDArrayWindow);
  return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
}

uint64_t CZvFunctionCreateArrayWindow::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                 uint32_t routingAddress) {
  // handle is returned on every path below, including the early returns.
  uint64_t handle = kNoSession;
  tRequest* request = openRequest(
      ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress,
      [](tRequest& r) -> tFields {
        return {&r.fktIDMotherArray, &r.tag, &r.windowSize};
      },
      "couldn't read senderhandle in create array window", handle);
  if (request == nullptr) return handle;
  const uint16_t motherFktID = request->fktIDMotherArray.getValueUINT16();
  const uint16_t tag = request->tag.getValueUINT16();
  const uint8_t windowSize = request->windowSize.getValueUINT8();
  // routingAddress >> 16 prints the upper half as the context; for example, 0x00051234 prints 0x5.
  CZvTraceScope(kTraceCreate)
      .sendFormattedMessage(
          "create array window for context: 0x%x, motherArray: 0x%x, tag:0x%x,windowsize:%d",
          routingAddress >> 16, motherFktID, tag, static_cast<int>(windowSize));
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionCreateArrayWindow");
    return handle;
  }
  // Create looks the mother up by the array ID from the request, not by a window ID.
  CZvFunctionPropMotherArray* mother = device->getMotherArrayBase(motherFktID);
  if (mother == nullptr) {
    // The error info is the parameter position followed by the offending ID in big-endian order.
    // For example, mother 0x0A12 gives the bytes 02 0A 12.
    CZvByteStream info;
    info.writeU8(kPositionFktID);
    info.writeU16BE(motherFktID);
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return handle;
  }
  // Nothing is sent here on success. The answer is left to the mother, which receives the handle.
  mother->createArrayWindow(handle, routingAddress, tag, windowSize);
  return handle;
}

// ---- DestroyArrayWindow
// ---------------------------------------------------------------------------

CZvFunctionDestroyArrayWindow::CZvFunctionDestroyArrayWindow()
    : CZvFunctionArrayWindowMethod(ZvArrayWindow::kFktIDDestroy, ZvDynArray::kMethodOPTypes) {}

uint64_t CZvFunctionDestroyArrayWindow::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                  uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  tRequest* request = openRequest(
      ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress,
      [](tRequest& r) -> tFields { return {&r.fktIDArrayWindow}; },
      "couldn't read senderhandle in destroy array window", handle);
  if (request == nullptr) return handle;
  const uint16_t windowFktID = request->fktIDArrayWindow.getValueUINT16();
  CZvTraceScope(kTraceDestroy).sendFormattedMessage("destroy array window: 0x%x", windowFktID);
  // Destroying a window that no mother owns still gets an immediate ResultAck, not an error.
  CZvFunctionPropMotherArray* mother = motherOfWindow(windowFktID);
  if (mother == nullptr) {
    sendResult(handle);
  } else {
    // Otherwise the mother receives the handle and the window ID and does the destroying.
    mother->destroyArrayWindow(handle, windowFktID);
  }
  return handle;
}

// ---- MoveArrayWindow
// ------------------------------------------------------------------------------

CZvFunctionMoveArrayWindow::CZvFunctionMoveArrayWindow()
    : CZvFunctionArrayWindowMethod(ZvArrayWindow::kFktIDMove, ZvArrayWindow::kMoveOPTypes) {}

// Move accepts StartAck as well as StartResultAck (kMoveOPTypes). Both share readRequest, and only
// the OPType passed along differs.
uint64_t CZvFunctionMoveArrayWindow::readSTARTACKMessage(const CZvByteStream& payload,
                                                         uint32_t routingAddress) {
  return readRequest(ZvMOSTTypes::OPTYPE_STARTACK, payload, routingAddress);
}

uint64_t CZvFunctionMoveArrayWindow::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                               uint32_t routingAddress) {
  return readRequest(ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress);
}

uint64_t CZvFunctionMoveArrayWindow::readRequest(uint8_t opType, const CZvByteStream& payload,
                                                 uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  tRequest* request = openRequest(
      opType, payload, routingAddress,
      [](tRequest& r) -> tFields {
        // The wire order is window ID, moving mode, number, then tag. The mother call below takes
        // mode, tag, number instead.
        return {&r.fktIDArrayWindow, &r.movingMode, &r.number, &r.tag};
      },
      "senderhandle couldn't be read", handle);
  if (request == nullptr) return handle;
  const uint16_t windowFktID = request->fktIDArrayWindow.getValueUINT16();
  CZvFunctionPropMotherArray* mother = motherOfWindow(windowFktID);
  // Unlike Destroy, Move on an unknown window is an error. Its info names the window ID at
  // position 0x02.
  if (mother == nullptr) {
    CZvByteStream info;
    info.writeU8(kPositionFktID);
    info.writeU16BE(windowFktID);
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, info);
    return handle;
  }
  // Only StartResultAck expects a ResultAck, and this flag tells the mother whether one is wanted.
  const bool sendResultAck = opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK;
  CZvTraceScope(kTraceMove).sendFormattedMessage("move array window: 0x%x", windowFktID);
  mother->moveArrayWindow(handle, windowFktID, request->movingMode.getValueUINT8(),
                          request->tag.getValueUINT16(), request->number.getValueUINT16(),
                          sendResultAck);
  // With StartAck no result is awaited, so the session is deleted right after the mother call. The
  // returned handle then names a session that no longer exists.
  if (!sendResultAck) deleteSession(handle);
  return handle;
}

// ---- SearchArrayWindow
// ----------------------------------------------------------------------------

CZvFunctionSearchArrayWindow::CZvFunctionSearchArrayWindow()
    : CZvFunctionArrayWindowMethod(ZvArrayWindow::kFktIDSearch, ZvDynArray::kMethodOPTypes) {}

uint64_t CZvFunctionSearchArrayWindow::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                 uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  tRequest* request = openRequest(
      ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, routingAddress,
      [](tRequest& r) -> tFields {
        return {&r.fktIDArrayWindow, &r.posY, &r.searchString};
      },
      "senderhandle couldn't be read", handle);
  if (request == nullptr) return handle;
  const uint16_t windowFktID = request->fktIDArrayWindow.getValueUINT16();
  CZvFunctionPropMotherArray* mother = motherOfWindow(windowFktID);
  if (mother == nullptr) {
    // A window no mother owns: refused rather than left waiting.
    CZvByteStream info;
    info.writeU8(kPositionFktID);
    info.writeU16BE(windowFktID);
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, info);
    return handle;
  }
  CZvTraceScope(kTraceSearch).sendFormattedMessage("search array window: 0x%x", windowFktID);
  if (auto* provider = dynamic_cast<CZvFunctionPropMotherArrayProvider*>(mother)) {
    // The data provider searches; its accept or reject answers.
    provider->searchArrayWindow(handle, windowFktID, request->posY.getValueUINT8(),
                                request->searchString.getValueString());
    return handle;
  }
  // Only provider and map mothers can search. Any other kind trips the assert here.
  auto* map = dynamic_cast<CZvFunctionPropMotherArrayMap*>(mother);
  if (map == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionSearchArrayWindow");
    return handle;
  }
  // The map searches at once and the answer goes out here. A negative return gives an ErrorAck
  // with empty info; any other value gives a plain ResultAck.
  if (map->searchArrayWindow(windowFktID, request->posY.getValueUINT8(),
                             request->searchString.getValueString()) < 0) {
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, CZvByteStream());
  } else {
    sendResult(handle);
  }
  return handle;
}
