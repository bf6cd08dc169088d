// CZvLogFuncLongArrayInfo (0x094): the controller's shadow of an FBlock's
// long array information, one record per array window that exists there:
// the mother array's function ID, the window's function ID and the device
// ID of the controller that owns the window. Kept from the Status reports.
//
// Belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_LONG_ARRAY_INFO_H
#define FBKIT_COLLECTIONS_LOG_FUNC_LONG_ARRAY_INFO_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/params/para_number.h"

class ZV_FBKIT_API CZvLogFuncLongArrayInfo : public CZvLogFuncPropArrayOfRecord {
 public:
  explicit CZvLogFuncLongArrayInfo(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncLongArrayInfo() override;

  // Rows are 0-based; a row >= 255 reads 0 and is never initialized.
  uint16_t getFktIDMA(uint32_t row) const { return valueOf(kFktIDMA, row); }
  uint16_t getFktIDAW(uint32_t row) const { return valueOf(kFktIDAW, row); }
  uint16_t getDeviceIDController(uint32_t row) const { return valueOf(kDeviceIDController, row); }
  bool isFktIDMAInitialized(uint32_t row) const {
    return hasFlag(kFktIDMA, row, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isFktIDAWInitialized(uint32_t row) const {
    return hasFlag(kFktIDAW, row, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isDeviceIDControllerInitialized(uint32_t row) const {
    return hasFlag(kDeviceIDController, row, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isFktIDMAUpToDate(uint32_t row) const {
    return hasFlag(kFktIDMA, row, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  bool isFktIDAWUpToDate(uint32_t row) const {
    return hasFlag(kFktIDAW, row, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  bool isDeviceIDControllerUpToDate(uint32_t row) const {
    return hasFlag(kDeviceIDController, row, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  // Every value forgotten.
  void reset() override;

 private:
  enum Column : uint8_t { kFktIDMA = 0, kFktIDAW = 1, kDeviceIDController = 2 };
  uint16_t valueOf(Column column, uint32_t row) const;
  bool hasFlag(Column column, uint32_t row, uint32_t flag) const;

  std::array<std::vector<std::unique_ptr<CZvParaNumber>>, ZvLongArrayInfo::kColumns> mColumns;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_LONG_ARRAY_INFO_H
