/*
 * Keeps a mother array's records itself, as lines (`mLines`) with their tags (`mTags`), and serves
 * its array windows from them. Windows are moved, searched, sent whole or partial Status, and
 * given Set or SetGet data through the shared reader, which reaches the lines via the
 * `tWindowLines` adapter. State shared across calls: the lazily rebuilt tag-to-line index
 * `mLineOfTag`, each window's `mStartHint`, `mTag`/`mPosY` (written by `canCreateSTATUSMessage`
 * and read by `sendAvailableMessage4ArrayWindow` right after), and `mModifiedParams`, which every
 * `send` of a Status clears. Set, SetGet and Get addressed to the mother itself are refused, so
 * data moves only through windows.
 */
#include "fbkit/collections/function_prop_mother_array_map.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceMother("framework_comm_most_CZvFunctionPropMotherArray",
                                    "arrayWindow");

// Puts tag into a record's tag element.
void writeTagElement(CZvParameterBase* element, uint16_t tag) {
  if (element == nullptr) return;
  // The tag is encoded big-endian into a scratch stream and the element reads it back, so the
  // element's own decoding sets its value.
  CZvByteStream encoded;
  encoded.writeU16BE(tag);
  element->readFromStream(&encoded, false, CZvParameterBase::OPTYPE_NONE);
}

}  // namespace

CZvFunctionPropMotherArrayMap::CZvFunctionPropMotherArrayMap(uint16_t functionID)
    : CZvFunctionPropDynamicArrayOfRecordMap(functionID) {}

// Windows and delayed Status timers go without messages while the lines they refer to still exist.
CZvFunctionPropMotherArrayMap::~CZvFunctionPropMotherArrayMap() { cleanupAll(); }

uint16_t CZvFunctionPropMotherArrayMap::motherCheckAndSetTag(uint16_t tag) const {
  return lineOfTag(tag) >= 0 ? tag : getTag4Pos(0);
}

int32_t CZvFunctionPropMotherArrayMap::lineOfTag(uint16_t tag) const {
  // The cached line is used only after checking that mTags still holds the tag there, because
  // inserts and deletes shift lines without updating the index.
  auto it = mLineOfTag.find(tag);
  if (it != mLineOfTag.end() && static_cast<size_t>(it->second) < mTags.size() &&
      mTags[static_cast<size_t>(it->second)] == tag) {
    return it->second;
  }
  // Unknown to the index, or the lines moved since it was built.
  const int32_t line = findTag(tag);
  // A miss costs a linear scan each time: the index is rebuilt only when the tag is found.
  if (line < 0) return -1;
  mLineOfTag.clear();
  mLineOfTag.reserve(mTags.size());
  // With duplicate tags the rebuilt index keeps the last line, while the returned line is
  // findTag's; both pass the check above on later calls.
  for (size_t i = 0; i < mTags.size(); ++i) mLineOfTag[mTags[i]] = static_cast<int32_t>(i);
  return line;
}

uint16_t CZvFunctionPropMotherArrayMap::getActualDynArraySize() const {
  const size_t lines = mTags.size();
  // With the end line excluded, 4 lines report 3; the zero test keeps an empty array from wrapping
  // below 0.
  return static_cast<uint16_t>(mSizeIncludesEndLine || lines == 0 ? lines : lines - 1);
}

void CZvFunctionPropMotherArrayMap::reset() {
  resetProtocols();
  cleanupAll();
  // Only elements from index 1 are invalidated: element 0 is the tag, which lines must keep to
  // stay findable.
  for (size_t i = 0; i < mLines.size(); ++i) {
    for (size_t e = 1; e < mLines[i].size(); ++e) {
      if (mLines[i][e] != nullptr) mLines[i][e]->invalidateData();
    }
  }
}

