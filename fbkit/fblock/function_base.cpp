/*
 * Shared part of an FBlock function: error state, observers, routing and transmission settings,
 * and turning reports into MOST messages sent through the owning device. Reports go through
 * postTo, which notes a fresh report for the retry handling and then calls postFrom; postFrom
 * fills the message header and hands the message to the device. Command errors reach
 * handleCommandError, which either sends an Error report or records the error and tells the
 * observers. mReceivedAsBroadcast is set from outside when a command comes in, and the next send
 * or error path clears it. The config record is taken in the constructor and released in the
 * destructor.
 */
#include "fbkit/fblock/function_base.h"

#include <algorithm>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_config_manager.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "fbkit/params/parameter_container.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvFunctionBase", "sendMessage");
const CZvTraceScopeDef kTraceError("framework_comm_most_CZvFunctionBase", "handleError");
const CZvTraceScopeDef kTraceInternal("framework_comm_most_CZvFunctionBase", "handleInternalError");
const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvFunctionBase", "writeAndCheckParams");

// A stream holding a single byte, used as the one-byte info of error reports.
CZvByteStream oneByte(uint8_t value) {
  CZvByteStream s;
  s.writeU8(value);
  return s;
}

}  // namespace

// The config record comes from the current manager's default device property config. The
// destructor gives it back.
CZvFunctionBase::CZvFunctionBase(uint16_t functionID, uint32_t availableOPTypes)
    : mFunctionID(functionID),
      mAvailableOPTypes(availableOPTypes),
      mConfig(CZvMOSTConfigManager::getCurrent()->getDefaultDevicePropertyConfig()) {}

// The config is released only when peekCurrent still finds a manager. Without one, the record is
// left as it is.
CZvFunctionBase::~CZvFunctionBase() {
  if (mDevice != nullptr) mDevice->removeFunction(this);
  if (CZvMOSTConfigManager* manager = CZvMOSTConfigManager::peekCurrent()) {
    manager->releaseFunctionConfig(mConfig);
  }
}

// mOwner is the thread that constructed the object. Release builds check nothing.
void CZvFunctionBase::checkThread() const {
#ifndef NDEBUG
  ZV_CHEAP_ASSERT(mOwner == std::this_thread::get_id());
#endif
}

// The new ID is stored before the device is told. The device gets the old key as an argument and
// can read the new one through getFunctionID.
void CZvFunctionBase::reassign(uint16_t newFktID) {
  const uint16_t old = mFunctionID;
  mFunctionID = newFktID;
  if (mDevice != nullptr) mDevice->reassign(old, this);
}

// ---- application operations -------------------------------------------------

void CZvFunctionBase::setErrorCode(uint8_t code) {
  // mErrorSet stays true until clearErrorSet, so it can be queried through isErrorSet.
  mErrorCode = code;
  mErrorSet = true;
}

// On a little-endian machine, 0x01020304 is stored as the bytes 04 03 02 01.
void CZvFunctionBase::setErrorInfo(uint32_t value) {
  // The four bytes in the machine's own order, as applications have always
  // handed them over.
  mErrorInfo.clear();
  mErrorInfo.write(&value, sizeof value);
  mErrorSet = true;
}

void CZvFunctionBase::setErrorInfo(const CZvByteStream& info) {
  mErrorInfo = info;
  // Rewinding makes later reads start at the first byte of the copy.
  mErrorInfo.rewind();
  mErrorSet = true;
}

void CZvFunctionBase::setTransmissionErrorTimeout(uint32_t ms) {
  CZvMOSTConfigManager::getCurrent()->setDeviceTransmissionErrorTimeout(mConfig, ms);
}

void CZvFunctionBase::setTransmissionRetry(uint32_t timeoutMs, int32_t tryMax) {
  CZvMOSTConfigManager::getCurrent()->replaceFunctionConfig(
      CZvFunctionBaseConfig(timeoutMs, tryMax), mConfig);
}

SZvSupervisionLimit CZvFunctionBase::getTransmissionLimit() const {
  // Without a config record, the limit is value-initialized.
  if (mConfig == nullptr) return {};
  return {mConfig->transmissionTimeout, mConfig->transmissionTryMax};
}

void CZvFunctionBase::resetTimers() {
  if (mTimerHandling != nullptr) mTimerHandling->reset();
}

bool CZvFunctionBase::isCommunicationOk() const {
  return mDevice != nullptr && mDevice->isCommunicationOk();
}

// The blocked list is looked up by FBlock ID and function ID. sendMessage drops the reports of a
// blocked function.
bool CZvFunctionBase::isUnwanted() const {
  return mDevice != nullptr &&
         ZvSystemConfig::getMOSTConfig().isUnwantedFunktion(mDevice->getFBlockID(), mFunctionID);
}

