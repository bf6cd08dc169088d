#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_event_loop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/basalt/zv_assert.h"

#include "platform/basalt/zv_event.h"
#include "platform/basalt/zv_event_internal.h"
#include "platform/basalt/zv_plain_syscall.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_thread.h"
#include "platform/basalt/zv_timer.h"

namespace ZvEventInternal {
namespace {
struct LoopRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<LoopCore>> loops;
};

LoopRegistry& registry() {
  static LoopRegistry* instance = new LoopRegistry();  // never destroyed: used during exit
  return *instance;
}

void registerLoop(const std::shared_ptr<LoopCore>& core) {
  LoopRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.loops.begin(); it != r.loops.end();) {
    it = it->expired() ? r.loops.erase(it) : it + 1;
  }
  r.loops.push_back(core);
}

// Counts fork()s into children; a loop whose descriptors come from an
// earlier generation shares them with its parent.
std::atomic<uint32_t> gForkGeneration{0};
void onForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

constexpr uint32_t kWakeUpId = 0;  // the eventfd's tag in the epoll set
constexpr int kMaxEventsPerWait = 32;
}  // namespace

void wakeAllLoops() {
  std::vector<std::shared_ptr<LoopCore>> live;
  {
    LoopRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& weak : r.loops) {
      if (auto core = weak.lock()) live.push_back(std::move(core));
    }
  }
  for (auto& core : live) core->wake();
}

bool LoopCore::post(QueueItem&& item) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (mClosed) return false;
  mQueue.push_back(std::move(item));
  mHasQueued.store(true, std::memory_order_release);
  if (mWaitingOnFds) {
    notifyLocked();
    return true;
  }
  const bool wake = mWaiting;
  lock.unlock();
  if (wake) mWakeUp.notify_one();
  return true;
}

void LoopCore::quit() {
  std::lock_guard<std::mutex> lock(mMutex);
  mQuit = true;
  notifyLocked();
}

void LoopCore::wake() {
  // Notifying under the lock: once it is released the loop's thread may end
  // and destroy this core (a timer started from another thread may fire,
  // quit the loop and be destroyed before start() returned otherwise).
  std::lock_guard<std::mutex> lock(mMutex);
  notifyLocked();
}

void LoopCore::notifyLocked() {
  if (mWaitingOnFds) {
    // Once per wait: the eventfd stays readable until the loop drains it.
    mWaitingOnFds = false;
    uint64_t one = 1;
    ssize_t ignored = ::write(mEventFd, &one, sizeof one);
    (void)ignored;
    return;
  }
  mWakeUp.notify_all();
}

LoopCore::~LoopCore() { closeDescriptors(); }

void LoopCore::closeDescriptors() {
  if (mEpollFd >= 0) ::close(mEpollFd);
  if (mEventFd >= 0) ::close(mEventFd);
  mEpollFd = -1;
  mEventFd = -1;
}

bool LoopCore::ensureDescriptors() {
  if (mEpollFd >= 0 && mForkGeneration != gForkGeneration.load(std::memory_order_relaxed)) {
    forgetDescriptorsAfterFork();
  }
  if (mEpollFd >= 0) return true;
  static const bool forkHandlerInstalled = [] {
    return pthread_atfork(nullptr, nullptr, &onForkInChild) == 0;
  }();
  (void)forkHandlerInstalled;
  mForkGeneration = gForkGeneration.load(std::memory_order_relaxed);
  mEpollFd = ::epoll_create1(EPOLL_CLOEXEC);
  mEventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u32 = kWakeUpId;
  if (mEpollFd < 0 || mEventFd < 0 || ::epoll_ctl(mEpollFd, EPOLL_CTL_ADD, mEventFd, &event) != 0) {
    closeDescriptors();
    return false;
  }
  return true;
}

void LoopCore::forgetDescriptorsAfterFork() {
  // Closing our copies leaves the parent's instances alone. The watched
  // descriptors belong to their owners, who close them in the child.
  closeDescriptors();
  for (auto& entry : mWatches) entry.second->removed = true;
  mWatches.clear();
  mReady.clear();
  mJustCollected = false;
}

uint32_t LoopCore::watch(int fd, std::function<bool()> onReady, std::function<void()> onLoopGone) {
  if (fd < 0 || !onReady || !ensureDescriptors()) return 0;
  uint32_t id = ++mLastWatchId;
  if (id == kWakeUpId) id = ++mLastWatchId;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u32 = id;
  if (::epoll_ctl(mEpollFd, EPOLL_CTL_ADD, fd, &event) != 0) return 0;
  auto w = std::make_shared<Watch>();
  w->fd = fd;
  w->onReady = std::move(onReady);
  w->onLoopGone = std::move(onLoopGone);
  mWatches.emplace(id, std::move(w));
  return id;
}

