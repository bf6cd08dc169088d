/*
 * Keeps the controller's copy of a remote map of records as tagged lines, each line a record whose
 * element 0 carries its tag. Status reports reach readSTATUSMessage, which branches on Tag and
 * PosY: a bare address removes one line, the end tag carries a list of removed tags, the whole-map
 * tag carries records, and other tags carry one record or one element. Each data branch first
 * validates the bytes against the existing line or a scratch record, and only then reads them into
 * the copy and sends a log-device event. send builds Set, SetGet, Get, Increment and Decrement
 * messages addressed by line index and element index. Remote inserts and deletes run as sessions
 * (create, fill, send); the MapIns or MapDel shadow's result calls mapIns or mapDel to update the
 * copy, and the caller ends each session with deleteInsertSession or deleteDeleteSession.
 */
#include "fbkit/collections/log_func_prop_map.h"

#include <algorithm>

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_map_record.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

constexpr const char* kClass = "framework_comm_most_CZvLogFuncPropMap";
const CZvTraceScopeDef kTraceStatus(kClass, "readSTATUSMessage");
const CZvTraceScopeDef kTraceSend(kClass, "send");
const CZvTraceScopeDef kTraceSession(kClass, "session");
// Where "wrong optype for send" has always been reported.
constexpr int kWrongOpTypeAssertLine = 1324;
// The Tag and PosY address that starts every payload: a 16-bit big-endian tag (2 bytes) plus a
// one-byte PosY gives 3.
constexpr uint32_t kAddressSize = 3;

// The logical device's MapIns or MapDel shadow: the one it names, else the
// one it holds under the method's function ID.
template <typename Method>
Method* methodOf(CZvLogDevBase* logDev, bool insert) {
  // The named pointer wins; the function-ID lookup is only a fallback. dynamic_cast yields nullptr
  // when the shadow found is not a Method, so callers test only for nullptr.
  if (logDev == nullptr) return nullptr;
  CZvLogFuncBase* named = insert ? logDev->getMapInsPtr() : logDev->getMapDelPtr();
  if (named == nullptr) named = logDev->getFunction(Method::kFunctionID);
  return dynamic_cast<Method*>(named);
}

}  // namespace

CZvLogFuncPropMap::CZvLogFuncPropMap(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncProperty(config) {}

// Pending insert sessions own the records made by addLineToInsert, so they are destroyed here too.
// Delete sessions hold only tags and need nothing.
CZvLogFuncPropMap::~CZvLogFuncPropMap() {
  destroyAllLines();
  for (auto& entry : mInsSessions) {
    for (tRecord& record : entry.second.records) ZvMapRecord::destroy(record);
  }
}

// ---- the local copy -----------------------------------------------------------------

std::vector<uint16_t> CZvLogFuncPropMap::getLineTags() const {
  std::vector<uint16_t> tags;
  tags.reserve(mTagLines.size());
  for (const tTagLine& line : mTagLines) tags.push_back(line.first);
  return tags;
}

// Unknown tags are a no-op. The element pointers are dropped from mSetParams and mGetParams before
// the record is destroyed, so neither map keeps a key into freed elements.
void CZvLogFuncPropMap::removeLine(uint16_t tag) {
  const int32_t pos = findTag(tag);
  if (pos < 0) return;
  tTagLine& line = mTagLines[static_cast<size_t>(pos)];
  for (CZvParameterBase* element : line.second) {
    mSetParams.erase(element);
    mGetParams.erase(element);
  }
  ZvMapRecord::destroy(line.second);
  eraseTaggedLine(static_cast<size_t>(pos));
}

// Any line already under this tag is destroyed first, so a tag never has two lines. The shadow
// takes the elements, and the caller's vector is cleared so a later deleteRecord on it destroys
// nothing.
void CZvLogFuncPropMap::insertNewRecord(tRecord& elements) {
  const uint16_t tag = ZvMapRecord::tagOf(elements, kEndTag);
  removeLine(tag);
  insertSortedLine(tag, std::move(elements));
  elements.clear();
}

// Unlike removeLine, this destroys no element and leaves mSetParams and mGetParams as they are;
// deleteRecord destroys a record the caller still holds.
void CZvLogFuncPropMap::removeRecord(const tRecord& elements) {
  const int32_t pos = findTag(ZvMapRecord::tagOf(elements, kEndTag));
  if (pos >= 0) eraseTaggedLine(static_cast<size_t>(pos));
}

void CZvLogFuncPropMap::deleteRecord(tRecord& elements) { ZvMapRecord::destroy(elements); }

// Both maps are cleared because their keys pointed into the lines just destroyed.
void CZvLogFuncPropMap::clearAllTagLines() {
  destroyAllLines();
  mSetParams.clear();
  mGetParams.clear();
}

// Returns the existing line, or a new record for the tag inserted through insertSortedLine.
// Callers use the pointer at once, before any other line is inserted or erased.
CZvLogFuncPropMap::tRecord* CZvLogFuncPropMap::lineFor(uint16_t tag) {
  const int32_t pos = findTag(tag);
  if (pos >= 0) return &mTagLines[static_cast<size_t>(pos)].second;
  tRecord record = createNewRecord(tag);
  ZvMapRecord::setTag(record, tag);
  return &insertSortedLine(tag, std::move(record));
}

// ---- Status ---------------------------------------------------------------------------

void CZvLogFuncPropMap::raiseContentError(const CZvByteStream& payload) {
  handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
              CZvByteStream(payload.getData(), payload.getSize()));
}

