// The commands of CZvFunctionPropDynamicArrayOfRecordMap: Get, Set, SetGet,
// Increment and Decrement addressed by Tag and PosY. Every payload is
// validated completely before anything is read, so a bad one leaves the
// array as it was.
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceGet("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                 "readGETMessage");
const CZvTraceScopeDef kTraceSet("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                 "readSETMessage");

using ZvDynArray::byteInfo;
using ZvDynArray::tagInfo;

}  // namespace

// Every command error in this file passes through here, so code, info, requester and the untouched
// payload reach handleCommandError in one order.
void CZvFunctionPropDynamicArrayOfRecordMap::reportCommandError(uint8_t opType, uint8_t code,
                                                                const CZvByteStream& info,
                                                                const CZvByteStream& payload,
                                                                uint32_t routingAddress) {
  handleCommandError(code, info, routingAddress, opType, &payload);
}

// elementErrorAnswer chooses the error code and info from the element that failed and the payload
// span [from, to) its validation consumed; element may be null when no element matched the
// address.
void CZvFunctionPropDynamicArrayOfRecordMap::reportElementError(
    uint8_t opType, const CZvParameterBase* element, uint32_t position,
    const CZvByteStream& payload, uint32_t from, uint32_t to, uint32_t routingAddress) {
  uint8_t code = 0;
  CZvByteStream info;
  ZvDynArray::elementErrorAnswer(element, position, payload, from, to, code, info);
  reportCommandError(opType, code, info, payload, routingAddress);
}

// Get carries only the address. In automatic mode, a PosY below mElementsPerRecord is answered
// from the cached Status without the tag being looked up; otherwise the application receives a
// REASON_GET event.
void CZvFunctionPropDynamicArrayOfRecordMap::readGETMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  constexpr uint8_t kOp = ZvMOSTTypes::OPTYPE_GET;
  if (!takesOpType(kOp, routingAddress)) return;
  // Any length other than the bare address is answered as a length error before the tag and PosY
  // are read.
  if (payload.getSize() != ZvDynArray::kAddressSize) {
    handleErrorLength(routingAddress, kOp, &payload);
    return;
  }
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  const CZvTraceScope trace(kTraceGet);
  // The tag is not checked on this path; sendAutoStatusMessage receives it as it came.
  if (posY < mElementsPerRecord && isAutomatic()) {
    trace.sendFormattedMessage("function: 0x%x, autostatus for get is send, tag: 0x%x, posy: %hu",
                               getFunctionID(), tag, static_cast<unsigned short>(posY));
    if (!sendAutoStatusMessage(routingAddress, true, tag, posY))
      trace.sendMessage("autostatus couldn't be send");
    return;
  }
  const int32_t pos = findTag(tag);
  CZvDeviceInfoData event = makeEvent(CZvDeviceInfoData::REASON_GET, routingAddress);
  if (tag != ZvDynArray::kTagWholeArray && pos >= 0 && posY < mElementsPerRecord) {
    event.posX = pos;
    event.posY = static_cast<int32_t>(posY) - 1;
  } else if (tag == ZvDynArray::kTagWholeArray && posY < mElementsPerRecord) {
    event.posX = -1;
    event.posY = -1;
  } else if (tag != ZvDynArray::kTagWholeArray && pos < 0) {
    reportCommandError(kOp, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                       tagInfo(ZvDynArray::kPositionTag, tag), payload, routingAddress);
    return;
  } else {
    CZvByteStream info = byteInfo(ZvDynArray::kPositionPosY);
    info.writeU8(posY);
    reportCommandError(kOp, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, payload, routingAddress);
    return;
  }
  // The requester is stored before the event is raised, so the application sees it while handling
  // the event.
  setRoutingAddress(routingAddress);
  sendDeviceInfoEvents(event);
}

void CZvFunctionPropDynamicArrayOfRecordMap::readSETMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  readSetCommand(ZvMOSTTypes::OPTYPE_SET, payload, routingAddress);
}

