// Reading trace files: whole records, records cut short, damaged bytes.
#include "tools/mtrace_reader/trace_file_reader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZvMulticoreRecord;

namespace {

// Builds one record with fixed pid 11, tid 2, console 5 and time 1000; the name block and the
// extended block are added only when their flag is set, and the payload always comes last, with
// its size written as the length.
std::vector<uint8_t> record(uint32_t flags, const std::string& name, const std::string& payload) {
  std::vector<uint8_t> r(HEADER_SIZE);
  std::memcpy(r.data(), MAGIC, sizeof(MAGIC));
  r[OFFSET_VERSION] = VERSION;
  putU32(&r[OFFSET_PROCESS], 11);
  putU32(&r[OFFSET_THREAD], 2);
  putU32(&r[OFFSET_PAYLOAD_LENGTH], static_cast<uint32_t>(payload.size()));
  putU32(&r[OFFSET_CONSOLE], 5);
  putU32(&r[OFFSET_FLAGS], flags);
  putU32(&r[OFFSET_TIME], 1000);
  if (flags & FLAG_NAMES) {
    const size_t at = r.size();
    r.resize(at + NAME_BLOCK_SIZE);
    putU16(&r[at], 256);
    putU16(&r[at + 2], 3);
    putU32(&r[at + 4], static_cast<uint32_t>(name.size()));
    r.insert(r.end(), name.begin(), name.end());
  }
  if (flags & FLAG_EXTENDED_BLOCK) {  // values 1 2 3, no second name
    const size_t at = r.size();
    r.resize(at + EXTENDED_BLOCK_SIZE);
    putU16(&r[at], 1);
    putU16(&r[at + 2], 3);
    putU32(&r[at + 4], 2);
  }
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Concatenates records into one byte stream, as the writer appends them.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> records) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// Feeds the bytes in pieces; then the file ends, or (following a file that
// stopped growing) it only settles.
std::vector<std::string> readAll(const std::vector<uint8_t>& bytes, size_t piece,
                                 bool ends = true) {
  // Lines are collected in emission order, so the tests compare both content and order.
  std::vector<std::string> lines;
  CZvTraceFileReader reader([&lines](const std::string& line) { lines.push_back(line); });
  // The last piece may be shorter than piece; std::min keeps feed within the bytes.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  if (ends) {
    reader.finish();
  } else {
    reader.settle();
  }
  return lines;
}

// Flags 0x306 give these words; the name bytes "a.b\0" end in a nul, so no "(no terminator)"
// appears.
const char kFirstLine[] =
    "pid 11 tid 2 console 5 time 1000 flags 0x00000306 (out payload last names) type 0 name "
    "\"a.b\" (256 3) "
    "payload 2: 68 69";
const char kSecondLine[] =
    "pid 11 tid 2 console 5 time 1000 flags 0x00000001 (in) type 0 payload 0";

TEST(TraceFileReader, RecordsInAnyPieces) {
  std::vector<uint8_t> bytes = record(0x306, std::string("a.b\0", 4), "hi");
  const std::vector<uint8_t> second = record(FLAG_INCOMING, "", "");
  bytes.insert(bytes.end(), second.begin(), second.end());
  // Piece sizes of 1, 7 and 32 bytes and the whole stream put the cuts inside headers, names and
  // payloads, and the output must not change.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{32}, bytes.size()}) {
    EXPECT_EQ((std::vector<std::string>{kFirstLine, kSecondLine}), readAll(bytes, piece)) << piece;
  }
}

TEST(TraceFileReader, DamageIsReportedAndReadingGoesOn) {
  // Offsets are traced as follows: 4 junk bytes, then the 46-byte good record, so the huge-length
  // record starts at 50; its 32 skipped bytes lead to the unterminated-name record at 82, which is
  // 43 bytes long, so the last record starts at 125 and lacks one byte of its 35, leaving 34.
  std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> good = record(0x306, std::string("a.b\0", 4), "hi");
  bytes.insert(bytes.end(), good.begin(), good.end());
  std::vector<uint8_t> huge = record(FLAG_INCOMING, "", "");
  putU32(&huge[OFFSET_PAYLOAD_LENGTH], 0xFFFFFFF0u);
  bytes.insert(bytes.end(), huge.begin(), huge.end());
  const std::vector<uint8_t> unterminated = record(FLAG_NAMES, "xyz", "");
  bytes.insert(bytes.end(), unterminated.begin(), unterminated.end());
  const std::vector<uint8_t> cut = record(FLAG_INCOMING, "", "abc");
  // The final byte is dropped, so finish reports the record as cut short rather than waiting for
  // it.
  bytes.insert(bytes.end(), cut.begin(), cut.end() - 1);
  EXPECT_EQ((std::vector<std::string>{
                "malformed record at offset 0: wrong magic, 4 bytes skipped",
                kFirstLine,
                "malformed record at offset 50: payload length too large, 32 bytes skipped",
                "pid 11 tid 2 console 5 time 1000 flags 0x00000200 (names) type 0 name \"xyz\" (no "
                "terminator) "
                "(256 3) payload 0",
                "record cut short at offset 125: 34 bytes left",
            }),
            readAll(bytes, 5));
}

