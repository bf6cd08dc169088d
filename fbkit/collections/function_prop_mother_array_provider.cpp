/*
 * Hands a mother array's window work to a registered data provider instead of keeping records
 * here. Window Status, moves, searches, window Sets, inserts and deletes become
 * CZvMotherArrayEventData events sent to that provider. The provider answers later through the
 * accept and reject methods, and those send the results back to the controllers. Insert and delete
 * requests wait in session maps keyed by a 64-bit handle. Finishing one marks it for send(Status),
 * which either passes the accepted session to the provider or answers a refused one with an error.
 * An accepted insert or delete, and invalidateData, ask for fresh Status of every window. The
 * mother's own Get, Set, SetGet, Increment and Decrement are refused.
 */
#include "fbkit/collections/function_prop_mother_array_provider.h"

#include <algorithm>
#include <iterator>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_method.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceProvider("framework_comm_most_CZvFunctionPropMotherArrayProvider",
                                      "provider");
const char kClassName[] = "CZvFunctionPropMotherArrayProvider";

// Info of a refused set session: 0x00, then the tag.
constexpr uint8_t kInfoSetTag = 0x00;

// The method function of device that getter names, as a Method; null
// without FBlock or such a method.
template <typename Method>
Method* methodOf(CZvDeviceBase* device, CZvFunctionBase* (CZvDeviceBase::*getter)()) {
  // dynamic_cast yields null when the device's function is not a Method, so a method of another
  // type counts as absent.
  return device != nullptr ? dynamic_cast<Method*>((device->*getter)()) : nullptr;
}

}  // namespace

// True only when every tag has a position in this Set session; an empty tag list gives true.
bool CZvFunctionPropMotherArrayProvider::tSessionSet::containsTags(
    const std::vector<uint16_t>& tags) const {
  for (uint16_t tag : tags) {
    if (mTagPositions.count(tag) == 0) return false;
  }
  return true;
}

CZvFunctionPropMotherArrayProvider::CZvFunctionPropMotherArrayProvider(uint16_t functionID)
    : CZvFunctionPropDynamicArrayOfRecord(functionID) {}

CZvFunctionPropMotherArrayProvider::~CZvFunctionPropMotherArrayProvider() {
  // Window sessions, Set sessions and their data are cleared before the provider is detached from
  // this mother.
  cleanupAll();
  deleteSetSessions();
  deleteDataFromSet();
  if (mDataProvider != nullptr) mDataProvider->detachMother();
}

void CZvFunctionPropMotherArrayProvider::unregisterDataProvider(
    const CZvMotherArrayDataProvider* provider) {
  // Only the provider that is registered clears the registration; unregistering any other provider
  // leaves it as it is.
  if (mDataProvider == provider) mDataProvider = nullptr;
}

void CZvFunctionPropMotherArrayProvider::sendEvent(const CZvMotherArrayEventData& data) const {
  // Every request to the provider passes through here, so each event goes to the one provider
  // registered at that moment.
  CZvMotherArrayEvent::sendTo(mDataProvider, data);
}

void CZvFunctionPropMotherArrayProvider::invalidateData() {
  // The provider is told first, and then each window asks for Status again; with no provider,
  // nothing is sent.
  if (mDataProvider != nullptr) mDataProvider->invalidateData();
  updateArrayWindows();
}

uint16_t CZvFunctionPropMotherArrayProvider::getActualDynArraySize() const {
  // The size is whatever the provider reports, and 0 when none is registered.
  return mDataProvider != nullptr ? mDataProvider->getArraySize() : 0;
}

bool CZvFunctionPropMotherArrayProvider::motherIsGetAvailable() const {
  return isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET));
}

bool CZvFunctionPropMotherArrayProvider::motherIsSendOnAsynChannel() const {
  // Only the packet and control-2 transmission types count as the asynchronous channel.
  return getTransmissionType() == DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET ||
         getTransmissionType() == DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL_2;
}

void CZvFunctionPropMotherArrayProvider::motherPost(uint16_t windowFktID, uint32_t routingAddress,
                                                    uint8_t opType, const CZvByteStream& payload,
                                                    int32_t transmissionType, int32_t txControl) {
  // With no device the message is dropped. Otherwise the device ID and return address are both
  // taken from the routing address, so the reply goes back to the requester as if the window
  // function had sent it.
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) return;
  postFrom(windowFktID, ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), opType,
           payload, device->getReturnAdressId(routingAddress), transmissionType, txControl, false);
}

