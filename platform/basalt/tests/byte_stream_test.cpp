/*
 * Checks the edge cases of the base library's byte containers. CZvByteStream reads stop at the
 * end. Its big-endian helpers read back what they wrote. Equality ignores the read cursor, a
 * stream may append its own bytes, and the length-prefixed stream form refuses truncated input.
 * CZvBuffer's copyTo and assign must grow or replace the contents, and must refuse a wrapping
 * offset or a null source without changing the size. The last test sends CZvOTextStream output
 * both into its own text and into a byte stream sink.
 */
#include <gtest/gtest.h>

#include "platform/basalt/zv_buffer.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_stream.h"

namespace {

TEST(CZvByteStreamTest, ReadsNeverPassTheEnd) {
  const uint8_t bytes[] = {1, 2, 3};
  CZvByteStream stream(bytes, sizeof(bytes));
  uint8_t out[8] = {};
  // After two of the three bytes the cursor is at 2, so a read of 8 can give only one byte, the
  // value 3, and the read after that gives 0.
  EXPECT_EQ(stream.read(out, 2), 2u);
  EXPECT_EQ(stream.read(out, 8), 1u);  // short read at the end
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(stream.read(out, 8), 0u);

  stream.rewind();
  uint32_t word = 0;
  EXPECT_FALSE(stream.readU32BE(word));  // too short: position stays
  EXPECT_EQ(stream.getReadPosition(), 0u);
  uint16_t half = 0;
  // From position 0 the bytes 1 and 2 read big-endian as 0x0102, which leaves one byte: too few
  // for another 16-bit read.
  EXPECT_TRUE(stream.readU16BE(half));
  EXPECT_EQ(half, 0x0102);
  EXPECT_FALSE(stream.readU16BE(half));
  EXPECT_EQ(stream.getRemaining(), 1u);

  // A position past the end is clamped to the size, 3, and shrinking the stream to 1 byte pulls
  // the cursor back with it.
  stream.setReadPosition(100);
  EXPECT_EQ(stream.getReadPosition(), 3u);
  stream.resize(1);
  EXPECT_EQ(stream.getReadPosition(), 1u);
}

TEST(CZvByteStreamTest, BigEndianHelpersRoundTrip) {
  CZvByteStream stream;
  stream.writeU8(0xAB);
  stream.writeU16BE(0x1234);
  stream.writeU32BE(0xDEADBEEF);
  stream.writeU64BE(0x0102030405060708ull);
  CZvString hex;
  stream.dump(hex);
  // dump writes each byte as two lowercase hex digits, separated by spaces, in write order, so
  // each value appears most significant byte first.
  EXPECT_EQ(hex, "ab 12 34 de ad be ef 01 02 03 04 05 06 07 08");
  uint8_t a;
  uint16_t b;
  uint32_t c;
  uint64_t d;
  // The reads start at position 0 even after the writes, so writing does not move the read cursor.
  ASSERT_TRUE(stream.readU8(a) && stream.readU16BE(b) && stream.readU32BE(c) &&
              stream.readU64BE(d));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0xDEADBEEFu);
  EXPECT_EQ(d, 0x0102030405060708ull);
}

TEST(CZvByteStreamTest, EqualityIgnoresReadPositionAndFlushEmpties) {
  const uint8_t bytes[] = {9, 8};
  CZvByteStream a(bytes, 2);
  CZvByteStream b(CZvBuffer(bytes, 2));
  uint8_t skip;
  a.readU8(skip);
  // a has consumed a byte yet still equals b, so comparison looks only at the contents; flush then
  // drops both the bytes and the cursor.
  EXPECT_EQ(a, b);
  a.flush();
  EXPECT_EQ(a.getSize(), 0u);
  EXPECT_EQ(a.getReadPosition(), 0u);
  EXPECT_EQ(CZvByteStream(4).getSize(), 4u);
}

TEST(CZvByteStreamTest, AppendingFromItselfIsSafe) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  CZvByteStream stream(bytes, 4);
  // Each pass appends the stream's bytes from its own data pointer while that same storage grows,
  // doubling the size: 4, 8, 16, 32, 64, 128, 256.
  for (int i = 0; i < 6; ++i) stream.write(stream.getData(), stream.getSize());
  EXPECT_EQ(stream.getSize(), 256u);
  EXPECT_EQ(stream.getData()[255], 4);
}

