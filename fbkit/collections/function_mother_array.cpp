/*
 * Serves a mother array through array windows: each window is one controller's view of mWindowSize
 * consecutive lines, starting at the line whose tag it keeps. Creating a window takes a function
 * ID from the front of mFreeWindowFktIDs, registers a CZvFunctionPropArrayWindow for it on the
 * device and sends its first Status; destroying or cleaning up a window unregisters that function
 * and returns the ID to the front of the pool. Windows are moved or searched by changing their
 * starting tag, with a cached line index (mStartHint) that saves a search while it still matches.
 * Set, SetGet and Get on the mother itself are refused; controllers read and write through their
 * window, and every Status or Error goes out from the window's function ID.
 */
#include "fbkit/collections/function_mother_array.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceMother("framework_comm_most_CZvFunctionPropMotherArray", "arrayWindow");
const CZvTraceScopeDef kTraceCleanup("framework_comm_most_CZvFunctionPropMotherArray", "cleanup");

// Request kind of a net-off that a peer's absence caused.
constexpr int32_t kExternalRequest = 1;

}  // namespace

CZvFunctionPropMotherArrayMap::CZvFunctionPropMotherArrayMap(uint16_t functionID)
    : CZvFunctionPropDynamicArrayOfRecordMap(functionID) {}

// Every window is unregistered from the device and its ID returned to the pool while the map's
// members still exist.
CZvFunctionPropMotherArrayMap::~CZvFunctionPropMotherArrayMap() { cleanupAll(); }

// The pointer points into the std::map entry, so it stays valid until that window is erased; const
// callers get a mutable session through const_cast.
CZvFunctionPropMotherArrayMap::tSessionArrayWindow* CZvFunctionPropMotherArrayMap::getSession(
    uint16_t windowFktID) const {
  auto it = mArrayWindows.find(windowFktID);
  return it == mArrayWindows.end() ? nullptr : const_cast<tSessionArrayWindow*>(&it->second.session);
}

