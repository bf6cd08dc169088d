// Shared by the peer benchmarks: the 45-byte payload every round trip
// carries (as a MOST message of the round-trip benchmarks does), and the
// median and 99th percentile reported beside the mean.
#ifndef PLATFORM_QRVI_BENCH_PEER_PINGPONG_H
#define PLATFORM_QRVI_BENCH_PEER_PINGPONG_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace zv_bench {

constexpr size_t kPayloadSize = 45;

// Times each iteration of a round-trip loop and reports median_us and p99_us.
class RoundTripTimes {
 public:
  RoundTripTimes() { mMicros.reserve(1 << 20); }
  void start() { mStart = std::chrono::steady_clock::now(); }
  void stop() {
    mMicros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - mStart)
            .count());
  }
  void report(benchmark::State& state) {
    if (mMicros.empty()) return;
    std::sort(mMicros.begin(), mMicros.end());
    state.counters["median_us"] = mMicros[mMicros.size() / 2];
    state.counters["p99_us"] = mMicros[std::min(mMicros.size() - 1, mMicros.size() * 99 / 100)];
  }

 private:
  std::vector<double> mMicros;
  std::chrono::steady_clock::time_point mStart;
};

}  // namespace zv_bench

#endif  // PLATFORM_QRVI_BENCH_PEER_PINGPONG_H
