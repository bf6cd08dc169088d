/*
 * Implements a tagged dynamic array of records, whose last line is an end line that inserts go
 * before and deletes stop short of, together with the sessions that change it. A controller's
 * DynArrayIns or DynArrayDel becomes a stored session plus a device-info event (dynArrayIns,
 * dynArrayDel). The application then accepts or rejects it with finishInsertSession or
 * finishDeleteSession, which apply the change and mark one completion as pending in mInsFinished
 * or mDelFinished with mFinishedSession. sendCompletionReply later turns that mark into a
 * ResultAck or ErrorAck to the requester. For internal sessions made with createInsertSession or
 * createDeleteSession, it sends a Status to listeners instead. Most entry points check that they
 * run on the owning thread.
 */
#include "fbkit/collections/function_prop_dyn_array.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_thread.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scopes shared by the methods below.
const CZvTraceScopeDef kTraceRecord("framework_comm_most_CZvFunctionPropDynamicArrayOfRecord",
                                    "readDataForSession");
const CZvTraceScopeDef kTraceMap("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                 "send");
const CZvTraceScopeDef kTraceSession("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                     "session");

}  // namespace

// ---- sessions of the base ----------------------------------------------------------

int32_t CZvFunctionPropDynamicArrayOfRecord::tSessionIns::findTag(uint16_t tag) const {
  // Linear scan of the session's records; the first record with the tag wins, and the result is -1
  // when there is none.
  for (size_t i = 0; i < mRecords.size(); ++i) {
    if (mRecords[i].first == tag) return static_cast<int32_t>(i);
  }
  return -1;
}

void CZvFunctionPropDynamicArrayOfRecord::tSessionIns::deleteRecordsOfSession() {
  // Frees each record's elements before dropping the entries, so the records must not be used
  // afterwards.
  for (auto& record : mRecords) ZvDynArray::destroyRecord(record.second);
  mRecords.clear();
}

CZvFunctionPropDynamicArrayOfRecord::CZvFunctionPropDynamicArrayOfRecord(uint16_t functionID)
    : CZvFunctionPropTaggedRecords(functionID) {}

CZvFunctionPropDynamicArrayOfRecord::~CZvFunctionPropDynamicArrayOfRecord() { clearAllSession(); }

void CZvFunctionPropDynamicArrayOfRecord::clearAllSession() {
  mInsSessions.clear();
  mDelSessions.clear();
}

CZvFunctionPropDynamicArrayOfRecord::tSessionIns*
CZvFunctionPropDynamicArrayOfRecord::findInsSession(uint64_t session) const {
  auto it = mInsSessions.find(session);
  return it == mInsSessions.end() ? nullptr : it->second.get();
}

CZvFunctionPropDynamicArrayOfRecord::tSessionDel*
CZvFunctionPropDynamicArrayOfRecord::findDelSession(uint64_t session) const {
  auto it = mDelSessions.find(session);
  return it == mDelSessions.end() ? nullptr : it->second.get();
}

bool CZvFunctionPropDynamicArrayOfRecord::readDataForSession(const CZvByteStream& data,
                                                             tSessionIns& session) {
  const CZvTraceScope trace(kTraceRecord);
  // Works on a copy of the stream so it can be read twice: first only to validate, then, after the
  // rewind, to build records. A bad record therefore leaves the session without any partial
  // records.
  CZvByteStream stream(data.getData(), data.getSize());
  uint32_t records = 0;
  uint16_t tag = 0;
  // Reading stops at the end of the tags or after kMaxRecordsPerPayload records; records past that
  // limit are not read.
  while (records < ZvDynArray::kMaxRecordsPerPayload && ZvDynArray::readOutTag(stream, tag)) {
    // Tag 0 addresses the whole array and 0xFFFF is the end line: a record
    // under either would replace the end line or could never be addressed.
    if (!ZvDynArray::isRecordTag(tag)) {
      trace.sendFormattedError("record tag 0x%x is no record's in function: 0x%x", tag,
                               getFunctionID());
      return false;
    }
    // A scratch record supplies one element per field to validate against. Its size must equal
    // mElementsPerRecord, and element 0, which carries the tag, is skipped.
    tZvRecord scratch = createNewRecord(tag);
    bool valid = scratch.size() == mElementsPerRecord;
    for (size_t e = 1; valid && e < scratch.size(); ++e) {
      valid = scratch[e] != nullptr && scratch[e]->validateStream(&stream);
    }
    ZvDynArray::destroyRecord(scratch);
    if (!valid) return false;
    ++records;
  }
  stream.rewind();
  // The second pass reads exactly the counted records, so data past the limit is ignored here too.
  for (uint32_t r = 0; r < records; ++r) {
    if (!ZvDynArray::readOutTag(stream, tag)) {
      trace.sendFormattedError("tag couldn't be read in function: 0x%x", getFunctionID());
      return false;
    }
    tZvRecord record = createNewRecord(tag);
    for (size_t e = 1; e < record.size(); ++e) {
      // The record is new: what it received is also what it will send.
      if (!record[e]->readFromStream(&stream, true, CZvParameterBase::OPTYPE_NONE)) {
        // A failed element read is only traced; the record is still inserted, since the first pass
        // already validated it.
        trace.sendFormattedError("param: %d couldn't be read for function: 0x%x",
                                 static_cast<int>(e), getFunctionID());
      }
    }
    session.insertNewRecord(tag, record);
  }
  return true;
}

// ---- the array ------------------------------------------------------------------------

CZvFunctionPropDynamicArrayOfRecordMap::CZvFunctionPropDynamicArrayOfRecordMap(uint16_t functionID)
    : CZvFunctionPropDynamicArrayOfRecord(functionID) {}

CZvFunctionPropDynamicArrayOfRecordMap::~CZvFunctionPropDynamicArrayOfRecordMap() {
  // Lines are freed before the sessions are cleared.
  destroyAllLines();
  clearAllSession();
}

void CZvFunctionPropDynamicArrayOfRecordMap::iArray() {
  checkThread();
  // Nothing is added when the last line already is the end line. Otherwise the end line is
  // inserted at index 0, which on an empty array makes it the only line.
  if (!mTags.empty() && mTags.back() == ZvDynArray::kTagEndLine) return;
  tZvRecord end = createNewRecord(ZvDynArray::kTagEndLine);
  ZvDynArray::fillEndRecord(end, UINT32_MAX);
  insertLine(0, ZvDynArray::kTagEndLine, end);
}

void CZvFunctionPropDynamicArrayOfRecordMap::insertLine(size_t index, uint16_t tag,
                                                        const tZvRecord& elements) {
  insertTaggedLine(index, tag, elements);
}

void CZvFunctionPropDynamicArrayOfRecordMap::eraseLine(size_t index) {
  // Element pointers leave mModifiedParams before they are destroyed, so the set never holds freed
  // elements.
  for (CZvParameterBase* element : mLines[index]) mModifiedParams.erase(element);
  ZvDynArray::destroyRecord(mLines[index]);
  eraseTaggedLine(index);
}

uint16_t CZvFunctionPropDynamicArrayOfRecordMap::calculateTagValue() {
  const uint16_t tag = nextFreeTag(mLastTag);
  // On exhaustion kNoFreeTag is only traced and still returned, so callers must check it.
  if (tag == ZvDynArray::kNoFreeTag) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("function: 0x%x, no free tag left", getFunctionID());
  }
  return tag;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::insertNewRecord(const tZvRecord& elements,
                                                             int32_t pos) {
  checkThread();
  // Both an empty record and an array without its end line are refused: the tag comes from element
  // 0, and positions are clamped against the end line.
  if (elements.empty() || mTags.empty()) {
    doCheapAssert(__LINE__, "CZvFunctionPropDynamicArrayOfRecordMap");
    return false;
  }
  const uint16_t tag = ZvDynArray::tagOfElement(elements[0]);
  const size_t endIndex = mTags.size() - 1;
  // Out-of-range positions go before the end line. With lines A B C End, endIndex is 3: pos -1 or
  // pos 10 gives 3 (appended), and pos 1 puts the record between A and B.
  const size_t index =
      pos < 0 || static_cast<size_t>(pos) > endIndex ? endIndex : static_cast<size_t>(pos);
  insertLine(index, tag, elements);
  return true;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::removeRecord(const tZvRecord& elements) {
  if (elements.empty()) return false;
  const uint16_t tag = ZvDynArray::tagOfElement(elements[0]);
  const int32_t pos = findTag(tag);
  // Unknown tags and the end line itself are refused, so the end line cannot be removed this way.
  if (pos < 0 || tag == ZvDynArray::kTagEndLine) return false;
  eraseLine(static_cast<size_t>(pos));
  return true;
}

void CZvFunctionPropDynamicArrayOfRecordMap::clearAllTagLines() {
  // Erases the line just before the end line until only the end line is left; an array without any
  // lines is left as it is.
  if (mTags.empty()) return;
  while (mTags.size() > 1) eraseLine(mTags.size() - 2);
}

bool CZvFunctionPropDynamicArrayOfRecordMap::setActualArraySize(int32_t n) {
  // The valid range is 0..mMaxArraySize, and mActualArraySizeSet records that a size was set.
  if (n < 0 || n > mMaxArraySize) return false;
  mActualArraySize = static_cast<uint8_t>(n);
  mActualArraySizeSet = true;
  return true;
}

uint32_t CZvFunctionPropDynamicArrayOfRecordMap::getAbsoluteRecordStart(uint32_t i) const {
  // Maps a flat element index to its record's first element: with 4 elements per record, i = 10
  // gives 8.
  return i - i % mElementsPerRecord;
}

uint8_t CZvFunctionPropDynamicArrayOfRecordMap::getRelativePosInRecord(uint32_t i) const {
  // Offset within the record: with 4 elements per record, i = 10 gives 2.
  return static_cast<uint8_t>(i % mElementsPerRecord);
}

uint32_t CZvFunctionPropDynamicArrayOfRecordMap::getArrayPosOfRecord(uint32_t i) const {
  // Counts from the end of the array. With mMaxArraySize 10 and 4 elements per record, i = 10 is
  // record 2 and gives 8; a record at or beyond the maximum gives 1.
  const uint32_t record = i / mElementsPerRecord;
  return record >= mMaxArraySize ? 1 : mMaxArraySize - record;
}

// ---- sessions ------------------------------------------------------------------------------

uint64_t CZvFunctionPropDynamicArrayOfRecordMap::createInternalSessionHandle() {
  // The upper half holds the thread's context ID in its high 16 bits with 0xFFFF below it, and the
  // lower half holds the counter. Context 0x12 with counter 5 gives 0x0012FFFF00000005.
  const uint32_t context =
      static_cast<uint32_t>((CZvThread::currentContextID() << 16) | uint32_t{0xFFFF});
  ++mSessionCounter;
  return (uint64_t{context} << 32) | mSessionCounter;
}

uint64_t CZvFunctionPropDynamicArrayOfRecordMap::createInsertSession(int32_t pos) {
  checkThread();
  auto session = std::make_unique<tSessionIns>();
  session->mInternal = true;
  // Records go after the start tag. A position that resolves to the end line becomes the
  // whole-array tag, which finishInsertSession inserts at index 0.
  const uint16_t tag = getTag4Pos(pos);
  session->mStartTag = tag == ZvDynArray::kTagEndLine ? ZvDynArray::kTagWholeArray : tag;
  const uint64_t handle = createInternalSessionHandle();
  mInsSessions[handle] = std::move(session);
  return handle;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::addLineToInsert(uint64_t session, uint16_t tag) {
  tSessionIns* ins = findInsSession(session);
  // Refuses unknown sessions, non-record tags and a tag already in the session; the new record has
  // default elements.
  if (ins == nullptr || !ZvDynArray::isRecordTag(tag) || ins->findTag(tag) >= 0) return false;
  ins->insertNewRecord(tag, createNewRecord(tag));
  ++ins->mQuantity;
  return true;
}

CZvParameterBase* CZvFunctionPropDynamicArrayOfRecordMap::getParamSessionInside(
    uint64_t session, uint32_t recordIndex, uint32_t elementIndex, uint16_t& tagOut) const {
  const tSessionIns* ins = findInsSession(session);
  // Only internal sessions qualify, and tagOut is written only on success.
  if (ins == nullptr || !ins->mInternal || recordIndex >= ins->mRecords.size()) return nullptr;
  const auto& record = ins->mRecords[recordIndex];
  if (elementIndex >= record.second.size()) return nullptr;
  tagOut = record.first;
  return record.second[elementIndex];
}

CZvParameterBase* CZvFunctionPropDynamicArrayOfRecordMap::getParamSession(
    uint64_t session, uint32_t recordIndex, uint32_t elementIndex) const {
  const tSessionIns* ins = findInsSession(session);
  // Only controller sessions qualify, the opposite of getParamSessionInside.
  if (ins == nullptr || ins->mInternal || recordIndex >= ins->mRecords.size()) return nullptr;
  const tZvRecord& record = ins->mRecords[recordIndex].second;
  return elementIndex < record.size() ? record[elementIndex] : nullptr;
}

uint16_t CZvFunctionPropDynamicArrayOfRecordMap::getTag(uint64_t session,
                                                        uint32_t recordIndex) const {
  const tSessionIns* ins = findInsSession(session);
  // The end-line tag doubles as the not-found answer.
  if (ins == nullptr || recordIndex >= ins->mRecords.size()) return ZvDynArray::kTagEndLine;
  return ins->mRecords[recordIndex].first;
}

uint64_t CZvFunctionPropDynamicArrayOfRecordMap::createDeleteSession(int32_t pos,
                                                                     uint16_t quantity) {
  checkThread();
  const uint16_t tag = getTag4Pos(pos);
  // The start position must name a line present in the array, otherwise no session is made.
  if (findTag(tag) < 0) return kNoSession;
  auto session = std::make_unique<tSessionDel>();
  session->mInternal = true;
  session->mStartTag = tag;
  session->mQuantity = quantity;
  const uint64_t handle = createInternalSessionHandle();
  mDelSessions[handle] = std::move(session);
  return handle;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::dynArrayIns(uint64_t session, uint16_t tag,
                                                         uint16_t quantity,
                                                         const CZvByteStream& data) {
  checkThread();
  auto ins = std::make_unique<tSessionIns>();
  ins->mStartTag = tag;
  ins->mQuantity = quantity;
  // The start tag and the payload are checked before anything is stored, so a refused request
  // leaves no session behind.
  if (!isInsertStartTag(tag)) return false;
  if (!readDataForSession(data, *ins)) return false;
  // A handle that is still open elsewhere would be taken over silently.
  if (findInsSession(session) != nullptr || findDelSession(session) != nullptr) return false;
  mInsSessions[session] = std::move(ins);
  CZvTraceScope(kTraceSession)
      .sendFormattedMessage(
          "reading data for dynarray ins was successful: tag: 0x%x, quantity :%hu, event "
          "REASON_DYNARRAY_INS is created",
          tag, quantity);
  // The event carries the session, tag and quantity so the application can finish the session;
  // posX and posY are -1.
  CZvDeviceInfoData event =
      makeEvent(CZvDeviceInfoData::REASON_DYNARRAY_INS, CZvFunctionMethod::routingOf(session));
  event.posX = -1;
  event.posY = -1;
  event.session = session;
  event.quantity = quantity;
  event.tag = tag;
  sendDeviceInfoEvents(event);
  return true;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::dynArrayDel(uint64_t session, uint16_t tag,
                                                         uint16_t quantity, bool sendResult) {
  checkThread();
  // A start tag missing from the array is refused. Both refusal paths return true, since the
  // request has been answered or marked for a reply.
  if (tag != ZvDynArray::kTagWholeArray && findTag(tag) < 0) {
    if (mInsFinished || mDelFinished) {
      // Another completion waits for its reply: the refusal goes out at
      // once through DynArrayDel and leaves that reply in place.
      CZvDeviceBase* device = getDevice();
      sendAckFor(device != nullptr ? device->getDynArrayDelPtr() : nullptr, session,
                 ZvMOSTTypes::OPTYPE_ERRORACK, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
                 CZvByteStream());
      CZvTraceScope(kTraceMap).sendFormattedMessage("function: 0x%x, dyn array del was aborted",
                                                    getFunctionID());
      return true;
    }
    // With nothing pending, the delete is marked finished under this session but with no stored
    // session. When sendDeleteReply runs, it finds no entry and answers with ErrorAck.
    mDelFinished = true;
    mFinishedSession = session;
    send(ZvMOSTTypes::OPTYPE_STATUS, -1, -1);
    return true;
  }
  // A handle already used by an open session is refused.
  if (findInsSession(session) != nullptr || findDelSession(session) != nullptr) return false;
  auto del = std::make_unique<tSessionDel>();
  del->mStartTag = tag;
  del->mQuantity = quantity;
  // mSendResult decides in sendDeleteReply between sending a ResultAck and ending the method
  // session without one.
  del->mSendResult = sendResult;
  mDelSessions[session] = std::move(del);
  CZvTraceScope(kTraceSession)
      .sendMessage(
          "reading data for dynarray del was successful, event REASON_DYNARRAY_DEL is created");
  CZvDeviceInfoData event =
      makeEvent(CZvDeviceInfoData::REASON_DYNARRAY_DEL, CZvFunctionMethod::routingOf(session));
  event.posX = -1;
  event.posY = -1;
  event.session = session;
  event.quantity = quantity;
  event.tag = tag;
  sendDeviceInfoEvents(event);
  return true;
}

template <typename TSession>
TSession* CZvFunctionPropDynamicArrayOfRecord::claimSessionToFinish(
    std::map<uint64_t, std::unique_ptr<TSession>>& sessions, uint64_t session, bool accept,
    bool& finished, const char* kind, bool* result) {
  *result = false;
  // *result stays false on every refusal and becomes true only for a cancel.
  auto it = sessions.find(session);
  // One reply at a time. Two internal completions may wait together (one
  // Status covers both), but a controller's session must never share the
  // pending slot: its reply would go to the other method's requester.
  const bool pending = mInsFinished || mDelFinished;
  // Example: an internal insert waits (mInsFinished set, mFinishedSession kNoSession); finishing
  // an internal delete now passes, and sendInsertReply later covers both in one Status. A
  // controller session already waiting, or a controller session arriving while anything waits, is
  // refused.
  if (pending &&
      (mFinishedSession != kNoSession || (it != sessions.end() && !it->second->mInternal))) {
    return nullptr;
  }
  // Unknown handles are refused with result false.
  if (it == sessions.end()) return nullptr;
  TSession& claimed = *it->second;
  finished = true;
  // Internal sessions are marked with kNoSession, so the reply code sends a Status instead of an
  // acknowledgement.
  mFinishedSession = claimed.mInternal ? kNoSession : session;
  // On rejection the session is erased. For a controller session the flag stays set, so the reply
  // finds no session and sends ErrorAck. An internal one needs no reply, so its flag is cleared.
  if (!accept) {
    if (kind != nullptr) {
      CZvTraceScope(kTraceSession)
          .sendFormattedMessage("function: 0x%x, %s session was canceled", getFunctionID(), kind);
    }
    if (claimed.mInternal) finished = false;
    sessions.erase(it);
    *result = true;
    return nullptr;
  }
  return &claimed;
}

// Explicit instantiations for both session kinds, since the template is defined only in this file.
template CZvFunctionPropDynamicArrayOfRecord::tSessionIns*
CZvFunctionPropDynamicArrayOfRecord::claimSessionToFinish(
    std::map<uint64_t, std::unique_ptr<tSessionIns>>&, uint64_t, bool, bool&, const char*, bool*);
template CZvFunctionPropDynamicArrayOfRecord::tSessionDel*
CZvFunctionPropDynamicArrayOfRecord::claimSessionToFinish(
    std::map<uint64_t, std::unique_ptr<tSessionDel>>&, uint64_t, bool, bool&, const char*, bool*);

bool CZvFunctionPropDynamicArrayOfRecordMap::finishInsertSession(uint64_t session, bool accept) {
  checkThread();
  bool result = false;
  tSessionIns* claimed =
      claimSessionToFinish(mInsSessions, session, accept, mInsFinished, "insert", &result);
  if (claimed == nullptr) return result;
  tSessionIns& ins = *claimed;
  const CZvTraceScope trace(kTraceSession);
  // The default insertion point is before the end line; it is also used when the start tag no
  // longer exists or is the end line itself.
  size_t index = mTags.size() - 1;  // the end line
  if (ins.mStartTag == ZvDynArray::kTagWholeArray) {
    index = 0;
  } else {
    const int32_t start = findTag(ins.mStartTag);
    // Records go right after the start line.
    if (start >= 0 && ins.mStartTag != ZvDynArray::kTagEndLine)
      index = static_cast<size_t>(start) + 1;
  }
  for (auto& record : ins.mRecords) {
    // A record whose tag already exists replaces that line, and when the old line lay before the
    // insertion point, the point moves back one. With A B C End and start C (index 3), record A
    // erases index 0, leaving B C End with index 2, so A lands after C.
    const int32_t existing = findTag(record.first);
    if (existing >= 0) {
      eraseLine(static_cast<size_t>(existing));
      if (static_cast<size_t>(existing) < index) --index;
    }
    insertLine(index, record.first, record.second);
    record.second.clear();  // the array owns the elements now
    ++index;
  }
  ins.mRecords.clear();
  trace.sendFormattedMessage("function: 0x%x, data of insert session was added", getFunctionID());
  mDataValid = true;
  // Internal sessions are erased at once; a controller session stays so that sendInsertReply can
  // find it and send ResultAck.
  if (ins.mInternal) mInsSessions.erase(session);
  return true;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::finishDeleteSession(uint64_t session, bool accept) {
  checkThread();
  bool result = false;
  tSessionDel* claimed =
      claimSessionToFinish(mDelSessions, session, accept, mDelFinished, "deletion", &result);
  if (claimed == nullptr) return result;
  tSessionDel& del = *claimed;
  const CZvTraceScope trace(kTraceSession);
  result = true;
  // A whole-array deletion starts at index 0. Otherwise the start tag is looked up, and a missing
  // one makes the result false without deleting anything.
  const int32_t start = del.mStartTag == ZvDynArray::kTagWholeArray ? 0 : findTag(del.mStartTag);
  // Quantity 0 deletes nothing and still counts as success.
  if (del.mQuantity != 0) {
    if (start < 0) {
      result = false;
    } else {
      const size_t endIndex = mTags.size() - 1;
      const size_t first = static_cast<size_t>(start);
      size_t stop = endIndex;  // one past the last line removed
      // Deletion never reaches the end line. With A B C D End (endIndex 4) and start B, quantity 2
      // stops at 3, leaving A D End; quantity 5 or kQuantityToEnd stops at 4, leaving A End.
      if (del.mQuantity != ZvDynArray::kQuantityToEnd && first + del.mQuantity < endIndex) {
        stop = first + del.mQuantity;
      }
      // Erasing backwards keeps the lower indices valid during the loop.
      for (size_t i = stop; i > first; --i) eraseLine(i - 1);
      mTags.shrink_to_fit();
      mLines.shrink_to_fit();
    }
  }
  trace.sendFormattedMessage("function: 0x%x, records of deletion session were removed",
                             getFunctionID());
  mDataValid = true;
  // As with inserts, only internal sessions are dropped here.
  if (del.mInternal) mDelSessions.erase(session);
  return result;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::finishDeleteSessionInternalOnly(uint64_t session,
                                                                             bool accept) {
  // Only for internal delete sessions. After finishing, the pending delete and the finished
  // session are cleared, so sendCompletionReply will not send a Status for this deletion.
  const tSessionDel* del = findDelSession(session);
  if (del == nullptr || !del->mInternal) return false;
  const bool result = finishDeleteSession(session, accept);
  mDelFinished = false;
  mFinishedSession = kNoSession;
  return result;
}

// ---- replies of completed sessions ----------------------------------------------------

void CZvFunctionPropDynamicArrayOfRecordMap::sendAckFor(CZvFunctionBase* method, uint64_t session,
                                                        uint8_t opType, uint8_t errorCode,
                                                        const CZvByteStream& info) {
  // The method must be a dyn-array method; any op type other than ResultAck is sent as an error
  // with errorCode and info.
  auto* dynMethod = dynamic_cast<CZvFunctionDynArrayMethod*>(method);
  if (dynMethod == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropDynamicArrayOfRecordMap");
    return;
  }
  if (opType == ZvMOSTTypes::OPTYPE_RESULTACK) {
    dynMethod->sendResult(session);
  } else {
    dynMethod->sendError(session, errorCode, info);
  }
}

bool CZvFunctionPropDynamicArrayOfRecordMap::sendCompletionReply() {
  // Inserts are answered before deletes, with one reply per call; the result is false when nothing
  // is pending.
  if (mInsFinished) {
    sendInsertReply();
    return true;
  }
  if (mDelFinished) {
    sendDeleteReply();
    return true;
  }
  return false;
}

void CZvFunctionPropDynamicArrayOfRecordMap::sendInsertReply() {
  const CZvTraceScope trace(kTraceMap);
  CZvDeviceBase* device = getDevice();
  CZvFunctionBase* method = device != nullptr ? device->getDynArrayInsPtr() : nullptr;
  const uint64_t finished = mFinishedSession;
  // The flag and the finished session are cleared before sending, so a new session can be claimed
  // after this reply.
  mInsFinished = false;
  if (finished != kNoSession) mFinishedSession = kNoSession;
  if (finished == kNoSession) {
    // An internal session: its records go to the listeners.
    mTag = ZvDynArray::kTagWholeArray;
    mPosY = ZvDynArray::kPosYRecord;
    // When an internal delete also waits, one Status covers both and the delete flag is cleared
    // here. Otherwise all lines but the end line are listed, or only modified ones when
    // mSendModifiedOnly is set.
    if (mDelFinished) {
      mDelFinished = false;
      checkAllRecords();
    } else {
      mTagsToSend.clear();
      for (size_t i = 0; i + 1 < mTags.size(); ++i) {
        if (!mSendModifiedOnly || isLineModified(i)) mTagsToSend.push_back(mTags[i]);
      }
    }
    CZvByteStream payload;
    writeParams(payload);
    // A Status goes to a set routing address once and that address is then cleared; listeners also
    // get it when the function is notifiable.
    if (isRoutingSet()) {
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
      sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
      clearRoutingSet();
    }
    if (isNotifiable()) {
      trace.sendFormattedMessage("function: 0x%x, after inserting status to notified is send",
                                 getFunctionID());
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
      sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
    }
    // Cleared so that the next Status starts without this insert's tags and modifications.
    mTagsToSend.clear();
    mModifiedParams.clear();
    return;
  }
  // Without the device's DynArrayIns method no reply can be sent, so the session is dropped.
  if (method == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropDynamicArrayOfRecordMap");
    mInsSessions.erase(finished);
    return;
  }
  auto it = mInsSessions.find(finished);
  // A controller session that is still stored was accepted: it gets a ResultAck, and then the
  // session ends.
  if (it != mInsSessions.end() && !it->second->mInternal) {
    trace.sendFormattedMessage("function: 0x%x, dynarray ins was accepted, result is send",
                               getFunctionID());
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_RESULTACK, 0, CZvByteStream());
    mInsSessions.erase(it);
    return;
  }
  // Otherwise the session was rejected and erased. It gets an ErrorAck with the application's
  // error if one is set, else a function-specific error.
  if (isErrorSet()) {
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_ERRORACK, getErrorCode(), getErrorInfo());
    clearErrorSet();
  } else {
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_ERRORACK, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
               CZvByteStream());
  }
}

void CZvFunctionPropDynamicArrayOfRecordMap::sendDeleteReply() {
  const CZvTraceScope trace(kTraceMap);
  CZvDeviceBase* device = getDevice();
  CZvFunctionBase* method = device != nullptr ? device->getDynArrayDelPtr() : nullptr;
  const uint64_t finished = mFinishedSession;
  mDelFinished = false;
  // Internal deletes send their Status only to listeners, never to a routing address.
  if (finished == kNoSession) {
    mTag = ZvDynArray::kTagWholeArray;
    mPosY = ZvDynArray::kPosYRecord;
    checkAllRecords();
    CZvByteStream payload;
    writeParams(payload);
    if (isNotifiable()) {
      trace.sendFormattedMessage("function: 0x%x, after deletion status to notified is send",
                                 getFunctionID());
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
      sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
    }
    mTagsToSend.clear();
    mModifiedParams.clear();
    return;
  }
  mFinishedSession = kNoSession;
  if (method == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropDynamicArrayOfRecordMap");
    mDelSessions.erase(finished);
    return;
  }
  auto it = mDelSessions.find(finished);
  if (it != mDelSessions.end() && !it->second->mInternal) {
    trace.sendFormattedMessage("function: 0x%x, dynarray del was accepted, result is send",
                               getFunctionID());
    // Without mSendResult no ResultAck is sent, and the method's session is deleted directly.
    if (it->second->mSendResult) {
      sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_RESULTACK, 0, CZvByteStream());
    } else if (auto* dynMethod = dynamic_cast<CZvFunctionMethod*>(method)) {
      // A StartAck expects no result: its session ends here.
      dynMethod->deleteSession(finished);
    }
    mDelSessions.erase(it);
    return;
  }
  // A rejected deletion gets the same ErrorAck choice as a rejected insert.
  if (isErrorSet()) {
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_ERRORACK, getErrorCode(), getErrorInfo());
    clearErrorSet();
  } else {
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_ERRORACK, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
               CZvByteStream());
  }
  trace.sendFormattedMessage("function: 0x%x, dyn array del was aborted", getFunctionID());
}

uint64_t CZvFunctionPropDynamicArrayOfRecordMap::answerFinishedWithError(bool& pending,
                                                                         CZvFunctionBase* method,
                                                                         uint8_t errorCode) {
  // Clears the pending flag and the finished session, and sends ErrorAck only when a controller
  // session waited. It returns that handle, which is kNoSession for an internal session.
  const uint64_t finished = mFinishedSession;
  pending = false;
  mFinishedSession = kNoSession;
  if (method == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionPropDynamicArrayOfRecordMap");
  } else if (finished != kNoSession) {
    sendAckFor(method, finished, ZvMOSTTypes::OPTYPE_ERRORACK, errorCode, CZvByteStream());
  }
  return finished;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::sendDynArrayInsError(uint8_t errorCode) {
  if (!mInsFinished) return false;
  CZvDeviceBase* device = getDevice();
  CZvFunctionBase* method = device != nullptr ? device->getDynArrayInsPtr() : nullptr;
  // Erasing by the returned handle removes the answered session; erase does nothing for a key that
  // is absent.
  mInsSessions.erase(answerFinishedWithError(mInsFinished, method, errorCode));
  return true;
}

bool CZvFunctionPropDynamicArrayOfRecordMap::sendDynArrayDelError(uint8_t errorCode) {
  // Returns false when no delete waits for a reply.
  if (!mDelFinished) return false;
  CZvDeviceBase* device = getDevice();
  CZvFunctionBase* method = device != nullptr ? device->getDynArrayDelPtr() : nullptr;
  mDelSessions.erase(answerFinishedWithError(mDelFinished, method, errorCode));
  return true;
}
