/*
 * Implements the FBlock-side base of a property: incoming messages, notification requests and
 * application reports all pass through it. readFromMessage filters out returned Errors and failed
 * transmissions before dispatching the five commands to the handlers of each property kind. Two
 * listener lists are kept. mListeners holds routing addresses registered through Notification or
 * addNotificationListener. mImplicitListeners holds device IDs that get every report unless
 * CZvMOSTImplicitFilter has disabled them for this FBlock key and function. sendReport builds the
 * Status from mStatusParams, marks the cache valid and clears the initial error; later
 * Notification.Set requests are answered by sendAutoStatusMessage.
 */
#include "fbkit/fblock/function_property.h"

#include <algorithm>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/implicit_filter.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/most_base_classes.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// One trace scope per entry point; kTraceRead also serves handleTransmissionFailure, which
// readFromMessage calls.
const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionProperty", "readFromMessage");
const CZvTraceScopeDef kTraceNotification("framework_comm_most_CZvFunctionProperty",
                                          "readNotification");
const CZvTraceScopeDef kTraceAuto("framework_comm_most_CZvFunctionProperty",
                                  "sendAutoStatusMessage");
const CZvTraceScopeDef kTraceNotified("framework_comm_most_CZvFunctionProperty",
                                      "sendMessageToNotified");
const CZvTraceScopeDef kTraceListener("framework_comm_most_CZvFunctionProperty",
                                      "addNotificationListener");
const CZvTraceScopeDef kTraceNetOff("framework_comm_most_CZvFunctionProperty", "netOff");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvFunctionProperty", "send");

}  // namespace

CZvFunctionProperty::CZvFunctionProperty(uint16_t functionID, uint32_t availableOPTypes)
    : CZvFunctionBase(functionID, availableOPTypes),
      mOwnTimerHandling(new CZvMOSTDeviceTimerHandling(*this)) {
  // The constructor registers its own timer handling with the base, so getTimerHandling() is
  // non-null and failed reports can be retried.
  setTimerHandling(mOwnTimerHandling.get());
}

// The pointer is taken back from the base in the body, because mOwnTimerHandling is destroyed
// before the base destructor runs.
CZvFunctionProperty::~CZvFunctionProperty() { setTimerHandling(nullptr); }

// ---- commands -------------------------------------------------------------------

bool CZvFunctionProperty::readFromMessage(const CZvMOSTMessageData& message,
                                          uint32_t routingAddress) {
  checkThread();
  // The device's InstAny-received state is copied before any handler runs, so the handlers see it
  // for this message.
  if (CZvDeviceBase* device = getDevice()) setInstAnyReceived(device->getInstAnyReceived());
  const uint8_t opType = ZvMOSTMessageView::opType(message);
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error of this function came back undeliverable.
    sendDeviceInfoEvents(
        makeEvent(CZvDeviceInfoData::REASON_ERROR_TRANSMISSION_CONTROL, routingAddress));
    // The returned Error is handled in full here: an event, a recorded local transmission failure
    // and an internal error, in that order. It returns true so no command handler sees it.
    setRecordedError(ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE, CZvByteStream());
    handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
    return true;
  }
  // The status is recorded before the failure check, so failed transmissions are recorded as well.
  recordTransmissionStatus(ti, message.transmissionType);
  if (ZvMOSTTypes::isTransmissionFailure(ti)) {
    handleTransmissionFailure(message, routingAddress);
    return true;
  }
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  // Each of the five commands goes to a pure virtual handler of the concrete property kind and
  // counts as handled.
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_SET:
      readSETMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_GET:
      readGETMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_SETGET:
      readSETGETMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_INCREMENT:
      readINCMessage(payload, routingAddress);
      return true;
    case ZvMOSTTypes::OPTYPE_DECREMENT:
      readDECMessage(payload, routingAddress);
      return true;
    default:
      break;
  }
  // Ack commands are handed to handleErrorAck and other commands to handleOpTypeNotAvailable. Both
  // cases, and anything else, still return false.
  if (ZvMOSTTypes::isAckCommand(opType)) {
    handleErrorAck(opType, payload, routingAddress);
  } else if (ZvMOSTTypes::isCommand(opType)) {
    handleOpTypeNotAvailable(opType, routingAddress);
  }
  // A report that is no failure of ours is nobody's command: answering it
  // with an error could start an endless exchange between two FBlocks.
  return false;
}