int32_t CZvFunctionPropMotherArrayMap::startIndexOf(const tSessionArrayWindow& window) const {
  const int32_t hint = window.mStartHint;
  if (hint >= 0 && static_cast<size_t>(hint) < mTags.size() &&
      mTags[static_cast<size_t>(hint)] == window.mStartingTag) {
    return hint;
  }
  // The hint is updated even to -1, when the starting tag left the lines; callers treat -1 as an
  // unknown start.
  window.mStartHint = lineOfTag(window.mStartingTag);
  return window.mStartHint;
}

void CZvFunctionPropMotherArrayMap::setStart(tSessionArrayWindow& window, int32_t index) {
  // index must name an existing line; storing it as the hint makes the next startIndexOf
  // immediate.
  window.mStartingTag = getTag4Pos(index);
  window.mStartHint = index;
}

// ---- moving and searching ------------------------------------------------------------------

void CZvFunctionPropMotherArrayMap::moveArrayWindow(uint64_t session, uint16_t windowFktID,
                                                    uint8_t mode, uint16_t tag, uint16_t number,
                                                    bool sendResult) {
  checkThread();
  tSessionArrayWindow* window = getSession(windowFktID);
  if (window == nullptr) return;
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    // Without a device neither the move result nor a Status can be sent.
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return;
  }
  const int64_t lines = static_cast<int64_t>(mTags.size());
  // n is the number of lines a window may move over; lastStart keeps the window full. Example: 10
  // lines, end line excluded, size 4: n is 9, lastStart 5.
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
      // Example: start 3, back 5: number is at least s, so 0. An unknown start also goes to 0.
      start = s < 0 || number >= s ? 0 : s - number;
      break;
    case ZvArrayWindow::kMoveForward:
      // Example (n 9, size 4, start 3): forward 1 gives 3+1+4 = 8 < 9, so start 4; forward 2 gives
      // 9, not below n, so lastStart 5.
      start = s < 0 ? 0 : (s + number + size < n ? s + number : lastStart);
      break;
    case ZvArrayWindow::kMoveToTag: {
      const int64_t index = lineOfTag(tag);
      // An unknown tag leaves the window where it is; a tag near the end clamps to lastStart like
      // a forward move.
      if (index >= 0) start = index + size < n ? index : lastStart;
      break;
    }
    // kLastMovingMode and any other value keep the start unchanged, but a Status still follows.
    default:
      break;
  }
  // An empty array, or an unknown start that no mode changed, sets nothing.
  if (start >= 0 && start < lines) setStart(*window, static_cast<int32_t>(start));
  if (sendResult) {
    // The move result goes to the requester only when asked and only through a move method of this
    // class; the Status below goes to the window's creator either way.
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
  // posY counts from 1 (the tag element) up to the elements per record; anything else finds
  // nothing.
  if (window == nullptr || posY == 0 || posY > mElementsPerRecord) return -1;
  const int32_t lines = static_cast<int32_t>(mLines.size());
  const int32_t start = startIndexOf(*window);
  // After the start to the end, then from the top to just before the start.
  for (int32_t step = 1; step < lines; ++step) {
    const int32_t line = start < 0 ? step - 1 : (start + step) % lines;
    const tZvRecord& record = mLines[static_cast<size_t>(line)];
    // Lines too short for posY, or with no element there, are skipped rather than ending the
    // search.
    if (posY - 1u >= record.size() || record[posY - 1u] == nullptr) continue;
    if (!record[posY - 1u]->match(text)) continue;
    // The first match becomes the window's start and is shown at once; without a match no Status
    // is sent.
    setStart(*window, line);
    sendArrayWindowStatus(window);
    return line;
  }
  return -1;
}

// ---- reports to a window ---------------------------------------------------------------------

void CZvFunctionPropMotherArrayMap::writeLine(CZvByteStream& stream, size_t index) const {
  // Every element is written, tag element first; a failing element is traced with the line index
  // and the rest are still written, so the payload lacks its bytes.
  for (CZvParameterBase* element : mLines[index]) {
    if (element != nullptr && !element->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceMother)
          .sendFormattedError("error writing param: %d", static_cast<int>(index));
    }
  }
}

