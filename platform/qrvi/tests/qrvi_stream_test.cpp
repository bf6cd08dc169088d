#include "platform/qrvi/qrvi_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST(QRVOStream, AlignsSixteenAndThirtyTwoBitValuesFromBlockStart) {
  CZvQRVOStream s;
  s.writeU8(0xAA);
  s.writeU16(0x1122);  // one pad byte before
  s.writeU8(0xBB);
  s.writeU32(0x33445566);  // three pad bytes before
  s.writeU8(0xCC);
  s.writeI32(-1);
  EXPECT_EQ(s.bytes(), bytesOf({0xAA, 0,    0x22, 0x11, 0xBB, 0, 0,    0,    0x66, 0x55,
                                0x44, 0x33, 0xCC, 0,    0,    0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A record written in one go has the stream's layout, gaps zeroed even where
// the reused storage held other bytes, and reads back through either reader.
TEST(QRVRecord, HasTheLayoutOfTheStreamsFieldWrites) {
  auto fields = [](auto& out) {
    out.writeU8(0xAA);
    out.writeU16(0x1122);
    out.writeU8(0xBB);
    out.writeU32(0x33445566);
    out.writeU8(0xCC);
    out.writeI32(-1);
  };
  constexpr uint32_t kRecordBytes = 20;
  CZvQRVOStream byField;
  byField.writeU32(1);
  fields(byField);

  CZvQRVOStream byRecord;
  for (int i = 0; i < 32; ++i) byRecord.writeU8(0xEE);  // storage left dirty
  byRecord.clear();
  byRecord.writeU32(1);
  CZvQRVORecord record(byRecord.putRecordAt4(kRecordBytes));
  fields(record);
  EXPECT_EQ(record.written(), kRecordBytes);
  EXPECT_EQ(byRecord.bytes(), byField.bytes());

  auto readBack = [](auto& in) {
    uint8_t a = 0, c = 0, e = 0;
    uint16_t b = 0;
    uint32_t d = 0;
    int32_t f = 0;
    in.readU8(a);
    in.readU16(b);
    in.readU8(c);
    in.readU32(d);
    in.readU8(e);
    in.readI32(f);
    return in.ok() && a == 0xAA && b == 0x1122 && c == 0xBB && d == 0x33445566u && e == 0xCC &&
           f == -1;
  };
  CZvQRVIStream stream(byRecord.data(), byRecord.size());
  uint32_t count = 0;
  ASSERT_TRUE(stream.readU32(count));
  const uint8_t* from = stream.takeRecordAt4(kRecordBytes);
  ASSERT_NE(from, nullptr);
  CZvQRVIRecord in(from);
  EXPECT_TRUE(readBack(in));
  EXPECT_EQ(in.taken(), kRecordBytes);
  CZvQRVIStream byFieldIn(byField.data(), byField.size());
  ASSERT_TRUE(byFieldIn.readU32(count));
  EXPECT_TRUE(readBack(byFieldIn));
}

TEST(QRVOStream, StringsAndBuffers) {
  struct Case {
    const char* text;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"", bytesOf({0, 0, 0, 0})},
      {"ab", bytesOf({3, 0, 0, 0, 'a', 'b', 0})},
  };
  for (const Case& c : cases) {
    CZvQRVOStream s;
    s.writeString(c.text, static_cast<uint32_t>(strlen(c.text)));
    EXPECT_EQ(s.bytes(), c.expected) << c.text;
  }
  CZvQRVOStream s;
  const uint8_t raw[] = {9, 8};
  s.writeU8(1);
  s.writeBuffer(raw, 2);
  EXPECT_EQ(s.bytes(), bytesOf({1, 0, 0, 0, 2, 0, 0, 0, 9, 8}));
}

// A stream is reused from one message to the next: the gaps of a new block
// are zero where the last block had other bytes, a block that outgrows the
// storage keeps what it had, and a taken block leaves an empty stream.
TEST(QRVOStream, ReuseGrowthAndTakeKeepTheBlockExact) {
  CZvQRVOStream s;
  s.writeU32(0xFFFFFFFF);
  s.writeU32(0xFFFFFFFF);
  s.clear();
  s.writeU8(0xAA);
  s.writeU32(0x01020304);
  s.writeU8(0xBB);
  s.writeU16(0x0506);
  EXPECT_EQ(s.bytes(), bytesOf({0xAA, 0, 0, 0, 4, 3, 2, 1, 0xBB, 0, 6, 5}));

  s.clear();
  std::vector<uint8_t> expected;
  for (uint32_t i = 0; i < 300; ++i) {  // past the first allocation
    s.writeU8(static_cast<uint8_t>(i));
    s.writeU16(static_cast<uint16_t>(i));
    const std::vector<uint8_t> next = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i),
                                       static_cast<uint8_t>(i >> 8)};
    expected.insert(expected.end(), next.begin(), next.end());
  }
  EXPECT_EQ(s.size(), expected.size());
  EXPECT_EQ(s.bytes(), expected);
  EXPECT_EQ(s.takeBytes(), expected);
  EXPECT_EQ(s.size(), 0u);
  s.writeU16(0x0708);
  EXPECT_EQ(s.bytes(), bytesOf({8, 7}));
}

