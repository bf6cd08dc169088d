/*
 * Implements the controller-side property. Incoming reports enter through readFromMessage, which
 * hands failed transmissions to retry supervision and sends Status to the subclass's
 * readSTATUSMessage and Error to readERRORMessage. Outgoing commands go through sendCommand, which
 * picks the parameter list and availability mask for the op type, serialises the list, sends it
 * and then hands it to the timer handling. setNotification, deleteNotification and
 * renewNotification share two pieces of state: the consumer list and mNotificationInForce, which
 * records whether a Notification.Set already went out in this connection. The two subclasses
 * differ in how many Status parameters they validate and read.
 */
#include "fbkit/controller/log_func_property.h"

#include <algorithm>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
// These trace scopes are shared by the methods below; kTraceStatus serves both subclasses'
// readSTATUSMessage.
const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvLogFuncProperty", "readFromMessage");
const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncProperty", "readSTATUSMessage");
const CZvTraceScopeDef kTraceNotification("framework_comm_most_CZvLogFuncProperty",
                                          "setNotification");
// Where the original sources raised "wrong optype for send"; kept so that
// the assertion reads the same.
constexpr int kSingleSendAssertLine = 82;
constexpr int kUnclassifiedSendAssertLine = 81;
}  // namespace

// Stops at the first parameter that is null or fails validateData, so an empty container counts as
// valid.
bool checkParamsInOpType(const CZvParameterContainer& container) {
  for (const CZvParameterBase* parameter : container) {
    if (parameter == nullptr || !parameter->validateData()) return false;
  }
  return true;
}

CZvLogFuncProperty::CZvLogFuncProperty(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncBase(config) {
  // The timer handling is installed here; setTimerHandling deletes any previous one, so the base
  // owns this object from now on.
  setTimerHandling(new CZvMOSTLogDevPropertyTimerHandling(*this));
}

CZvLogFuncProperty::~CZvLogFuncProperty() = default;

bool CZvLogFuncProperty::readFromMessage(const CZvMOSTMessageData& message) {
  const int32_t ti = message.transmissionInfo;
  // Recorded before any branching, so a failed report also leaves its transmission info behind.
  setLastTransmission(ti, message.transmissionType);
  if (ZvMOSTTypes::isTransmissionFailure(ti)) {
    // When the timer handling decides to retry, the failure is swallowed: no event and no error go
    // out yet.
    if (superviseTransmissionRetry(message)) return true;
    sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_ERROR_TRANSMISSION_CONTROL));
    // Only failures classed as errors also raise a local transmission failure; other failures end
    // with the transmission-control event alone, still returning true.
    if (ZvMOSTTypes::isTransmissionFailureError(ti)) {
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL,
                  ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE, CZvByteStream());
    }
    return true;
  }
  // Copied and rewound so the readers start at the payload's first byte whatever the message's
  // stream position is.
  CZvByteStream payload = message.data;
  payload.rewind();
  const uint8_t opType = message.header.getOpType();
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_STATUS:
      readSTATUSMessage(payload);
      return true;
    case ZvMOSTTypes::OPTYPE_ERROR:
      readERRORMessage(payload);
      return true;
    // Any other op type is reported with the op type itself as error info, and false tells the
    // caller the message was not consumed.
    default:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                  opType);
      return false;
  }
}

// Both readSTATUSMessage overrides use this guard. True means the Status was refused and the error
// already raised, so the caller must return at once.
bool CZvLogFuncProperty::refuseUnavailableStatus() {
  if (isAvailableOPType(kStatusMask)) return false;
  handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
              static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_STATUS));
  return true;
}

void CZvLogFuncProperty::handleStatusValidationFailure(const CZvParameterBase& parameter,
                                                       uint8_t position,
                                                       const CZvByteStream& payload) {
  // Turns the parameter's own error into a MOST error code. A wrong value or length names the
  // 1-based position, a stream that ended early sends no info, and anything else echoes the whole
  // received payload.
  switch (parameter.getError()) {
    case CZvParameterBase::ERROR_PARAMETER:
    case CZvParameterBase::ERROR_LENGTH:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                  position);
      break;
    case CZvParameterBase::ERROR_END_OF_STREAM:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                  CZvByteStream());
      break;
    default: {
      CZvByteStream whole(payload.getData(), payload.getSize());
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
                  whole);
      break;
    }
  }
}

