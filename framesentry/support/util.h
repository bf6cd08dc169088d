// Util: the monotonic clock and sleeps that are not cut short by signals.
#ifndef FRAMESENTRY_SUPPORT_UTIL_H
#define FRAMESENTRY_SUPPORT_UTIL_H

#include <cstdint>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

struct Util {
  static uint64_t getTimeMs();
  static uint64_t getTimeUs();
  // Sleeps the full |ms| even when signals interrupt the sleep.
  static void uninterruptedSleepMs(unsigned ms);
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_UTIL_H