// Windows are counted in ascending function-ID order, as std::map keeps them; an index past the
// last window gives 0.
uint16_t CZvFunctionPropMotherArrayMap::getArrayWindowFuncId(size_t index) const {
  if (index >= mArrayWindows.size()) return 0;
  return std::next(mArrayWindows.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

// Same order and range rule as getArrayWindowFuncId; an index past the last window gives routing
// address 0.
uint32_t CZvFunctionPropMotherArrayMap::getArrayWindowRoutingAddress(size_t index) const {
  if (index >= mArrayWindows.size()) return 0;
  return std::next(mArrayWindows.begin(), static_cast<std::ptrdiff_t>(index))->second.session.mRoutingAddress;
}

uint16_t CZvFunctionPropMotherArrayMap::motherCheckAndSetTag(uint16_t tag) const {
  return findTag(tag) >= 0 ? tag : getTag4Pos(0);
}

// The end line is left out unless mSizeIncludesEndLine: 5 lines give 4. An empty map gives 0
// instead of wrapping below zero.
uint16_t CZvFunctionPropMotherArrayMap::getActualDynArraySize() const {
  const size_t lines = mTags.size();
  return static_cast<uint16_t>(mSizeIncludesEndLine || lines == 0 ? lines : lines - 1);
}

// ---- creation and destruction --------------------------------------------------------

bool CZvFunctionPropMotherArrayMap::createArrayWindow(uint64_t session, uint32_t routingAddress,
                                                      uint16_t tag, uint16_t windowSize) {
  checkThread();
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  // The create method may be absent; then no Error or Result is sent, but the window is still made
  // or refused.
  auto* create = dynamic_cast<CZvFunctionCreateArrayWindow*>(device->getCreateArrayWindowPtr());
  const CZvTraceScope trace(kTraceMother);
  // With no free function ID the controller gets ERROR_FUNCTION_SPECIFIC without info, and no
  // window entry is made.
  if (mFreeWindowFktIDs.empty()) {
    trace.sendFormattedMessage("motherarray: 0x%04X - pool of array window funcID is empty", getFunctionID());
    if (create != nullptr) create->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    return false;
  }
  const uint16_t windowFktID = mFreeWindowFktIDs.front();
  mFreeWindowFktIDs.pop_front();
  // operator[] creates the entry; the ID came from the pool, so no existing window has it.
  tWindow& window = mArrayWindows[windowFktID];
  window.session.mFktID = windowFktID;
  window.session.mRoutingAddress = routingAddress;
  // With mPreserveStartingTag the requested tag is kept even when no line holds it; otherwise it
  // is corrected to an existing tag.
  window.session.mStartingTag = mPreserveStartingTag ? tag : motherCheckAndSetTag(tag);
  window.session.mWindowSize = windowSize;
  window.session.mActive = true;
  // The window function is owned by the entry and registered on the device, which routes the
  // window's commands to it.
  window.function.reset(new CZvFunctionPropArrayWindow(this, windowFktID));
  window.function->setDevice(device);
  device->addFunction(window.function.get());
  if (create != nullptr) create->sendResult(session, windowFktID);
  // The set of windows changed, so the long-array information is published again.
  ZvLongArrayInfo::republish(device);
  trace.sendFormattedMessage(
      "array window was created (funcId 0x%x) for motherArray: 0x%04X, status is send, tag: 0x%x, windowSize: %hu",
      windowFktID, getFunctionID(), window.session.mStartingTag, static_cast<unsigned short>(windowSize));
  sendArrayWindowStatus(&window.session);
  return true;
}

// The function is taken off the device before erase destroys the entry and, with it, the owned
// function.
void CZvFunctionPropMotherArrayMap::removeWindow(std::map<uint16_t, tWindow>::iterator it) {
  CZvDeviceBase* device = getDevice();
  if (it->second.function != nullptr && device != nullptr) device->removeFunction(it->second.function.get());
  mArrayWindows.erase(it);
}

// Does not return the function ID to the pool; destroyArrayWindow does that itself.
void CZvFunctionPropMotherArrayMap::deleteArrayWindow(uint16_t windowFktID) {
  auto it = mArrayWindows.find(windowFktID);
  if (it != mArrayWindows.end()) removeWindow(it);
}

bool CZvFunctionPropMotherArrayMap::destroyArrayWindow(uint64_t session, uint16_t windowFktID) {
  checkThread();
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  auto* destroy = dynamic_cast<CZvFunctionArrayWindowMethod*>(device->getDestroyArrayWindowPtr());
  // An unknown window ID is answered with ERROR_FUNCTION_SPECIFIC, and the pool is left as it is.
  if (!hasArrayWindow(windowFktID)) {
    if (destroy != nullptr) destroy->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    return false;
  }
  deleteArrayWindow(windowFktID);
  // The ID goes to the front of the pool, so the next createArrayWindow reuses it first.
  mFreeWindowFktIDs.push_front(windowFktID);
  if (destroy != nullptr) destroy->sendResult(session);
  ZvLongArrayInfo::republish(device);
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage("array window (funcId = 0x%x) was destroyed for motherArray: 0x%04X", windowFktID,
                            getFunctionID());
  return true;
}

// With request kExternalRequest every window whose controller's device ID is external is removed;
// otherwise those whose device ID equals devID. devCtrl only appears in the trace.
void CZvFunctionPropMotherArrayMap::cleanup(int32_t request, uint16_t devCtrl, uint16_t devID) {
  const CZvTraceScope trace(kTraceCleanup);
  const bool external = request == kExternalRequest;
  if (external) {
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup() external motherArray: 0x%04X, number of arraywindows: %d",
        getFunctionID(), static_cast<int>(mArrayWindows.size()));
  } else {
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup()internal: motherArray: 0x%04X, (logdev: devCtrl 0x%04X devID %X) ",
        getFunctionID(), devCtrl, devID);
  }
  // From the last window to the first; removing one leaves the others' places.
  std::vector<uint16_t> windowFktIDs;
  // The IDs are copied first because removeWindow erases map entries, which would invalidate an
  // iterator over the map.
  for (const auto& entry : mArrayWindows) windowFktIDs.push_back(entry.first);
  for (auto id = windowFktIDs.rbegin(); id != windowFktIDs.rend(); ++id) {
    auto it = mArrayWindows.find(*id);
    const uint16_t windowFktID = it->first;
    const uint16_t deviceID = ZvMOSTTypes::getDeviceId(it->second.session.mRoutingAddress);
    trace.sendFormattedMessage(
        "CZvFunctionPropMotherArray::cleanup() external arraywindow: 0x%04X with deviceId: 0x%04x for motherArray: 0x%04X",
        windowFktID, deviceID, getFunctionID());
    bool remove = false;
    if (external) {
      remove = ZvMOSTTypes::isExternal(deviceID);
    } else {
      trace.sendFormattedMessage(
          "CZvFunctionPropMotherArray::cleanup() internal arraywindow: 0x%04X with deviceId: 0x%04x for motherArray: 0x%04X",
          windowFktID, deviceID, getFunctionID());
      remove = deviceID == devID;
    }
    if (!remove) continue;
    // Walking from the highest ID down and pushing each to the front leaves the lowest freed ID
    // first: freeing 0x11 then 0x10 makes 0x10 the next one handed out.
    mFreeWindowFktIDs.push_front(windowFktID);
    trace.sendFormattedMessage("CZvFunctionPropMotherArray::cleanup() funcId: 0x%04X is back in pool (poolsize:%d)",
                               windowFktID, static_cast<int>(mFreeWindowFktIDs.size()));
    removeWindow(it);
  }
}

