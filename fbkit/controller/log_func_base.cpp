/*
 * Keeps the state of one remote function for a controller and sends its commands through the
 * logical device's client port. sendMessage picks the target and instance, including a once-only
 * broadcast, and sendRaw builds the header and hands the message to the client. readERRORMessage
 * first offers an Error code to the timer handling for a retry; otherwise it records the code and
 * informs error handlers and observers. Events leave through sendLogDevInfoEvents, which lets the
 * timer supervision see each one before any consumer does.
 */
#include "fbkit/controller/log_func_base.h"

#include <algorithm>

#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_config.h"
#include "fbkit/controller/most_error_handler.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/segment_assembler.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/params/parameter_base.h"
#include "fbkit/params/parameter_container.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvLogFuncBase", "sendMessage");
const CZvTraceScopeDef kTraceParams("framework_comm_most_CZvLogFuncBase", "writeAndCheckParams");
const CZvTraceScopeDef kTraceError("framework_comm_most_CZvLogFuncBase", "handleError");
}  // namespace

CZvLogFuncBase::CZvLogFuncBase(const CZvLogFuncBaseConfig& config) : mConfig(config) {}

// Unregisters from the logical device so it keeps no pointer to this function, then clears the
// timer handling.
CZvLogFuncBase::~CZvLogFuncBase() {
  if (mLogDev != nullptr) mLogDev->removeFunction(this);
  setTimerHandling(nullptr);
}

void CZvLogFuncBase::processEvent(const CZvTimerEvent&) {}

// The error record and mErrorSet are left as they are.
void CZvLogFuncBase::reset() {
  resetProtocols();
  mWaitingForNotification = false;
}

// Null and already registered consumers are ignored, so each observer receives an event once.
void CZvLogFuncBase::addObserver(IZvLogDevInfoConsumer* consumer) {
  if (consumer == nullptr || isObserver(consumer)) return;
  mObservers.push_back(consumer);
}

// Removes every occurrence; an unknown consumer changes nothing.
void CZvLogFuncBase::deleteObserver(IZvLogDevInfoConsumer* consumer) {
  mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), consumer), mObservers.end());
}

bool CZvLogFuncBase::isObserver(const IZvLogDevInfoConsumer* consumer) const {
  return std::find(mObservers.begin(), mObservers.end(), consumer) != mObservers.end();
}

void CZvLogFuncBase::reassign(uint16_t newFunctionID) {
  // Without a logical device the function ID stays unchanged.
  if (mLogDev == nullptr) return;
  const uint16_t old = mFunctionID;
  mFunctionID = newFunctionID;
  // The old ID is passed so the logical device can re-key its entry.
  mLogDev->reassign(old, this);
}

uint16_t CZvLogFuncBase::getFBlockKey() const {
  // 0 when the function belongs to no logical device.
  return mLogDev == nullptr
             ? 0
             : ZvMOSTTypes::makeFBlockKey(mLogDev->getFBlockID(), mLogDev->getInstID());
}

bool CZvLogFuncBase::isConnected() const { return mLogDev != nullptr && mLogDev->isConnected(); }

CZvLogDevInfoData CZvLogFuncBase::makeEventData(uint32_t reason, uint32_t senderHandle) const {
  CZvLogDevInfoData data(reason, getFBlockKey(), mFunctionID, senderHandle);
  data.posX = CZvLogDevInfoData::kNoPosition;
  data.posY = CZvLogDevInfoData::kNoPosition;
  return data;
}

