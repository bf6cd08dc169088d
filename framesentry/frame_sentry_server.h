// FrameSentryServer: runs up to 16 frame watchdogs.
//
// The process that reads frames back calls verifyWatchdog() for every frame
// of a watched surface; the server decodes and verifies the pattern, keeps
// the last 32 frames of every watchdog, logs each error once, wakes parties
// waiting for an error on the surface, and a guard thread reports watchdogs
// that stop being checked. Clients in other processes control it over the
// channel "test_frame_sentry" (see FrameSentryCommand).
//
// Any thread may call any method: one recursive mutex guards the tables.
// The added listener runs with that mutex released; the removed listener and
// the guard callback run with it held, so they may call back into the
// server on the same thread but must not wait for another thread that needs
// it.
#ifndef FRAMESENTRY_FRAME_SENTRY_SERVER_H
#define FRAMESENTRY_FRAME_SENTRY_SERVER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "framesentry/frame_sentry_command.h"
#include "framesentry/frame_sentry_watchdog.h"
#include "framesentry/support/mutex.h"
#include "framesentry/support/static_array.h"
#include "framesentry/support/thread.h"
#include "framesentry/support/trigger.h"
#include "platform/communication/buffer.h"
#include "platform/communication/resource_manager.h"

namespace framesentry {

class FrameSentryServer {
 public:
  using FSN = FrameSentryWatchdog;

  static constexpr size_t kMaxWatchdogs = 16;
  static constexpr size_t kMaxNotifications = 32;
  static constexpr unsigned kGuardPeriodMs = 200;
  // Readable frames before the watchdog takes the stream's counter.
  static constexpr uint32_t kSyncFrame = 15;
  // From this frame on, a watchdog that never read a pattern has failed.
  static constexpr uint32_t kSyncFailedFrame = 30;
  // Checks per guard period below which a watchdog counts as not checked.
  static constexpr uint32_t kMinChecksPerGuardPeriod = 2;
  static constexpr unsigned long kDumpCapacity = 4096;

  using GuardCallback = void (*)(void* data);
  using WatchdogListener = void (*)(FrameSentryServer* server, FSN* entry);

  // One party waiting in waitForErrorOnSurface().
  struct FSNNotification {
    enum class Use { kFree, kWaiting, kTriggered };
    // Posted once per wait, when the slot is triggered.
    communication::Trigger trigger{0};
    uint32_t surfaceId = 5;
    FSN* result = nullptr;
    Use use = Use::kFree;
  };

  // Starts the guard thread; serves no channel.
  FrameSentryServer();
  // The same, and serves the channel when |serve| is true.
  explicit FrameSentryServer(bool serve);
  // For tests and tools: |channelName| instead of "test_frame_sentry", and
  // no guard thread when |startGuardThread| is false (runGuardPass() then
  // does its work on demand).
  FrameSentryServer(bool serve, bool startGuardThread, const char* channelName);
  // Stops the channel and joins both threads; wakes parties still waiting.
  ~FrameSentryServer();
  FrameSentryServer(const FrameSentryServer&) = delete;
  FrameSentryServer& operator=(const FrameSentryServer&) = delete;

  // Starts the channel, then the communication thread.
  bool startServer();
  bool startGuard();
  // Stops the channel and joins the communication thread; the guard thread
  // ends at its next pass.
  void stop();

  FSN* addWatchdog(uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y);
  bool removeWatchdog(uint32_t id);
  void removeWatchdog(FSN& entry);
  FSN* getWatchdog(uint32_t id);
  size_t getWatchdogCount();
  bool startWatchdog(uint32_t id);
  bool stopWatchdog(uint32_t id);
  bool resetWatchdog(uint32_t id);

  // Checks one frame's 144 pattern bytes; returns the state value of this
  // frame. |out| (may be null) receives the decoded counter once synced.
  uint32_t verifyWatchdog(FSN& entry, FrameSentryCounter* out, const PatternBytes& bytes);

  // Blocks until a watchdog of |surfaceId| reports an error (returned) or
  // is removed (null). Null at once when 32 parties wait already.
  FSN* waitForErrorOnSurface(uint32_t surfaceId);
  // Parties blocked in waitForErrorOnSurface() right now.
  size_t getWaitingCount();

  void setGuardCallback(GuardCallback callback, void* data);
  void setWatchdogAddedListener(WatchdogListener listener);
  void setWatchdogRemovedListener(WatchdogListener listener);

  // Appends the table of watchdogs as text (NUL-terminated).
  void dump(communication::Buffer& out);
  // Logs the history of |entry|, oldest frame first.
  void dumpHistory(FSN& entry);
  bool historyScreenshot(const char* path);
  bool historyScreenshot(uint32_t id, const char* path);

  void setDumpMode(uint32_t mode);
  uint32_t dumpMode();

  // One pass of the guard: arms watchdogs checked often enough and reports
  // the others once. The guard thread calls it every 200 ms.
  void runGuardPass();

  // Acts on one message from |client| as the communication thread does;
  // |length| is the number of bytes received.
  void handleCommand(uint64_t client, const unsigned char* bytes, size_t length);

 private:
  static void* communicationMain(void* self);
  static void* guardMain(void* self);
  void communicationLoop();
  void guardLoop();
  // Sleeps |ms| or until the server shuts down; false once it does.
  bool guardSleep(unsigned ms);

  void setEntry(FSN& entry, uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y);
  void freeEntry(FSN& entry);
  void notifySurface(uint32_t surfaceId, FSN* result);
  void logPattern(const FSN& entry, FrameSentryCounter counter, const PatternBytes& bytes);
  void reportError(FSN& entry, uint32_t state, FrameSentryCounter counter,
                   const PatternBytes& bytes);
  void answerDump(uint64_t client, const FrameSentryCommand& request);
  void appendHistoryBlock(FSN& entry, std::vector<unsigned char>& pixels);

  communication::StaticArray<FSN, kMaxWatchdogs> watchdogs_;
  communication::StaticArray<FSNNotification, kMaxNotifications> notifications_;
  communication::Mutex mutex_{"FrameSentryServer::mutex"};
  communication::ResourceManager channel_;
  TextBuffer text_;
  uint32_t dumpMode_ = 0;
  GuardCallback guardCallback_ = nullptr;
  void* guardData_ = nullptr;
  communication::StaticThread communicationThread_;
  communication::StaticThread guardThread_;
  WatchdogListener addedListener_ = nullptr;
  WatchdogListener removedListener_ = nullptr;

  // Wakes the guard's sleep when the server shuts down.
  std::mutex shutdownMutex_;
  std::condition_variable shutdownSignal_;
  bool shuttingDown_ = false;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_SERVER_H
