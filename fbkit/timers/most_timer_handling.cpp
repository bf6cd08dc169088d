/*
 * Provides the shared bookkeeping of the timer handlings: a monotonic clock in nanoseconds, the
 * OPType and time of the last recorded send, and a per-OPType copy of the payload.
 */
#include "fbkit/timers/most_timer_handling.h"

#include "platform/basalt/zv_os.h"

namespace {

uint64_t nowNs() {
  uint64_t ns = 0;
  ZvOperatingSystem::getMonotonicTime(&ns);
  return ns;
}

}  // namespace

CZvMOSTTimerHandling::CZvMOSTTimerHandling() : mRetry(*this, "retryTimer") {}

CZvMOSTTimerHandling::~CZvMOSTTimerHandling() = default;

uint64_t CZvMOSTTimerHandling::getTimeSinceLastSend() const {
  const uint64_t now = nowNs();
  // A clock reading not later than the stored time yields 0 instead of a wrapped unsigned
  // difference.
  return now > mLastSendTimeNs ? now - mLastSendTimeNs : 0;
}

void CZvMOSTTimerHandling::recordSend(uint8_t opType, const CZvByteStream& payload) {
  mLastOpType = opType;
  mLastSendTimeNs = nowNs();
  CZvByteStream& stored = mSentPayloads[opType];
  stored = payload;
  // The stored copy is rewound so that a later resend or comparison reads it from its start.
  stored.rewind();
}

const CZvByteStream* CZvMOSTTimerHandling::sentPayload(uint8_t opType) const {
  auto it = mSentPayloads.find(opType);
  return it == mSentPayloads.end() ? nullptr : &it->second;
}
