/*
 * Answers a Get on the FBlockInfo property. The payload is first validated as one 16-bit ID. It is
 * then read into mID, and writeDescription turns that ID into a description stream that goes back
 * with the ID as a Status. A Get that cannot be taken goes through refuseGet, which sends an Error
 * in auto error mode, or otherwise records the error for the application and raises an
 * internal-error event. mID must be read before writeDescription runs, because writeDescription
 * takes its ID from getID.
 */
#include "fbkit/fblock/function_fblock_info.h"

#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceGet("framework_comm_most_CZvFunctionFBlockInfo", "readGETMessage");
const CZvTraceScopeDef kTraceDescription("framework_comm_most_CZvFunctionFBlockInfo",
                                         "writeDescription");

// Each descriptive string starts empty and is capped at kMaxStringLength.
CZvParaString limitedString() {
  return CZvParaString(CZvString(), ZvFBlockInfo::kMaxStringLength, false);
}

// Wraps a single byte as a stream, for error info and for the OPType prefix of a recorded error.
CZvByteStream oneByte(uint8_t value) {
  CZvByteStream s;
  s.writeU8(value);
  return s;
}

}  // namespace

CZvFunctionFBlockInfo::CZvFunctionFBlockInfo()
    : CZvFunctionPropUnclassified(ZvMOSTTypes::FKTID_FBLOCKINFO, ZvFBlockInfo::kAvailableOPTypes),
      mStrings{{limitedString(), limitedString(), limitedString(), limitedString(), limitedString(),
                limitedString()}} {
  setAutoError(true);
  setNotifiable(true);
  setAutomatic(true);
  setInformApplication(false);
  // The Status carries ID and then Description in that order; the Get carries only the ID.
  mStatusParams.addParameter(&mID);
  mStatusParams.addParameter(&mDescription);
  getGetParams().addParameter(&mID);
}

void CZvFunctionFBlockInfo::reset() {
  CZvFunctionPropUnclassified::reset();
  mID.invalidateData();
  mDescription.invalidateData();
  mFunctionMaturity.invalidateData();
  for (CZvParaString& text : mStrings) text.invalidateData();
  // With every Status parameter forgotten there is no Status to repeat.
  checkCacheForAutoStatus();
}

// In manual mode the recorded info is OPTYPE_GET followed by the whole payload, so a two-byte
// payload gives three bytes of info; the internal-error event then lets the application see it.
void CZvFunctionFBlockInfo::refuseGet(uint8_t code, const CZvByteStream& info,
                                      const CZvByteStream& payload, uint32_t routingAddress) {
  if (isAutoError()) {
    handleError(code, info, routingAddress);
    return;
  }
  // The application is told what came: the OPType and the whole payload.
  CZvByteStream recorded = oneByte(ZvMOSTTypes::OPTYPE_GET);
  recorded.write(payload.getData(), payload.getSize());
  setRecordedError(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, recorded);
  handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
}

void CZvFunctionFBlockInfo::readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  // The info of this Error is the OPType byte of the Get.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET))) {
    refuseGet(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, oneByte(ZvMOSTTypes::OPTYPE_GET), payload,
              routingAddress);
    return;
  }
  const CZvTraceScope trace(kTraceGet);
  // A working copy, so that validation can consume bytes and the stream can be rewound for the
  // real read.
  CZvByteStream stream(payload.getData(), payload.getSize());
  if (!mID.validateStream(&stream)) {
    trace.sendMessage("Function FBlockInfo (0x011): error validating param ID");
    const int32_t error = mID.getError();
    // Length and parameter errors answer "parameter wrong" with a single zero byte as info; a
    // short payload answers "invalid length" with empty info.
    if (error == CZvParameterBase::ERROR_LENGTH || error == CZvParameterBase::ERROR_PARAMETER) {
      refuseGet(ZvMOSTTypes::ERROR_PARAMETER_WRONG, oneByte(0x00), payload, routingAddress);
    } else if (error == CZvParameterBase::ERROR_END_OF_STREAM) {
      refuseGet(ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream(), payload, routingAddress);
    } else {
      refuseGet(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, payload, payload, routingAddress);
    }
    return;
  }
  // Bytes after the ID are refused: a three-byte payload leaves one byte and gets a length error.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  // validateStream consumed the ID bytes; without the rewind, readFromStream would start at the
  // end.
  stream.rewind();
  if (!mID.readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) {
    trace.sendError("Function FBlockInfo (0x011): param ID couldn't be read");
  }
  setRoutingAddress(routingAddress);
  if (writeDescription()) {
    // The answer repeats the ID that was asked for.
    setID(getID());
    send(ZvMOSTTypes::OPTYPE_STATUS);
    return;
  }
  // Nothing to describe under this ID. The error info names the parameter
  // and its value, as every "parameter not available" answer does, rather
  // than whatever info an earlier error of the application left behind.
  CZvByteStream info = oneByte(ZvMOSTTypes::kFirstParameterPosition);
  // Info is the position byte followed by the ID big-endian, so ID 0x1234 gives position, 0x12,
  // 0x34.
  info.writeU16BE(getID());
  setErrorCode(ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
  setErrorInfo(info);
  send(ZvMOSTTypes::OPTYPE_ERROR);
}

bool CZvFunctionFBlockInfo::writeDescription() {
  const uint16_t id = getID();
  CZvByteStream description;
  bool written = true;
  ZvFBlockInfo::EString which = ZvFBlockInfo::FBLOCK_NAME;
  // All six strings are written in array order, and the first one that fails stops the loop.
  if (id == ZvFBlockInfo::ID_ALL_STRINGS) {
    for (CZvParaString& text : mStrings) {
      written = text.writeToStream(&description, CZvParameterBase::OPTYPE_NONE);
      if (!written) break;
    }
  } else if (ZvFBlockInfo::stringOf(id, which)) {
    written = mStrings[which].writeToStream(&description, CZvParameterBase::OPTYPE_NONE);
  } else if (CZvDeviceBase* device = getDevice()) {
    ZvMOSTTypes::eFunctionMaturity maturity = 0;
    // Short-circuit order: maturity is stored and written only when the device reports it for this
    // ID. A false from the device makes the ID unavailable.
    written = device->getFunctionMaturity(id, maturity) &&
              setFunctionMaturity(static_cast<uint8_t>(maturity)) &&
              mFunctionMaturity.writeToStream(&description, CZvParameterBase::OPTYPE_NONE);
  }
  if (!written) {
    CZvTraceScope(kTraceDescription)
        .sendFormattedWarning("Function FBlockInfo (0x011): no description for ID 0x%04X", id);
    return false;
  }
  // The result comes from setDescription, so a stream the parameter rejects also yields false.
  return setDescription(description);
}
