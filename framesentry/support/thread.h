// Thread and StaticThread: a POSIX thread that logs its creation, naming and
// joining.
//
// Not tied to a thread: its owner serialises start, naming and join. The
// function that runs is told to end by its owner (a flag or a closed
// channel) before join() waits for it, so a thread is never cancelled in the
// middle of holding a lock.
#ifndef FRAMESENTRY_SUPPORT_THREAD_H
#define FRAMESENTRY_SUPPORT_THREAD_H

#include <pthread.h>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

class Thread {
 public:
  using Function = void* (*)(void*);

  Thread() = default;
  ~Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Creates the thread; false (with a log line) when it cannot be created.
  bool start(Function function, void* argument);
  bool isRunning() const { return running_; }

 protected:
  pthread_t thread_{};
  bool running_ = false;
};

class StaticThread : public Thread {
 public:
  // Names the running thread (the kernel keeps 15 characters of it).
  void setName(const char* name);
  // Waits for the thread's function to return. Does nothing when the thread
  // never ran or was joined already.
  void join();

 private:
  const char* name_ = "";
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_THREAD_H
