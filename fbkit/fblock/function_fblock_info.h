// CZvFunctionFBlockInfo: the FBlockInfo property (0x011) of an FBlock. A Get
// names an FBlockInfo ID; the answer is a Status with the ID and a
// description: the FBlock's descriptive strings for the IDs 0xF000 to
// 0xF006, or the maturity of the function whose ID was asked for. The
// device makes one when the configured MOST version is 1; the application
// fills in its strings.
//
// Belongs to the thread of its device's MOST client, like every function.
#ifndef FBKIT_FBLOCK_FUNCTION_FBLOCK_INFO_H
#define FBKIT_FBLOCK_FUNCTION_FBLOCK_INFO_H

#include <array>
#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"

class ZV_FBKIT_API CZvFunctionFBlockInfo : public CZvFunctionPropUnclassified {
 public:
  using EString = ZvFBlockInfo::EString;

  CZvFunctionFBlockInfo();

  // ---- the descriptive strings (values for sending) -----------------------
  bool setFBlockName(const CZvString& text) { return setString(ZvFBlockInfo::FBLOCK_NAME, text); }
  bool setSupplierVersion(const CZvString& text) {
    return setString(ZvFBlockInfo::SUPPLIER_VERSION, text);
  }
  bool setFBlockVersion(const CZvString& text) {
    return setString(ZvFBlockInfo::FBLOCK_VERSION, text);
  }
  bool setMostVersion(const CZvString& text) { return setString(ZvFBlockInfo::MOST_VERSION, text); }
  bool setSystemIntegrator(const CZvString& text) {
    return setString(ZvFBlockInfo::SYSTEM_INTEGRATOR, text);
  }
  bool setFBlockType(const CZvString& text) { return setString(ZvFBlockInfo::FBLOCK_TYPE, text); }

  bool setEncodingFBlockName(int32_t type) { return setEncoding(ZvFBlockInfo::FBLOCK_NAME, type); }
  bool setEncodingSupplierVersion(int32_t type) {
    return setEncoding(ZvFBlockInfo::SUPPLIER_VERSION, type);
  }
  bool setEncodingFBlockVersion(int32_t type) {
    return setEncoding(ZvFBlockInfo::FBLOCK_VERSION, type);
  }
  bool setEncodingMostVersion(int32_t type) {
    return setEncoding(ZvFBlockInfo::MOST_VERSION, type);
  }
  bool setEncodingSystemIntegrator(int32_t type) {
    return setEncoding(ZvFBlockInfo::SYSTEM_INTEGRATOR, type);
  }
  bool setEncodingFBlockType(int32_t type) { return setEncoding(ZvFBlockInfo::FBLOCK_TYPE, type); }

  uint32_t maxFBlockName() const { return maxOf(ZvFBlockInfo::FBLOCK_NAME); }
  uint32_t maxSupplierVersion() const { return maxOf(ZvFBlockInfo::SUPPLIER_VERSION); }
  uint32_t maxFBlockVersion() const { return maxOf(ZvFBlockInfo::FBLOCK_VERSION); }
  uint32_t maxMostVersion() const { return maxOf(ZvFBlockInfo::MOST_VERSION); }
  uint32_t maxSystemIntegrator() const { return maxOf(ZvFBlockInfo::SYSTEM_INTEGRATOR); }
  uint32_t maxFBlockType() const { return maxOf(ZvFBlockInfo::FBLOCK_TYPE); }

  const CZvString& getCacheFBlockName() const { return cacheOf(ZvFBlockInfo::FBLOCK_NAME); }
  const CZvString& getCacheSupplierVersion() const {
    return cacheOf(ZvFBlockInfo::SUPPLIER_VERSION);
  }
  const CZvString& getCacheFBlockVersion() const { return cacheOf(ZvFBlockInfo::FBLOCK_VERSION); }
  const CZvString& getCacheMostVersion() const { return cacheOf(ZvFBlockInfo::MOST_VERSION); }
  const CZvString& getCacheSystemIntegrator() const {
    return cacheOf(ZvFBlockInfo::SYSTEM_INTEGRATOR);
  }
  const CZvString& getCacheFBlockType() const { return cacheOf(ZvFBlockInfo::FBLOCK_TYPE); }

  bool isCacheFBlockNameInitialized() const { return isCacheSet(ZvFBlockInfo::FBLOCK_NAME); }
  bool isCacheSupplierVersionInitialized() const {
    return isCacheSet(ZvFBlockInfo::SUPPLIER_VERSION);
  }
  bool isCacheFBlockVersionInitialized() const { return isCacheSet(ZvFBlockInfo::FBLOCK_VERSION); }
  bool isCacheMostVersionInitialized() const { return isCacheSet(ZvFBlockInfo::MOST_VERSION); }
  bool isCacheSystemIntegratorInitialized() const {
    return isCacheSet(ZvFBlockInfo::SYSTEM_INTEGRATOR);
  }
  bool isCacheFBlockTypeInitialized() const { return isCacheSet(ZvFBlockInfo::FBLOCK_TYPE); }

  // ---- the requested ID ----------------------------------------------------
  bool setID(uint16_t id) { return mID.setValueUINT16(id); }
  uint16_t getID() const { return mID.getValueUINT16(); }
  uint16_t getCacheID() const { return mID.getCacheValueUINT16(); }
  bool isIDUpToDate() const { return mID.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE); }
  bool isIDInitialized() const { return mID.hasFlag(CZvParameterBase::FLAG_INITIALIZED); }
  bool isCacheIDInitialized() const {
    return mID.hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
  }

  // ---- the answer's data ---------------------------------------------------
  bool setDescription(const CZvByteStream& stream) { return mDescription.setValueStream(&stream); }
  const CZvByteStream& getCacheDescription() const { return mDescription.getCacheValue(); }
  bool isCacheDescriptionInitialized() const {
    return mDescription.hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
  }
  bool setFunctionMaturity(uint8_t maturity) { return mFunctionMaturity.setValueUINT8(maturity); }
  uint8_t getCacheFunctionMaturity() const { return mFunctionMaturity.getCacheValueUINT8(); }
  bool isCacheFunctionMaturityInitialized() const {
    return mFunctionMaturity.hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
  }

  // Builds the description for the received ID and takes it as the value
  // for sending; false when there is none (an ID whose function the device
  // does not have, or a string that cannot be written).
  bool writeDescription();
  void reset() override;

 protected:
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

 private:
  bool setString(EString which, const CZvString& text) {
    return mStrings[which].setValueString(text);
  }
  bool setEncoding(EString which, int32_t type) { return mStrings[which].setStringEncoding(type); }
  uint32_t maxOf(EString which) const { return mStrings[which].getMaxLength(); }
  const CZvString& cacheOf(EString which) const { return mStrings[which].getCacheValue(); }
  bool isCacheSet(EString which) const {
    return mStrings[which].hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
  }
  // The Error of a Get that is not taken: sent, or recorded for the
  // application in manual error mode.
  void refuseGet(uint8_t code, const CZvByteStream& info, const CZvByteStream& payload,
                 uint32_t routingAddress);

  CZvParaNumber mID{CZvParaNumber::UINT16};
  CZvParaStream mDescription;
  CZvParaNumber mFunctionMaturity{CZvParaNumber::UINT8};
  std::array<CZvParaString, ZvFBlockInfo::STRING_COUNT> mStrings;
};

#endif  // FBKIT_FBLOCK_FUNCTION_FBLOCK_INFO_H