void CZvFunctionProperty::handleTransmissionFailure(const CZvMOSTMessageData& message,
                                                    uint32_t routingAddress) {
  const int32_t ti = ZvMOSTMessageView::transmissionInfo(message);
  const CZvTraceScope trace(kTraceRead);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("transmission status event is send for function: 0x%x, reason: 0x%x",
                               getFunctionID(), static_cast<unsigned>(ti));
  }
  // NO_RECEIVER drops the address from this property first. It then drops it from every property
  // of the device, if there is one.
  if (ti == DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER) {
    // The listener is gone for good: it leaves every property of the device.
    removeListener(routingAddress);
    if (CZvDeviceBase* device = getDevice()) device->clearAllPropertyNotifications(routingAddress);
  }
  if (getTimerHandling() != nullptr) {
    // A local copy goes to the retry check, so the caller's message stays as it was. When the
    // check takes over (returns true), no event and no error are reported.
    CZvMOSTMessageData copy = message;
    if (getTimerHandling()->checkTransmissionRetry(copy)) return;
  }
  // The event goes out for every failure that is not retried. Only failures counted as errors also
  // record the local failure and raise an internal error.
  sendDeviceInfoEvents(
      makeEvent(CZvDeviceInfoData::REASON_ERROR_TRANSMISSION_CONTROL, routingAddress));
  if (ZvMOSTTypes::isTransmissionFailureError(ti)) {
    setRecordedError(ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE, CZvByteStream());
    handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
  }
}

void CZvFunctionProperty::reportCommand(CZvDeviceInfoData::Reason reason, uint32_t routingAddress) {
  // The requester is stored before the observers get the event.
  setRoutingAddress(routingAddress);
  sendDeviceInfoEvents(makeEvent(reason, routingAddress));
}

bool CZvFunctionProperty::checkParamsInOpType(const CZvParameterContainer& container) const {
  // An empty container passes. A null entry fails, and the first invalid parameter ends the check.
  for (const CZvParameterBase* parameter : container) {
    if (parameter == nullptr || !parameter->validateData()) return false;
  }
  return true;
}

// ---- notification ------------------------------------------------------------------

