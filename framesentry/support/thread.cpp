/*
 * Creates, names and joins a POSIX thread, logging each step with the process id and the thread
 * handle. Only a successful start() sets running_, setName() and join() act on the thread only
 * while it is set, and join() clears it.
 */
#include "framesentry/support/thread.h"

#include <cstring>

#include "framesentry/support/ids.h"
#include "platform/communication/comm_log.h"

FSN_SUPPORT_BEGIN

bool Thread::start(Function function, void* argument) {
  // pthread_create reports failure through its return value, not through errno, so that value is
  // what gets logged.
  const int error = pthread_create(&thread_, nullptr, function, argument);
  if (error != 0) {
    COMM_ERROR("[communication::Thread] ERROR: %d:%s can't create", error, strerror(error));
    return false;
  }
  running_ = true;
  COMM_LOG("[communication::Thread] thread pid=%llu, tid=%llu created", currentPid(),
           static_cast<unsigned long long>(thread_));
  return true;
}

void StaticThread::setName(const char* name) {
  // name_ keeps the caller's pointer, not a copy, and join() logs it later, so the string must
  // stay alive until then.
  name_ = name ? name : "";
  if (!running_) return;
  // The kernel refuses names longer than 15 characters; keep the start.
  char shortName[16] = {};
  strncpy(shortName, name_, sizeof(shortName) - 1);
  pthread_setname_np(thread_, shortName);
  COMM_LOG("[communication::Thread] thread pid=%llu, tid=%llu %s name set", currentPid(),
           static_cast<unsigned long long>(thread_), name_);
}

void StaticThread::join() {
  if (!running_) return;
  COMM_LOG("[communication::Thread] thread pid=%llu, tid=%llu %s joining...", currentPid(),
           static_cast<unsigned long long>(thread_), name_);
  pthread_join(thread_, nullptr);
  running_ = false;
}

FSN_SUPPORT_END
