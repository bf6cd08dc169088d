// CZvThreadAffinity: the thread an object belongs to. Objects of this
// framework are not locked; they are used only on the thread that created
// them (the thread of their MOST client). An object holds one of these and
// checks it at its entry points with ZV_CHECK_OWNER_THREAD: in the library's
// debug builds a call from another thread is misuse and ends the process;
// other builds compile the check away. ZV_THREAD_CHECKS, which the project's
// CMake defines for its Debug configuration, decides; the class is the same
// in every build.
//
// The checker itself may be read from any thread.
#ifndef FBKIT_CLIENT_THREAD_AFFINITY_H
#define FBKIT_CLIENT_THREAD_AFFINITY_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_thread.h"

class ZV_FBKIT_API CZvThreadAffinity {
 public:
  CZvThreadAffinity() : mOwner(CZvThread::currentContextID()) {}

  bool isOwnerThread() const { return CZvThread::currentContextID() == mOwner; }
  uintptr_t getOwnerContextID() const { return mOwner; }

  // Ends the process when the caller is not the owner.
  void check(int line, const char* file) const {
    if (!isOwnerThread())
      doFatalError(line, file, "called on a thread that does not own the object");
  }

 private:
  uintptr_t mOwner;
};

#ifdef ZV_THREAD_CHECKS
#define ZV_CHECK_OWNER_THREAD(affinity) (affinity).check(__LINE__, __FILE__)
#else
#define ZV_CHECK_OWNER_THREAD(affinity) ((void)(affinity))
#endif

#endif  // FBKIT_CLIENT_THREAD_AFFINITY_H