bool CZvFunctionProperty::readNotification(uint8_t control, uint32_t routingAddress) {
  checkThread();
  const CZvTraceScope trace(kTraceNotification);
  if (!mNotifiable) {
    trace.sendFormattedWarning(
        "CZvFunctionProperty::readNotification() not notifiable (function 0x%x)", getFunctionID());
    // The Error is sent only when the property has a device; without one the request is just
    // refused with false.
    if (CZvDeviceBase* device = getDevice()) {
      CZvByteStream payload;
      // Parameter wrong, at no particular position (0): the request named a
      // function that takes no listeners.
      payload.writeU8(ZvMOSTTypes::ERROR_PARAMETER_WRONG);
      payload.writeU8(0);
      postFrom(ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::getDeviceId(routingAddress),
               device->getInstID(), ZvMOSTTypes::OPTYPE_ERROR, payload,
               device->getReturnAdressId(routingAddress), DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
               DSYSMOSTTypes::TX_CONTROL_NONE, false);
    }
    return false;
  }
  const uint16_t deviceID = ZvMOSTTypes::getDeviceId(routingAddress);
  // Without a device the filter key is 0.
  const uint16_t fblockKey = getDevice() != nullptr ? getDevice()->getFBlockKey() : 0;
  if (control == ZvMOSTTypes::NOTIFICATION_SET_ALL ||
      control == ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS) {
    // Without automatic handling the application alone decides. The listener lists stay untouched
    // and only the event goes out.
    if (!mAutomatic) {
      trace.sendFormattedMessage(
          "CZvFunctionProperty::readNotification() reading notification own handling receiving "
          "REASON_NOTIFICATION for function: 0x%x",
          getFunctionID());
      sendDeviceInfoEvents(makeEvent(CZvDeviceInfoData::REASON_SET_NOTIFICATION, routingAddress));
      return true;
    }
    trace.sendFormattedMessage(
        "CZvFunctionProperty::readNotification() reading notification with autostatus for function "
        "0x%x",
        getFunctionID());
    // The same routing address is never stored twice, but a repeated Set still gets a fresh Status
    // below.
    const bool appended =
        std::find(mListeners.begin(), mListeners.end(), routingAddress) == mListeners.end();
    if (appended) {
      mListeners.push_back(routingAddress);
      // A device that registers explicitly for this function is taken out of implicit delivery.
      // sendMessageToNotified skips filtered implicit devices, so such a device receives each
      // report once.
      if (control == ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS && isImplicitListener(deviceID)) {
        CZvMOSTImplicitFilter::disableImplicitNotification(fblockKey, getFunctionID(), deviceID);
      }
    }
    // A missing Status (incomplete cache) is only traced; the request still counts as handled.
    if (!sendAutoStatusMessage(routingAddress, false)) {
      trace.sendFormattedMessage("no auto status for function: 0x%x available", getFunctionID());
    }
    if (mInformApplication) {
      sendDeviceInfoEvents(makeEvent(CZvDeviceInfoData::REASON_SET_NOTIFICATION, routingAddress));
    }
  } else if (control == ZvMOSTTypes::NOTIFICATION_CLEAR_ALL ||
             control == ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS) {
    if (!mAutomatic) {
      sendDeviceInfoEvents(
          makeEvent(CZvDeviceInfoData::REASON_DELETE_NOTIFICATION, routingAddress));
      return true;
    }
    trace.sendFormattedMessage("notification was cleared for function: 0x%x", getFunctionID());
    removeListener(routingAddress);
    // Clearing disables implicit delivery for an implicit device even when it had no explicit
    // entry to remove.
    if (isImplicitListener(deviceID)) {
      CZvMOSTImplicitFilter::disableImplicitNotification(fblockKey, getFunctionID(), deviceID);
    }
    if (mInformApplication) {
      sendDeviceInfoEvents(
          makeEvent(CZvDeviceInfoData::REASON_DELETE_NOTIFICATION, routingAddress));
    }
  }
  // Control values other than Set/Clear are ignored and still return true.
  return true;
}

bool CZvFunctionProperty::readNotificationGet(uint32_t routingAddress) {
  checkThread();
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionProperty");
    return false;
  }
  const uint16_t own = device->getOwnDeviceId();
  CZvByteStream payload;
  // The payload is the function ID followed by one big-endian device ID per listener, leaving out
  // the own device. Example: function 0x0101, listener on device 0x0180, unfiltered implicit
  // 0x0200 give 01 01 01 80 02 00.
  payload.writeU16BE(getFunctionID());
  for (uint32_t listener : mListeners) {
    const uint16_t id = ZvMOSTTypes::getDeviceId(listener);
    if (id != own) payload.writeU16BE(id);
  }
  for (uint16_t id : mImplicitListeners) {
    if (id != own && !isFilteredImplicit(id)) payload.writeU16BE(id);
  }
  setReceivedAsBroadcast(false);
  postFrom(ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::getDeviceId(routingAddress),
           device->getInstID(), ZvMOSTTypes::OPTYPE_STATUS, payload,
           device->getReturnAdressId(routingAddress), DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
           DSYSMOSTTypes::TX_CONTROL_NONE, false);
  // The Status is sent whether or not the property is notifiable; the result only reports
  // notifiability.
  return mNotifiable;
}

bool CZvFunctionProperty::isImplicitListener(uint16_t deviceID) const {
  return std::find(mImplicitListeners.begin(), mImplicitListeners.end(), deviceID) !=
         mImplicitListeners.end();
}

bool CZvFunctionProperty::isFilteredImplicit(uint16_t deviceID) const {
  const uint16_t fblockKey = getDevice() != nullptr ? getDevice()->getFBlockKey() : 0;
  return CZvMOSTImplicitFilter::isDisabled(fblockKey, getFunctionID(), deviceID);
}

bool CZvFunctionProperty::isInNotificationMatrix(uint16_t deviceID) const {
  // An explicit listener matches by device ID whatever its routing address. An implicit one counts
  // only while not filtered.
  for (uint32_t listener : mListeners) {
    if (ZvMOSTTypes::getDeviceId(listener) == deviceID) return true;
  }
  return isImplicitListener(deviceID) && !isFilteredImplicit(deviceID);
}

