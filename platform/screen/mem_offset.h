// The physical-address query of the unit's system library.
//
// Linux hides physical addresses from programs, so this stand-in gives every
// page of a shared-memory object a stable address of its own: the object's
// inode in the high 32 bits and the byte offset inside the object in the low
// ones. Two processes that map the same object get the same address for the
// same byte, which is what producer and consumer of a shared buffer compare.
#ifndef PLATFORM_SCREEN_MEM_OFFSET_H
#define PLATFORM_SCREEN_MEM_OFFSET_H

#include <sys/types.h>

#include <cstddef>

// The descriptor argument of mem_offset64() when the mapping is looked up by
// address.
#define NOFD (-1)

// Stores the address of |address| in |offset| and, when |contiguousLength| is
// not null, how many of the |length| bytes from there are contiguous. Fails
// with -1 and errno EINVAL for memory that is not a mapped shared object, and
// with the error of reading the process's mappings otherwise.
int mem_offset64(const void* address, int fd, size_t length, off64_t* offset,
                 size_t* contiguousLength);

#endif  // PLATFORM_SCREEN_MEM_OFFSET_H
