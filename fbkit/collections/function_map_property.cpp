/*
 * A map property: records (lines) kept in mTagLines ordered by tag, where element 0 of each record
 * holds its tag. Inserts and deletions go through sessions, either opened by the MapIns and MapDel
 * methods through mapIns and mapDel and announced to the application with REASON_MAP_INS or
 * REASON_MAP_DEL events, or opened by the application itself with createInsertSession and
 * createDeleteSession, and are applied by finishInsertSession and finishDeleteSession. Status
 * building tracks changed elements in mModifiedParams (element to tag); canCreateSTATUSMessage
 * picks an element, a record or a whole-map selection in mTag, mPosY and mTagsToSend; writeParams
 * serializes it; deliverStatus sends it; clearSelection resets it. Set, SetGet, Inc and Dec
 * commands validate their payload before any element is written.
 */
#include "fbkit/collections/function_map_property.h"

#include <algorithm>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_record.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_thread.h"
#include "platform/basalt/zv_trace.h"

namespace {

constexpr const char* kClass = "framework_comm_most_CZvFunctionPropMap";
const CZvTraceScopeDef kTraceRead(kClass, "readMessage");
const CZvTraceScopeDef kTraceSession(kClass, "session");
const CZvTraceScopeDef kTraceSend(kClass, "send");
const CZvTraceScopeDef kTraceAuto(kClass, "sendAutoStatusMessage");
const CZvTraceScopeDef kTraceStatus(kClass, "canCreateSTATUSMessage");

// Lines of the assertions, as the framework has always reported them.
constexpr int kAutoStatusAssertLine = 127;
constexpr int kWrongOpTypeAssertLine = 2356;

// Error infos: which part of the address was wrong.
constexpr uint8_t kInfoTag = 0x01;
constexpr uint8_t kInfoPosY = 0x02;
constexpr uint8_t kInfoRecordTag = 0x03;
// Payload position of the first data element (after Tag and PosY).
constexpr uint32_t kFirstDataPosition = 3;

// Gives a stream with its own read position over the const payload.
CZvByteStream copyOf(const CZvByteStream& payload) {
  return CZvByteStream(payload.getData(), payload.getSize());
}

// The word the Set traces print for the op type.
const char* setOrSetGet(uint8_t opType) {
  return opType == ZvMOSTTypes::OPTYPE_SETGET ? "setget" : "set";
}

}  // namespace

// The FBlock's MapIns or MapDel method: the one its device names, else the
// one it holds under the method's function ID, so that an application's
// FBlock needs no class of its own for its maps.
static CZvFunctionBase* methodOf(CZvDeviceBase* device, bool insert) {
  // Without a device there is no method, and session answers are then skipped.
  if (device == nullptr) return nullptr;
  CZvFunctionBase* named = insert ? device->getMapInsPtr() : device->getMapDelPtr();
  if (named != nullptr) return named;
  return device->getFunction(insert ? CZvFunctionMapIns::kFunctionID
                                    : CZvFunctionMapDel::kFunctionID);
}

// Only records not yet moved into the map are destroyed here; finishInsertSession empties mRecords
// after moving them.
CZvFunctionPropMap::tSessionIns::~tSessionIns() {
  for (tRecord& record : mRecords) ZvMapRecord::destroy(record);
}

CZvFunctionPropMap::CZvFunctionPropMap(uint16_t functionID, uint32_t availableOPTypes)
    : CZvFunctionPropTaggedRecords(functionID, availableOPTypes) {}

// Every session still open, internal or external, is deleted with the map.
CZvFunctionPropMap::~CZvFunctionPropMap() {
  destroyAllLines();
  for (auto& entry : mInsSessions) delete entry.second;
  for (auto& entry : mDelSessions) delete entry.second;
}

// ---- content ----------------------------------------------------------------------

bool CZvFunctionPropMap::isTagIncluded(
    uint16_t tag, const std::map<CZvParameterBase*, uint16_t>& modified) const {
  // Linear search over the tags of the modified elements.
  for (const auto& entry : modified) {
    if (entry.second == tag) return true;
  }
  return false;
}

// An unknown tag is never complete. Element 0 (the tag) is not required. Example: with 4 elements,
// modified elements 1 and 2 give false; adding 3 gives true.
bool CZvFunctionPropMap::isRecord4TagComplete(
    uint16_t tag, const std::map<CZvParameterBase*, uint16_t>& modified) const {
  const int32_t pos = findTag(tag);
  if (pos < 0) return false;
  const tRecord& record = mTagLines[static_cast<size_t>(pos)].second;
  for (size_t i = 1; i < record.size(); ++i) {
    if (modified.find(record[i]) == modified.end()) return false;
  }
  return true;
}

uint16_t CZvFunctionPropMap::calculateTagValue() {
  // 0 addresses the whole map and 0xFFFF ends it: a record under either
  // could never be addressed, and a controller would take a record under
  // 0xFFFF for the end of the map and drop what follows.
  const uint16_t tag = nextFreeTag(mLastTag);
  // Only traced; callers must handle kNoFreeTag themselves.
  if (tag == kNoFreeTag) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("function: 0x%x, no free tag left", getFunctionID());
  }
  return tag;
}

void CZvFunctionPropMap::putLine(uint16_t tag, tRecord& record) {
  const int32_t pos = findTag(tag);
  // The old elements leave mModifiedParams before they are destroyed, so the set never keeps
  // pointers to freed elements.
  if (pos >= 0) {
    tRecord& line = mTagLines[static_cast<size_t>(pos)].second;
    for (CZvParameterBase* element : line) mModifiedParams.erase(element);
    ZvMapRecord::destroy(line);
    line = std::move(record);
  } else {
    insertSortedLine(tag, std::move(record));
  }
  // The record is left empty, so the session's destructor cannot destroy elements the map now
  // owns.
  record.clear();
}

