/*
 * Receives Get, Set and SetGet for an array property addressed by one position byte, and plugs
 * array addressing into the positional base through collectPart, isOutsideForAutoStatus and
 * eventPositions. mSize is the declared number of positions and never changes. mActualSize is set
 * by a whole-array Set or by setActualArraySize. It limits the whole-array Status and separates
 * positions that are not available from positions that are wrong. A Set for one position reads a
 * single parameter. A Set at position 0 reads elements until the data end on an element boundary,
 * and that count becomes the actual size.
 */
#include "fbkit/fblock/function_prop_array.h"

#include <algorithm>

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropArray", "readSETMessage");
const CZvTraceScopeDef kTraceGet("framework_comm_most_CZvFunctionPropArray", "readGETMessage");
const CZvTraceScopeDef kTraceSize("framework_comm_most_CZvFunctionPropArray", "setActualArraySize");

}  // namespace

// A negative declared size becomes 0, which leaves no valid position.
CZvFunctionPropArray::CZvFunctionPropArray(uint16_t functionID, int32_t declaredSize,
                                           uint32_t availableOPTypes)
    : CZvFunctionPropPositional(functionID, availableOPTypes), mSize(std::max(declaredSize, 0)) {}

bool CZvFunctionPropArray::send(uint8_t opType, int32_t pos) {
  uint8_t byte = 0;
  // A pos that does not fit a position byte is refused before anything is sent.
  if (!toPositionByte(pos, byte)) return false;
  return sendPart(opType, byte, 0, __LINE__, "CZvFunctionPropArray");
}

bool CZvFunctionPropArray::setActualArraySize(int32_t size) {
  // size equal to the declared size is accepted; for example, with 8 declared positions, 0..8 pass
  // and 9 fails.
  if (size < 0 || size > mSize) return false;
  mActualSize = size;
  mSizeSetManually = true;
  CZvTraceScope(kTraceSize)
      .sendFormattedMessage("array size was set manually for function: 0x%x", getFunctionID());
  return true;
}

void CZvFunctionPropArray::collectPart(uint32_t listSize, uint8_t pos1, uint8_t /*pos2*/,
                                       std::vector<uint32_t>& indexes) const {
  if (pos1 == 0) {
    // Position 0 gives indexes 0..n-1, where n is the smaller of the list size and the actual
    // size. For example, a list of 10 with actual size 4 gives 0..3.
    const uint32_t count = std::min(listSize, static_cast<uint32_t>(mActualSize));
    indexes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) indexes.push_back(i);
  } else if (pos1 <= listSize) {
    // A single position maps to index pos-1; a position past the list gives no index and so no
    // data.
    indexes.push_back(pos1 - 1u);
  }
}

bool CZvFunctionPropArray::isOutsideForAutoStatus(uint8_t pos1, uint8_t /*pos2*/, uint8_t& code,
                                                  CZvByteStream& info) const {
  // Take declared size 8 and actual size 3: position 5 is not available, position 9 is wrong, and
  // positions 0..3 pass. info is the first parameter position, then the position byte.
  if (pos1 > mSize) {
    code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
  } else if (pos1 > mActualSize) {
    code = ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE;
  } else {
    return false;
  }
  info.writeU8(ZvMOSTTypes::kFirstParameterPosition);
  info.writeU8(pos1);
  return true;
}

void CZvFunctionPropArray::eventPositions(uint8_t pos1, uint8_t /*pos2*/, int32_t& posX,
                                          int32_t& posY) const {
  // Position 1 becomes posX 0; position 0 becomes -1.
  posX = static_cast<int32_t>(pos1) - 1;
  posY = kAll;
}

const char* CZvFunctionPropArray::incrementTrace() const {
  return "inc parameter was read, inc event is created for function: 0x%x";
}

const char* CZvFunctionPropArray::decrementTrace() const {
  return "dec parameter was read, dec event is created for function: 0x%x";
}

