// The registry of guarded block starts, compiled into the test itself
// (without the allocator around it): marks are per 4096-byte unit and per
// region, and never leak into neighbours.
#include "guardheap/guard_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using zv_guardheap::clearGuardedStart;
using zv_guardheap::kRegionShift;
using zv_guardheap::kUnitShift;
using zv_guardheap::markGuardedStart;
using zv_guardheap::startsGuardedUnit;

const void* at(uint64_t address) { return reinterpret_cast<const void*>(address); }

constexpr uint64_t kUnit = uint64_t{1} << kUnitShift;
constexpr uint64_t kRegion = uint64_t{1} << kRegionShift;

TEST(GuardRegistryTest, MarksCoverTheirUnitOnly) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "the addresses below need 64 bits";
  // Addresses of no mapping: the registry only keeps bits.
  struct Case {
    const char* what;
    uint64_t marked;
  } cases[] = {
      {"first unit of a region", 5 * kRegion},
      {"last unit of a region", 6 * kRegion - kUnit},
      {"unit 64, the second bitmap word", 7 * kRegion + 64 * kUnit},
      {"unit 63, the end of the first word", 8 * kRegion + 63 * kUnit},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(markGuardedStart(at(c.marked + 16))) << c.what;
    EXPECT_TRUE(startsGuardedUnit(at(c.marked))) << c.what;
    EXPECT_TRUE(startsGuardedUnit(at(c.marked + kUnit - 1))) << c.what;
    EXPECT_FALSE(startsGuardedUnit(at(c.marked - 1))) << c.what;
    EXPECT_FALSE(startsGuardedUnit(at(c.marked + kUnit))) << c.what;
    // The same unit of the neighbouring regions.
    EXPECT_FALSE(startsGuardedUnit(at(c.marked + kRegion))) << c.what;
    EXPECT_FALSE(startsGuardedUnit(at(c.marked - kRegion))) << c.what;
    clearGuardedStart(at(c.marked + 16));
    EXPECT_FALSE(startsGuardedUnit(at(c.marked))) << c.what;
  }
  // Beyond the addresses covered: nothing is guarded there, and nothing can be.
  const uint64_t beyond = uint64_t{1} << 60;
  EXPECT_FALSE(startsGuardedUnit(at(beyond)));
  EXPECT_FALSE(markGuardedStart(at(beyond)));
  EXPECT_FALSE(startsGuardedUnit(nullptr));
}

TEST(GuardRegistryTest, ThreadsMarkingOneWordLoseNoBit) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "the addresses below need 64 bits";
  // Neighbouring units share a bitmap word; the first marks of a fresh
  // region race to map its bitmap.
  constexpr int kThreads = 8;
  const uint64_t base = 20 * kRegion;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      for (int round = 0; round < 1000; ++round) {
        const void* unit = at(base + static_cast<uint64_t>(t) * kUnit);
        markGuardedStart(unit);
        if (round + 1 < 1000) clearGuardedStart(unit);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(startsGuardedUnit(at(base + static_cast<uint64_t>(t) * kUnit))) << t;
  }
  EXPECT_FALSE(startsGuardedUnit(at(base + kThreads * kUnit)));
}

}  // namespace
