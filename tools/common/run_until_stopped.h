// How a tool or example program runs its event loop until it is told to
// stop: SIGINT and SIGTERM are taken by a thread that waits for them, so
// that nothing runs inside a signal handler, and the loop is asked to quit
// from there.
//
// ZvBlockStopSignals() comes first in main, before any thread exists:
// every thread started later inherits the blocked signals, so only the
// waiter of ZvRunUntilStopped ever takes them.
#ifndef TOOLS_COMMON_RUN_UNTIL_STOPPED_H
#define TOOLS_COMMON_RUN_UNTIL_STOPPED_H

#include <functional>

class CZvEventLoop;

/// @file
/// @ingroup fbkit_tools
/// Running an application's event loop until SIGINT or SIGTERM.

/// Blocks SIGINT and SIGTERM in the calling thread.
void ZvBlockStopSignals();

/// Runs loop until it quits, by itself or because SIGINT or SIGTERM came;
/// true when a signal ended it. onStop is what a signal does, on the
/// waiter's thread (by default loop.quit()); it is not called when the loop
/// quit by itself.
bool ZvRunUntilStopped(CZvEventLoop& loop, const std::function<void()>& onStop = nullptr);

#endif  // TOOLS_COMMON_RUN_UNTIL_STOPPED_H
