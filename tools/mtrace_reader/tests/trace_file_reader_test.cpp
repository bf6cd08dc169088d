// Reading trace files: whole records, records cut short, damaged bytes.
#include "tools/mtrace_reader/trace_file_reader.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ZvMulticoreRecord;

namespace {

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
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

std::vector<std::string> readAll(const std::vector<uint8_t>& bytes, size_t piece) {
  std::vector<std::string> lines;
  CZvTraceFileReader reader([&lines](const std::string& line) { lines.push_back(line); });
  for (size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  reader.finish();
  return lines;
}

const char kFirstLine[] =
    "pid 11 tid 2 console 5 time 1000 flags 0x00000306 (out payload last names) type 0 name \"a.b\" (256 3) "
    "payload 2: 68 69";
const char kSecondLine[] = "pid 11 tid 2 console 5 time 1000 flags 0x00000001 (in) type 0 payload 0";

TEST(TraceFileReader, RecordsInAnyPieces) {
  std::vector<uint8_t> bytes = record(0x306, std::string("a.b\0", 4), "hi");
  const std::vector<uint8_t> second = record(FLAG_INCOMING, "", "");
  bytes.insert(bytes.end(), second.begin(), second.end());
  for (size_t piece : {size_t{1}, size_t{7}, size_t{32}, bytes.size()}) {
    EXPECT_EQ((std::vector<std::string>{kFirstLine, kSecondLine}), readAll(bytes, piece)) << piece;
  }
}

TEST(TraceFileReader, DamageIsReportedAndReadingGoesOn) {
  std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> good = record(0x306, std::string("a.b\0", 4), "hi");
  bytes.insert(bytes.end(), good.begin(), good.end());
  std::vector<uint8_t> huge = record(FLAG_INCOMING, "", "");
  putU32(&huge[OFFSET_PAYLOAD_LENGTH], 0xFFFFFFF0u);
  bytes.insert(bytes.end(), huge.begin(), huge.end());
  const std::vector<uint8_t> unterminated = record(FLAG_NAMES, "xyz", "");
  bytes.insert(bytes.end(), unterminated.begin(), unterminated.end());
  const std::vector<uint8_t> cut = record(FLAG_INCOMING, "", "abc");
  bytes.insert(bytes.end(), cut.begin(), cut.end() - 1);
  EXPECT_EQ((std::vector<std::string>{
                "malformed record at offset 0: wrong magic, 4 bytes skipped",
                kFirstLine,
                "malformed record at offset 50: payload length too large, 32 bytes skipped",
                "pid 11 tid 2 console 5 time 1000 flags 0x00000200 (names) type 0 name \"xyz\" (no terminator) "
                "(256 3) payload 0",
                "record cut short at offset 125: 34 bytes left",
            }),
            readAll(bytes, 5));
}

TEST(TraceFileReader, NamesAreEscaped) {
  const std::vector<uint8_t> bytes = record(FLAG_NAMES, std::string("q\"\x01\xff\0", 5), "");
  EXPECT_EQ(std::vector<std::string>{"pid 11 tid 2 console 5 time 1000 flags 0x00000200 (names) type 0 name "
                                     "\"q\\x22\\x01\\xff\" (256 3) payload 0"},
            readAll(bytes, 64));
}

}  // namespace