void CZvFunctionBase::addObserver(IZvDeviceInfoConsumer* consumer) {
  if (consumer == nullptr) return;
  // A linear search keeps each consumer in the list at most once.
  if (std::find(mObservers.begin(), mObservers.end(), consumer) == mObservers.end()) {
    mObservers.push_back(consumer);
  }
}

void CZvFunctionBase::deleteObserver(IZvDeviceInfoConsumer* consumer) {
  // Erase-remove takes out every copy of the consumer. A consumer that is not in the list changes
  // nothing.
  mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), consumer), mObservers.end());
}

CZvDeviceInfoData CZvFunctionBase::makeEvent(CZvDeviceInfoData::Reason reason,
                                             uint32_t routingAddress) const {
  // The FBlock key is 0 when the function has no device. The positions are set to -1.
  CZvDeviceInfoData data(reason, mDevice != nullptr ? mDevice->getFBlockKey() : 0, mFunctionID,
                         routingAddress, 0);
  data.posX = -1;
  data.posY = -1;
  return data;
}

void CZvFunctionBase::sendDeviceInfoEvents(CZvDeviceInfoData data) const {
  data.instAny = mInstAnyReceived;
  // data is a copy, so setting instAny touches no caller's object. Observers added last are
  // notified first.
  for (auto it = mObservers.rbegin(); it != mObservers.rend(); ++it) {
    CZvDeviceInfoEvent::sendTo(*it, data);
  }
}

// ---- sending ----------------------------------------------------------------

void CZvFunctionBase::postFrom(uint16_t fktID, uint16_t targetDeviceID, uint8_t instID,
                               uint8_t opType, const CZvByteStream& payload, uint32_t returnAddress,
                               int32_t type, int32_t txControl, bool batchable) {
  // mDevice must be non-null. Every caller shown here checks it before the call.
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(type);
  msg.transmissionVariant.setTXControl(
      static_cast<DSYSMOSTTypes::eTransmissionTXControl>(txControl));
  msg.header.targetAddress = targetDeviceID;
  msg.header.sourceAddress = mDevice->getOwnDeviceId();
  msg.header.fblockID = mDevice->getFBlockID();
  msg.header.instID = instID;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = returnAddress;
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  mDevice->postMessage(msg, batchable);
}

// The flag argument is unused. The broadcast mark is read and cleared first, so it applies to one
// send only, even when the method returns early.
void CZvFunctionBase::sendMessage(const CZvByteStream& payload, uint8_t opType, bool /*flag*/) {
  checkThread();
  const bool receivedAsBroadcast = mReceivedAsBroadcast;
  mReceivedAsBroadcast = false;
  const CZvTraceScope trace(kTraceSend);
  if (mDevice == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionBase");
    return;
  }
  if (isUnwanted()) {
    trace.sendWarning("trying to send blocked function");
    return;
  }
  if (!mBroadcastSend) {
    const bool isError =
        opType == ZvMOSTTypes::OPTYPE_ERROR || opType == ZvMOSTTypes::OPTYPE_ERRORACK;
    // A command that came as a broadcast gets no Error or ErrorAck answer. Other OPTypes are still
    // sent.
    if (isError && receivedAsBroadcast) return;
    postTo(ZvMOSTTypes::getDeviceId(mRoutingAddress), mDevice->getInstID(), opType, payload,
           mDevice->getReturnAdressId(mRoutingAddress), mTransmissionType, mTxControl, false);
    if (trace.isMessageEnabled()) {
      trace.sendFormattedMessage("message is send to device context: 0x%x for function: 0x%x",
                                 mRoutingAddress, mFunctionID);
    }
    return;
  }
  // The broadcast request is cleared before the communication check. A broadcast dropped here does
  // not turn the next send into a broadcast.
  mBroadcastSend = false;
  if (!mDevice->isCommunicationOk()) {
    trace.sendWarning("most communication state is not ok, therefore no broadcast is possible");
    return;
  }
  const std::vector<uint16_t> keys = mDevice->getBroadcastLogDevs();
  // Bundling starts only for more than one target and only when no bundle is already open, so an
  // outer bundle is not flushed early. With three keys and bundling off, there is one start, three
  // batchable posts and one flush.
  const bool bundle = keys.size() > 1 && !mDevice->isMsgBundlingActive();
  if (bundle) mDevice->startMOSTMessages();
  for (uint16_t key : keys) {
    uint8_t inst = ZvMOSTTypes::instIDOf(key);
    // A key with the broadcast instance ID is sent with the device's own instance ID instead.
    if (inst == ZvMOSTTypes::kInstBroadcast) inst = mDevice->getInstID();
    postTo(ZvMOSTTypes::kBroadcastDeviceID, inst, opType, payload,
           mDevice->getReturnAdressId(ZvMOSTTypes::kBroadcastDeviceID, 0), mTransmissionType,
           mTxControl, true);
  }
  if (bundle) mDevice->flushMOSTMessages();
}

