/*
 * Implements the dynamic array shadow: a list of lines, each a tag with its record of parameters,
 * which ends in the end line once a Status has been read. Status reports are validated in full
 * before any line changes, then read into lines that lineFor finds or makes. Set, Get, SetGet,
 * Increment and Decrement go out through send, with chooseAddress picking a single address for a
 * set of recorded elements. Local inserts and deletes stay pending until sendDynArrayIns or
 * sendDynArrayDel hands them to the method shadows, whose ResultAck calls dynArrayIns or
 * dynArrayDel to change the lines.
 */
#include "fbkit/collections/log_func_prop_dyn_array.h"

#include <algorithm>

#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncPropDynamicArrayOfRecord",
                                    "readSTATUSMessage");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvLogFuncPropDynamicArrayOfRecord", "send");

constexpr int kWrongOpTypeLine = 463;

}  // namespace

CZvLogFuncPropDynamicArrayOfRecord::CZvLogFuncPropDynamicArrayOfRecord(
    const CZvLogFuncBaseConfig& config)
    : CZvLogFuncProperty(config) {}

CZvLogFuncPropDynamicArrayOfRecord::~CZvLogFuncPropDynamicArrayOfRecord() {
  // An insert or delete may still be on its way; its answer must not reach
  // this shadow. The methods are only looked for, never made, here.
  if (mLogDev != nullptr) {
    // The pointers the logical device names come first; findFunction covers method shadows that
    // exist without them.
    CZvLogFuncBase* ins = mLogDev->getDynArrayInsPtr();
    CZvLogFuncBase* del = mLogDev->getDynArrayDelPtr();
    if (ins == nullptr) ins = mLogDev->findFunction(ZvDynArray::kFktIDDynArrayIns);
    if (del == nullptr) del = mLogDev->findFunction(ZvDynArray::kFktIDDynArrayDel);
    if (auto* method = dynamic_cast<CZvLogFuncDynArrayMethod*>(ins)) method->forgetArray(this);
    if (auto* method = dynamic_cast<CZvLogFuncDynArrayMethod*>(del)) method->forgetArray(this);
  }
  destroyAllLines();
}

// ---- lines ----------------------------------------------------------------------------------

void CZvLogFuncPropDynamicArrayOfRecord::insertLine(size_t index, uint16_t tag,
                                                    const tZvRecord& elements) {
  insertTaggedLine(index, tag, elements);
}

void CZvLogFuncPropDynamicArrayOfRecord::eraseLine(size_t index) {
  // Elements are dropped from the recorded Set and Get lists before they are destroyed, so those
  // lists keep no pointer to a destroyed element.
  for (CZvParameterBase* element : mLines[index]) {
    mSetElements.erase(element);
    mGetElements.erase(element);
  }
  ZvDynArray::destroyRecord(mLines[index]);
  eraseTaggedLine(index);
}

void CZvLogFuncPropDynamicArrayOfRecord::iArray() {
  // Appends the end line only when the last tag is not already kTagEndLine, so repeated calls add
  // nothing.
  if (!mTags.empty() && mTags.back() == ZvDynArray::kTagEndLine) return;
  insertLine(mTags.size(), ZvDynArray::kTagEndLine, createNewRecord(ZvDynArray::kTagEndLine));
}

CZvParameterBase* CZvLogFuncPropDynamicArrayOfRecord::getParamByIndex(int32_t pos,
                                                                      uint32_t index) const {
  const tZvRecord* record = getRecord(pos);
  // Null for a missing line or an index past the end of the record.
  return record != nullptr && index < record->size() ? (*record)[index] : nullptr;
}

uint16_t CZvLogFuncPropDynamicArrayOfRecord::calculateTagValue() { return nextFreeTag(mLastTag); }

bool CZvLogFuncPropDynamicArrayOfRecord::setActualArraySize(int32_t n) {
  // The accepted range is 0..mMaxArraySize. The flag set here lets chooseAddress send the whole
  // array when no element is recorded.
  if (n < 0 || n > mMaxArraySize) return false;
  mActualArraySize = static_cast<uint8_t>(n);
  mActualArraySizeSet = true;
  return true;
}

