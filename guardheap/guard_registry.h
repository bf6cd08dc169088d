// Which addresses start a guarded block. Plain blocks carry nothing of ours
// (they are the C library's own), so free() and friends ask this registry
// instead: one bit per 4096-byte unit of the address space, set while a
// guarded block starts in that unit. A guarded mapping belongs to one block
// only, so no unit ever holds the start of two.
//
// The bits live in bitmaps of one per 4 GiB region, mapped when the first
// guarded block of the region appears and kept for the life of the process;
// a pointer of a region without bitmap is plain after one load. Safe from
// any number of threads; never allocates through malloc.
#ifndef GUARDHEAP_GUARD_REGISTRY_H
#define GUARDHEAP_GUARD_REGISTRY_H

#include <cstddef>
#include <cstdint>

namespace zv_guardheap {

constexpr unsigned kUnitShift = 12;  // 4096 bytes: no page is smaller.
constexpr unsigned kRegionShift = 32;
constexpr unsigned kAddressBits = sizeof(uintptr_t) == 8 ? 48 : 32;
constexpr size_t kRegionCount =
    size_t{1} << (kAddressBits - (kRegionShift < kAddressBits ? kRegionShift : kAddressBits));
constexpr size_t kUnitsPerRegion = size_t{1} << (kRegionShift - kUnitShift);
constexpr size_t kWordsPerRegion = kUnitsPerRegion / 64;

// Region bitmaps, null until a guarded block starts in the region.
extern uint64_t* gRegionBits[kRegionCount];
// Set with the first guarded block and kept: until then every pointer is
// plain after one load.
extern bool gAnyGuarded;

inline size_t regionOf(uintptr_t address) {
  return static_cast<size_t>(static_cast<uint64_t>(address) >> kRegionShift);
}

inline size_t unitInRegion(uintptr_t address) {
  return static_cast<size_t>(address >> kUnitShift) & (kUnitsPerRegion - 1);
}

// Whether |pointer| lies in a unit where a guarded block starts (it may
// still be a stray pointer into that block: the block's header tells).
inline bool startsGuardedUnit(const void* pointer) {
  // Relaxed: whoever frees a guarded block got it after it was marked.
  if (__builtin_expect(!__atomic_load_n(&gAnyGuarded, __ATOMIC_RELAXED), 1)) return false;
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  size_t region = regionOf(address);
  if (__builtin_expect(region >= kRegionCount, 0)) return false;
  const uint64_t* bits = __atomic_load_n(&gRegionBits[region], __ATOMIC_ACQUIRE);
  if (__builtin_expect(bits == nullptr, 1)) return false;
  size_t unit = unitInRegion(address);
  return (__atomic_load_n(&bits[unit / 64], __ATOMIC_RELAXED) >> (unit % 64)) & 1;
}

// Marks the unit of |user|, the start of a new guarded block. False when no
// bitmap could be mapped for its region (or it lies beyond the addresses
// this registry covers): the block must not be handed out.
bool markGuardedStart(const void* user);

// Clears the mark of |user|; called before its mapping goes away, so that
// a new mapping at the same address is never mistaken for the old block.
void clearGuardedStart(const void* user);

}  // namespace zv_guardheap

#endif  // GUARDHEAP_GUARD_REGISTRY_H