void LoopCore::unwatch(uint32_t id) {
  auto it = mWatches.find(id);
  if (it == mWatches.end()) return;
  it->second->removed = true;
  ::epoll_ctl(mEpollFd, EPOLL_CTL_DEL, it->second->fd, nullptr);
  mWatches.erase(it);
}

void LoopCore::collectReady(int timeoutMs) {
  epoll_event events[kMaxEventsPerWait];
  int n = ZvPlainSyscall::epollWait(mEpollFd, events, kMaxEventsPerWait, timeoutMs);
  for (int i = 0; i < n; ++i) {
    const uint32_t id = events[i].data.u32;
    if (id == kWakeUpId) {
      uint64_t drained = 0;
      ssize_t ignored = ::read(mEventFd, &drained, sizeof drained);
      (void)ignored;
      continue;
    }
    auto it = mWatches.find(id);
    if (it == mWatches.end() || it->second->ready) continue;
    it->second->ready = true;
    mReady.push_back(id);
  }
}

uint32_t LoopCore::serviceWatches(int timeoutMs, bool honourQuit, bool mayAsk) {
  if (mWatches.empty()) return 0;
  if (mForkGeneration != gForkGeneration.load(std::memory_order_relaxed)) {
    forgetDescriptorsAfterFork();
    return 0;
  }
  if (mayAsk && mReady.empty() && !mJustCollected) collectReady(timeoutMs);
  mJustCollected = false;
  if (mReady.empty()) return 0;
  std::vector<uint32_t> ready(std::move(mSpareReady));
  mSpareReady.clear();  // a moved-from vector is not promised to be empty
  ready.swap(mReady);   // mReady goes on, empty, in the spare's storage
  uint32_t count = 0;
  for (size_t i = 0; i < ready.size(); ++i) {
    if (honourQuit && mQuit.load(std::memory_order_relaxed)) {
      // The rest waits for the next run, as posted work does.
      mReady.insert(mReady.end(), ready.begin() + static_cast<std::ptrdiff_t>(i), ready.end());
      break;
    }
    auto it = mWatches.find(ready[i]);
    if (it == mWatches.end()) continue;
    std::shared_ptr<Watch> w = it->second;  // the callback may unwatch itself
    w->ready = false;
    const bool more = w->onReady();
    ++count;
    // One unit per turn: posted work, timers and other descriptors come
    // between, so a busy peer cannot starve them.
    if (more && !w->removed && !w->ready) {
      w->ready = true;
      mReady.push_back(ready[i]);
    }
  }
  ready.clear();
  if (ready.capacity() > mSpareReady.capacity()) mSpareReady.swap(ready);
  return count;
}

void LoopCore::dispatch(QueueItem& item, uintptr_t contextID) {
  if (item.task) {
    item.task();
    return;
  }
  CZvEvent* event = item.event;
  if (item.target) {
    if (item.target->alive.load(std::memory_order_acquire)) {
      CZvEventDispatcher dispatcher(item.target->consumer, contextID);
      event->dispatchSelf(dispatcher);
    }
    event->release();
    return;
  }
  CZvEventDispatcher dispatcher(nullptr, contextID);
  event->dispatchSelf(dispatcher);
  if (event->pendingDeliveries().fetch_sub(1, std::memory_order_acq_rel) == 1) event->release();
}

void LoopCore::dispose(QueueItem& item) {
  if (item.event == nullptr) return;
  if (item.target) {
    item.event->release();
  } else if (item.event->pendingDeliveries().fetch_sub(1, std::memory_order_acq_rel) == 1) {
    item.event->release();
  }
  item.event = nullptr;
}

