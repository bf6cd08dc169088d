/*
 * Device events (activation, deactivation, communication control enabled and disabled) go straight
 * to the matching virtual operations. Every other event is looked up by function ID in the
 * application's two parallel arrays, one of IDs and one of member-function handlers, and the first
 * entry with a non-null handler runs. searchReason is a plain linear search. notAvailable answers
 * a command with an Error sent through the given function.
 */
#include "fbkit/fblock/device_impl_base.h"

#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_base.h"

bool CZvDeviceImplBase::dispatch(const DispatchInfo& info, const CZvDeviceInfoEvent& event) {
  const CZvDeviceInfoData& data = event.getData();
  switch (data.reason) {
    case CZvDeviceInfoData::REASON_DEVICE_ACTIVATED:
      onDeviceActivated(data.fblockKey);
      return true;
    case CZvDeviceInfoData::REASON_DEVICE_DEACTIVATED:
      onDeviceDeactivated(data.fblockKey);
      return true;
    case CZvDeviceInfoData::REASON_COMMCTRL_ENABLE:
      onCommunicationCtrlEnable(data.fblockKey);
      return true;
    case CZvDeviceInfoData::REASON_COMMCTRL_DISABLE:
      onCommunicationCtrlDisable(data.fblockKey);
      return true;
    default:
      break;
  }
  // Without a table only device events can be taken, so every function event gives false instead
  // of reaching a null array.
  if (info.functionIDs == nullptr || info.handlers == nullptr) return false;
  for (uint32_t i = 0; i < info.count; ++i) {
    // An entry with a null handler is skipped, so a later entry with the same function ID can
    // still take the event.
    if (info.functionIDs[i] == data.functionID && info.handlers[i] != nullptr) {
      (this->*info.handlers[i])(event);
      return true;
    }
  }
  return false;
}

uint32_t CZvDeviceImplBase::searchReason(const uint32_t* reasons, uint32_t count, uint32_t reason) {
  // A null array counts as empty, so the result is count, the same as when nothing is found.
  if (reasons == nullptr) return count;
  for (uint32_t i = 0; i < count; ++i) {
    if (reasons[i] == reason) return i;
  }
  return count;
}

void CZvDeviceImplBase::notAvailable(const CZvDeviceInfoEvent& event, CZvFunctionBase& function) {
  // The function carries the answer: its error code and the requester's routing address from the
  // event are set first, then it sends an Error.
  function.setErrorCode(ZvMOSTTypes::ERROR_NOT_AVAILABLE);
  function.setRoutingAddress(event.getData().routingAddress);
  function.send(ZvMOSTTypes::OPTYPE_ERROR);
}
