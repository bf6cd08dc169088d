/*
 * Sets up the three standard functions as unclassified properties. Each constructor fixes the
 * function ID, the offered op types and notifiability, and registers its own parameters in the
 * Status list (FBlockInfo also in the Get list). Each reset invalidates those values after the
 * base reset. FktIDs overrides the Status, Error and error handling so that every outcome ends in
 * a delivery of a function-ID list to the logical device, an empty list on failure. FBlockInfo
 * reads the Status through the base and then stores the raw description, by the received ID, into
 * one string, into all strings or into the maturity.
 */
#include "fbkit/controller/log_func_standard.h"

#include "fbkit/client/most_config_manager.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_base.h"

namespace {

// Every FBlockInfo string starts empty and is capped at ZvFBlockInfo::kMaxStringLength.
CZvParaString limitedString() {
  return CZvParaString(CZvString(), ZvFBlockInfo::kMaxStringLength, false);
}

}  // namespace

namespace ZvLogFuncStandard {

CZvLogFuncBaseConfig makeConfig() { return CZvLogFuncBaseConfig::defaults(); }

}  // namespace ZvLogFuncStandard

CZvLogFuncFktIDs::CZvLogFuncFktIDs() : CZvLogFuncPropUnclassified(ZvLogFuncStandard::makeConfig()) {
  mFunctionID = ZvMOSTTypes::FKTID_FKTIDS;
  mAvailableOPTypes = ZvLogFuncStandard::kAvailableOPTypes;
  mNotifiable = true;
  // The bit field is the only Status parameter, but readSTATUSMessage below validates and reads it
  // directly rather than through the list.
  mStatusParams.addParameter(&mBitField);
}

void CZvLogFuncFktIDs::reset() {
  CZvLogFuncPropUnclassified::reset();
  mBitField.invalidateData();
}

void CZvLogFuncFktIDs::deliver(const std::vector<uint16_t>& fktIDs) {
  if (mLogDev != nullptr) mLogDev->setFktIds(fktIDs);
}

void CZvLogFuncFktIDs::readSTATUSMessage(const CZvByteStream& received) {
  CZvByteStream payload = received;
  payload.rewind();
  // A validation or read failure still delivers an empty list, so the logical device gets an
  // answer either way.
  if (!mBitField.validateStream(&payload)) return deliver({});
  payload.rewind();
  if (!mBitField.readFromStream(&payload, false, ZvMOSTTypes::OPTYPE_STATUS)) return deliver({});
  const CZvByteStream& bits = mBitField.getValueStream();
  // The received bits are decoded into function IDs before delivery.
  deliver(ZvFktIDs::decode(bits.getData(), bits.getSize()));
}

void CZvLogFuncFktIDs::readERRORMessage(const CZvByteStream&) { deliver({}); }

void CZvLogFuncFktIDs::handleError(uint32_t, uint8_t, const CZvByteStream&) { deliver({}); }

void CZvLogFuncFktIDs::handleError(uint32_t, uint8_t, uint8_t) { deliver({}); }

CZvLogFuncVersion::CZvLogFuncVersion()
    : CZvLogFuncPropUnclassified(ZvLogFuncStandard::makeConfig()) {
  mFunctionID = ZvMOSTTypes::FKTID_VERSION;
  mAvailableOPTypes = ZvLogFuncStandard::kAvailableOPTypes;
  mNotifiable = true;
  mStatusParams.addParameter(&mMajor);
  mStatusParams.addParameter(&mMinor);
  mStatusParams.addParameter(&mBuild);
}

void CZvLogFuncVersion::reset() {
  CZvLogFuncPropUnclassified::reset();
  mMajor.invalidateData();
  mMinor.invalidateData();
  mBuild.invalidateData();
}

// Unlike FktIDs and Version, this one takes its configuration from the current configuration
// manager's default property config.
CZvLogFuncFBlockInfo::CZvLogFuncFBlockInfo()
    : CZvLogFuncPropUnclassified(*CZvMOSTConfigManager::getCurrent()->getDefaultPropertyConfig()),
      mStrings{{limitedString(), limitedString(), limitedString(), limitedString(), limitedString(),
                limitedString()}} {
  mFunctionID = ZvMOSTTypes::FKTID_FBLOCKINFO;
  mAvailableOPTypes = ZvFBlockInfo::kAvailableOPTypes;
  mNotifiable = true;
  mStatusParams.addParameter(&mID);
  mStatusParams.addParameter(&mDescription);
  // mID is in both lists: a Get sends the ID set by setID, and the Status carries the ID ahead of
  // the description.
  mGetParams.addParameter(&mID);
}

void CZvLogFuncFBlockInfo::reset() {
  CZvLogFuncPropUnclassified::reset();
  mID.invalidateData();
  mDescription.invalidateData();
  mFunctionMaturity.invalidateData();
  for (CZvParaString& text : mStrings) text.invalidateData();
}

void CZvLogFuncFBlockInfo::readSTATUSMessage(const CZvByteStream& payload) {
  // A Status that did not validate leaves the ID with its error; its
  // description is then not ours to read.
  mID.ClearErrorAfterMOSTRead();
  // The base validates and reads both the ID and the description before any string is touched.
  CZvLogFuncPropUnclassified::readSTATUSMessage(payload);
  if (mID.getError() != CZvParameterBase::ERROR_NONE) return;
  readDescription();
}

bool CZvLogFuncFBlockInfo::readDescription() {
  CZvByteStream stream = mDescription.getValueStream();
  stream.rewind();
  const uint16_t id = getID();
  EString which = ZvFBlockInfo::FBLOCK_NAME;
  // ID_ALL_STRINGS fills every string in order from one description. A description that runs short
  // stops at the first string that fails, leaving the later ones unchanged.
  if (id == ZvFBlockInfo::ID_ALL_STRINGS) {
    for (CZvParaString& text : mStrings) {
      if (!text.readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) return false;
    }
    return true;
  }
  // An ID that names a single string fills that slot; any other ID is read as the function
  // maturity byte.
  if (ZvFBlockInfo::stringOf(id, which)) {
    return mStrings[which].readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  }
  return mFunctionMaturity.readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
}
