/*
 * Sets and clears the start bits of guarded blocks. A region's bitmap is mapped with mmap on its
 * first mark and is never unmapped once published, so readers can use a loaded pointer without
 * locks.
 */
#include "guardheap/guard_registry.h"

#include <sys/mman.h>

namespace zv_guardheap {

uint64_t* gRegionBits[kRegionCount] = {};
bool gAnyGuarded = false;

namespace {

uint64_t* regionBitsFor(size_t region) {
  // Acquire pairs with the publishing compare-exchange, so a non-null bitmap is seen fully mapped
  // and zeroed.
  uint64_t* bits = __atomic_load_n(&gRegionBits[region], __ATOMIC_ACQUIRE);
  if (bits) return bits;
  const size_t length = kWordsPerRegion * sizeof(uint64_t);
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  uint64_t* fresh = static_cast<uint64_t*>(mapping);
  // Two threads may map one at once: the loser gives its bitmap back.
  if (!__atomic_compare_exchange_n(&gRegionBits[region], &bits, fresh, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    munmap(mapping, length);
    return bits;
  }
  return fresh;
}

}  // namespace

bool markGuardedStart(const void* user) {
  uintptr_t address = reinterpret_cast<uintptr_t>(user);
  size_t region = regionOf(address);
  if (region >= kRegionCount) return false;
  uint64_t* bits = regionBitsFor(region);
  if (!bits) return false;
  size_t unit = unitInRegion(address);
  // Atomic OR, because neighbouring units share one 64-bit word and concurrent marks must not lose
  // each other's bits.
  __atomic_fetch_or(&bits[unit / 64], uint64_t{1} << (unit % 64), __ATOMIC_RELAXED);
  if (!__atomic_load_n(&gAnyGuarded, __ATOMIC_RELAXED))
    __atomic_store_n(&gAnyGuarded, true, __ATOMIC_RELAXED);
  return true;
}

void clearGuardedStart(const void* user) {
  uintptr_t address = reinterpret_cast<uintptr_t>(user);
  // Assumes |user| was marked, so its region's bitmap is non-null; no check is made.
  uint64_t* bits = __atomic_load_n(&gRegionBits[regionOf(address)], __ATOMIC_ACQUIRE);
  size_t unit = unitInRegion(address);
  __atomic_fetch_and(&bits[unit / 64], ~(uint64_t{1} << (unit % 64)), __ATOMIC_RELAXED);
}

}  // namespace zv_guardheap
