/*
 * Defines the image metadata record that two processes share. Its fixed byte offsets are read and
 * written through memcpy helpers, and process-shared locks and an update condition follow it in
 * the same memory. The constructor publishes the record by storing the magic last with release
 * order, and fields() loads the magic first with acquire order. isIntact() also requires that the
 * duplicated format and pid agree and that the stored lock offsets match this build's layout.
 * retire() clears the magic under the wait lock and wakes waiters, so wait() and the wait thread
 * stop instead of sleeping on a condition about to be destroyed; each wake-up of the wait thread
 * increments g_imageSignalCollector.
 */
#include "imgshare/remote_image_meta_data.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "imgshare/comm_mutex.h"
#include "platform/communication/comm_log.h"

namespace communication {

// Counts the updates seen by every wait thread in this process.
RemoteImageSignalCollector g_imageSignalCollector;

namespace {

using namespace image_meta;

// may_alias lets the record's bytes be accessed as one 32-bit word for the atomics without
// breaking aliasing rules.
typedef uint32_t __attribute__((may_alias)) SharedWord;

// memcpy allows unaligned offsets; values keep the host's byte order, which both processes must
// share.
uint32_t read32(const unsigned char* bytes, size_t offset) {
  uint32_t value;
  memcpy(&value, bytes + offset, sizeof(value));
  return value;
}
uint64_t read64(const unsigned char* bytes, size_t offset) {
  uint64_t value;
  memcpy(&value, bytes + offset, sizeof(value));
  return value;
}
void write32(unsigned char* bytes, size_t offset, uint32_t value) {
  memcpy(bytes + offset, &value, sizeof(value));
}
void write64(unsigned char* bytes, size_t offset, uint64_t value) {
  memcpy(bytes + offset, &value, sizeof(value));
}

// Process-shared because the mutex lives in memory mapped by both processes; recursive, so a
// thread that holds it can lock it again.
void initSharedMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // A process that dies holding the lock must not block the other side for
  // ever.
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// The start data goes to the new thread on the heap; the thread copies and frees it, so
// createWaitThread() does not wait.
struct WaitThreadStart {
  RemoteImageMetaData* metaData;
  bool run;
};

void* waitThreadMain(void* argument) {
  StaticThread::setName("RemoteImageMetaData::wait");
  // Copied before the free, so run is fixed at start, and a false value ends the thread before its
  // first wait.
  const WaitThreadStart start = *static_cast<WaitThreadStart*>(argument);
  delete static_cast<WaitThreadStart*>(argument);
  // Each wait() that returns true counts one signal; after retire(), the next wait() returns false
  // and ends the thread.
  while (start.run) {
    COMM_LOG("[communication::RemoteImageMetaData::waitThread] wait");
    // A broken record cannot be waited on; going on would only spin.
    if (!start.metaData->wait()) break;
    COMM_LOG("[communication::RemoteImageMetaData::waitThread] signal");
    g_imageSignalCollector.signal();
  }
  return nullptr;
}

}  // namespace

// These offsets are stored in the record as slots, and a reader whose layout places the members
// elsewhere rejects the record.
size_t RemoteImageMetaData::bufferLockOffset() {
  return offsetof(RemoteImageMetaData, bufferLock_);
}
size_t RemoteImageMetaData::updateConditionOffset() {
  return offsetof(RemoteImageMetaData, updateCondition_);
}
size_t RemoteImageMetaData::waitLockOffset() { return offsetof(RemoteImageMetaData, waitLock_); }

bool decodeRemoteImageMetaFields(const unsigned char* bytes, size_t length,
                                 RemoteImageMetaFields* fields) {
  // On a null or short buffer nothing is decoded and *fields is left as it was.
  if (!bytes || length < kRecordSize) return false;
  fields->format = read32(bytes, kFormatOffset);
  fields->width = read32(bytes, kWidthOffset);
  fields->height = read32(bytes, kHeightOffset);
  fields->stride = read32(bytes, kStrideOffset);
  fields->pid = read32(bytes, kPidOffset);
  fields->bufferLockSlot = read64(bytes, kBufferLockSlot);
  fields->updateConditionSlot = read64(bytes, kUpdateConditionSlot);
  fields->waitLockSlot = read64(bytes, kWaitLockSlot);
  fields->physicalAddress = read64(bytes, kPhysicalAddressOffset);
  fields->pidCopy = read32(bytes, kPidCopyOffset);
  fields->formatCopy = read32(bytes, kFormatCopyOffset);
  fields->magic = read32(bytes, kMagicOffset);
  return true;
}

void encodeRemoteImageMetaFields(const RemoteImageMetaFields& fields, unsigned char* bytes) {
  // Zeroing first leaves every byte outside the fields at zero.
  memset(bytes, 0, kRecordSize);
  write32(bytes, kFormatOffset, fields.format);
  write32(bytes, kWidthOffset, fields.width);
  write32(bytes, kHeightOffset, fields.height);
  write32(bytes, kStrideOffset, fields.stride);
  write32(bytes, kPidOffset, fields.pid);
  write64(bytes, kBufferLockSlot, fields.bufferLockSlot);
  write64(bytes, kUpdateConditionSlot, fields.updateConditionSlot);
  write64(bytes, kWaitLockSlot, fields.waitLockSlot);
  write64(bytes, kPhysicalAddressOffset, fields.physicalAddress);
  write32(bytes, kPidCopyOffset, fields.pidCopy);
  write32(bytes, kFormatCopyOffset, fields.formatCopy);
  write32(bytes, kMagicOffset, fields.magic);
}

// All six tests must hold, so a record with magic 0 (retired or half written) is never intact.
bool isIntactRemoteImageMetaFields(const RemoteImageMetaFields& fields) {
  return fields.magic == kMagic && fields.format == fields.formatCopy &&
         fields.pid == fields.pidCopy &&
         fields.bufferLockSlot == RemoteImageMetaData::bufferLockOffset() &&
         fields.updateConditionSlot == RemoteImageMetaData::updateConditionOffset() &&
         fields.waitLockSlot == RemoteImageMetaData::waitLockOffset();
}

RemoteImageMetaData::RemoteImageMetaData(long long physicalAddress, int format, int width,
                                         int height, int stride) {
  // The record must start the object so that its byte offsets are also offsets into the shared
  // memory.
  static_assert(offsetof(RemoteImageMetaData, record_) == 0, "the record starts the memory");
  static_assert(alignof(RemoteImageMetaData) >= alignof(uint64_t), "slots stay aligned");
  // No reader may trust the memory while it is rebuilt.
  __atomic_store_n(reinterpret_cast<SharedWord*>(record_ + kMagicOffset), 0u, __ATOMIC_RELEASE);
  initSharedMutex(&bufferLock_);
  initSharedMutex(&waitLock_);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_cond_init(&updateCondition_, &attributes);
  pthread_condattr_destroy(&attributes);

  // The magic is encoded as 0, so the record stays not intact until the release store below, even
  // with every other field in place.
  RemoteImageMetaFields fields;
  fields.format = fields.formatCopy = static_cast<uint32_t>(format);
  fields.width = static_cast<uint32_t>(width);
  fields.height = static_cast<uint32_t>(height);
  fields.stride = static_cast<uint32_t>(stride);
  fields.pid = fields.pidCopy = static_cast<uint32_t>(getpid());
  fields.bufferLockSlot = bufferLockOffset();
  fields.updateConditionSlot = updateConditionOffset();
  fields.waitLockSlot = waitLockOffset();
  fields.physicalAddress = static_cast<uint64_t>(physicalAddress);
  fields.magic = 0;
  encodeRemoteImageMetaFields(fields, record_);
  // Release order: a reader whose acquire load sees kMagic also sees the fields and the
  // initialised locks.
  __atomic_store_n(reinterpret_cast<SharedWord*>(record_ + kMagicOffset), kMagic, __ATOMIC_RELEASE);
}

// Also accepts a record that is already retired (magic 0 but otherwise intact), so its locks are
// still freed; any other broken record is logged and its locks are left as they are.
RemoteImageMetaData::~RemoteImageMetaData() {
  const RemoteImageMetaFields now = fields();
  RemoteImageMetaFields unretired = now;
  unretired.magic = kMagic;
  const bool retired = now.magic == 0 && isIntactRemoteImageMetaFields(unretired);
  if (!retired && !isIntactRemoteImageMetaFields(now)) {
    COMM_ERROR("[communication::RemoteImageMetaData::~RemoteImageMetaData] memory corrupted");
    return;
  }
  // Waiters are woken before their condition and locks are destroyed.
  retire();
  pthread_mutex_destroy(&bufferLock_);
  pthread_cond_destroy(&updateCondition_);
  pthread_mutex_destroy(&waitLock_);
}

void RemoteImageMetaData::retire() {
  // Waiters (in any process) are woken and find the record gone before the
  // condition goes: destroying a condition that has waiters never returns.
  lockRobust(&waitLock_);
  __atomic_store_n(reinterpret_cast<SharedWord*>(record_ + kMagicOffset), 0u, __ATOMIC_RELEASE);
  pthread_cond_broadcast(&updateCondition_);
  pthread_mutex_unlock(&waitLock_);
}

RemoteImageMetaFields RemoteImageMetaData::fields() const {
  // The magic is the one word another thread (or process) changes while the
  // record is read: retire() clears it. It is read atomically and first, so
  // the rest, written once before it was set, is at least as new; the plain
  // copy leaves the magic's bytes out.
  const uint32_t magic = __atomic_load_n(
      reinterpret_cast<const SharedWord*>(record_ + kMagicOffset), __ATOMIC_ACQUIRE);
  unsigned char copy[kRecordSize] = {};
  memcpy(copy, record_, kMagicOffset);
  memcpy(copy + kMagicOffset + sizeof(magic), record_ + kMagicOffset + sizeof(magic),
         kRecordSize - kMagicOffset - sizeof(magic));
  RemoteImageMetaFields fields;
  decodeRemoteImageMetaFields(copy, kRecordSize, &fields);
  fields.magic = magic;
  return fields;
}

bool RemoteImageMetaData::isIntact() const { return isIntactRemoteImageMetaFields(fields()); }

// EOWNERDEAD means the previous holder died and this thread now holds the mutex; marking it
// consistent keeps it usable. The result is true only when the lock is held and usable.
bool RemoteImageMetaData::lockRobust(pthread_mutex_t* mutex) {
  const int error = pthread_mutex_lock(mutex);
  if (error == EOWNERDEAD) return pthread_mutex_consistent(mutex) == 0;
  return error == 0;
}

// Checks the record first; on false the lock is not held and must not be released.
bool RemoteImageMetaData::lockBuffer() { return isIntact() && lockRobust(&bufferLock_); }

void RemoteImageMetaData::unlockBuffer() { pthread_mutex_unlock(&bufferLock_); }

bool RemoteImageMetaData::notifyUpdate() {
  // Broadcasting under waitLock_ keeps the wake-up from falling between a waiter's intact check
  // and its sleep.
  if (!isIntact() || !lockRobust(&waitLock_)) return false;
  pthread_cond_broadcast(&updateCondition_);
  pthread_mutex_unlock(&waitLock_);
  return true;
}

bool RemoteImageMetaData::wait() {
  if (!isIntact()) {
    COMM_ERROR("[communication::RemoteImageMetaData::wait] memory corrupted");
    return false;
  }
  COMM_LOG("[communication::RemoteImageMetaData::wait] lock");
  if (!lockRobust(&waitLock_)) return false;
  if (!isIntact()) {
    // Taken down while we came for the lock.
    pthread_mutex_unlock(&waitLock_);
    COMM_ERROR("[communication::RemoteImageMetaData::wait] memory corrupted");
    return false;
  }
  COMM_LOG("[communication::RemoteImageMetaData::wait] cond wait");
  // The wait has no predicate: any wake-up, including retire()'s broadcast, returns true, and the
  // next call's check recognises a retired record.
  pthread_cond_wait(&updateCondition_, &waitLock_);
  COMM_LOG("[communication::RemoteImageMetaData::wait] unlock");
  pthread_mutex_unlock(&waitLock_);
  COMM_LOG("[communication::RemoteImageMetaData::wait] exit");
  return true;
}

bool RemoteImageMetaData::createWaitThread(pthread_t* thread, bool& run) {
  COMM_LOG("[communication::RemoteImageMetaData::createWaitThread]");
  // With nothrow new, an allocation failure takes the same error path as ENOMEM; delete of the
  // null pointer there does nothing.
  auto* start = new (std::nothrow) WaitThreadStart{this, run};
  const int error = start ? pthread_create(thread, nullptr, &waitThreadMain, start) : ENOMEM;
  if (error != 0) {
    COMM_ERROR("[communication::RemoteImageMetaData] ERROR: %d:%s can't create", error,
               strerror(error));
    delete start;
    return false;
  }
  return true;
}

// Counts and wakes under one mutex, so waitForMoreThan() cannot miss an increment between its test
// and its wait.
void RemoteImageSignalCollector::signal() {
  pthread_mutex_lock(&mutex);
  ++count_;
  pthread_cond_broadcast(&condition);
  pthread_mutex_unlock(&mutex);
}

uint64_t RemoteImageSignalCollector::count() {
  pthread_mutex_lock(&mutex);
  const uint64_t count = count_;
  pthread_mutex_unlock(&mutex);
  return count;
}

uint64_t RemoteImageSignalCollector::waitForMoreThan(uint64_t seen, int timeoutMs) {
  // The deadline is absolute. For example, 1500 ms from 10 s 800000000 ns gives 11 s 1300000000
  // ns, which the carry turns into 12 s 300000000 ns.
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&mutex);
  // The loop absorbs spurious wake-ups; on timeout the count is returned as it is, possibly still
  // no more than |seen|, so callers compare the result.
  while (count_ <= seen) {
    if (pthread_cond_timedwait(&condition, &mutex, &deadline) == ETIMEDOUT) break;
  }
  const uint64_t count = count_;
  pthread_mutex_unlock(&mutex);
  return count;
}

}  // namespace communication
