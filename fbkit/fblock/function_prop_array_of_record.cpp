/*
 * Receives Get, Set and SetGet for an array of records addressed by a row byte and a column byte,
 * where 0 in either byte means all. It maps (row, column) to a list index with indexOf. It calls
 * fill(row) before a row is validated, addressed or sized; fill does nothing here. getStatusRows
 * decides how many rows the whole-array Status and the not-available check cover. A Set selects
 * one of four readers by which bytes are 0: readAllRows, readColumn, readRow, or one element. Each
 * reader validates everything before reading anything.
 */
#include "fbkit/fblock/function_prop_array_of_record.h"

#include <algorithm>

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropArrayOfRecord",
                                  "readSETMessage");
const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvFunctionPropArrayOfRecord",
                                   "writeAndCheckParams");

}  // namespace

CZvFunctionPropArrayOfRecord::CZvFunctionPropArrayOfRecord(uint16_t functionID, uint8_t rows,
                                                           uint8_t columns, uint8_t initialRows,
                                                           uint32_t availableOPTypes)
    : CZvFunctionPropPositional(functionID, availableOPTypes),
      mRows(rows),
      // A record has at least one element; 0 would make every index divide by zero.
      mColumns(std::max<uint8_t>(columns, 1)),
      mInitialRows(std::min(initialRows, rows)) {}

bool CZvFunctionPropArrayOfRecord::send(uint8_t opType, int32_t row, int32_t column) {
  uint8_t rowByte = 0;
  uint8_t columnByte = 0;
  // Both row and column must fit a position byte, or nothing is sent.
  if (!toPositionByte(row, rowByte) || !toPositionByte(column, columnByte)) return false;
  return sendPart(opType, rowByte, columnByte, __LINE__, "CZvFunctionPropArrayOfRecord");
}

void CZvFunctionPropArrayOfRecord::fill(uint8_t /*row*/) {}

bool CZvFunctionPropArrayOfRecord::setActualArraySize(int32_t rows) {
  if (rows < 0 || rows > mRows) return false;
  // fill runs with the new row count before the size is taken over.
  fill(static_cast<uint8_t>(rows));
  mActualRows = static_cast<uint8_t>(rows);
  mSizeSetManually = true;
  return true;
}

uint8_t CZvFunctionPropArrayOfRecord::getStatusRows() const {
  // The initial rows apply until a size is set. For example, with 3 initial rows, nothing set
  // gives 3. setActualArraySize(0) gives 0 because the flag is set. A whole-array Set with no
  // records gives 3 again, because readAllRows clears the flag.
  return mActualRows == 0 && !mSizeSetManually ? mInitialRows : mActualRows;
}

void CZvFunctionPropArrayOfRecord::collectPart(uint32_t listSize, uint8_t row, uint8_t column,
                                               std::vector<uint32_t>& indexes) const {
  // A column beyond the record selects nothing, rather than spilling into the next row.
  if (column > mColumns) return;
  const uint32_t firstRow = row == 0 ? 1 : row;
  // Row 0 covers rows 1..status rows, and column 0 covers every column. For example, row 0, column
  // 2 with 3 status rows gives the indexes of (1,2), (2,2) and (3,2).
  const uint32_t lastRow = row == 0 ? getStatusRows() : row;
  const uint32_t firstColumn = column == 0 ? 1 : column;
  const uint32_t lastColumn = column == 0 ? mColumns : column;
  for (uint32_t r = firstRow; r <= lastRow; ++r) {
    for (uint32_t c = firstColumn; c <= lastColumn; ++c) {
      const uint32_t index = indexOf(r, c);
      // Indexes past the parameter list are dropped without an error.
      if (index < listSize) indexes.push_back(index);
    }
  }
}

