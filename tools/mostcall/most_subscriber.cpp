#include "tools/mostcall/most_subscriber.h"

#include <algorithm>
#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/tool_message.h"
#include "tools/mostcall/exit_status.h"

namespace {

// How long the way out waits for the server to confirm the clearing.
constexpr uint32_t kClearWaitMs = 2000;

bool contains(const std::vector<uint16_t>& keys, uint16_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

CMostSubscribe::CMostSubscribe(const char* role, uint16_t fblockKey, std::vector<uint16_t> fktIDs,
                               uint32_t timeoutMs, unsigned long count, CZvMessagePrinter& printer)
    : CZvMOSTClientImpl(role),
      mFBlockKey(fblockKey),
      mFktIDs(std::move(fktIDs)),
      mCount(count),
      mNamer(mFktIDs, EZvFunctionKind::kProperty, printer.namer()),
      mPrinter(printer),
      mTimerSink(*this),
      mTimer(mTimerSink, "mostcall subscription") {
  getLogDevAdmin().setReportSink(this);
  mPrinter.setNamer(&mNamer);
  if (timeoutMs != 0) mTimer.start(timeoutMs);
}

CMostSubscribe::~CMostSubscribe() {
  getLogDevAdmin().setReportSink(nullptr);
  mPrinter.setNamer(mNamer.inner());
}

int CMostSubscribe::result() const {
  if (mFailure != 0) return mFailure;
  return mStatusCount > 0 ? ZvMostCallExit::kAnswered : ZvMostCallExit::kFailed;
}

void CMostSubscribe::responseMOSTClient(uint32_t clientID, uint16_t deviceID) {
  CZvMOSTClientImpl::responseMOSTClient(clientID, deviceID);
  // The registry tells when the FBlock leaves and comes back; asked for at
  // every registration, since a new server knows nothing of the last one's
  // subscriptions.
  subscribeRegistry(true);
  subscribeWhenReady();
}

void CMostSubscribe::onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) {
  CZvMOSTClientImpl::onDeviceIDUpdate(id, state);
  subscribeWhenReady();
}

void CMostSubscribe::componentDisconnected(CZvProxyBase* proxy) {
  // Said first: the base empties the registry, which would tell of the
  // FBlock alone.
  if (!mFinishing && mSubscribed) lost("the MOST server has gone");
  CZvMOSTClientImpl::componentDisconnected(proxy);
  if (mFinishing) CZvEventLoop::current().quit();
}

void CMostSubscribe::finish() {
  if (mFinishing) return;
  mFinishing = true;
  if (!mSubscribed || !isRegistered()) {
    CZvEventLoop::current().quit();
    return;
  }
  notification(ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS);
  // NotificationCheck is answered after the clearing went through.
  std::vector<uint8_t> device{static_cast<uint8_t>(getNodeDeviceID() >> 8),
                              static_cast<uint8_t>(getNodeDeviceID())};
  send(ZvMOSTTypes::FKTID_NOTIFICATIONCHECK, ZvMOSTTypes::OPTYPE_GET, device);
  mTimer.start(kClearWaitMs);
}

// The first subscription goes out as soon as the client can send (an
// FBlock that is not there refuses it); a renewed one waits until the
// registry names the FBlock again.
void CMostSubscribe::subscribeWhenReady() {
  if (mSubscribed || mFinishing || !isRegistered() || getNodeDeviceID() == 0) return;
  if (mEverSubscribed && !mFBlockListed) return;
  if (mEverSubscribed) {
    std::fprintf(stderr, "mostcall: FBlock 0x%04X is there again; subscribing again\n", mFBlockKey);
    mRenewing = true;
  }
  mSubscribed = true;
  mEverSubscribed = true;
  notification(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS);
}

void CMostSubscribe::notification(uint8_t control) {
  const uint16_t node = getNodeDeviceID();
  std::vector<uint8_t> payload{control, static_cast<uint8_t>(node >> 8),
                               static_cast<uint8_t>(node)};
  for (uint16_t fktID : mFktIDs) {
    payload.push_back(static_cast<uint8_t>(fktID >> 8));
    payload.push_back(static_cast<uint8_t>(fktID));
  }
  send(ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::OPTYPE_SET, payload);
}

void CMostSubscribe::send(uint16_t fktID, uint8_t opType, const std::vector<uint8_t>& payload) {
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = ZvMOSTTypes::fblockIDOf(mFBlockKey);
  msg.header.instID = ZvMOSTTypes::instIDOf(mFBlockKey);
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.targetAddress = getOwnDeviceID();
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  SZvMostMessage shown = ZvToolMessage(msg, SZvMostMessage::kSent, getClientID());
  shown.source = getNodeDeviceID();
  mPrinter.print(shown);
  requestServerProcessMessage(msg, false);
}

void CMostSubscribe::onReport(const CZvMOSTMessageData& m) {
  mPrinter.print(ZvToolMessage(m, getOwnDeviceID(), getClientID()));
  const bool failed = ZvMOSTTypes::isTransmissionFailure(m.transmissionInfo);
  const uint16_t fkt = m.header.getFunctionID();
  if (mFinishing) {
    if (fkt == ZvMOSTTypes::FKTID_NOTIFICATIONCHECK) CZvEventLoop::current().quit();
    return;
  }
  const bool refused =
      fkt == ZvMOSTTypes::FKTID_NOTIFICATION && m.header.getOpType() == ZvMOSTTypes::OPTYPE_ERROR;
  if (failed || refused) {
    if (mStatusCount > 0 || mRenewing) {
      // It worked before: the FBlock went away between the registry's
      // word and the subscription.
      lost(failed ? "the subscription did not reach the FBlock" : "the subscription was refused");
      return;
    }
    std::fprintf(stderr, "mostcall: the subscription was %s\n",
                 failed ? "not delivered" : "refused");
    mFailure = failed ? ZvMostCallExit::kNotDelivered : ZvMostCallExit::kErrorAnswer;
    mSubscribed = false;
    finish();
    return;
  }
  if (std::find(mFktIDs.begin(), mFktIDs.end(), fkt) == mFktIDs.end() ||
      m.header.getOpType() != ZvMOSTTypes::OPTYPE_STATUS) {
    return;
  }
  ++mStatusCount;
  if (mCount != 0 && mStatusCount >= mCount) finish();
}

void CMostSubscribe::onRegistryChange(const std::vector<uint16_t>& added,
                                      const std::vector<uint16_t>& removed) {
  // Kept here: the client's own registry changes only after its listeners
  // have been told.
  if (contains(added, mFBlockKey)) mFBlockListed = true;
  if (contains(removed, mFBlockKey)) mFBlockListed = false;
  if (mFinishing) return;
  if (mSubscribed && !mFBlockListed) lost("the FBlock has left the registry");
  if (!mSubscribed && mFBlockListed) subscribeWhenReady();
}

void CMostSubscribe::lost(const char* why) {
  mSubscribed = false;
  std::fprintf(stderr, "mostcall: %s; waiting for FBlock 0x%04X to come back\n", why, mFBlockKey);
}

void CMostSubscribe::onTimer() {
  if (mFinishing) {
    std::fprintf(stderr, "mostcall: the server did not confirm the clearing\n");
    CZvEventLoop::current().quit();
    return;
  }
  finish();
}
