/*
 * Stands for a remote FBlock on behalf of a CZvDeviceWrapper. sendMessage builds a MOST command
 * for that FBlock from the per-function transmission settings that setTransmission stored.
 * connected registers the device wrapper on the first connection and renews its remote
 * notifications on later ones. processMOSTMessage lets the base class serve functions it knows
 * itself and hands every other message to the device wrapper, which finishes, forwards or abandons
 * the matching sessions.
 */
#include "fbkit/wrapper/log_dev_wrapper.h"

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/wrapper/device_wrapper.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceProcess("framework_comm_most_CZvLogDevWrapper", "processMOSTMessage");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvLogDevWrapper", "sendMessage");
}  // namespace

CZvLogDevWrapper::CZvLogDevWrapper(uint8_t fblockID, uint8_t instID,
                                   IZvLogDevInfoConsumer* listener, IZvMOSTClientPort* client)
    : CZvLogDevBase(fblockID, instID, listener, client) {}

void CZvLogDevWrapper::setTransmission(uint16_t fktID, int32_t transmissionType,
                                       int32_t txControl) {
  // Overwrites any earlier setting for the same fktID; the values stay plain ints until
  // sendMessage casts them to the DSYSMOST enums.
  mTransmissions[fktID] = FunctionTransmission{transmissionType, txControl};
}

bool CZvLogDevWrapper::sendMessage(const CZvByteStream& payload, uint8_t opType, uint16_t fktID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (!isConnected()) {
    CZvTraceScope(kTraceSend)
        .sendFormattedWarning("remote FBlock 0x%04X not connected: function 0x%x not sent",
                              getFBlockKey(), fktID);
    return false;
  }
  const FunctionTransmission transmission = transmissionOf(mTransmissions, fktID);
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType =
      static_cast<DSYSMOSTTypes::eTransmissionType>(transmission.transmissionType);
  msg.transmissionVariant.setTXControl(
      static_cast<DSYSMOSTTypes::eTransmissionTXControl>(transmission.txControl));
  // The remote node is the target, and routingAddress carries this client's ID rather than a
  // requester's: reports come back here, and the device wrapper finds the requester through its
  // sessions.
  msg.header.targetAddress = getDeviceID();
  msg.header.sourceAddress = getOwnDeviceId();
  msg.header.fblockID = getFBlockID();
  msg.header.instID = getInstID();
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = getMostClientId();
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  getClient()->requestServerProcessMessage(msg, false);
  // True only means the message was handed to the client; a failed delivery comes back later
  // through processMOSTMessage as a transmission failure.
  return true;
}

// Passes 0 for the ignored first argument so both overloads share one body.
void CZvLogDevWrapper::connected(uint16_t deviceID) { connected(0, deviceID); }

void CZvLogDevWrapper::connected(uint16_t /*unused*/, uint16_t deviceID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  CZvLogDevBase::connected(deviceID);
  // Without a device wrapper only the base class's connection state changes.
  if (mDevice == nullptr) return;
  // Nothing here resets mRegisteredDevice, disconnected included, so each object registers once;
  // every later connection only renews notifications.
  if (!mRegisteredDevice) {
    mRegisteredDevice = true;
    mDevice->sendRegistration(true);
  } else {
    // The remote FBlock came back: it has forgotten this node's listeners.
    mDevice->renewRemoteNotifications();
  }
}

void CZvLogDevWrapper::disconnected() {
  CZvLogDevBase::disconnected();
  // Commands pending at a FBlock that has gone will never be answered; dropping them keeps those
  // functions from staying busy.
  if (mDevice != nullptr) mDevice->dropPendingCommands();
}

void CZvLogDevWrapper::processMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  const uint16_t fktID = ZvMOSTMessageView::functionID(message);
  // Functions the base class has registered itself are served there and never reach the device
  // wrapper.
  if (findFunction(fktID) != nullptr) {
    CZvLogDevBase::processMOSTMessage(message);
    return;
  }
  if (mDevice == nullptr) return;
  const uint8_t op = ZvMOSTMessageView::opType(message);
  const CZvByteStream& received = ZvMOSTMessageView::payload(message);
  const CZvByteStream payload(received.getData(), received.getSize());
  // A command here is a forwarded one that failed on its way. Nothing
  // will answer it, so its session must not keep the function busy.
  if (!ZvMOSTTypes::isReport(op)) {
    // Only a command whose transmission failed can free a session; a command arriving without a
    // failure is ignored.
    if (ZvMOSTTypes::isTransmissionFailure(ZvMOSTMessageView::transmissionInfo(message)) &&
        mDevice->abandonSession(fktID, op, payload)) {
      CZvTraceScope(kTraceProcess)
          .sendFormattedWarning("forwarded OPType %u of function 0x%x not delivered", op, fktID);
    }
    return;
  }
  // The remote's FktIDs Status replaces the wrapped function list and is not passed on to any
  // requester.
  if (fktID == ZvMOSTTypes::FKTID_FKTIDS && op == ZvMOSTTypes::OPTYPE_STATUS) {
    mDevice->setWrappedFunctions(payload);
    return;
  }
  // Returns the routing address of the requester whose session matches, or kNoSession; it is
  // narrowed to uint32_t only after that check.
  const int64_t routing = mDevice->finishSession(fktID, op, payload);
  if (routing != CZvDeviceWrapper::kNoSession) {
    mDevice->sendMessage(payload, op, fktID, static_cast<uint32_t>(routing));
  } else {
    CZvTraceScope(kTraceProcess)
        .sendFormattedMessage("report OPType %u of function 0x%x matches no session", op, fktID);
  }
  // A Status also goes to each notified controller, matched or not: a Status answering A's Get
  // reaches A through its session and the listeners as well.
  if (op == ZvMOSTTypes::OPTYPE_STATUS) mDevice->sendMessageToNotified(payload, fktID);
}
