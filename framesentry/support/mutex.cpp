/*
 * Implements the nesting-counted recursive mutex. The constructor creates a
 * PTHREAD_MUTEX_RECURSIVE mutex. lock counts each acquisition and raises SIGSEGV on a lock error
 * or when the count passes kMaxNesting. unlock logs an unbalanced or overly deep release before
 * unlocking.
 */
#include "framesentry/support/mutex.h"

#include <signal.h>

#include <cstring>

#include "framesentry/support/ids.h"
#include "platform/communication/comm_log.h"

FSN_SUPPORT_BEGIN

Mutex::Mutex(const char* name, bool debug) : name_(name ? name : ""), debug_(debug) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

void Mutex::lock() {
  const int error = pthread_mutex_lock(&mutex_);
  if (error != 0) {
    COMM_ERROR("[communication::Mutex] pid=%llu, tid=%llu ERROR: %d:%s can't lock mutex %s@%p",
               currentPid(), currentTid(), error, strerror(error), name_, static_cast<void*>(this));
    raise(SIGSEGV);
    return;
  }
  ++nesting_;
  if (debug_ || nesting_ > kMaxNesting) {
    COMM_LOG("[communication::Mutex]   lock mutex pid=%llu, tid=%llu %s@%p", currentPid(),
             currentTid(), name_, static_cast<void*>(this));
  }
  // A lock that is taken again and again without being released is a
  // programming fault that would end in a dead lock later; stop here.
  if (nesting_ > kMaxNesting) raise(SIGSEGV);
}

void Mutex::unlock() {
  // The count drops while the mutex is still held, so only the owning thread changes it; before <=
  // 0 means an unlock with no matching lock.
  const int before = nesting_--;
  if (debug_ || before <= 0 || before > kMaxNesting + 1) {
    COMM_LOG("[communication::Mutex] unlock mutex pid=%llu, tid=%llu %s@%p", currentPid(),
             currentTid(), name_, static_cast<void*>(this));
  }
  pthread_mutex_unlock(&mutex_);
}

FSN_SUPPORT_END