TEST(QRVIStream, ReadsBackWhatWasWritten) {
  CZvQRVOStream out;
  out.writeU8(7);
  out.writeU16(0xBEEF);
  out.writeString("hello", 5);
  out.writeU32(42);
  CZvQRVIStream in(out.data(), out.size());
  uint8_t a = 0;
  uint16_t b = 0;
  const char* text = nullptr;
  uint32_t length = 0;
  uint32_t c = 0;
  ASSERT_TRUE(in.readU8(a) && in.readU16(b) && in.readString(text, length) && in.readU32(c));
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 0xBEEF);
  EXPECT_EQ(std::string(text, length), "hello");
  EXPECT_EQ(c, 42u);
  EXPECT_TRUE(in.atEnd());
}

TEST(QRVIStream, RejectsMalformedInputWithoutReadingPastTheEnd) {
  // Each block is truncated or inconsistent at the last value read.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"string longer than block", bytesOf({9, 0, 0, 0, 'a', 0})},
      {"string without terminator", bytesOf({2, 0, 0, 0, 'a', 'b'})},
      {"buffer longer than block", bytesOf({5, 0, 0, 0, 1, 2})},
      {"count larger than bytes left", bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 1, 2})},
      {"truncated u32", bytesOf({1, 2, 3})},
  };
  for (const Case& c : cases) {
    // A copy on the heap of exactly the block's size lets ASan see any overrun.
    std::vector<uint8_t> copy(c.block);
    CZvQRVIStream in(copy.data(), static_cast<uint32_t>(copy.size()));
    const char* text = nullptr;
    const uint8_t* bytes = nullptr;
    uint32_t n = 0;
    bool ok;
    if (std::string(c.what).find("string") == 0) {
      ok = in.readString(text, n);
    } else if (std::string(c.what).find("buffer") == 0) {
      ok = in.readBuffer(bytes, n);
    } else if (std::string(c.what).find("count") == 0) {
      ok = in.readCount(n, 2);
    } else {
      ok = in.readU32(n);
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(in.ok()) << c.what;
    uint8_t after = 0;
    EXPECT_FALSE(in.readU8(after)) << c.what << ": the stream stays bad";
  }
}

TEST(QRVIStream, PaddingThatRunsPastTheEndFails) {
  const uint8_t block[] = {1, 2};
  CZvQRVIStream in(block, 2);
  uint8_t a = 0;
  uint32_t b = 0;
  ASSERT_TRUE(in.readU8(a));
  EXPECT_FALSE(in.readU32(b));
}

}  // namespace