void CZvFunctionPropMotherArrayMap::writeWindowHeader(CZvByteStream& stream, uint16_t tag,
                                                      uint8_t posY, int32_t start) const {
  // Header: 2-byte tag, 1-byte PosY, 2-byte reported array size, 2-byte window start (0 when
  // unknown).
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
  writeWindowHeader(payload, ZvDynArray::kTagWholeArray, ZvDynArray::kPosYRecord, start);
  const size_t end = std::min(mLines.size(), static_cast<size_t>(start) + window->mWindowSize);
  for (size_t i = static_cast<size_t>(start); i < end; ++i) writeLine(payload, i);
  return sendMessage4ArrayWindow(window, payload, ZvMOSTTypes::OPTYPE_STATUS);
}

bool CZvFunctionPropMotherArrayMap::sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag,
                                                          uint8_t posY) {
  if (tag == ZvDynArray::kTagWholeArray && posY == ZvDynArray::kPosYRecord)
    return sendArrayWindowStatus(window);
  if (window == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  // Only lines the window shows can be reported; any other tag is answered with a window error
  // naming the tag.
  const int32_t line = lineInView(tag, *window);
  if (line < 0) {
    CZvByteStream info;
    info.writeU8(ZvArrayWindow::kInfoWindowTag);
    info.writeU16BE(tag);
    windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return false;
  }
  const tZvRecord& record = mLines[static_cast<size_t>(line)];
  // A PosY beyond the record's element count gets a window error with the kInfoPosY selector and
  // the tag.
  if (posY > record.size()) {
    CZvByteStream info;
    info.writeU8(ZvArrayWindow::kInfoPosY);
    info.writeU16BE(tag);
    windowError(*window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return false;
  }
  CZvByteStream payload;
  // The header carries the requested tag and PosY, so the creator learns which record or element
  // follows.
  writeWindowHeader(payload, tag, posY, startIndexOf(*window));
  if (posY == ZvDynArray::kPosYRecord) {
    writeLine(payload, static_cast<size_t>(line));
  } else if (record[posY - 1u] != nullptr) {
    record[posY - 1u]->writeToStream(&payload, ZvMOSTTypes::OPTYPE_STATUS);
  }
  return sendMessage4ArrayWindow(window, payload, ZvMOSTTypes::OPTYPE_STATUS);
}

int32_t CZvFunctionPropMotherArrayMap::lineInView(uint16_t tag,
                                                  const tSessionArrayWindow& window) const {
  const int32_t start = startIndexOf(window);
  if (start < 0) return -1;
  // Only the window's own lines are looked at, so the cost does not grow
  // with the array. A window shows mWindowSize records: distances 0 ..
  // size-1. The line just past the window is not shown, so it can be
  // neither read nor set through the window.
  const size_t end = std::min(mTags.size(), static_cast<size_t>(start) + window.mWindowSize);
  for (size_t i = static_cast<size_t>(start); i < end; ++i) {
    if (mTags[i] == tag) return static_cast<int32_t>(i);
  }
  return -1;
}

bool CZvFunctionPropMotherArrayMap::isInView(uint16_t tag, int32_t line,
                                             const tSessionArrayWindow* window) const {
  if (window == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropMotherArray");
    return false;
  }
  const int32_t index = lineInView(tag, *window);
  if (index < 0) return false;
  return line < 0 || index - startIndexOf(*window) == line;
}

void CZvFunctionPropMotherArrayMap::updateArrayWindows() {
  for (auto& entry : arrayWindows()) {
    tSessionArrayWindow& window = entry.second.session;
    if (startIndexOf(window) < 0 && !mPreserveStartingTag) window.mStartingTag = getTag4Pos(0);
    sendArrayWindowStatus(&window);
  }
}

bool CZvFunctionPropMotherArrayMap::send(uint8_t opType) {
  checkThread();
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // A completion that waits for its reply is refused through its method.
    const uint8_t code =
        isErrorSet() ? getErrorCode() : uint8_t{ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC};
    // A finished insert or delete that waits for its reply is refused through its own method
    // before any window hears of the error.
    if (mInsFinished) return sendDynArrayInsError(code);
    if (mDelFinished) return sendDynArrayDelError(code);
    if (!isErrorSet() || !isRoutingSet()) return false;
    // Every window created by the current routing address gets the error; clearing the routing
    // afterwards keeps it from being sent again.
    for (auto& entry : arrayWindows()) {
      if (entry.second.session.mRoutingAddress == getRoutingAddress()) {
        windowError(entry.second.session, getErrorCode(), getErrorInfo());
      }
    }
    clearRoutingSet();
    return true;
  }
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) return false;
  if (isCompletionPending()) {
    // The method's answer; then the windows see the new lines, if any: a
    // canceled request changed none. An internal completion has no method
    // to answer, and the mother no Status of its own: only the windows hear
    // of it.
    const bool internal = mFinishedSession == kNoSession;
    // A completion counts as changed when internal, or when its session can still be found;
    // otherwise it was canceled and the lines are as before.
    const bool changed = internal || (mInsFinished ? findInsSession(mFinishedSession) != nullptr
                                                   : findDelSession(mFinishedSession) != nullptr);
    bool sent = true;
    if (internal) {
      // An internal completion has no method answer to send, so its flags are cleared here.
      mInsFinished = false;
      mDelFinished = false;
    } else {
      sent = sendAvailableMessage();
    }
    if (changed) {
      updateArrayWindows();
      mModifiedParams.clear();
      return sent;
    }
    // Refused: only elements the application changed meanwhile go out.
    for (auto& entry : arrayWindows()) sendAvailableMessage4ArrayWindow(&entry.second.session);
    mModifiedParams.clear();
    return sent;
  }
  bool sent = false;
  for (auto& entry : arrayWindows()) sent = sendAvailableMessage4ArrayWindow(&entry.second.session);
  // Clearing the modified set makes the next send report only later changes.
  mModifiedParams.clear();
  return sent;
}

