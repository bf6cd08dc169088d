// Trigger: an unnamed POSIX semaphore that one thread waits on and others
// post. Any thread may use it.
#ifndef FRAMESENTRY_SUPPORT_TRIGGER_H
#define FRAMESENTRY_SUPPORT_TRIGGER_H

#include <semaphore.h>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

class Trigger {
 public:
  explicit Trigger(unsigned initialCount = 1);
  ~Trigger();
  Trigger(const Trigger&) = delete;
  Trigger& operator=(const Trigger&) = delete;

  // Waits until the count is above 0 and takes one; interruptions by
  // signals are waited through. False only when the semaphore fails.
  bool wait();
  // Takes one without waiting; false when the count is 0.
  bool tryWait();
  bool trigger();

 private:
  sem_t semaphore_;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_TRIGGER_H
