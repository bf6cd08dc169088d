// The FBlock-wide standard functions as a controller uses them:
// CZvLogFuncFktIDs (0x000), the list of the remote FBlock's functions, and
// CZvLogFuncVersion (0x010), its version. Both belong to the thread of
// their logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H
#define FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H

#include <cstdint>
#include <vector>

#include "fbkit/controller/log_func_property.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

namespace ZvLogFuncStandard {
// Get and Status, notifiable (Status, Error and Get).
constexpr uint32_t kAvailableOPTypes = 0x9002;
// The record of the standard functions: the configuration's notification,
// Status, Result, error and transmission supervision; a Get is not repeated.
CZvLogFuncBaseConfig makeConfig();
// Decodes the boundary list of a FktIDs Status into function IDs.
std::vector<uint16_t> decodeFktIDs(const uint8_t* data, uint32_t size);
}  // namespace ZvLogFuncStandard

class CZvLogFuncFktIDs : public CZvLogFuncPropUnclassified {
 public:
  CZvLogFuncFktIDs();
  const CZvByteStream& getBitField() const { return mBitField.getValueStream(); }
  void reset() override;
  void readSTATUSMessage(const CZvByteStream& payload) override;
  void readERRORMessage(const CZvByteStream& payload) override;
  // Errors of this function are not delivered: they end the wait of the
  // logical device with an empty list.
  void handleError(uint32_t reason, uint8_t code, const CZvByteStream& info) override;
  void handleError(uint32_t reason, uint8_t code, uint8_t info) override;

 private:
  void deliver(const std::vector<uint16_t>& fktIDs);
  CZvParaStream mBitField;
};

class CZvLogFuncVersion : public CZvLogFuncPropUnclassified {
 public:
  CZvLogFuncVersion();
  void reset() override;
  uint8_t getMajor() const { return mMajor.getValueUINT8(); }
  uint8_t getMinor() const { return mMinor.getValueUINT8(); }
  uint8_t getBuild() const { return mBuild.getValueUINT8(); }

 private:
  CZvParaNumber mMajor{CZvParaNumber::UINT8};
  CZvParaNumber mMinor{CZvParaNumber::UINT8};
  CZvParaNumber mBuild{CZvParaNumber::UINT8};
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H
