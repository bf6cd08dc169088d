// CZvFunctionLongArrayInfo (0x094): the FBlock's read-only list of every
// array window that exists on its mother arrays, one record per window:
// the mother array's function ID, the window's function ID and the device
// ID of the controller that owns the window. The rows follow the FBlock's
// mother arrays in order and, within a mother, its windows. The FBlock
// republishes the whole list whenever windows come or go, when it is
// activated and after a net-off; a Get is answered from the windows as they
// are, without the application.
//
// Belongs to the thread of its device's MOST client; debug builds check it.
#ifndef FBKIT_COLLECTIONS_FUNCTION_LONG_ARRAY_INFO_H
#define FBKIT_COLLECTIONS_FUNCTION_LONG_ARRAY_INFO_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_prop_array_of_record.h"
#include "fbkit/params/para_number.h"

class CZvDeviceBase;

namespace ZvLongArrayInfo {

constexpr uint16_t kFktID = ZvMOSTTypes::FKTID_LONGARRAYINFO;
// One record per window; a position byte cannot address more.
constexpr uint8_t kMaxRows = 255;
// 1-based columns, as a Get or a Status addresses them.
constexpr uint8_t kColumnAll = 0;
constexpr uint8_t kColumnFktIDMA = 1;
constexpr uint8_t kColumnFktIDAW = 2;
constexpr uint8_t kColumnDeviceIDController = 3;
constexpr uint8_t kColumns = 3;
constexpr uint8_t kRowAll = 0;
// Get, Status and Error.
constexpr uint32_t kOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                              ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                              ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);
static_assert(kOPTypes == 0x9002, "the long array information's OPType mask");
// Info of the internal error of a Get of the wrong length.
constexpr uint8_t kInfoGetLength = 0x01;
// Error info position of the row byte of a Get.
constexpr uint8_t kPositionRow = 0x01;

// The device's long array information, when it has one, republishes its
// complete list; what the places that create or destroy windows call.
ZV_FBKIT_API void republish(CZvDeviceBase* device);

}  // namespace ZvLongArrayInfo

class ZV_FBKIT_API CZvFunctionLongArrayInfo : public CZvFunctionPropArrayOfRecord {
 public:
  CZvFunctionLongArrayInfo();
  ~CZvFunctionLongArrayInfo() override;

  // Rows are 0-based; the setters refuse row >= 255.
  bool setFktIDMA(uint32_t row, uint16_t value) { return setCell(kFktIDMA, row, value); }
  bool setFktIDAW(uint32_t row, uint16_t value) { return setCell(kFktIDAW, row, value); }
  bool setDeviceIDController(uint32_t row, uint16_t value) {
    return setCell(kDeviceIDController, row, value);
  }
  uint16_t getCacheFktIDMA(uint32_t row) const { return cacheOf(kFktIDMA, row); }
  uint16_t getCacheFktIDAW(uint32_t row) const { return cacheOf(kFktIDAW, row); }
  uint16_t getCacheDeviceIDController(uint32_t row) const {
    return cacheOf(kDeviceIDController, row);
  }
  bool isCacheFktIDMAInitialized(uint32_t row) const { return isCacheInitialized(kFktIDMA, row); }
  bool isCacheFktIDAWInitialized(uint32_t row) const { return isCacheInitialized(kFktIDAW, row); }
  bool isCacheDeviceIDControllerInitialized(uint32_t row) const {
    return isCacheInitialized(kDeviceIDController, row);
  }

  // Every window as it is now, the actual size set to their number, the
  // whole list to the notified. Nothing is sent when the windows do not
  // fit (more than 255); false then.
  bool sendCompleteStatusToNotified();
  // The listeners that left are forgotten, then the list is republished:
  // the mother arrays' own net-off has removed those listeners' windows.
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override;
  // Every value invalid, no valid Status.
  void reset() override;

 protected:
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

 private:
  enum Column : uint8_t { kFktIDMA = 0, kFktIDAW = 1, kDeviceIDController = 2 };
  // One window of the walk: its 0-based row and what its record holds.
  using WindowVisitor = std::function<void(uint32_t row, uint16_t motherFktID, uint16_t windowFktID,
                                           uint16_t deviceID)>;

  bool setCell(Column column, uint32_t row, uint16_t value);
  uint16_t cacheOf(Column column, uint32_t row) const;
  bool isCacheInitialized(Column column, uint32_t row) const;
  // Visits the windows in row order, the first `limit` at most; returns how
  // many it visited.
  uint32_t walkWindows(uint32_t limit, const WindowVisitor& visit) const;
  // Sets the addressed columns (1-based, 0 all) of row; false when a setter
  // failed.
  bool setRow(uint8_t column, uint32_t row, uint16_t motherFktID, uint16_t windowFktID,
              uint16_t deviceID);

  std::array<std::vector<std::unique_ptr<CZvParaNumber>>, ZvLongArrayInfo::kColumns> mColumns;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_LONG_ARRAY_INFO_H
