/*
 * Wraps an unnamed semaphore shared among the threads of this process (pshared 0). wait() blocks
 * until it can take one from the count, tryWait() takes one without blocking, and trigger() adds
 * one; both kinds of wait retry when a signal interrupts them.
 */
#include "framesentry/support/trigger.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framesentry/support/ids.h"
#include "platform/communication/comm_log.h"

FSN_SUPPORT_BEGIN

Trigger::Trigger(unsigned initialCount) { sem_init(&semaphore_, 0, initialCount); }

Trigger::~Trigger() { sem_destroy(&semaphore_); }

bool Trigger::wait() {
  for (;;) {
    if (sem_wait(&semaphore_) == 0) return true;
    // errno is saved at once because the logging calls may change it.
    const int error = errno;
    if (error == EINTR) continue;
    COMM_ERROR(
        "[communication::Trigger::wait] pid=%llu, tid=%llu, ERROR: %d: %s can't wait, pid = %d",
        currentPid(), currentTid(), error, strerror(error), getpid());
    return false;
  }
}

bool Trigger::tryWait() {
  int result;
  do {
    result = sem_trywait(&semaphore_);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool Trigger::trigger() {
  if (sem_post(&semaphore_) == 0) return true;
  const int error = errno;
  COMM_ERROR("[communication::Trigger::trigger] ERROR: %d: %s can't trigger, pid = %d", error,
             strerror(error), getpid());
  return false;
}

FSN_SUPPORT_END
