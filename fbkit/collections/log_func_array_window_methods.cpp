/*
 * Keeps the controller's outgoing array window method requests (Create, Destroy, Move, Search)
 * under their sender handles and routes the answers back to a mother array shadow. request opens a
 * session, stores a tRequest whose values are checked against each field's parameter range, queues
 * the method's fields into the session's StartAck or StartResultAck container and sends it. A
 * ResultAck reaches resultToRequester, which calls the subclass's applyResult to drive the
 * mother's create, destroy, move or search. An ErrorAck reaches errorToRequester, which calls the
 * mother's handleError. forget removes the stored request together with its session.
 */
#include "fbkit/collections/log_func_array_window_methods.h"

#include <utility>

#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTrace("framework_comm_most_CZvLogFuncArrayWindowMethod",
                              "readRESULTACKMessage");

// Where an unknown OPType given to the method shadows is reported.
constexpr int kSendAssertLine = 463;
// Sender handles run through at most this many values before repeating.
constexpr int kMaxHandleTries = CZvLogFuncMethod::kLastCounter;

}  // namespace

using R = CZvLogDevInfoData;

// Each parameter is built from a default, a minimum and a maximum, so the setters reject function
// IDs above kLastFktID, window sizes outside kMinWindowSize..kMaxWindowSize, moving modes above
// kLastMovingMode and search strings longer than kMaxSearchLength.
CZvLogFuncArrayWindowMethod::tRequest::tRequest()
    : fktIDMotherArray(uint16_t{0}, uint16_t{0}, ZvMOSTTypes::kLastFktID),
      fktIDArrayWindow(uint16_t{0}, uint16_t{0}, ZvMOSTTypes::kLastFktID),
      tag(uint16_t{0}),
      windowSize(ZvArrayWindow::kMinWindowSize, ZvArrayWindow::kMinWindowSize,
                 ZvArrayWindow::kMaxWindowSize),
      movingMode(uint8_t{0}, uint8_t{0}, uint8_t{ZvArrayWindow::kLastMovingMode}),
      number(uint16_t{0}),
      posY(uint8_t{0}),
      searchString(CZvString(), ZvArrayWindow::kMaxSearchLength, false) {}

// fields sets both which values request stores and the order in which they go into the payload.
CZvLogFuncArrayWindowMethod::CZvLogFuncArrayWindowMethod(const CZvLogFuncBaseConfig& config,
                                                         uint16_t functionID, uint32_t opTypes,
                                                         std::vector<eField> fields)
    : CZvLogFuncCollectionMethod(config, functionID, opTypes, &kTrace),
      mFields(std::move(fields)) {}

// Returns nullptr for an unknown handle. The pointer stays valid until forget erases the entry,
// because the map owns each tRequest through a unique_ptr.
CZvLogFuncArrayWindowMethod::tRequest* CZvLogFuncArrayWindowMethod::findRequest(
    uint16_t handle) const {
  auto it = mRequests.find(handle);
  return it == mRequests.end() ? nullptr : it->second.get();
}

// Erasing a handle the map does not hold changes nothing there, but deleteSession is still called
// for it.
void CZvLogFuncArrayWindowMethod::forget(uint16_t handle) {
  mRequests.erase(handle);
  deleteSession(handle);
}

// The returned pointers point into a tRequest owned by mRequests, so a session's parameter list
// refers to them only while the request is stored.
CZvParameterBase* CZvLogFuncArrayWindowMethod::field(tRequest& r, eField which) const {
  switch (which) {
    case FIELD_FKTID_MOTHER:
      return &r.fktIDMotherArray;
    case FIELD_FKTID_WINDOW:
      return &r.fktIDArrayWindow;
    case FIELD_TAG:
      return &r.tag;
    case FIELD_WINDOW_SIZE:
      return &r.windowSize;
    case FIELD_MOVING_MODE:
      return &r.movingMode;
    case FIELD_NUMBER:
      return &r.number;
    case FIELD_POSY:
      return &r.posY;
    case FIELD_SEARCH_STRING:
      return &r.searchString;
  }
  // Reached only for a value outside the enumeration.
  return nullptr;
}

// Each setter updates the values copy only after the parameter object has accepted the value, so
// both always hold the same value.
bool CZvLogFuncArrayWindowMethod::setFktIDMotherArray(uint16_t handle, uint16_t fktID) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->fktIDMotherArray.setValueUINT16(fktID)) return false;
  r->values.fktIDMotherArray = fktID;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setTag(uint16_t handle, uint16_t tag) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->tag.setValueUINT16(tag)) return false;
  r->values.tag = tag;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setWindowSize(uint16_t handle, uint8_t windowSize) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->windowSize.setValueUINT8(windowSize)) return false;
  r->values.windowSize = windowSize;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setFktIDArrayWindow(uint16_t handle, uint16_t fktID) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->fktIDArrayWindow.setValueUINT16(fktID)) return false;
  r->values.fktIDArrayWindow = fktID;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setMovingMode(uint16_t handle, uint8_t mode) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->movingMode.setValueUINT8(mode)) return false;
  r->values.movingMode = mode;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setNumber(uint16_t handle, uint16_t number) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->number.setValueUINT16(number)) return false;
  r->values.number = number;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setPosY(uint16_t handle, uint8_t posY) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->posY.setValueUINT8(posY)) return false;
  r->values.posY = posY;
  return true;
}

