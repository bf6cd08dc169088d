/*
 * Each thread gets a process-unique ID on first request and a vector of pointer slots, indexed by
 * numbers CZvThreadLocalStorage takes from a shared counter. CZvCriticalSection wraps std::mutex
 * and records its holder's ID, so relocking or unlocking from the wrong thread ends the process.
 */
#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_thread.h"

#include <vector>

#include "platform/basalt/zv_assert.h"

namespace {
std::atomic<uintptr_t> gNextContextID{1};
std::atomic<uint32_t> gNextTLSIndex{1};  // 0 is never handed out

thread_local uintptr_t tContextID ZV_HOT_TLS = 0;
thread_local std::vector<void*> tSlots;
}  // namespace

uintptr_t CZvThread::currentContextID() {
  // The counter starts at 1, so 0 marks a thread not yet numbered.
  if (tContextID == 0) tContextID = gNextContextID.fetch_add(1, std::memory_order_relaxed);
  return tContextID;
}

void* CZvThread::getTLSEntry(uint32_t index) {
  return index < tSlots.size() ? tSlots[index] : nullptr;
}

bool CZvThread::setTLSEntry(uint32_t index, void* value) {
  if (index == 0 || index >= gNextTLSIndex.load(std::memory_order_acquire)) return false;
  // The vector grows only on set; getTLSEntry reads an index past a shorter vector as null.
  if (index >= tSlots.size()) tSlots.resize(index + 1, nullptr);
  tSlots[index] = value;
  return true;
}

CZvThreadLocalStorage::CZvThreadLocalStorage()
    : mIndex(gNextTLSIndex.fetch_add(1, std::memory_order_acq_rel)) {}

void CZvCriticalSection::lock() {
  const uintptr_t self = CZvThread::currentContextID();
  if (mOwner.load(std::memory_order_relaxed) == self) {
    ZV_FATAL("CZvCriticalSection locked twice by the same thread");
  }
  mMutex.lock();
  mOwner.store(self, std::memory_order_relaxed);
}

bool CZvCriticalSection::tryLock() {
  if (!mMutex.try_lock()) return false;
  mOwner.store(CZvThread::currentContextID(), std::memory_order_relaxed);
  return true;
}

void CZvCriticalSection::unlock() {
  if (mOwner.load(std::memory_order_relaxed) != CZvThread::currentContextID()) {
    ZV_FATAL("CZvCriticalSection unlocked by a thread that does not hold it");
  }
  // Cleared while still held: clearing after unlock could overwrite the ID of the next thread to
  // lock it.
  mOwner.store(0, std::memory_order_relaxed);
  mMutex.unlock();
}
