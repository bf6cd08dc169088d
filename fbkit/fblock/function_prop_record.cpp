/*
 * Handles commands for a property whose value is a record of mSize elements, in which the first
 * position byte names one element (1-based) or, as 0, the whole record. Get, Set and SetGet check
 * that byte against mSize. Set and SetGet share readSet, which reads either one element's
 * parameter or, for the whole record, validates every parameter in order before reading any of
 * them, and then reports positions to the observers. The overrides collectPart,
 * isOutsideForAutoStatus and eventPositions turn the position byte into list indexes, an Error and
 * event coordinates for the base class; pos2 is ignored throughout.
 */
#include "fbkit/fblock/function_prop_record.h"

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropRecord", "readSETMessage");

}  // namespace

CZvFunctionPropRecord::CZvFunctionPropRecord(uint16_t functionID, uint8_t size,
                                             uint32_t availableOPTypes)
    : CZvFunctionPropPositional(functionID, availableOPTypes), mSize(size) {}

// Returns false without sending when toPositionByte rejects pos; the second position byte always
// goes out as 0.
bool CZvFunctionPropRecord::send(uint8_t opType, int32_t pos) {
  uint8_t byte = 0;
  if (!toPositionByte(pos, byte)) return false;
  return sendPart(opType, byte, 0, __LINE__, "CZvFunctionPropRecord");
}

// Appends to indexes without clearing them. For example, with listSize 4, pos1 0 adds 0, 1, 2 and
// 3, pos1 3 adds 2, and pos1 5 adds nothing.
void CZvFunctionPropRecord::collectPart(uint32_t listSize, uint8_t pos1, uint8_t /*pos2*/,
                                        std::vector<uint32_t>& indexes) const {
  if (pos1 == 0) {
    for (uint32_t i = 0; i < listSize; ++i) indexes.push_back(i);
  } else if (pos1 <= listSize) {
    indexes.push_back(pos1 - 1u);
  }
}

bool CZvFunctionPropRecord::isOutsideForAutoStatus(uint8_t pos1, uint8_t /*pos2*/, uint8_t& code,
                                                   CZvByteStream& info) const {
  // pos1 0 (the whole record) always passes; only an element number past mSize is refused.
  if (pos1 <= mSize) return false;
  code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
  // The Error info names the first position byte as the wrong parameter and carries the value that
  // was received.
  info.writeU8(ZvMOSTTypes::kFirstParameterPosition);
  info.writeU8(pos1);
  return true;
}

void CZvFunctionPropRecord::eventPositions(uint8_t pos1, uint8_t /*pos2*/, int32_t& posX,
                                           int32_t& posY) const {
  posX = kAll;
  // The element becomes 0-based, so pos1 3 gives posY 2 and pos1 0 gives -1.
  posY = static_cast<int32_t>(pos1) - 1;
}

const char* CZvFunctionPropRecord::incrementTrace() const {
  return "function: 0x%x, inc parameter was read, increment event is created";
}

const char* CZvFunctionPropRecord::decrementTrace() const {
  return "function: 0x%x, dec parameter was read, decrement event is created";
}

void CZvFunctionPropRecord::readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  if (!checkCommand(ZvMOSTTypes::OPTYPE_GET, payload, routingAddress, "message is to short"))
    return;
  // After the command check, the payload must be exactly the position bytes; any other length is
  // answered with a length Error.
  if (payload.getSize() != kPositionBytes) {
    handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  const uint8_t element = payload.getData()[0];
  // Automatic properties answer from the cache before the range check below, which is therefore
  // never reached for them.
  if (isAutomatic()) {
    // Byte 1 means nothing to a record; its Status carries 0 there.
    sendAutoStatusMessage(routingAddress, true, element, 0);
    return;
  }
  // Element 0 passes, and the whole record is reported.
  if (element > mSize) {
    CZvByteStream info;
    info.writeU8(ZvMOSTTypes::kFirstParameterPosition);
    info.writeU8(element);
    handleCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, routingAddress,
                       ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  // For example, element 3 is reported as posY 2, and element 0 as -1.
  reportPositions(CZvDeviceInfoData::REASON_GET, routingAddress, kAll,
                  static_cast<int32_t>(element) - 1);
}

void CZvFunctionPropRecord::readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SET, mSetParams, CZvDeviceInfoData::REASON_SET, payload,
          routingAddress);
}

void CZvFunctionPropRecord::readSETGETMessage(const CZvByteStream& payload,
                                              uint32_t routingAddress) {
  readSet(ZvMOSTTypes::OPTYPE_SETGET, mSetGetParams, CZvDeviceInfoData::REASON_SETGET, payload,
          routingAddress);
}

void CZvFunctionPropRecord::readSet(uint8_t opType, const CZvParameterContainer& list,
                                    CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                                    uint32_t routingAddress) {
  if (!checkCommand(opType, payload, routingAddress, "message is to short")) return;
  const uint8_t element = payload.getData()[0];
  // Checking against the list's size as well keeps getParameter(element - 1) in range when the
  // list holds fewer parameters than mSize.
  if (element > mSize || element > list.getSize()) {
    answerPositionError(opType, payload, routingAddress);
    return;
  }
  if (element != 0) {
    // The single-element path: positions are reported only when readOneElement succeeds; on
    // failure nothing is reported here.
    if (readOneElement(opType, list.getParameter(element - 1u), payload, routingAddress,
                       "function: 0x%x, error validating param %d", true,
                       "error reading param: %d")) {
      reportPositions(reason, routingAddress, kAll, element - 1);
    }
    return;
  }
  // Whole record: a separate stream skips the position bytes, and every parameter is validated in
  // order before any is read, so a failure at element i reads none of them.
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  for (uint32_t i = 0; i < list.getSize(); ++i) {
    const uint32_t start = stream.getReadPosition();
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (!validateElement(stream, list.getParameter(i), error)) {
      traceValidationFailure("function: 0x%x, error validating param %d", true,
                             i + kFirstElementPosition);
      // The Error names element i by its 1-based position and covers the bytes from where that
      // element started to where validation stopped.
      handleParameterError(error, i + kFirstElementPosition, routingAddress, payload, start,
                           stream.getReadPosition(), opType);
      return;
    }
    indexes.push_back(i);
  }
  // Bytes left over after the last parameter make the whole command a length Error.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  // Reading parses the original payload again for the collected indexes, because the validation
  // pass above has already consumed its own stream.
  readElements(payload, list, indexes, "error reading param: %d");
  reportPositions(reason, routingAddress, kAll, kAll);
}