void CZvFunctionPropMap::removeRecord(const tRecord& elements) {
  // The tag comes from element 0, or is kWholeMapTag when there is none; an unknown tag is
  // ignored.
  const uint16_t tag = ZvMapRecord::tagOf(elements, kWholeMapTag);
  const int32_t pos = findTag(tag);
  if (pos < 0) return;
  for (CZvParameterBase* element : mTagLines[static_cast<size_t>(pos)].second) {
    mModifiedParams.erase(element);
  }
  eraseTaggedLine(static_cast<size_t>(pos));
}

void CZvFunctionPropMap::deleteRecord(tRecord& elements) { ZvMapRecord::destroy(elements); }

// This only ever sets mParamsModified; resetStatusParamModification clears it.
void CZvFunctionPropMap::checkModified() {
  for (const auto& entry : mModifiedParams) {
    if (entry.first->hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED)) {
      mParamsModified = true;
      return;
    }
  }
}

void CZvFunctionPropMap::checkAllRecords() {
  mTagsToSend.reserve(mTagsToSend.size() + mTagLines.size());
  // Duplicates are allowed here; writeParamData sorts the selection and removes them.
  for (const tTagLine& line : mTagLines) mTagsToSend.push_back(line.first);
}

void CZvFunctionPropMap::resetStatusParamModification() {
  mParamsModified = false;
  CZvFunctionProperty::resetStatusParamModification();
}

// Runs after every Status so the next one starts from nothing.
void CZvFunctionPropMap::clearSelection() {
  mTagsToSend.clear();
  mModifiedParams.clear();
}

// ---- Status data ------------------------------------------------------------------------

CZvFunctionPropMap::tRecord CZvFunctionPropMap::createEndRecord() {
  // The caller destroys the record after writing it.
  tRecord record = createNewRecord(kEndTag);
  ZvDynArray::fillEndRecord(record, kMaxZeroFilledStream);
  return record;
}

// Header: the tag as big-endian 16 bits, then the PosY byte, then the data.
void CZvFunctionPropMap::writeParams(CZvByteStream& stream) {
  stream.writeU16BE(mTag);
  stream.writeU8(mPosY);
  writeParamData(stream, mTag, mPosY);
}

void CZvFunctionPropMap::writeParamData(CZvByteStream& stream, uint16_t tag, uint8_t posY) {
  const uint8_t op = ZvMOSTTypes::OPTYPE_STATUS;
  // One record: PosY 0 writes every element including the tag, and PosY n writes element n-1. An
  // unknown tag or a PosY beyond the record writes nothing after the header. Example: PosY 2
  // writes record[1].
  if (tag != kWholeMapTag) {
    const int32_t pos = findTag(tag);
    if (pos < 0) return;
    const tRecord& record = mTagLines[static_cast<size_t>(pos)].second;
    if (posY == 0) {
      for (CZvParameterBase* element : record) element->writeToStream(&stream, op);
    } else if (posY <= record.size()) {
      record[posY - 1u]->writeToStream(&stream, op);
    }
    return;
  }
  // A PosY on the whole map names nothing, so only the header goes out.
  if (posY != 0) return;
  // The selected lines in ascending tag order, each once; looked up one by
  // one so that a few new records cost no walk over the whole map.
  std::vector<uint16_t> selected = mTagsToSend;
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  size_t listed = 0;
  for (uint16_t t : selected) {
    const int32_t pos = findTag(t);
    if (pos < 0) continue;
    ++listed;
    for (CZvParameterBase* element : mTagLines[static_cast<size_t>(pos)].second) {
      element->writeToStream(&stream, op);
    }
  }
  // The end record goes out only when every line was listed, that is for a complete map. Example:
  // a map of 5 lines with 2 selected gives no end record; an empty map gives one.
  if (listed != mTagLines.size()) return;
  tRecord end = createEndRecord();
  for (CZvParameterBase* element : end) {
    if (element != nullptr) element->writeToStream(&stream, op);
  }
  ZvMapRecord::destroy(end);
}

// ---- sessions ----------------------------------------------------------------------------

uint64_t CZvFunctionPropMap::createInternalSessionHandle() {
  // Each internal session gets a new counter value.
  ++mSessionCounter;
  // The context ID is cut to the 16 bits the handle has room for.
  const uint32_t high =
      (static_cast<uint32_t>(CZvThread::currentContextID()) << 16) | uint32_t{0xFFFF};
  // The context ID fills the top 16 bits, the next 16 bits are all ones, and the counter takes the
  // low bits. Example: context 7 with counter 3 gives 0x0007FFFF00000003.
  return (static_cast<uint64_t>(high) << 32) | mSessionCounter;
}

// An internal session: the application fills it with addLineToInsert and closes it with
// finishInsertSession.
uint64_t CZvFunctionPropMap::createInsertSession() {
  checkThread();
  const uint64_t handle = createInternalSessionHandle();
  auto* session = new tSessionIns;
  session->mInternal = true;
  mInsSessions[handle] = session;
  return handle;
}

bool CZvFunctionPropMap::addLineToInsert(uint64_t session, uint16_t tag) {
  tSessionIns* s = getInsSession(session);
  if (s == nullptr) return false;
  tRecord record = createNewRecord(tag);
  // A record of the wrong size cannot be written into the map, so it is asserted, destroyed and
  // refused.
  if (record.size() != mElementsPerRecord || mElementsPerRecord == 0) {
    doCheapAssert(__LINE__, __FILE__);
    ZvMapRecord::destroy(record);
    return false;
  }
  s->mRecords.push_back(std::move(record));
  // Quantity counts the lines added.
  ++s->mQuantity;
  return true;
}

