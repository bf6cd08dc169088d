// FrameSentryVerifier: the per-watchdog state machine that turns decoded
// counters into states.
//
// A stream may stall, skip or misread a few frames: each bad frame adds 1 to
// an error count and each good one pays back 2, and only a count above 15
// raises an error. A plain value; its owner serialises access.
#ifndef FRAMESENTRY_FRAME_SENTRY_VERIFIER_H
#define FRAMESENTRY_FRAME_SENTRY_VERIFIER_H

#include <cstdint>

#include "framesentry/frame_sentry_pattern.h"

namespace framesentry {

class FrameSentryVerifier {
 public:
  // Bad frames tolerated before an error is raised.
  static constexpr uint32_t kErrorLimit = 15;
  // Steps forward (modulo 16) that count as progress: a stream may skip up
  // to five frames.
  static constexpr uint32_t kMaxProgressStep = 6;

  // Checks one decoded counter; returns the outcome of this frame.
  uint32_t verify(const FrameSentryCounter& counter);
  void reset();

  uint32_t lastCounter = 0;
  uint32_t errorCount = 0;
  uint32_t state = FSN_INIT;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_VERIFIER_H
