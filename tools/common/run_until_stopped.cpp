#include "tools/common/run_until_stopped.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <pthread.h>

#include "platform/basalt/zv_event_loop.h"

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void ZvBlockStopSignals() {
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool ZvRunUntilStopped(CZvEventLoop& loop, const std::function<void()>& onStop) {
  const sigset_t signals = stopSignals();
  std::atomic<bool> ownStop{false};
  bool signalled = false;  // read only after the waiter is joined
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    if (ownStop.load()) return;
    signalled = true;
    if (onStop) {
      onStop();
    } else {
      loop.quit();
    }
  });
  loop.run();
  ownStop = true;
  // The loop quit by itself: the waiter still waits, and this wakes it.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return signalled;
}