CZvParameterBase* CZvFunctionPropMap::getParamSessionInside(uint64_t session, uint32_t recordIndex,
                                                            uint32_t elementIndex,
                                                            uint16_t& tagOut) const {
  const tSessionIns* s = getInsSession(session);
  // Only internal sessions are served here; tagOut is left unchanged on failure and gets
  // kChooseTag when the record has no tag.
  if (s == nullptr || !s->mInternal || recordIndex >= s->mRecords.size()) return nullptr;
  const tRecord& record = s->mRecords[recordIndex];
  if (elementIndex >= record.size()) return nullptr;
  tagOut = ZvMapRecord::tagOf(record, kChooseTag);
  return record[elementIndex];
}

CZvParameterBase* CZvFunctionPropMap::getParamSession(uint64_t session, uint32_t recordIndex,
                                                      uint32_t elementIndex) const {
  const tSessionIns* s = getInsSession(session);
  // Only sessions opened by a controller, so the application can read the records it sent.
  if (s == nullptr || s->mInternal || recordIndex >= s->mRecords.size()) return nullptr;
  const tRecord& record = s->mRecords[recordIndex];
  return elementIndex < record.size() ? record[elementIndex] : nullptr;
}

CZvFunctionPropMap::tSessionIns* CZvFunctionPropMap::getInsSession(uint64_t session) const {
  auto it = mInsSessions.find(session);
  return it == mInsSessions.end() ? nullptr : it->second;
}

CZvFunctionPropMap::tSessionDel* CZvFunctionPropMap::getDelSession(uint64_t session) const {
  auto it = mDelSessions.find(session);
  return it == mDelSessions.end() ? nullptr : it->second;
}

uint64_t CZvFunctionPropMap::createDeleteSession() {
  checkThread();
  const uint64_t handle = createInternalSessionHandle();
  auto* session = new tSessionDel;
  session->mInternal = true;
  mDelSessions[handle] = session;
  return handle;
}

bool CZvFunctionPropMap::removeLine(uint64_t session, uint16_t tag) {
  tSessionDel* s = getDelSession(session);
  if (s == nullptr) return false;
  // A repeated tag is stored once but still counted. Example: removeLine(5) twice gives mTags {5}
  // and quantity 2.
  if (std::find(s->mTags.begin(), s->mTags.end(), tag) == s->mTags.end()) s->mTags.push_back(tag);
  ++s->mQuantity;
  return true;
}

std::vector<uint16_t> CZvFunctionPropMap::getRecord4Deletion(uint64_t session) const {
  const tSessionDel* s = getDelSession(session);
  // A copy; empty for an unknown session.
  return s == nullptr ? std::vector<uint16_t>() : s->mTags;
}

bool CZvFunctionPropMap::readDataForSession(const CZvByteStream& data, tSessionIns& session) {
  // A map without elements cannot take records.
  if (mElementsPerRecord == 0) return false;
  // Validation pass: nothing is kept unless every record is whole.
  CZvByteStream stream = copyOf(data);
  uint32_t count = 0;
  uint16_t tag = 0;
  // At most kMaxRecords records are taken, and any data after them is ignored. Each next tag is
  // read where the element checks of the previous record left the stream.
  while (count < kMaxRecords && stream.readU16BE(tag)) {
    // Tag 0 would make a record no command can address.
    if (tag == kWholeMapTag) return false;
    // A throwaway record that only supplies the element types to check the bytes against.
    tRecord scratch = createNewRecord(tag);
    bool ok = scratch.size() == mElementsPerRecord;
    for (size_t e = 1; ok && e < scratch.size(); ++e) {
      ok = scratch[e] != nullptr && scratch[e]->validateStream(&stream);
    }
    ZvMapRecord::destroy(scratch);
    if (!ok) return false;
    ++count;
  }
  // Second pass over the same bytes, now reading the records for real.
  stream.rewind();
  const CZvTraceScope trace(kTraceSession);
  for (uint32_t r = 0; r < count; ++r) {
    // Records already validated should read; a failure is traced and the whole session is refused.
    if (!stream.readU16BE(tag)) {
      trace.sendFormattedError("function: 0x%x, tag couldn't be read", getFunctionID());
      return false;
    }
    tRecord record = createNewRecord(tag);
    ZvMapRecord::setTag(record, tag);
    for (size_t e = 1; e < record.size(); ++e) {
      // An element that fails to read is only traced; the record is still kept.
      if (!record[e]->readFromStream(&stream, true, CZvParameterBase::OPTYPE_NONE)) {
        trace.sendFormattedError("function: 0x%X, param: %d couldn't be read", getFunctionID(),
                                 static_cast<int>(e));
      }
    }
    // Quantity is kept as the request gave it and is not compared with the number of records.
    // Example: Quantity 3 with 2 records keeps 2 records and quantity 3.
    session.mRecords.push_back(std::move(record));
  }
  return true;
}

// Rejected data create no session and return false, and the method then answers with an error.
// Otherwise the new session replaces any session under the same handle, and the application
// decides its fate through finishInsertSession.
bool CZvFunctionPropMap::mapIns(uint64_t session, uint16_t quantity, const CZvByteStream& data) {
  checkThread();
  auto* s = new tSessionIns;
  s->mQuantity = quantity;
  if (!readDataForSession(data, *s)) {
    delete s;
    return false;
  }
  auto it = mInsSessions.find(session);
  if (it != mInsSessions.end()) {
    delete it->second;
    it->second = s;
  } else {
    mInsSessions[session] = s;
  }
  CZvTraceScope(kTraceSession)
      .sendFormattedMessage(
          "function: 0x%X, reading data for Map insertion was successful: quantity :%hu, event "
          "REASON_MAP_INS is created",
          getFunctionID(), quantity);
  CZvDeviceInfoData event = makeEvent(CZvDeviceInfoData::REASON_MAP_INS, 0);
  event.session = session;
  event.quantity = quantity;
  sendDeviceInfoEvents(event);
  return true;
}