CZvMotherArrayEventData CZvFunctionPropMotherArrayProvider::windowEvent(
    CZvMotherArrayEventData::Reason reason, const tSessionArrayWindow& window) const {
  // Fills the fields that every window event shares: the window's function ID, starting tag and
  // size.
  CZvMotherArrayEventData data(reason);
  data.windowFktID = window.mFktID;
  data.startTag = window.mStartingTag;
  data.windowSize = window.mWindowSize;
  return data;
}

// ---- window Status ------------------------------------------------------------------------

bool CZvFunctionPropMotherArrayProvider::sendArrayWindowStatus(tSessionArrayWindow* window) {
  // Tag kTagWholeArray with posY kPosYRecord asks for the complete window.
  return sendArrayWindowStatus(window, ZvDynArray::kTagWholeArray, ZvDynArray::kPosYRecord);
}

bool CZvFunctionPropMotherArrayProvider::sendArrayWindowStatus(tSessionArrayWindow* window,
                                                               uint16_t tag, uint8_t posY) {
  // No Status is built here; the provider receives a REASON_AW_GET request. True means only that
  // the request went out, and false means a null window or no provider.
  if (window == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  if (mDataProvider == nullptr) return false;
  CZvMotherArrayEventData data = windowEvent(CZvMotherArrayEventData::REASON_AW_GET, *window);
  data.tag = tag;
  data.posY = posY;
  sendEvent(data);
  return true;
}

void CZvFunctionPropMotherArrayProvider::updateArrayWindows() {
  // Each window gets its own request; without a provider every call returns false and nothing is
  // sent.
  for (auto& entry : arrayWindows()) sendArrayWindowStatus(&entry.second.session);
}

// A newly created window is accepted only when its complete Status can be requested; false for an
// unknown window ID or with no provider.
bool CZvFunctionPropMotherArrayProvider::acceptAWCreate(uint16_t windowFktID) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return false;
  return sendArrayWindowStatus(window);
}

void CZvFunctionPropMotherArrayProvider::sendError(uint16_t windowFktID, uint16_t tag,
                                                   uint8_t errorCode) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return;
  // The error info is kInfoSetTag followed by the refused tag.
  windowTagError(*window, errorCode, kInfoSetTag, tag);
}

// ---- moving and searching -----------------------------------------------------------------------

void CZvFunctionPropMotherArrayProvider::moveArrayWindow(uint64_t session, uint16_t windowFktID,
                                                         uint8_t mode, uint16_t tag,
                                                         uint16_t number, bool sendResult) {
  // Nothing moves here; the provider decides and answers through acceptAWMove or rejectAWMove.
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return;
  CZvMotherArrayEventData data = windowEvent(CZvMotherArrayEventData::REASON_AW_MOVE, *window);
  // Without sendResult the event carries kNoSession, so acceptAWMove later sends no method result.
  data.session = sendResult ? session : kNoSession;
  data.tag = tag;
  data.number = number;
  data.mode = mode;
  sendEvent(data);
}

bool CZvFunctionPropMotherArrayProvider::searchArrayWindow(uint64_t session, uint16_t windowFktID,
                                                           uint8_t posY, const CZvString& text) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return false;
  CZvMotherArrayEventData data = windowEvent(CZvMotherArrayEventData::REASON_AW_SEARCH, *window);
  // Unlike a move, a search always passes its session on.
  data.session = session;
  data.posY = posY;
  text.writeToStream(data.data);
  sendEvent(data);
  return true;
}

// A window that moved shows other records: its Status is asked for, as a
// controller cannot know otherwise what the window now holds.
bool CZvFunctionPropMotherArrayProvider::acceptAWMove(uint64_t session, uint16_t windowFktID,
                                                      uint16_t startTag) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return false;
  // The new start is stored before the Status request, because windowEvent copies mStartingTag
  // into that request.
  window->mStartingTag = startTag;
  if (session != kNoSession) {
    if (auto* move = methodOf<CZvFunctionArrayWindowMethod>(
            getDevice(), &CZvDeviceBase::getMoveArrayWindowPtr)) {
      // For a move, the method result goes out before the window's Status request; acceptAWSearch
      // does it the other way round.
      move->sendResult(session);
    }
  }
  CZvTraceScope(kTraceProvider)
      .sendFormattedMessage("array window (funcId 0x%x) was moved, startingTag: 0x%x", windowFktID,
                            startTag);
  sendArrayWindowStatus(window);
  return true;
}

