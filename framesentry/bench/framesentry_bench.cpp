// Cost of watching frames: decoding and verifying one frame alone, the
// server's whole per-frame path (lock, history, decode, verify) and what 16
// watchdogs at 60 frames a second take of one core, and a screenshot of 16
// full histories.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framesentry/frame_sentry_pattern.h"
#include "framesentry/frame_sentry_server.h"
#include "framesentry/frame_sentry_verifier.h"
#include "platform/communication/comm_log.h"

namespace framesentry {
namespace {

constexpr uint32_t kFramesPerSecond = 60;
constexpr uint32_t kWatchdogs = 16;

void dropLog(communication::LogLevel, const char*, void*) {}

// Patterns of an advancing counter, one per counter value.
struct Frames {
  Frames() {
    for (uint32_t value = 0; value < 16; ++value) {
      FrameSentryPattern::encode(FrameSentryCounter{((value & 15u) << 2) | 0x81u, 0}, bytes[value]);
    }
  }
  PatternBytes bytes[16];
};

void BM_DecodeAndVerifyOneFrame(benchmark::State& state) {
  Frames frames;
  FrameSentryPattern pattern;
  FrameSentryVerifier verifier;
  uint32_t value = 0;
  for (auto _ : state) {
    const FrameSentryCounter counter = pattern.decode(frames.bytes[value++ & 15u]);
    benchmark::DoNotOptimize(verifier.verify(counter));
  }
}
BENCHMARK(BM_DecodeAndVerifyOneFrame);

// The server's path for one frame; the counter "core_share_16x60" is the
// share of one core that 16 watchdogs at 60 frames a second would take.
void BM_ServerVerifyOneFrame(benchmark::State& state) {
  communication::setLogSink(&dropLog, nullptr);
  Frames frames;
  FrameSentryServer server(false, false, "fsn-bench-unused");
  FrameSentryServer::FSN* entries[kWatchdogs];
  for (uint32_t id = 0; id < kWatchdogs; ++id) entries[id] = server.addWatchdog(id, id, 0, 0);
  uint64_t frame = 0;
  for (auto _ : state) {
    // Round robin over the 16 watchdogs, each seeing its counter advance.
    const uint64_t n = frame++;
    benchmark::DoNotOptimize(server.verifyWatchdog(*entries[n % kWatchdogs], nullptr,
                                                   frames.bytes[(n / kWatchdogs) & 15u]));
  }
  // Seconds per call times calls per second: iterations / 960, as an
  // inverted rate, is exactly that.
  state.counters["core_share_16x60"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / (kWatchdogs * kFramesPerSecond),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  communication::setLogSink(nullptr, nullptr);
}
BENCHMARK(BM_ServerVerifyOneFrame);

void BM_ScreenshotOfSixteenFullHistories(benchmark::State& state) {
  communication::setLogSink(&dropLog, nullptr);
  Frames frames;
  FrameSentryServer server(false, false, "fsn-bench-unused");
  for (uint32_t id = 0; id < kWatchdogs; ++id) {
    FrameSentryServer::FSN* entry = server.addWatchdog(id, id, 0, 0);
    for (uint32_t frame = 0; frame < kHistoryLength; ++frame) {
      server.verifyWatchdog(*entry, nullptr, frames.bytes[frame & 15u]);
    }
  }
  const std::string path = "/tmp/fsn-bench-" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    if (!server.historyScreenshot(path.c_str())) state.SkipWithError("screenshot failed");
  }
  remove(path.c_str());
  communication::setLogSink(nullptr, nullptr);
}
BENCHMARK(BM_ScreenshotOfSixteenFullHistories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace framesentry

BENCHMARK_MAIN();
