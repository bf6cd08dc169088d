// Helpers shared by the watchdog server tests.
#ifndef FRAMESENTRY_TESTS_SERVER_TEST_SUPPORT_H
#define FRAMESENTRY_TESTS_SERVER_TEST_SUPPORT_H

#include <unistd.h>

#include <string>

#include "framesentry/frame_sentry_server.h"

namespace framesentry {

// Raw value whose counter bits hold |value|, with bits outside the counter
// set so that every block is exercised.
inline uint32_t rawOf(uint32_t value) { return ((value & 15u) << 2) | 0x81u; }

inline uint32_t feed(FrameSentryServer& server, FrameSentryServer::FSN& entry, uint32_t raw,
                     FrameSentryCounter* out = nullptr) {
  PatternBytes bytes;
  FrameSentryPattern::encode(FrameSentryCounter{raw, 0}, bytes);
  return server.verifyWatchdog(entry, out, bytes);
}

inline uint32_t feedUnreadable(FrameSentryServer& server, FrameSentryServer::FSN& entry) {
  PatternBytes bytes;
  memset(bytes, 0x80, sizeof(bytes));  // every sample undecided
  return server.verifyWatchdog(entry, nullptr, bytes);
}

// Feeds 15 advancing frames, after which the watchdog is synced; returns the
// counter value of the last frame.
inline uint32_t sync(FrameSentryServer& server, FrameSentryServer::FSN& entry) {
  for (uint32_t frame = 1; frame <= FrameSentryServer::kSyncFrame; ++frame) {
    feed(server, entry, rawOf(frame));
  }
  return FrameSentryServer::kSyncFrame;
}

// A channel name of this process, so that parallel test runs do not meet.
inline std::string uniqueChannel(const char* test) {
  return std::string("fsn-test-") + test + "-" + std::to_string(getpid());
}

}  // namespace framesentry

#endif  // FRAMESENTRY_TESTS_SERVER_TEST_SUPPORT_H