bool CZvFunctionPropArrayOfRecord::isOutsideForAutoStatus(uint8_t row, uint8_t column,
                                                          uint8_t& code,
                                                          CZvByteStream& info) const {
  uint8_t position = ZvMOSTTypes::kFirstParameterPosition;
  uint8_t value = row;
  // The checks run in order. Take 4 declared rows, 2 status rows and 3 columns: (5,1) is wrong at
  // the first position, (3,1) is not available, and (2,5) is wrong at the second position with
  // value 5. Row or column 0 always passes.
  if (row > mRows) {
    code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
  } else if (row > getStatusRows()) {
    code = ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE;
  } else if (column > mColumns) {
    code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
    position = ZvMOSTTypes::kFirstParameterPosition + 1;
    value = column;
  } else {
    return false;
  }
  info.writeU8(position);
  info.writeU8(value);
  return true;
}

void CZvFunctionPropArrayOfRecord::eventPositions(uint8_t row, uint8_t column, int32_t& posX,
                                                  int32_t& posY) const {
  // Both positions become 0-based, so 0 (all) becomes -1.
  posX = static_cast<int32_t>(row) - 1;
  posY = static_cast<int32_t>(column) - 1;
}

void CZvFunctionPropArrayOfRecord::traceElementFailure(bool write, uint32_t index) const {
  const CZvTraceScope trace(kTraceWrite);
  // The index is turned back into the record and a 1-based element for the warning.
  const int row = static_cast<int>(getArrayPosOfRecord(index));
  const int column = static_cast<int>(getRelativePosInRecord(index) + 1);
  if (write) {
    trace.sendFormattedWarning("function: 0x%x coudn't write parameter (record: %d, element: %d",
                               getFunctionID(), row, column);
  } else {
    trace.sendFormattedWarning("function: 0x%x coudn't send parameter (record: %d, element: %d",
                               getFunctionID(), row, column);
  }
}

const char* CZvFunctionPropArrayOfRecord::incrementTrace() const {
  return "inc parameter was read, inc event is created for function: 0x%x";
}

const char* CZvFunctionPropArrayOfRecord::decrementTrace() const {
  return "dec parameter was read, dec event is created for function: 0x%x";
}

void CZvFunctionPropArrayOfRecord::readGETMessage(const CZvByteStream& payload,
                                                  uint32_t routingAddress) {
  if (!checkCommand(ZvMOSTTypes::OPTYPE_GET, payload, routingAddress, "invlid length of message"))
    return;
  // A Get carries exactly the two position bytes.
  if (payload.getSize() != kPositionBytes) {
    handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  const uint8_t row = payload.getData()[0];
  const uint8_t column = payload.getData()[1];
  if (isAutomatic()) {
    // The result of the automatic Status is not checked here.
    sendAutoStatusMessage(routingAddress, false, row, column);
    return;
  }
  // In manual mode the positions reach the application 0-based and unchecked, and the application
  // answers.
  reportPositions(CZvDeviceInfoData::REASON_GET, routingAddress, static_cast<int32_t>(row) - 1,
                  static_cast<int32_t>(column) - 1);
}

void CZvFunctionPropArrayOfRecord::readSETMessage(const CZvByteStream& payload,
                                                  uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SET, mSetParams, CZvDeviceInfoData::REASON_SET, payload,
          routingAddress);
}

void CZvFunctionPropArrayOfRecord::readSETGETMessage(const CZvByteStream& payload,
                                                     uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SETGET, mSetGetParams, CZvDeviceInfoData::REASON_SETGET, payload,
          routingAddress);
}