// Removing from the last entry backwards leaves the freed IDs in ascending order at the front of
// the pool, the lowest first.
void CZvFunctionPropMotherArrayMap::cleanupAll() {
  while (!mArrayWindows.empty()) {
    auto last = std::prev(mArrayWindows.end());
    mFreeWindowFktIDs.push_front(last->first);
    removeWindow(last);
  }
}

// After the protocols are reset and every window is gone, elements 1 and up of each line are
// invalidated; element 0, the tag, keeps its value so lines can still be found by tag.
void CZvFunctionPropMotherArrayMap::reset() {
  resetProtocols();
  cleanupAll();
  for (size_t i = 0; i < mLines.size(); ++i) {
    for (size_t e = 1; e < mLines[i].size(); ++e) {
      if (mLines[i][e] != nullptr) mLines[i][e]->invalidateData();
    }
  }
}

// The cached index is trusted only while it lies inside mTags and that line still holds the
// starting tag; otherwise the tag is searched again and the result, -1 when no line has it, is
// cached.
int32_t CZvFunctionPropMotherArrayMap::startIndexOf(const tSessionArrayWindow& window) const {
  const int32_t hint = window.mStartHint;
  if (hint >= 0 && static_cast<size_t>(hint) < mTags.size() && mTags[static_cast<size_t>(hint)] == window.mStartingTag) {
    return hint;
  }
  window.mStartHint = findTag(window.mStartingTag);
  return window.mStartHint;
}

// Tag and hint are set together so the next startIndexOf can use the hint without a search.
void CZvFunctionPropMotherArrayMap::setStart(tSessionArrayWindow& window, int32_t index) {
  window.mStartingTag = getTag4Pos(index);
  window.mStartHint = index;
}

// ---- moving and searching ------------------------------------------------------------------

