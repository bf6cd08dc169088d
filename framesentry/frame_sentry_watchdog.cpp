/*
 * Builds a free watchdog entry owning a new, unshared frame history.
 */
#include "framesentry/frame_sentry_watchdog.h"

namespace framesentry {

FrameSentryWatchdog::FrameSentryWatchdog() : history(new FrameSentryHistory) {
  pattern.id = kFree;
  pattern.surfaceId = kFree;
}

}  // namespace framesentry
