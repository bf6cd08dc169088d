#include "tools/mostcall/most_call.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/tool_message.h"
#include "tools/mostcall/exit_status.h"

void CMostCall::CTimeout::processEvent(const CZvTimerEvent&) {
  std::fprintf(stderr, "mostcall: no answer\n");
  CZvEventLoop::current().quit();
}

CMostCall::CMostCall(const char* role, DSYSMOSTTypes::MessageType command, uint32_t timeoutMs,
                     CZvMessagePrinter& printer)
    : CZvMOSTClientImpl(role),
      mCommand(std::move(command)),
      mPrinter(printer),
      mTimer(mTimeout, "mostcall timeout"),
      mResult(ZvMostCallExit::kFailed) {
  getLogDevAdmin().setReportSink(this);
  mTimer.start(timeoutMs);
}

CMostCall::~CMostCall() { getLogDevAdmin().setReportSink(nullptr); }

// The command goes out once the client is registered and knows its node.
void CMostCall::responseMOSTClient(uint32_t clientID, uint16_t deviceID) {
  CZvMOSTClientImpl::responseMOSTClient(clientID, deviceID);
  mResponded = true;
  mExternalNode = DSYSMOSTTypes::isExtMostAddress(deviceID);
  registerAsController();
  sendWhenReady();
}

void CMostCall::onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) {
  CZvMOSTClientImpl::onDeviceIDUpdate(id, state);
  sendWhenReady();
}

// For an InstID 0 command the instances of the FBlock are known once the
// registry is.
void CMostCall::onRegistryUpdate(const DSYSMOSTTypes::Registry& entries,
                                 ZvServices::DataStateType state) {
  CZvMOSTClientImpl::onRegistryUpdate(entries, state);
  if (!isInstAny() || state != ZvServices::DATA_STATE_VALID || mInstancesKnown) return;
  mInstancesKnown = true;
  registerAsController();
  sendWhenReady();
}

void CMostCall::informationProcessMessage(const DSYSMOSTTypes::MessageType& msg) {
  const bool bounced = msg.transmissionVariant.holdsTransmissionInfo() &&
                       ZvMOSTTypes::isTransmissionFailure(msg.transmissionVariant.rawValue());
  if (!bounced || !ZvMOSTTypes::isReport(msg.header.opType) || !mSent ||
      msg.header.functionID != mCommand.header.functionID) {
    CZvMOSTClientImpl::informationProcessMessage(msg);
    return;
  }
  SZvMostMessage shown = ZvToolMessage(msg, SZvMostMessage::kBounced, getClientID());
  shown.target = getOwnDeviceID();
  mPrinter.print(shown);
  finish(ZvMostCallExit::kNotDelivered);
}

bool CMostCall::isInstAny() const { return mCommand.header.instID == ZvMOSTTypes::kInstAny; }

uint16_t CMostCall::commandKey() const {
  return ZvMOSTTypes::makeFBlockKey(mCommand.header.fblockID, mCommand.header.instID);
}

// An answer to an external node address names no client of the node: it
// reaches this program only as a controller of the FBlock (with InstID 0,
// of every instance, so that the answer of whichever one takes the
// command arrives). With an internal address the answer is addressed to
// this client, and staying out of the FBlock's controllers keeps the
// program's end from cleaning up after a controller that never was.
void CMostCall::registerAsController() {
  if (mControllerRegistered || mSent || !mResponded || !mExternalNode) return;
  if (!isInstAny()) {
    sendLogDevRegistration(commandKey(), true);
  } else if (mInstancesKnown) {
    for (uint16_t key : getCurrentRegistry()) {
      if (ZvMOSTTypes::fblockIDOf(key) == mCommand.header.fblockID)
        sendLogDevRegistration(key, true);
    }
  } else {
    return;
  }
  mControllerRegistered = true;
}

void CMostCall::sendWhenReady() {
  if (mSent || !isRegistered() || getNodeDeviceID() == 0) return;
  if (isInstAny() && !mInstancesKnown) return;
  mSent = true;  // a reconnection does not repeat the command
  mCommand.header.targetAddress = getOwnDeviceID();
  SZvMostMessage shown = ZvToolMessage(mCommand, SZvMostMessage::kSent, getClientID());
  shown.source = getNodeDeviceID();
  mPrinter.print(shown);
  requestServerProcessMessage(mCommand, false);
}

void CMostCall::onReport(const CZvMOSTMessageData& m) {
  mPrinter.print(ZvToolMessage(m, getOwnDeviceID(), getClientID()));
  if (m.header.getFunctionID() != mCommand.header.functionID) return;
  const bool failed = ZvMOSTTypes::isTransmissionFailure(m.transmissionInfo);
  const uint8_t opType = m.header.getOpType();
  // The method works on; its answer comes later.
  if (!failed &&
      (opType == ZvMOSTTypes::OPTYPE_PROCESSING || opType == ZvMOSTTypes::OPTYPE_PROCESSINGACK)) {
    return;
  }
  if (failed) {
    finish(ZvMostCallExit::kNotDelivered);
  } else if (opType == ZvMOSTTypes::OPTYPE_ERROR || opType == ZvMOSTTypes::OPTYPE_ERRORACK) {
    finish(ZvMostCallExit::kErrorAnswer);
  } else {
    finish(ZvMostCallExit::kAnswered);
  }
}

void CMostCall::finish(int result) {
  mResult = result;
  CZvEventLoop::current().quit();
}