// Parameter errors map to protocol errors. Length or parameter errors report ERROR_PARAMETER_WRONG
// at position, end of stream reports ERROR_INVALID_LENGTH with no data, and anything else reports
// the whole payload as function-specific.
void CZvLogFuncPropMap::qualifyHandleErrorReason(int32_t parameterError, uint8_t position,
                                                 const CZvByteStream& payload) {
  if (parameterError == CZvParameterBase::ERROR_LENGTH ||
      parameterError == CZvParameterBase::ERROR_PARAMETER) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                position);
  } else if (parameterError == CZvParameterBase::ERROR_END_OF_STREAM) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
  } else {
    raiseContentError(payload);
  }
}

void CZvLogFuncPropMap::readSTATUSMessage(const CZvByteStream& received) {
  if (!isAvailableOPType(kStatusMask)) return;
  // The local copy is read from; reading advances its position while received stays const.
  CZvByteStream payload(received.getData(), received.getSize());
  if (payload.getSize() < kAddressSize) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
    return;
  }
  uint16_t tag = 0;
  uint8_t posY = 0;
  payload.readU16BE(tag);
  payload.readU8(posY);
  // A payload of just the address, with a record tag, means the remote removed that record. An
  // unknown tag is a content error, and a known one is removed and reported with posY -1.
  if (payload.getSize() == kAddressSize && tag != kWholeMapTag && tag != kEndTag) {
    if (findTag(tag) < 0) {
      raiseContentError(payload);
      return;
    }
    removeLine(tag);
    CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_MAP_TAGS_REMOVED);
    event.posX = tag;
    event.posY = -1;
    sendLogDevInfoEvents(event);
    return;
  }
  if (tag == kEndTag) {
    readDeletedList(payload);
    return;
  }
  // Cleared only for data reports, so a removal keeps the previous list. A whole-map report with a
  // nonzero PosY is then ignored without an error.
  mReceivedTags.clear();
  if (tag == kWholeMapTag) {
    if (posY == 0) dispatchArrayOfRecord(payload);
    return;
  }
  if (posY == 0) {
    dispatchWholeRecordLine(payload);
  } else {
    dispatchSingleRecordElement(payload, tag, posY);
  }
}

// Reads 16-bit tags after the address until readU16BE fails, so a trailing odd byte is dropped. An
// unknown tag stops with a content error; tags removed before it stay removed, and no event is
// sent. For example, tags 5 then 7 remove both lines and send one event with posX kEndTag.
void CZvLogFuncPropMap::readDeletedList(const CZvByteStream& payload) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.setReadPosition(kAddressSize);
  uint16_t tag = 0;
  while (stream.readU16BE(tag)) {
    if (findTag(tag) < 0) {
      raiseContentError(payload);
      return;
    }
    removeLine(tag);
  }
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_MAP_TAGS_REMOVED);
  event.posX = kEndTag;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

