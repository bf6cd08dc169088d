// Streams, short streams and classified streams.
#include <gtest/gtest.h>

#include "fbkit/params/para_classified_stream.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/tests/param_test_util.h"
#include "platform/basalt/zv_trace.h"

namespace {

// The operation type passed to every read and write in these tests.
constexpr uint8_t kNone = CZvParameterBase::OPTYPE_NONE;

// Without a limit the parameter takes every remaining byte. With one it takes at most maxSize
// bytes: {1,2,3} with limit 2 yields {1,2} and leaves 1 byte for a following parameter. Less data
// than the limit is accepted.
TEST(ParaStream, TakesTheRestOrItsFixedSize) {
  struct Case {
    const char* name;
    bool limited;
    uint32_t maxSize;
    Bytes payload;
    Bytes value;
    uint32_t left;  // bytes after the parameter
  };
  const Case cases[] = {
      {"unlimited takes all", false, 0, {1, 2, 3}, {1, 2, 3}, 0},
      {"unlimited on empty payload", false, 0, {}, {}, 0},
      {"limited takes its size", true, 2, {1, 2, 3}, {1, 2}, 1},
      {"limited with less data", true, 4, {1, 2}, {1, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both branches construct a fresh parameter, so an unlimited one is built with no size
    // argument.
    CZvParaStream stream = c.limited ? CZvParaStream(c.maxSize) : CZvParaStream();
    CZvByteStream in = payload(c.payload);
    EXPECT_TRUE(stream.validateStream(&in));
    EXPECT_EQ(c.left, in.getRemaining());
    in.rewind();
    // Read must consume the same bytes validation counted, and after a default read the value and
    // the cache hold the same bytes.
    EXPECT_TRUE(stream.readFromStream(&in, false, kNone));
    EXPECT_EQ(c.left, in.getRemaining());
    EXPECT_EQ(c.value, contents(stream.getValueStream()));
    EXPECT_EQ(c.value, contents(stream.getCacheValue()));
    EXPECT_EQ(c.value.size(), stream.getMOSTSize());
  }
}

// setValueStream refuses null with error 6 and refuses 4 bytes against a limit of 3 with error 5.
// Setting identical bytes again leaves FLAG_CACHE_CHANGED clear, and the write emits only the
// value bytes with no length in front. The null-stream cases that follow record 5 for read and
// write but 0xA003 for validation.
TEST(ParaStream, SetChecksLimitAndChange) {
  CZvTraceCapture capture("framework_comm_most_CZvParaStream*");
  CZvParaStream stream(3);
  EXPECT_FALSE(stream.setValueStream(nullptr));
  EXPECT_EQ(6, stream.getError());
  CZvByteStream tooLong = payload({1, 2, 3, 4});
  EXPECT_FALSE(stream.setValueStream(&tooLong));
  EXPECT_EQ(5, stream.getError());
  EXPECT_TRUE(capture.contains("stream to long, length: 4, max: 3"));
  EXPECT_TRUE(capture.contains("error setting stream"));

  CZvByteStream abc = payload({1, 2, 3});
  ASSERT_TRUE(stream.setValueStream(&abc));
  EXPECT_EQ(0, stream.getError());
  ASSERT_TRUE(stream.setValueStream(&abc));
  EXPECT_FALSE(stream.hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED));
  // A shorter stream with the same beginning is still a change.
  CZvByteStream ab = payload({1, 2});
  ASSERT_TRUE(stream.setValueStream(&ab));
  EXPECT_TRUE(stream.hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED));

  CZvByteStream out;
  ASSERT_TRUE(stream.writeToStream(&out, kNone));
  EXPECT_EQ((Bytes{1, 2}), contents(out));
  EXPECT_FALSE(stream.writeToStream(nullptr, kNone));
  EXPECT_EQ(5, stream.getError());
  EXPECT_FALSE(stream.validateStream(nullptr));
  EXPECT_EQ(0xA003, stream.getError());
  EXPECT_FALSE(stream.readFromStream(nullptr, false, kNone));
  EXPECT_EQ(5, stream.getError());
}

// A short stream is one length byte followed by that many bytes. With limit 4 and length 10,
// validation fails with 5 but the read still succeeds and keeps all ten bytes. When the data ends
// before the counted length, both fail with 5, and an empty payload fails with 0xA004.
TEST(ParaShortStream, ValidatesAndReadsIncomingPayloads) {
  struct Case {
    const char* name;
    bool limited;
    uint8_t maxSize;
    Bytes payload;
    bool valid;
    int32_t error;
    bool readOk;
    Bytes value;
  };
  // The leading 10 counts the ten bytes 0..9 that follow it.
  const Bytes ten = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      {"unlimited, 10 bytes", false, 0, ten, true, 0, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"empty short stream", false, 0, {0}, true, 0, true, {}},
      {"limit 4 refuses 10", true, 4, ten, false, 5, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"data ends early", false, 0, {3, 1, 2}, false, 5, false, {}},
      {"no length byte", false, 0, {}, false, 0xA004, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZvParaShortStream stream = c.limited ? CZvParaShortStream(c.maxSize) : CZvParaShortStream();
    CZvByteStream in = payload(c.payload);
    EXPECT_EQ(c.valid, stream.validateStream(&in));
    EXPECT_EQ(c.error, stream.getError());
    in.rewind();
    EXPECT_EQ(c.readOk, stream.readFromStream(&in, false, kNone));
    EXPECT_EQ(c.value, contents(stream.getValueStream()));
  }
}

// The written form is the length byte 2, then 0xAA and 0xBB.
TEST(ParaShortStream, WritesLengthThenBytesAndCapsAt255) {
  CZvParaShortStream stream;
  CZvByteStream data = payload({0xAA, 0xBB});
  ASSERT_TRUE(stream.setValueStream(&data));
  CZvByteStream out;
  ASSERT_TRUE(stream.writeToStream(&out, kNone));
  EXPECT_EQ((Bytes{2, 0xAA, 0xBB}), contents(out));

  // 256 bytes cannot be counted by the length byte.
  CZvByteStream big = payload(Bytes(256, 1));
  EXPECT_FALSE(stream.setValueStream(&big));
  EXPECT_EQ(5, stream.getError());
  CZvByteStream max = payload(Bytes(255, 1));
  EXPECT_TRUE(stream.setValueStream(&max));

  // Building from a 256-byte stream with false gives a maximum size of 255, the most one length
  // byte can count.
  CZvParaShortStream fromBig(big, false);
  EXPECT_EQ(255u, fromBig.getMaxSize());
}

// A classified stream is a two-byte big-endian data length, a NUL-terminated media type and then
// the data: {0,2,'i','m','g',0,0xAA,0xBB} yields "img" and two bytes. A length of 9 above the
// limit of 8 fails validation with 5, yet the read still succeeds. When the data or the terminator
// is missing, the read fails and the constructor media type "x" remains.
TEST(ParaClassifiedStream, ValidatesAndReadsIncomingPayloads) {
  struct Case {
    const char* name;
    uint16_t maxLength;
    Bytes payload;
    bool valid;
    int32_t error;
    bool readOk;
    const char* mediaType;
    Bytes value;
  };
  const Case cases[] = {
      {"complete", 8, {0, 2, 'i', 'm', 'g', 0, 0xAA, 0xBB}, true, 0, true, "img", {0xAA, 0xBB}},
      {"empty media type and data", 8, {0, 0, 0}, true, 0, true, "", {}},
      {"length above limit",
       8,
       {0, 9, 't', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       false,
       5,
       true,
       "t",
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"data ends early", 8, {0, 3, 't', 0, 1}, false, 5, false, "x", {}},
      {"media type without terminator", 8, {0, 0, 't', 'x'}, false, 5, false, "x", {}},
      {"no length", 8, {0}, false, 0xA004, false, "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the starting media type, which the failing cases expect to find
    // unchanged.
    CZvParaClassifiedStream stream(c.maxLength, "x");
    CZvByteStream in = payload(c.payload);
    EXPECT_EQ(c.valid, stream.validateStream(&in));
    EXPECT_EQ(c.error, stream.getError());
    if (c.valid) {
      EXPECT_EQ(0u, in.getRemaining());
    }
    in.rewind();
    EXPECT_EQ(c.readOk, stream.readFromStream(&in, false, kNone));
    EXPECT_STREQ(c.mediaType, stream.getMediaType().c_str());
    EXPECT_EQ(c.value, contents(stream.getValueStream()));
  }
}

// Unlike the other stream types, the refused 5-byte set leaves error 0, while a null set records
// 6.
TEST(ParaClassifiedStream, RoundTripAndLimits) {
  CZvParaClassifiedStream sender(4, "");
  sender.setMediaType("text/plain");
  CZvByteStream tooLong = payload({1, 2, 3, 4, 5});
  EXPECT_FALSE(sender.setValueStream(&tooLong));
  EXPECT_EQ(0, sender.getError());
  EXPECT_FALSE(sender.setValueStream(nullptr));
  EXPECT_EQ(6, sender.getError());
  CZvByteStream data = payload({1, 2, 3});
  ASSERT_TRUE(sender.setValueStream(&data));
  // Before any read, getMOSTSize counts 3 for the two length bytes plus the terminator, the empty
  // received media type, and the 3 data bytes.
  EXPECT_EQ(3u + 0u + 3u, sender.getMOSTSize());  // received media type is still empty

  CZvByteStream out;
  ASSERT_TRUE(sender.writeToStream(&out, kNone));
  // The expected output is the length {0,3}, then the media type set for sending, its NUL, and the
  // data.
  Bytes expected = {0, 3};
  for (const char* p = "text/plain"; *p; ++p) expected.push_back(static_cast<uint8_t>(*p));
  expected.insert(expected.end(), {0, 1, 2, 3});
  EXPECT_EQ(expected, contents(out));

  CZvParaClassifiedStream receiver;
  ASSERT_TRUE(receiver.validateStream(&out));
  out.rewind();
  ASSERT_TRUE(receiver.readFromStream(&out, false, kNone));
  EXPECT_STREQ("text/plain", receiver.getCacheMediaType().c_str());
  EXPECT_EQ((Bytes{1, 2, 3}), contents(receiver.getCacheValue()));
  // The read leaves the value stream positioned at 0, so the data can be read from the start.
  EXPECT_EQ(0u, receiver.getValueStream().getReadPosition());

  // A media type with bytes outside ASCII cannot be written, so writeToStream fails.
  CZvParaClassifiedStream nonAscii(4, "");
  nonAscii.setMediaType("\xC3\xA4");
  EXPECT_FALSE(nonAscii.writeToStream(&out, kNone));
}

}  // namespace