// Tags are taken as given, duplicates and unknown tags included; unknown ones are skipped when the
// session is finished.
bool CZvFunctionPropMap::mapDel(uint64_t session, const std::vector<uint16_t>& tags,
                                uint16_t quantity, bool sendResult) {
  checkThread();
  auto* s = new tSessionDel;
  s->mQuantity = quantity;
  s->mSendResult = sendResult;
  s->mTags = tags;
  auto it = mDelSessions.find(session);
  if (it != mDelSessions.end()) {
    delete it->second;
    it->second = s;
  } else {
    mDelSessions[session] = s;
  }
  CZvTraceScope(kTraceSession)
      .sendFormattedMessage(
          "function: 0x%x, reading data for Map deletion was successful, event REASON_MAP_DEL is "
          "created",
          getFunctionID());
  CZvDeviceInfoData event = makeEvent(CZvDeviceInfoData::REASON_MAP_DEL, 0);
  event.session = session;
  event.quantity = quantity;
  sendDeviceInfoEvents(event);
  return true;
}

void CZvFunctionPropMap::sendSessionError(CZvFunctionBase* method, uint64_t session) {
  auto* answer = dynamic_cast<CZvFunctionMapMethod*>(method);
  if (answer == nullptr) return;
  // An error the application set is used once and then cleared; otherwise a function-specific
  // error with empty info goes out.
  if (isErrorSet()) {
    answer->sendError(session, getErrorCode(), getErrorInfo());
    clearErrorSet();
  } else {
    answer->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
  }
}

// Returns the session to apply, or null with *result set: false for an unknown session, true for a
// cancelled one. A cancelled external session gets an ErrorAck, while an internal one is just
// deleted. *method is filled in either way for the later answer.
template <typename TSession>
TSession* CZvFunctionPropMap::openSessionToFinish(std::map<uint64_t, TSession*>& sessions,
                                                  uint64_t session, bool accept, bool insert,
                                                  CZvFunctionBase** method, bool* result) {
  *result = false;
  auto it = sessions.find(session);
  if (it == sessions.end()) return nullptr;
  TSession* s = it->second;
  *method = methodOf(getDevice(), insert);
  if (!accept) {
    CZvTraceScope(kTraceSession)
        .sendFormattedMessage("function: 0x%x, %s session was canceled", getFunctionID(),
                              insert ? "insert" : "deletion");
    if (!s->mInternal) sendSessionError(*method, session);
    sessions.erase(it);
    delete s;
    *result = true;
    return nullptr;
  }
  return s;
}

template <typename TSession>
void CZvFunctionPropMap::sendSessionResult(std::map<uint64_t, TSession*>& sessions,
                                           uint64_t session, CZvFunctionBase* method,
                                           const CZvByteStream& resultTags) {
  // The session must still be in sessions; the callers guarantee this because openSessionToFinish
  // has just found it.
  auto it = sessions.find(session);
  if (auto* answer = dynamic_cast<CZvFunctionMapMethod*>(method)) {
    answer->sendResult(session, resultTags);
  }
  // Makes the next Status send report success even when it finds nothing else to send.
  mResultSent = true;
  delete it->second;
  sessions.erase(it);
}

bool CZvFunctionPropMap::finishInsertSession(uint64_t session, bool accept) {
  checkThread();
  CZvFunctionBase* method = nullptr;
  bool result = false;
  tSessionIns* s = openSessionToFinish(mInsSessions, session, accept, true, &method, &result);
  if (s == nullptr) return result;
  const CZvTraceScope trace(kTraceSession);
  CZvByteStream resultTags;
  for (tRecord& record : s->mRecords) {
    // Records without a usable tag (kChooseTag or 0) get a fresh one; others keep theirs and
    // replace any line already under it.
    uint16_t tag = ZvMapRecord::tagOf(record, kChooseTag);
    if (tag == kChooseTag || tag == kWholeMapTag) {
      tag = calculateTagValue();
      if (tag == kNoFreeTag) {
        // The map is full: this record and the rest are dropped, and the
        // result lists only what went in.
        ZvMapRecord::destroy(record);
        continue;
      }
      ZvMapRecord::setTag(record, tag);
    }
    // The result lists the tags in record order, leaving out dropped records.
    resultTags.writeU16BE(tag);
    // canCreateSTATUSMessage selects these lines once the session is done.
    s->mTags.push_back(tag);
    putLine(tag, record);
  }
  // The records now belong to the map, so the session must not destroy them.
  s->mRecords.clear();
  trace.sendFormattedMessage("function: 0x%x, data of insert session was added", getFunctionID());
  mDataValid = true;
  // An internal session stays until sendStatus releases it after its tags have gone out;
  // mParamsModified lets deliverStatus reach notify-on-change listeners.
  if (s->mInternal) {
    s->mDone = true;
    mParamsModified = true;
    return true;
  }
  // An external session is answered with a ResultAck and removed.
  sendSessionResult(mInsSessions, session, method, resultTags);
  return true;
}