// Two passes. The first validates each record, reading its tag and then elements 1 onward, against
// its line or a scratch record; it stops at the end tag (complete), at kMaxRecords, or when data
// runs out. Any failure returns before the copy changes. The second pass rewinds and reads the
// counted records for real.
void CZvLogFuncPropMap::dispatchArrayOfRecord(const CZvByteStream& payload) {
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.setReadPosition(kAddressSize);
  uint32_t records = 0;
  bool complete = false;
  std::vector<uint16_t> tags;
  uint16_t tag = 0;
  while (records < kMaxRecords && stream.getRemaining() > 0) {
    if (!stream.readU16BE(tag)) {
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                  CZvByteStream());
      return;
    }
    const int32_t pos = findTag(tag);
    tRecord scratch;
    const tRecord* against = nullptr;
    if (pos >= 0) {
      against = &mTagLines[static_cast<size_t>(pos)].second;
    } else {
      scratch = createNewRecord(tag);
      against = &scratch;
    }
    for (size_t e = 1; e < against->size(); ++e) {
      if (!(*against)[e]->validateStream(&stream)) {
        trace.sendFormattedWarning("function: 0x%x error validating param: %d of record: %d",
                                   getFunctionID(), static_cast<int>(e),
                                   static_cast<int>(records + 1));
        const int32_t error = (*against)[e]->getError();
        ZvMapRecord::destroy(scratch);
        // The record number is 1-based: a failure in the third record passes positionByte(3).
        qualifyHandleErrorReason(error, ZvMapRecord::positionByte(records + 1), payload);
        return;
      }
    }
    ZvMapRecord::destroy(scratch);
    // The end record is validated but not counted, so the second pass never reads it.
    if (tag == kEndTag) {
      complete = true;
      break;
    }
    tags.push_back(tag);
    ++records;
  }
  if (complete) {
    clearAllTagLines();
    trace.sendFormattedMessage("function: 0x%x read complete map, size: %d", getFunctionID(),
                               static_cast<int>(records));
  } else {
    trace.sendFormattedMessage("function: 0x%x read block of map, size: %d", getFunctionID(),
                               static_cast<int>(records));
  }
  stream.setReadPosition(kAddressSize);
  for (uint32_t r = 0; r < records; ++r) {
    if (!stream.readU16BE(tag)) {
      trace.sendError("error reading tag");
      break;
    }
    tRecord& line = *lineFor(tag);
    for (size_t e = 1; e < line.size(); ++e) {
      if (!line[e]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS)) {
        // Validation already passed, so read failures here are only traced and reading goes on.
        trace.sendFormattedError("error reading param: %d", static_cast<int>(e));
      }
    }
  }
  mReceivedTags = tags;
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  event.posX = -1;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

// After the address comes the record itself, starting with its own tag; that inner tag, not the
// address tag, chooses the line.
void CZvLogFuncPropMap::dispatchWholeRecordLine(const CZvByteStream& payload) {
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.setReadPosition(kAddressSize);
  uint16_t tag = 0;
  if (!stream.readU16BE(tag)) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
    return;
  }
  if (tag == kWholeMapTag || tag == kEndTag) {
    // Neither can name a record.
    raiseContentError(payload);
    return;
  }
  mReceivedTags.push_back(tag);
  const int32_t pos = findTag(tag);
  tRecord scratch;
  const tRecord* against = nullptr;
  if (pos >= 0) {
    against = &mTagLines[static_cast<size_t>(pos)].second;
  } else {
    scratch = createNewRecord(tag);
    against = &scratch;
  }
  for (size_t e = 1; e < against->size(); ++e) {
    if (!(*against)[e]->validateStream(&stream)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", getFunctionID(),
                                 static_cast<int>(e));
      const int32_t error = (*against)[e]->getError();
      ZvMapRecord::destroy(scratch);
      qualifyHandleErrorReason(error, 0, payload);
      return;
    }
  }
  ZvMapRecord::destroy(scratch);
  // Position 5 is the 3-byte address plus the 2-byte inner tag, so reading starts at element 1,
  // just as validation did.
  stream.setReadPosition(kAddressSize + 2);
  tRecord& line = *lineFor(tag);
  for (size_t e = 1; e < line.size(); ++e) {
    line[e]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS);
  }
  trace.sendFormattedMessage("function: 0x%x reading one record, tag: %X", getFunctionID(), tag);
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  event.posX = tag;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

