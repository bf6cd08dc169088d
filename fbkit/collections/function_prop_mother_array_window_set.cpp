// The data of a Set or SetGet through a window, read alike by every mother
// array: the records it names must be the ones the window shows, every
// element must validate and the payload must end with them before any of
// it is read, so that a bad request changes nothing.
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_prop_mother_array.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

// Works in two passes: the first validates the data and records each element to fill as a target,
// then the length is checked, and only then does the second pass read the data into the targets.
bool CZvFunctionPropMotherArray::readWindowSetData(const tWindowSet& set, CZvByteStream& stream,
                                                   tWindowSetRecords& records, int32_t& firstPos,
                                                   uint16_t& quantity) {
  // Remembered so that the second pass can start reading at the same place.
  const uint32_t dataStart = stream.getReadPosition();
  std::vector<tWindowSetTarget> targets;
  bool valid = false;
  if (set.tag == ZvDynArray::kTagWholeArray) {
    if (set.posY != ZvDynArray::kPosYRecord) return false;  // names nothing
    valid = readWindowRecordsSet(set, stream, records, targets, firstPos, quantity);
  } else if (set.posY == ZvDynArray::kPosYRecord) {
    valid = readWindowRecordSet(set, stream, records, targets, firstPos);
    quantity = 1;
  } else {
    valid = readWindowElementSet(set, stream, records, targets, firstPos);
    quantity = 1;
  }
  if (!valid) return false;
  // Bytes left after the named data are an error. For example, with a window of 3 and 4 records
  // sent, the loop stops after 3 and the leftover record causes ERROR_INVALID_LENGTH.
  if (stream.getRemaining() != 0) {
    windowError(set.window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return false;
  }
  // Validation has moved the stream forward, so it is rewound; the read pass then consumes exactly
  // the validated bytes.
  stream.setReadPosition(dataStart);
  // A record's data starts with its tag, which the record keeps.
  const bool recordData = set.posY == ZvDynArray::kPosYRecord;
  const tZvRecord* previous = nullptr;
  for (const tWindowSetTarget& target : targets) {
    uint16_t skippedTag = 0;
    // A change of target record marks the start of a record's data, whose leading tag is skipped
    // once. Element data carries no tag.
    if (recordData && target.record != previous) ZvDynArray::readOutTag(stream, skippedTag);
    previous = target.record;
    (*target.record)[target.element]->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  }
  return true;
}

bool CZvFunctionPropMotherArray::readWindowRecordsSet(const tWindowSet& set, CZvByteStream& stream,
                                                      tWindowSetRecords& records,
                                                      std::vector<tWindowSetTarget>& targets,
                                                      int32_t& firstPos, uint16_t& quantity) {
  uint16_t r = 0;
  uint16_t recordTag = 0;
  for (; r < set.window.mWindowSize && ZvDynArray::readOutTag(stream, recordTag); ++r) {
    // The position of record r's tag in the window data. For example, with 3 elements per record
    // and r = 2, it is kPositionFirstData + 6; the element offsets in validateRecordData are added
    // to this value.
    const uint32_t tagPosition =
        ZvDynArray::kPositionFirstData + uint32_t{r} * set.elementsPerRecord;
    // The records follow one another from the window's start.
    const int32_t pos = records.posInView(recordTag);
    // Records must be consecutive from the window's start. With start 10, record 0 must be at 10
    // and record 1 at 11; an unknown start, or a gap, refuses the tag.
    if (pos < 0 || set.start < 0 || pos != set.start + r) {
      windowTagError(set.window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                     ZvDynArray::positionByte(tagPosition), recordTag);
      return false;
    }
    if (!validateRecordData(set, stream, records.recordAt(pos, recordTag), tagPosition, r,
                            targets)) {
      return false;
    }
  }
  // quantity counts the records read, which is fewer than the window size when the stream ends
  // early.
  firstPos = set.start;
  quantity = r;
  return true;
}

bool CZvFunctionPropMotherArray::readWindowRecordSet(const tWindowSet& set, CZvByteStream& stream,
                                                     tWindowSetRecords& records,
                                                     std::vector<tWindowSetTarget>& targets,
                                                     int32_t& firstPos) {
  // The record's own tag, not the head's, says which record it is.
  uint16_t recordTag = 0;
  // If no tag can be read, pos is -1 and the error names tag 0.
  const int32_t pos = ZvDynArray::readOutTag(stream, recordTag) ? records.posInView(recordTag) : -1;
  if (pos < 0) {
    windowTagError(set.window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                   ZvArrayWindow::kInfoRecordTag, recordTag);
    return false;
  }
  firstPos = pos;
  return validateRecordData(set, stream, records.recordAt(pos, recordTag),
                            ZvDynArray::kPositionFirstData, -1, targets);
}

bool CZvFunctionPropMotherArray::readWindowElementSet(const tWindowSet& set, CZvByteStream& stream,
                                                      tWindowSetRecords& records,
                                                      std::vector<tWindowSetTarget>& targets,
                                                      int32_t& firstPos) {
  // posY counts the elements from 1, so it cannot exceed the number of elements per record.
  if (set.posY > set.elementsPerRecord) {
    windowPosYError(set.window);
    return false;
  }
  const int32_t pos = records.posInView(set.tag);
  if (pos < 0) {
    windowTagError(set.window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                   ZvArrayWindow::kInfoWindowTag, set.tag);
    return false;
  }
  const uint32_t from = stream.getReadPosition();
  // When the tag element acts as a key, a Set of that element must carry the head's tag, read
  // big-endian. Otherwise the error info is the first data position followed by the rest of the
  // payload.
  if (set.tagElementIsKey && set.posY == ZvDynArray::kPosYTagElement &&
      stream.getRemaining() >= ZvDynArray::kTagSize) {
    const uint8_t* data = set.payload.getData() + from;
    if (static_cast<uint16_t>((data[0] << 8) | data[1]) != set.tag) {
      CZvByteStream info;
      info.writeU8(ZvDynArray::kPositionFirstData);
      info.write(data, set.payload.getSize() - from);
      windowError(set.window, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
      return false;
    }
  }
  tZvRecord& record = records.recordAt(pos, set.tag);
  // posY is one-based, so posY 2 addresses element index 1.
  const size_t index = set.posY - 1u;
  if (index >= record.size() || record[index] == nullptr ||
      !record[index]->validateStream(&stream)) {
    refuseWindowData(set, stream, record, index, ZvDynArray::kPositionFirstData, from, -1);
    return false;
  }
  targets.push_back({&record, index});
  firstPos = pos;
  return true;
}

bool CZvFunctionPropMotherArray::validateRecordData(const tWindowSet& set, CZvByteStream& stream,
                                                    tZvRecord& record, uint32_t basePosition,
                                                    int32_t recordIndex,
                                                    std::vector<tWindowSetTarget>& targets) {
  // Each failing element is reported at basePosition + e, its position inside the window data.
  for (size_t e = 1; e < record.size(); ++e) {
    const uint32_t from = stream.getReadPosition();
    if (record[e] == nullptr || !record[e]->validateStream(&stream)) {
      refuseWindowData(set, stream, record, e, basePosition + static_cast<uint32_t>(e), from,
                       recordIndex);
      return false;
    }
    // A target is recorded only after its element has validated, so the read pass fills only
    // checked elements.
    targets.push_back({&record, e});
  }
  return true;
}

void CZvFunctionPropMotherArray::refuseWindowData(const tWindowSet& set,
                                                  const CZvByteStream& stream,
                                                  const tZvRecord& record, size_t index,
                                                  uint32_t position, uint32_t from,
                                                  int32_t recordIndex) {
  // Whole-array Sets give a record index of 0 or more, and the message then names the record;
  // single-record and element Sets pass -1.
  const CZvTraceScope trace(set.trace);
  if (recordIndex >= 0) {
    trace.sendFormattedError("array window: 0x%x, error validating param: %d of record %d",
                             set.window.mFktID, static_cast<int>(index), recordIndex);
  } else {
    trace.sendFormattedError("array window: 0x%x, error validating param: %d", set.window.mFktID,
                             static_cast<int>(index));
  }
  // The element is null when index is outside the record; the reported bytes run from the
  // element's start to where validation stopped.
  windowDataError(set.window, index < record.size() ? record[index] : nullptr, position,
                  set.payload, from, stream.getReadPosition());
}
