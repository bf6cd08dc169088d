// The texts a user types for service names, update IDs and modes.
#include <gtest/gtest.h>

#include "qrvscope/qrv_filter_values.h"

using namespace ZvDebug;

namespace {

// Empty text, and any text starting with '*', mean every ID. An uppercase 'A' prefix means
// attributes. "RES" and "REQ" must be the first three letters, so "RE" and lowercase text are
// refused. Numbers are decimal, or hex after 0x. "-1" wraps to 0xFFFFFFFF, values past 32 bits are
// refused, and text after the digits is ignored.
TEST(QRVFilterValues, UpdateIdTexts) {
  const struct {
    const char* text;
    bool valid;
    uint32_t id;
  } kCases[] = {
      {"", true, QRV_ID_ALL},
      {"*", true, QRV_ID_ALL},
      {"*anything", true, QRV_ID_ALL},
      {"A", true, QRV_ID_ATTRIBUTES},
      {"ATT", true, QRV_ID_ATTRIBUTES},
      {"Anything", true, QRV_ID_ATTRIBUTES},
      {"RES", true, QRV_ID_RESPONSES},
      {"RESERVED", true, QRV_ID_RESPONSES},
      {"REQ", true, QRV_ID_REQUESTS},
      {"REQUESTS", true, QRV_ID_REQUESTS},
      {"0x10", true, 16},
      {"0xC0000001", true, 0xC0000001u},
      {"16", true, 16},
      {"-1", true, 0xFFFFFFFFu},
      {"4294967295", true, 0xFFFFFFFFu},
      {"12abc", true, 12},  // a number followed by other text still yields one value
      {"4294967296", false, 0},
      {"0x100000000", false, 0},
      {"0x", false, 0},
      {"0x-1", false, 0},
      {"RE", false, 0},
      {"att", false, 0},
      {"foo", false, 0},
  };
  for (const auto& c : kCases) {
    uint32_t id = 0;
    // id is checked only for valid texts, so what a refused text leaves in it is not part of the
    // rule.
    EXPECT_EQ(c.valid, parseQRVUpdateId(c.text, id)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.id, id) << c.text;
    }
  }
}

// Letters i, o, p and s give 1, 2, 4 and 0x40, and other letters are skipped, so "xpx" is 4 but
// "x" alone fails. Empty text means input and output (3). Numbers keep only the known bits 0x47,
// so 0xFF gives 0x47, and a value with none of those bits, such as 0 or 8, is refused.
TEST(QRVFilterValues, ModeTexts) {
  const struct {
    const char* text;
    bool valid;
    uint32_t flags;
  } kCases[] = {
      {"", true, 3},       {"io", true, 3},    {"oi", true, 3},      {"i", true, 1},
      {"s", true, 0x40},   {"xpx", true, 4},   {"iops", true, 0x47}, {"0xFF", true, 0x47},
      {"255", true, 0x47}, {"1", true, 1},     {"0x40", true, 0x40}, {"x", false, 0},
      {"0", false, 0},     {"0x08", false, 0}, {"8", false, 0},      {"abc", false, 0},
  };
  for (const auto& c : kCases) {
    uint32_t flags = 0;
    EXPECT_EQ(c.valid, parseQRVMode(c.text, flags)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.flags, flags) << c.text;
    }
  }
}

// A key needs exactly one dot, and either side may be empty ("."). Empty text and "*" become
// "*.*". Bytes from 0x80 up, control bytes such as 0x01 and 0x7F, and an embedded NUL are refused.
TEST(QRVFilterValues, ServiceNames) {
  const struct {
    CZvString text;
    bool valid;
    const char* key;
  } kCases[] = {
      {"", true, "*.*"},
      {"*", true, "*.*"},
      {"*.*", true, "*.*"},
      {"role.service", true, "role.service"},
      {"*.DSYSMOSTServer", true, "*.DSYSMOSTServer"},
      {".", true, "."},
      {"a.b\tc", true, "a.b\tc"},  // tab and other blanks are not control characters here
      {"noDot", false, nullptr},
      {"a.b.c", false, nullptr},
      {"a.\x80", false, nullptr},
      {"a.\xC3\xA4", false, nullptr},
      {"a.\x01", false, nullptr},
      {"a.\x7F", false, nullptr},
      {CZvString("a.\0b", 4), false, nullptr},
  };
  for (const auto& c : kCases) {
    CZvString key;
    EXPECT_EQ(c.valid, parseQRVServiceName(c.text, key)) << c.text.c_str();
    if (c.valid) {
      EXPECT_EQ(CZvString(c.key), key);
    }
  }
}

TEST(QRVFilterValues, Descriptions) {
  // Named IDs print their names and any other ID prints as 0x and eight hex digits. A mode prints
  // its set bits as names joined by ", ", in the order input, output, payload, statistics.
  EXPECT_EQ(CZvString("ALL"), describeQRVUpdateId(QRV_ID_ALL));
  EXPECT_EQ(CZvString("ATTRIBUTES"), describeQRVUpdateId(QRV_ID_ATTRIBUTES));
  EXPECT_EQ(CZvString("RESPONSES"), describeQRVUpdateId(QRV_ID_RESPONSES));
  EXPECT_EQ(CZvString("REQUESTS"), describeQRVUpdateId(QRV_ID_REQUESTS));
  EXPECT_EQ(CZvString("0x0000002A"), describeQRVUpdateId(42));
  EXPECT_EQ(CZvString("input, output, payload, statistics"), describeQRVMode(0x47));
  EXPECT_EQ(CZvString("output, statistics"), describeQRVMode(0x42));
}

// The top two bits choose the class. Below 0x80000000 is requests, 0x80000000 to 0xBFFFFFFF is
// responses, and 0xC0000000 up to 0xFFFFFFFE is attributes. 0xFFFFFFFF alone maps to QRV_ID_ALL.
TEST(QRVFilterValues, ClassMarkers) {
  const struct {
    uint32_t id;
    uint32_t marker;
  } kCases[] = {{0, QRV_ID_REQUESTS},
                {0x7FFFFFFF, QRV_ID_REQUESTS},
                {0x80000000, QRV_ID_RESPONSES},
                {0xBFFFFFFF, QRV_ID_RESPONSES},
                {0xC0000000, QRV_ID_ATTRIBUTES},
                {0xFFFFFFFE, QRV_ID_ATTRIBUTES},
                {0xFFFFFFFF, QRV_ID_ALL}};
  for (const auto& c : kCases) EXPECT_EQ(c.marker, classMarkerOf(c.id)) << std::hex << c.id;
}

}  // namespace