void CZvLogFuncPropMap::dispatchSingleRecordElement(const CZvByteStream& payload, uint16_t tag,
                                                    uint8_t posY) {
  const CZvTraceScope trace(kTraceStatus);
  // The tag is recorded before validation, so it stays in mReceivedTags even when the report is
  // rejected.
  mReceivedTags.push_back(tag);
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.setReadPosition(kAddressSize);
  const int32_t pos = findTag(tag);
  tRecord scratch;
  const tRecord* against = nullptr;
  if (pos >= 0) {
    against = &mTagLines[static_cast<size_t>(pos)].second;
  } else {
    scratch = createNewRecord(tag);
    against = &scratch;
  }
  // PosY is 1-based: PosY 3 gives element 2. PosY 1 gives element 0, the tag, which is rejected.
  // PosY 0 never reaches here.
  const size_t index = posY - 1u;
  // The tag element is the line's key: a report changing it would leave
  // the line under a tag its record no longer carries.
  bool valid = index >= 1 && index < against->size() && (*against)[index]->validateStream(&stream);
  // An index outside 1..size-1 has no element to ask, so it reports ERROR_FRAMEWORK instead.
  const int32_t error = valid || index >= against->size() || index < 1
                            ? CZvParameterBase::ERROR_FRAMEWORK
                            : (*against)[index]->getError();
  ZvMapRecord::destroy(scratch);
  if (!valid) {
    trace.sendFormattedWarning("function: 0x%x error validating single param: %d", getFunctionID(),
                               static_cast<int>(posY));
    qualifyHandleErrorReason(error, 0, payload);
    return;
  }
  // Validation consumed the element's bytes; the element's data starts right after the address,
  // with no record tag in between.
  stream.setReadPosition(kAddressSize);
  tRecord& line = *lineFor(tag);
  trace.sendFormattedMessage("function: 0x%x reading single element, tag: %X, posY: %hu",
                             getFunctionID(), tag, static_cast<unsigned short>(index));
  line[index]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS);
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  event.posX = tag;
  event.posY = static_cast<int32_t>(index);
  sendLogDevInfoEvents(event);
}

void CZvLogFuncPropMap::readERRORMessage(const CZvByteStream& payload) {
  CZvLogFuncProperty::readERRORMessage(payload);
}

// ---- commands -----------------------------------------------------------------------------

bool CZvLogFuncPropMap::checkParamsForSending(int32_t posX, int32_t posY, uint16_t& tag,
                                              uint8_t& posY1) const {
  // Both -1 address the whole map, sent as the whole-map tag with PosY 0. posX -1 with any posY of
  // 0 or more is rejected.
  if (posX == -1 && posY == -1) {
    tag = kWholeMapTag;
    posY1 = 0;
    return true;
  }
  if (posX < 0 || static_cast<size_t>(posX) >= mTagLines.size()) return false;
  if (posY < -1 || posY >= static_cast<int32_t>(mElementsPerRecord)) return false;
  tag = getTag4Pos(posX);
  posY1 = static_cast<uint8_t>(posY + 1);
  return true;
}