bool CZvFunctionPropMotherArrayProvider::rejectAWMove(uint64_t session, uint8_t errorCode,
                                                      const CZvByteStream& info) {
  // A move with no session has no one to answer, so nothing is sent and the window keeps its
  // start.
  if (session == kNoSession) return false;
  auto* move =
      methodOf<CZvFunctionArrayWindowMethod>(getDevice(), &CZvDeviceBase::getMoveArrayWindowPtr);
  return move != nullptr && move->sendError(session, errorCode, info);
}

bool CZvFunctionPropMotherArrayProvider::acceptAWSearch(uint64_t session, uint16_t windowFktID,
                                                        uint16_t startTag) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return false;
  window->mStartingTag = startTag;
  sendArrayWindowStatus(window);
  if (session != kNoSession) {
    if (auto* search = methodOf<CZvFunctionArrayWindowMethod>(
            getDevice(), &CZvDeviceBase::getSearchArrayWindowPtr)) {
      search->sendResult(session);
    }
  }
  return true;
}

bool CZvFunctionPropMotherArrayProvider::rejectAWSearch(uint64_t session, uint16_t) {
  auto* search =
      methodOf<CZvFunctionArrayWindowMethod>(getDevice(), &CZvDeviceBase::getSearchArrayWindowPtr);
  // Whatever the provider reports, the controller always gets ERROR_PARAMETER_NOT_AVAILABLE with
  // empty info.
  return search != nullptr &&
         search->sendError(session, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, CZvByteStream());
}

// ---- inserting and deleting ---------------------------------------------------------------------

bool CZvFunctionPropMotherArrayProvider::dynArrayIns(uint64_t session, uint16_t tag,
                                                     uint16_t quantity, const CZvByteStream& data) {
  checkThread();
  auto ins = std::make_unique<tSessionIns>();
  ins->mStartTag = tag;
  ins->mQuantity = quantity;
  // The insert data is parsed before the handle is checked, so unreadable data is refused even for
  // a new handle.
  if (!readDataForSession(data, *ins)) return false;
  // One handle may name only one open session, whether an insert or a delete.
  if (findInsSession(session) != nullptr || findDelSession(session) != nullptr) return false;
  mInsSessions[session] = std::move(ins);
  announceSession(CZvDeviceInfoData::REASON_DYNARRAY_INS, session, tag, quantity);
  return true;
}

bool CZvFunctionPropMotherArrayProvider::dynArrayDel(uint64_t session, uint16_t tag,
                                                     uint16_t quantity, bool sendResult) {
  checkThread();
  if (findInsSession(session) != nullptr || findDelSession(session) != nullptr) return false;
  auto del = std::make_unique<tSessionDel>();
  del->mStartTag = tag;
  del->mQuantity = quantity;
  del->mSendResult = sendResult;
  // Holds the flag of the latest delete request, while each session also keeps its own flag.
  mDelSendResult = sendResult;
  mDelSessions[session] = std::move(del);
  announceSession(CZvDeviceInfoData::REASON_DYNARRAY_DEL, session, tag, quantity);
  return true;
}

void CZvFunctionPropMotherArrayProvider::announceSession(CZvDeviceInfoData::Reason reason,
                                                         uint64_t session, uint16_t tag,
                                                         uint16_t quantity) const {
  // Device listeners learn of the request, with its routing taken from the session handle.
  CZvDeviceInfoData event = makeEvent(reason, CZvFunctionMethod::routingOf(session));
  event.session = session;
  event.quantity = quantity;
  event.tag = tag;
  sendDeviceInfoEvents(event);
}

// The data provider carries out an accepted session when send(Status)
// hands it over; a refused one goes at once, without a trace of its own:
// the ErrorAck that send(Status) sends tells of it.
bool CZvFunctionPropMotherArrayProvider::finishInsertSession(uint64_t session, bool accept) {
  checkThread();
  bool result = false;
  // True when claimSessionToFinish returns a session or reports success through result.
  return claimSessionToFinish(mInsSessions, session, accept, mInsFinished, nullptr, &result) !=
             nullptr ||
         result;
}

