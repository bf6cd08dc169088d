// Command messages of any type, size and content: the server acts on them
// as its communication thread does, and the client's stream reader reads
// the same bytes as a stream from a peer, cut into pieces of any size.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framesentry/command_stream_reader.h"
#include "framesentry/frame_sentry_server.h"
#include "platform/communication/comm_log.h"

namespace {

void dropLog(communication::LogLevel, const char*, void*) {}

struct Stream {
  const uint8_t* data;
  size_t size;
  size_t offset;
  size_t piece;
  static long read(void* self, void* buffer, unsigned long size) {
    Stream* s = static_cast<Stream*>(self);
    if (s->offset >= s->size) return -1;
    size_t count = s->size - s->offset;
    if (count > size) count = size;
    if (count > s->piece) count = s->piece;
    memcpy(buffer, s->data + s->offset, count);
    s->offset += count;
    return static_cast<long>(count);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static framesentry::FrameSentryServer* server = [] {
    communication::setLogSink(&dropLog, nullptr);
    return new framesentry::FrameSentryServer(false, false, "fsn-fuzz-unused");
  }();
  static const std::string shotPng = "/tmp/fsn-fuzz-" + std::to_string(getpid()) + ".png";

  std::vector<unsigned char> message(data, data + size);
  framesentry::FrameSentryCommand command;
  if (command.decode(message.data(), message.size()) && command.pathIsTerminated() &&
      (command.type == framesentry::FrameSentryCommand::kScreenshot ||
       command.type == framesentry::FrameSentryCommand::kScreenshotAll)) {
    // Screenshots go to one scratch file, whatever path the input names;
    // an odd first path byte keeps a name that is not PNG.
    const char* path = (command.path[0] & 1) ? "/tmp/fsn-fuzz-not-png.txt" : shotPng.c_str();
    memset(&message[28], 0, framesentry::FrameSentryCommand::kPathSize);
    memcpy(&message[28], path, strlen(path));
  }
  server->handleCommand(1, message.data(), message.size());

  Stream stream{data, size, 0, size ? static_cast<size_t>(data[0] % 64) + 1 : 1};
  framesentry::CommandStreamReader reader(&Stream::read, &stream);
  while (reader.next()) {
    if (strlen(reader.text()) > framesentry::CommandStreamReader::kTextCapacity) __builtin_trap();
  }
  return 0;
}
