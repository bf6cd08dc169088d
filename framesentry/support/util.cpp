/*
 * Reads the monotonic clock in microseconds or milliseconds, and sleeps for a full duration by
 * resuming with the time still left whenever a signal cuts the sleep short.
 */
#include "framesentry/support/util.h"

#include <time.h>

#include <cerrno>

FSN_SUPPORT_BEGIN

uint64_t Util::getTimeUs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint64_t Util::getTimeMs() { return getTimeUs() / 1000u; }

void Util::uninterruptedSleepMs(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

FSN_SUPPORT_END
