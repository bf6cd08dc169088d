// Descriptors watched by a thread's event loop: readiness is handled on the
// loop's thread, one unit per turn between posted work, timers and quit();
// posts from other threads and the virtual clock still wake a loop that
// waits on descriptors; a thread that ends lets its watches go.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_timer.h"

namespace {

// A pipe whose read end a loop watches; each unit reads one byte.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~Pipe() {
    if (readFd >= 0) close(readFd);
    if (writeFd >= 0) close(writeFd);
  }
  void put(const std::string& bytes) {
    EXPECT_EQ(write(writeFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads one byte into log; true while more is waiting.
  bool takeOne(std::string& log) {
    char c = 0;
    if (read(readFd, &c, 1) != 1) return false;
    log += c;
    int waiting = 0;
    return ioctl(readFd, FIONREAD, &waiting) == 0 && waiting > 0;
  }
  int readFd = -1;
  int writeFd = -1;
};

// Runs the calling thread's loop until done() or a generous bound.
bool runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    CZvEventLoop::current().runUntilIdle();
  }
  return true;
}

TEST(CZvEventLoopWatchTest, UnitsOfAReadyDescriptorTakeTurnsWithPostedWork) {
  Pipe pipe;
  std::string log;
  CZvEventLoop& loop = CZvEventLoop::current();
  uint32_t id = loop.watchReadable(pipe.readFd, [&] {
    bool more = pipe.takeOne(log);
    // Work posted by a unit runs before the next unit.
    loop.postTask([&] { log += '.'; });
    return more;
  });
  ASSERT_NE(id, 0u);
  pipe.put("abc");
  loop.runUntilIdle();
  EXPECT_EQ(log, "a.b.c.");
  loop.unwatch(id);
  pipe.put("d");
  loop.runUntilIdle();
  EXPECT_EQ(log, "a.b.c.") << "an unwatched descriptor is left alone";
}

TEST(CZvEventLoopWatchTest, QuitStopsBetweenUnitsAndTheRestWaitsForTheNextRun) {
  Pipe pipe;
  std::string log;
  CZvEventLoop& loop = CZvEventLoop::current();
  uint32_t id = loop.watchReadable(pipe.readFd, [&] {
    bool more = pipe.takeOne(log);
    if (log.back() == 'b') loop.quit();
    return more;
  });
  pipe.put("abcd");
  loop.run();
  EXPECT_EQ(log, "ab");
  loop.runUntilIdle();
  EXPECT_EQ(log, "abcd");
  loop.unwatch(id);
}

TEST(CZvEventLoopWatchTest, AUnitMayUnwatchItsOwnDescriptor) {
  Pipe pipe;
  std::string log;
  CZvEventLoop& loop = CZvEventLoop::current();
  uint32_t id = 0;
  id = loop.watchReadable(pipe.readFd, [&] {
    pipe.takeOne(log);
    loop.unwatch(id);
    return true;  // more is waiting, but the watch is gone
  });
  pipe.put("ab");
  loop.runUntilIdle();
  EXPECT_EQ(log, "a");
}

// The loop's thread sleeps in the descriptor wait; each of these must end it.
TEST(CZvEventLoopWatchTest, WaitOnDescriptorsEndsForDataPostsTimersAndQuit) {
  Pipe pipe;
  std::promise<CZvEventLoop*> started;
  std::atomic<int> units{0};
  std::atomic<int> tasks{0};
  std::atomic<int> expiries{0};
  std::atomic<bool> ended{false};
  struct Expiry : IZvTimerConsumer {
    explicit Expiry(std::atomic<int>& count) : count(count) {}
    void processEvent(const CZvTimerEvent&) override { ++count; }
    std::atomic<int>& count;
  };
  std::thread owner([&] {
    std::string log;
    CZvEventLoop& loop = CZvEventLoop::current();
    uint32_t id = loop.watchReadable(pipe.readFd, [&] {
      bool more = pipe.takeOne(log);
      ++units;
      return more;
    });
    Expiry expiry(expiries);
    CZvTimer timer(expiry, "wait");
    timer.start(1);
    started.set_value(&loop);
    loop.run();
    loop.unwatch(id);
    ended = true;
  });
  CZvEventLoop* loop = started.get_future().get();
  auto waitFor = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  EXPECT_TRUE(waitFor([&] { return expiries.load() == 1; })) << "a real-time timer fires";
  pipe.put("x");
  EXPECT_TRUE(waitFor([&] { return units.load() == 1; })) << "data on the descriptor";
  loop->postTask([&] { ++tasks; });
  EXPECT_TRUE(waitFor([&] { return tasks.load() == 1; })) << "a task from another thread";
  loop->quit();
  EXPECT_TRUE(waitFor([&] { return ended.load(); })) << "quit() from another thread";
  owner.join();
}

TEST(CZvEventLoopWatchTest, VirtualClockWakesALoopWaitingOnDescriptors) {
  CZvVirtualClockScope clock;
  Pipe pipe;
  std::promise<CZvEventLoop*> started;
  std::atomic<int> expiries{0};
  struct Expiry : IZvTimerConsumer {
    explicit Expiry(std::atomic<int>& count) : count(count) {}
    void processEvent(const CZvTimerEvent&) override {
      ++count;
      CZvEventLoop::current().quit();
    }
    std::atomic<int>& count;
  };
  std::thread owner([&] {
    CZvEventLoop& loop = CZvEventLoop::current();
    std::string log;
    uint32_t id = loop.watchReadable(pipe.readFd, [&] { return pipe.takeOne(log); });
    Expiry expiry(expiries);
    CZvTimer timer(expiry, "virtual");
    timer.start(50);
    started.set_value(&loop);
    loop.run();
    loop.unwatch(id);
  });
  started.get_future().wait();
  ZvTestClock::advance(49);
  EXPECT_EQ(expiries.load(), 0);
  ZvTestClock::advance(1);
  owner.join();  // returns only once the loop saw the new time and fired
  EXPECT_EQ(expiries.load(), 1);
}

TEST(CZvEventLoopWatchTest, AThreadThatEndsHandsItsWatchesBack) {
  Pipe pipe;
  std::atomic<int> gone{0};
  std::thread owner([&] {
    CZvEventLoop::current().watchReadable(
        pipe.readFd, [] { return false; }, [&] { ++gone; });
  });
  owner.join();
  EXPECT_EQ(gone.load(), 1);
}

// A forked child shares its parent's epoll instance until it drops it; it
// must neither see the parent's descriptors nor steal their readiness.
TEST(CZvEventLoopWatchTest, ForkedChildDropsTheParentsWatches) {
  Pipe inherited;
  std::string log;
  CZvEventLoop& loop = CZvEventLoop::current();
  uint32_t id = loop.watchReadable(inherited.readFd, [&] { return inherited.takeOne(log); });
  pid_t child = fork();
  if (child == 0) {
    // Only the child runs its loop here: the parent's watch must be gone.
    inherited.put("c");
    loop.runUntilIdle();
    Pipe own;
    std::string childLog;
    uint32_t ownId = loop.watchReadable(own.readFd, [&] { return own.takeOne(childLog); });
    own.put("z");
    loop.runUntilIdle();
    loop.unwatch(ownId);
    _exit(log.empty() && childLog == "z" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The byte the child wrote is still there for the parent.
  EXPECT_TRUE(runUntil([&] { return log == "c"; }));
  loop.unwatch(id);
}

}  // namespace