bool CZvFunctionPropMotherArrayMap::canCreateSTATUSMessage(const tSessionArrayWindow* window) {
  if (window == nullptr || mModifiedParams.empty()) return false;
  const int32_t start = startIndexOf(*window);
  if (start < 0) return false;
  const size_t end = std::min(mLines.size(), static_cast<size_t>(start) + window->mWindowSize);
  uint32_t modifiedElements = 0;
  uint32_t fullRecords = 0;
  for (size_t i = static_cast<size_t>(start); i < end; ++i) {
    const tZvRecord& line = mLines[i];
    uint32_t modifiedInLine = 0;
    // Element 0 is the tag and never counts. mTag and mPosY end on the last modified element
    // found.
    for (size_t e = 1; e < line.size(); ++e) {
      if (mModifiedParams.count(line[e]) == 0) continue;
      ++modifiedInLine;
      mTag = mTags[i];
      mPosY = static_cast<uint8_t>(e + 1);  // PosY 1 is the tag element
    }
    modifiedElements += modifiedInLine;
    // A record counts as full when all its non-tag elements changed.
    if (line.size() > 1 && modifiedInLine == line.size() - 1) ++fullRecords;
  }
  if (modifiedElements == 0) return false;
  const uint32_t nonTagElements = mElementsPerRecord > 0 ? mElementsPerRecord - 1u : 0u;
  // Example: 3 elements per record, both non-tag elements of one shown line modified: record
  // Status for that line's tag. With only one of them modified, the whole window is sent instead.
  if (fullRecords == 1 && modifiedElements == nonTagElements) {
    mPosY = ZvDynArray::kPosYRecord;
  } else if (fullRecords == 1 && modifiedElements == 1) {
    // That element.
  } else {
    mTag = ZvDynArray::kTagWholeArray;
    mPosY = ZvDynArray::kPosYRecord;
  }
  return true;
}