bool CZvLogFuncPropDynamicArrayOfRecord::insertNewRecord(const tZvRecord& elements, int32_t pos) {
  // An end line is needed to insert before, and element 0 of the record carries its tag.
  if (elements.empty() || mTags.empty()) {
    doCheapAssert(__LINE__, "CZvLogFuncPropDynamicArrayOfRecord");
    return false;
  }
  const size_t endIndex = mTags.size() - 1;
  // A negative or too large pos lands just before the end line. Example: tags [5, 9, end] with pos
  // 7 give index 2.
  const size_t index =
      pos < 0 || static_cast<size_t>(pos) > endIndex ? endIndex : static_cast<size_t>(pos);
  insertLine(index, ZvDynArray::tagOfElement(elements[0]), elements);
  return true;
}

bool CZvLogFuncPropDynamicArrayOfRecord::removeRecord(const tZvRecord& elements) {
  if (elements.empty()) return false;
  const uint16_t tag = ZvDynArray::tagOfElement(elements[0]);
  const int32_t pos = findTag(tag);
  // The end line is never removed.
  if (pos < 0 || tag == ZvDynArray::kTagEndLine) return false;
  eraseLine(static_cast<size_t>(pos));
  return true;
}

// Erases the line before the last one until a single line is left, so the end line survives.
// Example: [5, 9, end] loses 9, then 5, leaving [end].
void CZvLogFuncPropDynamicArrayOfRecord::clearAllTagLines() {
  while (mTags.size() > 1) eraseLine(mTags.size() - 2);
}

// Finds the line of tag, or makes one just before the end line; when there are no lines at all,
// the new line gets index 0.
size_t CZvLogFuncPropDynamicArrayOfRecord::lineFor(uint16_t tag) {
  const int32_t pos = findTag(tag);
  if (pos >= 0) return static_cast<size_t>(pos);
  const size_t index = mTags.empty() ? 0 : mTags.size() - 1;
  insertLine(index, tag, createNewRecord(tag));
  return index;
}

// ---- insert and delete through the method shadows -------------------------------------------

CZvLogFuncBase* CZvLogFuncPropDynamicArrayOfRecord::dynArrayMethod(bool insert) const {
  if (mLogDev == nullptr) return nullptr;
  // The logical device's named pointer wins; otherwise the method is fetched by function ID.
  CZvLogFuncBase* named = insert ? mLogDev->getDynArrayInsPtr() : mLogDev->getDynArrayDelPtr();
  if (named != nullptr) return named;
  return mLogDev->getFunction(insert ? ZvDynArray::kFktIDDynArrayIns
                                     : ZvDynArray::kFktIDDynArrayDel);
}

bool CZvLogFuncPropDynamicArrayOfRecord::addTagLine(int32_t pos, uint16_t tag) {
  // Only one insert may be pending at a time. The tag must be a record tag not yet present, and
  // pos may go up to the end line's index, which puts the new line just before it.
  if (mInsPending || !ZvDynArray::isRecordTag(tag) || findTag(tag) >= 0 || pos < 0 ||
      mTags.empty() || static_cast<size_t>(pos) > mTags.size() - 1) {
    return false;
  }
  // The line shows locally at once; sendDynArrayIns removes it again when the insert goes out.
  insertLine(static_cast<size_t>(pos), tag, createNewRecord(tag));
  mInsTag = tag;
  mInsPos = static_cast<uint16_t>(pos);
  mInsPending = true;
  return true;
}

bool CZvLogFuncPropDynamicArrayOfRecord::sendDynArrayIns() {
  if (!mInsPending) return false;
  // The flag is cleared first, so a failed attempt is not repeated.
  mInsPending = false;
  auto* method = dynamic_cast<CZvLogFuncDynArrayIns*>(dynArrayMethod(true));
  const int32_t pos = findTag(mInsTag);
  if (pos < 0) return false;
  CZvByteStream data;
  writeRecord(data, mLines[static_cast<size_t>(pos)]);
  // Example: after addTagLine(1, 7) on [5, 9, end], the start tag is 5; at pos 0 it would be
  // kTagWholeArray.
  const uint16_t startTag =
      pos == 0 ? ZvDynArray::kTagWholeArray : mTags[static_cast<size_t>(pos) - 1];
  // The line comes back with the ResultAck.
  eraseLine(static_cast<size_t>(pos));
  if (method == nullptr) return false;
  // Each request carries a single record, so the quantity is 1.
  return method->add(this, mFunctionID, startTag, 1, data) != nullptr;
}