bool CZvLogFuncPropMap::send(uint8_t opType, int32_t posX, int32_t posY) {
  bool allowed = false;
  CZvParameterContainer* step = nullptr;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_SET:
      allowed = canCreateSETMessage();
      break;
    case ZvMOSTTypes::OPTYPE_SETGET:
      allowed = canCreateSETGETMessage();
      break;
    case ZvMOSTTypes::OPTYPE_GET:
      allowed = canCreateGETMessage();
      break;
    case ZvMOSTTypes::OPTYPE_INCREMENT:
      allowed = canCreateINCMessage();
      step = &mIncParams;
      break;
    case ZvMOSTTypes::OPTYPE_DECREMENT:
      allowed = canCreateDECMessage();
      step = &mDecParams;
      break;
    default:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                  static_cast<uint8_t>(0));
      // The error is reported for any unsupported op type; the assert fires only when opType is
      // not a command at all.
      if (!ZvMOSTTypes::isCommand(opType)) {
        doAssert(kWrongOpTypeAssertLine, __FILE__, "wrong optype for send");
      }
      return false;
  }
  if (!allowed) return false;
  uint16_t tag = 0;
  uint8_t y = 0;
  if (!checkParamsForSending(posX, posY, tag, y)) return false;
  CZvByteStream payload;
  payload.writeU16BE(tag);
  payload.writeU8(y);
  // Whole-map and whole-record Sets write every element, tag included, which matches the record
  // layout dispatchWholeRecordLine reads. A single element uses y - 1 because the wire PosY is
  // 1-based. posX is in range here because checkParamsForSending checked it.
  if (opType == ZvMOSTTypes::OPTYPE_SET || opType == ZvMOSTTypes::OPTYPE_SETGET) {
    if (tag == kWholeMapTag) {
      for (const tTagLine& line : mTagLines) {
        for (CZvParameterBase* element : line.second) element->writeToStream(&payload, opType);
      }
    } else {
      const tRecord& line = mTagLines[static_cast<size_t>(posX)].second;
      if (y == 0) {
        for (CZvParameterBase* element : line) element->writeToStream(&payload, opType);
      } else {
        line[y - 1u]->writeToStream(&payload, opType);
      }
    }
    mSetParams.clear();
  } else if (step != nullptr) {
    CZvParameterBase* s = step->getParameter(0);
    if (s != nullptr && !s->writeToStream(&payload, opType)) return false;
  }
  if (!sendMessage(payload, opType, true)) return false;
  // Supervision starts only after sendMessage accepted the payload.
  superviseSend(opType, payload);
  return true;
}

// ---- remote insert and delete ----------------------------------------------------------

uint16_t CZvLogFuncPropMap::createInsertSession() {
  auto* method = methodOf<CZvLogFuncMapIns>(mLogDev, true);
  if (method == nullptr) return kNoHandle;
  const uint16_t handle = method->addSession();
  // A handle the method shadow hands out again replaces any old session under it; that session's
  // records are destroyed first so they do not leak.
  if (handle == kNoHandle) return kNoHandle;
  auto old = mInsSessions.find(handle);
  if (old != mInsSessions.end()) {
    for (tRecord& record : old->second.records) ZvMapRecord::destroy(record);
    mInsSessions.erase(old);
  }
  mInsSessions[handle] = tSessionIns();
  return handle;
}

bool CZvLogFuncPropMap::addLineToInsert(uint16_t senderHandle) {
  auto it = mInsSessions.find(senderHandle);
  if (it == mInsSessions.end()) return false;
  // kEndTag holds the place of the tag until mapIns receives the real one. An empty record means
  // creation failed, and it is rejected. quantity counts the records sent.
  tRecord record = createNewRecord(kEndTag);
  if (record.empty()) return false;
  it->second.records.push_back(std::move(record));
  ++it->second.quantity;
  return true;
}

CZvParameterBase* CZvLogFuncPropMap::getParamSession(uint16_t senderHandle, uint32_t recordIndex,
                                                     uint32_t elementIndex) const {
  auto it = mInsSessions.find(senderHandle);
  // Indices are 0-based, and element 0 is the tag. An unknown handle or an index out of range
  // gives nullptr.
  if (it == mInsSessions.end() || recordIndex >= it->second.records.size()) return nullptr;
  const tRecord& record = it->second.records[recordIndex];
  return elementIndex < record.size() ? record[elementIndex] : nullptr;
}

