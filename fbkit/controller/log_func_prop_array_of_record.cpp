/*
 * Controller side of an array of records. Each record holds perRecord() elements, kept one after
 * another in a flat parameter list. Commands and Status reports address the whole array, one
 * record (posX), one column (posY) or one element (both), with 1-based positions where 0 means
 * all. Before a record's elements are used, fill gets its 1-based number. Status reports are
 * validated on a copy before anything is read. commandRecords decides how many records a
 * whole-array command writes.
 */
#include <algorithm>

#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncPropArrayOfRecord",
                                    "readSTATUSMessage");
const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvLogFuncPropArrayOfRecord",
                                   "writeAndCheckParams");
// Where the original sources raised "wrong optype for send".
constexpr int kSendAssertLine = 94;
// Error info of a single-element Status outside the record: the element
// byte, parameter 2, is at fault.
constexpr uint8_t kElementPosition = 2;
}  // namespace

bool CZvLogFuncPropArrayOfRecord::send(uint8_t opType, int32_t posX, int32_t posY) {
  uint8_t x = 0;
  uint8_t y = 0;
  // Both positions must convert to bytes, or nothing is sent.
  if (!toPositionByte(posX, x) || !toPositionByte(posY, y)) return false;
  // Steps go out whatever availableOPTypes says.
  return sendPart(opType, x, y, kSendAssertLine, false);
}

// Does nothing in this class; callers pass the 1-based record number before they use that record's
// elements.
void CZvLogFuncPropArrayOfRecord::fill(uint8_t /*record*/) const {}

bool CZvLogFuncPropArrayOfRecord::setActualArraySize(int32_t records) {
  // Accepts 0 to mMaxRecords records, and fill gets the new count before it is stored.
  if (records < 0 || records > mMaxRecords) return false;
  fill(static_cast<uint8_t>(records));
  mActualRecords = static_cast<uint8_t>(records);
  mSizeSetManually = true;
  return true;
}

CZvParameterBase* CZvLogFuncPropArrayOfRecord::accessAt(const CZvParameterContainer& list,
                                                        uint32_t index) const {
  // An index at or beyond mMaxRecords gives nullptr. Otherwise record index+1 is filled before the
  // list entry is returned.
  if (index >= mMaxRecords) return nullptr;
  fill(static_cast<uint8_t>(index + 1));
  return list.getParameter(index);
}

uint32_t CZvLogFuncPropArrayOfRecord::commandRecords() const {
  // A size set by the caller is used even when it is 0, and so is any nonzero mActualRecords;
  // otherwise mInitialRecords is used. Example: a fresh object with mInitialRecords 4 writes 4
  // records.
  return mSizeSetManually || mActualRecords != 0 ? mActualRecords : mInitialRecords;
}

// ---- commands ---------------------------------------------------------------------

bool CZvLogFuncPropArrayOfRecord::writeOne(CZvByteStream& stream, CZvParameterBase* parameter,
                                           uint32_t index, bool& writeFailed) {
  const CZvTraceScope trace(kTraceWrite);
  // The traces show 0-based record and element derived from the flat index: with perRecord() 3,
  // index 7 is record 2, element 1.
  const int record = static_cast<int>(index / perRecord());
  const int element = static_cast<int>(index % perRecord());
  if (parameter == nullptr || !parameter->canBeSend()) {
    trace.sendFormattedWarning("function: 0x%x coudn't send parameter (record: %d, element: %d",
                               mFunctionID, record, element);
    // writeFailed tells the caller which failure happened: false means the element cannot be sent,
    // true means its write failed.
    writeFailed = false;
    return false;
  }
  if (!parameter->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE)) {
    trace.sendFormattedWarning("function: 0x%x coudn't write parameter (record: %d, element: %d",
                               mFunctionID, record, element);
    writeFailed = true;
    return false;
  }
  return true;
}