void CZvLogFuncBase::readERRORMessage(const CZvByteStream& payload) {
  // A copy, so rewinding and reading leave the caller's stream untouched.
  CZvByteStream in = payload;
  in.rewind();
  uint8_t code = ZvMOSTTypes::ERROR_NONE;
  in.readU8(code);  // an empty Error report carries code 0
  mErrorCode = code;
  // The info is whatever follows the code byte.
  mErrorInfo = CZvByteStream(in.getData() + in.getReadPosition(), in.getRemaining());
  // The retry check is skipped with no timer handling or with implicit notifications. When a
  // repeat is scheduled, the code is already stored but the error is neither set nor delivered.
  if (mTimerHandling != nullptr && !hasUseImplicitNotifications() && superviseErrorRetry(code)) {
    return;
  }
  if (mLogDev != nullptr) {
    for (CZvMOSTErrorHandler* handler : ZvSystemConfig::getMOSTConfig().getErrorHandlers()) {
      if (handler != nullptr) {
        handler->eventlogEntry(mLogDev->getDeviceID(), getFBlockKey(), mErrorCode, mErrorInfo);
      }
    }
  }
  // Set directly rather than through handleError, so an Error report is delivered even while a
  // local error is set.
  mErrorSet = true;
  descreaseBlockingCounter();
  sendLogDevInfoEvents(makeEventData(CZvLogDevInfoData::REASON_ERROR));
}

bool CZvLogFuncBase::writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container) {
  return writeAndCheckParams(stream, container, 0, 0);
}

// posX and posY are ignored. Writing stops at the first parameter that is null, cannot be sent or
// fails to write, and earlier parameters stay in the stream.
bool CZvLogFuncBase::writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container,
                                         int32_t, int32_t) {
  const CZvTraceScope trace(kTraceParams);
  int index = 0;
  for (CZvParameterBase* parameter : container) {
    if (parameter == nullptr || !parameter->canBeSend()) {
      trace.sendFormattedWarning("function: 0x%x parameter %d cannot be send", mFunctionID, index);
      return false;
    }
    if (!parameter->writeToStream(&stream, 255)) {
      trace.sendFormattedWarning("function: 0x%x coudn't write parameter: %d", mFunctionID, index);
      return false;
    }
    ++index;
  }
  return true;
}

// mLogDev must be set; each caller shown checks it first.
bool CZvLogFuncBase::sendRaw(uint16_t targetAddress, uint8_t instID, uint16_t functionID,
                             uint8_t opType, int32_t transmissionType, int32_t txControl,
                             const CZvByteStream& payload, bool batchable) {
  IZvMOSTClientPort* client = mLogDev->getClient();
  if (client == nullptr) return false;
  // An oversized payload is rejected before any message is built.
  if (payload.getSize() > CZvMOSTSegmentAssembler::kMaxMessageSize) {
    CZvTraceScope(kTraceSend)
        .sendFormattedError("function: 0x%x, a command of %u bytes is longer than %u, not sent",
                            functionID, payload.getSize(),
                            CZvMOSTSegmentAssembler::kMaxMessageSize);
    return false;
  }
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(transmissionType);
  msg.transmissionVariant.setTXControl(
      static_cast<DSYSMOSTTypes::eTransmissionTXControl>(txControl));
  msg.header.targetAddress = targetAddress;
  msg.header.sourceAddress = mLogDev->getOwnDeviceId();
  msg.header.fblockID = mLogDev->getFBlockID();
  msg.header.instID = instID;
  msg.header.functionID = functionID;
  msg.header.opType = opType;
  // The return address names this client so that the answer comes back here.
  msg.header.routingAddress = client->getClientID() & 0xFFFF;
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  client->requestServerProcessMessage(msg, batchable);
  return true;
}

