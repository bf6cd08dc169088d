/*
 * Tests RemoteImageMetaData placed by hand into raw memory, the way a shared mapping would hold
 * it. It checks the byte offsets of its fields, its duplicated pid and format and its magic value.
 * Editing one decoded field and writing it back must make isIntact, wait, lockBuffer and the
 * destructor refuse the record and log it. It also covers the decoder's length and null checks,
 * and the wait thread from start to shutdown. LogCapture gathers the library's log lines, and the
 * tests match them by substring.
 */
#include "imgshare/remote_image_meta_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <new>

#include "imgshare/tests/log_capture.h"
#include "platform/screen/screen.h"

namespace communication {
namespace {

using imgshare_test::LogCapture;
using namespace image_meta;

// Limits the notification retry loop: 60000 ms in 10 ms waits allows at most 6000 tries per
// wake-up.
constexpr int kBoundMs = 60000;

// Memory for one metadata object, as a mapping would give it.
struct alignas(64) MetaMemory {
  // Raw storage exactly the object's size; build() constructs into it with placement new, so tests
  // can read its bytes directly and must run the destructor themselves.
  unsigned char bytes[sizeof(RemoteImageMetaData)];
  RemoteImageMetaData* build() {
    // The stride 2560 is 640 pixels times 4 bytes of RGBA8888; the first argument is expected back
    // at offset 48.
    return new (bytes) RemoteImageMetaData(0x123456789ALL, SCREEN_FORMAT_RGBA8888, 640, 480, 2560);
  }
};

TEST(MetaDataTest, RecordHoldsEveryFieldAtItsOffsetWithCopiesAndMagic) {
  MetaMemory memory;
  RemoteImageMetaData* meta = memory.build();
  uint32_t word = 0;
  uint64_t wide = 0;
  // Reading through memcpy keeps unaligned, type-punned reads of the raw bytes well defined.
  const auto at32 = [&](size_t offset) {
    memcpy(&word, memory.bytes + offset, 4);
    return word;
  };
  const auto at64 = [&](size_t offset) {
    memcpy(&wide, memory.bytes + offset, 8);
    return wide;
  };
  EXPECT_EQ(static_cast<uint32_t>(SCREEN_FORMAT_RGBA8888), at32(0));
  EXPECT_EQ(640u, at32(4));
  EXPECT_EQ(480u, at32(8));
  EXPECT_EQ(2560u, at32(12));
  // The pid at 16 and the format at 0 are repeated at 56 and 60; the corruption test below shows
  // that a changed copy breaks intactness.
  EXPECT_EQ(static_cast<uint32_t>(getpid()), at32(16));
  EXPECT_EQ(0x123456789AULL, at64(48));
  EXPECT_EQ(static_cast<uint32_t>(getpid()), at32(56));
  EXPECT_EQ(static_cast<uint32_t>(SCREEN_FORMAT_RGBA8888), at32(60));
  EXPECT_EQ(0xCFFEBABEu, at32(64));
  // The lock slots say where the primitives are: after the record, aligned.
  for (size_t slot : {kBufferLockSlot, kUpdateConditionSlot, kWaitLockSlot}) {
    // Each slot holds the offset of a pthread primitive inside the object: at or past kRecordSize,
    // aligned for pthread_mutex_t, and ending within the object.
    EXPECT_GE(at64(slot), kRecordSize);
    EXPECT_EQ(0u, at64(slot) % alignof(pthread_mutex_t));
    EXPECT_LE(at64(slot) + sizeof(pthread_mutex_t), sizeof(RemoteImageMetaData));
  }
  EXPECT_TRUE(meta->isIntact());
  // The bytes stay owned by memory, so isIntact can still be called on them after the destructor
  // runs.
  meta->~RemoteImageMetaData();
  EXPECT_FALSE(meta->isIntact()) << "a destroyed record is not trusted";
}

struct Corruption {
  const char* what;
  std::function<void(RemoteImageMetaFields&)> apply;
};

TEST(MetaDataTest, BrokenRecordMakesWaitLogMemoryCorruptedAndReturn) {
  // Each entry moves one field away from the value build() wrote.
  const Corruption corruptions[] = {
      {"magic", [](RemoteImageMetaFields& f) { f.magic = 0xCFFEBABF; }},
      {"format copy", [](RemoteImageMetaFields& f) { f.formatCopy ^= 1; }},
      {"pid copy", [](RemoteImageMetaFields& f) { f.pidCopy += 1; }},
      {"buffer lock slot", [](RemoteImageMetaFields& f) { f.bufferLockSlot = 0; }},
      {"update condition slot", [](RemoteImageMetaFields& f) { f.updateConditionSlot += 8; }},
      {"wait lock slot", [](RemoteImageMetaFields& f) { f.waitLockSlot = ~0ULL; }},
  };
  for (const Corruption& corruption : corruptions) {
    SCOPED_TRACE(corruption.what);
    MetaMemory memory;
    RemoteImageMetaData* meta = memory.build();
    RemoteImageMetaFields fields;
    // Decoding, editing and encoding back leaves every field but the chosen one as it was.
    ASSERT_TRUE(decodeRemoteImageMetaFields(memory.bytes, kRecordSize, &fields));
    corruption.apply(fields);
    encodeRemoteImageMetaFields(fields, memory.bytes);
    LogCapture log;
    EXPECT_FALSE(meta->isIntact());
    EXPECT_FALSE(meta->wait());
    EXPECT_FALSE(meta->lockBuffer());
    EXPECT_TRUE(log.contains("[communication::RemoteImageMetaData::wait] memory corrupted"));
    // The corruption is found before wait touches its lock, so no lock line may appear.
    EXPECT_FALSE(log.contains("[communication::RemoteImageMetaData::wait] lock"));
    // Runs the destructor even on a broken record, because it must detect the corruption and log
    // it too.
    meta->~RemoteImageMetaData();
    EXPECT_TRUE(log.contains(
        "[communication::RemoteImageMetaData::~RemoteImageMetaData] memory corrupted"));
  }
}

TEST(MetaDataTest, ShortRecordIsNotDecoded) {
  unsigned char bytes[kRecordSize] = {};
  RemoteImageMetaFields fields;
  // Decoding refuses a length one byte short and a null pointer; a full-length buffer decodes
  // whatever it holds, and intactness is a separate check.
  EXPECT_FALSE(decodeRemoteImageMetaFields(bytes, kRecordSize - 1, &fields));
  EXPECT_FALSE(decodeRemoteImageMetaFields(nullptr, kRecordSize, &fields));
  EXPECT_TRUE(decodeRemoteImageMetaFields(bytes, kRecordSize, &fields));
  EXPECT_FALSE(isIntactRemoteImageMetaFields(fields));
}

TEST(MetaDataWaitThreadTest, ThreadStartedWithTheFlagClearEndsWithoutWaiting) {
  MetaMemory memory;
  RemoteImageMetaData* meta = memory.build();
  LogCapture log;
  bool run = false;
  pthread_t thread;
  // With run false the thread only names itself and returns; joining before the log checks ensures
  // all its lines are in.
  ASSERT_TRUE(meta->createWaitThread(&thread, run));
  ASSERT_EQ(0, pthread_join(thread, nullptr));
  EXPECT_TRUE(log.contains("[communication::RemoteImageMetaData::createWaitThread]"));
  EXPECT_TRUE(log.contains("RemoteImageMetaData::wait name set"));
  EXPECT_FALSE(log.contains("[communication::RemoteImageMetaData::waitThread] wait"));
  meta->~RemoteImageMetaData();
}

TEST(MetaDataWaitThreadTest, RunningThreadForwardsEveryWakeUpUntilTheRecordGoes) {
  MetaMemory memory;
  RemoteImageMetaData* meta = memory.build();
  LogCapture log;
  bool run = true;
  pthread_t thread;
  ASSERT_TRUE(meta->createWaitThread(&thread, run));
  // Clearing the caller's flag does not reach the thread: it has a copy.
  run = false;
  // Two wake-ups show that the thread goes back to waiting after forwarding one.
  for (int wakeUp = 0; wakeUp < 2; ++wakeUp) {
    // A notification before the thread waits is lost, so notify until one
    // is collected.
    const uint64_t seen = g_imageSignalCollector.count();
    uint64_t now = seen;
    // waitForMoreThan returns the count after waiting up to 10 ms, and that count still equals
    // seen when nothing arrived.
    for (int tries = 0; now == seen && tries < kBoundMs / 10; ++tries) {
      ASSERT_TRUE(meta->notifyUpdate());
      now = g_imageSignalCollector.waitForMoreThan(seen, 10);
    }
    ASSERT_GT(now, seen) << "wake-up " << wakeUp;
  }
  // Taking the record down wakes the thread, which then finds it gone.
  meta->retire();
  ASSERT_EQ(0, pthread_join(thread, nullptr));
  // The destructor runs only after the join, so the thread never reads a destroyed record.
  meta->~RemoteImageMetaData();
  EXPECT_TRUE(log.contains("[communication::RemoteImageMetaData::wait] cond wait"));
  EXPECT_TRUE(log.contains("[communication::RemoteImageMetaData::waitThread] signal"));
  EXPECT_TRUE(log.contains("[communication::RemoteImageMetaData::wait] memory corrupted"));
}

}  // namespace
}  // namespace communication