void CZvFunctionPropMotherArrayMap::moveArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t mode,
                                                    uint16_t tag, uint16_t number, bool sendResult) {
  checkThread();
  tSessionArrayWindow* window = getSession(windowFktID);
  // An unknown window is ignored: no Result, no Status.
  if (window == nullptr) return;
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return;
  }
  // n leaves out the end line unless mMoveIncludesEndLine. lastStart is the furthest start that
  // still fills the window: 10 lines with the end line left out give n 9, and with size 4
  // lastStart is 5.
  const int64_t lines = static_cast<int64_t>(mTags.size());
  const int64_t n = mMoveIncludesEndLine || lines == 0 ? lines : lines - 1;
  const int64_t size = window->mWindowSize;
  const int64_t s = startIndexOf(*window);
  const int64_t lastStart = size >= n ? 0 : n - size;
  int64_t start = s;
  switch (mode) {
    case ZvArrayWindow::kMoveToFirst:
      start = 0;
      break;
    case ZvArrayWindow::kMoveToLast:
      start = lastStart;
      break;
    case ZvArrayWindow::kMoveBack:
      start = s < 0 || number >= s ? 0 : s - number;
      break;
    case ZvArrayWindow::kMoveForward:
      // From 2 by 2 with size 4 and n 9: 2+2+4 = 8 < 9, so the start becomes 4; by 3, 9 is not
      // below 9, so it becomes lastStart 5. An unknown start goes to 0.
      start = s < 0 ? 0 : (s + number + size < n ? s + number : lastStart);
      break;
    case ZvArrayWindow::kMoveToTag: {
      const int64_t index = findTag(tag);
      // A tag no line holds leaves the start unchanged; a tag too close to the end moves the
      // window to lastStart.
      if (index >= 0) start = index + size < n ? index : lastStart;
      break;
    }
    default:
      break;
  }
  // Only a start inside the lines is applied; otherwise the window keeps its starting tag, yet the
  // Result and Status below are still sent.
  if (start >= 0 && start < lines) setStart(*window, static_cast<int32_t>(start));
  if (sendResult) {
    if (auto* move = dynamic_cast<CZvFunctionArrayWindowMethod*>(device->getMoveArrayWindowPtr())) {
      move->sendResult(session);
    }
  }
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage("array window (funcId 0x%x) was moved, startingTag: 0x%x", windowFktID,
                            window->mStartingTag);
  sendArrayWindowStatus(window);
}

int32_t CZvFunctionPropMotherArrayMap::searchArrayWindow(uint16_t windowFktID, uint8_t posY,
                                                         const CZvString& text) {
  checkThread();
  tSessionArrayWindow* window = getSession(windowFktID);
  // posY is the 1-based element to compare; 0 or past the record size finds nothing and changes
  // nothing.
  if (window == nullptr || posY == 0 || posY > mElementsPerRecord) return -1;
  const int32_t lines = static_cast<int32_t>(mLines.size());
  const int32_t start = startIndexOf(*window);
  // After the start to the end, then from the top to just before the start.
  for (int32_t step = 1; step < lines; ++step) {
    // With 5 lines and start 3 the lines checked are 4, 0, 1 and 2; the start line itself is not
    // compared.
    const int32_t line = start < 0 ? step - 1 : (start + step) % lines;
    const tZvRecord& record = mLines[static_cast<size_t>(line)];
    // Records too short for posY, or holding no parameter there, are skipped rather than failing
    // the search.
    if (posY - 1u >= record.size() || record[posY - 1u] == nullptr) continue;
    if (!record[posY - 1u]->match(text)) continue;
    // The first match becomes the window's start, the window gets its new Status and the match's
    // line index is returned.
    setStart(*window, line);
    sendArrayWindowStatus(window);
    return line;
  }
  return -1;
}

// ---- reports to a window ---------------------------------------------------------------------

bool CZvFunctionPropMotherArrayMap::sendToWindow(const tSessionArrayWindow& window, const CZvByteStream& payload,
                                                 uint8_t opType) {
  CZvDeviceBase* device = getDevice();
  // A window not active, or a mother without a device, sends nothing and reports false.
  if (!window.mActive || device == nullptr) return false;
  // The message goes out from the window's function ID to the controller's device, with the return
  // address the device derives from the routing address.
  postFrom(window.mFktID, ZvMOSTTypes::getDeviceId(window.mRoutingAddress), device->getInstID(), opType, payload,
           device->getReturnAdressId(window.mRoutingAddress), DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
           DSYSMOSTTypes::TX_CONTROL_NONE, false);
  return true;
}

void CZvFunctionPropMotherArrayMap::windowError(const tSessionArrayWindow& window, uint8_t code,
                                                const CZvByteStream& info) {
  handleAWError(window.mFktID, code, info, window.mRoutingAddress);
}