// resendReport calls postFrom directly, so the retry handling does not count the resend as a fresh
// report.
void CZvFunctionBase::resendReport(uint8_t opType, const CZvByteStream& payload,
                                   uint32_t routingAddress) {
  if (mDevice == nullptr) return;
  // A retry continues its exchange: past postTo, which would count it anew.
  postFrom(mFunctionID, ZvMOSTTypes::getDeviceId(routingAddress), mDevice->getInstID(), opType,
           payload, mDevice->getReturnAdressId(routingAddress), mTransmissionType, mTxControl,
           false);
}

void CZvFunctionBase::noteFreshReport(uint8_t opType, uint16_t targetDeviceID) {
  if (mTimerHandling != nullptr) mTimerHandling->noteFreshReport(opType, targetDeviceID);
}

void CZvFunctionBase::sendTransmission(uint8_t opType, uint32_t routingAddress, int32_t type,
                                       int32_t txControl) {
  if (mDevice == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionBase");
    return;
  }
  // The message goes out with an empty payload, using the type and TX control given rather than
  // the function's stored settings.
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), mDevice->getInstID(), opType, CZvByteStream(),
         mDevice->getReturnAdressId(routingAddress), type, txControl, false);
}

void CZvFunctionBase::sendPacketizerFlush() {
  sendTransmission(ZvMOSTTypes::OPTYPE_STATUS, mRoutingAddress, mTransmissionType,
                   DSYSMOSTTypes::TX_CONTROL_FLUSH_PACKETIZER);
}

bool CZvFunctionBase::writeAndCheckParams(CZvByteStream& stream,
                                          const CZvParameterContainer& container, uint8_t opType) {
  return writeAndCheckParams(stream, container, 0, 0, opType);
}

// pos1 and pos2 are ignored. Parameters are numbered from 1 in the warnings. On the first failure
// the method returns false, and the stream keeps the bytes of the parameters written before it.
bool CZvFunctionBase::writeAndCheckParams(CZvByteStream& stream,
                                          const CZvParameterContainer& container, uint16_t /*pos1*/,
                                          uint16_t /*pos2*/, uint8_t opType) {
  int number = 0;
  for (CZvParameterBase* parameter : container) {
    ++number;
    if (parameter == nullptr || !parameter->canBeSend()) {
      CZvTraceScope(kTraceWrite)
          .sendFormattedWarning("function: 0x%x parameter %d cannot be send", mFunctionID, number);
      return false;
    }
    if (!parameter->writeToStream(&stream, opType)) {
      CZvTraceScope(kTraceWrite)
          .sendFormattedWarning("function: 0x%x coudn't write parameter: %d", mFunctionID, number);
      return false;
    }
  }
  return true;
}

// ---- errors -------------------------------------------------------------------

void CZvFunctionBase::handleError(uint8_t code, const CZvByteStream& info,
                                  uint32_t routingAddress) {
  // For a command that came as a broadcast, the mark is consumed and no Error is sent.
  if (mReceivedAsBroadcast) {
    mReceivedAsBroadcast = false;
    return;
  }
  if (mDevice == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionBase");
    return;
  }
  CZvByteStream payload;
  payload.reserve(1 + info.getSize());
  payload.writeU8(code);
  // The info bytes follow the code only for codes that withErrorInfo accepts. Otherwise the
  // payload is the code alone.
  if (ZvMOSTTypes::withErrorInfo(code)) payload.write(info.getData(), info.getSize());
  const CZvTraceScope trace(kTraceError);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage(
        "error is send to device context: 0x%x for function: 0x%x, errorcode: 0x%x", routingAddress,
        mFunctionID, code);
  }
  // Errors always go as a control transmission with no TX control, whatever setTransmission chose.
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), mDevice->getInstID(), ZvMOSTTypes::OPTYPE_ERROR,
         payload, mDevice->getReturnAdressId(routingAddress),
         DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE, false);
}

void CZvFunctionBase::handleError(uint8_t code, uint8_t infoByte, uint32_t routingAddress) {
  handleError(code, oneByte(infoByte), routingAddress);
}

