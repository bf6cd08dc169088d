/*
 * Keeps a table of three 16-bit columns (mother array function ID, window function ID, controller
 * device ID) with kMaxRows rows, filled from the device's mother arrays and their windows.
 * walkWindows is the one traversal behind both paths: sendCompleteStatusToNotified, reached
 * through republish and after a net-off, walks every window and sends the whole list to the
 * notified, while readGETMessage walks only as far as the addressed row and answers the requester.
 * setRow writes the addressed columns of each visited row through the per-cell parameters. Every
 * entry point that changes or sends state first runs checkThread.
 */
#include "fbkit/collections/function_long_array_info.h"

#include <algorithm>
#include <limits>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_prop_mother_array.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTrace("framework_comm_most_CZvFunctionLongArrayInfo", "readGETMessage");

// A limit no uint32_t row counter can reach, so the walk visits every window.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

}  // namespace

namespace ZvLongArrayInfo {

void republish(CZvDeviceBase* device) {
  // A null device is ignored, and so is a device whose long array info pointer is null or of
  // another type, because the dynamic_cast then yields null.
  if (device == nullptr) return;
  if (auto* info = dynamic_cast<CZvFunctionLongArrayInfo*>(device->getLongArrayInfoPtr())) {
    info->sendCompleteStatusToNotified();
  }
}

}  // namespace ZvLongArrayInfo

// Starts with every cell invalid and the Status cache marked not valid, so no Status can be taken
// for valid before the first complete list has been set.
CZvFunctionLongArrayInfo::CZvFunctionLongArrayInfo()
    : CZvFunctionPropArrayOfRecord(ZvLongArrayInfo::kFktID, ZvLongArrayInfo::kMaxRows,
                                   ZvLongArrayInfo::kColumns, 0, ZvLongArrayInfo::kOPTypes) {
  setNotifiable(true);
  setAutoError(true);
  setAutomatic(true);
  setStatusCacheValid(false);
  // Every column gets exactly kMaxRows parameters, all holding 0.
  for (auto& column : mColumns) {
    column.reserve(ZvLongArrayInfo::kMaxRows);
    for (uint32_t row = 0; row < ZvLongArrayInfo::kMaxRows; ++row) {
      column.push_back(std::make_unique<CZvParaNumber>(uint16_t{0}));
      // A value exists only once a window put one there.
      column.back()->invalidateData();
    }
  }
  // Parameters join the Status list row by row, so each record's three columns sit together: index
  // 4, for example, is row 1, FktIDAW.
  for (uint32_t row = 0; row < ZvLongArrayInfo::kMaxRows; ++row) {
    for (auto& column : mColumns) mStatusParams.addParameter(column[row].get());
  }
}

CZvFunctionLongArrayInfo::~CZvFunctionLongArrayInfo() = default;

// The row is checked before indexing; the Column enum keeps the column index within 0..2.
bool CZvFunctionLongArrayInfo::setCell(Column column, uint32_t row, uint16_t value) {
  if (row >= ZvLongArrayInfo::kMaxRows) return false;
  return mColumns[column][row]->setValueUINT16(value);
}

uint16_t CZvFunctionLongArrayInfo::cacheOf(Column column, uint32_t row) const {
  // An out-of-range row reads as 0, the same as a cached 0; isCacheInitialized tells the two
  // apart.
  return row < ZvLongArrayInfo::kMaxRows ? mColumns[column][row]->getCacheValueUINT16() : 0;
}

bool CZvFunctionLongArrayInfo::isCacheInitialized(Column column, uint32_t row) const {
  return row < ZvLongArrayInfo::kMaxRows &&
         mColumns[column][row]->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
}

// Rows are numbered consecutively across mothers, and a null mother uses no row. Example: mothers
// with 2 and 3 windows and limit 4 give rows 0 and 1 from the first, rows 2 and 3 from the second,
// and return 4.
uint32_t CZvFunctionLongArrayInfo::walkWindows(uint32_t limit, const WindowVisitor& visit) const {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) return 0;
  uint32_t row = 0;
  for (size_t m = 0; m < device->sizeMotherArrays() && row < limit; ++m) {
    const CZvFunctionPropMotherArray* mother = device->getMotherArary(m);
    if (mother == nullptr) continue;
    // Both loops test row < limit, so the count returned never exceeds limit; the device ID is
    // derived from each window's routing address.
    for (size_t w = 0; w < mother->sizeArrayWindows() && row < limit; ++w, ++row) {
      visit(row, mother->getMotherFuncId(), mother->getArrayWindowFuncId(w),
            ZvMOSTTypes::getDeviceId(mother->getArrayWindowRoutingAddress(w)));
    }
  }
  return row;
}

