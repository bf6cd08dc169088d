// The record decoder with records cut short and damaged.
#include "qrvscope/multicore_record.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZvMulticoreRecord;

namespace {

// A record with names, an extended block and a payload.
std::vector<uint8_t> sampleRecord(uint32_t flags, const std::string& name,
                                  const std::string& payload) {
  // Builds the fixed header. With FLAG_NAMES a name block follows: the 16-bit words 1 and 2, then
  // the name length, then the name bytes. With FLAG_EXTENDED_BLOCK a zeroed block follows whose
  // word at 12 is the second name's length 3, then "xy" and its NUL. The payload comes last.
  std::vector<uint8_t> r(HEADER_SIZE);
  std::memcpy(r.data(), MAGIC, sizeof(MAGIC));
  r[OFFSET_VERSION] = VERSION;
  putU32(&r[OFFSET_PROCESS], 42);
  putU32(&r[OFFSET_THREAD], 7);
  putU32(&r[OFFSET_PAYLOAD_LENGTH], static_cast<uint32_t>(payload.size()));
  putU32(&r[OFFSET_CONSOLE], 3);
  putU32(&r[OFFSET_FLAGS], flags);
  putU32(&r[OFFSET_TIME], 1000);
  if (flags & FLAG_NAMES) {
    uint8_t block[NAME_BLOCK_SIZE];
    putU16(block, 1);
    putU16(block + 2, 2);
    putU32(block + 4, static_cast<uint32_t>(name.size()));
    r.insert(r.end(), block, block + sizeof(block));
    r.insert(r.end(), name.begin(), name.end());
  }
  if (flags & FLAG_EXTENDED_BLOCK) {
    uint8_t block[EXTENDED_BLOCK_SIZE] = {};
    putU32(block + 12, 3);
    r.insert(r.end(), block, block + sizeof(block));
    r.insert(r.end(), {'x', 'y', 0});
  }
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

TEST(MulticoreRecord, DecodesAWholeRecord) {
  const std::vector<uint8_t> r = sampleRecord(FLAG_NAMES | FLAG_EXTENDED_BLOCK | FLAG_OUTGOING,
                                              std::string("a.b\0", 4), "hey");
  SRecord record;
  size_t used = 0;
  // The name given with its NUL reads back without it, and nameTerminated is set. used equals the
  // whole size, so a following record would start right after it.
  ASSERT_EQ(Result::RECORD, decode(r.data(), r.size(), record, &used, nullptr));
  EXPECT_EQ(r.size(), used);
  EXPECT_EQ(42u, record.processId);
  EXPECT_EQ(3u, record.console);
  EXPECT_EQ("a.b", record.name);
  EXPECT_TRUE(record.nameTerminated);
  EXPECT_EQ("xy", record.secondName);
  EXPECT_EQ("hey", std::string(reinterpret_cast<const char*>(record.payload), record.payloadSize));
}

TEST(MulticoreRecord, EveryCutIsNeedMore) {
  const std::vector<uint8_t> r =
      sampleRecord(FLAG_NAMES | FLAG_EXTENDED_BLOCK, std::string("a.b\0", 4), "hey");
  // Every prefix shorter than the record, down to zero bytes, must answer NEED_MORE rather than
  // MALFORMED: the bytes still missing could complete it.
  for (size_t size = 0; size < r.size(); ++size) {
    std::vector<uint8_t> cut(r.begin(),
                             r.begin() + static_cast<std::ptrdiff_t>(size));  // nothing beyond
    SRecord record;
    size_t used = 99;
    EXPECT_EQ(Result::NEED_MORE, decode(cut.data(), cut.size(), record, &used, nullptr)) << size;
  }
}

TEST(MulticoreRecord, DamagedRecords) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* problem;
  } kCases[] = {
      {"wrong magic",
       [] {
         auto r = sampleRecord(0, "", "p");
         r[1] = 'X';
         return r;
       }(),
       "wrong magic"},
      {"wrong magic cut short", {'Q', 'X'}, "wrong magic"},
      {"unknown version",
       [] {
         auto r = sampleRecord(0, "", "p");
         r[3] = 5;
         return r;
       }(),
       "unknown version"},
      {"huge payload",
       [] {
         auto r = sampleRecord(0, "", "p");
         // Offset 12 holds the payload length, here far beyond the one payload byte present.
         putU32(&r[12], 0xFFFFFFF0u);
         return r;
       }(),
       "payload length too large"},
      {"huge name",
       [] {
         auto r = sampleRecord(FLAG_NAMES, "n", "");
         // The name block starts after the 32-byte header, and its length word is at 36.
         putU32(&r[36], 0x7FFFFFFFu);
         return r;
       }(),
       "name length too large"},
      {"huge second name",
       [] {
         auto r = sampleRecord(FLAG_NAMES | FLAG_EXTENDED_BLOCK, "", "");
         // With an empty name the extended block starts at 40, and its word at 12 is the second
         // name's length.
         putU32(&r[40 + 12], 0xFFFFFFFFu);
         return r;
       }(),
       "second name length too large"},
      {"type id without room", sampleRecord(FLAG_TYPE_ID, "", "ab"),
       "payload too short for its type id"},
  };
  for (const auto& c : kCases) {
    SRecord record;
    size_t used = 0;
    const char* problem = nullptr;
    // Each case must answer MALFORMED and report exactly the given problem text.
    EXPECT_EQ(Result::MALFORMED, decode(c.bytes.data(), c.bytes.size(), record, &used, &problem))
        << c.what;
    EXPECT_STREQ(c.problem, problem) << c.what;
  }
}

TEST(MulticoreRecord, NameWithoutTerminatorIsKeptAndMarked) {
  // A name without a NUL is kept whole and marked unterminated rather than refused.
  const std::vector<uint8_t> r = sampleRecord(FLAG_NAMES, "abc", "");
  SRecord record;
  size_t used = 0;
  ASSERT_EQ(Result::RECORD, decode(r.data(), r.size(), record, &used, nullptr));
  EXPECT_EQ("abc", record.name);
  EXPECT_FALSE(record.nameTerminated);
}

TEST(MulticoreRecord, NextStartSkipsGarbage) {
  std::vector<uint8_t> bytes = {'x', 'Q', 'R', 'V', 5, 'Q', 'R', 'V', VERSION, 'Q', 'R'};
  // From 0 the search passes 'x' and the "QRV" at 1, whose version byte 5 is unknown, and stops at
  // 5. From 6 the only candidate is the "QR" at 9, which is kept because its rest may still
  // follow. With the buffer ending before it, the answer is the end offset.
  EXPECT_EQ(5u, findNextStart(bytes.data(), bytes.size(), 0));
  EXPECT_EQ(9u,
            findNextStart(bytes.data(), bytes.size(), 6));  // a possible start cut short at the end
  EXPECT_EQ(bytes.size() - 2, findNextStart(bytes.data(), bytes.size() - 2, 6));  // none: the end
}

}  // namespace
