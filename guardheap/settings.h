// The two settings of the guard-page allocator, read from the environment
// once per process.
#ifndef GUARDHEAP_SETTINGS_H
#define GUARDHEAP_SETTINGS_H

#include <cstddef>

extern "C" {
// -2 until the environment has been read; then -1 (nothing is guarded),
// 0 (the guard page lies below each block) or 1 (above it). Exported so
// that a program or debugger can read or change it.
extern int CHECK_MEM_BARRIER_SIDE;
// The smallest block size that is guarded; 0 unless set.
extern int CHECK_MEM_BARRIER_SIZE;
}

namespace zv_guardheap {

enum Side { kSideUnsettled = -2, kSideNone = -1, kSideBelow = 0, kSideAbove = 1 };

// Whether the environment has been read; settleSettings() keeps it.
enum SettleState { kUnsettled = 0, kSettling = 1, kSettled = 2 };
extern int gSettleState;
// The first reading, and every call while it runs elsewhere.
bool settleSettingsSlowly();

// Reads the environment on the first call that can see it and prints which
// guard is active. Returns false while the process is too young to have an
// environment (the dynamic loader's first allocations); allocations made
// then are plain. Safe from any number of threads at once; never allocates.
inline bool settleSettings() {
  if (__atomic_load_n(&gSettleState, __ATOMIC_ACQUIRE) == kSettled) return true;
  return settleSettingsSlowly();
}

// A block of |size| bytes comes from the C library's allocator unguarded:
// the one check of the allocation's fast path. False also while the settings
// are not read yet (the side is still -2), which sends the caller the long
// way, through settleSettings().
inline bool isPlainSize(size_t size) {
  int side = __atomic_load_n(&CHECK_MEM_BARRIER_SIDE, __ATOMIC_RELAXED);
  if (side == kSideNone) return true;
  int threshold = __atomic_load_n(&CHECK_MEM_BARRIER_SIZE, __ATOMIC_RELAXED);
  return side != kSideUnsettled && threshold > 0 && size < static_cast<size_t>(threshold);
}

// Prints the message for a side value other than -1, 0 and 1 and ends the
// process with status 1.
[[noreturn]] void failOnIllegalSide(int side);

}  // namespace zv_guardheap

#endif  // GUARDHEAP_SETTINGS_H