bool CZvFunctionPropMotherArrayMap::sendAvailableMessage4ArrayWindow(tSessionArrayWindow* window) {
  // canCreateSTATUSMessage must run first: it chooses mTag and mPosY used below and returns false
  // when nothing in view changed.
  if (!canCreateSTATUSMessage(window)) return false;
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage("mother function: 0%x, array window status is send, tag: 0x%x, pos %hu",
                            getFunctionID(), mTag, static_cast<unsigned short>(mPosY));
  return sendArrayWindowStatus(window, mTag, mPosY);
}

void CZvFunctionPropMotherArrayMap::updateArrayWindowsFrom(int32_t from, uint32_t count) {
  for (auto& entry : arrayWindows()) {
    tSessionArrayWindow& window = entry.second.session;
    int32_t start = startIndexOf(window);
    if (start < 0 && !mPreserveStartingTag) {
      window.mStartingTag = getTag4Pos(0);
      start = startIndexOf(window);
    }
    // Only windows starting in [from, from+count] are resent. Example: 3 records inserted at 5
    // resend windows starting at 5 to 8; one at 2 gets nothing. The 64-bit sum cannot overflow.
    if (start < from || static_cast<int64_t>(start) > int64_t{from} + count) continue;
    sendArrayWindowStatus(&window);
  }
}

void CZvFunctionPropMotherArrayMap::updateArrayWindows(const tSessionIns* session,
                                                       int32_t startIndex) {
  if (session == nullptr) return;
  updateArrayWindowsFrom(startIndex, static_cast<uint32_t>(session->mRecords.size()));
}

void CZvFunctionPropMotherArrayMap::updateArrayWindows(const tSessionDel* session,
                                                       int32_t startIndex) {
  if (session == nullptr) return;
  updateArrayWindowsFrom(startIndex, session->mQuantity);
}

bool CZvFunctionPropMotherArrayMap::createUniqueInsertTags(uint64_t session) {
  tSessionIns* ins = findInsSession(session);
  if (ins == nullptr) return false;
  for (auto& record : ins->mRecords) {
    // Only records whose tag the lines already hold are renamed.
    if (findTag(record.first) < 0) continue;
    uint16_t fresh = calculateTagValue();
    // The lines never hold the fresh tag; the session's other records might.
    for (uint32_t step = 0; fresh != ZvDynArray::kNoFreeTag && ins->findTag(fresh) >= 0 &&
                            step < ZvDynArray::kMaxRecordsPerPayload;
         ++step) {
      fresh = calculateTagValue();
    }
    // With every tag taken the record keeps its tag: completing the session
    // would replace the line that has it, which the caller learns here.
    if (fresh == ZvDynArray::kNoFreeTag || ins->findTag(fresh) >= 0) return false;
    // The key and the tag element both take the new tag so they agree; records renamed before a
    // failure keep their new tags.
    record.first = fresh;
    if (!record.second.empty()) writeTagElement(record.second[0], fresh);
  }
  return true;
}

std::map<uint16_t, int32_t> CZvFunctionPropMotherArrayMap::getArrayWindowPositions() const {
  std::map<uint16_t, int32_t> positions;
  for (const auto& entry : arrayWindows())
    positions[entry.first] = startIndexOf(entry.second.session);
  return positions;
}

void CZvFunctionPropMotherArrayMap::setArrayWindowPositions(
    const std::map<uint16_t, int32_t>& positions) {
  for (const auto& position : positions) {
    tSessionArrayWindow* window = getSession(position.first);
    // IDs of windows that no longer exist are skipped.
    if (window == nullptr) continue;
    const uint16_t tag =
        position.second >= 0 ? getTag4Pos(position.second) : ZvDynArray::kTagWholeArray;
    if (tag == ZvDynArray::kTagWholeArray) {
      setStart(*window, 0);
    } else {
      setStart(*window, position.second);
    }
  }
}