bool CZvFunctionPropMotherArrayProvider::finishDeleteSession(uint64_t session, bool accept) {
  checkThread();
  bool result = false;
  return claimSessionToFinish(mDelSessions, session, accept, mDelFinished, nullptr, &result) !=
             nullptr ||
         result;
}

bool CZvFunctionPropMotherArrayProvider::sendCompletion() {
  CZvDeviceBase* device = getDevice();
  // The finish flags and the handle are read and cleared before any early return, so a failed
  // completion is not attempted again.
  const bool insert = mInsFinished;
  const uint64_t finished = mFinishedSession;
  mInsFinished = false;
  mDelFinished = false;
  mFinishedSession = kNoSession;
  if (device == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  auto* method = dynamic_cast<CZvFunctionDynArrayMethod*>(insert ? device->getDynArrayInsPtr()
                                                                 : device->getDynArrayDelPtr());
  if (method == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  CZvMotherArrayEventData data(insert ? CZvMotherArrayEventData::REASON_DYNARRAY_INS
                                      : CZvMotherArrayEventData::REASON_DYNARRAY_DEL);
  if (insert) {
    // A session still in its map was accepted: the provider receives it to carry out, and the
    // reply waits for acceptDynArrayIns or rejectDynArrayIns.
    if (const tSessionIns* ins = findInsSession(finished)) {
      data.session = finished;
      data.startTag = ins->mStartTag;
      data.number = ins->mQuantity;
      sendEvent(data);
      return true;
    }
  } else if (const tSessionDel* del = findDelSession(finished)) {
    // A delete sent without a result request goes to the provider with kNoSession.
    data.session = del->mSendResult ? finished : kNoSession;
    data.startTag = del->mStartTag;
    data.number = del->mQuantity;
    // The delete to carry out when the answer comes without a session.
    if (!del->mSendResult) mPendingQuietDelete = finished;
    sendEvent(data);
    return true;
  }
  // Refused before it was carried out.
  method->sendError(finished,
                    isErrorSet() ? getErrorCode() : uint8_t{ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC},
                    isErrorSet() ? getErrorInfo() : CZvByteStream());
  clearErrorSet();
  return true;
}

template <typename TSession, typename Answer>
bool CZvFunctionPropMotherArrayProvider::endSession(
    std::map<uint64_t, std::unique_ptr<TSession>>& sessions, uint64_t handle, bool insert,
    bool accepted, Answer answer) {
  // An unknown handle gives false and sends nothing.
  auto it = sessions.find(handle);
  if (it == sessions.end()) return false;
  if (auto* method = methodOf<CZvFunctionDynArrayMethod>(
          getDevice(),
          insert ? &CZvDeviceBase::getDynArrayInsPtr : &CZvDeviceBase::getDynArrayDelPtr)) {
    // The answer is sent only when the device has the matching insert or delete method; the
    // session is erased in either case.
    answer(*method, *it->second);
  }
  sessions.erase(it);
  // Only an accepted change refreshes the windows, because a refused one leaves the lines as they
  // were.
  if (accepted) updateArrayWindows();
  return true;
}

uint64_t CZvFunctionPropMotherArrayProvider::deleteToAnswer(uint64_t session) {
  // A provider answering with kNoSession means the quiet delete that sendCompletion remembered.
  // For example, with handle 7 pending and 7 still open, 7 is answered and the pending handle is
  // cleared.
  if (session != kNoSession) return session;
  const uint64_t handle = mPendingQuietDelete;
  if (mDelSessions.count(handle) != 0) mPendingQuietDelete = kNoSession;
  return handle;
}

bool CZvFunctionPropMotherArrayProvider::acceptDynArrayIns(uint64_t session) {
  return endSession(
      mInsSessions, session, true, true,
      [session](CZvFunctionDynArrayMethod& method, tSessionIns&) { method.sendResult(session); });
}

bool CZvFunctionPropMotherArrayProvider::rejectDynArrayIns(uint64_t session, uint8_t errorCode,
                                                           const CZvByteStream& info) {
  return endSession(mInsSessions, session, true, false,
                    [&](CZvFunctionDynArrayMethod& method, tSessionIns&) {
                      method.sendError(session, errorCode, info);
                    });
}

bool CZvFunctionPropMotherArrayProvider::acceptDynArrayDel(uint64_t session) {
  // The handle used is the one that deleteToAnswer picks.
  const uint64_t handle = deleteToAnswer(session);
  return endSession(mDelSessions, handle, false, true,
                    [handle](CZvFunctionDynArrayMethod& method, tSessionDel& del) {
                      if (del.mSendResult) {
                        method.sendResult(handle);
                      } else {
                        // A StartAck expects no result: its session ends here.
                        method.deleteSession(handle);
                      }
                    });
}

bool CZvFunctionPropMotherArrayProvider::rejectDynArrayDel(uint64_t session, uint8_t errorCode,
                                                           const CZvByteStream& info) {
  const uint64_t handle = deleteToAnswer(session);
  return endSession(mDelSessions, handle, false, false,
                    [&](CZvFunctionDynArrayMethod& method, tSessionDel&) {
                      method.sendError(handle, errorCode, info);
                    });
}

// ---- reports of the mother ----------------------------------------------------------------------

bool CZvFunctionPropMotherArrayProvider::send(uint8_t opType) {
  // The mother has no Status or Error of its own; both are passed on to windows or to the
  // provider.
  checkThread();
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An error goes only to the windows whose routing address matches the current request, and the
    // routing is then cleared.
    if (!isErrorSet() || !isRoutingSet()) return false;
    for (auto& entry : arrayWindows()) {
      if (entry.second.session.mRoutingAddress == getRoutingAddress()) {
        windowError(entry.second.session, getErrorCode(), getErrorInfo());
      }
    }
    clearRoutingSet();
    return true;
  }
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) return false;
  // A finished insert or delete takes priority over any pending window Set.
  if (isCompletionPending()) return sendCompletion();
  const std::vector<uint16_t> tags = determineSetTags();
  // With no changed tag there is nothing to report, and false is returned.
  if (tags.empty()) return false;
  for (const auto& entry : arrayWindows()) {
    for (const auto& set : mSetSessions) {
      const tSessionSet& session = *set.second;
      // The first Set session of a window whose tag positions cover every changed tag is handed to
      // the provider. One call sends at most one event, and the changed tags are cleared only when
      // an event goes out.
      if (session.mWindowFktID != entry.first || !session.containsTags(tags)) continue;
      CZvMotherArrayEventData data(session.mOPType == ZvMOSTTypes::OPTYPE_SET
                                       ? CZvMotherArrayEventData::REASON_AW_SET
                                       : CZvMotherArrayEventData::REASON_AW_SETGET);
      data.windowFktID = session.mWindowFktID;
      data.session = session.mHandle;
      sendEvent(data);
      mChangedTags.clear();
      return true;
    }
  }
  return false;
}