bool CZvFunctionPropMap::finishDeleteSession(uint64_t session, bool accept) {
  checkThread();
  CZvFunctionBase* method = nullptr;
  bool result = false;
  tSessionDel* s = openSessionToFinish(mDelSessions, session, accept, false, &method, &result);
  if (s == nullptr) return result;
  const CZvTraceScope trace(kTraceSession);
  CZvByteStream resultTags;
  std::vector<uint16_t> deleted;
  for (uint16_t tag : s->mTags) {
    const int32_t pos = findTag(tag);
    // Tags not in the map are skipped and left out of the result. Example: tags {4, 9} with only 4
    // present give the result 00 04.
    if (pos < 0) continue;
    resultTags.writeU16BE(tag);
    deleted.push_back(tag);
    tTagLine& line = mTagLines[static_cast<size_t>(pos)];
    // The elements leave mModifiedParams before they are destroyed.
    for (CZvParameterBase* element : line.second) mModifiedParams.erase(element);
    ZvMapRecord::destroy(line.second);
    eraseTaggedLine(static_cast<size_t>(pos));
  }
  trace.sendFormattedMessage("function: 0x%x, records of deletion session were removed",
                             getFunctionID());
  // The session is kept until send turns its tags into deletion reports.
  if (s->mInternal) {
    // Only what was really removed is reported: a deletion report of a tag
    // the controllers never had would be refused as unknown.
    s->mTags = deleted;
    s->mDone = true;
    return true;
  }
  sendSessionResult(mDelSessions, session, method, resultTags);
  return true;
}

// ---- reports ------------------------------------------------------------------------------

void CZvFunctionPropMap::deliverStatus(const CZvByteStream& payload, bool onlyIfModified) {
  // An addressed or broadcast send goes out first and uses up the routing address. The notified
  // get it too, unless it was a broadcast. With onlyIfModified and notify-on-change-only set, they
  // get it only when mParamsModified is set.
  const bool broadcast = isBroadcastSend();
  if (isRoutingSet() || broadcast) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
    clearRoutingSet();
  }
  const bool modifiedEnough = !onlyIfModified || mParamsModified || !isNotifyOnChangeOnly();
  if (isNotifiable() && !broadcast && modifiedEnough) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
  }
}

// Each finished internal deletion is reported with one header-only Status (tag, PosY 0) per tag.
// Only the first message can use the routing address, because it is cleared after use. The session
// is deleted afterwards.
bool CZvFunctionPropMap::sendDeleteMessages() {
  bool written = false;
  for (auto it = mDelSessions.begin(); it != mDelSessions.end();) {
    tSessionDel* s = it->second;
    if (!s->mInternal || !s->mDone) {
      ++it;
      continue;
    }
    for (uint16_t tag : s->mTags) {
      CZvByteStream payload;
      payload.writeU16BE(tag);
      payload.writeU8(0);
      written = true;
      if (isRoutingSet()) {
        sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
        clearRoutingSet();
      }
      if (isNotifiable()) sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
    }
    delete s;
    it = mDelSessions.erase(it);
  }
  return written;
}

bool CZvFunctionPropMap::send(uint8_t opType, int32_t posX, int32_t posY) {
  checkThread();
  // A broadcast without communication sends nothing, not even the deletion reports.
  if (isBroadcastSend() && !isCommunicationOk()) return false;
  const bool resultSent = opType == ZvMOSTTypes::OPTYPE_STATUS && mResultSent;
  // Deletion reports go out on every call that gets this far, whatever the op type.
  const bool deletions = sendDeleteMessages();
  const bool nothingElse = deletions || resultSent;
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error needs the Error op type, a recorded error and a routing address.
    if (isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR)) && isErrorSet() &&
        isRoutingSet()) {
      handleError(getErrorCode(), getErrorInfo(), getRoutingAddress());
      clearRoutingSet();
      return true;
    }
    return nothingElse;
  }
  // Command op types are a misuse and are asserted; other op types only send the deletion reports.
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) {
    if (ZvMOSTTypes::isCommand(opType)) {
      doAssert(kWrongOpTypeAssertLine, __FILE__, "wrong optype for send");
      CZvTraceScope(kTraceSend).sendFormattedError("wrong optype for send: %u", opType);
    }
    return nothingElse;
  }
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) return nothingElse;
  bool result = nothingElse;
  // Both positions at -1 ask for whatever canCreateSTATUSMessage chooses. Otherwise posX picks a
  // line and posY an element, with -1 meaning the whole record. Example: posX 2, posY 1 give the
  // third line's tag and PosY byte 2.
  if (posX == -1 && posY == -1) {
    if (canCreateSTATUSMessage()) result = sendStatus();
  } else {
    const uint16_t tag = getTag4Pos(posX);
    if (tag != kWholeMapTag && posY >= -1 && posY < static_cast<int32_t>(mElementsPerRecord)) {
      CZvByteStream payload;
      const auto y = static_cast<uint8_t>(posY + 1);
      payload.writeU16BE(tag);
      payload.writeU8(y);
      writeParamData(payload, tag, y);
      checkModified();
      deliverStatus(payload, true);
      resetStatusParamModification();
      clearSelection();
      result = true;
    }
  }
  // Cleared once a Status send has run, so only the Status right after a ResultAck benefits.
  mResultSent = false;
  return result;
}

bool CZvFunctionPropMap::sendStatus() {
  checkModified();
  CZvByteStream payload;
  writeParams(payload);
  deliverStatus(payload, true);
  resetStatusParamModification();
  clearSelection();
  // Walks backwards from the end; erase returns the next iterator, and the decrement at the top of
  // the loop moves back from it.
  for (auto it = mInsSessions.end(); it != mInsSessions.begin();) {
    --it;
    if (it->second->mInternal && it->second->mDone) {
      delete it->second;
      it = mInsSessions.erase(it);
    }
  }
  return true;
}

bool CZvFunctionPropMap::sendCompleteStatus() {
  checkThread();
  // Open sessions could change lines under the complete list, so it is refused until they finish.
  if (isSessionOpen()) {
    CZvTraceScope(kTraceSend)
        .sendWarning("send map complete status failed coz of opened del/ins sessions");
    return false;
  }
  mTag = kWholeMapTag;
  mPosY = 0;
  // Every line is selected, so writeParamData also appends the end record.
  checkAllRecords();
  checkModified();
  CZvByteStream payload;
  writeParams(payload);
  mDataValid = true;
  deliverStatus(payload, true);
  resetStatusParamModification();
  clearSelection();
  return true;
}

