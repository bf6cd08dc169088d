/*
 * Manages the array windows of a mother array. Each window takes a function ID from the front of
 * mFreeWindowFktIDs and keeps its session (routing address, starting tag, size, active flag) in
 * mArrayWindows, keyed by that ID. Activation registers a CZvFunctionPropArrayWindow with the
 * mother's device, answers the creator, republishes the long-array info and may send a first
 * Status, either at once or when a timer in mDelayedStatus fires. With mConfirmCreation, a window
 * waits inactive until confirmAWCreation or rejectAWCreation. Every release path stops the delayed
 * Status, unregisters the function and returns the ID to the pool. Traffic goes out through
 * motherPost only for active windows.
 */
#include "fbkit/collections/function_prop_mother_array.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scopes for window handling and clean-up; kClassName labels the cheap asserts raised when
// no device is reachable.
const CZvTraceScopeDef kTraceMother("framework_comm_most_CZvFunctionPropMotherArray",
                                    "arrayWindow");
const CZvTraceScopeDef kTraceCleanup("framework_comm_most_CZvFunctionPropMotherArray", "cleanup");
const char kClassName[] = "CZvFunctionPropMotherArray";

}  // namespace

CZvFunctionPropMotherArray::CZvFunctionPropMotherArray() = default;

// The derived mother already removed its windows (their functions need the
// device, which the derived part reaches); whatever is left goes quietly.
CZvFunctionPropMotherArray::~CZvFunctionPropMotherArray() {
  mDelayedStatus.clear();
  mArrayWindows.clear();
}

// Returns null for an unknown ID. The pointer points into the map entry and stays usable only
// until that window is erased; the const_cast lets const callers hand out a writable session.
CZvFunctionPropMotherArray::tSessionArrayWindow* CZvFunctionPropMotherArray::getSession(
    uint16_t windowFktID) const {
  auto it = mArrayWindows.find(windowFktID);
  return it == mArrayWindows.end() ? nullptr
                                   : const_cast<tSessionArrayWindow*>(&it->second.session);
}