bool CZvLogFuncPropArrayOfRecord::writeAndCheckParams(CZvByteStream& stream,
                                                      CZvParameterContainer& container,
                                                      int32_t posX, int32_t posY) {
  // Both position bytes are written first, even when no element follows.
  stream.writeU8(static_cast<uint8_t>(posX));
  stream.writeU8(static_cast<uint8_t>(posY));
  const uint32_t size = container.getSize();
  bool written = true;
  // A step list ignores the positions and writes every entry, going on past failures.
  if (isStepList(container)) {
    const CZvTraceScope trace(kTraceWrite);
    for (uint32_t i = 0; i < size; ++i) {
      CZvParameterBase* parameter = container.getParameter(i);
      if (parameter == nullptr || !parameter->canBeSend()) {
        trace.sendFormattedWarning("function: 0x%x coudn't send parameter: %d", mFunctionID,
                                   static_cast<int>(i));
        written = false;
      } else if (!parameter->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE)) {
        trace.sendFormattedWarning("function: 0x%x coudn't write parameter: %d", mFunctionID,
                                   static_cast<int>(i));
        written = false;
      }
    }
    return written;
  }
  bool writeFailed = false;
  // For one element, an index outside the list writes nothing more and still succeeds.
  if (posX >= 1 && posY >= 1) {
    fill(static_cast<uint8_t>(posX));
    const uint32_t index = indexOf(static_cast<uint32_t>(posX), static_cast<uint32_t>(posY));
    if (index >= size) return true;
    return writeOne(stream, container.getParameter(index), index, writeFailed);
  }
  // For one record, entries beyond the list are skipped, and the first failure of either kind ends
  // the command with false.
  if (posX >= 1) {
    fill(static_cast<uint8_t>(posX));
    for (uint32_t e = 1; e <= perRecord(); ++e) {
      const uint32_t index = indexOf(static_cast<uint32_t>(posX), e);
      if (index >= size) continue;
      if (!writeOne(stream, container.getParameter(index), index, writeFailed)) return false;
    }
    return true;
  }
  // For the whole array or one column, commandRecords gives the record count and each record is
  // filled before its elements are written. With posY set, only that element of each record is
  // written.
  const uint32_t records = commandRecords();
  for (uint32_t r = 1; r <= records; ++r) {
    fill(static_cast<uint8_t>(r));
    const uint32_t firstElement = posY >= 1 ? static_cast<uint32_t>(posY) : 1;
    const uint32_t lastElement = posY >= 1 ? static_cast<uint32_t>(posY) : perRecord();
    for (uint32_t e = firstElement; e <= lastElement; ++e) {
      const uint32_t index = indexOf(r, e);
      if (index >= size) continue;
      if (writeOne(stream, container.getParameter(index), index, writeFailed)) continue;
      written = false;
      // A whole record: an unsendable element is skipped, a failed write ends
      // the record. One column: an unsendable element stops everything.
      if (posY >= 1 && !writeFailed) return false;
      // In a column, a failed write skips only that record's element and goes on with the next
      // record; the result is still false at the end.
      if (posY < 1 && writeFailed) break;
    }
  }
  return written;
}

// ---- Status ---------------------------------------------------------------------------

void CZvLogFuncPropArrayOfRecord::readSTATUSMessage(const CZvByteStream& received) {
  if (!acceptStatus(received)) return;
  // The first byte selects the record and the second the element, with 0 meaning all.
  const uint8_t x = received.getData()[0];
  const uint8_t y = received.getData()[1];
  if (x >= 1) {
    // A record beyond mMaxRecords is refused; a valid record is filled before its elements are
    // read.
    if (x > mMaxRecords) {
      refuseStatusPosition(received);
      return;
    }
    fill(x);
    if (y >= 1) {
      readElementStatus(x, y, received);
    } else {
      readRecordStatus(x, received);
    }
    return;
  }
  if (y >= 1) {
    readColumnStatus(y, received);
  } else {
    readWholeStatus(received);
  }
}

void CZvLogFuncPropArrayOfRecord::readElementStatus(uint8_t record, uint8_t element,
                                                    const CZvByteStream& received) {
  const uint32_t index = indexOf(record, element);
  // An element beyond perRecord() or past the list is reported as a wrong parameter, not as a
  // refused position.
  if (element > perRecord() || index >= mStatusParams.getSize()) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                kElementPosition);
    return;
  }
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  int32_t error = CZvParameterBase::ERROR_NONE;
  if (!validateElement(stream, mStatusParams.getParameter(index), error)) {
    failStatus(error, static_cast<uint8_t>(index), received);
    return;
  }
  // Traces and deliverStatus use 0-based positions: a report for record 2, element 3 delivers (1,
  // 2).
  CZvTraceScope(kTraceStatus)
      .sendFormattedMessage("function: 0x%x reading single element, posX: %hu, posY: %hu",
                            mFunctionID, static_cast<unsigned short>(record - 1),
                            static_cast<unsigned short>(element - 1));
  readStatusElements(received, &index, 1, "error reading param :%d");
  deliverStatus(record - 1, element - 1);
}