bool CZvFunctionProperty::addNotificationListener(uint32_t routingAddress) {
  checkThread();
  // Unlike Notification.Set, this neither touches the implicit filter nor sends an event.
  if (std::find(mListeners.begin(), mListeners.end(), routingAddress) == mListeners.end()) {
    mListeners.push_back(routingAddress);
  }
  const CZvTraceScope trace(kTraceListener);
  trace.sendFormattedMessage(
      "notification listener was added manually, autostatus is send for function: 0x%x",
      getFunctionID());
  if (!sendAutoStatusMessage(routingAddress, false)) {
    trace.sendFormattedMessage("autostatus can not be send for function: 0x%x", getFunctionID());
    // The listener stays registered even when no Status could be sent.
    return false;
  }
  return true;
}

bool CZvFunctionProperty::removeListener(uint32_t routingAddress) {
  // Only the first match is erased. The add paths keep addresses unique, so that is the only one.
  auto it = std::find(mListeners.begin(), mListeners.end(), routingAddress);
  if (it == mListeners.end()) return false;
  mListeners.erase(it);
  return true;
}

bool CZvFunctionProperty::deleteNotificationListener(uint32_t routingAddress) {
  return removeListener(routingAddress);
}

void CZvFunctionProperty::clearListener(uint32_t routingAddress) { removeListener(routingAddress); }

void CZvFunctionProperty::clearListeners() { mListeners.clear(); }

bool CZvFunctionProperty::addImplicitListener(uint16_t deviceID) {
  // Duplicates are refused, and the device is told of the change only when a device was really
  // added. Removal tells it nothing.
  if (isImplicitListener(deviceID)) return false;
  mImplicitListeners.push_back(deviceID);
  if (CZvDeviceBase* device = getDevice()) device->notifyMostCommunicationState();
  return true;
}

bool CZvFunctionProperty::removeImplicitListener(uint16_t deviceID) {
  auto it = std::find(mImplicitListeners.begin(), mImplicitListeners.end(), deviceID);
  if (it == mImplicitListeners.end()) return false;
  mImplicitListeners.erase(it);
  return true;
}

int64_t CZvFunctionProperty::getListener(uint32_t index) const {
  // The int64 result holds every uint32 address as well as -1. Example: with two listeners, index
  // 2 gives -1.
  return index < mListeners.size() ? static_cast<int64_t>(mListeners[index]) : -1;
}

void CZvFunctionProperty::netOff(int32_t request, uint16_t /*devCtrl*/, uint16_t devID) {
  CZvTraceScope(kTraceNetOff)
      .sendFormattedMessage("netoff: listeners of function: 0x%x are cleared", getFunctionID());
  const bool external = request == DSYSMOSTServer::CLEANUP_EXTERNAL;
  // The loop runs backwards so erasing index i never shifts an element not yet visited. Implicit
  // listeners are left alone.
  for (size_t i = mListeners.size(); i-- > 0;) {
    const uint16_t id = ZvMOSTTypes::getDeviceId(mListeners[i]);
    // An external cleanup removes listeners on every external device. Otherwise only listeners
    // whose device ID equals devID are removed.
    if (external ? ZvMostBaseClasses::isExternal(id) : id == devID) {
      mListeners.erase(mListeners.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// ---- automatic Status -----------------------------------------------------------

bool CZvFunctionProperty::checkCacheForAutoStatus() {
  bool complete = true;
  // Every status parameter needs an initialized cache. A null entry makes the cache invalid, and
  // an empty container makes it valid.
  for (const CZvParameterBase* parameter : mStatusParams) {
    if (parameter == nullptr || !parameter->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED)) {
      complete = false;
      break;
    }
  }
  mStatusCacheValid = complete;
  return complete;
}

bool CZvFunctionProperty::sendAutoStatusMessage(uint32_t routingAddress, bool eventIfNoCache) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionProperty");
    return false;
  }
  const CZvTraceScope trace(kTraceAuto);
  // A set initial error takes precedence and is sent as Error, unless eventIfNoCache is given.
  // Then the Status path is tried instead.
  if (isErrorSet() && !eventIfNoCache) {
    if (trace.isMessageEnabled()) {
      trace.sendFormattedMessage("initial error for autostatus was send for function 0x%x",
                                 getFunctionID());
    }
    handleError(getErrorCode(), getErrorInfo(), routingAddress);
    return true;
  }
  // With no valid cache, nothing is sent. With eventIfNoCache the observers get
  // REASON_ERROR_AUTOSTATUS.
  if (!mStatusCacheValid) {
    if (eventIfNoCache)
      handleInternalError(CZvDeviceInfoData::REASON_ERROR_AUTOSTATUS, routingAddress);
    return false;
  }
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("autostatus is send to device context: 0x%x for function: 0x%x",
                               routingAddress, getFunctionID());
  }
  CZvByteStream payload;
  int number = 0;
  for (CZvParameterBase* parameter : mStatusParams) {
    // Parameters are counted from 1 in warnings. A parameter that fails to write is skipped and
    // the Status still goes out; if the third fails, "error writing param: 3" is traced.
    ++number;
    if (parameter == nullptr ||
        !parameter->writeToStream(&payload, CZvParameterBase::OPTYPE_NONE)) {
      trace.sendFormattedWarning("error writing param: %d", number);
    }
  }
  setReceivedAsBroadcast(false);
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), ZvMOSTTypes::OPTYPE_STATUS,
         payload, device->getReturnAdressId(routingAddress), getTransmissionType(), getTxControl(),
         false);
  return true;
}