bool CZvLogFuncArrayWindowMethod::setSearchString(uint16_t handle, const CZvString& text) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || !r->searchString.setValueString(text)) return false;
  r->values.searchString = text;
  return true;
}

uint16_t CZvLogFuncArrayWindowMethod::request(CZvLogFuncPropMotherArray* mother, const tValues& v,
                                              uint8_t opType) {
  // A Create's handle becomes a view ID: one still naming a view is passed by.
  const bool handleIsViewID = getFunctionID() == ZvArrayWindow::kFktIDCreate && mother != nullptr;
  // addSession may return kNoHandle, which the check after the loop catches.
  uint16_t handle = addSession();
  // A Create handle that already names a view is replaced. The next handle is drawn before the
  // taken one's session is deleted, so the taken handle is still open while the next is chosen.
  // The loop gives up after kMaxHandleTries, for example when every handle names a view.
  for (int tries = 0;
       handle != kNoHandle && handleIsViewID && mother->hasView(handle) && tries < kMaxHandleTries;
       ++tries) {
    const uint16_t taken = handle;
    handle = addSession();
    deleteSession(taken);
  }
  // If the tries ran out and the handle still names a view, the request fails instead of giving a
  // second view the same ID.
  if (handle == kNoHandle || (handleIsViewID && mother->hasView(handle))) {
    deleteSession(handle);
    return kNoHandle;
  }
  // Taken now and used when the parameter list is filled below.
  tSession* session = getSession(handle);
  auto r = std::make_unique<tRequest>();
  r->mother = mother;
  // A reference is kept because r is moved into the map; the object itself does not move.
  tRequest& stored = *r;
  mRequests[handle] = std::move(r);
  // Because of the short-circuit, the fields after the first rejected one are never set.
  bool ok = true;
  for (eField f : mFields) {
    switch (f) {
      case FIELD_FKTID_MOTHER:
        ok = ok && setFktIDMotherArray(handle, v.fktIDMotherArray);
        break;
      case FIELD_FKTID_WINDOW:
        ok = ok && setFktIDArrayWindow(handle, v.fktIDArrayWindow);
        break;
      case FIELD_TAG:
        ok = ok && setTag(handle, v.tag);
        break;
      case FIELD_WINDOW_SIZE:
        ok = ok && setWindowSize(handle, v.windowSize);
        break;
      case FIELD_MOVING_MODE:
        ok = ok && setMovingMode(handle, v.movingMode);
        break;
      case FIELD_NUMBER:
        ok = ok && setNumber(handle, v.number);
        break;
      case FIELD_POSY:
        ok = ok && setPosY(handle, v.posY);
        break;
      case FIELD_SEARCH_STRING:
        ok = ok && setSearchString(handle, v.searchString);
        break;
    }
  }
  // An out-of-range value drops the request and its session before anything is sent.
  if (!ok) {
    forget(handle);
    return kNoHandle;
  }
  // Every opType other than StartAck fills the StartResultAck list.
  CZvParameterContainer& list = opType == ZvMOSTTypes::OPTYPE_STARTACK
                                    ? session->startAckParams
                                    : session->startResultAckParams;
  // Adds the stored parameter objects, not copies of the values, in mFields order.
  for (eField f : mFields) list.addParameter(field(stored, f));
  // If the send fails, nothing is left pending and the caller gets kNoHandle.
  if (!sendAckCommand(handle, opType, kSendAssertLine)) {
    forget(handle);
    return kNoHandle;
  }
  // Nothing answers a StartAck that succeeds.
  if (opType == ZvMOSTTypes::OPTYPE_STARTACK) forget(handle);
  // For a StartAck the handle is returned although its request is already gone, so setters called
  // with it return false.
  return handle;
}

// Returns false only for an unknown handle. The request is not erased here.
bool CZvLogFuncArrayWindowMethod::resultToRequester(uint16_t handle, CZvByteStream& payload) {
  tRequest* r = findRequest(handle);
  if (r == nullptr) return false;
  // When forgetMother has cleared the mother, the answer is accepted but has no effect.
  if (r->mother != nullptr) applyResult(handle, *r, payload);
  return true;
}

// Returns false both for an unknown handle and for a request whose mother has been cleared.
bool CZvLogFuncArrayWindowMethod::errorToRequester(uint16_t handle, uint8_t code,
                                                   const CZvByteStream& info) {
  tRequest* r = findRequest(handle);
  if (r == nullptr || r->mother == nullptr) return false;
  r->mother->handleError(R::REASON_ERROR, code, info);
  return true;
}

// ---- CreateArrayWindow ------------------------------------------------------------------