bool CZvFunctionPropMap::canCreateSTATUSMessage() {
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) return false;
  const CZvTraceScope trace(kTraceStatus);
  const size_t n = mModifiedParams.size();
  bool answer = false;
  // Two or more modified elements fall back to walking every line, unless one complete record is
  // found first.
  bool walkLines = n >= 2;
  if (n == 1) {
    // A single changed element: its tag and its position in the record.
    const auto& entry = *mModifiedParams.begin();
    mTag = entry.second;
    mPosY = getRecordPos(mTag, entry.first);
    trace.sendFormattedMessage(
        "function: 0x%x, status for one element available, tag: 0x%x, posY: %hu", getFunctionID(),
        mTag, static_cast<unsigned short>(mPosY));
    answer = true;
  } else if (n >= 2 && mElementsPerRecord > 0 && n == mElementsPerRecord - 1u) {
    mTag = mModifiedParams.begin()->second;
    const bool complete = isRecord4TagComplete(mTag, mModifiedParams);
    // A map of one line is sent in whole-map form, which also carries the end record.
    if (mTagLines.size() == 1) {
      mTagsToSend.push_back(mTag);
      mTag = kWholeMapTag;
      mPosY = 0;
      mDataValid = true;
      trace.sendFormattedMessage("function: 0x%x, status for array consist of one record",
                                 getFunctionID());
    } else {
      mPosY = 0;
      trace.sendFormattedMessage("function: 0x%x, status for one record available: mTag: 0x%x",
                                 getFunctionID(), mTag);
    }
    if (complete) {
      answer = true;
      walkLines = false;
    }
  }
  // Only lines whose non-tag elements are all modified are selected; partly changed lines are not.
  // Example: 3 elements per record, two changes in line A and one in line B give n = 3, so A is
  // selected and B is not.
  if (walkLines) {
    bool appended = false;
    for (const tTagLine& line : mTagLines) {
      if (isTagIncluded(line.first, mModifiedParams) &&
          isRecord4TagComplete(line.first, mModifiedParams)) {
        mTagsToSend.push_back(line.first);
        appended = true;
      }
    }
    if (appended) {
      mTag = kWholeMapTag;
      mPosY = 0;
      mDataValid = true;
      trace.sendFormattedMessage("function: 0x%x, complete status for array available",
                                 getFunctionID());
    }
    // Replaces any earlier answer: with no complete line there is no Status.
    answer = appended;
  }
  // An empty, unchanged map still gives a Status: the whole-map header and the end record.
  if (n == 0 && mTagLines.empty()) {
    mTag = kWholeMapTag;
    mPosY = 0;
    mDataValid = true;
    trace.sendFormattedMessage("function: 0x%x, create status for empty array", getFunctionID());
    answer = true;
  }
  // Finished internal inserts force the whole-map form and add their tags to the selection.
  for (const auto& entry : mInsSessions) {
    const tSessionIns* s = entry.second;
    if (!s->mDone || s->mTags.empty()) continue;
    // A record or element chosen above travels in the whole-map form too:
    // its change would otherwise be cleared with the selection unsent.
    if (answer && mTag != kWholeMapTag) mTagsToSend.push_back(mTag);
    mTag = kWholeMapTag;
    mPosY = 0;
    mDataValid = true;
    trace.sendFormattedMessage("function: 0x%x, complete status for array available",
                               getFunctionID());
    mTagsToSend.insert(mTagsToSend.end(), s->mTags.begin(), s->mTags.end());
    answer = true;
  }
  return answer;
}

bool CZvFunctionPropMap::sendAutoStatusMessage(uint32_t routingAddress, bool isGet, uint16_t tag,
                                               uint8_t posY) {
  // A map's recorded error names only the tag's position.
  static const tAutoStatusForm kForm{kTraceAuto, kAutoStatusAssertLine, __FILE__, false};
  bool answer = false;
  // The whole map always counts as known.
  const bool tagKnown = tag == kWholeMapTag || findTag(tag) >= 0;
  // mayPostAutoStatus decides whether to answer now; when it declines, its own verdict is
  // returned.
  if (!mayPostAutoStatus(kForm, routingAddress, isGet, tag, posY, mDataValid, tagKnown, &answer)) {
    return answer;
  }
  // The answer must not disturb a selection the application is building
  // for its next Status.
  const std::vector<uint16_t> keptSelection = mTagsToSend;
  const uint16_t keptTag = mTag;
  const uint8_t keptPosY = mPosY;
  mTagsToSend.clear();
  mTag = tag;
  mPosY = posY;
  // A whole-map answer lists every line, and with them the end record.
  if (tag == kWholeMapTag) checkAllRecords();
  CZvByteStream payload;
  writeParams(payload);
  mTagsToSend = keptSelection;
  mTag = keptTag;
  mPosY = keptPosY;
  postAutoStatus(routingAddress, payload);
  return true;
}

// ---- commands ------------------------------------------------------------------------------

void CZvFunctionPropMap::reportCommandError(uint8_t code, const CZvByteStream& info,
                                            uint32_t routingAddress, uint8_t opType,
                                            const CZvByteStream& payload) {
  handleCommandError(code, info, routingAddress, opType, &payload);
}

