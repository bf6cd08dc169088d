// FrameSentryClient: the remote side of the watchdog server. Connects to the
// server's channel, sends requests (add, remove, dump mode, dump,
// screenshots) and receives the server's answers on a reader thread of its
// own, which calls the listeners.
//
// Requests may be sent from any thread; each is one write of one message.
// The listeners run on the reader thread without any lock and must not
// block on the client.
#ifndef FRAMESENTRY_FRAME_SENTRY_CLIENT_H
#define FRAMESENTRY_FRAME_SENTRY_CLIENT_H

#include <atomic>
#include <cstdint>

#include "framesentry/command_stream_reader.h"
#include "framesentry/frame_sentry_command.h"
#include "framesentry/support/thread.h"
#include "platform/communication/resource_manager_client.h"

namespace framesentry {

class FrameSentryClient {
 public:
  using WatchdogOccurredListener = void (*)(uint32_t id, uint32_t error, uint32_t size);
  using DumpListener = void (*)(const char* text, uint32_t error, uint32_t size);

  // Connects to "test_frame_sentry" (or |channelName|) and starts the
  // reader thread.
  FrameSentryClient();
  explicit FrameSentryClient(const char* channelName);
  ~FrameSentryClient();
  FrameSentryClient(const FrameSentryClient&) = delete;
  FrameSentryClient& operator=(const FrameSentryClient&) = delete;

  bool open();
  void close();

  // Each returns the channel's write status (284, or -1).
  long addWatchdog(uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y);
  long removeWatchdog(uint32_t id);
  long analyze(uint32_t mode);
  long dumpWatchdogs();
  // A path of 256 characters or more is not sent; its length is returned.
  long historyScreenshot(uint32_t id, const char* path);
  long historyScreenshot(const char* path);

  void setWatchdogOccurredListener(WatchdogOccurredListener listener) { occurred_ = listener; }
  void setDumpListener(DumpListener listener) { dumpListener_ = listener; }

  // The fields of the last message received.
  uint32_t lastId() const { return lastId_; }
  uint32_t lastSurfaceId() const { return lastSurfaceId_; }
  uint32_t lastError() const { return lastError_; }
  uint32_t lastSize() const { return lastSize_; }

 private:
  static void* readerMain(void* self);
  static long readChannel(void* self, void* buffer, unsigned long size);
  void readerLoop();
  long send(const FrameSentryCommand& command);
  long sendScreenshot(FrameSentryCommand& command, const char* path);

  communication::ResourceManagerClient channel_;
  std::atomic<uint32_t> lastId_{0};
  std::atomic<uint32_t> lastSurfaceId_{0};
  std::atomic<uint32_t> lastError_{0};
  std::atomic<uint32_t> lastSize_{0};
  CommandStreamReader reader_;
  std::atomic<WatchdogOccurredListener> occurred_{nullptr};
  std::atomic<DumpListener> dumpListener_{nullptr};
  communication::StaticThread readerThread_;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_CLIENT_H