uint32_t LoopCore::processBatch(bool honourQuit) {
  // Items are taken from mLocal one at a time, so that a nested
  // runUntilIdle() (from inside a callback) continues with the next item
  // instead of overtaking it.
  if (mLocal.empty()) {
    if (!mHasQueued.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    mLocal.swap(mQueue);
    mHasQueued.store(false, std::memory_order_relaxed);
  }
  uint32_t count = 0;
  while (!mLocal.empty()) {
    if (honourQuit && mQuit.load(std::memory_order_relaxed))
      return count;  // the rest waits for the next run
    QueueItem item = std::move(mLocal.front());
    mLocal.pop_front();
    dispatch(item, mContextID);
    ++count;
  }
  return count;
}

uint32_t LoopCore::fireDueTimers() {
  uint32_t count = 0;
  uint64_t firedAt = 0;
  if (mEarliestDeadlineNs.load(std::memory_order_acquire) == kNoDeadline) return 0;
  while (fireOneDueTimer(ZvTestClock::nowNs(), &firedAt)) ++count;
  return count;
}

uint32_t LoopCore::runUntilIdle() {
  uint32_t total = 0;
  for (;;) {
    const uint32_t n = processBatch(false) + fireDueTimers() + serviceWatches(0, false, true);
    if (n == 0) break;
    total += n;
  }
  return total;
}

void LoopCore::run() {
  for (;;) {
    if (mQuit.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mQuit) {
        mQuit = false;
        return;
      }
    }
    uint32_t n = fireDueTimers() + processBatch(true);
    // When nothing else was there to do the wait below asks the kernel
    // anyway; otherwise ask now, so that busy queues do not starve sockets.
    n += serviceWatches(0, true, n > 0);
    if (n > 0) continue;

    if (!mLocal.empty() || !mReady.empty()) continue;
    // Everything that can end the wait (a post, a timer started from another
    // thread, a quit, the virtual clock moving) changes state under mMutex
    // before notifying, so checking under the lock cannot miss a wake-up.
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mQueue.empty() || mQuit) continue;
    const bool haveDeadline = !mTimers.empty();
    const uint64_t deadline = haveDeadline ? mTimers.begin()->first.first : 0;
    if (haveDeadline && deadline <= ZvTestClock::nowNs()) continue;
    mWaiting = true;
    if (!mWatches.empty() && mEpollFd >= 0) {
      // Wait on the watched descriptors and the eventfd that posts, timers
      // and quit() write to: whatever arrives first is handled on this
      // thread without a further hand-over.
      int timeoutMs = -1;
      if (haveDeadline && !ZvTestClock::isEnabled()) {
        const uint64_t now = ZvTestClock::nowNs();
        const uint64_t left = deadline > now ? deadline - now : 0;
        timeoutMs = static_cast<int>(std::min<uint64_t>((left + 999999) / 1000000, 1u << 30));
      }
      mWaitingOnFds = true;
      lock.unlock();
      collectReady(timeoutMs);
      // Cleared without taking the lock again: a notifier that still finds
      // the flag set writes the eventfd once more, and the next wait returns
      // at once and drains it. One lock per wake-up fewer.
      mWaitingOnFds.store(false, std::memory_order_relaxed);
      mWaiting.store(false, std::memory_order_relaxed);
      mJustCollected = true;
      continue;
    }
    if (haveDeadline && !ZvTestClock::isEnabled()) {
      // steady_clock is CLOCK_MONOTONIC, the clock of the deadlines.
      const std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(deadline)};
      mWakeUp.wait_until(lock, until);
    } else {
      // Virtual time moves only by ZvTestClock::advance(), which wakes us.
      mWakeUp.wait(lock);
    }
    mWaiting = false;
  }
}

void LoopCore::close() {
  if (mForkGeneration != gForkGeneration.load(std::memory_order_relaxed)) {
    forgetDescriptorsAfterFork();
  }
  // The thread ends with descriptors still watched: their owners hear of it
  // (on this thread) and give them up.
  std::map<uint32_t, std::shared_ptr<Watch>> watches;
  watches.swap(mWatches);
  mReady.clear();
  for (auto& entry : watches) {
    entry.second->removed = true;
    if (entry.second->onLoopGone) entry.second->onLoopGone();
  }
  watches.clear();
  std::deque<QueueItem> rest;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mClosed = true;
    rest.swap(mQueue);
    rest.insert(rest.begin(), std::make_move_iterator(mLocal.begin()),
                std::make_move_iterator(mLocal.end()));
    mLocal.clear();
    for (auto& entry : mTimers) entry.second->mArmed = false;
    mTimers.clear();
    noteTimersChangedLocked();
    mHasQueued.store(false, std::memory_order_relaxed);
  }
  for (auto& item : rest) dispose(item);
}

bool LoopCore::startTimer(CZvTimer* timer, uint32_t ms, int32_t count) {
  const uint64_t now = ZvTestClock::nowNs();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    disarmLocked(timer);
    if (count == 0 || (count < 0 && count != CZvTimer::CONTINUOUSLY)) return false;
    timer->mIntervalMs = ms;
    timer->mRemaining = count;
    timer->mDeadlineNs = now + static_cast<uint64_t>(ms) * 1000000ull;
    timer->mSequence = ++mTimerSequence;
    timer->mArmed = true;
    mTimers.emplace(TimerKey(timer->mDeadlineNs, timer->mSequence), timer);
    noteTimersChangedLocked();
    // Under the lock for the reason given in wake(): after the unlock the
    // timer may already have fired and been destroyed with its loop.
    notifyLocked();
  }
  return true;
}

void LoopCore::disarmLocked(CZvTimer* timer) {
  if (timer->mArmed) {
    mTimers.erase(TimerKey(timer->mDeadlineNs, timer->mSequence));
    noteTimersChangedLocked();
    timer->mArmed = false;
  }
  timer->mRemaining = 0;
}