// The payload must be exactly kAddressSize bytes, a tag and a PosY.
void CZvFunctionPropMap::readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  checkThread();
  const uint8_t op = ZvMOSTTypes::OPTYPE_GET;
  if (!takesOpType(op, routingAddress)) return;
  if (payload.getSize() != kAddressSize) {
    handleErrorLength(routingAddress, op, &payload);
    return;
  }
  CZvByteStream stream = copyOf(payload);
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  const CZvTraceScope trace(kTraceRead);
  // With automatic answering on, the Get is answered from the stored values and the application
  // hears nothing.
  if (posY < mElementsPerRecord && isAutomatic()) {
    trace.sendFormattedMessage("function: 0x%x, autostatus for get is send, tag: 0x%x, posy: %hu",
                               getFunctionID(), tag, static_cast<unsigned short>(posY));
    if (!sendAutoStatusMessage(routingAddress, true, tag, posY)) {
      trace.sendMessage("autostatus couldn't be send");
    }
    return;
  }
  const int32_t pos = tag != kWholeMapTag ? findTag(tag) : -1;
  if (posY < mElementsPerRecord && (tag == kWholeMapTag || pos >= 0)) {
    setRoutingAddress(routingAddress);
    CZvDeviceInfoData event = makeEvent(CZvDeviceInfoData::REASON_GET, routingAddress);
    // posX is the line index, or -1 for the whole map; posY is 0-based and becomes -1 for the
    // whole map or for PosY 0.
    event.posX = pos;
    event.posY = tag == kWholeMapTag ? -1 : static_cast<int32_t>(posY) - 1;
    sendDeviceInfoEvents(event);
  } else if (tag != kWholeMapTag && pos < 0) {
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, ZvDynArray::tagInfo(kInfoTag, tag),
                       routingAddress, op, payload);
  } else {
    CZvByteStream info;
    info.writeU8(kInfoPosY);
    info.writeU8(posY);
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, routingAddress, op, payload);
  }
}

void CZvFunctionPropMap::readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readSetOrSetGet(ZvMOSTTypes::OPTYPE_SET, payload, routingAddress);
}

void CZvFunctionPropMap::readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readSetOrSetGet(ZvMOSTTypes::OPTYPE_SETGET, payload, routingAddress);
}

void CZvFunctionPropMap::readSetOrSetGet(uint8_t op, const CZvByteStream& payload,
                                         uint32_t routingAddress) {
  checkThread();
  if (!takesOpType(op, routingAddress)) return;
  CZvByteStream stream = copyOf(payload);
  uint16_t tag = 0;
  uint8_t posY = 0;
  // Anything shorter than a tag and a PosY is a length error.
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) {
    handleErrorLength(routingAddress, op, &payload);
    return;
  }
  const tSetCommand command{op, payload, routingAddress};
  if (tag == kWholeMapTag) {
    if (posY == 0) readWholeMapSet(command, stream);
    return;  // PosY without a record names nothing.
  }
  if (posY == 0) {
    // PosY 0 sets a whole record, and any other PosY sets one element of it.
    readRecordSet(command, stream);
  } else {
    readElementSet(command, stream, tag, posY);
  }
}

// The payload is a series of whole records, each starting with the tag of an existing line. All of
// them are validated before any is written, so a bad record changes nothing.
void CZvFunctionPropMap::readWholeMapSet(const tSetCommand& command, CZvByteStream& stream) {
  // Every record names a line; all of them validate before any is read.
  uint32_t records = 0;
  uint16_t recordTag = 0;
  while (stream.getRemaining() > 0 && records < kMaxRecords) {
    // The error position of each record's tag. Example: with 3 elements per record, the second
    // record's tag is at 3 + 3 = 6.
    const uint32_t tagPosition = kFirstDataPosition + records * mElementsPerRecord;
    if (!stream.readU16BE(recordTag)) {
      handleErrorLength(command.routingAddress, command.opType, &command.payload);
      return;
    }
    const int32_t pos = findTag(recordTag);
    if (pos < 0) {
      reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                         ZvDynArray::tagInfo(ZvMapRecord::positionByte(tagPosition), recordTag),
                         command.routingAddress, command.opType, command.payload);
      return;
    }
    if (!validateLineData(command, stream, mTagLines[static_cast<size_t>(pos)].second, tagPosition,
                          static_cast<int32_t>(records))) {
      return;
    }
    ++records;
  }
  // Bytes left after kMaxRecords records, or after the last record, are a length error.
  if (stream.getRemaining() > 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  // Second pass: read from the first record's tag and write the elements. Element 0 is skipped, so
  // tags never change.
  stream.setReadPosition(kAddressSize);
  for (uint32_t r = 0; r < records; ++r) {
    stream.readU16BE(recordTag);
    const tRecord& line = mTagLines[static_cast<size_t>(findTag(recordTag))].second;
    for (uint32_t e = 1; e < line.size(); ++e) {
      line[e]->readFromStream(&stream, false, command.opType);
    }
  }
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage("function: 0x%x, complete array was read, %s event is created",
                            getFunctionID(), setOrSetGet(command.opType));
  reportSet(command, -1, -1);
}

// The line is picked by the record's own tag, not by the tag in the address.
void CZvFunctionPropMap::readRecordSet(const tSetCommand& command, CZvByteStream& stream) {
  // The record's own tag element selects the line.
  uint16_t recordTag = 0;
  if (!stream.readU16BE(recordTag)) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  const int32_t pos = findTag(recordTag);
  if (pos < 0) {
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       ZvDynArray::tagInfo(kInfoRecordTag, recordTag), command.routingAddress,
                       command.opType, command.payload);
    return;
  }
  const tRecord& line = mTagLines[static_cast<size_t>(pos)].second;
  if (!validateLineData(command, stream, line, kFirstDataPosition, -1)) return;
  // Trailing bytes after the record are a length error.
  if (stream.getRemaining() > 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  // Skips the address and the record's tag to reach element 1.
  stream.setReadPosition(kAddressSize + 2);
  for (uint32_t e = 1; e < line.size(); ++e)
    line[e]->readFromStream(&stream, false, command.opType);
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage(
          "function: 0x%x, one record line was read, tagline: 0x%x, pos:%d, %s event is created",
          getFunctionID(), recordTag, pos, setOrSetGet(command.opType));
  reportSet(command, pos, -1);
}

