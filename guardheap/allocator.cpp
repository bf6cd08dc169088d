// The allocation functions of the C library, replaced. A program loads this
// library ahead of the C library; every entry point that hands out or takes
// back blocks is here, so a block from any of them may go to any other.
// Plain blocks are the C library's own, unchanged: only guarded blocks,
// which the registry knows, take another road.

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>

#include "guardheap/block.h"
#include "guardheap/guard_registry.h"
#include "guardheap/raw_output.h"
#include "guardheap/settings.h"

namespace zv_guardheap {
namespace {

bool isPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Plain blocks are the C library's own, aligned as it aligns them unless
// more is asked for.
inline void* allocatePlain(size_t size, size_t alignment) {
  return alignment <= alignof(std::max_align_t) ? __libc_malloc(size)
                                                : __libc_memalign(alignment, size);
}

// The side of the guard a block of |size| bytes aligned to |alignment| gets,
// or kSideNone when it is plain. Reads the environment first if nobody has.
__attribute__((noinline)) int guardSideFor(size_t size, size_t alignment) {
  if (!settleSettings()) return kSideNone;
  int side = __atomic_load_n(&CHECK_MEM_BARRIER_SIDE, __ATOMIC_RELAXED);
  int threshold = __atomic_load_n(&CHECK_MEM_BARRIER_SIZE, __ATOMIC_RELAXED);
  if (side == kSideNone || (threshold > 0 && size < static_cast<size_t>(threshold))) {
    return kSideNone;
  }
  if (side != kSideBelow && side != kSideAbove) failOnIllegalSide(side);
  // A guarded block begins (guard below) or ends (guard above) at a page
  // boundary; alignments beyond a page cannot be kept that way.
  if (alignment > pageSize()) return kSideNone;
  return side;
}

__attribute__((noinline)) void* allocateSlowly(size_t size, size_t alignment) {
  int side = guardSideFor(size, alignment);
  if (side == kSideNone) return allocatePlain(size, alignment);
  return allocateGuarded(size, alignment < kMinAlignment ? kMinAlignment : alignment, side);
}

// The plain path is one check of the settings and one call of the C
// library's allocator: it is what most blocks take.
inline void* allocate(size_t size, size_t alignment) {
  if (__builtin_expect(isPlainSize(size), 1)) return allocatePlain(size, alignment);
  return allocateSlowly(size, alignment);
}

// A pointer into a guarded block that is not its start is a fault of the
// program: stop before damage is done.
[[noreturn]] __attribute__((noinline)) void failOnInvalidPointer(const char* function) {
  const char* parts[] = {"libguardheap: ", function, "(): invalid pointer\n", nullptr};
  writeParts(STDERR_FILENO, parts);
  abort();
}

// |pointer| lies in a unit where a guarded block starts.
inline BlockInfo guardedInfoOrDie(const void* pointer, const char* function) {
  BlockInfo info;
  if (__builtin_expect(!readBlockInfo(pointer, &info), 0)) failOnInvalidPointer(function);
  return info;
}

__attribute__((noinline)) void releaseGuardedOrDie(void* pointer, const char* function) {
  BlockInfo info = guardedInfoOrDie(pointer, function);
  int side = __atomic_load_n(&CHECK_MEM_BARRIER_SIDE, __ATOMIC_RELAXED);
  if (side != kSideNone && side != kSideBelow && side != kSideAbove) failOnIllegalSide(side);
  releaseGuarded(pointer, info);
}

inline void release(void* pointer, const char* function) {
  if (__builtin_expect(!startsGuardedUnit(pointer), 1)) {
    __libc_free(pointer);
  } else {
    releaseGuardedOrDie(pointer, function);
  }
}

// The C library's malloc_usable_size(), which this library's own hides.
// Looked up once; without it a plain block's size is unknown and a copy
// could lose data, so its absence ends the process.
using UsableSizeFunction = size_t (*)(void*);
UsableSizeFunction gLibraryUsableSize = nullptr;

__attribute__((noinline)) UsableSizeFunction lookUpLibraryUsableSize() {
  void* symbol = dlsym(RTLD_NEXT, "malloc_usable_size");
  if (!symbol) {
    const char* parts[] = {"libguardheap: the C library's malloc_usable_size() is missing\n",
                           nullptr};
    writeParts(STDERR_FILENO, parts);
    abort();
  }
  UsableSizeFunction function;
  memcpy(&function, &symbol, sizeof(function));
  __atomic_store_n(&gLibraryUsableSize, function, __ATOMIC_RELEASE);
  return function;
}

size_t plainUsableSize(void* pointer) {
  UsableSizeFunction function = __atomic_load_n(&gLibraryUsableSize, __ATOMIC_ACQUIRE);
  if (!function) function = lookUpLibraryUsableSize();
  return function(pointer);
}

// Looked up before main() when possible, rather than inside the first
// realloc() that needs it.
__attribute__((constructor)) void lookUpEarly() {
  if (!__atomic_load_n(&gLibraryUsableSize, __ATOMIC_ACQUIRE)) lookUpLibraryUsableSize();
}

}  // namespace
}  // namespace zv_guardheap

