/*
 * Tests PlainSharedMem and SimpleSharedMem over POSIX shared memory. Both enforce and log the same
 * name rules. A second opener maps the same bytes without being the creator, close keeps the name
 * while destroy unlinks it, and an existing object that is too short is grown before it is mapped.
 * Names include the pid so concurrent runs never collide.
 */
#include "imgshare/shared_mem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "imgshare/tests/log_capture.h"

namespace communication {
namespace {

using imgshare_test::LogCapture;

// A name unique to this process, padded with 'x' to |length| characters.
std::string uniqueName(size_t length) {
  // Example: pid 4321 and length 40 give the 18-character "imgshare_mem_4321_" followed by 22 'x'.
  std::string name = "imgshare_mem_" + std::to_string(getpid()) + "_";
  name.resize(length, 'x');
  return name;
}

bool exists(const std::string& name) {
  // The classes take names without the leading slash, while shm_open and the log lines use "/"
  // plus the name.
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

struct NameCase {
  const char* what;
  size_t length;  // 0: null name, 1: empty name
  bool accepted;
  const char* logged;
};

TEST(SharedMemTest, NamesAreCheckedByBothKindsOfObject) {
  // 253 characters are accepted and 254 refused, so the limit is 253 characters before the slash
  // is added.
  const NameCase cases[] = {
      {"no name", 0, false, "pid = %d,  no name"},
      {"empty", 1, false, "pid = %d,  no name"},
      {"longest", 253, true, "pid = %d, created /"},
      {"one too long", 254, false, "pid = %d,  name too long 254"},
      {"far too long", 4000, false, "pid = %d,  name too long 4000"},
  };
  for (const NameCase& each : cases) {
    for (const char* tag : {"PlainSharedMem", "SimpleSharedMem"}) {
      SCOPED_TRACE(std::string(each.what) + " " + tag);
      const std::string name = each.length > 1 ? uniqueName(each.length) : "";
      // A length of 0 passes a null pointer and a length of 1 passes "", matching the two "no
      // name" cases.
      const char* given = each.length == 0 ? nullptr : name.c_str();
      char expected[128];
      snprintf(expected, sizeof(expected), each.logged, getpid());
      LogCapture log;
      PlainSharedMem plain;
      SimpleSharedMem simple;
      // Only the object named by tag is opened, with 72 bytes for the plain one and 4096 for the
      // simple one.
      const bool opened =
          std::string(tag) == "PlainSharedMem" ? plain.open(given, 72) : simple.open(given, 4096);
      EXPECT_EQ(each.accepted, opened);
      EXPECT_TRUE(log.contains(std::string("[communication::") + tag + "] " + expected))
          << log.all();
      if (opened) {
        EXPECT_TRUE(exists(name));
        plain.destroy();
        simple.destroy();
        EXPECT_FALSE(exists(name)) << "destroy() removes the name";
      }
    }
  }
}

TEST(SharedMemTest, SecondOpenerSharesTheMemoryAndKnowsItDidNotCreateIt) {
  const std::string name = uniqueName(40);
  LogCapture log;
  PlainSharedMem first, second;
  ASSERT_TRUE(first.open(name.c_str(), 200));
  ASSERT_TRUE(second.open(name.c_str(), 200));
  EXPECT_TRUE(first.created());
  EXPECT_FALSE(second.created());
  EXPECT_TRUE(log.contains("opened /" + name)) << log.all();
  // Byte 199 is the last of 200, so seeing it through the second mapping shows that both map the
  // whole object.
  static_cast<unsigned char*>(first.mapping())[199] = 0x5A;
  EXPECT_EQ(0x5A, static_cast<unsigned char*>(second.mapping())[199]);
  second.close();
  EXPECT_TRUE(exists(name)) << "close() keeps the name";
  first.destroy();
  EXPECT_FALSE(exists(name));
}

TEST(SharedMemTest, ObjectLeftShortByAnotherProcessIsSizedBeforeItIsMapped) {
  const std::string name = uniqueName(40);
  // O_EXCL and a 3-byte size stand for another process that created the object and left it short.
  int fd = shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, 3));
  close(fd);
  PlainSharedMem meta;
  ASSERT_TRUE(meta.open(name.c_str(), 200));
  // Touching the last byte would fault if the object were still 3 bytes.
  static_cast<volatile unsigned char*>(meta.mapping())[199] = 1;
  meta.destroy();
}

}  // namespace
}  // namespace communication
