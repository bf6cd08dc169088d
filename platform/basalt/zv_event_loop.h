// CZvEventLoop: the per-thread queue through which events, posted tasks and
// timer expiries reach a thread. Each thread gets its loop on first use.
// Everything posted to one loop runs on its thread in the order posted.
#ifndef PLATFORM_BASALT_ZV_EVENT_LOOP_H
#define PLATFORM_BASALT_ZV_EVENT_LOOP_H

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/basalt/zv_noncopyable.h"

namespace ZvEventInternal {
class LoopCore;
}

class CZvEventLoop : private CZvNonCopyable {
 public:
  // The calling thread's loop (created on first use, destroyed when the
  // thread ends; work still queued then is dropped and its events deleted).
  static CZvEventLoop& current();

  // Processes events, tasks and timers until quit() is called.
  void run();
  // Makes run() return after the item it is processing; callable from any
  // thread. A quit() before run() makes the next run() return at once.
  void quit();
  // Processes everything that is pending now, including what that work
  // posts to this loop meanwhile and the timers that are due, then returns.
  // Returns the number of items processed. Only on the loop's own thread.
  uint32_t runUntilIdle();

  // Runs task on this loop's thread; callable from any thread.
  void postTask(std::function<void()> task);

  // Makes the loop wait on fd beside its queue and call onReady on this
  // thread while fd is readable or hung up. onReady does one unit of work
  // (say, one message) and returns true while more is buffered already: the
  // loop calls it again after posted work, timers and other descriptors had
  // their turn, and honours quit() between calls. onLoopGone (optional)
  // runs instead when the thread ends with the watch in place. Returns the
  // watch's ID, 0 on failure. The caller keeps fd open until unwatch(id).
  // Both only on the loop's own thread.
  uint32_t watchReadable(int fd, std::function<bool()> onReady,
                         std::function<void()> onLoopGone = nullptr);
  void unwatch(uint32_t id);

  uintptr_t getContextID() const;
  const std::shared_ptr<ZvEventInternal::LoopCore>& core() const { return mCore; }

  ~CZvEventLoop();

 private:
  CZvEventLoop();
  friend struct CZvEventLoopFactory;

  std::shared_ptr<ZvEventInternal::LoopCore> mCore;
};

#endif  // PLATFORM_BASALT_ZV_EVENT_LOOP_H
