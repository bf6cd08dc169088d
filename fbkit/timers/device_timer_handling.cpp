/*
 * Implements the FBlock-side retry. checkTransmissionRetry decides whether a report that came back
 * with a transmission status is sent again, and if so stores its payload and target. processEvent
 * resends that stored payload when the retry timer expires. The try count lives in the base class
 * and persists across calls. It is cleared whenever a different report fails or noteFreshReport
 * announces a new one, so each failed report gets its own try maximum.
 */
#include "fbkit/timers/device_timer_handling.h"

#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_types.h"
#include "fbkit/client/most_protocol.h"

namespace {

// The device the failed report was addressed to: it comes back with its own
// header, in the form of a message from that device.
uint32_t failedTargetOf(const CZvMOSTMessageData& m) {
  // The routing address is rebuilt from the returned message's sender device ID and the client ID
  // of its routing address, because the failed device appears there as the sender.
  return ZvMOSTTypes::createRoutingAddress(
      ZvMOSTMessageView::senderDeviceID(m),
      ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(m)));
}

}  // namespace

CZvMOSTDeviceTimerHandling::CZvMOSTDeviceTimerHandling(IZvReportRetryTarget& function)
    : mFunction(function) {}

bool CZvMOSTDeviceTimerHandling::checkTransmissionRetry(CZvMOSTMessageData& message) {
  const uint8_t opType = ZvMOSTMessageView::opType(message);
  const uint32_t target = failedTargetOf(message);
  ZvMOSTMessageView::rewind(message);
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  const CZvByteStream* stored = sentPayload(opType);
  // A report counts as the same only with the same OPType and target and a payload equal to the
  // one stored for that OPType. Any difference clears the count: a failure to another device after
  // two tries starts again at 0 tries, not 2.
  const bool sameReport = mRetry.isActive() && opType == mLastOpType && target == mRetryTarget &&
                          stored != nullptr && *stored == payload;
  if (!sameReport) mRetry.clearCount();
  // arm refuses when the limit is off or the count has reached tryMax; the supervision is then
  // stopped, with count and maximum 0, and false is returned.
  if (ZvMOSTTypes::isRetryableTransmissionFailure(ZvMOSTMessageView::transmissionInfo(message)) &&
      mRetry.arm(mFunction.getTransmissionLimit())) {
    // The payload is stored only when a retry is armed, so processEvent resends exactly this
    // report to this target.
    recordSend(opType, payload);
    mRetryTarget = target;
    return true;
  }
  mRetry.stop();
  return false;
}

void CZvMOSTDeviceTimerHandling::noteFreshReport(uint8_t opType, uint16_t targetDeviceID) {
  // Only the device ID part of the stored routing address is compared with targetDeviceID.
  if (mRetry.isActive() && opType == mLastOpType &&
      ZvMOSTTypes::getDeviceId(mRetryTarget) == targetDeviceID) {
    mRetry.clearCount();
  }
}

void CZvMOSTDeviceTimerHandling::processEvent(const CZvTimerEvent& event) {
  // takeTry counts the try; once the count has reached the armed maximum, nothing is sent.
  if (!mRetry.owns(event.getTimer()) || !mRetry.takeTry()) return;
  const CZvByteStream* stored = sentPayload(mLastOpType);
  if (stored == nullptr) return;
  // The function may reset this handling while it sends; send a copy.
  const CZvByteStream payload = *stored;
  mFunction.resendReport(mLastOpType, payload, mRetryTarget);
}

void CZvMOSTDeviceTimerHandling::reset() {
  mRetry.stop();
  mSentPayloads.clear();
  mLastOpType = kNoOpType;
}
