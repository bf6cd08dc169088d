// The small classes under support/ where their rules matter to the server:
// the history ring, shared histories, texts that do not fit, recursion.
#include <gtest/gtest.h>

#include <string>

#include "framesentry/frame_sentry_watchdog.h"
#include "framesentry/support/mutex.h"
#include "framesentry/support/static_buffer.h"
#include "framesentry/support/static_queue.h"
#include "framesentry/tests/log_capture.h"

namespace framesentry {
namespace {

TEST(SupportTest, QueueKeepsTheNewestThirtyTwoInOrderAcrossTheWrap) {
  // A queue of 32 entries, the size of the history ring.
  communication::StaticQueue<int, 32> queue;
  // Popping an empty queue gives null.
  EXPECT_EQ(queue.pop(), nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(queue.push(i));
  EXPECT_TRUE(queue.full());
  EXPECT_FALSE(queue.push(99));  // full: the owner pops first
  // Drop the oldest and add, as the server does, 40 more times.
  for (int i = 32; i < 72; ++i) {
    ASSERT_NE(queue.pop(), nullptr);
    ASSERT_TRUE(queue.push(i));
  }
  ASSERT_EQ(queue.size(), 32u);
  // After 40 pops and pushes, index 0 is the oldest entry kept, value 40, and the order survives
  // the wrap.
  for (unsigned long i = 0; i < 32; ++i) EXPECT_EQ(queue.at(i), static_cast<int>(40 + i));
  for (int i = 40; i < 72; ++i) {
    const int* oldest = queue.pop();
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(*oldest, i);
  }
  EXPECT_TRUE(queue.empty());
  // Takes the caller's line so that a failed consistency check can name where it was made.
  EXPECT_TRUE(queue.check(__LINE__));
}

TEST(SupportTest, CopiedEntriesShareTheirHistoryUntilTheLastGoes) {
  FrameSentryWatchdog first;
  EXPECT_TRUE(first.isFree());
  {
    // A copy shares the history object, so the use count goes to 2 and a push through the copy
    // shows in the original.
    FrameSentryWatchdog copy = first;
    EXPECT_EQ(copy.history.get(), first.history.get());
    EXPECT_EQ(first.history.useCount(), 2u);
    copy.history->push(FrameSentryHistoryEntry());
  }
  // When the copy goes away the count drops back to 1, and the pushed entry stays.
  EXPECT_EQ(first.history.useCount(), 1u);
  EXPECT_EQ(first.history->size(), 1u);
  FrameSentryWatchdog other;
  // Assignment shares the history just as the copy does.
  other = first;
  EXPECT_EQ(other.history.get(), first.history.get());
}

TEST(SupportTest, StaticBufferCutsWhatDoesNotFitAndStaysTerminated) {
  communication::StaticBuffer<8> buffer;
  EXPECT_EQ(buffer.append("abc"), 3u);
  // Eight bytes hold seven characters and the NUL, so only four of the five digits fit and 4 is
  // returned.
  EXPECT_EQ(buffer.appendFormat("%d", 12345), 4u);
  EXPECT_STREQ(buffer.start(), "abc1234");
  // A full buffer takes nothing and returns 0.
  EXPECT_EQ(buffer.append("x"), 0u);
  buffer.clear();
  EXPECT_STREQ(buffer.start(), "");
}

TEST(SupportTest, MutexIsRecursiveAndQuietUnlessAskedToLog) {
  LogCapture log;
  communication::Mutex quiet("quiet");
  quiet.lock();
  quiet.lock();
  // The same thread can lock twice, and the nesting counts both.
  EXPECT_EQ(quiet.nesting(), 2);
  quiet.unlock();
  quiet.unlock();
  EXPECT_TRUE(log.lines().empty());
  communication::Mutex loud("loud", true);
  loud.lock();
  loud.unlock();
  // A mutex built to log writes one line on lock and one on unlock.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].rfind("[communication::Mutex]   lock mutex pid=", 0), 0u);
  EXPECT_NE(log.lines()[1].find(" loud@0x"), std::string::npos);
}

}  // namespace
}  // namespace framesentry