bool CZvLogFuncPropDynamicArrayOfRecord::deleteTagLine(uint16_t tag) {
  // Only the tag and position are recorded; the line itself stays until the ResultAck's
  // dynArrayDel.
  const int32_t pos = findTag(tag);
  if (pos < 0 || tag == ZvDynArray::kTagEndLine) return false;
  mDelTag = tag;
  mDelPos = static_cast<uint16_t>(pos);
  mDelPending = true;
  return true;
}

bool CZvLogFuncPropDynamicArrayOfRecord::sendDynArrayDel() {
  if (!mDelPending) return false;
  mDelPending = false;
  auto* method = dynamic_cast<CZvLogFuncDynArrayDel*>(dynArrayMethod(false));
  if (method == nullptr) return false;
  return method->del(this, mFunctionID, mDelTag, 1) != nullptr;
}

void CZvLogFuncPropDynamicArrayOfRecord::dynArrayIns(uint16_t startTag, const CZvByteStream& data) {
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream stream(data.getData(), data.getSize());
  uint16_t tag = 0;
  // Element 0 of the inserted data is the record's tag. It must be a record tag, and the shadow
  // must already have its end line.
  if (!ZvDynArray::readOutTag(stream, tag) || !ZvDynArray::isRecordTag(tag) || mTags.empty()) {
    trace.sendError("error reading tag");
    return;
  }
  const int32_t existing = findTag(tag);
  // A line already holding this tag is replaced rather than doubled.
  if (existing >= 0) eraseLine(static_cast<size_t>(existing));
  const int32_t start = findTag(startTag);
  // The line goes after the start tag's line when that exists, at the front for kTagWholeArray,
  // and otherwise before the end line. Example: tags [5, 9, end] with start tag 5 and new tag 7
  // give index 1.
  size_t index = mTags.size() - 1;
  if (start >= 0 && startTag != ZvDynArray::kTagEndLine) {
    index = static_cast<size_t>(start) + 1;
  } else if (startTag == ZvDynArray::kTagWholeArray) {
    index = 0;
  }
  tZvRecord record = createNewRecord(tag);
  // Elements 1 onward are read from the data; an element that fails is logged, and the line is
  // still inserted.
  for (size_t e = 1; e < record.size(); ++e) {
    if (record[e] == nullptr ||
        !record[e]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS)) {
      trace.sendFormattedError("error reading param: %d", static_cast<int>(e));
    }
  }
  insertLine(index, tag, record);
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_DYNARRAY_INS);
  // posX is the new line's index; posY -1 marks the whole record, as in readStatusData.
  event.posX = static_cast<int32_t>(index);
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

void CZvLogFuncPropDynamicArrayOfRecord::dynArrayDel(uint16_t tag) {
  const int32_t pos = findTag(tag);
  if (pos < 0 || tag == ZvDynArray::kTagEndLine) return;
  eraseLine(static_cast<size_t>(pos));
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_DYNARRAY_DEL);
  // posX reports the position the line had before it was erased.
  event.posX = pos;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

// ---- commands ----------------------------------------------------------------------------------