void CZvFunctionBase::handleCommandError(uint8_t code, const CZvByteStream& info,
                                         uint32_t routingAddress, uint8_t opType,
                                         const CZvByteStream* payload) {
  if (mAutoError) {
    handleError(code, info, routingAddress);
    return;
  }
  // handleError is skipped on this path, so the broadcast mark is cleared here instead.
  mReceivedAsBroadcast = false;
  // Only a length error keeps its code. For example, ERROR_PARAMETER_WRONG is recorded as
  // ERROR_FUNCTION_SPECIFIC.
  mRecordedErrorCode = code == ZvMOSTTypes::ERROR_INVALID_LENGTH
                           ? ZvMOSTTypes::ERROR_INVALID_LENGTH
                           : ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC;
  mRecordedErrorInfo = oneByte(opType);
  // The recorded info is the OPType byte followed by the whole payload, when a payload is given.
  if (payload != nullptr) mRecordedErrorInfo.write(payload->getData(), payload->getSize());
  handleInternalError(CZvDeviceInfoData::REASON_ERROR_INTERNAL, routingAddress);
}

void CZvFunctionBase::handleParameterError(int32_t parameterError, uint32_t position,
                                           uint32_t routingAddress, const CZvByteStream& payload,
                                           uint32_t from, uint32_t to, uint8_t opType) {
  if (parameterError == CZvParameterBase::ERROR_LENGTH ||
      parameterError == CZvParameterBase::ERROR_PARAMETER) {
    CZvByteStream info;
    // Positions beyond one byte cannot be told; 0 says "unknown".
    if (position > 0) info.writeU8(position < 0xFF ? static_cast<uint8_t>(position) : 0);
    const uint32_t size = payload.getSize();
    // Both bounds are clamped into the payload. With a six-byte payload, from=2 and to=10 become
    // [2,6), so four bytes follow the position byte. A from past to gives no bytes.
    to = std::min(to, size);
    from = std::min(from, to);
    info.write(payload.getData() + from, to - from);
    handleCommandError(ZvMOSTTypes::ERROR_PARAMETER_WRONG, info, routingAddress, opType, &payload);
  } else if (parameterError == CZvParameterBase::ERROR_END_OF_STREAM) {
    handleCommandError(ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream(), routingAddress, opType,
                       &payload);
  } else {
    // Any other parameter error is sent with the whole payload as its info.
    handleCommandError(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, payload, routingAddress, opType,
                       &payload);
  }
}

void CZvFunctionBase::handleErrorLength(uint32_t routingAddress, uint8_t opType,
                                        const CZvByteStream* payload) {
  handleCommandError(ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream(), routingAddress, opType,
                     payload);
}

void CZvFunctionBase::handleOpTypeNotAvailable(uint8_t opType, uint32_t routingAddress) {
  handleCommandError(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE, oneByte(opType), routingAddress,
                     opType, nullptr);
}

void CZvFunctionBase::handleErrorAck(uint8_t opType, const CZvByteStream& payload,
                                     uint32_t routingAddress) {
  // The broadcast mark is cleared before anything else, so it is consumed even on the early
  // return.
  mReceivedAsBroadcast = false;
  if (mDevice == nullptr) {
    doCheapAssert(__LINE__, "CZvFunctionBase");
    return;
  }
  uint16_t handle = ZvMOSTTypes::kNoSenderHandle;
  // The sender handle is the first two payload bytes, read big-endian: 0x12, 0x34 gives 0x1234. A
  // shorter payload gets kNoSenderHandle.
  if (payload.getSize() >= 2) {
    handle = static_cast<uint16_t>((payload.getData()[0] << 8) | payload.getData()[1]);
  }
  CZvByteStream answer;
  // The answer is four bytes: the handle, the error code, then the OPType that was refused.
  answer.writeU16BE(handle);
  answer.writeU8(ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE);
  answer.writeU8(opType);
  const CZvTraceScope trace(kTraceError);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage(
        "error ack is send to device context:0x%x for function: 0x%x, errorcode: 0x%x",
        routingAddress, mFunctionID, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE);
  }
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), mDevice->getInstID(),
         ZvMOSTTypes::OPTYPE_ERRORACK, answer, mDevice->getReturnAdressId(routingAddress),
         DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE, false);
}

// Nothing is sent on the bus here. Only the observers are told, through an event built by
// makeEvent for this reason and routing address.
void CZvFunctionBase::handleInternalError(CZvDeviceInfoData::Reason reason,
                                          uint32_t routingAddress) {
  const CZvTraceScope trace(kTraceInternal);
  if (trace.isMessageEnabled()) {
    trace.sendFormattedMessage("internal error is send for function: 0x%x, errorCode: 0x%x",
                               mFunctionID, mRecordedErrorCode);
  }
  sendDeviceInfoEvents(makeEvent(reason, routingAddress));
}