void LoopCore::stopTimer(CZvTimer* timer) {
  std::lock_guard<std::mutex> lock(mMutex);
  disarmLocked(timer);
}

bool LoopCore::isTimerArmed(const CZvTimer* timer) {
  std::lock_guard<std::mutex> lock(mMutex);
  return timer->mArmed;
}

int32_t LoopCore::timerRemaining(const CZvTimer* timer) {
  std::lock_guard<std::mutex> lock(mMutex);
  return timer->mArmed ? timer->mRemaining : 0;
}

bool LoopCore::earliestDeadline(uint64_t* deadlineNs) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mTimers.empty()) return false;
  *deadlineNs = mTimers.begin()->first.first;
  return true;
}

bool LoopCore::fireOneDueTimer(uint64_t limitNs, uint64_t* firedDeadlineNs) {
  CZvTimer* timer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTimers.empty() || mTimers.begin()->first.first > limitNs) return false;
    auto first = mTimers.begin();
    timer = first->second;
    const uint64_t deadline = first->first.first;
    *firedDeadlineNs = deadline;
    mTimers.erase(first);
    timer->mArmed = false;
    if (timer->mRemaining != CZvTimer::CONTINUOUSLY) --timer->mRemaining;
    if (timer->mRemaining != 0) {
      // Re-arm before the callback, so that stop() or start() inside it win.
      // A zero interval repeats every millisecond so that it cannot starve
      // the loop; a late loop skips missed periods instead of bursting.
      const uint64_t period =
          static_cast<uint64_t>(timer->mIntervalMs ? timer->mIntervalMs : 1) * 1000000ull;
      const uint64_t now = ZvTestClock::nowNs();
      uint64_t next = deadline + period;
      if (next <= now) next = now + period;
      timer->mDeadlineNs = next;
      // The start sequence stays: ties are decided by the order of start().
      timer->mArmed = true;
      mTimers.emplace(TimerKey(next, timer->mSequence), timer);
    }
    noteTimersChangedLocked();
  }
  // The callback may stop, restart or destroy the timer; do not touch it after.
  CZvTimerEvent event(*timer);
  timer->getConsumer().processEvent(event);
  return true;
}

namespace {
thread_local std::unique_ptr<CZvEventLoop> tLoop ZV_HOT_TLS;
}  // namespace
}  // namespace ZvEventInternal

struct CZvEventLoopFactory {
  static CZvEventLoop* create() { return new CZvEventLoop(); }
};

CZvEventLoop::CZvEventLoop()
    : mCore(std::make_shared<ZvEventInternal::LoopCore>(CZvThread::currentContextID())) {
  ZvEventInternal::registerLoop(mCore);
}

CZvEventLoop::~CZvEventLoop() { mCore->close(); }

CZvEventLoop& CZvEventLoop::current() {
  auto& loop = ZvEventInternal::tLoop;
  if (!loop) loop.reset(CZvEventLoopFactory::create());
  return *loop;
}

const std::shared_ptr<ZvEventInternal::LoopCore>& ZvEventInternal::currentCore() {
  return CZvEventLoop::current().core();
}

void CZvEventLoop::run() { mCore->run(); }
// A foreign thread may hold only a reference to this loop; the loop's thread
// can end (and destroy the loop) as soon as it sees the quit or the task, so
// the core is kept alive by a local reference until the call is over. The
// loop's own thread cannot end meanwhile: it is the caller.
void CZvEventLoop::quit() {
  if (CZvThread::currentContextID() == mCore->contextID()) {
    mCore->quitFromOwnThread();
    return;
  }
  std::shared_ptr<ZvEventInternal::LoopCore> core = mCore;
  core->quit();
}
uint32_t CZvEventLoop::runUntilIdle() { return mCore->runUntilIdle(); }

uint32_t CZvEventLoop::watchReadable(int fd, std::function<bool()> onReady,
                                     std::function<void()> onLoopGone) {
  ZV_CHEAP_ASSERT(CZvThread::currentContextID() == mCore->contextID());
  return mCore->watch(fd, std::move(onReady), std::move(onLoopGone));
}

void CZvEventLoop::unwatch(uint32_t id) {
  ZV_CHEAP_ASSERT(CZvThread::currentContextID() == mCore->contextID());
  mCore->unwatch(id);
}
uintptr_t CZvEventLoop::getContextID() const { return mCore->contextID(); }

void CZvEventLoop::postTask(std::function<void()> task) {
  if (!task) return;
  std::shared_ptr<ZvEventInternal::LoopCore> core = mCore;
  ZvEventInternal::QueueItem item;
  item.task = std::move(task);
  core->post(std::move(item));
}