bool CZvLogFuncPropDynamicArrayOfRecord::chooseAddress(
    std::map<CZvParameterBase*, uint16_t>& elements) {
  // elements maps each recorded element to its line's tag. The chosen address is kept in mTag and
  // mPosY for writeParams.
  const size_t n = elements.size();
  if (n == 0) {
    // With nothing recorded, the whole array goes only when getActualDynArraySize() is 1 and
    // setActualArraySize was called since the flag was last spent; the flag is spent here.
    if (getActualDynArraySize() != 1 || !mActualArraySizeSet) return false;
    mActualArraySizeSet = false;
    mTag = ZvDynArray::kTagWholeArray;
    mPosY = ZvDynArray::kPosYRecord;
    return true;
  }
  if (n == 1) {
    mTag = elements.begin()->second;
    // getRecordPos returning 0 means the element was not found in that line.
    mPosY = getRecordPos(mTag, elements.begin()->first);
    return mPosY != 0;
  }
  // One record whose elements 1.. are all listed.
  const uint16_t first = elements.begin()->second;
  const tZvRecord* record = getRecord(findTag(first));
  // A record address needs exactly that record's elements 1 onward, and no others.
  if (record != nullptr && n == record->size() - 1) {
    bool whole = true;
    for (size_t e = 1; whole && e < record->size(); ++e) whole = elements.count((*record)[e]) != 0;
    if (whole) {
      mTag = first;
      mPosY = ZvDynArray::kPosYRecord;
      return true;
    }
  }
  // The complete array, when the listed elements make whole lines.
  size_t covered = 0;
  // The end line is skipped; every other line must be listed either in full or not at all.
  // Example: two records of three elements each, all six listed, give covered 6 and the whole
  // array; with five listed, the address is refused.
  for (size_t i = 0; i + 1 < mLines.size(); ++i) {
    size_t listed = 0;
    for (size_t e = 1; e < mLines[i].size(); ++e) listed += elements.count(mLines[i][e]);
    if (listed != 0 && listed != mLines[i].size() - 1) return false;
    covered += listed;
  }
  // covered below n means some listed element belongs to none of these lines.
  if (covered != n) return false;
  mTag = ZvDynArray::kTagWholeArray;
  mPosY = ZvDynArray::kPosYRecord;
  mActualArraySizeSet = false;
  return true;
}

bool CZvLogFuncPropDynamicArrayOfRecord::checkParamsForSending(int32_t posX, int32_t posY,
                                                               uint16_t& tag,
                                                               uint8_t& posY8) const {
  // A negative posX means the whole array, which allows only a whole-record posY.
  if (posX < 0) {
    if (posY >= 0) return false;
    tag = ZvDynArray::kTagWholeArray;
    posY8 = ZvDynArray::kPosYRecord;
    return true;
  }
  // posX may name any line, the end line included.
  if (static_cast<size_t>(posX) >= mTags.size()) return false;
  tag = mTags[static_cast<size_t>(posX)];
  if (posY < 0) {
    posY8 = ZvDynArray::kPosYRecord;
    return true;
  }
  if (posY >= mElementsPerRecord) return false;
  // posY is 0-based here and 1-based in the message: for example, posY 2 goes out as 3.
  posY8 = static_cast<uint8_t>(posY + 1);
  return true;
}

void CZvLogFuncPropDynamicArrayOfRecord::writeRecord(CZvByteStream& stream,
                                                     const tZvRecord& record) const {
  int number = 0;
  // Every element is written, element 0 (the tag) included; a failed one is logged with its
  // 1-based number, and writing goes on.
  for (CZvParameterBase* element : record) {
    ++number;
    if (element == nullptr || !element->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE)) {
      CZvTraceScope(kTraceSend).sendFormattedWarning("error writing param: %d", number);
    }
  }
}

void CZvLogFuncPropDynamicArrayOfRecord::writeParams(CZvByteStream& stream) {
  // The header comes first: the address that chooseAddress or send stored.
  stream.writeU16BE(mTag);
  stream.writeU8(mPosY);
  if (mTag == ZvDynArray::kTagWholeArray) {
    if (mPosY != ZvDynArray::kPosYRecord) return;
    // For the whole array, every line is written one after another, the end line too.
    for (const tZvRecord& line : mLines) writeRecord(stream, line);
    return;
  }
  const tZvRecord* record = getRecord(findTag(mTag));
  if (record == nullptr) return;
  if (mPosY == ZvDynArray::kPosYRecord) {
    writeRecord(stream, *record);
  } else if (mPosY <= record->size()) {
    CZvParameterBase* element = (*record)[mPosY - 1u];
    if (element != nullptr) element->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE);
  }
}