bool CZvLogFuncPropMap::sendInsertSession(uint16_t senderHandle) {
  auto it = mInsSessions.find(senderHandle);
  auto* method = methodOf<CZvLogFuncMapIns>(mLogDev, true);
  if (it == mInsSessions.end() || method == nullptr) return false;
  CZvByteStream data;
  // Every element of every record is written, tag included. One failed write sends nothing. The
  // session stays, because mapIns needs its records.
  for (const tRecord& record : it->second.records) {
    for (CZvParameterBase* element : record) {
      if (!element->writeToStream(&data, CZvParameterBase::OPTYPE_NONE)) return false;
    }
  }
  return method->add(senderHandle, this, getFunctionID(), it->second.quantity, data);
}

bool CZvLogFuncPropMap::deleteInsertSession(uint16_t senderHandle) {
  auto it = mInsSessions.find(senderHandle);
  if (it == mInsSessions.end()) return false;
  for (tRecord& record : it->second.records) ZvMapRecord::destroy(record);
  mInsSessions.erase(it);
  // The local session is gone even when no MapIns shadow is found, so the result is still true.
  if (auto* method = methodOf<CZvLogFuncMapIns>(mLogDev, true)) {
    method->forget(senderHandle);
  }
  return true;
}

uint16_t CZvLogFuncPropMap::createDeleteSession() {
  auto* method = methodOf<CZvLogFuncMapDel>(mLogDev, false);
  if (method == nullptr) return kNoHandle;
  const uint16_t handle = method->addSession();
  if (handle == kNoHandle) return kNoHandle;
  mDelSessions[handle] = tSessionDel();
  return handle;
}

// The tag is not checked against the copy, and duplicates are kept; count always equals the number
// of tags.
bool CZvLogFuncPropMap::addLineToRemove(uint16_t tag, uint16_t senderHandle) {
  auto it = mDelSessions.find(senderHandle);
  if (it == mDelSessions.end()) return false;
  it->second.tags.push_back(tag);
  ++it->second.count;
  return true;
}

bool CZvLogFuncPropMap::sendDeleteSession(uint16_t senderHandle) {
  auto it = mDelSessions.find(senderHandle);
  auto* method = methodOf<CZvLogFuncMapDel>(mLogDev, false);
  if (it == mDelSessions.end() || method == nullptr) return false;
  CZvByteStream tags;
  for (uint16_t tag : it->second.tags) tags.writeU16BE(tag);
  return method->del(senderHandle, this, getFunctionID(), it->second.count, tags);
}

bool CZvLogFuncPropMap::deleteDeleteSession(uint16_t senderHandle) {
  if (mDelSessions.erase(senderHandle) == 0) return false;
  if (auto* method = methodOf<CZvLogFuncMapDel>(mLogDev, false)) {
    method->forget(senderHandle);
  }
  return true;
}

// The remote's ResultAck with one new tag per sent record, in session order. When the counts
// differ the copy is left alone but the event is still sent. The session stays until
// deleteInsertSession.
void CZvLogFuncPropMap::mapIns(uint16_t senderHandle, const std::vector<uint16_t>& tags) {
  auto it = mInsSessions.find(senderHandle);
  if (it == mInsSessions.end()) {
    CZvTraceScope(kTraceSession)
        .sendFormattedWarning("no valid insert session from session handle %d found", senderHandle);
    return;
  }
  tSessionIns& session = it->second;
  if (tags.size() == session.records.size()) {
    for (size_t i = 0; i < tags.size(); ++i) {
      tRecord& sent = session.records[i];
      ZvMapRecord::setTag(sent, tags[i]);
      CZvByteStream scratch;
      for (CZvParameterBase* element : sent)
        element->writeToStream(&scratch, CZvParameterBase::OPTYPE_NONE);
      scratch.rewind();
      tRecord copy = createNewRecord(tags[i]);
      for (CZvParameterBase* element : copy) {
        element->readFromStream(&scratch, true, CZvParameterBase::OPTYPE_NONE);
      }
      insertNewRecord(copy);
    }
  }
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_MAP_INS, senderHandle);
  event.posX = -1;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

// The handle is not used and the delete session is kept. Unknown tags are skipped by removeLine,
// and the event always carries handle 0.
void CZvLogFuncPropMap::mapDel(uint16_t /*senderHandle*/, const std::vector<uint16_t>& tags) {
  for (uint16_t tag : tags) removeLine(tag);
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_MAP_DEL, 0);
  event.posX = -1;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}
