/*
 * Reads Set, SetGet, Increment and Decrement each into a single parameter and answers Get. All
 * four commands go through readCommand. It refuses the command when the parameter is null or the
 * OPType is not offered. It then validates the payload, requires every byte to be used, rewinds
 * and reads for real, and finally hands the command to the application through reportCommand. A
 * Get must be empty; it is answered from the cache when the property is automatic and is reported
 * otherwise. The status parameter is kept as the only entry of mStatusParams.
 */
#include "fbkit/fblock/function_prop_single.h"

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropSingle", "readCommand");

}  // namespace

CZvFunctionPropSingle::CZvFunctionPropSingle(uint16_t functionID, CZvParameterBase* statusParam,
                                             CZvParameterBase* setParam,
                                             CZvParameterBase* setGetParam,
                                             CZvParameterBase* incParam, CZvParameterBase* decParam,
                                             uint32_t availableOPTypes)
    : CZvFunctionProperty(functionID, availableOPTypes),
      mSetGetParam(setGetParam),
      mSetParam(setParam),
      mIncParam(incParam),
      mDecParam(decParam) {
  // getStatusParam reads this entry back at index 0.
  mStatusParams.addParameter(statusParam);
}

bool CZvFunctionPropSingle::send(uint8_t opType) {
  return sendReport(opType, 86, "CZvFunctionPropSingle");
}

void CZvFunctionPropSingle::readCommand(uint8_t opType, CZvParameterBase* parameter,
                                        CZvDeviceInfoData::Reason reason,
                                        const CZvByteStream& payload, uint32_t routingAddress) {
  // A null parameter is refused in the same way as an OPType that is not offered.
  if (parameter == nullptr || !isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    handleOpTypeNotAvailable(opType, routingAddress);
    return;
  }
  const CZvTraceScope trace(kTraceRead);
  CZvByteStream stream(payload.getData(), payload.getSize());
  // Validation runs on its own stream over the payload. On failure the Error names parameter 1 and
  // the byte range from 0 to where validation stopped.
  if (!parameter->validateStream(&stream)) {
    const int32_t error = parameter->getError();
    trace.sendFormattedMessage("function: 0x%x, parameter is not valid, reason: %hd",
                               getFunctionID(), static_cast<short>(error));
    handleParameterError(error, 1, routingAddress, payload, 0, stream.getReadPosition(), opType);
    return;
  }
  // Trailing bytes beyond what the parameter accepted are a length Error rather than being
  // ignored.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  // Validation moved the read position forward, so reading must start again from the first byte.
  stream.rewind();
  // When the read fails, nothing is reported and no Error is sent.
  if (!parameter->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) return;
  if (reason == CZvDeviceInfoData::REASON_INCREMENT) {
    trace.sendFormattedMessage(
        "function: 0x%x, parameter is valid, data was read and inc event is created",
        getFunctionID());
  } else if (reason == CZvDeviceInfoData::REASON_DECREMENT) {
    trace.sendFormattedMessage(
        "function: 0x%x, parameter is valid, data was read and dec event is created",
        getFunctionID());
  }
  reportCommand(reason, routingAddress);
}

void CZvFunctionPropSingle::readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_SET, mSetParam, CZvDeviceInfoData::REASON_SET, payload,
              routingAddress);
}

void CZvFunctionPropSingle::readSETGETMessage(const CZvByteStream& payload,
                                              uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_SETGET, mSetGetParam, CZvDeviceInfoData::REASON_SETGET, payload,
              routingAddress);
}

void CZvFunctionPropSingle::readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_INCREMENT, mIncParam, CZvDeviceInfoData::REASON_INCREMENT,
              payload, routingAddress);
}

void CZvFunctionPropSingle::readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_DECREMENT, mDecParam, CZvDeviceInfoData::REASON_DECREMENT,
              payload, routingAddress);
}

void CZvFunctionPropSingle::readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) {
  // The order matters: an OPType that is not offered is refused before the payload length is
  // looked at.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET))) {
    handleOpTypeNotAvailable(ZvMOSTTypes::OPTYPE_GET, routingAddress);
    return;
  }
  if (!payload.isEmpty()) {
    handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
    return;
  }
  // Only an empty, offered Get reaches this point. The automatic path answers from the cache,
  // without involving the application.
  if (isAutomatic()) {
    sendAutoStatusMessage(routingAddress, false);
    return;
  }
  reportCommand(CZvDeviceInfoData::REASON_GET, routingAddress);
}