TEST(CZvByteStreamTest, ReadFromIStreamStopsAtTheSourceEnd) {
  const uint8_t bytes[] = {1, 2, 3};
  CZvByteStream source(bytes, 3);
  CZvByteStream target;
  // Asking for 10 bytes from a 3-byte source yields 3, and the target then equals the source.
  EXPECT_EQ(target.readFromIStream(source, 10), 3u);
  EXPECT_EQ(target, source);
}

TEST(CZvByteStreamTest, OwnStreamFormRoundTripsAndRejectsTruncation) {
  const uint8_t bytes[] = {5, 6, 7};
  CZvByteStream payload(bytes, 3);
  CZvByteStream wire;
  ASSERT_TRUE(payload.writeToStream(wire));
  // The stream form is a 4-byte length followed by the bytes: 4 + 3 = 7.
  EXPECT_EQ(wire.getSize(), 7u);
  CZvByteStream back;
  ASSERT_TRUE(back.readFromStream(wire));
  EXPECT_EQ(back, payload);

  const uint8_t lying[] = {0x00, 0x00, 0x00, 0xF0, 1, 2};  // claims 4 GB
  CZvByteStream bad(lying, sizeof(lying));
  // Read little-endian, the prefix promises 0xF0000000 bytes while 2 follow, so the read fails and
  // leaves the target empty instead of keeping the earlier payload.
  EXPECT_FALSE(back.readFromStream(bad));
  EXPECT_TRUE(back.isEmpty());
}

TEST(CZvBufferTest, CopyToGrowsAndRejectsOverflow) {
  CZvBuffer buffer;
  const uint8_t bytes[] = {1, 2};
  // Copying 2 bytes at offset 3 grows the empty buffer to 5 bytes with zeros in the gap, so byte 0
  // is 0 and byte 4 is the second source byte, 2.
  ASSERT_TRUE(buffer.copyTo(bytes, 2, 3));
  EXPECT_EQ(buffer.getSize(), 5u);
  EXPECT_EQ(buffer.getData()[0], 0);
  EXPECT_EQ(buffer.getData()[4], 2);
  // A copy that fits inside the current contents leaves the size alone.
  EXPECT_TRUE(buffer.copyTo(bytes, 1, 0));
  EXPECT_EQ(buffer.getSize(), 5u);
  EXPECT_FALSE(buffer.copyTo(bytes, 2, 0xFFFFFFFFu));  // offset + n wraps in 32 bits
  // A null source fails too, and neither failure changes the size.
  EXPECT_FALSE(buffer.copyTo(nullptr, 2, 0));
  EXPECT_EQ(buffer.getSize(), 5u);
}

TEST(CZvBufferTest, AssignReplacesTheContentsInPlace) {
  const uint8_t bytes[] = {1, 2, 3};
  CZvBuffer buffer(8);
  // The 8-byte buffer now equals a 3-byte one, so assign sets the size to the source length.
  buffer.assign(bytes, 3);
  EXPECT_EQ(buffer, CZvBuffer(bytes, 3));
  buffer.assign(bytes + 2, 1);
  EXPECT_EQ(buffer, CZvBuffer(bytes + 2, 1));
  buffer.assign(nullptr, 5);
  EXPECT_TRUE(buffer.isEmpty());
}

TEST(CZvOTextStreamTest, FormatsNumbersWithWidthAndBase) {
  CZvOTextStream text;
  text << "n=" << int32_t(-5) << ' ';
  text.setWidth(10);
  text << uint32_t(42) << ' ' << uint32_t(7);  // width applies to one number only
  text.setBase(16);
  text << ' ' << uint32_t(255) << ' ' << CZvString("end") << ' ' << true;
  // Width 10 pads 42 to eight spaces plus the digits, after the separating space; base 16 prints
  // lowercase with no prefix, and a bool prints as a word.
  EXPECT_EQ(text.getText(), "n=-5         42 7 ff end true");

  CZvByteStream sink;
  CZvOTextStream toSink(&sink);
  toSink << "ab";
  // With a sink, output goes to the sink and not to getText: "ab" plus two raw bytes, the NUL
  // included, make 4.
  toSink.streamWrite("\0c", 2);
  EXPECT_EQ(sink.getSize(), 4u);
  EXPECT_TRUE(toSink.getText().isEmpty());
}

}  // namespace