void CZvFunctionPropArrayOfRecord::readSet(uint8_t opType, const CZvParameterContainer& list,
                                           CZvDeviceInfoData::Reason reason,
                                           const CZvByteStream& payload, uint32_t routingAddress) {
  if (!checkCommand(opType, payload, routingAddress, "invlid length of message")) return;
  const uint8_t row = payload.getData()[0];
  const uint8_t column = payload.getData()[1];
  // A column beyond the record would address an element of the next row.
  if (row > mRows || column > mColumns) {
    answerPositionError(opType, payload, routingAddress);
    return;
  }
  // Both bytes 0 means all rows; row 0 means one column; column 0 means one row; otherwise a
  // single element is read.
  if (row == 0 && column == 0) {
    readAllRows(opType, list, reason, payload, routingAddress);
  } else if (row == 0) {
    readColumn(opType, column, list, reason, payload, routingAddress);
  } else if (column == 0) {
    readRow(opType, row, list, reason, payload, routingAddress);
  } else {
    // fill runs for the row before its element index is used.
    fill(row);
    const uint32_t index = indexOf(row, column);
    if (index >= list.getSize()) {
      // An element the application did not list: the command ends unanswered.
      CZvTraceScope(kTraceRead)
          .sendFormattedWarning("element %u beyond the parameter list of function: 0x%x",
                                static_cast<unsigned>(index), getFunctionID());
      return;
    }
    if (readOneElement(opType, list.getParameter(index), payload, routingAddress,
                       "error validating param: %d in function: 0x%x", false,
                       "couldn't read param: %d")) {
      CZvTraceScope(kTraceRead)
          .sendFormattedMessage(
              "one element was read, posx: %hu, posy: %hu, set event is created for function: 0x%x",
              static_cast<unsigned short>(row - 1), static_cast<unsigned short>(column - 1),
              getFunctionID());
      reportPositions(reason, routingAddress, row - 1, column - 1);
    }
  }
}

// All rows: the data may end after any complete record, which makes the
// array that long; data ending inside a record are a damaged payload.
void CZvFunctionPropArrayOfRecord::readAllRows(uint8_t opType, const CZvParameterContainer& list,
                                               CZvDeviceInfoData::Reason reason,
                                               const CZvByteStream& payload,
                                               uint32_t routingAddress) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  bool ended = false;
  uint8_t complete = 0;
  for (uint32_t r = 1; r <= mRows && !ended; ++r) {
    // fill runs for each row before any of its elements is validated.
    fill(static_cast<uint8_t>(r));
    for (uint32_t c = 1; c <= mColumns; ++c) {
      const uint32_t index = indexOf(r, c);
      const uint32_t start = stream.getReadPosition();
      int32_t error = CZvParameterBase::ERROR_NONE;
      const bool listed = index < list.getSize();
      if (listed && validateElement(stream, list.getParameter(index), error)) {
        indexes.push_back(index);
        continue;
      }
      // The data may end only at the first column of a row, exactly at the payload end. Take 3
      // rows of 2 columns: with data for 2 records, row 3 ends cleanly and the array has 2 rows.
      // Data that stop after row 2, column 1 fail at column 2 and are answered as a damaged
      // payload.
      if (c == 1 && start == payload.getSize() &&
          (!listed || error == CZvParameterBase::ERROR_END_OF_STREAM)) {
        ended = true;
        break;
      }
      // An element missing from the list while data remain is answered as a stream error.
      if (!listed) error = CZvParameterBase::ERROR_NO_STREAM;
      traceValidationFailure("error validating param: %d in function: 0x%x", false,
                             index + kFirstElementPosition);
      handleParameterError(error, index + kFirstElementPosition, routingAddress, payload, start,
                           stream.getReadPosition(), opType);
      return;
    }
    // complete counts only rows whose every column was validated.
    if (!ended) complete = static_cast<uint8_t>(r);
  }
  if (!ended && stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  // A whole-array Set sets the row count itself, so the manual flag is cleared.
  mActualRows = complete;
  mSizeSetManually = false;
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage(
          "complete array of record was read, size was set to %hu, set event is created for "
          "function: 0x%x",
          static_cast<unsigned short>(complete), getFunctionID());
  readElements(payload, list, indexes, "couldn't read param: %d");
  reportPositions(reason, routingAddress, kAll, kAll);
}

