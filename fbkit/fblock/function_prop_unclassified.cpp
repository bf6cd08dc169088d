/*
 * Reads each command into its own free list of parameters. readCommand first validates every
 * parameter of the list in order against one stream and stops at the first failure. It then
 * rejects leftover bytes, rewinds, reads each parameter and reports the command. A Get is answered
 * from the cache only when the property is automatic, the Get list is empty and Get is offered;
 * otherwise it is read like any other command.
 */
#include "fbkit/fblock/function_prop_unclassified.h"

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropUnclassified", "readCommand");

}  // namespace

CZvFunctionPropUnclassified::CZvFunctionPropUnclassified(uint16_t functionID,
                                                         uint32_t availableOPTypes)
    : CZvFunctionProperty(functionID, availableOPTypes) {}

bool CZvFunctionPropUnclassified::send(uint8_t opType) {
  return sendReport(opType, 85, "CZvFunctionPropUnclassified");
}

void CZvFunctionPropUnclassified::readCommand(uint8_t opType, const CZvParameterContainer& params,
                                              CZvDeviceInfoData::Reason reason,
                                              const CZvByteStream& payload,
                                              uint32_t routingAddress) {
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    handleOpTypeNotAvailable(opType, routingAddress);
    return;
  }
  const CZvTraceScope trace(kTraceRead);
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint32_t number = 0;
  // number counts the parameters from 1, so that Errors and traces name them by their position in
  // the message.
  for (CZvParameterBase* parameter : params) {
    ++number;
    const uint32_t start = stream.getReadPosition();
    // A null entry counts as a validation failure and is reported with ERROR_NO_STREAM.
    if (parameter == nullptr || !parameter->validateStream(&stream)) {
      trace.sendFormattedMessage("function: 0x%x, error validating param: %d", getFunctionID(),
                                 static_cast<int>(number));
      const int32_t error =
          parameter != nullptr ? parameter->getError() : CZvParameterBase::ERROR_NO_STREAM;
      handleParameterError(error, number, routingAddress, payload, start, stream.getReadPosition(),
                           opType);
      return;
    }
  }
  // With an empty list, this check means the payload must itself be empty.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return;
  }
  stream.rewind();
  number = 0;
  // Every entry is non-null here, because the first pass returns on null. A failed read is only
  // traced, and the command is still reported.
  for (CZvParameterBase* parameter : params) {
    ++number;
    if (!parameter->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) {
      trace.sendFormattedWarning("param: %d couldn't be read", static_cast<int>(number));
    }
  }
  reportCommand(reason, routingAddress);
}

void CZvFunctionPropUnclassified::readSETMessage(const CZvByteStream& payload,
                                                 uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_SET, mSetParams, CZvDeviceInfoData::REASON_SET, payload,
              routingAddress);
}

void CZvFunctionPropUnclassified::readSETGETMessage(const CZvByteStream& payload,
                                                    uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_SETGET, mSetGetParams, CZvDeviceInfoData::REASON_SETGET, payload,
              routingAddress);
}

void CZvFunctionPropUnclassified::readINCMessage(const CZvByteStream& payload,
                                                 uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_INCREMENT, mIncParams, CZvDeviceInfoData::REASON_INCREMENT,
              payload, routingAddress);
}

void CZvFunctionPropUnclassified::readDECMessage(const CZvByteStream& payload,
                                                 uint32_t routingAddress) {
  readCommand(ZvMOSTTypes::OPTYPE_DECREMENT, mDecParams, CZvDeviceInfoData::REASON_DECREMENT,
              payload, routingAddress);
}

void CZvFunctionPropUnclassified::readGETMessage(const CZvByteStream& payload,
                                                 uint32_t routingAddress) {
  // All three conditions are required. For example, a Get that is not offered falls through to
  // readCommand, which refuses it.
  if (isAutomatic() && mGetParams.isEmpty() &&
      isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET))) {
    if (!payload.isEmpty()) {
      handleErrorLength(routingAddress, ZvMOSTTypes::OPTYPE_GET, &payload);
      return;
    }
    sendAutoStatusMessage(routingAddress, false);
    return;
  }
  // Gets with parameters, and Gets of non-automatic properties, are validated, read and reported
  // like Set.
  readCommand(ZvMOSTTypes::OPTYPE_GET, mGetParams, CZvDeviceInfoData::REASON_GET, payload,
              routingAddress);
}