bool CZvLogFuncPropDynamicArrayOfRecord::send(uint8_t opType, int32_t posX, int32_t posY) {
  uint16_t tag = 0;
  uint8_t posY8 = 0;
  uint32_t mask = 0;
  // Each opType is checked against its own availability mask.
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_SET:
      mask = kSetMask;
      break;
    case ZvMOSTTypes::OPTYPE_GET:
      mask = kGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_SETGET:
      mask = kSetGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_INCREMENT:
      mask = kIncrementMask;
      break;
    case ZvMOSTTypes::OPTYPE_DECREMENT:
      mask = kDecrementMask;
      break;
    default:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                  static_cast<uint8_t>(0));
      // The error is reported for any unsupported opType; the assert fires only when isCommand
      // rejects it.
      if (!ZvMOSTTypes::isCommand(opType)) {
        doAssert(kWrongOpTypeLine, "CZvLogFuncPropDynamicArrayOfRecord", "wrong optype for send");
      }
      return false;
  }
  if (!isAvailableOPType(mask) || !checkParamsForSending(posX, posY, tag, posY8)) return false;
  // writeParams below reads this address.
  mTag = tag;
  mPosY = posY8;
  CZvByteStream payload;
  // Get carries only the address.
  if (opType == ZvMOSTTypes::OPTYPE_GET) {
    payload.writeU16BE(tag);
    payload.writeU8(posY8);
  } else if (opType == ZvMOSTTypes::OPTYPE_INCREMENT || opType == ZvMOSTTypes::OPTYPE_DECREMENT) {
    payload.writeU16BE(tag);
    payload.writeU8(posY8);
    // Increment and Decrement add the step held first in mIncParams or mDecParams.
    CZvParameterContainer& steps =
        opType == ZvMOSTTypes::OPTYPE_INCREMENT ? mIncParams : mDecParams;
    CZvParameterBase* step = steps.getParameter(0);
    if (step == nullptr || !step->writeToStream(&payload, CZvParameterBase::OPTYPE_NONE)) {
      CZvTraceScope(kTraceSend)
          .sendError(opType == ZvMOSTTypes::OPTYPE_INCREMENT ? "error writing inc param"
                                                             : "error wrting dec param");
      return false;
    }
  } else {
    // Set and SetGet carry the address and the values; the recorded Set elements are cleared
    // afterwards.
    writeParams(payload);
    mSetElements.clear();
  }
  if (!sendMessage(payload, opType, true)) return false;
  // superviseSend runs only after a successful send.
  superviseSend(opType, payload);
  return true;
}

// ---- reports
// -------------------------------------------------------------------------------------

void CZvLogFuncPropDynamicArrayOfRecord::readERRORMessage(const CZvByteStream& payload) {
  CZvLogFuncProperty::readERRORMessage(payload);
}

bool CZvLogFuncPropDynamicArrayOfRecord::validateElement(uint16_t tag, size_t index,
                                                         CZvByteStream& stream, int32_t& error) {
  const tZvRecord* line = getRecord(findTag(tag));
  // A tag with no line is checked against a temporary record from createNewRecord, so validation
  // never adds a line. The temporary record is destroyed afterwards, and is empty when the line
  // already existed.
  tZvRecord scratch;
  if (line == nullptr) {
    scratch = createNewRecord(tag);
    line = &scratch;
  }
  CZvParameterBase* element = index < line->size() ? (*line)[index] : nullptr;
  const bool valid = element != nullptr && element->validateStream(&stream);
  // With no such element, the error is ERROR_NO_STREAM.
  error = element != nullptr ? element->getError() : CZvParameterBase::ERROR_NO_STREAM;
  ZvDynArray::destroyRecord(scratch);
  return valid;
}

bool CZvLogFuncPropDynamicArrayOfRecord::validateRecord(uint16_t tag, CZvByteStream& stream,
                                                        size_t& failed, int32_t& error) {
  const tZvRecord* line = getRecord(findTag(tag));
  tZvRecord scratch;
  if (line == nullptr) {
    scratch = createNewRecord(tag);
    line = &scratch;
  }
  // The record must have exactly mElementsPerRecord elements. Elements 1 onward then each consume
  // their bytes from stream, which is left just past them.
  bool valid = line->size() == mElementsPerRecord && mElementsPerRecord > 0;
  error = valid ? CZvParameterBase::ERROR_NONE : CZvParameterBase::ERROR_NO_STREAM;
  failed = 0;
  for (size_t e = 1; valid && e < line->size(); ++e) {
    CZvParameterBase* element = (*line)[e];
    valid = element != nullptr && element->validateStream(&stream);
    if (!valid) {
      // failed holds the record index of the first element that failed; it stays 0 when all pass.
      failed = e;
      error = element != nullptr ? element->getError() : CZvParameterBase::ERROR_NO_STREAM;
    }
  }
  ZvDynArray::destroyRecord(scratch);
  return valid;
}

