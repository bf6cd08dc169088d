/*
 * Connects to the server's channel and runs a reader thread that pulls bytes through readChannel
 * into a CommandStreamReader. For each message it records the fields in the last* atomics, then
 * calls the listener that matches the type. Each request fills only the command fields it needs,
 * encodes the command into its wire form and writes it to the channel in one call. close stops the
 * channel before joining the thread so that the reader's loop, which runs while the handle is not
 * -1, can end.
 */
#include "framesentry/frame_sentry_client.h"

#include <unistd.h>

#include <cstring>

#include "platform/communication/comm_log.h"

namespace framesentry {

FrameSentryClient::FrameSentryClient() : FrameSentryClient(kChannelName) {}

FrameSentryClient::FrameSentryClient(const char* channelName)
    : channel_(channelName), reader_(&FrameSentryClient::readChannel, this) {
  open();
  COMM_LOG("[FSN] pid = %d watchdog client started", getpid());
}

FrameSentryClient::~FrameSentryClient() {
  // close already stops the channel and joins the reader, so the thread has finished by the time
  // the channel is stopped a second time.
  close();
  channel_.stop();
}

bool FrameSentryClient::open() {
  if (!channel_.start()) return false;
  // A second open only restarts the channel; the reader thread that is still running is reused
  // rather than doubled.
  if (readerThread_.isRunning()) return true;
  if (!readerThread_.start(&FrameSentryClient::readerMain, this)) return false;
  readerThread_.setName("FrameSentryClient::reader");
  return true;
}

void FrameSentryClient::close() {
  channel_.stop();
  readerThread_.join();
}

void* FrameSentryClient::readerMain(void* self) {
  static_cast<FrameSentryClient*>(self)->readerLoop();
  return nullptr;
}

long FrameSentryClient::readChannel(void* self, void* buffer, unsigned long size) {
  return static_cast<FrameSentryClient*>(self)->channel_.read(buffer, size);
}

void FrameSentryClient::readerLoop() {
  while (channel_.getHandle() != -1) {
    if (!reader_.next()) continue;  // the handle reads -1 now
    const FrameSentryCommand& message = reader_.command();
    if (message.type > FrameSentryCommand::kMaxKnownType) {
      COMM_ERROR(
          "[FSN] pid = %d, ERROR invalid command received: type = %d, error = %d, id = %lu, "
          "surface = %lu, x = %u, y = %u, size = %lu",
          getpid(), static_cast<int>(message.type), static_cast<int>(message.error),
          static_cast<unsigned long>(message.id), static_cast<unsigned long>(message.surfaceId),
          message.x, message.y, static_cast<unsigned long>(message.size));
    }
    // These are stored for every message read, including types the client does not know, before
    // any listener is called.
    lastId_ = message.id;
    lastSurfaceId_ = message.surfaceId;
    lastError_ = message.error;
    lastSize_ = message.size;
    if (message.type == FrameSentryCommand::kDump) {
      // Each listener pointer is loaded once, so a concurrent setter cannot swap it between the
      // null test and the call.
      if (DumpListener listener = dumpListener_.load()) {
        listener(reader_.text(), message.error, message.size);
      }
    } else if (message.type == FrameSentryCommand::kWatchdogOccurred) {
      if (WatchdogOccurredListener listener = occurred_.load()) {
        listener(message.id, message.error, message.size);
      }
    }
  }
}

long FrameSentryClient::send(const FrameSentryCommand& command) {
  unsigned char wire[FrameSentryCommand::kWireSize];
  command.encode(wire);
  // The caller gets the channel's write result unchanged.
  return channel_.write(wire, sizeof(wire));
}

long FrameSentryClient::sendScreenshot(FrameSentryCommand& command, const char* path) {
  if (!path) return -1;
  // A path too long to send answers with its own length, so the caller sees how far over it is.
  const size_t length = strlen(path);
  // The length check returns before setPath is called. For example, a path of 300 characters
  // returns 300 and nothing is written to the channel.
  if (length >= FrameSentryCommand::kPathSize || !command.setPath(path))
    return static_cast<long>(length);
  return send(command);
}

long FrameSentryClient::addWatchdog(uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kAddWatchdog;
  command.id = id;
  command.surfaceId = surfaceId;
  command.x = x;
  command.y = y;
  return send(command);
}

long FrameSentryClient::removeWatchdog(uint32_t id) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kRemoveWatchdog;
  command.id = id;
  return send(command);
}

long FrameSentryClient::analyze(uint32_t mode) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kAnalyze;
  // The mode travels in the command's id field.
  command.id = mode;
  return send(command);
}

long FrameSentryClient::dumpWatchdogs() {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kDump;
  return send(command);
}

long FrameSentryClient::historyScreenshot(uint32_t id, const char* path) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kScreenshot;
  command.id = id;
  return sendScreenshot(command, path);
}

long FrameSentryClient::historyScreenshot(const char* path) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kScreenshotAll;
  return sendScreenshot(command, path);
}

}  // namespace framesentry
