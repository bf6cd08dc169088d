// The 284-byte command message and the stream reader of the client side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framesentry/command_stream_reader.h"
#include "framesentry/frame_sentry_command.h"

namespace framesentry {
namespace {

using Bytes = std::vector<unsigned char>;

// Encodes |command| into a buffer of exactly kWireSize bytes and returns those bytes for
// comparison.
Bytes wireOf(const FrameSentryCommand& command) {
  unsigned char wire[FrameSentryCommand::kWireSize];
  command.encode(wire);
  return Bytes(wire, wire + sizeof(wire));
}

uint32_t le32(const Bytes& bytes, size_t offset) {
  // Reads four bytes as a little-endian word; the top byte is widened to uint32_t first, since
  // shifting a promoted int by 24 overflows for bytes of 0x80 or more.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// type, error, id, surfaceId, x, y and size take four bytes each at offsets 0 to 24, and the path
// starts at 28; with the 256-byte path of the next test, that gives 28 + 256 = 284.
TEST(FrameSentryCommandTest, FieldsSitAtTheirOffsetsInLittleEndian) {
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kScreenshot;
  command.error = 0x01020304;
  command.id = 0xA1B2C3D4;
  command.surfaceId = 7;
  command.x = 640;
  command.y = 480;
  command.size = 12;
  ASSERT_TRUE(command.setPath("/tmp/a.png"));
  const Bytes wire = wireOf(command);
  ASSERT_EQ(wire.size(), 284u);
  EXPECT_EQ(le32(wire, 0), 8u);
  EXPECT_EQ(le32(wire, 4), 0x01020304u);
  EXPECT_EQ(le32(wire, 8), 0xA1B2C3D4u);
  EXPECT_EQ(le32(wire, 12), 7u);
  EXPECT_EQ(le32(wire, 16), 640u);
  EXPECT_EQ(le32(wire, 20), 480u);
  EXPECT_EQ(le32(wire, 24), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&wire[28])), "/tmp/a.png");

  FrameSentryCommand back;
  ASSERT_TRUE(back.decode(wire.data(), wire.size()));
  // Re-encoding the decoded command gives identical bytes, so decode read every field back.
  EXPECT_EQ(wireOf(back), wire);
  // A message shorter than 284 bytes is not read at all.
  FrameSentryCommand untouched;
  EXPECT_FALSE(untouched.decode(wire.data(), wire.size() - 1));
  EXPECT_EQ(untouched.type, 0u);
}

TEST(FrameSentryCommandTest, PathsOf255CharactersFitAnd256DoNot) {
  FrameSentryCommand command;
  EXPECT_TRUE(command.setPath(std::string(255, 'p').c_str()));
  EXPECT_TRUE(command.pathIsTerminated());
  EXPECT_EQ(strlen(command.path), 255u);
  // 256 characters leave no room for the terminating NUL, so setPath refuses and keeps the old
  // path.
  EXPECT_FALSE(command.setPath(std::string(256, 'q').c_str()));
  EXPECT_EQ(command.path[0], 'p');  // untouched
  memset(command.path, 'x', sizeof(command.path));
  EXPECT_FALSE(command.pathIsTerminated());
}

// A byte stream handed out in pieces of at most |piece| bytes.
struct Stream {
  Bytes bytes;
  size_t offset = 0;
  size_t piece = 7;
  static long read(void* self, void* buffer, unsigned long size) {
    Stream* stream = static_cast<Stream*>(self);
    if (stream->offset >= stream->bytes.size()) return -1;
    // With piece 7, a 284-byte header arrives over 41 reads, so the reader must put partial reads
    // together.
    size_t count = std::min<size_t>({size, stream->piece, stream->bytes.size() - stream->offset});
    memcpy(buffer, stream->bytes.data() + stream->offset, count);
    stream->offset += count;
    return static_cast<long>(count);
  }
};

// Appends an encoded header whose size field says |announced|, then |text| as given; the two may
// differ, which lets a test announce text that never arrives.
void appendMessage(Stream& stream, uint32_t type, uint32_t id, const Bytes& text,
                   uint32_t announced) {
  FrameSentryCommand command;
  command.type = type;
  command.id = id;
  command.size = announced;
  const Bytes wire = wireOf(command);
  stream.bytes.insert(stream.bytes.end(), wire.begin(), wire.end());
  stream.bytes.insert(stream.bytes.end(), text.begin(), text.end());
}

TEST(CommandStreamReaderTest, StaysInStepOverTextOfAnySize) {
  Stream stream;
  const std::string dump = "watchdog count: 0\n";
  // The text includes the string's terminating NUL, so 19 bytes are announced for the 18
  // characters.
  appendMessage(stream, FrameSentryCommand::kDump, 1, Bytes(dump.begin(), dump.end() + 1),
                static_cast<uint32_t>(dump.size() + 1));
  // Type 11 with text: the text is still consumed.
  appendMessage(stream, 11, 2, Bytes(5, 'z'), 5);
  // More text than the reader keeps: the excess is dropped, unterminated.
  appendMessage(stream, FrameSentryCommand::kDump, 3, Bytes(5000, 'a'), 5000);
  appendMessage(stream, FrameSentryCommand::kWatchdogOccurred, 4, Bytes(), 0);
  // A message that announces text that never comes ends the stream.
  appendMessage(stream, FrameSentryCommand::kDump, 5, Bytes(3, 'b'), 10);

  CommandStreamReader reader(&Stream::read, &stream);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.command().id, 1u);
  EXPECT_EQ(std::string(reader.text()), dump);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.command().type, 11u);
  EXPECT_EQ(reader.textLength(), 5u);
  ASSERT_TRUE(reader.next());
  // Id 3 arriving intact shows that the five text bytes of the type-11 message were skipped rather
  // than read as a header.
  EXPECT_EQ(reader.command().id, 3u);
  // The reader keeps kTextCapacity characters and terminates them itself, although the sent text
  // has no NUL.
  EXPECT_EQ(reader.textLength(), CommandStreamReader::kTextCapacity);
  EXPECT_EQ(strlen(reader.text()), CommandStreamReader::kTextCapacity);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.command().type, static_cast<uint32_t>(FrameSentryCommand::kWatchdogOccurred));
  // Id 4 is read correctly, so the 5000 - kTextCapacity bytes beyond the capacity were drained
  // from the stream.
  EXPECT_EQ(reader.command().id, 4u);
  // Only 3 of the 10 announced bytes come before the stream ends, so next() fails, and it fails
  // again on a later call.
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.next());
}

}  // namespace
}  // namespace framesentry
