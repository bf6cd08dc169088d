#include "framesentry/frame_sentry_verifier.h"

namespace framesentry {

void FrameSentryVerifier::reset() {
  lastCounter = 0;
  errorCount = 0;
  state = FSN_INIT;
}

uint32_t FrameSentryVerifier::verify(const FrameSentryCounter& counter) {
  if (counter.error != 0) {
    if (errorCount <= kErrorLimit) ++errorCount;
    if (errorCount > kErrorLimit) {
      state = FSN_INVALID;
      return FSN_INVALID;
    }
    return FSN_OK;
  }
  const uint32_t current = counter.counter();
  const uint32_t step = (current - lastCounter) & 15u;
  if (step >= 1 && step <= kMaxProgressStep) {
    lastCounter = current;
    errorCount = errorCount > 2 ? errorCount - 2 : 0;
    state = FSN_OK;
    return FSN_OK;
  }
  if (step == 0) {
    // Saturates, so that a stream frozen for years does not wrap back to OK.
    if (errorCount != UINT32_MAX) ++errorCount;
    state = errorCount > kErrorLimit ? FSN_FREEZE : FSN_OK;
    return state;
  }
  lastCounter = current;
  if (errorCount != UINT32_MAX) ++errorCount;
  if (errorCount > kErrorLimit) {
    state = FSN_OUT_OF_SEQ;
    return FSN_OUT_OF_SEQ;
  }
  // A single jump is tolerated but marks the stream until it progresses.
  state = FSN_INVALID;
  return FSN_OK;
}

}  // namespace framesentry
