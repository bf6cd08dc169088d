// CommandStreamReader: reads watchdog messages and the text that follows
// them from a byte stream (the client end of the channel), keeping the
// stream in step whatever the peer sends.
//
// Belongs to the thread that reads the stream.
#ifndef FRAMESENTRY_COMMAND_STREAM_READER_H
#define FRAMESENTRY_COMMAND_STREAM_READER_H

#include <cstddef>
#include <cstdint>
#include <thread>

#include "framesentry/frame_sentry_command.h"

namespace framesentry {

class CommandStreamReader {
 public:
  // Text kept of what follows a message; the rest is read and dropped.
  static constexpr size_t kTextCapacity = 4096;

  // Reads up to |size| bytes; returns the count (at least 1) or -1 when the
  // stream has ended.
  using ReadFunction = long (*)(void* context, void* buffer, unsigned long size);

  CommandStreamReader(ReadFunction read, void* context) : read_(read), context_(context) {}

  // Reads one whole message and its following text. False when the stream
  // ended first.
  bool next();

  const FrameSentryCommand& command() const { return command_; }
  // The text that followed (at most kTextCapacity bytes), always followed
  // by a NUL in the buffer so that a text the peer did not terminate stays
  // a C string.
  const char* text() const { return text_; }
  size_t textLength() const { return textLength_; }

 private:
  bool readFully(void* buffer, size_t size);
  bool skip(uint64_t size);

  ReadFunction read_;
  void* context_;
  // The thread that read first; debug builds check that no other reads.
  // Present in every build so the layout does not depend on NDEBUG.
  std::thread::id owner_;
  FrameSentryCommand command_;
  char text_[kTextCapacity + 1] = {};
  size_t textLength_ = 0;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_COMMAND_STREAM_READER_H