void CZvFunctionPropMotherArrayMap::handleAWError(uint16_t windowFktID, uint8_t errorCode,
                                                  const CZvByteStream& info, uint32_t routingAddress) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return;
  }
  CZvByteStream payload;
  // The error code comes first; the info bytes follow only for codes that ZvMOSTTypes says carry
  // info.
  payload.writeU8(errorCode);
  if (ZvMOSTTypes::withErrorInfo(errorCode)) payload.write(info.getData(), info.getSize());
  postFrom(windowFktID, ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), ZvMOSTTypes::OPTYPE_ERROR,
           payload, device->getReturnAdressId(routingAddress), DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
           DSYSMOSTTypes::TX_CONTROL_NONE, false);
  // The error state the function kept is cleared once the Error is posted.
  clearErrorSet();
}

void CZvFunctionPropMotherArrayMap::writeLine(CZvByteStream& stream, size_t index) const {
  // Every element, the tag included, is written in Status form; a failing element is traced and
  // the rest of the line is still written.
  for (CZvParameterBase* element : mLines[index]) {
    if (element != nullptr && !element->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceMother).sendFormattedError("error writing param: %d", static_cast<int>(index));
    }
  }
}

void CZvFunctionPropMotherArrayMap::writeWindowHeader(CZvByteStream& stream, const tSessionArrayWindow&,
                                                      uint16_t tag, uint8_t posY, int32_t start) const {
  // Header: tag (2 bytes), PosY (1), array size from getActualDynArraySize (2) and window start
  // index (2); a negative start is written as 0.
  stream.writeU16BE(tag);
  stream.writeU8(posY);
  stream.writeU16BE(getActualDynArraySize());
  stream.writeU16BE(static_cast<uint16_t>(start < 0 ? 0 : start));
}

