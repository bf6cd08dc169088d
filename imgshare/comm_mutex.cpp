/*
 * Implements the recursive named mutex and the thread-naming helper. The constructor makes the
 * pthread mutex recursive, so one thread may lock it again, and lock() and unlock() keep the depth
 * in nesting_. A failed lock, or a depth past kMaxNesting, is logged with the process id, thread
 * id, name and address, then ends the process through fatalFault().
 */
#include "imgshare/comm_mutex.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/communication/comm_log.h"

namespace communication {
inline namespace imgshare_copy {
namespace {

unsigned long long processId() { return static_cast<unsigned long long>(getpid()); }
unsigned long long threadId() { return static_cast<unsigned long long>(syscall(SYS_gettid)); }

// A broken lock leaves the program in a state nothing can repair.
[[noreturn]] void fatalFault() {
  // Should a handler or an ignored disposition let raise() return, abort() still ends the process.
  raise(SIGSEGV);
  abort();
}

}  // namespace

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
               processId(), threadId(), error, strerror(error), name_, static_cast<void*>(this));
    fatalFault();
  }
  // Counted before the check, so with kMaxNesting at 100 the 101st nested lock is logged and then
  // ends the process.
  ++nesting_;
  if (debug_ || nesting_ > kMaxNesting) {
    COMM_LOG("[communication::Mutex]   lock mutex pid=%llu, tid=%llu %s@%p", processId(),
             threadId(), name_, static_cast<void*>(this));
  }
  if (nesting_ > kMaxNesting) fatalFault();
}

void Mutex::unlock() {
  if (debug_ || nesting_ <= 0 || nesting_ > kMaxNesting + 1) {
    COMM_LOG("[communication::Mutex] unlock mutex pid=%llu, tid=%llu %s@%p", processId(),
             threadId(), name_, static_cast<void*>(this));
  }
  --nesting_;
  pthread_mutex_unlock(&mutex_);
}

void StaticThread::setName(const char* name) {
  // Zeroed and copied to at most 15 characters, so the name stays terminated within the 16 bytes
  // Linux accepts.
  char shortName[16] = {};
  strncpy(shortName, name, sizeof(shortName) - 1);
  pthread_setname_np(pthread_self(), shortName);
  COMM_LOG("[communication::Thread] thread pid=%llu, tid=%llu %s name set", processId(), threadId(),
           name);
}

}  // namespace imgshare_copy
}  // namespace communication
