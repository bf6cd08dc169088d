// The FBlock-wide standard functions as a controller uses them:
// CZvLogFuncFktIDs (0x000), the list of the remote FBlock's functions,
// CZvLogFuncVersion (0x010), its version, and CZvLogFuncFBlockInfo (0x011),
// its descriptive strings and the maturity of its functions. Each belongs
// to the thread of its logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H
#define FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H

#include <array>
#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"

namespace ZvLogFuncStandard {
// Get and Status, notifiable (Status, Error and Get).
constexpr uint32_t kAvailableOPTypes = ZvMOSTTypes::kPropertyGetOPTypes;
// The record of the standard functions, CZvLogFuncBaseConfig::defaults():
// the configuration's notification, Status, Result, error and transmission
// supervision; a Get is not repeated.
ZV_FBKIT_API CZvLogFuncBaseConfig makeConfig();
// Decodes the boundary list of a FktIDs Status into function IDs (the one
// FktIDs decoder; kept under this name for existing callers).
inline std::vector<uint16_t> decodeFktIDs(const uint8_t* data, uint32_t size) {
  return ZvFktIDs::decode(data, size);
}
}  // namespace ZvLogFuncStandard

class ZV_FBKIT_API CZvLogFuncFktIDs : public CZvLogFuncPropUnclassified {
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

class ZV_FBKIT_API CZvLogFuncVersion : public CZvLogFuncPropUnclassified {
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

// The application asks for an FBlockInfo ID by setting it (setID) and
// sending a Get (send(1)); the Status's description is then read into the
// string or maturity that the ID names.
class ZV_FBKIT_API CZvLogFuncFBlockInfo : public CZvLogFuncPropUnclassified {
 public:
  using EString = ZvFBlockInfo::EString;

  CZvLogFuncFBlockInfo();
  void reset() override;
  void readSTATUSMessage(const CZvByteStream& payload) override;
  // Reads the received description by the received ID; false (leaving the
  // value it could not read as it was) when the description does not fit.
  bool readDescription();

  bool setID(uint16_t id) { return mID.setValueUINT16(id); }
  uint16_t getID() const { return mID.getValueUINT16(); }
  bool isIDUpToDate() const { return mID.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE); }
  const CZvByteStream& getDescription() const { return mDescription.getValueStream(); }
  uint8_t getFunctionMaturity() const { return mFunctionMaturity.getValueUINT8(); }
  bool isFunctionMaturityUpToDate() const {
    return mFunctionMaturity.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE);
  }
  CZvString getString(EString which) const { return mStrings[which].getValueString(); }
  bool isStringUpToDate(EString which) const {
    return mStrings[which].hasFlag(CZvParameterBase::FLAG_UP_TO_DATE);
  }
  CZvString getFBlockName() const { return getString(ZvFBlockInfo::FBLOCK_NAME); }
  CZvString getSupplierVersion() const { return getString(ZvFBlockInfo::SUPPLIER_VERSION); }
  CZvString getFBlockVersion() const { return getString(ZvFBlockInfo::FBLOCK_VERSION); }
  CZvString getMostVersion() const { return getString(ZvFBlockInfo::MOST_VERSION); }
  CZvString getSystemIntegrator() const { return getString(ZvFBlockInfo::SYSTEM_INTEGRATOR); }
  CZvString getFBlockType() const { return getString(ZvFBlockInfo::FBLOCK_TYPE); }

 private:
  CZvParaNumber mID{CZvParaNumber::UINT16};
  CZvParaStream mDescription;
  CZvParaNumber mFunctionMaturity{CZvParaNumber::UINT8};
  std::array<CZvParaString, ZvFBlockInfo::STRING_COUNT> mStrings;
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_STANDARD_H