bool CZvLogFuncProperty::sendCommand(uint8_t opType, int assertLine) {
  CZvParameterContainer* list = nullptr;
  uint32_t mask = 0;
  // Each sendable op type selects its parameter list and its availability bit; for example
  // OPTYPE_GET uses mGetParams with kGetMask.
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_SET:
      list = &mSetParams;
      mask = kSetMask;
      break;
    case ZvMOSTTypes::OPTYPE_GET:
      list = &mGetParams;
      mask = kGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_SETGET:
      list = &mSetGetParams;
      mask = kSetGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_INCREMENT:
      list = &mIncParams;
      mask = kIncrementMask;
      break;
    case ZvMOSTTypes::OPTYPE_DECREMENT:
      list = &mDecParams;
      mask = kDecrementMask;
      break;
    // Any other op type raises OPTYPE_NOT_AVAILABLE with info 0. The assertion fires only when the
    // op type is not a property command at all.
    default:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                  static_cast<uint8_t>(0));
      if (!ZvMOSTTypes::isPropertyCommand(opType)) {
        doAssert(assertLine, __FILE__, "wrong optype for send");
      }
      return false;
  }
  // An op type the function does not offer returns false without raising an error.
  if (!isAvailableOPType(mask)) return false;
  CZvByteStream payload;
  if (!writeAndCheckParams(payload, *list)) return false;
  // superviseSend is called only after sendMessage succeeded.
  if (!sendMessage(payload, opType, true)) return false;
  superviseSend(opType, payload);
  return true;
}

// The payload is the control byte, then the own device ID and this function ID, both big-endian: 1
// + 2 + 2 = 5 bytes. It goes to the notification function of the logical device's device and
// instance.
bool CZvLogFuncProperty::sendNotificationSet(uint8_t control, int32_t transmissionType,
                                             int32_t txControl) {
  CZvByteStream payload;
  payload.writeU8(control);
  payload.writeU16BE(mLogDev->getOwnDeviceId());
  payload.writeU16BE(mFunctionID);
  return sendRaw(mLogDev->getDeviceID(), mLogDev->getInstID(), ZvMOSTTypes::FKTID_NOTIFICATION,
                 ZvMOSTTypes::OPTYPE_SET, transmissionType, txControl, payload, false);
}

bool CZvLogFuncProperty::setNotification(IZvLogDevInfoConsumer* consumer, bool force) {
  if (!mNotifiable || !isConnected()) return false;
  // The Set is sent only when none is in force yet, when no consumer is registered, or when
  // forced. Later consumers just join the list.
  if (!mNotificationInForce || mNotificationConsumers.empty() || force) {
    if (!sendNotificationSet(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS,
                             DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                             DSYSMOSTTypes::TX_CONTROL_NONE)) {
      return false;
    }
    // Marked in force only after a successful send, so the next call retries a send that failed.
    mNotificationInForce = true;
    handleNotificationTimer(true);
  }
  // Duplicates are skipped, so a consumer is listed once and a single deleteNotification removes
  // it.
  if (consumer != nullptr && std::find(mNotificationConsumers.begin(), mNotificationConsumers.end(),
                                       consumer) == mNotificationConsumers.end()) {
    mNotificationConsumers.push_back(consumer);
  }
  return true;
}

bool CZvLogFuncProperty::deleteNotification(IZvLogDevInfoConsumer* consumer) {
  if (!mNotifiable) return false;
  // A null consumer removes nothing, but it can still clear the notification when the list is
  // already empty.
  if (consumer != nullptr) {
    mNotificationConsumers.erase(
        std::remove(mNotificationConsumers.begin(), mNotificationConsumers.end(), consumer),
        mNotificationConsumers.end());
  }
  // While disconnected, the consumer is dropped locally and nothing is sent.
  if (!isConnected()) return false;
  // The notification stays while other consumers still need it.
  if (!mNotificationConsumers.empty()) return true;
  // When the last consumer is gone, the Clear is sent and the local flags and notification timer
  // are reset.
  sendNotificationSet(ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS, mTransmissionType, mTxControl);
  mNotificationInForce = false;
  mWaitingForNotification = false;
  handleNotificationTimer(false);
  return true;
}