void CZvFunctionPropMotherArrayMap::writeParams4ArrayWindow(const tSessionArrayWindow* window,
                                                            uint16_t tag, uint8_t posY,
                                                            CZvByteStream& stream) const {
  if (window == nullptr) return;
  // Only the data is written, without a header: the whole window (PosY must be the record), one
  // shown line, or one element of it. Anything out of view or beyond the record writes nothing.
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY != ZvDynArray::kPosYRecord) return;
    const int32_t start = startIndexOf(*window);
    if (start < 0) return;
    const size_t end = std::min(mLines.size(), static_cast<size_t>(start) + window->mWindowSize);
    for (size_t i = static_cast<size_t>(start); i < end; ++i) writeLine(stream, i);
    return;
  }
  const int32_t inView = lineInView(tag, *window);
  if (inView < 0) return;
  const size_t line = static_cast<size_t>(inView);
  if (posY == ZvDynArray::kPosYRecord) {
    writeLine(stream, line);
  } else if (posY <= mLines[line].size() && mLines[line][posY - 1u] != nullptr) {
    mLines[line][posY - 1u]->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS);
  }
}

bool CZvFunctionPropMotherArrayMap::motherIsGetAvailable() const {
  // A window's Get follows the Get availability of the mother's own function.
  return isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET));
}

bool CZvFunctionPropMotherArrayMap::motherIsSendOnAsynChannel() const {
  // Packet and control-2 transmission types count as the asynchronous channel.
  return getTransmissionType() == DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET ||
         getTransmissionType() == DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL_2;
}

void CZvFunctionPropMotherArrayMap::motherPost(uint16_t windowFktID, uint32_t routingAddress,
                                               uint8_t opType, const CZvByteStream& payload,
                                               int32_t transmissionType, int32_t txControl) {
  CZvDeviceBase* device = getDevice();
  // Without a device the message is dropped silently.
  if (device == nullptr) return;
  // The message leaves with the window's function ID as its sender, addressed to the device ID
  // taken from the routing address.
  postFrom(windowFktID, ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), opType,
           payload, device->getReturnAdressId(routingAddress), transmissionType, txControl, false);
}

// ---- commands on the mother and its windows -----------------------------------------------------

void CZvFunctionPropMotherArrayMap::readSETMessage(const CZvByteStream&, uint32_t routingAddress) {
  // The mother itself takes no data: Set, SetGet and Get are refused as not available, the info
  // naming the refused kind.
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSet, routingAddress);
}

void CZvFunctionPropMotherArrayMap::readSETGETMessage(const CZvByteStream&,
                                                      uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoSetGet, routingAddress);
}

void CZvFunctionPropMotherArrayMap::readGETMessage(const CZvByteStream&, uint32_t routingAddress) {
  handleError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoGet, routingAddress);
}