bool CZvFunctionPropMotherArrayMap::sendArrayWindowStatus(tSessionArrayWindow* window) {
  if (window == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  int32_t start = startIndexOf(*window);
  if (start < 0) {
    if (!(mPreserveStartingTag && window->mStartingTag == ZvDynArray::kTagWholeArray)) {
      CZvTraceScope(kTraceMother).sendError("invalid starting tag");
      return false;
    }
    start = 0;
  }
  CZvByteStream payload;
  writeWindowHeader(payload, *window, ZvDynArray::kTagWholeArray, ZvDynArray::kPosYRecord, start);
  const size_t end = std::min(mLines.size(), static_cast<size_t>(start) + window->mWindowSize);
  for (size_t i = static_cast<size_t>(start); i < end; ++i) writeLine(payload, i);
  return sendToWindow(*window, payload, ZvMOSTTypes::OPTYPE_STATUS);
}

bool CZvFunctionPropMotherArrayMap::sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag,
                                                          uint8_t posY) {
  // The whole-array, whole-record address is the full window Status.
  if (tag == ZvDynArray::kTagWholeArray && posY == ZvDynArray::kPosYRecord) return sendArrayWindowStatus(window);
  if (window == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  // A tag not shown in this window is answered with ERROR_PARAMETER_WRONG, the window-tag selector
  // and the tag.
  if (!isInView(tag, -1, window)) {
    CZvByteStream info;
    info.writeU8(ZvArrayWindow::kInfoWindowTag);
    info.writeU16BE(tag);
    windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return false;
  }
  // isInView already found this tag, so line is not negative here.
  const int32_t line = findTag(tag);
  const tZvRecord& record = mLines[static_cast<size_t>(line)];
  if (posY > record.size()) {
    CZvByteStream info;
    info.writeU8(ZvArrayWindow::kInfoPosY);
    info.writeU16BE(tag);
    windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return false;
  }
  CZvByteStream payload;
  writeWindowHeader(payload, *window, tag, posY, startIndexOf(*window));
  // The record form writes the whole line, tag included; an element form writes element posY-1
  // only.
  if (posY == ZvDynArray::kPosYRecord) {
    writeLine(payload, static_cast<size_t>(line));
  } else if (record[posY - 1u] != nullptr) {
    record[posY - 1u]->writeToStream(&payload, ZvMOSTTypes::OPTYPE_STATUS);
  }
  return sendToWindow(*window, payload, ZvMOSTTypes::OPTYPE_STATUS);
}

bool CZvFunctionPropMotherArrayMap::isInView(uint16_t tag, int32_t line, const tSessionArrayWindow* window) const {
  if (window == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  const int32_t start = startIndexOf(*window);
  const int32_t index = findTag(tag);
  // An unknown start or a line before the start is outside the window.
  if (start < 0 || index < start) return false;
  const int32_t distance = index - start;
  // A window shows mWindowSize records: distances 0 .. size-1. The line
  // just past the window is not shown, so it can be neither read nor set
  // through the window.
  if (distance >= window->mWindowSize) return false;
  return line < 0 || distance == line;
}

void CZvFunctionPropMotherArrayMap::updateArrayWindows() {
  for (auto& entry : mArrayWindows) {
    tSessionArrayWindow& window = entry.second.session;
    if (startIndexOf(window) < 0 && !mPreserveStartingTag) window.mStartingTag = getTag4Pos(0);
    sendArrayWindowStatus(&window);
  }
}

bool CZvFunctionPropMotherArrayMap::send(uint8_t opType) {
  checkThread();
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error needs both a set error and a routing address; it goes to every window whose
    // controller has that routing address.
    if (!isErrorSet() || !isRoutingSet()) return false;
    for (auto& entry : mArrayWindows) {
      if (entry.second.session.mRoutingAddress == getRoutingAddress()) {
        windowError(entry.second.session, getErrorCode(), getErrorInfo());
      }
    }
    clearRoutingSet();
    return true;
  }
  // Only Status and Error are reported; any other OPType sends nothing.
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) return false;
  if (isCompletionPending()) {
    // The method's answer; then the windows see the new lines.
    const bool sent = sendAvailableMessage();
    updateArrayWindows();
    return sent;
  }
  bool sent = false;
  for (auto& entry : mArrayWindows) {
    tSessionArrayWindow& window = entry.second.session;
    // A window gets a Status only when a modified element lies among its shown lines; windows with
    // an unknown start are passed over.
    const int32_t start = startIndexOf(window);
    if (start < 0) continue;
    const size_t end = std::min(mLines.size(), static_cast<size_t>(start) + window.mWindowSize);
    bool modified = false;
    for (size_t i = static_cast<size_t>(start); i < end && !modified; ++i) {
      for (CZvParameterBase* element : mLines[i]) modified = modified || mModifiedParams.count(element) != 0;
    }
    // The return value is the outcome of the last window sent, false when no window was sent.
    if (modified) sent = sendArrayWindowStatus(&window);
  }
  // Modifications are dropped after one pass, including those outside every window.
  mModifiedParams.clear();
  return sent;
}

// ---- commands on the mother and its windows -----------------------------------------------------

void CZvFunctionPropMotherArrayMap::readSETMessage(const CZvByteStream&, uint32_t routingAddress) {
  // Controllers must address the mother's lines through a window, so Set on the mother is answered
  // as OPType not available; Get and SetGet below likewise.
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSet, routingAddress);
}

void CZvFunctionPropMotherArrayMap::readSETGETMessage(const CZvByteStream&, uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSetGet, routingAddress);
}

void CZvFunctionPropMotherArrayMap::readGETMessage(const CZvByteStream&, uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoGet, routingAddress);
}

bool CZvFunctionPropMotherArrayMap::readAWGETMessage(uint16_t windowFktID, const CZvByteStream& payload) {
  tSessionArrayWindow* window = getSession(windowFktID);
  // false for an unknown window leaves the message unhandled here; true means it was answered or
  // deliberately dropped.
  if (window == nullptr) return false;
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET))) {
    // With automatic errors the window's controller gets OPType not available; otherwise the error
    // is set and handed to the application as an internal error.
    if (isAutoError()) {
      CZvByteStream info;
      info.writeU8(ZvArrayWindow::kInfoGet);
      windowError(*window, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, info);
    } else {
      setErrorCode(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
      setErrorInfo(ZvArrayWindow::kInfoGet);
      handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, window->mRoutingAddress);
    }
    return true;
  }
  // A Get carries exactly the address (tag and PosY); any other length is ERROR_INVALID_LENGTH.
  if (payload.getSize() != ZvDynArray::kAddressSize) {
    windowError(*window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return true;
  }
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  // Only in automatic mode does the mother answer the Get itself; otherwise nothing is sent from
  // here.
  if (isAutomatic()) {
    CZvTraceScope(kTraceMother).sendFormattedMessage("send status for array window after get (funcId = 0x%x)",
                                                     windowFktID);
    sendArrayWindowStatus(window, tag, posY);
  }
  return true;
}