void CZvLogFuncPropDynamicArrayOfRecord::reportValidationFailure(int32_t error, uint8_t position,
                                                                 const CZvByteStream& payload) {
  // Length and parameter errors become ERROR_PARAMETER_WRONG at position, running out of bytes
  // becomes ERROR_INVALID_LENGTH, and anything else becomes ERROR_FUNCTION_SPECIFIC with the whole
  // payload.
  if (error == CZvParameterBase::ERROR_LENGTH || error == CZvParameterBase::ERROR_PARAMETER) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                position);
  } else if (error == CZvParameterBase::ERROR_END_OF_STREAM) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
  } else {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
                payload);
  }
}

void CZvLogFuncPropDynamicArrayOfRecord::readStatusArray(CZvByteStream& stream,
                                                         const CZvByteStream& payload) {
  const CZvTraceScope trace(kTraceStatus);
  // Two passes run over the same bytes: the first validates, and the second applies the records
  // from this position.
  const uint32_t dataStart = stream.getReadPosition();
  uint32_t records = 0;
  bool complete = false;
  uint16_t tag = 0;
  // At most kMaxRecordsPerPayload records are taken; the end line's tag marks the list as
  // complete. Example: tags A, B, end give 2 records and a complete list.
  while (records < ZvDynArray::kMaxRecordsPerPayload && ZvDynArray::readOutTag(stream, tag)) {
    if (tag == ZvDynArray::kTagEndLine) {
      complete = true;
      break;
    }
    size_t failed = 0;
    int32_t error = 0;
    // A whole-array tag inside the list, or any invalid record, rejects the whole Status before a
    // single line changes.
    if (tag == ZvDynArray::kTagWholeArray || !validateRecord(tag, stream, failed, error)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d of record: %d",
                                 mFunctionID, static_cast<int>(failed), static_cast<int>(records));
      reportValidationFailure(
          tag == ZvDynArray::kTagWholeArray ? CZvParameterBase::ERROR_PARAMETER : error,
          ZvDynArray::positionByte(records + 1), payload);  // 1-based, as the map shadow
      return;
    }
    ++records;
  }
  // completeStatusReplaces decides whether the old lines go; the end line is kept either way.
  if (completeStatusReplaces(complete)) {
    clearAllTagLines();
    trace.sendFormattedMessage("function: 0x%x read complete dynamic array, size: %d", mFunctionID,
                               static_cast<int>(records));
  } else {
    trace.sendFormattedMessage("function: 0x%x read block of dynamic array, size: %d", mFunctionID,
                               static_cast<int>(records));
  }
  stream.setReadPosition(dataStart);
  for (uint32_t r = 0; r < records; ++r) {
    if (!ZvDynArray::readOutTag(stream, tag)) {
      trace.sendError(tagReadErrorText());
      break;
    }
    // Each record's line is found, or made just before the end line, so a partial Status updates
    // some lines and appends others. Example: [5, end] with a block holding 5 and 9 becomes [5, 9,
    // end].
    const tZvRecord& line = mLines[lineFor(tag)];
    for (size_t e = 1; e < line.size(); ++e) {
      if (!line[e]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS)) {
        trace.sendFormattedError(paramReadErrorText(), static_cast<int>(e));
      }
    }
  }
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  // posX and posY of -1 tell the application that the whole array may have changed.
  event.posX = -1;
  event.posY = -1;
  sendLogDevInfoEvents(event);
}

void CZvLogFuncPropDynamicArrayOfRecord::readSTATUSMessage(const CZvByteStream& received) {
  if (refuseUnavailableStatus()) return;
  CZvByteStream stream(received.getData(), received.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  // Both the tag and PosY must be present.
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
    return;
  }
  readStatusData(stream, received, tag, posY);
}