void CZvLogFuncPropArrayOfRecord::readRecordStatus(uint8_t record, const CZvByteStream& received) {
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  for (uint32_t e = 1; e <= perRecord(); ++e) {
    const uint32_t index = indexOf(record, e);
    // When the status list ends inside the record, the loop stops and the elements found so far
    // are still read.
    if (index >= mStatusParams.getSize()) break;
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (!validateElement(stream, mStatusParams.getParameter(index), error)) {
      // A damaged record changes nothing, the size included.
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                                 static_cast<int>(index));
      failStatus(error, static_cast<uint8_t>(index), received);
      return;
    }
    indexes.push_back(index);
  }
  // The size follows a record Status only when isArrayCompleteBefore holds for the record's first
  // index. Then the size grows to this record, or with mTrimOnRecordStatus is also cut back to it.
  // Example: with 2 records and records 1 to 3 complete, a Status for record 4 gives 4; a Status
  // for record 1 gives 1 only with trimming on.
  if (isArrayCompleteBefore(indexOf(record, 1), mStatusParams) &&
      (mActualRecords < record || mTrimOnRecordStatus)) {
    mActualRecords = record;
    // The size now counts as learned, so commandRecords uses it.
    mSizeSetManually = false;
  }
  trace.sendFormattedMessage("function: 0x%x read one record, posX: %hu", mFunctionID,
                             static_cast<unsigned short>(record - 1));
  readStatusElements(received, indexes.data(), static_cast<uint32_t>(indexes.size()),
                     "error reading param :%d");
  deliverStatus(record - 1, kAll);
}

void CZvLogFuncPropArrayOfRecord::readColumnStatus(uint8_t element, const CZvByteStream& received) {
  const CZvTraceScope trace(kTraceStatus);
  // A column is refused if it lies beyond perRecord() or if the status list has no room for all
  // mMaxRecords records.
  if (element > perRecord() || mStatusParams.getSize() < uint32_t{mMaxRecords} * perRecord()) {
    refuseStatusPosition(received);
    return;
  }
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  for (uint32_t r = 1; r <= mMaxRecords; ++r) {
    fill(static_cast<uint8_t>(r));
    const uint32_t index = indexOf(r, element);
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (validateElement(stream, mStatusParams.getParameter(index), error)) {
      indexes.push_back(index);
      continue;
    }
    // Data that run out end the column early; the records already validated are read, and a column
    // never changes the size.
    if (error == CZvParameterBase::ERROR_END_OF_STREAM) break;
    trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                               static_cast<int>(index));
    failStatus(error, static_cast<uint8_t>(index), received);
    return;
  }
  trace.sendFormattedMessage("function: 0x%x reading one column, posY: %hu", mFunctionID,
                             static_cast<unsigned short>(element - 1));
  readStatusElements(received, indexes.data(), static_cast<uint32_t>(indexes.size()),
                     "error reading param %d");
  deliverStatus(kAll, element - 1);
}

// The whole array may end after any complete record: data that run out at
// a record's first element end it there (a record cut short there is not
// taken); data that run out later inside a record are a damaged report.
void CZvLogFuncPropArrayOfRecord::readWholeStatus(const CZvByteStream& received) {
  const CZvTraceScope trace(kTraceStatus);
  const uint32_t total = uint32_t{mMaxRecords} * perRecord();
  // The whole array needs the full list of mMaxRecords times perRecord() entries.
  if (mStatusParams.getSize() < total) {
    refuseStatusPosition(received);
    return;
  }
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  for (uint32_t index = 0; index < total; ++index) {
    if (index % perRecord() == 0) fill(static_cast<uint8_t>(index / perRecord() + 1));
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (validateElement(stream, mStatusParams.getParameter(index), error)) {
      indexes.push_back(index);
      continue;
    }
    // END_OF_STREAM is accepted only at a record's first element; inside a record it refuses the
    // report.
    if (error == CZvParameterBase::ERROR_END_OF_STREAM && index % perRecord() == 0) break;
    trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                               static_cast<int>(index));
    failStatus(error, static_cast<uint8_t>(index), received);
    return;
  }
  // Only whole records count: with perRecord() 3 and data for two full records, 6 indexes give 2
  // records.
  mActualRecords = static_cast<uint8_t>(indexes.size() / perRecord());
  trace.sendFormattedMessage("function: 0x%x reading complete array, size: %hu", mFunctionID,
                             static_cast<unsigned short>(mActualRecords));
  readStatusElements(received, indexes.data(), static_cast<uint32_t>(indexes.size()),
                     "error reading param :%d");
  deliverStatus(kAll, kAll);
}
