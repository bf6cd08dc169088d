// Guarded blocks of the allocator and the header in front of each one.
// Plain blocks are the C library's own, untouched (guard_registry.h tells
// the two apart).
//
// Every guarded block is preceded by 16 bytes, written field by field:
//   user - 16: the requested size (64-bit)
//   user -  8: a tag: a magic number, log2 of the block's alignment and its kind
//   user -  4: the 32-bit size word (guard-below blocks: the requested size;
//              guard-above blocks: the size rounded up to the alignment;
//              0xFFFFFFFF for sizes that do not fit in 32 bits)
// Blocks are aligned to 16 bytes at least, as the C library's own malloc
// aligns them on 64-bit machines.
#ifndef GUARDHEAP_BLOCK_H
#define GUARDHEAP_BLOCK_H

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

namespace zv_guardheap {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMinAlignment = 16;

enum BlockKind : uint32_t {
  kGuardBelowBlock = 2,  // Own mapping, read-only page below.
  kGuardAboveBlock = 3,  // Own mapping, inaccessible page above.
};

struct BlockInfo {
  BlockKind kind;
  size_t size;       // As requested.
  size_t alignment;  // 16 or more, a power of two.
};

}  // namespace zv_guardheap

// The C library's own allocator, under the names it exports for allocators
// that replace malloc and still want to use it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace zv_guardheap {

constexpr uint32_t kTagMagic = 0x47480000u;
constexpr uint32_t kTagMagicMask = 0xFFFF0000u;

// The page size, read from the system once.
size_t pageSizeSlowly();
extern size_t gPageSize;
inline size_t pageSize() {
  size_t page = __atomic_load_n(&gPageSize, __ATOMIC_RELAXED);
  return page != 0 ? page : pageSizeSlowly();
}

inline uint32_t sizeWordOf(size_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

inline void writeHeader(unsigned char* user, BlockKind kind, size_t size, size_t alignment,
                        uint32_t sizeWord) {
  uint64_t fullSize = size;
  uint32_t tag = kTagMagic | (static_cast<uint32_t>(__builtin_ctzl(alignment)) << 8) | kind;
  memcpy(user - 16, &fullSize, sizeof(fullSize));
  memcpy(user - 8, &tag, sizeof(tag));
  memcpy(user - 4, &sizeWord, sizeof(sizeWord));
}

// Reads the header of |user|, a pointer into a unit where a guarded block
// starts; false when it carries no valid tag (a stray pointer into the
// block, or the header was overwritten).
inline bool readBlockInfo(const void* user, BlockInfo* info) {
  const unsigned char* bytes = static_cast<const unsigned char*>(user);
  uint64_t fullSize;
  uint32_t tag;
  memcpy(&fullSize, bytes - 16, sizeof(fullSize));
  memcpy(&tag, bytes - 8, sizeof(tag));
  uint32_t kind = tag & 0xFF;
  uint32_t shift = (tag >> 8) & 0xFF;
  // No guarded block is aligned beyond a page; a larger claim comes from a
  // damaged header and would unmap memory that is not the block's (and from
  // 2^32 on is no size_t on a 32-bit machine).
  if ((tag & kTagMagicMask) != kTagMagic || kind < kGuardBelowBlock || kind > kGuardAboveBlock ||
      shift < 4 || shift >= 8 * sizeof(size_t) || (size_t{1} << shift) > pageSize()) {
    return false;
  }
  info->kind = static_cast<BlockKind>(kind);
  info->size = static_cast<size_t>(fullSize);
  info->alignment = size_t{1} << shift;
  return true;
}

// A block of its own mapping with the guard page on |side|, marked in the
// registry. |alignment| must be a power of two of at least kMinAlignment and
// at most a page. Null with errno set on failure.
void* allocateGuarded(size_t size, size_t alignment, int side);

// Unmarks and unmaps the guarded block described by |info|.
void releaseGuarded(void* user, const BlockInfo& info);

}  // namespace zv_guardheap

#endif  // GUARDHEAP_BLOCK_H
