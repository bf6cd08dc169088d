// Patterns of any content: decoded, printed and verified, alone and by a
// watchdog of the server, which keeps their history and logs them.
#include <cstdint>
#include <cstring>

#include "framesentry/frame_sentry_pattern.h"
#include "framesentry/frame_sentry_server.h"
#include "framesentry/frame_sentry_verifier.h"
#include "platform/communication/comm_log.h"

namespace {

void dropLog(communication::LogLevel, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace framesentry;
  static FrameSentryServer* server = [] {
    communication::setLogSink(&dropLog, nullptr);
    auto* made = new FrameSentryServer(false, false, "fsn-fuzz-unused");
    made->setDumpMode(1);
    return made;
  }();
  static FrameSentryServer::FSN* entry = server->addWatchdog(1, 1, 0, 0);

  FrameSentryVerifier verifier;
  for (size_t offset = 0; offset + kPatternBytes <= size; offset += kPatternBytes) {
    PatternBytes bytes;
    memcpy(bytes, data + offset, kPatternBytes);
    FrameSentryPattern pattern;
    const FrameSentryCounter counter = pattern.decode(bytes);
    if (counter.raw > 0xFF || (counter.error != 0 && counter.error != kPatternUnreadable)) {
      __builtin_trap();
    }
    TextBuffer text;
    pattern.toString(counter, bytes, text);
    if (verifier.verify(counter) >= FSN_STATE_COUNT) __builtin_trap();
    if (server->verifyWatchdog(*entry, nullptr, bytes) >= FSN_STATE_COUNT) __builtin_trap();

    // Whatever was read, its clean encoding reads back the same.
    PatternBytes clean;
    FrameSentryPattern::encode(counter, clean);
    FrameSentryPattern again;
    const FrameSentryCounter back = again.decode(clean);
    if (back.raw != counter.raw || back.error != 0) __builtin_trap();
  }
  // Every so often the watchdog is set again, so that syncing repeats.
  if (size % 7 == 0) server->addWatchdog(1, 1, 0, 0);
  return 0;
}