TEST(TraceFileReader, AWrongLengthCostsOnlyItsOwnRecord) {
  const std::vector<uint8_t> good = record(0x306, std::string("a.b\0", 4), "hi");
  // Each case gives the same damaged 34-byte record at offset 46, right after the 46-byte good
  // record; only its length field differs.
  const struct {
    const char* what;
    uint32_t length;  // the damaged record's, holding 2 bytes
    bool ends;
  } kCases[] = {
      {"beyond the end of the file", 1000, true},
      {"beyond what has come of a file that stopped growing", 1000, false},
      {"into the next record", 40, true},
  };
  // A length of 1000 either reaches past all the bytes (resolved by finish or settle, because
  // whole records follow) or, with 40, lands inside the next record; in every case the following
  // good records survive.
  for (const auto& c : kCases) {
    std::vector<uint8_t> damaged = record(FLAG_INCOMING, "", "ab");
    putU32(&damaged[OFFSET_PAYLOAD_LENGTH], c.length);
    EXPECT_EQ((std::vector<std::string>{
                  kFirstLine,
                  "malformed record at offset 46: payload length runs past the next record, 34 "
                  "bytes skipped",
                  kFirstLine,
                  kFirstLine,
              }),
              readAll(joined({good, damaged, good, good}), 7, c.ends))
        << c.what;
  }
  // While the file grows, a record cut short waits for its bytes.
  std::vector<uint8_t> damaged = record(FLAG_INCOMING, "", "ab");
  // Fed with no finish or settle, the reader waits: it emits nothing, not even the good record
  // after the damaged one, and its offset stays 0.
  putU32(&damaged[OFFSET_PAYLOAD_LENGTH], 1000);
  const std::vector<uint8_t> bytes = joined({damaged, good});
  std::vector<std::string> lines;
  CZvTraceFileReader reader([&lines](const std::string& line) { lines.push_back(line); });
  reader.feed(bytes.data(), bytes.size());
  EXPECT_EQ(std::vector<std::string>{}, lines);
  EXPECT_EQ(0u, reader.offset());
}

TEST(TraceFileReader, TypeIdRecordsOfBothWriters) {
  // The first record holds the type id inside its payload (6 bytes with "ab"); later records
  // either only count it in their length or hold it again.
  const std::string typeId("\x34\x12\0\0", 4);
  const std::vector<uint8_t> first =
      record(FLAG_TYPE_ID | FLAG_NAMES, std::string("t\0", 2), typeId + "ab");
  std::vector<uint8_t> later =
      record(FLAG_TYPE_ID, "", "cd");  // the length counts the type id it does not hold
  // Length 6, but only "cd" follows: this form decodes with payload 2.
  putU32(&later[OFFSET_PAYLOAD_LENGTH], 6);
  const std::vector<uint8_t> repeated = record(FLAG_TYPE_ID, "", typeId + "cd");  // earlier writers
  const std::string firstLine =
      "pid 11 tid 2 console 5 time 1000 flags 0x00000220 (typeid names) type 0 name \"t\" "
      "(256 3) payload 6: 34 12 00 00 61 62";
  const std::string laterLine =
      "pid 11 tid 2 console 5 time 1000 flags 0x00000020 (typeid) type 0 payload 2: 63 64";
  const std::string repeatedLine =
      "pid 11 tid 2 console 5 time 1000 flags 0x00000020 (typeid) type 0 payload 6: 34 12 00 00 63 "
      "64";
  // Three records in a row: the last one is decided only at finish, when nothing follows it, so
  // both piece sizes must agree.
  for (size_t piece : {size_t{1}, size_t{64}}) {
    EXPECT_EQ((std::vector<std::string>{firstLine, laterLine, laterLine}),
              readAll(joined({first, later, later}), piece));
    EXPECT_EQ((std::vector<std::string>{firstLine, repeatedLine, repeatedLine}),
              readAll(joined({first, repeated, repeated}), piece));
  }
}

TEST(TraceFileReader, ExtendedBlockWithoutSecondName) {
  EXPECT_EQ(
      std::vector<std::string>{
          "pid 11 tid 2 console 5 time 1000 flags 0x00000610 (extended names extblock) "
          "type 0 name \"e\" (256 3) second \"\" (1 2 3) payload 0"},
      readAll(record(FLAG_EXTENDED | FLAG_NAMES | FLAG_EXTENDED_BLOCK, std::string("e\0", 2), ""),
              64));
}

TEST(TraceFileReader, NamesAreEscaped) {
  // The quote, 0x01 and 0xff are shown as \xNN escapes; the trailing nul only ends the name.
  const std::vector<uint8_t> bytes = record(FLAG_NAMES, std::string("q\"\x01\xff\0", 5), "");
  EXPECT_EQ(
      std::vector<std::string>{
          "pid 11 tid 2 console 5 time 1000 flags 0x00000200 (names) type 0 name "
          "\"q\\x22\\x01\\xff\" (256 3) payload 0"},
      readAll(bytes, 64));
}

}  // namespace