// One column of every row: the data may end after any row.
void CZvFunctionPropArrayOfRecord::readColumn(uint8_t opType, uint8_t column,
                                              const CZvParameterContainer& list,
                                              CZvDeviceInfoData::Reason reason,
                                              const CZvByteStream& payload,
                                              uint32_t routingAddress) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  bool ended = false;
  // Every declared row is tried, and the data may end cleanly before any row.
  for (uint32_t r = 1; r <= mRows; ++r) {
    fill(static_cast<uint8_t>(r));
    // Only this column's element of row r is validated; the other elements of the row are not
    // touched.
    const uint32_t index = indexOf(r, column);
    const uint32_t start = stream.getReadPosition();
    int32_t error = CZvParameterBase::ERROR_NONE;
    const bool listed = index < list.getSize();
    if (listed && validateElement(stream, list.getParameter(index), error)) {
      indexes.push_back(index);
      continue;
    }
    // A clean end needs the data to stop exactly where this row's element would start. The row
    // count is never changed by a column Set.
    if (start == payload.getSize() && (!listed || error == CZvParameterBase::ERROR_END_OF_STREAM)) {
      ended = true;
      break;
    }
    // A column cannot be answered element by element: the application hears
    // of the invalid element (its payload position and bytes in the recorded
    // error) and nothing is sent.
    const uint32_t position = r - 1 + kFirstElementPosition;
    traceValidationFailure("error validating param: %d in function: 0x%x", false, position);
    CZvByteStream info;
    // Positions from 0xFF upward are recorded as 0.
    info.writeU8(position < 0xFF ? static_cast<uint8_t>(position) : 0);
    const uint32_t end =
        std::min<uint32_t>(std::max(stream.getReadPosition(), start), payload.getSize());
    info.write(payload.getData() + start, end - std::min(start, end));
    // The error is recorded for the application, and no MOST error answer goes to the requester.
    setRecordedError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
    return;
  }
  // Bytes left after the last declared row are a length error.
  if (!ended && stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage(
          "one record for complete array was read, set event is created for function: 0x%x",
          getFunctionID());
  readElements(payload, list, indexes, "couldn't read param: %d");
  // The event covers every row (posX -1) and names the column 0-based.
  reportPositions(reason, routingAddress, kAll, column - 1);
}

void CZvFunctionPropArrayOfRecord::readRow(uint8_t opType, uint8_t row,
                                           const CZvParameterContainer& list,
                                           CZvDeviceInfoData::Reason reason,
                                           const CZvByteStream& payload, uint32_t routingAddress) {
  fill(row);
  // A row whose first element is not in the list is answered as a position error.
  if (indexOf(row, 1) >= list.getSize()) {
    answerPositionError(opType, payload, routingAddress);
    return;
  }
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  for (uint32_t c = 1; c <= mColumns; ++c) {
    const uint32_t index = indexOf(row, c);
    // Columns past the end of the list end the row early, so the row expects fewer elements.
    if (index >= list.getSize()) break;
    const uint32_t start = stream.getReadPosition();
    int32_t error = CZvParameterBase::ERROR_NONE;
    // Each listed column must be present: data ending inside the row is an error, not a shorter
    // record.
    if (!validateElement(stream, list.getParameter(index), error)) {
      traceValidationFailure("error validating param: %d in function: 0x%x", false,
                             c - 1 + kFirstElementPosition);
      handleParameterError(error, c - 1 + kFirstElementPosition, routingAddress, payload, start,
                           stream.getReadPosition(), opType);
      return;
    }
    indexes.push_back(index);
  }
  // Bytes left after the row's last element are a length error.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  readElements(payload, list, indexes, "couldn't read param: %d");
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage(
          "one record was read, posx: %hu, set event is created for function: 0x%x",
          static_cast<unsigned short>(row - 1), getFunctionID());
  reportPositions(reason, routingAddress, row - 1, kAll);
}