// Walks the windows in map order to the index-th one; 0 means the index is out of range.
uint16_t CZvFunctionPropMotherArray::getArrayWindowFuncId(size_t index) const {
  if (index >= mArrayWindows.size()) return 0;
  return std::next(mArrayWindows.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

uint32_t CZvFunctionPropMotherArray::getArrayWindowRoutingAddress(size_t index) const {
  if (index >= mArrayWindows.size()) return 0;
  return std::next(mArrayWindows.begin(), static_cast<std::ptrdiff_t>(index))
      ->second.session.mRoutingAddress;
}

// The FBlock key is 0 when no device is reachable; posX and posY of -1 mark that the event names
// no array position.
CZvDeviceInfoData CZvFunctionPropMotherArray::makeWindowEvent(CZvDeviceInfoData::Reason reason,
                                                              uint16_t windowFktID) const {
  CZvDeviceBase* device = getMotherParent();
  CZvDeviceInfoData data(reason, device != nullptr ? device->getFBlockKey() : 0, getMotherFuncId(),
                         0, windowFktID);
  data.posX = -1;
  data.posY = -1;
  return data;
}

// ---- creation ----------------------------------------------------------------------------

bool CZvFunctionPropMotherArray::createArrayWindow(uint64_t session, uint32_t routingAddress,
                                                   uint16_t tag, uint16_t windowSize) {
  // Without a device nothing can be registered, so the call stops. An empty ID pool is answered
  // with a function-specific error through the device's create-array-window function, if it is
  // one, and returns false. The starting tag is kept raw only with mPreserveStartingTag; otherwise
  // motherCheckAndSetTag supplies it.
  CZvDeviceBase* device = getMotherParent();
  if (device == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  const CZvTraceScope trace(kTraceMother);
  if (mFreeWindowFktIDs.empty()) {
    trace.sendFormattedMessage("motherarray: 0x%04X - pool of array window funcID is empty",
                               getMotherFuncId());
    if (auto* create =
            dynamic_cast<CZvFunctionCreateArrayWindow*>(device->getCreateArrayWindowPtr())) {
      create->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    }
    return false;
  }
  const uint16_t windowFktID = mFreeWindowFktIDs.front();
  mFreeWindowFktIDs.pop_front();
  // operator[] creates the entry; an ID taken from the pool is expected not to be in use.
  tWindow& window = mArrayWindows[windowFktID];
  window.session.mFktID = windowFktID;
  window.session.mRoutingAddress = routingAddress;
  window.session.mStartingTag = mPreserveStartingTag ? tag : motherCheckAndSetTag(tag);
  window.session.mWindowSize = windowSize;
  window.session.mActive = true;
  // A confirmed creation keeps the creator's session, stays inactive and only announces the window
  // (its size as quantity, plus the tag). The creator gets no answer until confirmAWCreation or
  // rejectAWCreation.
  if (mConfirmCreation) {
    window.session.mActive = false;
    window.session.mCreationSession = session;
    CZvDeviceInfoData data =
        makeWindowEvent(CZvDeviceInfoData::REASON_CREATE_ARRAYWINDOW, windowFktID);
    data.quantity = windowSize;
    data.tag = window.session.mStartingTag;
    motherSendDeviceInfoEvents(data);
    return true;
  }
  activateWindow(window, session, false);
  // The application of a provider learns of every window (a confirmed
  // creation was announced above).
  if (bHasProvider()) {
    CZvDeviceInfoData data =
        makeWindowEvent(CZvDeviceInfoData::REASON_CREATE_ARRAYWINDOW, windowFktID);
    data.quantity = windowSize;
    data.tag = window.session.mStartingTag;
    motherSendDeviceInfoEvents(data);
  }
  return true;
}

// device is dereferenced without a check; both callers stop earlier when there is none. Clearing
// mCreationSession here, and setting function, is what marks the window as no longer waiting. With
// a delay, the window stays inactive, and so refuses traffic, until processEvent fires. With
// manual reaction, no first Status is sent unless firstStatusEvenIfManual.
void CZvFunctionPropMotherArray::activateWindow(tWindow& window, uint64_t session,
                                                bool firstStatusEvenIfManual) {
  CZvDeviceBase* device = getMotherParent();
  const uint16_t windowFktID = window.session.mFktID;
  window.session.mCreationSession = kNoCreationSession;
  window.function.reset(new CZvFunctionPropArrayWindow(this, windowFktID));
  window.function->setDevice(device);
  device->addFunction(window.function.get());
  if (auto* create =
          dynamic_cast<CZvFunctionCreateArrayWindow*>(device->getCreateArrayWindowPtr())) {
    create->sendResult(session, windowFktID);
  }
  ZvLongArrayInfo::republish(device);
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage(
          "array window was created (funcId 0x%x) for motherArray: 0x%04X, status is send, tag: "
          "0x%x, windowSize: %hu",
          windowFktID, getMotherFuncId(), window.session.mStartingTag,
          static_cast<unsigned short>(window.session.mWindowSize));
  if (!mManualReactionOnAwCreation || firstStatusEvenIfManual) {
    if (mDelayedStatusTime < 1) {
      window.session.mActive = true;
      sendArrayWindowStatus(&window.session);
    } else {
      window.session.mActive = false;
      auto delayed = std::make_unique<tSessionDelayStatus>(*this, windowFktID);
      delayed->mTimer.start(static_cast<uint32_t>(mDelayedStatusTime));
      mDelayedStatus.push_back(std::move(delayed));
    }
  }
}

// A window counts as waiting while its function is still null; confirmation activates it with the
// stored creation session and always sends the first Status.
bool CZvFunctionPropMotherArray::confirmAWCreation(uint16_t windowFktID) {
  auto it = mArrayWindows.find(windowFktID);
  // Only a creation that still waits: a second confirmation would answer
  // the creator twice and register the window function again.
  if (it == mArrayWindows.end() || it->second.function != nullptr) return false;
  if (getMotherParent() == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  activateWindow(it->second, it->second.session.mCreationSession, true);
  return true;
}

// The creator gets the given error code and info; the window is then released and its ID returned
// to the pool, with no provider event.
bool CZvFunctionPropMotherArray::rejectAWCreation(uint16_t windowFktID, uint8_t errorCode,
                                                  const CZvByteStream& info) {
  auto it = mArrayWindows.find(windowFktID);
  if (it == mArrayWindows.end() || it->second.function != nullptr) return false;
  CZvDeviceBase* device = getMotherParent();
  if (device != nullptr) {
    if (auto* create =
            dynamic_cast<CZvFunctionCreateArrayWindow*>(device->getCreateArrayWindowPtr())) {
      create->sendError(it->second.session.mCreationSession, errorCode, info);
    }
  }
  releaseWindow(it);
  return true;
}

// Matches the timer by address. The entry is erased, destroying its timer, before the Status is
// sent. A window released meanwhile is not found, so nothing is sent; unmatched events are
// ignored.
void CZvFunctionPropMotherArray::processEvent(const CZvTimerEvent& event) {
  for (auto it = mDelayedStatus.begin(); it != mDelayedStatus.end(); ++it) {
    if (&(*it)->mTimer != &event.getTimer()) continue;
    const uint16_t windowFktID = (*it)->mWindowFktID;
    mDelayedStatus.erase(it);
    if (tSessionArrayWindow* window = getSession(windowFktID)) {
      window->mActive = true;
      sendArrayWindowStatus(window);
    }
    return;
  }
}

// ---- destruction and clean-up ---------------------------------------------------------------

void CZvFunctionPropMotherArray::removeWindowFunction(tWindow& window) {
  CZvDeviceBase* device = getMotherParent();
  if (window.function != nullptr && device != nullptr)
    device->removeFunction(window.function.get());
  window.function.reset();
}

// Unlike releaseWindow, this leaves the ID out of the pool, keeps any delayed Status entry and
// skips onWindowReleased.
void CZvFunctionPropMotherArray::deleteArrayWindow(uint16_t windowFktID) {
  auto it = mArrayWindows.find(windowFktID);
  if (it == mArrayWindows.end()) return;
  removeWindowFunction(it->second);
  mArrayWindows.erase(it);
}

void CZvFunctionPropMotherArray::stopDelayedStatus(uint16_t windowFktID) {
  for (auto it = mDelayedStatus.begin(); it != mDelayedStatus.end();) {
    // erase returns the next element, so matches are removed without invalidating the loop.
    it = (*it)->mWindowFktID == windowFktID ? mDelayedStatus.erase(it) : std::next(it);
  }
}

void CZvFunctionPropMotherArray::stopDelayedStatus() { mDelayedStatus.clear(); }

// The delayed Status goes first, then the function and the entry. The ID is pushed to the front of
// the pool, so it is the next one handed out. Example: pool [5,6], release 3 gives [3,5,6], and
// the next window gets 3.
void CZvFunctionPropMotherArray::releaseWindow(WindowMap::iterator it) {
  const uint16_t windowFktID = it->first;
  stopDelayedStatus(windowFktID);
  removeWindowFunction(it->second);
  mArrayWindows.erase(it);
  mFreeWindowFktIDs.push_front(windowFktID);
  onWindowReleased(windowFktID);
}

// An unknown window is answered with a function-specific error and false. Otherwise the window is
// released before the result goes to the caller, then the long-array info is republished, and a
// provider application gets a destroy event.
bool CZvFunctionPropMotherArray::destroyArrayWindow(uint64_t session, uint16_t windowFktID) {
  CZvDeviceBase* device = getMotherParent();
  if (device == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return false;
  }
  auto* destroy = dynamic_cast<CZvFunctionArrayWindowMethod*>(device->getDestroyArrayWindowPtr());
  auto it = mArrayWindows.find(windowFktID);
  if (it == mArrayWindows.end()) {
    if (destroy != nullptr)
      destroy->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    return false;
  }
  releaseWindow(it);
  if (destroy != nullptr) destroy->sendResult(session);
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage("array window (funcId = 0x%x) was destroyed for motherArray: 0x%04X",
                            windowFktID, getMotherFuncId());
  ZvLongArrayInfo::republish(device);
  if (bHasProvider())
    motherSendDeviceInfoEvents(
        makeWindowEvent(CZvDeviceInfoData::REASON_DESTROY_ARRAYWINDOW, windowFktID));
  return true;
}

// An external request removes windows whose routing device ID counts as external. An internal one
// removes windows routed to devID; devCtrl is only traced.
void CZvFunctionPropMotherArray::cleanup(int32_t request, uint16_t devCtrl, uint16_t devID) {
  const CZvTraceScope trace(kTraceCleanup);
  const bool external = request == ZvArrayWindow::kExternalRequest;
  if (external) {
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup() external motherArray: 0x%04X, number of "
        "arraywindows: %d",
        getMotherFuncId(), static_cast<int>(mArrayWindows.size()));
  } else {
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup()internal: motherArray: 0x%04X, (logdev: devCtrl "
        "0x%04X devID %X) ",
        getMotherFuncId(), devCtrl, devID);
  }
  // From the last window to the first; removing one leaves the others' places.
  std::vector<uint16_t> windowFktIDs;
  // The IDs are copied first because releaseWindow erases entries while the walk runs; only the
  // window being visited is released, so every later ID is still found.
  for (const auto& entry : mArrayWindows) windowFktIDs.push_back(entry.first);
  for (auto id = windowFktIDs.rbegin(); id != windowFktIDs.rend(); ++id) {
    auto it = mArrayWindows.find(*id);
    const uint16_t windowFktID = it->first;
    const uint16_t deviceID = ZvMOSTTypes::getDeviceId(it->second.session.mRoutingAddress);
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup() external arraywindow: 0x%04X with deviceId: 0x%04x "
        "for motherArray: 0x%04X",
        windowFktID, deviceID, getMotherFuncId());
    bool remove = false;
    if (external) {
      remove = ZvMOSTTypes::isExternal(deviceID);
    } else {
      trace.sendFormattedMessage(
          "CZvFunctionPropMotherArray::cleanup() internal arraywindow: 0x%04X with deviceId: "
          "0x%04x for motherArray: 0x%04X",
          windowFktID, deviceID, getMotherFuncId());
      remove = deviceID == devID;
    }
    if (!remove) continue;
    releaseWindow(it);
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup() funcId: 0x%04X is back in pool (poolsize:%d)",
        windowFktID, static_cast<int>(mFreeWindowFktIDs.size()));
  }
  // Only the departing windows lost their delayed first Status (with the
  // window); the others' still comes, or they would never answer again.
}

// Releases from the last window until none remain, returning every ID to the pool, then drops any
// delayed entry left over.
void CZvFunctionPropMotherArray::cleanupAll() {
  while (!mArrayWindows.empty()) releaseWindow(std::prev(mArrayWindows.end()));
  stopDelayedStatus();
}

// ---- sending to a window ---------------------------------------------------------------------

bool CZvFunctionPropMotherArray::sendMessage4ArrayWindow(const tSessionArrayWindow* window,
                                                         const CZvByteStream& stream,
                                                         uint8_t opType) {
  // Refuses an unknown, inactive or device-less window. The asynchronous channel uses the mother's
  // transmission type and control; otherwise the control channel without transmission control is
  // used.
  if (window == nullptr || !window->mActive || getMotherParent() == nullptr) return false;
  const bool async = motherIsSendOnAsynChannel();
  motherPost(window->mFktID, window->mRoutingAddress, opType, stream,
             async ? getMotherAsyncTransmissionType() : DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
             async ? getMotherAsyncTransmissionControl() : DSYSMOSTTypes::TX_CONTROL_NONE);
  return true;
}

bool CZvFunctionPropMotherArray::sendMessage4ArrayWindow(uint16_t windowFktID,
                                                         const CZvByteStream& stream,
                                                         uint8_t opType) {
  return sendMessage4ArrayWindow(getSession(windowFktID), stream, opType);
}

// The payload is the error code, followed by the info only for codes that carry it. The
// asynchronous channel here always uses packet transmission. The mother's recorded error is reset
// afterwards.
void CZvFunctionPropMotherArray::handleAWError(uint16_t windowFktID, uint8_t errorCode,
                                               const CZvByteStream& info, uint32_t routingAddress) {
  if (getMotherParent() == nullptr) {
    doCheapAssert(__LINE__, kClassName);
    return;
  }
  CZvByteStream payload;
  payload.writeU8(errorCode);
  if (ZvMOSTTypes::withErrorInfo(errorCode)) payload.write(info.getData(), info.getSize());
  motherPost(windowFktID, routingAddress, ZvMOSTTypes::OPTYPE_ERROR, payload,
             motherIsSendOnAsynChannel() ? DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET
                                         : DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
             DSYSMOSTTypes::TX_CONTROL_NONE);
  motherResetError();
}

// Returns false only for an unknown window; every handled request returns true, even when it was
// answered with an error. If Get is unavailable, the answer is an auto error, or else a
// function-specific error with the Get selector passed to the mother's internal handling. Without
// auto Status, a valid Get sends nothing from here.
bool CZvFunctionPropMotherArray::readAWGETMessage(uint16_t windowFktID,
                                                  const CZvByteStream& payload) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return false;
  if (!motherIsGetAvailable()) {
    if (motherIsAutoError()) {
      CZvByteStream info;
      info.writeU8(ZvArrayWindow::kInfoGet);
      windowError(*window, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, info);
    } else {
      motherSetErrorCode(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
      CZvByteStream info;
      info.writeU8(ZvArrayWindow::kInfoGet);
      motherSetErrorInfo(info);
      motherHandleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, window->mRoutingAddress);
    }
    return true;
  }
  // The payload must be exactly one address (tag and posY); anything else is an invalid-length
  // error.
  if (payload.getSize() != ZvDynArray::kAddressSize) {
    windowError(*window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return true;
  }
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  if (motherIsAutoStatus()) {
    CZvTraceScope(kTraceMother)
        .sendFormattedMessage("send status for array window after get (funcId = 0x%x)",
                              windowFktID);
    sendArrayWindowStatus(window, tag, posY);
  }
  return true;
}

// The info holds the selector byte followed by the tag, big-endian.
void CZvFunctionPropMotherArray::windowTagError(const tSessionArrayWindow& window, uint8_t code,
                                                uint8_t selector, uint16_t tag) {
  CZvByteStream info;
  info.writeU8(selector);
  info.writeU16BE(tag);
  windowError(window, code, info);
}

void CZvFunctionPropMotherArray::windowPosYError(const tSessionArrayWindow& window) {
  CZvByteStream info;
  info.writeU8(ZvArrayWindow::kInfoPosY);
  windowError(window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
}

// A null element is reported as ERROR_NO_STREAM. The failure is always traced but answered only
// with auto error, using the code and info built by elementErrorAnswer.
void CZvFunctionPropMotherArray::windowDataError(const tSessionArrayWindow& window,
                                                 const CZvParameterBase* element, uint32_t position,
                                                 const CZvByteStream& payload, uint32_t from,
                                                 uint32_t to) {
  const int32_t error =
      element != nullptr ? element->getError() : CZvParameterBase::ERROR_NO_STREAM;
  CZvTraceScope(kTraceMother)
      .sendFormattedError("reading data failed, reason: %d", static_cast<int>(error));
  if (!motherIsAutoError()) return;
  uint8_t code = 0;
  CZvByteStream info;
  ZvDynArray::elementErrorAnswer(element, position, payload, from, to, code, info);
  windowError(window, code, info);
}

// Returns null without an answer for an unknown window, and null after an invalid-length error
// when the tag or posY cannot be read. On success, stream is positioned just after the header,
// ready for the data to be read.
CZvFunctionPropMotherArray::tSessionArrayWindow* CZvFunctionPropMotherArray::readAWSetHead(
    uint16_t windowFktID, const CZvByteStream& payload, CZvByteStream& stream, uint16_t& tag,
    uint8_t& posY) {
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return nullptr;
  stream = CZvByteStream(payload.getData(), payload.getSize());
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) {
    windowError(*window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return nullptr;
  }
  return window;
}