void CZvFunctionPropArray::readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  if (!checkCommand(ZvMOSTTypes::OPTYPE_GET, payload, routingAddress, "message is to short"))
    return;
  // A Get carries exactly the two position bytes, no more and no fewer.
  if (payload.getSize() != kPositionBytes) {
    handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  const uint8_t pos = payload.getData()[0];
  // In automatic mode the framework answers with the Status itself, passing position byte 1
  // through unchanged.
  if (isAutomatic()) {
    const CZvTraceScope trace(kTraceGet);
    if (sendAutoStatusMessage(routingAddress, false, pos, payload.getData()[1])) {
      trace.sendMessage("autostatus for get is send");
    } else {
      trace.sendFormattedMessage("autostatus couldn't be send for function: 0x%x", getFunctionID());
    }
    return;
  }
  uint8_t code = 0;
  CZvByteStream info;
  // In manual mode the range is checked here, before the application is asked. Position 0 always
  // passes.
  if (isOutsideForAutoStatus(pos, 0, code, info)) {
    handleCommandError(code, info, routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  reportPositions(CZvDeviceInfoData::REASON_GET, routingAddress, static_cast<int32_t>(pos) - 1,
                  kAll);
}

void CZvFunctionPropArray::readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SET, mSetParams, CZvDeviceInfoData::REASON_SET, payload,
          routingAddress);
}

void CZvFunctionPropArray::readSETGETMessage(const CZvByteStream& payload,
                                             uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SETGET, mSetGetParams, CZvDeviceInfoData::REASON_SETGET, payload,
          routingAddress);
}

void CZvFunctionPropArray::readSet(uint8_t opType, const CZvParameterContainer& list,
                                   CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                                   uint32_t routingAddress) {
  if (!checkCommand(opType, payload, routingAddress, "message is to short")) return;
  const uint8_t pos = payload.getData()[0];
  if (pos == 0) {
    readWholeArray(opType, list, reason, payload, routingAddress);
    return;
  }
  // A position must lie inside both the declared size and the parameter list.
  if (pos > mSize || pos > list.getSize()) {
    answerPositionError(opType, payload, routingAddress);
    return;
  }
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage("reading one element, pos: %hd in function: 0x%x",
                            static_cast<short>(pos), getFunctionID());
  if (readOneElement(opType, list.getParameter(pos - 1u), payload, routingAddress,
                     "error validaiting param: %d for function: 0x%x", false,
                     "param: %d couldn't be read")) {
    // After a one-element Set the event names that element 0-based; the actual size is unchanged.
    reportPositions(reason, routingAddress, pos - 1, kAll);
  }
}

// A whole array may be shorter than declared: its data end on an element
// boundary. Data that end inside an element are a damaged payload, not a
// shorter array.
void CZvFunctionPropArray::readWholeArray(uint8_t opType, const CZvParameterContainer& list,
                                          CZvDeviceInfoData::Reason reason,
                                          const CZvByteStream& payload, uint32_t routingAddress) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  // Element data start after the two position bytes.
  stream.skip(kPositionBytes);
  // limit is the smaller of the list size and the declared size. A list shorter than the declared
  // size caps the array.
  const uint32_t limit = std::min(list.getSize(), static_cast<uint32_t>(mSize));
  std::vector<uint32_t> indexes;
  for (uint32_t i = 0; i < limit; ++i) {
    const uint32_t start = stream.getReadPosition();
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (validateElement(stream, list.getParameter(i), error)) {
      indexes.push_back(i);
      continue;
    }
    // A clean end is one where the data run out exactly at the start of an element. For example,
    // with limit 5 and three complete elements, the array becomes 3 long. Data that end inside
    // element 3 are answered as a parameter error instead.
    if (error == CZvParameterBase::ERROR_END_OF_STREAM && start == payload.getSize()) break;
    traceValidationFailure("error validaiting param: %d in function: 0x%x", false,
                           i + kFirstElementPosition);
    handleParameterError(error, i + kFirstElementPosition, routingAddress, payload, start,
                         stream.getReadPosition(), opType);
    return;
  }
  // Bytes left after the last possible element are a length error, and neither the actual size nor
  // any element changes.
  if (indexes.size() == limit && stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  mActualSize = static_cast<int32_t>(indexes.size());
  CZvTraceScope(kTraceRead)
      .sendFormattedMessage("reading entire array, number of elements: %hd for function: 0x%x",
                            static_cast<short>(mActualSize), getFunctionID());
  // Only the validated indexes are read, so elements past the new size keep their old values.
  readElements(payload, list, indexes, "param: %d couldn't be read");
  reportPositions(reason, routingAddress, kAll, kAll);
}
