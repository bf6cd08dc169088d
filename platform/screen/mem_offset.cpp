/*
 * Finds the mapping that contains an address by scanning /proc/self/maps, then packs that
 * mapping's inode and the address's offset in the object into one 64-bit value.
 */
#include "platform/screen/mem_offset.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

int mem_offset64(const void* address, int fd, size_t length, off64_t* offset,
                 size_t* contiguousLength) {
  // Lookup is supported only by address; any real descriptor is rejected.
  if (fd != NOFD || !offset) {
    errno = EINVAL;
    return -1;
  }
  // Errno is preset to EINVAL, so every failure to match reports EINVAL; on success the caller's
  // value is restored.
  const int savedErrno = errno;
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return -1;
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  char line[4096];
  int result = -1;
  errno = EINVAL;
  while (fgets(line, sizeof(line), maps)) {
    uintptr_t start = 0, end = 0;
    unsigned long long fileOffset = 0, inode = 0;
    char permissions[8] = {};
    char device[32] = {};
    if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %llx %31s %llu", &start, &end, permissions,
               &fileOffset, device, &inode) != 6) {
      continue;
    }
    if (wanted < start || wanted >= end) continue;
    // Only shared mappings of an object have an address that another
    // process can agree on.
    if (inode == 0 || permissions[3] != 's') break;
    const unsigned long long inObject = fileOffset + (wanted - start);
    if (inObject > UINT32_MAX || inode > UINT32_MAX) break;
    *offset = static_cast<off64_t>((inode << 32) | inObject);
    if (contiguousLength) {
      // The length is clipped at the end of the mapping: end minus address 16 with length 64 gives
      // 16.
      const size_t left = end - wanted;
      *contiguousLength = length < left ? length : left;
    }
    result = 0;
    break;
  }
  fclose(maps);
  if (result == 0) errno = savedErrno;
  return result;
}
