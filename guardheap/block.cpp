/*
 * Gives each guarded block its own anonymous mapping with one guard page: a read-only page below
 * the block, or an inaccessible page above it. The 16-byte header sits right before the block.
 * allocateGuarded sizes the mapping, writes the header, protects the guard page and only then
 * marks the block's start in the registry. releaseGuarded clears that mark and rebuilds the same
 * layout from the header's size and alignment, so that it unmaps exactly the mapping that was
 * made.
 */
#include "guardheap/block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "guardheap/guard_registry.h"
#include "guardheap/raw_output.h"
#include "guardheap/settings.h"

namespace zv_guardheap {

// Zero means not read yet, so pageSize() takes pageSizeSlowly(); threads racing there all store
// the same value.
size_t gPageSize = 0;

size_t pageSizeSlowly() {
  size_t page = static_cast<size_t>(getpagesize());
  __atomic_store_n(&gPageSize, page, __ATOMIC_RELAXED);
  return page;
}

namespace {

// Pages of a guard-below mapping besides the guard: ((size + 3) / page) + 1.
bool guardBelowPages(size_t size, size_t* pages) {
  // Keeps size + 3 from wrapping. Example with 4096-byte pages: size 4093 gives 4096 / 4096 + 1 =
  // 2 pages, so the mapping is three pages.
  if (size > SIZE_MAX - 3) return false;
  *pages = (size + 3) / pageSize() + 1;
  return true;
}

// A guard-above block ends where the guard begins; its header must fit in
// the pages before it.
bool guardAboveLayout(size_t size, size_t alignment, size_t* rounded, size_t* pages) {
  // Example: size 100 with alignment 16 gives rounded 112 and pages (112 + 16 + 4095) / 4096 = 1,
  // so the block fills the last 112 bytes of page 0 and its header the 16 before them.
  if (size > SIZE_MAX - alignment - kHeaderSize - pageSize()) return false;
  *rounded = (size + alignment - 1) & ~(alignment - 1);
  *pages = (*rounded + kHeaderSize + pageSize() - 1) / pageSize();
  return true;
}

void reportMappingFailure(int error) {
  const char* parts[] = {"ERROR: malloc_prot(): ", errorText(error), "\n", nullptr};
  writeParts(STDOUT_FILENO, parts);
}

}  // namespace

void* allocateGuarded(size_t size, size_t alignment, int side) {
  const size_t page = pageSize();
  size_t pages = 0;
  size_t rounded = 0;
  bool fits = side == kSideBelow ? guardBelowPages(size, &pages)
                                 : guardAboveLayout(size, alignment, &rounded, &pages);
  // The second test keeps (pages + 1) * page from overflowing. Either failure returns ENOMEM
  // without mapping anything.
  if (!fits || pages > SIZE_MAX / page - 1) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t length = (pages + 1) * page;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    // Saved because the report is written before errno is handed back to the caller.
    int error = errno;
    reportMappingFailure(error);
    errno = error;
    return nullptr;
  }
  unsigned char* base = static_cast<unsigned char*>(mapping);
  unsigned char* user;
  unsigned char* guard;
  int guardProtection;
  if (side == kSideBelow) {
    // Page 0 is the guard; the header ends it, so it is written before the
    // page becomes read-only.
    guard = base;
    user = base + page;
    guardProtection = PROT_READ;
    writeHeader(user, kGuardBelowBlock, size, alignment, sizeWordOf(size));
  } else {
    guard = base + pages * page;
    user = guard - rounded;
    guardProtection = PROT_NONE;
    writeHeader(user, kGuardAboveBlock, size, alignment, sizeWordOf(rounded));
  }
  int error = 0;
  if (mprotect(guard, page, guardProtection) != 0) {
    error = errno;
  } else if (!markGuardedStart(user)) {
    error = ENOMEM;
  } else {
    return user;
  }
  munmap(mapping, length);
  reportMappingFailure(error);
  errno = error;
  return nullptr;
}

void releaseGuarded(void* user, const BlockInfo& info) {
  unsigned char* bytes = static_cast<unsigned char*>(user);
  const size_t page = pageSize();
  size_t pages = 0;
  size_t rounded = 0;
  clearGuardedStart(user);
  switch (info.kind) {
    case kGuardBelowBlock:
      guardBelowPages(info.size, &pages);
      munmap(bytes - page, (pages + 1) * page);
      return;
    case kGuardAboveBlock:
      guardAboveLayout(info.size, info.alignment, &rounded, &pages);
      munmap(bytes + rounded - pages * page, (pages + 1) * page);
      return;
  }
}

}  // namespace zv_guardheap