// Column 0 sets all three cells; a column outside 0..3 sets nothing and returns true. Each setter
// runs before "&& ok", so a failure does not skip the columns after it.
bool CZvFunctionLongArrayInfo::setRow(uint8_t column, uint32_t row, uint16_t motherFktID,
                                      uint16_t windowFktID, uint16_t deviceID) {
  bool ok = true;
  const bool all = column == ZvLongArrayInfo::kColumnAll;
  if (all || column == ZvLongArrayInfo::kColumnFktIDMA) ok = setFktIDMA(row, motherFktID) && ok;
  if (all || column == ZvLongArrayInfo::kColumnFktIDAW) ok = setFktIDAW(row, windowFktID) && ok;
  if (all || column == ZvLongArrayInfo::kColumnDeviceIDController) {
    ok = setDeviceIDController(row, deviceID) && ok;
  }
  return ok;
}

bool CZvFunctionLongArrayInfo::sendCompleteStatusToNotified() {
  checkThread();
  if (getDevice() == nullptr) return false;
  bool ok = true;
  const uint32_t windows =
      walkWindows(kNoLimit, [&](uint32_t row, uint16_t mother, uint16_t window, uint16_t deviceID) {
        // A window that does not fit fails the whole list, but the walk goes on.
        ok = setRow(ZvLongArrayInfo::kColumnAll, row, mother, window, deviceID) && ok;
      });
  // More windows than rows is refused by the size too.
  const uint32_t size = std::min<uint32_t>(windows, ZvLongArrayInfo::kMaxRows + 1u);
  // Example: 3 windows give size 3; 300 windows give size kMaxRows + 1, which is 256.
  ok = setActualArraySize(static_cast<int32_t>(size)) && ok;
  // Nothing is sent when any row setter or the size failed.
  if (!ok) return false;
  return send(ZvMOSTTypes::OPTYPE_STATUS);
}

// The base runs first, so that the list is rebuilt from the windows left after it.
void CZvFunctionLongArrayInfo::netOff(int32_t request, uint16_t devCtrl, uint16_t devID) {
  CZvFunctionPropArrayOfRecord::netOff(request, devCtrl, devID);
  sendCompleteStatusToNotified();
}

void CZvFunctionLongArrayInfo::reset() {
  CZvFunctionPropArrayOfRecord::reset();
  // Every cell is invalidated again, as in the constructor.
  for (auto& column : mColumns) {
    for (auto& parameter : column) parameter->invalidateData();
  }
  setStatusCacheValid(false);
}

void CZvFunctionLongArrayInfo::readGETMessage(const CZvByteStream& payload,
                                              uint32_t routingAddress) {
  checkThread();
  // The op type is checked before anything, including the length.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET))) {
    handleOpTypeNotAvailable(ZvMOSTTypes::OPTYPE_GET, routingAddress);
    return;
  }
  // The payload must be exactly kPositionBytes long: the row byte and the column byte read below.
  if (payload.getSize() != kPositionBytes) {
    CZvTraceScope(kTrace).sendFormattedWarning("invlid length of message for function: 0x%x",
                                               getFunctionID());
    // With auto error the controller gets an invalid-length error; otherwise a function-specific
    // error with info kInfoGetLength is recorded and the application is told through an internal
    // error.
    if (isAutoError()) {
      handleError(ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream(), routingAddress);
    } else {
      CZvByteStream info;
      info.writeU8(ZvLongArrayInfo::kInfoGetLength);
      setRecordedError(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, info);
      handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
    }
    return;
  }
  // Without a device there are no windows and nowhere to answer, so the Get is dropped without a
  // reply.
  if (getDevice() == nullptr) return;  // nobody to answer through
  // Both bytes are 1-based, and 0 means all.
  const uint8_t row = payload.getData()[0];
  const uint8_t column = payload.getData()[1];
  bool ok = true;
  if (row == ZvLongArrayInfo::kRowAll) {
    walkWindows(kNoLimit, [&](uint32_t r, uint16_t mother, uint16_t window, uint16_t deviceID) {
      ok = setRow(column, r, mother, window, deviceID) && ok;
    });
  } else {
    // Row byte 1 addresses 0-based row 0. The walk is limited to row, so it stops right after the
    // wanted one. Example: row 3 gives wanted 2; rows 0..2 are visited and only row 2 is set.
    const uint32_t wanted = row - 1u;
    const uint32_t windows =
        walkWindows(row, [&](uint32_t r, uint16_t mother, uint16_t window, uint16_t deviceID) {
          if (r == wanted) ok = setRow(column, r, mother, window, deviceID);
        });
    // Example: with 2 windows and row 3, the walk returns 2 and the error info is kPositionRow
    // followed by 3.
    if (windows < row) {
      // No such window: its row holds nothing worth telling.
      CZvByteStream info;
      info.writeU8(ZvLongArrayInfo::kPositionRow);
      info.writeU8(row);
      handleError(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, info, routingAddress);
      return;
    }
  }
  // A failed setter leaves the Get without any answer.
  if (!ok) return;
  setRoutingAddress(routingAddress);
  // The row and column bytes become 0-based positions, so 0 (all) turns into -1.
  send(ZvMOSTTypes::OPTYPE_STATUS, static_cast<int32_t>(row) - 1, static_cast<int32_t>(column) - 1);
}
