// communication::Mutex: a recursive POSIX mutex with a name, a debug flag
// and a nesting count, as the communication library's callers carry it.
//
// Any thread may lock it. Nesting deeper than kMaxNesting is treated as a
// fault of the program and ends it, as does a lock that fails. These small
// classes are compiled into each library that uses them; an inline
// namespace gives this library's copies link names of their own.
#ifndef IMGSHARE_COMM_MUTEX_H
#define IMGSHARE_COMM_MUTEX_H

#include <pthread.h>

namespace communication {
inline namespace imgshare_copy {

class Mutex {
 public:
  static constexpr int kMaxNesting = 100;

  explicit Mutex(const char* name = "", bool debug = false);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();

 private:
  pthread_mutex_t mutex_;
  const char* name_;
  bool debug_;
  int nesting_ = 0;  // changed only by the thread that holds the mutex
};

// Holds |mutex| for the lifetime of the object.
class MutexLocker {
 public:
  explicit MutexLocker(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLocker() { mutex_.unlock(); }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

 private:
  Mutex& mutex_;
};

// Thread helpers of the communication library.
class StaticThread {
 public:
  // Names the calling thread (the first 15 characters reach the system).
  static void setName(const char* name);
};

}  // namespace imgshare_copy
}  // namespace communication

#endif  // IMGSHARE_COMM_MUTEX_H
