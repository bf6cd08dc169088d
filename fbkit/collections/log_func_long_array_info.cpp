/*
 * Builds the long array information shadow as a fixed grid of kMaxRows rows by kColumns number
 * parameters, all allocated up front, and reads values and flags from it by column and row.
 */
#include "fbkit/collections/log_func_long_array_info.h"

CZvLogFuncLongArrayInfo::CZvLogFuncLongArrayInfo(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncPropArrayOfRecord(config) {
  setFunctionID(ZvLongArrayInfo::kFktID);
  setAvailableOPTypes(ZvLongArrayInfo::kOPTypes);
  setNotifiable(true);
  setMaxRecords(ZvLongArrayInfo::kMaxRows);
  setElementsPerRecord(ZvLongArrayInfo::kColumns);
  for (auto& column : mColumns) {
    column.reserve(ZvLongArrayInfo::kMaxRows);
    for (uint32_t row = 0; row < ZvLongArrayInfo::kMaxRows; ++row) {
      column.push_back(std::make_unique<CZvParaNumber>(uint16_t{0}));
    }
  }
  // Status parameters are listed row by row, with each row's columns in order, so a Status fills
  // one record after another.
  for (uint32_t row = 0; row < ZvLongArrayInfo::kMaxRows; ++row) {
    for (auto& column : mColumns) mStatusParams.addParameter(column[row].get());
  }
}

CZvLogFuncLongArrayInfo::~CZvLogFuncLongArrayInfo() = default;

uint16_t CZvLogFuncLongArrayInfo::valueOf(Column column, uint32_t row) const {
  return row < ZvLongArrayInfo::kMaxRows ? mColumns[column][row]->getValueUINT16() : 0;
}

bool CZvLogFuncLongArrayInfo::hasFlag(Column column, uint32_t row, uint32_t flag) const {
  return row < ZvLongArrayInfo::kMaxRows && mColumns[column][row]->hasFlag(flag);
}

// The base reset runs first; then every parameter, whether or not it was ever set, is invalidated.
void CZvLogFuncLongArrayInfo::reset() {
  CZvLogFuncPropArrayOfRecord::reset();
  for (auto& column : mColumns) {
    for (auto& parameter : column) parameter->invalidateData();
  }
}