void CZvFunctionProperty::sendAutoStatusToImplicit() {
  // The loop runs over a copy, so it stays valid even if the list changes while sending. Each
  // device is addressed with routing part 0.
  const std::vector<uint16_t> implicit = mImplicitListeners;
  for (uint16_t deviceID : implicit) {
    sendAutoStatusMessage(ZvMOSTTypes::createRoutingAddress(deviceID, 0), false);
  }
}

bool CZvFunctionProperty::areParametersModified(const CZvParameterContainer& container) const {
  // Null entries are skipped. An empty container counts as unmodified.
  for (const CZvParameterBase* parameter : container) {
    if (parameter != nullptr && parameter->hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED))
      return true;
  }
  return false;
}

bool CZvFunctionProperty::areParametersModified(const CZvParameterContainer& container,
                                                uint16_t /*pos1*/, uint16_t /*pos2*/) const {
  // The positions are ignored; any changed parameter counts.
  return areParametersModified(container);
}

// After a Status every status parameter's change has been told.
void CZvFunctionProperty::resetStatusParamModification() {
  for (CZvParameterBase* parameter : mStatusParams) {
    // Null entries are skipped, and the property-wide modified flag is cleared as well.
    if (parameter != nullptr) parameter->clearCacheChanged();
  }
  mStatusModified = false;
}

void CZvFunctionProperty::resetStatusParamModification(uint16_t, uint16_t) {
  resetStatusParamModification();
}

bool CZvFunctionProperty::isStatusModified(const CZvByteStream& status) const {
  // Until the listeners have received a first Status, every Status counts as modified. After that
  // the comparison is byte by byte.
  return !mNotifiedStatusValid || status != mNotifiedStatus;
}

// ---- sending ----------------------------------------------------------------------

void CZvFunctionProperty::sendMessageToNotified(const CZvByteStream& payload, uint8_t opType) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(527, "CZvFunctionProperty");
    return;
  }
  const CZvTraceScope trace(kTraceNotified);
  const bool traced = trace.isMessageEnabled();
  if (traced) {
    trace.sendFormattedMessage(
        "message to notified is send for function: 0x%x, number of consumers: %d", getFunctionID(),
        static_cast<int>(mListeners.size()));
  }
  // At least two recipients open a bundle, filtered implicit ones included. When a bundle is
  // already active, the outer caller flushes it instead.
  const bool bundle =
      mListeners.size() + mImplicitListeners.size() >= 2 && !device->isMsgBundlingActive();
  if (bundle) device->startMOSTMessages();
  for (uint32_t listener : mListeners) {
    postTo(ZvMOSTTypes::getDeviceId(listener), device->getInstID(), opType, payload,
           device->getReturnAdressId(listener), getTransmissionType(), getTxControl(), true);
    if (traced) {
      trace.sendFormattedMessage("message is send to device context:0x%x for function: 0x%x",
                                 listener, getFunctionID());
    }
  }
  for (uint16_t deviceID : mImplicitListeners) {
    if (isFilteredImplicit(deviceID)) continue;
    // Implicit listeners are addressed by device ID with return address 0, unlike explicit ones.
    postTo(deviceID, device->getInstID(), opType, payload, 0, getTransmissionType(), getTxControl(),
           true);
    if (traced) {
      trace.sendFormattedMessage(
          "implicit notification: message is send to device context:0x%x for function: 0x%x",
          deviceID, getFunctionID());
    }
  }
  if (bundle) device->flushMOSTMessages();
}