void CZvFunctionPropMap::readElementSet(const tSetCommand& command, CZvByteStream& stream,
                                        uint16_t tag, uint8_t posY) {
  // PosY is 1-based, so values from 1 to mElementsPerRecord are accepted.
  if (posY > mElementsPerRecord) {
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, ZvDynArray::byteInfo(kInfoPosY),
                       command.routingAddress, command.opType, command.payload);
    return;
  }
  const int32_t pos = findTag(tag);
  if (pos < 0) {
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       ZvDynArray::tagInfo(kInfoTag, tag), command.routingAddress, command.opType,
                       command.payload);
    return;
  }
  CZvParameterBase* element = mTagLines[static_cast<size_t>(pos)].second[posY - 1u];
  const uint32_t from = stream.getReadPosition();
  // The value is validated before the tag checks and before anything is written.
  if (!element->validateStream(&stream)) {
    refuseElementData(command, stream, element, kFirstDataPosition, from);
    return;
  }
  if (stream.getRemaining() > 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  // PosY 1 is the tag element. The error info holds the data position followed by the payload
  // bytes that were sent.
  if (posY == 1) {
    // Element 0 is the line's key: a Set may repeat it but not change it.
    CZvByteStream check = copyOf(command.payload);
    check.setReadPosition(kAddressSize);
    uint16_t newTag = 0;
    if (!check.readU16BE(newTag) || newTag != tag) {
      CZvByteStream info;
      info.writeU8(static_cast<uint8_t>(kFirstDataPosition));
      info.write(command.payload.getData() + kAddressSize,
                 command.payload.getSize() - kAddressSize);
      reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, command.routingAddress,
                         command.opType, command.payload);
      return;
    }
  }
  // Rewinds to the element data that was validated and reads it into the element.
  stream.setReadPosition(kAddressSize);
  element->readFromStream(&stream, false, command.opType);
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage(
          "function: 0x%x, a single record parameter was read, tagline: 0x%x, pos: %d, posy: "
          "%hu, %s event is created",
          getFunctionID(), tag, pos, static_cast<unsigned short>(posY),
          setOrSetGet(command.opType));
  // Reports a 0-based element position.
  reportSet(command, pos, posY - 1);
}

bool CZvFunctionPropMap::validateLineData(const tSetCommand& command, CZvByteStream& stream,
                                          const tRecord& line, uint32_t tagPosition,
                                          int32_t recordIndex) {
  // Element 0 is skipped because the caller has already read the tag. Example: tagPosition 3 with
  // element 2 failing reports position 5.
  for (uint32_t e = 1; e < line.size(); ++e) {
    const uint32_t from = stream.getReadPosition();
    if (line[e]->validateStream(&stream)) continue;
    const CZvTraceScope trace(kTraceRead);
    if (recordIndex >= 0) {
      trace.sendFormattedWarning("function: 0x%x, error validating param: %d of record %d",
                                 getFunctionID(), static_cast<int>(e), recordIndex);
    } else {
      trace.sendFormattedWarning("function: 0x%x, error validating param: %d", getFunctionID(),
                                 static_cast<int>(e));
    }
    refuseElementData(command, stream, line[e], tagPosition + e, from);
    return false;
  }
  return true;
}

void CZvFunctionPropMap::refuseElementData(const tSetCommand& command, const CZvByteStream& stream,
                                           const CZvParameterBase* element, uint32_t position,
                                           uint32_t from) {
  // A missing element is reported as ERROR_NO_STREAM. The byte range from the element's start to
  // where validation stopped goes with the error.
  const int32_t error =
      element != nullptr ? element->getError() : CZvParameterBase::ERROR_NO_STREAM;
  handleParameterError(error, position, command.routingAddress, command.payload, from,
                       stream.getReadPosition(), command.opType);
}

void CZvFunctionPropMap::readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readIncOrDec(ZvMOSTTypes::OPTYPE_INCREMENT, payload, routingAddress);
}

void CZvFunctionPropMap::readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readIncOrDec(ZvMOSTTypes::OPTYPE_DECREMENT, payload, routingAddress);
}

void CZvFunctionPropMap::readIncOrDec(uint8_t op, const CZvByteStream& payload,
                                      uint32_t routingAddress) {
  checkThread();
  if (!takesOpType(op, routingAddress)) return;
  // Shorter than the address is a length error; a step is optional after it.
  if (payload.getSize() < kAddressSize) {
    handleErrorLength(routingAddress, op, &payload);
    return;
  }
  CZvByteStream stream = copyOf(payload);
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  // A step for a record that is not there is answered here, as a Set to it
  // is, before the application hears of it.
  if (tag != kWholeMapTag && findTag(tag) < 0) {
    reportCommandError(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       ZvDynArray::tagInfo(kInfoTag, tag), routingAddress, op, payload);
    return;
  }
  // The step, when the map has a step parameter, is validated before it is read, so a bad step
  // leaves the previous one.
  if (CZvParameterBase* step = mStepParams.getParameter(0)) {
    if (!step->validateStream(&stream)) {
      handleParameterError(step->getError(), kFirstDataPosition, routingAddress, payload,
                           kAddressSize, stream.getReadPosition(), op);
      return;
    }
    stream.setReadPosition(kAddressSize);
    step->readFromStream(&stream, false, op);
  }
  setRoutingAddress(routingAddress);
  CZvDeviceInfoData event =
      makeEvent(op == ZvMOSTTypes::OPTYPE_INCREMENT ? CZvDeviceInfoData::REASON_INCREMENT
                                                    : CZvDeviceInfoData::REASON_DECREMENT,
                routingAddress);
  // posX carries the tag itself here, while a Get's event carries the line index.
  event.posX = tag;
  // PosY 0 gives -1, the whole record.
  event.posY = static_cast<int32_t>(posY) - 1;
  sendDeviceInfoEvents(event);
}