CZvLogFuncCreateArrayWindow::CZvLogFuncCreateArrayWindow(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncArrayWindowMethod(config, ZvArrayWindow::kFktIDCreate, ZvDynArray::kMethodOPTypes,
                                  {FIELD_FKTID_MOTHER, FIELD_TAG, FIELD_WINDOW_SIZE}) {}

// Without a mother, the mother function ID sent is 0, and the answer later applies nothing.
uint16_t CZvLogFuncCreateArrayWindow::create(CZvLogFuncPropMotherArray* mother, uint16_t tag,
                                             uint8_t windowSize) {
  tValues v;
  v.fktIDMotherArray = mother != nullptr ? mother->getFunctionID() : 0;
  v.tag = tag;
  v.windowSize = windowSize;
  return request(mother, v, ZvMOSTTypes::OPTYPE_STARTRESULTACK);
}

void CZvLogFuncCreateArrayWindow::applyResult(uint16_t handle, tRequest& r,
                                              CZvByteStream& payload) {
  // The window's function ID is validated before anything is made of it.
  const uint32_t start = payload.getReadPosition();
  // validateStream advances the read position, so the start is saved first. A bad ID is reported
  // to the mother as ERROR_PARAMETER_WRONG at the function ID's position, and no window is made.
  if (!r.fktIDArrayWindow.validateStream(&payload)) {
    r.mother->handleError(R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                          ZvDynArray::kMethodPositionFktID);
    return;
  }
  // Rewinds so that readU16BE reads the same two bytes that were validated.
  payload.setReadPosition(start);
  uint16_t windowFktID = 0;
  payload.readU16BE(windowFktID);
  // The sender handle becomes the view ID, which is why request skips handles that already name a
  // view.
  r.mother->createArrayWindow(handle, windowFktID, r.values.tag, r.values.windowSize);
}

// ---- DestroyArrayWindow -----------------------------------------------------------------

CZvLogFuncDestroyArrayWindow::CZvLogFuncDestroyArrayWindow(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncArrayWindowMethod(config, ZvArrayWindow::kFktIDDestroy, ZvDynArray::kMethodOPTypes,
                                  {FIELD_FKTID_WINDOW}) {}

// Only the window function ID is sent. The same stored value later tells the mother which window
// to drop.
uint16_t CZvLogFuncDestroyArrayWindow::destroy(CZvLogFuncPropMotherArray* mother,
                                               uint16_t windowFktID) {
  tValues v;
  v.fktIDArrayWindow = windowFktID;
  return request(mother, v, ZvMOSTTypes::OPTYPE_STARTRESULTACK);
}

// Uses the window ID stored when the request was made; the payload is not read.
void CZvLogFuncDestroyArrayWindow::applyResult(uint16_t, tRequest& r, CZvByteStream&) {
  r.mother->destroyArrayWindow(r.values.fktIDArrayWindow);
}

// ---- MoveArrayWindow --------------------------------------------------------------------

CZvLogFuncMoveArrayWindow::CZvLogFuncMoveArrayWindow(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncArrayWindowMethod(
          config, ZvArrayWindow::kFktIDMove, ZvArrayWindow::kMoveOPTypes,
          {FIELD_FKTID_WINDOW, FIELD_MOVING_MODE, FIELD_NUMBER, FIELD_TAG}) {}

// opType goes unchanged to request. With StartAck the request is forgotten at once, so applyResult
// never runs for it.
uint16_t CZvLogFuncMoveArrayWindow::move(CZvLogFuncPropMotherArray* mother, uint16_t windowFktID,
                                         uint16_t tag, uint8_t mode, uint16_t number,
                                         uint8_t opType) {
  tValues v;
  v.fktIDArrayWindow = windowFktID;
  v.movingMode = mode;
  v.number = number;
  v.tag = tag;
  return request(mother, v, opType);
}

// The mother gets the values stored at request time, not values read from the answer.
void CZvLogFuncMoveArrayWindow::applyResult(uint16_t, tRequest& r, CZvByteStream&) {
  r.mother->moveArrayWindow(r.values.fktIDArrayWindow, r.values.movingMode, r.values.tag,
                            r.values.number);
}

// ---- SearchArrayWindow ------------------------------------------------------------------

CZvLogFuncSearchArrayWindow::CZvLogFuncSearchArrayWindow(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncArrayWindowMethod(config, ZvArrayWindow::kFktIDSearch, ZvDynArray::kMethodOPTypes,
                                  {FIELD_FKTID_WINDOW, FIELD_POSY, FIELD_SEARCH_STRING}) {}

// posY and text are sent with the request, but the mother only gets the window ID.
uint16_t CZvLogFuncSearchArrayWindow::search(CZvLogFuncPropMotherArray* mother,
                                             uint16_t windowFktID, uint8_t posY,
                                             const CZvString& text) {
  tValues v;
  v.fktIDArrayWindow = windowFktID;
  v.posY = posY;
  v.searchString = text;
  return request(mother, v, ZvMOSTTypes::OPTYPE_STARTRESULTACK);
}

// Only the stored window function ID is passed to the mother.
void CZvLogFuncSearchArrayWindow::applyResult(uint16_t, tRequest& r, CZvByteStream&) {
  r.mother->searchArrayWindow(r.values.fktIDArrayWindow);
}