void CZvFunctionPropDynamicArrayOfRecordMap::readSETGETMessage(const CZvByteStream& payload,
                                                               uint32_t routingAddress) {
  readSetCommand(ZvMOSTTypes::OPTYPE_SETGET, payload, routingAddress);
}

// Set and SetGet both end here. An address shorter than tag plus PosY is a length error. The
// address then picks the whole array, one record or one element.
void CZvFunctionPropDynamicArrayOfRecordMap::readSetCommand(uint8_t opType,
                                                            const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  if (!takesOpType(opType, routingAddress)) return;
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  const tSetCommand command{opType, payload, routingAddress};
  // The whole-array tag is only meaningful with the record PosY; any other PosY falls through to
  // the return with no answer at all.
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY == ZvDynArray::kPosYRecord) readWholeArraySet(command, stream);
    return;  // PosY without a record addresses nothing.
  }
  if (posY == ZvDynArray::kPosYRecord) {
    readRecordSet(command, stream);
  } else {
    readElementSet(command, stream, tag, posY);
  }
}

// Reading takes two passes. The first validates every record without changing any line. Only when
// the whole payload validates and nothing is left over does the second pass write the values. So a
// bad record anywhere leaves every line unchanged.
void CZvFunctionPropDynamicArrayOfRecordMap::readWholeArraySet(const tSetCommand& command,
                                                               CZvByteStream& stream) {
  // Validation pass: every record names an existing line.
  uint32_t records = 0;
  uint16_t recordTag = 0;
  while (records < ZvDynArray::kMaxRecordsPerPayload &&
         stream.getRemaining() >= ZvDynArray::kTagSize) {
    // Positions count in elements. With 3 elements per record, record 2's tag sits at
    // kPositionFirstData + 6.
    const uint32_t recordBase = ZvDynArray::kPositionFirstData + records * mElementsPerRecord;
    ZvDynArray::readOutTag(stream, recordTag);
    const int32_t pos = findTag(recordTag);
    if (pos < 0) {
      reportCommandError(command.opType, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                         tagInfo(ZvDynArray::positionByte(recordBase), recordTag), command.payload,
                         command.routingAddress);
      return;
    }
    // validateLineData leaves the stream on the next record's tag when it succeeds.
    if (!validateLineData(command, stream, mLines[static_cast<size_t>(pos)], recordBase,
                          static_cast<int32_t>(records))) {
      return;
    }
    ++records;
  }
  // Leftover bytes are a length error. They are either a tag cut short (fewer than kTagSize bytes)
  // or records beyond kMaxRecordsPerPayload.
  if (stream.getRemaining() != 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  // The read position returns to just behind the address, where the first record's tag starts.
  stream.rewind();
  stream.skip(ZvDynArray::kAddressSize);
  for (uint32_t r = 0; r < records; ++r) {
    ZvDynArray::readOutTag(stream, recordTag);
    // findTag cannot fail here, because the first pass found every one of these tags and nothing
    // changed since. A tag repeated in the payload is written twice, and its last record wins.
    const tZvRecord& line = mLines[static_cast<size_t>(findTag(recordTag))];
    // Element 0, the tag, is never written, so a Set cannot retag a line.
    for (size_t e = 1; e < line.size(); ++e) {
      line[e]->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
    }
  }
  if (command.opType == ZvMOSTTypes::OPTYPE_SETGET) {
    CZvTraceScope(kTraceSet).sendFormattedMessage(
        "function: 0x%x, complete array was read, setget event is created", getFunctionID());
  }
  // -1/-1 tells reportSet that the whole array was set.
  reportSet(command, -1, -1);
}

void CZvFunctionPropDynamicArrayOfRecordMap::readRecordSet(const tSetCommand& command,
                                                           CZvByteStream& stream) {
  // The record is led by its own tag element, which selects the line.
  uint16_t recordTag = 0;
  if (!ZvDynArray::readOutTag(stream, recordTag)) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  const int32_t pos = findTag(recordTag);
  if (pos < 0) {
    reportCommandError(command.opType, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       tagInfo(ZvDynArray::kPositionFirstData, recordTag), command.payload,
                       command.routingAddress);
    return;
  }
  const tZvRecord& line = mLines[static_cast<size_t>(pos)];
  // Only elements 1.. are validated and written; the position behind the record's tag is kept so
  // the write pass starts there.
  const uint32_t dataStart = stream.getReadPosition();
  if (!validateLineData(command, stream, line, ZvDynArray::kPositionFirstData, -1)) return;
  if (stream.getRemaining() != 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  stream.setReadPosition(dataStart);
  for (size_t e = 1; e < line.size(); ++e)
    line[e]->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  if (command.opType == ZvMOSTTypes::OPTYPE_SETGET) {
    CZvTraceScope(kTraceSet).sendFormattedMessage(
        "function: 0x%x, one record was read, tag: 0x%x, pos:%d, setget event is created",
        getFunctionID(), recordTag, pos);
  }
  // pos names the line and -1 the whole record.
  reportSet(command, pos, -1);
}

// Unlike Get, PosY equal to mElementsPerRecord is accepted here; PosY maps to the element at PosY
// - 1.
void CZvFunctionPropDynamicArrayOfRecordMap::readElementSet(const tSetCommand& command,
                                                            CZvByteStream& stream, uint16_t tag,
                                                            uint8_t posY) {
  const bool setGet = command.opType == ZvMOSTTypes::OPTYPE_SETGET;
  if (posY > mElementsPerRecord) {
    reportCommandError(command.opType, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                       byteInfo(ZvDynArray::kPositionPosY), command.payload,
                       command.routingAddress);
    return;
  }
  const int32_t pos = findTag(tag);
  if (pos < 0) {
    reportCommandError(command.opType, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       tagInfo(ZvDynArray::kPositionTag, tag), command.payload,
                       command.routingAddress);
    return;
  }
  const tZvRecord& line = mLines[static_cast<size_t>(pos)];
  // Example: PosY 3 selects line[2]. Because the subtraction is unsigned, a PosY of 0 wraps to a
  // large value and yields null, so the check below reports it.
  CZvParameterBase* element = posY - 1u < line.size() ? line[posY - 1u] : nullptr;
  const uint32_t start = stream.getReadPosition();
  if (element == nullptr || !element->validateStream(&stream)) {
    CZvTraceScope(kTraceSet).sendFormattedWarning(
        setGet ? "function: 0x%X, error validaiting param: %d"
               : "function: 0x%x, error validating param: %d",
        getFunctionID(), static_cast<int>(posY));
    // A null element is reported the same way, with an empty span.
    reportElementError(command.opType, element, ZvDynArray::kPositionFirstData, command.payload,
                       start, stream.getReadPosition(), command.routingAddress);
    return;
  }
  if (stream.getRemaining() != 0) {
    handleErrorLength(command.routingAddress, command.opType, &command.payload);
    return;
  }
  stream.setReadPosition(start);
  uint16_t newTag = tag;
  if (posY == ZvDynArray::kPosYTagElement && (!stream.readU16BE(newTag) || newTag != tag)) {
    // Element 1 is the line's key: a Set may repeat it but not change it.
    CZvByteStream info = byteInfo(ZvDynArray::kPositionFirstData);
    // The info carries the position byte followed by every value byte behind the address, that is,
    // the tag that was offered.
    info.write(command.payload.getData() + start, command.payload.getSize() - start);
    reportCommandError(command.opType, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, command.payload,
                       command.routingAddress);
    return;
  }
  // The read position goes back again, because the tag comparison above consumed the value bytes.
  stream.setReadPosition(start);
  element->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  if (setGet) {
    CZvTraceScope(kTraceSet).sendFormattedMessage(
        "function: 0x%x, a single parameter was read, tag: 0x%x, pos: %d, posy: %hu, setget "
        "event is created",
        getFunctionID(), tag, pos, static_cast<unsigned short>(posY));
  }
  // Example: PosY 2 reaches reportSet as element index 1.
  reportSet(command, pos, static_cast<int32_t>(posY) - 1);
}

// Each element's validateStream advances the stream by the bytes it accepts, so the elements are
// checked in order from the current position. The first failure is answered with its element
// position, and the stream is left where the failure happened.
bool CZvFunctionPropDynamicArrayOfRecordMap::validateLineData(const tSetCommand& command,
                                                              CZvByteStream& stream,
                                                              const tZvRecord& line,
                                                              uint32_t tagPosition,
                                                              int32_t recordIndex) {
  const bool setGet = command.opType == ZvMOSTTypes::OPTYPE_SETGET;
  for (size_t e = 1; e < line.size(); ++e) {
    const uint32_t start = stream.getReadPosition();
    if (line[e] != nullptr && line[e]->validateStream(&stream)) continue;
    const CZvTraceScope trace(kTraceSet);
    if (recordIndex >= 0) {
      trace.sendFormattedWarning(setGet ? "function: 0x%x, error validaiting param: %d of record %d"
                                        : "function: 0x%x, error validating param: %d of record %d",
                                 getFunctionID(), static_cast<int>(e), recordIndex);
    } else {
      trace.sendFormattedWarning(setGet ? "function: 0x%x, error validaiting param: %d"
                                        : "function: 0x%x, error validating param: %d",
                                 getFunctionID(), static_cast<int>(e));
    }
    // Example: with tagPosition kPositionFirstData + 3, a failure at element 2 is reported as
    // kPositionFirstData + 5.
    reportElementError(command.opType, line[e], tagPosition + static_cast<uint32_t>(e),
                       command.payload, start, stream.getReadPosition(), command.routingAddress);
    return false;
  }
  return true;
}

void CZvFunctionPropDynamicArrayOfRecordMap::readINCMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  readStepCommand(ZvMOSTTypes::OPTYPE_INCREMENT, payload, routingAddress);
}

void CZvFunctionPropDynamicArrayOfRecordMap::readDECMessage(const CZvByteStream& payload,
                                                            uint32_t routingAddress) {
  readStepCommand(ZvMOSTTypes::OPTYPE_DECREMENT, payload, routingAddress);
}

// Increment and Decrement need at least the address. Any bytes behind it go only to the step
// parameter, and the application does the stepping when it handles the event.
void CZvFunctionPropDynamicArrayOfRecordMap::readStepCommand(uint8_t opType,
                                                             const CZvByteStream& payload,
                                                             uint32_t routingAddress) {
  if (!takesOpType(opType, routingAddress)) return;
  if (payload.getSize() < ZvDynArray::kAddressSize) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  stream.readU16BE(tag);
  stream.readU8(posY);
  // A step for a record that is not there is answered here, as a Set to it
  // is: the application would only learn of it as an index of -1.
  const int32_t pos = findTag(tag);
  // Tag 0 is let through, and the event then carries whatever findTag answers for it as posX.
  if (tag != 0 && pos < 0) {
    reportCommandError(opType, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE,
                       tagInfo(ZvDynArray::kPositionTag, tag), payload, routingAddress);
    return;
  }
  // Without a step parameter, nothing behind the address is read. When one exists, it is validated
  // first and only then overwritten, so the application can read the new step from mStepParams
  // while it handles the event.
  CZvParameterBase* step = mStepParams.getParameter(0);
  if (step != nullptr) {
    const uint32_t start = stream.getReadPosition();
    if (!step->validateStream(&stream)) {
      reportElementError(opType, step, ZvDynArray::kPositionFirstData, payload, start,
                         stream.getReadPosition(), routingAddress);
      return;
    }
    stream.setReadPosition(start);
    step->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
  }
  CZvDeviceInfoData event =
      makeEvent(opType == ZvMOSTTypes::OPTYPE_INCREMENT ? CZvDeviceInfoData::REASON_INCREMENT
                                                        : CZvDeviceInfoData::REASON_DECREMENT,
                routingAddress);
  event.posX = pos;
  // PosY is not range-checked here. It becomes the element index, so PosY 0 gives -1, the whole
  // record.
  event.posY = static_cast<int32_t>(posY) - 1;
  setRoutingAddress(routingAddress);
  sendDeviceInfoEvents(event);
}