void CZvLogFuncPropDynamicArrayOfRecord::readStatusData(CZvByteStream& stream,
                                                        const CZvByteStream& received, uint16_t tag,
                                                        uint8_t posY) {
  const CZvTraceScope trace(kTraceStatus);
  // This makes sure lineFor has an end line to insert before.
  if (mTags.empty()) iArray();
  if (tag == ZvDynArray::kTagWholeArray) {
    // A whole-array tag with an element posY is ignored.
    if (posY == ZvDynArray::kPosYRecord) readStatusArray(stream, received);
    return;
  }
  if (posY == ZvDynArray::kPosYRecord) {
    uint16_t recordTag = 0;
    const uint32_t start = stream.getReadPosition();
    size_t failed = 0;
    int32_t error = 0;
    // A record Status holds the tag, then elements 1 onward of that record.
    if (!ZvDynArray::readOutTag(stream, recordTag)) {
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                  CZvByteStream());
      return;
    }
    if (recordTag == ZvDynArray::kTagWholeArray ||
        !validateRecord(recordTag, stream, failed, error)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                                 static_cast<int>(failed));
      reportValidationFailure(
          recordTag == ZvDynArray::kTagWholeArray ? CZvParameterBase::ERROR_PARAMETER : error, 0,
          received);
      return;
    }
    // Validation consumed the elements, so reading resumes right after the record's tag.
    stream.setReadPosition(start + ZvDynArray::kTagSize);
    trace.sendFormattedMessage("function: 0x%x reading one record, tag: %X", mFunctionID,
                               recordTag);
    const size_t index = lineFor(recordTag);
    const tZvRecord& line = mLines[index];
    for (size_t e = 1; e < line.size(); ++e) {
      if (!line[e]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS)) {
        trace.sendFormattedError(paramReadErrorText(), static_cast<int>(e));
      }
    }
    CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
    event.posX = static_cast<int32_t>(index);
    event.posY = -1;
    sendLogDevInfoEvents(event);
    return;
  }
  // One element; its line is made when missing, once the element fits.
  const size_t elementIndex = posY - 1u;
  const uint32_t start = stream.getReadPosition();
  int32_t error = 0;
  // Element 1 is the line's key: a Status may repeat it (the FBlock's
  // send(Status, x, 0) does) but never change it.
  const uint8_t* data = stream.getData() + start;
  // Example: for tag 0x0012 with posY kPosYTagElement, the check passes only when the next two
  // bytes are 00 12.
  const bool keyChanged =
      posY == ZvDynArray::kPosYTagElement &&
      (stream.getRemaining() < ZvDynArray::kTagSize || ((data[0] << 8) | data[1]) != tag);
  if (keyChanged) {
    trace.sendFormattedWarning("function: 0x%x error validating single param: %d", mFunctionID,
                               static_cast<int>(posY));
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
                received);
    return;
  }
  // posY is 1-based, so it may go up to mElementsPerRecord. Element posY - 1 is validated against
  // the line, or against a temporary record when the line is missing.
  if (posY > mElementsPerRecord || !validateElement(tag, elementIndex, stream, error)) {
    trace.sendFormattedWarning("function: 0x%x error validating single param: %d", mFunctionID,
                               static_cast<int>(posY));
    reportValidationFailure(posY > mElementsPerRecord ? CZvParameterBase::ERROR_PARAMETER : error,
                            0, received);
    return;
  }
  // This goes back to the element's first byte, since validation consumed it.
  stream.setReadPosition(start);
  trace.sendFormattedMessage("function: 0x%x reading single element, tag: %X, posY: %hu",
                             mFunctionID, tag, static_cast<unsigned short>(posY));
  const size_t index = lineFor(tag);
  mLines[index][elementIndex]->readFromStream(&stream, true, ZvMOSTTypes::OPTYPE_STATUS);
  CZvLogDevInfoData event = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  event.posX = static_cast<int32_t>(index);
  // posY in the event is the 0-based element index.
  event.posY = static_cast<int32_t>(elementIndex);
  sendLogDevInfoEvents(event);
}
