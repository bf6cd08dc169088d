// The persistent form and the text file lines, with damaged input.
#include <gtest/gtest.h>

#include <cstring>

#include "qrvscope/qrv_filter_form.h"
#include "qrvscope/qrv_filter_values.h"
#include "qrvscope/tests/qrv_test_support.h"

using namespace ZvDebug;

namespace {

// Given to the text parser and to the file reader as the scope for their reports on bad lines; the
// tests check only the filters that result.
CZvTraceScopeDef gErrors("qrvscope_test", "errors");

// Builds one line per entry, "key id flags", in the order entries() yields them, so comparing two
// vectors checks keys, IDs, flags and order at once. IDs go through describeQRVUpdateId, so ID 1
// shows as 0x00000001 and QRV_ID_REQUESTS as REQUESTS.
std::vector<std::string> describe(const CZvQRVFilterSet& set) {
  std::vector<std::string> lines;
  for (const auto& e : set.entries()) {
    lines.push_back(e.first.toStdString() + " " +
                    describeQRVUpdateId(e.second.updateId).toStdString() + " " +
                    std::to_string(e.second.flags));
  }
  return lines;
}

// Little-endian, lowest byte first: 0x7F0000FF is written as FF 00 00 7F.
void putU32(CZvByteStream& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.write(b, 4);
}

// A form with the given header words and raw entries (key bytes, ID, flags).
CZvByteStream form(uint32_t version, uint32_t reserved, uint32_t count,
                   const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& entries) {
  CZvByteStream out;
  out.write(QRV_FORM_MAGIC, sizeof(QRV_FORM_MAGIC));
  putU32(out, version);
  putU32(out, reserved);
  out.writeU8(QRV_FORM_FLAG);
  putU32(out, count);
  for (const auto& e : entries) {
    putU32(out, static_cast<uint32_t>(std::get<0>(e).size()));
    out.write(std::get<0>(e).data(), static_cast<uint32_t>(std::get<0>(e).size()));
    putU32(out, std::get<1>(e));
    putU32(out, std::get<2>(e));
  }
  return out;
}

TEST(QRVFilterForm, RoundTripKeepsTheOrderOfEachKey) {
  CZvQRVFilterSet set;
  set.add("a.b", QRV_ID_ALL, 1);
  set.add("a.b", QRV_ID_REQUESTS, 2);
  set.add("*.*", 7, 0x40);
  CZvByteStream stream;
  writeQRVFilterForm(set, QRV_FORM_FLAG, stream);
  // magic, version, reserved, flag, count, then "*.*" first in byte order.
  ASSERT_GE(stream.getSize(), 25u + 4 + 3 + 8);
  // The compared bytes end with the first entry: the 21-byte header, the 4-byte key length 3, the
  // three key bytes, then the 4-byte words for ID 7 and flags 0x40.
  EXPECT_EQ(0,
            std::memcmp(stream.getData(),
                        "QRVTRACE\x01\0\0\0\0\0\0\0\x01\x03\0\0\0\x03\0\0\0*.*\x07\0\0\0\x40\0\0\0",
                        21 + 4 + 3 + 8));
  CZvQRVFilterSet loaded;
  uint8_t flag = 0;
  ASSERT_TRUE(readQRVFilterForm(stream, loaded, flag));
  EXPECT_EQ(QRV_FORM_FLAG, flag);
  EXPECT_EQ(describe(set), describe(loaded));
  // ID 3 lies in the requests class. The answer is 2, the flags of the QRV_ID_REQUESTS entry
  // alone, not 3 as an OR with the QRV_ID_ALL entry would give.
  EXPECT_EQ(2u, loaded.flagsFor("a.b", 3));
}

TEST(QRVFilterForm, DamagedFormsLeaveTheSetAlone) {
  const std::string big(64, 'x');
  const struct {
    const char* what;
    CZvByteStream bytes;
  } kCases[] = {
      {"empty", CZvByteStream()},
      {"eight bytes", CZvByteStream(reinterpret_cast<const uint8_t*>("QRVTRACE"), 8)},
      {"wrong magic",
       [] {
         CZvByteStream s = form(1, 0, 0, {});
         // Spoils the first magic byte of an otherwise sound, empty form.
         s.getData()[0] = 'X';
         return s;
       }()},
      {"wrong version", form(2, 0, 0, {})},
      {"wrong reserved", form(1, 1, 0, {})},
      {"header cut short",
       [] {
         CZvByteStream s = form(1, 0, 0, {});
         // 20 bytes stops one byte short of the 21-byte header.
         s.resize(20);
         return s;
       }()},
      {"count beyond the bytes", form(1, 0, 0xFFFFFFFFu, {{"a.b", 1, 1}})},
      {"entry cut short",
       [] {
         CZvByteStream s = form(1, 0, 2, {{"a.b", 1, 1}, {"c.d", 2, 2}});
         // Dropping 3 bytes cuts into the second entry's flags word, while the count still
         // promises two entries.
         s.resize(s.getSize() - 3);
         return s;
       }()},
      {"key length beyond the bytes",
       [&] {
         CZvByteStream s = form(1, 0, 1, {{big, 1, 1}});
         // The first key length sits at offset 21. Setting byte 21 to 0xFF and byte 24 to 0x7F
         // turns the length 64 into 0x7F0000FF, far beyond the 64 key bytes that follow.
         s.getData()[21] = 0xFF;
         s.getData()[24] = 0x7F;
         return s;
       }()},
  };
  // Each case starts from a set holding one entry. A false result must leave that entry as the
  // only one, so nothing from a damaged form is merged.
  for (const auto& c : kCases) {
    CZvQRVFilterSet set;
    set.add("keep.me", 1, 1);
    CZvByteStream bytes = c.bytes;
    uint8_t flag = QRV_FORM_FLAG;
    EXPECT_FALSE(readQRVFilterForm(bytes, set, flag)) << c.what;
    EXPECT_EQ(std::vector<std::string>{"keep.me 0x00000001 1"}, describe(set)) << c.what;
  }
}

TEST(QRVFilterForm, EntriesNoCommandCouldAddAreLeftOut) {
  // The form is sound, so the read succeeds. Keys with a NUL, with no dot or with a byte above
  // 0x7F are dropped, the same keys parseQRVServiceName refuses. 0x1FF is cut to the known mode
  // bits 0x47 (71). c.d's 0x08 keeps no known bit and is dropped. The repeated a.b for ID 1 leaves
  // 71, since 2 is already within it.
  CZvByteStream bytes = form(1, 0, 6,
                             {{"a.b", 1, 0x1FF},
                              {std::string("x\0.y", 4), 1, 1},
                              {"no_dot", 1, 1},
                              {"a.\xFF", 1, 1},
                              {"c.d", 1, 0x08},
                              {"a.b", 1, 2}});
  CZvQRVFilterSet set;
  uint8_t flag = 0;
  ASSERT_TRUE(readQRVFilterForm(bytes, set, flag));
  EXPECT_EQ(std::vector<std::string>{"a.b 0x00000001 71"}, describe(set));
}

TEST(QRVFilterText, SectionsCommentsAndFields) {
  CZvQRVFilterSet set;
  CZvQRVFilterTextParser parser(set, gErrors);
  // Lines before the first [QRVFILTERS] are ignored, and text after that header still opens the
  // section. A line with only a key, or with a key and an ID, is dropped. "[QRVFILTERSX]" closes
  // the section until the next exact header. Mode fields after the ID combine, so "o p" gives 6.
  // '#' starts a comment, and the plain number 12 is kept as an ID.
  for (const char* line :
       {"a.b REQ i", "[QRVFILTERS] trailing", "  a.b   RES   o p  # comment", "a.b", "a.b REQ",
        "[QRVFILTERSX]", "c.d REQ i", "[QRVFILTERS]", "c.d 12 0x4"}) {
    parser.parseLine(line, std::strlen(line));
  }
  EXPECT_EQ((std::vector<std::string>{"a.b RESPONSES 6", "c.d 0x0000000C 4"}), describe(set));
}

TEST(QRVFilterText, OverlongLineIsCutAndItsRestDropped) {
  CScratchDir dir;
  std::string line = "a.b REQ i";
  // The padding fills the line to QRV_TEXT_LINE_MAX. "c.d REQ o", written with no newline before
  // it, therefore lies past the limit and is dropped up to the next newline, while "a.b REQ i" at
  // the start is kept.
  line.resize(QRV_TEXT_LINE_MAX, ' ');
  dir.write("long.txt", "[QRVFILTERS]\n" + line + "c.d REQ o\ne.f REQ p");
  CZvQRVFilterSet set;
  readQRVFilterTextFile(dir.file("long.txt").c_str(), set, gErrors);
  EXPECT_EQ((std::vector<std::string>{"a.b REQUESTS 1", "e.f REQUESTS 4"}), describe(set));
}

}  // namespace