void CZvFunctionProperty::sendErrorToNotified(uint8_t code, const CZvByteStream& info,
                                              bool implicitOnly) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionProperty");
    return;
  }
  CZvByteStream payload;
  payload.writeU8(code);
  // The error info is appended only for codes that carry it.
  if (ZvMOSTTypes::withErrorInfo(code)) payload.write(info.getData(), info.getSize());
  const CZvTraceScope trace(kTraceNotified);
  trace.sendFormattedMessage(
      "error to notified is send for function: 0x%x, number of consumers: %d", getFunctionID(),
      static_cast<int>(mListeners.size()));
  // With implicitOnly the explicit listeners count for nothing. Example: three explicit and one
  // implicit listener give a count of 1, so no bundle is opened.
  const size_t count = (implicitOnly ? 0 : mListeners.size()) + mImplicitListeners.size();
  const bool bundle = count >= 2 && !device->isMsgBundlingActive();
  if (bundle) device->startMOSTMessages();
  if (!implicitOnly) {
    for (uint32_t listener : mListeners) {
      postTo(ZvMOSTTypes::getDeviceId(listener), device->getInstID(), ZvMOSTTypes::OPTYPE_ERROR,
             payload, device->getReturnAdressId(listener), getTransmissionType(), getTxControl(),
             true);
    }
  }
  for (uint16_t deviceID : mImplicitListeners) {
    if (isFilteredImplicit(deviceID)) continue;
    postTo(deviceID, device->getInstID(), ZvMOSTTypes::OPTYPE_ERROR, payload, 0,
           getTransmissionType(), getTxControl(), true);
  }
  if (bundle) device->flushMOSTMessages();
}

bool CZvFunctionProperty::sendReport(uint8_t opType, int line, const char* file) {
  checkThread();
  const bool broadcast = isBroadcastSend();
  // A broadcast is refused outright while communication is not ok.
  if (broadcast && !isCommunicationOk()) return false;
  if (opType == ZvMOSTTypes::OPTYPE_STATUS) {
    if (!checkParamsInOpType(mStatusParams) ||
        !isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) {
      return false;
    }
    CZvByteStream payload;
    if (!writeAndCheckParams(payload, mStatusParams, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceSend).sendWarning("error writing to stream");
      return false;
    }
    // Modification is judged against the last Status sent to listeners, before mNotifiedStatus is
    // overwritten below.
    mStatusModified = isStatusModified(payload);
    mStatusCacheValid = true;
    // The first Status ends the initial error.
    clearErrorSet();
    // A pending requester, or a broadcast, gets the Status directly. The routing mark is then
    // cleared, so a later Status does not go to that requester again.
    if (isRoutingSet() || broadcast) {
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
      sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
      clearRoutingSet();
    }
    // The listeners get it only when not broadcast, and only when it changed or on-change-only is
    // off. Only this path updates mNotifiedStatus, so answers to a requester do not affect change
    // detection.
    if (mNotifiable && !broadcast && (mStatusModified || !mNotifyOnChangeOnly)) {
      storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
      sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
      mNotifiedStatus = payload;
      mNotifiedStatusValid = true;
    }
    resetStatusParamModification();
    return true;
  }
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error needs both an error code and a requester, and clears both once sent.
    if (!isErrorSet() || !isRoutingSet()) return false;
    handleError(getErrorCode(), getErrorInfo(), getRoutingAddress());
    clearRoutingSet();
    clearErrorSet();
    return true;
  }
  // Other property reports return false quietly. Any other OPType asserts at the caller's line and
  // file.
  if (!ZvMOSTTypes::isPropertyReport(opType)) {
    doAssert(line, file, "wrong optype for send");
    CZvTraceScope(kTraceSend).sendFormattedError("wrong optype for send: %u", opType);
  }
  return false;
}