using zv_guardheap::allocate;
using zv_guardheap::isPowerOfTwo;
using zv_guardheap::kMinAlignment;

#define ZV_EXPORT __attribute__((visibility("default")))

extern "C" {

// The two entry points every plain block passes start a cache line each, so
// that their fast paths are fetched whole.
#define ZV_HOT_ENTRY __attribute__((aligned(64)))

ZV_EXPORT ZV_HOT_ENTRY void* malloc(size_t size) {
  if (__builtin_expect(zv_guardheap::isPlainSize(size), 1)) return __libc_malloc(size);
  return zv_guardheap::allocateSlowly(size, kMinAlignment);
}

// free(nullptr) needs no test of its own: no guarded block starts in the
// first unit, and the C library ignores null.
ZV_EXPORT ZV_HOT_ENTRY void free(void* pointer) { zv_guardheap::release(pointer, "free"); }

ZV_EXPORT void* realloc(void* pointer, size_t size) {
  if (!pointer) return allocate(size, kMinAlignment);
  if (size == 0) {
    zv_guardheap::release(pointer, "realloc");
    return nullptr;
  }
  size_t oldSize;
  if (zv_guardheap::startsGuardedUnit(pointer)) {
    oldSize = zv_guardheap::guardedInfoOrDie(pointer, "realloc").size;
  } else if (zv_guardheap::guardSideFor(size, kMinAlignment) == zv_guardheap::kSideNone) {
    // A plain block staying plain: the C library moves it as it would
    // (or grows it in place), keeping the old block on failure.
    return __libc_realloc(pointer, size);
  } else {
    // Its usable size at least holds what the program asked for.
    oldSize = zv_guardheap::plainUsableSize(pointer);
  }
  void* moved = allocate(size, kMinAlignment);
  // On failure the old block stays as it was.
  if (!moved) return nullptr;
  memcpy(moved, pointer, oldSize < size ? oldSize : size);
  zv_guardheap::release(pointer, "realloc");
  return moved;
}

ZV_EXPORT void* calloc(size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  // A fresh mapping is zero already; the C library clears its own blocks.
  if (__builtin_expect(zv_guardheap::isPlainSize(total), 1) ||
      zv_guardheap::guardSideFor(total, kMinAlignment) == zv_guardheap::kSideNone) {
    return __libc_calloc(count, size);
  }
  return zv_guardheap::allocateSlowly(total, kMinAlignment);
}

ZV_EXPORT void* reallocarray(void* pointer, size_t count, size_t size) {
  size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(pointer, total);
}

ZV_EXPORT int posix_memalign(void** result, size_t alignment, size_t size) {
  if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  int savedErrno = errno;
  void* block = allocate(size, alignment);
  if (!block) {
    errno = savedErrno;
    return ENOMEM;
  }
  *result = block;
  return 0;
}

ZV_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
  if (!isPowerOfTwo(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return allocate(size, alignment);
}

ZV_EXPORT void* memalign(size_t alignment, size_t size) {
  // Like the C library: other alignments are rounded up to a power of two.
  if (alignment > SIZE_MAX / 2 + 1) {
    errno = EINVAL;
    return nullptr;
  }
  size_t rounded = 1;
  while (rounded < alignment) rounded <<= 1;
  return allocate(size, rounded);
}

ZV_EXPORT void* valloc(size_t size) { return allocate(size, zv_guardheap::pageSize()); }

ZV_EXPORT void* pvalloc(size_t size) {
  size_t page = zv_guardheap::pageSize();
  if (size > SIZE_MAX - page) {
    errno = ENOMEM;
    return nullptr;
  }
  return allocate((size + page - 1) & ~(page - 1), page);
}

ZV_EXPORT size_t malloc_usable_size(void* pointer) {
  if (!pointer) return 0;
  if (zv_guardheap::startsGuardedUnit(pointer)) {
    return zv_guardheap::guardedInfoOrDie(pointer, "malloc_usable_size").size;
  }
  return zv_guardheap::plainUsableSize(pointer);
}

}  // extern "C"