bool CZvLogFuncBase::sendMessage(const CZvByteStream& payload, uint8_t opType, bool batchable) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (mLogDev == nullptr) return false;
  const CZvTraceScope trace(kTraceSend);
  if (!mLogDev->isConnected()) {
    trace.sendFormattedWarning("logdev isn't connected, message for function: %d couldn't be send",
                               mFunctionID);
    return false;
  }
  uint16_t target = mLogDev->getDeviceID();
  uint8_t instID = mLogDev->getInstID();
  // A pending broadcast replaces the device and instance; a zero target falls back to
  // kDefaultBroadcastTarget.
  if (mBroadcastOnce) {
    target = mBroadcastTarget != 0 ? mBroadcastTarget : kDefaultBroadcastTarget;
    instID = ZvMOSTTypes::kInstBroadcast;
  }
  const bool sent = sendRaw(target, instID, mFunctionID, opType, mTransmissionType, mTxControl,
                            payload, batchable);
  // The broadcast flag is cleared after every attempt that reaches sendRaw, sent or not; an early
  // return on a disconnected device keeps it for the next send.
  mBroadcastOnce = false;
  mBroadcastTarget = 0;
  if (!sent) return false;
  trace.sendFormattedMessage("CZvLogFuncBase::sendMessage TransType=%d TransControl=%d",
                             mTransmissionType, mTxControl);
  trace.sendFormattedMessage("function: 0x%x, send message to device context: 0x%x", mFunctionID,
                             mLogDev->getDeviceID());
  return true;
}

void CZvLogFuncBase::handleError(uint32_t reason, uint8_t code, const CZvByteStream& info) {
  // Only the first error is recorded and delivered; the next one needs clearErrorSet first.
  if (mErrorSet) return;
  mErrorCode = code;
  mErrorInfo = info;
  mErrorSet = true;
  CZvTraceScope(kTraceError)
      .sendFormattedMessage("function: 0x%x error: 0x%x is send", mFunctionID, code);
  sendLogDevInfoEvents(makeEventData(reason));
}

void CZvLogFuncBase::handleError(uint32_t reason, uint8_t code, uint8_t info) {
  CZvByteStream stream;
  // Wraps a single info byte as a stream.
  stream.writeU8(info);
  handleError(reason, code, stream);
}

void CZvLogFuncBase::sendLogDevInfoEvents(const CZvLogDevInfoData& data) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Supervision sees the event first, so the timers it answers stop before consumers react.
  superviseEvent(data);
  // Observers are served in reverse order of registration.
  for (auto it = mObservers.rbegin(); it != mObservers.rend(); ++it) {
    CZvLogDevInfoEvent::sendTo(*it, data);
  }
  if (const auto* consumers = getNotificationConsumerList()) {
    for (auto it = consumers->rbegin(); it != consumers->rend(); ++it) {
      // Consumers that are also observers are skipped so they do not get the event twice.
      if (!isObserver(*it)) CZvLogDevInfoEvent::sendTo(*it, data);
    }
  }
  for (CZvMOSTErrorHandler* handler : ZvSystemConfig::getMOSTConfig().getErrorHandlers()) {
    if (handler != nullptr) handler->publishWithEventCheck(data, mLastTransmissionInfo);
  }
}

// Always addressed to the logical device's own device and instance, with an empty batchable
// payload; the broadcast flag is not used.
bool CZvLogFuncBase::sendTransmission(uint8_t opType, int32_t transmissionType, int32_t txControl) {
  if (!isConnected()) return false;
  return sendRaw(mLogDev->getDeviceID(), mLogDev->getInstID(), mFunctionID, opType,
                 transmissionType, txControl, CZvByteStream(), true);
}

bool CZvLogFuncBase::sendPacketizerFlush() {
  if (!isConnected()) return false;
  // An empty Get carrying the flush-packetizer TX control.
  return sendRaw(mLogDev->getDeviceID(), mLogDev->getInstID(), mFunctionID, ZvMOSTTypes::OPTYPE_GET,
                 mTransmissionType, DSYSMOSTTypes::TX_CONTROL_FLUSH_PACKETIZER, CZvByteStream(),
                 true);
}

bool CZvLogFuncBase::closeMHPConnection(uint8_t opType, uint16_t targetDeviceID) {
  // Only the logical device is checked, not its connection; the close goes out as a packet
  // transmission to the given device.
  if (mLogDev == nullptr) return false;
  return sendRaw(targetDeviceID, mLogDev->getInstID(), mFunctionID, opType,
                 DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET,
                 DSYSMOSTTypes::TX_CONTROL_CLOSE_CONNECTION, CZvByteStream(), true);
}
