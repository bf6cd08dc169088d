/*
 * Checks that a CZvThreadAffinity belongs to the thread that constructed it, and that a call from
 * any other thread ends the process through check, and through ZV_CHECK_OWNER_THREAD where
 * ZV_THREAD_CHECKS is defined.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fbkit/client/thread_affinity.h"

namespace {

bool ownerSeenFromAnotherThread(const CZvThreadAffinity& affinity) {
  // Starts true so that a false result can only come from the other thread's own answer, and join
  // before returning makes that write visible here.
  bool owner = true;
  std::thread other([&] { owner = affinity.isOwnerThread(); });
  other.join();
  return owner;
}

TEST(ThreadAffinityTest, TheCreatingThreadOwnsTheObject) {
  CZvThreadAffinity affinity;
  EXPECT_TRUE(affinity.isOwnerThread());
  EXPECT_FALSE(ownerSeenFromAnotherThread(affinity));
  ZV_CHECK_OWNER_THREAD(affinity);  // the owner may call
}

TEST(ThreadAffinityDeathTest, TheCheckEndsACallFromAnotherThread) {
  CZvThreadAffinity affinity;
  EXPECT_DEATH(
      {
        std::thread other([&] { affinity.check(__LINE__, __FILE__); });
        other.join();
      },
      "does not own the object");
}

#ifdef ZV_THREAD_CHECKS
TEST(ThreadAffinityDeathTest, DebugBuildsCheckAtEveryEntryPoint) {
  CZvThreadAffinity affinity;
  EXPECT_DEATH(
      {
        std::thread other([&] { ZV_CHECK_OWNER_THREAD(affinity); });
        other.join();
      },
      "does not own the object");
}
#endif

}  // namespace