std::vector<uint16_t> CZvFunctionPropMotherArrayProvider::determineSetTags() const {
  std::vector<uint16_t> tags;
  // Gives the distinct tags among the changed entries, in the order they first appear.
  for (const auto& changed : mChangedTags) {
    if (std::find(tags.begin(), tags.end(), changed.second) == tags.end())
      tags.push_back(changed.second);
  }
  return tags;
}

// ---- own property access ------------------------------------------------------------------------

void CZvFunctionPropMotherArrayProvider::readSETMessage(const CZvByteStream&,
                                                        uint32_t routingAddress) {
  // The mother cannot be written directly; each refused operation carries its own info value.
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSet, routingAddress);
}

void CZvFunctionPropMotherArrayProvider::readSETGETMessage(const CZvByteStream&,
                                                           uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSetGet, routingAddress);
}

void CZvFunctionPropMotherArrayProvider::readGETMessage(const CZvByteStream&,
                                                        uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoGet, routingAddress);
}

void CZvFunctionPropMotherArrayProvider::readINCMessage(const CZvByteStream&,
                                                        uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoIncrement,
              routingAddress);
}

void CZvFunctionPropMotherArrayProvider::readDECMessage(const CZvByteStream&,
                                                        uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoDecrement,
              routingAddress);
}

void CZvFunctionPropMotherArrayProvider::reset() {
  // This does the same clearing as the destructor plus the protocol reset and the changed tags,
  // but the provider stays registered.
  resetProtocols();
  cleanupAll();
  deleteSetSessions();
  deleteDataFromSet();
  mChangedTags.clear();
}
