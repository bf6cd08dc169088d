// Waiting in a test whose answers come from other processes: the thread's
// event loop runs until the event itself has happened, with a generous
// bound, so that a loaded machine only makes the test slower.
#ifndef TOOLS_TESTS_LOOP_WAIT_H
#define TOOLS_TESTS_LOOP_WAIT_H

#include <chrono>
#include <functional>
#include <thread>

#include "platform/basalt/zv_event_loop.h"
#include "tools/tests/child_process.h"

// Runs this thread's loop until done() holds; false when it still does not
// after ms milliseconds.
inline bool ZvRunLoopUntil(const std::function<bool()>& done,
                           int ms = CZvChildProcess::kDefaultWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    CZvEventLoop::current().runUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

#endif  // TOOLS_TESTS_LOOP_WAIT_H