bool CZvFunctionPropMotherArrayMap::readAWSETMessage(uint16_t windowFktID, const CZvByteStream& payload) {
  return readAWSetCommand(ZvMOSTTypes::OPTYPE_SET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayMap::readAWSETGETMessage(uint16_t windowFktID, const CZvByteStream& payload) {
  return readAWSetCommand(ZvMOSTTypes::OPTYPE_SETGET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayMap::readAWSetCommand(uint8_t opType, uint16_t windowFktID,
                                                     const CZvByteStream& payload) {
  // An unavailable OPType is reported as unhandled before the window is looked up; an unknown
  // window is swallowed with true.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) return false;
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return true;
  const bool isSet = opType == ZvMOSTTypes::OPTYPE_SET;
  const CZvDeviceInfoData::Reason reason = isSet ? CZvDeviceInfoData::REASON_SET : CZvDeviceInfoData::REASON_SETGET;
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) {
    windowError(*window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return true;
  }
  // Where the data starts is kept so that, after validation, the stream can go back there and read
  // the same bytes.
  const uint32_t dataStart = stream.getReadPosition();
  const auto refuseTag = [&](uint8_t selector, uint16_t badTag) {
    CZvByteStream info;
    info.writeU8(selector);
    info.writeU16BE(badTag);
    windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, info);
  };
  // Elements [from, to) of each line are validated first and read only when
  // every one of them is acceptable and the payload ends with them.
  std::vector<std::pair<size_t, size_t>> targets;  // (line, element)
  CZvDeviceInfoData event = makeEvent(reason, window->mRoutingAddress);
  if (tag == ZvDynArray::kTagWholeArray) {
    // A whole-array address with any PosY but the record form is dropped without an answer.
    if (posY != ZvDynArray::kPosYRecord) return true;
    const int32_t start = startIndexOf(*window);
    uint16_t records = 0;
    uint16_t recordTag = 0;
    // At most mWindowSize records are read, each in window order: record number records must be
    // the line that many places after the start.
    while (records < window->mWindowSize && ZvDynArray::readOutTag(stream, recordTag)) {
      if (!isInView(recordTag, records, window)) {
        CZvByteStream info;
        // The info position points at the refused record's tag: record 2 of 3-element records
        // gives kPositionFirstData plus 6, or 0 when past one byte.
        info.writeU8(ZvDynArray::positionByte(ZvDynArray::kPositionFirstData + uint32_t{records} * mElementsPerRecord));
        info.writeU16BE(recordTag);
        windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, info);
        return true;
      }
      // isInView succeeded, so start is not negative and start + records is a line inside the
      // window.
      const size_t line = static_cast<size_t>(start) + records;
      for (size_t e = 1; e < mLines[line].size(); ++e) {
        // Validation consumes each element's bytes, so the next record's tag follows; a bad
        // element aborts the Set before any line is written.
        if (!mLines[line][e]->validateStream(&stream)) {
          CZvTraceScope(kTraceMother).sendFormattedError("array window: 0x%x, error validating param: %d of record %d",
                                                         windowFktID, static_cast<int>(e), static_cast<int>(records));
          if (isAutoError()) windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, CZvByteStream());
          return true;
        }
        targets.emplace_back(line, e);
      }
      ++records;
    }
    // An address with no records reaches here with quantity 0, and the event is sent with nothing
    // written.
    event.posX = start;
    event.quantity = records;
  } else {
    const int32_t line = findTag(tag);
    if (posY == ZvDynArray::kPosYRecord) {
      uint16_t recordTag = 0;
      // The record form takes its tag from the data; that tag must exist and be shown by this
      // window, or the record-tag selector and tag are returned.
      if (!ZvDynArray::readOutTag(stream, recordTag) || findTag(recordTag) < 0 || !isInView(recordTag, -1, window)) {
        refuseTag(ZvArrayWindow::kInfoRecordTag, recordTag);
        return true;
      }
      const size_t recordLine = static_cast<size_t>(findTag(recordTag));
      // Elements 1 and up are the targets; element 0 keeps the line's tag.
      for (size_t e = 1; e < mLines[recordLine].size(); ++e) targets.emplace_back(recordLine, e);
      event.posX = static_cast<int32_t>(recordLine);
    } else {
      // An element past mElementsPerRecord is ERROR_PARAMETER_WRONG with the PosY selector and no
      // tag.
      if (posY > mElementsPerRecord) {
        CZvByteStream info;
        info.writeU8(ZvArrayWindow::kInfoPosY);
        windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
        return true;
      }
      if (line < 0 || !isInView(tag, -1, window)) {
        refuseTag(ZvArrayWindow::kInfoWindowTag, tag);
        return true;
      }
      // PosY is 1-based, so element posY-1 is written and reported as event.posY.
      targets.emplace_back(static_cast<size_t>(line), posY - 1u);
      event.posX = line;
      event.posY = posY - 1;
    }
    event.quantity = 1;
    for (const auto& target : targets) {
      if (!mLines[target.first][target.second]->validateStream(&stream)) {
        CZvTraceScope(kTraceMother).sendFormattedError("array window: 0x%x, error validating param: %d", windowFktID,
                                                       static_cast<int>(target.second));
        if (isAutoError()) windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, CZvByteStream());
        return true;
      }
    }
  }
  // Bytes left after validation make the whole Set fail with ERROR_INVALID_LENGTH; since nothing
  // has been written yet, no line is left half changed.
  if (stream.getRemaining() != 0) {
    windowError(*window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return true;
  }
  // Second pass: the validated data is read again from its start, this time into the lines.
  stream.setReadPosition(dataStart);
  uint16_t skippedTag = 0;
  size_t previousLine = SIZE_MAX;
  for (const auto& target : targets) {
    // A record's data starts with its tag, which the line keeps.
    const bool recordData = tag == ZvDynArray::kTagWholeArray || posY == ZvDynArray::kPosYRecord;
    // For the record forms each new line's data begins with its tag, which is read past rather
    // than written into element 0.
    if (recordData && target.first != previousLine) ZvDynArray::readOutTag(stream, skippedTag);
    previousLine = target.first;
    mLines[target.first][target.second]->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  }
  const CZvTraceScope trace(kTraceMother);
  const auto pos = static_cast<unsigned short>(event.posX < 0 ? 0 : event.posX);
  if (tag == ZvDynArray::kTagWholeArray) {
    trace.sendFormattedMessage(
        isSet ? "data was set for array window: 0x%x, starting tag: 0x%x,pos : %hu, quantity: %hu, set event is created"
              : "array window: 0x%x, data was set, starting tag: 0x%x,pos : %hu, quantity: %hu, setget event is created",
        windowFktID, window->mStartingTag, pos, static_cast<unsigned short>(event.quantity));
  } else if (posY == ZvDynArray::kPosYRecord) {
    trace.sendFormattedMessage(isSet ? "array window: 0x%X, one record was set, tag: 0x%x,pos : %hu, set event is created"
                                     : "array window: 0x%x, one record was set, tag: 0x%x,pos : %hu, setget event is created",
                               windowFktID, tag, pos);
  } else {
    trace.sendFormattedMessage(
        isSet ? "array window: 0x%x, one parameter was set, tag: 0x%x,pos : %hu, posY : %hu, set event is created"
              : "array window: 0x%x, one parameter was set, tag: 0x%x,pos : %hu, posY : %hu, setget event is created",
        windowFktID, tag, pos, static_cast<unsigned short>(posY));
  }
  // The application learns of the change through one device-info event carrying reason,
  // controller, posX, posY and quantity.
  sendDeviceInfoEvents(event);
  return true;
}
