// FrameSentryWatchdog: one watchdog of the server, bound to a position on a
// surface, with its verifier and the history of its last 32 frames.
//
// The server's mutex guards every entry; the flat API's entry functions read
// and write single fields of an entry the caller holds.
#ifndef FRAMESENTRY_FRAME_SENTRY_WATCHDOG_H
#define FRAMESENTRY_FRAME_SENTRY_WATCHDOG_H

#include <cstdint>

#include "framesentry/frame_sentry_pattern.h"
#include "framesentry/frame_sentry_verifier.h"
#include "framesentry/support/cref.h"
#include "framesentry/support/static_queue.h"

namespace framesentry {

// One frame as the watchdog saw it.
struct FrameSentryHistoryEntry {
  FrameSentryPattern pattern;  // with the block summaries of this frame
  unsigned char bytes[kPatternBytes] = {};
  FrameSentryCounter counter;
  uint32_t errorCountBefore = 0;  // the verifier's error count before this frame
};

constexpr unsigned long kHistoryLength = 32;
using FrameSentryHistory = communication::StaticQueue<FrameSentryHistoryEntry, kHistoryLength>;

struct FrameSentryWatchdog {
  // Id and surface of a free slot.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;

  // A free entry with a new, empty history.
  FrameSentryWatchdog();

  bool isFree() const { return pattern.surfaceId == kFree; }
  uint32_t id() const { return pattern.id; }
  uint32_t surfaceId() const { return pattern.surfaceId; }

  uint8_t started = 0;   // set and cleared through the flat API only
  uint8_t synced = 0;    // the verifier follows the stream
  uint8_t reported = 0;  // an error of this setting has been logged
  uint32_t frameCount = 0;
  FrameSentryPattern pattern;
  FrameSentryVerifier verifier;
  uint32_t checks = 0;                              // verifications since the last guard pass
  uint64_t lastCheckTimeUs = 0;                     // monotonic clock
  communication::CRef<FrameSentryHistory> history;  // shared by copies
  uint8_t guardArmed = 0;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_WATCHDOG_H