bool CZvFunctionPropMotherArrayMap::readAWSETMessage(uint16_t windowFktID,
                                                     const CZvByteStream& payload) {
  return readAWSetCommand(ZvMOSTTypes::OPTYPE_SET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayMap::readAWSETGETMessage(uint16_t windowFktID,
                                                        const CZvByteStream& payload) {
  return readAWSetCommand(ZvMOSTTypes::OPTYPE_SETGET, windowFktID, payload);
}

// The shared Set reader sees the mother's lines through this adapter; posInView finds only lines
// the window shows.
class CZvFunctionPropMotherArrayMap::tWindowLines final : public tWindowSetRecords {
 public:
  tWindowLines(CZvFunctionPropMotherArrayMap& mother, const tSessionArrayWindow& window)
      : mMother(mother), mWindow(window) {}
  int32_t posInView(uint16_t tag) const override { return mMother.lineInView(tag, mWindow); }
  // pos is trusted as a line index; the tag is not checked here.
  tZvRecord& recordAt(int32_t pos, uint16_t) override {
    return mMother.mLines[static_cast<size_t>(pos)];
  }

 private:
  CZvFunctionPropMotherArrayMap& mMother;
  const tSessionArrayWindow& mWindow;
};

bool CZvFunctionPropMotherArrayMap::readAWSetCommand(uint8_t opType, uint16_t windowFktID,
                                                     const CZvByteStream& payload) {
  // An unavailable opType returns false; every other path returns true, since errors were already
  // sent to the window.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) return false;
  CZvByteStream stream;
  uint16_t tag = 0;
  uint8_t posY = 0;
  tSessionArrayWindow* window = readAWSetHead(windowFktID, payload, stream, tag, posY);
  // No window, or a head cut short, which was already answered with error 0x05.
  if (window == nullptr) return true;
  // The lines are found by their tags: the tag element may not change.
  const tWindowSet set{*window,      payload, tag, posY, mElementsPerRecord, startIndexOf(*window),
                       kTraceMother, true};
  tWindowLines lines(*this, *window);
  int32_t firstPos = -1;
  uint16_t quantity = 0;
  // Data that failed validation was answered inside the reader, and nothing was taken.
  if (!readWindowSetData(set, stream, lines, firstPos, quantity)) return true;
  const bool isSet = opType == ZvMOSTTypes::OPTYPE_SET;
  CZvDeviceInfoData event =
      makeEvent(isSet ? CZvDeviceInfoData::REASON_SET : CZvDeviceInfoData::REASON_SETGET,
                window->mRoutingAddress);
  // posX is the first line set; posY is given, 0-based, only for a single-element Set. Example:
  // PosY 3 gives event posY 2.
  event.posX = firstPos;
  if (tag != ZvDynArray::kTagWholeArray && posY != ZvDynArray::kPosYRecord) event.posY = posY - 1;
  event.quantity = quantity;
  traceWindowSet(isSet, windowFktID, *window, tag, posY, event);
  sendDeviceInfoEvents(event);
  return true;
}

void CZvFunctionPropMotherArrayMap::traceWindowSet(bool isSet, uint16_t windowFktID,
                                                   const tSessionArrayWindow& window, uint16_t tag,
                                                   uint8_t posY,
                                                   const CZvDeviceInfoData& event) const {
  const CZvTraceScope trace(kTraceMother);
  // A negative first position is traced as 0.
  const auto pos = static_cast<unsigned short>(event.posX < 0 ? 0 : event.posX);
  if (tag == ZvDynArray::kTagWholeArray) {
    trace.sendFormattedMessage(isSet ? "data was set for array window: 0x%x, starting tag: "
                                       "0x%x,pos : %hu, quantity: %hu, set event is created"
                                     : "array window: 0x%x, data was set, starting tag: 0x%x,pos : "
                                       "%hu, quantity: %hu, setget event is created",
                               windowFktID, window.mStartingTag, pos,
                               static_cast<unsigned short>(event.quantity));
  } else if (posY == ZvDynArray::kPosYRecord) {
    trace.sendFormattedMessage(
        isSet ? "array window: 0x%X, one record was set, tag: 0x%x,pos : %hu, set event is created"
              : "array window: 0x%x, one record was set, tag: 0x%x,pos : %hu, setget event is "
                "created",
        windowFktID, tag, pos);
  } else {
    trace.sendFormattedMessage(isSet ? "array window: 0x%x, one parameter was set, tag: 0x%x,pos : "
                                       "%hu, posY : %hu, set event is created"
                                     : "array window: 0x%x, one parameter was set, tag: 0x%x,pos : "
                                       "%hu, posY : %hu, setget event is created",
                               windowFktID, tag, pos, static_cast<unsigned short>(posY));
  }
}