void CZvLogFuncProperty::renewNotification() {
  // Acts only when consumers outlived a disconnect (resetNotifications cleared the in-force flag);
  // force skips the once-per-connection check.
  if (mNotificationConsumers.empty() || mNotificationInForce) return;
  setNotification(nullptr, true);
}

// Unlike deleteNotification, this sends nothing and ignores mNotifiable and the connection state.
void CZvLogFuncProperty::forgetNotificationConsumer(const IZvLogDevInfoConsumer* consumer) {
  mNotificationConsumers.erase(
      std::remove(mNotificationConsumers.begin(), mNotificationConsumers.end(), consumer),
      mNotificationConsumers.end());
}

bool CZvLogFuncProperty::sendImplicitNotification() {
  if (!mNotifiable || !isConnected()) return false;
  // The implicit-notification tx control asks the server to route the notifications.
  sendNotificationSet(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS, mTransmissionType,
                      DSYSMOSTTypes::TX_CONTROL_IMPLICIT_NOTIFICATION);
  CZvTraceScope(kTraceNotification)
      .sendFormattedMessage(
          "implicit notification routing message is send to DSYSMostServer for (log)device: 0x%x "
          "for function: 0x%x",
          mLogDev->getOwnDeviceId(), mFunctionID);
  return false;
}

// Reads only the first Status parameter. A function without Status parameters still emits the
// Status event.
void CZvLogFuncPropSingle::readSTATUSMessage(const CZvByteStream& received) {
  if (refuseUnavailableStatus()) return;
  CZvByteStream payload = received;
  payload.rewind();
  CZvParameterBase* parameter = mStatusParams.getParameter(0);
  if (parameter != nullptr) {
    // Validated before reading so that a malformed Status changes no value; the stream is then
    // rewound for the read itself.
    if (!parameter->validateStream(&payload)) {
      CZvTraceScope(kTraceStatus)
          .sendFormattedWarning("function: 0x%x error while validating param", mFunctionID);
      handleStatusValidationFailure(*parameter, ZvMOSTTypes::kFirstParameterPosition, payload);
      return;
    }
    payload.rewind();
    // A read failure returns without the Status event.
    if (!parameter->readFromStream(&payload, false, ZvMOSTTypes::OPTYPE_STATUS)) return;
    CZvTraceScope(kTraceStatus).sendMessage("parameter was read");
  }
  sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_STATUS));
}

bool CZvLogFuncPropSingle::send(uint8_t opType) {
  // Both subclasses send through sendCommand and differ only in the assertLine value they pass.
  return sendCommand(opType, kSingleSendAssertLine);
}

// Works in two passes. Every parameter is validated against the one stream before any is read, so
// a bad Status leaves all values unchanged.
void CZvLogFuncPropUnclassified::readSTATUSMessage(const CZvByteStream& received) {
  if (refuseUnavailableStatus()) return;
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream payload = received;
  payload.rewind();
  uint32_t index = 0;
  for (CZvParameterBase* parameter : mStatusParams) {
    if (parameter != nullptr && !parameter->validateStream(&payload)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                                 static_cast<int>(index));
      // index is 0-based in the trace but 1-based in the error info: the third parameter fails as
      // index 2 and position 3.
      handleStatusValidationFailure(*parameter, static_cast<uint8_t>(index + 1), payload);
      return;
    }
    ++index;
  }
  payload.rewind();
  index = 0;
  // Read errors are only traced; the remaining parameters are still read and the Status event is
  // still sent.
  for (CZvParameterBase* parameter : mStatusParams) {
    if (parameter != nullptr &&
        !parameter->readFromStream(&payload, false, ZvMOSTTypes::OPTYPE_STATUS)) {
      trace.sendFormattedError("error reading param: %d", static_cast<int>(index));
    }
    ++index;
  }
  sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_STATUS));
}

bool CZvLogFuncPropUnclassified::send(uint8_t opType) {
  return sendCommand(opType, kUnclassifiedSendAssertLine);
}
