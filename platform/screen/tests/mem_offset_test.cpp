/*
 * Checks mem_offset64 on two mappings of one shared-memory object and on stack memory. The same
 * byte, reached through either mapping, must give the same offset. The contiguous length must be
 * capped by both the request and the mapping's end. Memory not backed by a shared object must fail
 * with EINVAL.
 */
#include "platform/screen/mem_offset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

TEST(MemOffsetTest, TwoMappingsOfOneObjectShareAddressesPageByPage) {
  const std::string name = "/screen_mem_offset_" + std::to_string(getpid());
  int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // Unlinking right after opening keeps the name from outliving the test; the open descriptor
  // keeps the object alive until close.
  shm_unlink(name.c_str());
  const size_t size = 3 * 4096;
  ASSERT_EQ(0, ftruncate(fd, size));
  void* first = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // This mapping starts one page into the object, so its byte 12 is the same memory as byte 4096 +
  // 12 of the first mapping.
  void* second = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 4096);
  ASSERT_NE(MAP_FAILED, first);
  ASSERT_NE(MAP_FAILED, second);

  off64_t fromFirst = 0, fromSecond = 0;
  size_t contiguous = 0;
  ASSERT_EQ(
      0, mem_offset64(static_cast<char*>(first) + 4096 + 12, NOFD, 100, &fromFirst, &contiguous));
  ASSERT_EQ(0, mem_offset64(static_cast<char*>(second) + 12, NOFD, 100, &fromSecond, nullptr));
  EXPECT_EQ(fromFirst, fromSecond);
  EXPECT_EQ(100u, contiguous);
  off64_t start = 0;
  // The request is 2 * 12288 bytes from the first mapping's start, but only its 12288 mapped bytes
  // may count as contiguous.
  ASSERT_EQ(0, mem_offset64(first, NOFD, 2 * size, &start, &contiguous));
  EXPECT_EQ(size, contiguous) << "limited by the mapping";
  EXPECT_EQ(fromFirst - start, 4096 + 12);
  munmap(first, size);
  munmap(second, 4096);
  close(fd);
}

TEST(MemOffsetTest, PrivateMemoryHasNoSharedAddress) {
  int onStack = 0;
  off64_t offset = 0;
  errno = 0;
  EXPECT_EQ(-1, mem_offset64(&onStack, NOFD, sizeof(onStack), &offset, nullptr));
  EXPECT_EQ(EINVAL, errno);
}

}  // namespace
