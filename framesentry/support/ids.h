// Process and thread ids as the log lines of the support classes print them.
#ifndef FRAMESENTRY_SUPPORT_IDS_H
#define FRAMESENTRY_SUPPORT_IDS_H

#include <sys/syscall.h>
#include <unistd.h>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

inline unsigned long long currentPid() { return static_cast<unsigned long long>(getpid()); }
inline unsigned long long currentTid() {
  return static_cast<unsigned long long>(syscall(SYS_gettid));
}

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_IDS_H
