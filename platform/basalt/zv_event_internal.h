// Internals of the event system shared by events, loops and timers.
// Not for use outside the base runtime library.
#ifndef PLATFORM_BASALT_ZV_EVENT_INTERNAL_H
#define PLATFORM_BASALT_ZV_EVENT_INTERNAL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CZvEvent;
class CZvTimer;
class IZvEventConsumer;

namespace ZvEventInternal {
class LoopCore;

// Shared between a consumer and the events addressed to it, so that an
// event can tell whether its consumer still exists.
struct ConsumerState {
  std::atomic<bool> alive{true};
  IZvEventConsumer* consumer = nullptr;
  uintptr_t contextID = 0;
  std::shared_ptr<LoopCore> loop;
  std::atomic<uint32_t> registrations{0};  // listener registrations
};

struct QueueItem {
  CZvEvent* event = nullptr;
  std::shared_ptr<ConsumerState> target;  // null: deliver to this thread's listeners
  std::function<void()> task;
};

// The state of one thread's loop; outlives the thread while timers,
// consumers or senders still refer to it.
class LoopCore {
 public:
  explicit LoopCore(uintptr_t contextID) : mContextID(contextID) {}
  ~LoopCore();
  uintptr_t contextID() const { return mContextID; }

  // Queues item; false when the loop's thread has ended (the caller then
  // disposes of the item).
  bool post(QueueItem&& item);
  void quit();
  // quit() from the loop's own thread, which is not waiting (it runs the
  // caller) and sees the flag before it would wait again: no lock, no
  // wake-up.
  void quitFromOwnThread() { mQuit.store(true, std::memory_order_relaxed); }
  void run();
  uint32_t runUntilIdle();
  // Wakes a waiting run() so that it looks at the clock again.
  void wake();
  // The thread ends: nothing more is accepted, pending items are disposed of.
  void close();

  // Timers (any thread; the expiry runs on this loop's thread).
  bool startTimer(CZvTimer* timer, uint32_t ms, int32_t count);
  void stopTimer(CZvTimer* timer);
  bool isTimerArmed(const CZvTimer* timer);
  int32_t timerRemaining(const CZvTimer* timer);
  // Fires the earliest timer due at or before limitNs; false if none.
  bool fireOneDueTimer(uint64_t limitNs, uint64_t* firedDeadlineNs);
  bool earliestDeadline(uint64_t* deadlineNs);

  // Descriptors the loop waits on beside its queue (loop thread only; see
  // CZvEventLoop::watchReadable()).
  uint32_t watch(int fd, std::function<bool()> onReady, std::function<void()> onLoopGone);
  void unwatch(uint32_t id);

 private:
  struct Watch {
    int fd = -1;
    std::function<bool()> onReady;
    std::function<void()> onLoopGone;
    bool ready = false;  // listed in mReady
    bool removed = false;
  };
  using TimerKey = std::pair<uint64_t, uint64_t>;  // deadline, start sequence

  static void dispatch(QueueItem& item, uintptr_t contextID);
  static void dispose(QueueItem& item);
  void disarmLocked(CZvTimer* timer);
  // Processes what has been posted so far; returns the count. Stops early
  // on quit when honourQuit, keeping the rest for the next run.
  uint32_t processBatch(bool honourQuit);
  uint32_t fireDueTimers();
  // Wakes the loop's thread from either kind of wait; mMutex held.
  void notifyLocked();
  // Runs the ready watches once each; when none is known to be ready and
  // mayAsk, first asks the kernel, waiting at most timeoutMs (-1: no limit).
  uint32_t serviceWatches(int timeoutMs, bool honourQuit, bool mayAsk);
  void collectReady(int timeoutMs);
  bool ensureDescriptors();
  // A forked child shares the parent's epoll and eventfd instances: it
  // drops both, and the watches of descriptors the parent owns.
  void forgetDescriptorsAfterFork();
  void closeDescriptors();

  const uintptr_t mContextID;
  std::mutex mMutex;
  std::condition_variable mWakeUp;
  std::deque<QueueItem> mQueue;  // posted, not yet taken (guarded by mMutex)
  std::deque<QueueItem> mLocal;  // taken, not yet dispatched (loop thread only)
  // Set under mMutex when the loop's thread goes to wait; cleared by it
  // after an epoll wait without taking the lock again (see run()).
  std::atomic<bool> mWaiting{false};
  std::atomic<bool> mQuit{false};
  bool mClosed = false;
  std::map<TimerKey, CZvTimer*> mTimers;
  uint64_t mTimerSequence = 0;
  // What the loop's thread may read without the lock between two waits, to
  // skip the clock and the lock when there is nothing to do; every change
  // happens under mMutex, so the wait, which checks under the lock, never
  // misses one. The earliest armed deadline (kNoDeadline: none), and whether
  // mQueue holds anything.
  static constexpr uint64_t kNoDeadline = ~uint64_t{0};
  std::atomic<uint64_t> mEarliestDeadlineNs{kNoDeadline};
  std::atomic<bool> mHasQueued{false};
  void noteTimersChangedLocked() {
    mEarliestDeadlineNs.store(mTimers.empty() ? kNoDeadline : mTimers.begin()->first.first,
                              std::memory_order_release);
  }

  // Descriptor watches; a loop without any waits on mWakeUp alone.
  int mEpollFd = -1;
  int mEventFd = -1;             // in the epoll set; written to wake the wait
  uint32_t mForkGeneration = 0;  // of the process that made the two above
  // In epoll_wait, not yet woken: set under mMutex, read and cleared by
  // notifiers under it; the loop's thread clears it after its wait.
  std::atomic<bool> mWaitingOnFds{false};
  bool mJustCollected = false;  // the last wait asked the kernel already
  uint32_t mLastWatchId = 0;
  std::map<uint32_t, std::shared_ptr<Watch>> mWatches;
  std::vector<uint32_t> mReady;  // watches to run, in order
  // The storage of the list serviceWatches() worked through last, kept
  // empty for the next turn: without it every wake-up allocated the list
  // anew. A nested serviceWatches() (a handler running the loop) finds it
  // taken and uses a fresh one.
  std::vector<uint32_t> mSpareReady;
};

// Wakes every live loop (the virtual clock moved).
void wakeAllLoops();
// The calling thread's loop core (creating the loop).
const std::shared_ptr<LoopCore>& currentCore();
}  // namespace ZvEventInternal

#endif  // PLATFORM_BASALT_ZV_EVENT_INTERNAL_H
