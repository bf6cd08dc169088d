// Mutex: a named recursive POSIX mutex that counts its nesting.
//
// Any thread may lock it. A nesting deeper than 100 means a lock is taken in
// a loop and never given back; that is treated as a fatal fault.
#ifndef FRAMESENTRY_SUPPORT_MUTEX_H
#define FRAMESENTRY_SUPPORT_MUTEX_H

#include <pthread.h>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

class Mutex {
 public:
  static constexpr int kMaxNesting = 100;

  explicit Mutex(const char* name, bool debug = false);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();

  const char* name() const { return name_; }
  // Nesting of the thread that holds the mutex; only meaningful to it.
  int nesting() const { return nesting_; }

 private:
  pthread_mutex_t mutex_;
  const char* name_;
  bool debug_;
  int nesting_ = 0;
};

// Holds a Mutex for the lifetime of a scope.
class MutexLocker {
 public:
  explicit MutexLocker(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLocker() { mutex_.unlock(); }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

 private:
  Mutex& mutex_;
};

// Releases a held Mutex for the lifetime of a scope and takes it again.
class MutexUnlocker {
 public:
  explicit MutexUnlocker(Mutex& mutex) : mutex_(mutex) { mutex_.unlock(); }
  ~MutexUnlocker() { mutex_.lock(); }
  MutexUnlocker(const MutexUnlocker&) = delete;
  MutexUnlocker& operator=(const MutexUnlocker&) = delete;

 private:
  Mutex& mutex_;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_MUTEX_H
