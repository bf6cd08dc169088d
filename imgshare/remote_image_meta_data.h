// The image metadata that a producer puts into shared memory for its
// consumer, the wait thread that follows its update condition, and the
// process-wide collector the wait thread reports to.
//
// Record (72 bytes, each field in the machine's order):
//   0 format, 4 width, 8 height, 12 stride, 16 creator pid (32 bits each),
//   20 buffer lock, 28 update condition, 36 wait lock (64-bit slots),
//   44 unused, 48 physical address (64 bits), 56 creator pid again,
//   60 format again, 64 magic 0xCFFEBABE, 68 unused.
// A 64-bit process-shared mutex or condition variable does not fit in
// 8 bytes, so the three primitives live right after the record in the same
// shared memory, and each slot holds its primitive's offset from the start
// of the record. The record is intact when the copies agree, the magic is
// right and every slot holds the offset this layout gives it.
#ifndef IMGSHARE_REMOTE_IMAGE_META_DATA_H
#define IMGSHARE_REMOTE_IMAGE_META_DATA_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace communication {

namespace image_meta {
constexpr size_t kRecordSize = 72;
constexpr size_t kFormatOffset = 0;
constexpr size_t kWidthOffset = 4;
constexpr size_t kHeightOffset = 8;
constexpr size_t kStrideOffset = 12;
constexpr size_t kPidOffset = 16;
constexpr size_t kBufferLockSlot = 20;
constexpr size_t kUpdateConditionSlot = 28;
constexpr size_t kWaitLockSlot = 36;
constexpr size_t kUnusedOffset = 44;  // 4 bytes
constexpr size_t kPhysicalAddressOffset = 48;
constexpr size_t kPidCopyOffset = 56;
constexpr size_t kFormatCopyOffset = 60;
constexpr size_t kMagicOffset = 64;
constexpr size_t kUnusedTailOffset = 68;  // 4 bytes
constexpr size_t kUnusedSize = 4;
constexpr uint32_t kMagic = 0xCFFEBABEu;
}  // namespace image_meta

// The record's fields as read from memory.
struct RemoteImageMetaFields {
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  uint32_t pid = 0;
  uint64_t bufferLockSlot = 0;
  uint64_t updateConditionSlot = 0;
  uint64_t waitLockSlot = 0;
  uint64_t physicalAddress = 0;
  uint32_t pidCopy = 0;
  uint32_t formatCopy = 0;
  uint32_t magic = 0;
};

// Reads the record from |bytes|; false when fewer than 72 bytes are given.
bool decodeRemoteImageMetaFields(const unsigned char* bytes, size_t length,
                                 RemoteImageMetaFields* fields);
// Writes the record into |bytes| (at least 72); unused bytes become 0.
void encodeRemoteImageMetaFields(const RemoteImageMetaFields& fields, unsigned char* bytes);
// The checks a reader makes before it trusts the record.
bool isIntactRemoteImageMetaFields(const RemoteImageMetaFields& fields);

// Lives in shared memory: placed into a mapping of at least
// sizeof(RemoteImageMetaData) bytes by the producer, read in place by the
// consumer. Any thread of either process may use it; the record may hold
// anything another process wrote, so every reader checks it first.
class RemoteImageMetaData {
 public:
  // Builds the record and the process-shared primitives, the magic last.
  RemoteImageMetaData(long long physicalAddress, int format, int width, int height, int stride);
  // Retires the record and destroys the primitives, unless the record is
  // corrupted (then it only logs).
  ~RemoteImageMetaData();
  RemoteImageMetaData(const RemoteImageMetaData&) = delete;
  RemoteImageMetaData& operator=(const RemoteImageMetaData&) = delete;

  // Clears the magic, so that no reader trusts the record any more, and
  // wakes every waiter, which then finds it gone. The primitives stay
  // usable until destruction.
  void retire();

  bool isIntact() const;
  // The record as it is now (zeros when it cannot be read).
  RemoteImageMetaFields fields() const;

  // The buffer lock keeps a consumer's reading of the pixels apart from the
  // producer's copy. False (nothing held) when the record is not intact.
  bool lockBuffer();
  void unlockBuffer();

  // Wakes whoever waits in wait(): the update condition under the wait lock.
  // False when the record is not intact.
  bool notifyUpdate();

  // Waits once on the update condition. Returns false at once, with
  // "memory corrupted" in the log, when the record is not intact.
  bool wait();

  // Starts a thread that, while its copy of |run| (taken now) is set, waits
  // on the update condition and signals g_imageSignalCollector after each
  // wake-up. The memory must stay mapped while the thread runs: a thread
  // started with the flag set runs until the record is found broken or the
  // process ends.
  bool createWaitThread(pthread_t* thread, bool& run);

  // Where the primitives are, which the slots must say.
  static size_t bufferLockOffset();
  static size_t updateConditionOffset();
  static size_t waitLockOffset();

 private:
  bool lockRobust(pthread_mutex_t* mutex);

  unsigned char record_[image_meta::kRecordSize];
  pthread_mutex_t bufferLock_;
  pthread_cond_t updateCondition_;
  pthread_mutex_t waitLock_;
};

// Collects the wake-ups of this process's wait threads. Any thread may
// signal or wait; each signal counts, so none is lost to a late waiter.
class RemoteImageSignalCollector {
 public:
  RemoteImageSignalCollector() = default;
  RemoteImageSignalCollector(const RemoteImageSignalCollector&) = delete;
  RemoteImageSignalCollector& operator=(const RemoteImageSignalCollector&) = delete;

  void signal();
  // Signals so far.
  uint64_t count();
  // Waits until more than |seen| signals have come or |timeoutMs| passed;
  // returns the count then.
  uint64_t waitForMoreThan(uint64_t seen, int timeoutMs);

  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;

 private:
  uint64_t count_ = 0;  // guarded by |mutex|
};

extern RemoteImageSignalCollector g_imageSignalCollector;

}  // namespace communication

#endif  // IMGSHARE_REMOTE_IMAGE_META_DATA_H
