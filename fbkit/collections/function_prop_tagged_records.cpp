/*
 * Checks whether a tagged-record collection's automatic Status may go out. When it may not, it
 * sends what answers instead. It also posts a Status payload to a single routing address, rejects
 * op types the collection does not take, and turns an accepted Set or SetGet into a device-info
 * event for the application. mayPostAutoStatus is the check a caller runs before building a
 * payload for postAutoStatus. Both rely on the device: without one, the check asserts and the post
 * does nothing.
 */
#include "fbkit/collections/function_prop_tagged_records.h"

#include "fbkit/client/most_types.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

bool CZvFunctionPropTaggedRecords::mayPostAutoStatus(const tAutoStatusForm& form,
                                                     uint32_t routingAddress, bool isGet,
                                                     uint16_t tag, uint8_t posY, bool dataValid,
                                                     bool tagKnown, bool* answer) {
  *answer = false;
  if (getDevice() == nullptr) {
    doCheapAssert(form.assertLine, form.assertFile);
    return false;
  }
  const CZvTraceScope trace(form.trace);
  // A pending error holds back any automatic Status except a Get's. The error itself is sent
  // instead, and *answer becomes true.
  if (isErrorSet() && !isGet) {
    trace.sendFormattedMessage("function: 0x%x, initial error for autostatus was send",
                               getFunctionID());
    handleError(getErrorCode(), getErrorInfo(), routingAddress);
    *answer = true;
    return false;
  }
  // Before the collection has sent any Status, only a Get is answered, with
  // REASON_ERROR_AUTOSTATUS. A notification stays silent.
  if (!dataValid) {
    if (isGet) handleInternalError(CZvDeviceInfoData::REASON_ERROR_AUTOSTATUS, routingAddress);
    return false;
  }
  // In auto error mode the sender gets ERROR_PARAMETER_WRONG with the tag info at once. Otherwise
  // the error is recorded as function-specific, and the application is told through
  // REASON_ERROR_INTERNAL.
  if (!tagKnown) {
    CZvByteStream info = ZvDynArray::tagInfo(ZvDynArray::kPositionTag, tag);
    if (isAutoError()) {
      handleError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, routingAddress);
    } else {
      // Keeps only the first byte, the position tag, for collections whose recorded info does not
      // name the tag.
      if (!form.recordedInfoNamesTag) info.resize(1);
      setRecordedError(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, info);
      handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
    }
    return false;
  }
  trace.sendFormattedMessage(
      "function: 0x%x, autostatus is send to device context: 0x%x, tag: 0x%x, posY: %hu",
      getFunctionID(), routingAddress, tag, static_cast<unsigned short>(posY));
  return true;
}

// The op type is turned into its bit before the lookup. On a miss, the sender has already been
// answered by handleOpTypeNotAvailable.
bool CZvFunctionPropTaggedRecords::takesOpType(uint8_t opType, uint32_t routingAddress) {
  if (isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) return true;
  handleOpTypeNotAvailable(opType, routingAddress);
  return false;
}

void CZvFunctionPropTaggedRecords::reportSet(const tSetCommand& command, int32_t posX,
                                             int32_t posY) {
  // The event reason follows the op type: SETGET maps to REASON_SETGET, and any other op type maps
  // to REASON_SET.
  CZvDeviceInfoData event =
      makeEvent(command.opType == ZvMOSTTypes::OPTYPE_SETGET ? CZvDeviceInfoData::REASON_SETGET
                                                             : CZvDeviceInfoData::REASON_SET,
                command.routingAddress);
  event.posX = posX;
  event.posY = posY;
  // Stored on the function so the application's answer to this event goes back to the command's
  // sender.
  setRoutingAddress(command.routingAddress);
  sendDeviceInfoEvents(event);
}

void CZvFunctionPropTaggedRecords::postAutoStatus(uint32_t routingAddress,
                                                  const CZvByteStream& payload) {
  CZvDeviceBase* device = getDevice();
  // Without a device there is no instance or return address, so nothing is posted.
  if (device == nullptr) return;
  // The Status is posted to one device ID, so the broadcast flag is cleared before posting.
  setReceivedAsBroadcast(false);
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), ZvMOSTTypes::OPTYPE_STATUS,
         payload, device->getReturnAdressId(routingAddress), getTransmissionType(), getTxControl(),
         false);
}
