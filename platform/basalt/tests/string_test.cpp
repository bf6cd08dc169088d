/*
 * Checks CZvString: sharing between copies, edits clamped to the text, formatting, bytewise
 * ordering, the length-prefixed stream form, and the UTF-16, UTF-8 and ISO 8859-15 conversions. It
 * also checks CZvVersion ordering. The conversion tests are tables whose rows give an input, the
 * expected output and whether the input counts as valid. Invalid units become the replacement
 * character U+FFFD and conversion carries on. Outputs start out holding stale values, so each row
 * also shows that a result replaces what was there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_string.h"
#include "platform/basalt/zv_version.h"

namespace {

TEST(CZvStringTest, CopiesShareUntilOneChanges) {
  CZvString a("hello");
  CZvString b = a;
  // A copy shares storage until its first change, which gives b its own copy and leaves a as it
  // was.
  EXPECT_TRUE(a.sharesDataWith(b));
  b.append(" world");
  EXPECT_FALSE(a.sharesDataWith(b));
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "hello world");
}

TEST(CZvStringTest, EditingOperationsClampToTheText) {
  CZvString s("abcdef");
  s.remove(4, 100);  // past the end: removes what is there
  EXPECT_EQ(s, "abcd");
  s.remove(10, 1);  // start past the end: nothing
  EXPECT_EQ(s, "abcd");
  s.remove(1, 2);
  EXPECT_EQ(s, "ad");
  // Truncating to more than the length does nothing; a shorter limit cuts the text.
  s.truncate(5);
  EXPECT_EQ(s, "ad");
  s.truncate(1);
  EXPECT_EQ(s, "a");
  // An insert position past the end appends.
  s.insert(99, CZvString("z"));
  EXPECT_EQ(s, "az");
  EXPECT_EQ(CZvString("abc").substr(1), "bc");
  EXPECT_EQ(CZvString("abc").substr(5, 2), "");
  // Reading at the length returns NUL; findLast gives 3, the index of the last dot, and find
  // starting at the length finds nothing.
  EXPECT_EQ(CZvString("abc").at(3), '\0');
  EXPECT_EQ(CZvString("a.b.c").findLast('.'), 3);
  EXPECT_EQ(CZvString("abc").find("c", 3), -1);
}

TEST(CZvStringTest, AppendingItselfDoublesTheText) {
  CZvString s("ab");
  CZvString t = s;
  // s appends its own text while still sharing storage with t, and t keeps "ab".
  s.append(s);
  EXPECT_EQ(s, "abab");
  EXPECT_EQ(t, "ab");
}

TEST(CZvStringTest, FormatHandlesLongOutput) {
  CZvString s;
  const std::string longText(1000, 'x');
  s.format("%s-%d", longText.c_str(), 42);
  // 1000 x's, a dash and "42" make 1003 characters, with the number at index 1000.
  EXPECT_EQ(s.length(), 1003u);
  EXPECT_TRUE(s.toStdString().rfind("-42") == 1000);
  s.appendFormat("%u", 7u);
  // appendFormat adds at the end, so "7" lands at index 1003.
  EXPECT_EQ(s.at(1003), '7');
}

TEST(CZvStringTest, ComparesBytewiseIncludingEmbeddedNul) {
  // Ordering is bytewise: a prefix sorts first, and otherwise the first differing byte decides.
  EXPECT_LT(CZvString("ab"), CZvString("abc"));
  EXPECT_LT(CZvString("ab"), CZvString("b"));
  // The length-taking constructor keeps the embedded NUL, so "a\0b" differs from "a"; a null
  // pointer gives an empty string.
  EXPECT_NE(CZvString("a\0b", 3), CZvString("a"));
  EXPECT_EQ(CZvString(), CZvString(""));
  EXPECT_EQ(CZvString(nullptr), "");
}

TEST(CZvStringTest, StreamFormRoundTripsAndRejectsTruncation) {
  CZvByteStream stream;
  ASSERT_TRUE(CZvString("abc").writeToStream(stream));
  // The stream form is a little-endian 4-byte length followed by the bytes, with no terminator.
  const uint8_t expected[] = {3, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(stream, CZvByteStream(expected, sizeof(expected)));
  CZvString back;
  ASSERT_TRUE(back.readFromStream(stream));
  EXPECT_EQ(back, "abc");

  // A length that promises more than is there.
  const uint8_t truncated[] = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  CZvByteStream bad(truncated, sizeof(truncated));
  // The length 0x7FFFFFFF exceeds the one byte present; on failure the old text is cleared rather
  // than kept or partly filled.
  CZvString result("old");
  EXPECT_FALSE(result.readFromStream(bad));
  EXPECT_TRUE(result.isEmpty());
}

// One row of the UTF-16 table: a name printed on failure, the input units, the expected UTF-8 and
// the expected return value.
struct Utf16Case {
  const char* name;
  std::vector<uint16_t> utf16;
  const char* utf8;
  bool valid;
};

TEST(CZvStringTest, ConvertsUtf16ToUtf8) {
  // Each lone or misordered surrogate becomes U+FFFD (EF BF BD) and makes the call return false,
  // while the units around it are still converted.
  const Utf16Case cases[] = {
      {"ascii", {'A', 'b'}, "Ab", true},
      {"two and three bytes", {0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC", true},
      {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
      {"lone high surrogate at end", {'a', 0xD83D}, "a\xEF\xBF\xBD", false},
      {"lone low surrogate",
       {0xDE00, 'b'},
       "\xEF\xBF\xBD"
       "b",
       false},
      {"high followed by non-surrogate", {0xD83D, 'x'}, "\xEF\xBF\xBDx", false},
      {"empty", {}, "", true},
  };
  for (const auto& c : cases) {
    CZvString out("stale");
    EXPECT_EQ(
        CZvString::convertUTF16ToUTF8(c.utf16.data(), static_cast<uint32_t>(c.utf16.size()), out),
        c.valid)
        << c.name;
    EXPECT_EQ(out, c.utf8) << c.name;
  }
  CZvString out;
  // A null source with a nonzero count returns false.
  EXPECT_FALSE(CZvString::convertUTF16ToUTF8(nullptr, 3, out));
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::vector<uint16_t> utf16;
  bool valid;
};

TEST(CZvStringTest, ConvertsUtf8ToUtf16) {
  // Each byte of an overlong, surrogate or out-of-range sequence gets its own U+FFFD, two, three
  // or four of them, while a truncated sequence gives one and does not swallow a following ASCII
  // byte.
  const Utf8Case cases[] = {
      {"ascii", "Ab", {'A', 'b'}, true},
      {"euro", "\xE2\x82\xAC", {0x20AC}, true},
      {"four bytes", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, true},
      {"stray continuation",
       "a\x80"
       "b",
       {'a', 0xFFFD, 'b'},
       false},
      {"truncated at end", "a\xE2\x82", {'a', 0xFFFD}, false},
      {"truncated before ascii", "\xE2\x82z", {0xFFFD, 'z'}, false},
      {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}, false},
      {"overlong three byte", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"byte FF", "\xFF", {0xFFFD}, false},
      {"embedded NUL kept", std::string("a\0b", 3), {'a', 0, 'b'}, true},
  };
  for (const auto& c : cases) {
    // out starts as {1, 2, 3}, so the rows show that conversion replaces the vector instead of
    // appending to it.
    std::vector<uint16_t> out = {1, 2, 3};
    EXPECT_EQ(CZvString::convertUTF8ToUTF16(CZvString(c.utf8), out), c.valid) << c.name;
    EXPECT_EQ(out, c.utf16) << c.name;
  }
}

TEST(CZvStringTest, Converts8859_15Specials) {
  // The eight bytes where ISO 8859-15 differs from Latin-1 map to other characters, such as A4 to
  // the euro sign; other bytes keep their Latin-1 code point, such as E9.
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},         {0xA4, "\xE2\x82\xAC"}, {0xA6, "\xC5\xA0"}, {0xA8, "\xC5\xA1"},
      {0xB4, "\xC5\xBD"}, {0xB8, "\xC5\xBE"},     {0xBC, "\xC5\x92"}, {0xBD, "\xC5\x93"},
      {0xBE, "\xC5\xB8"}, {0xA3, "\xC2\xA3"},     {0xE9, "\xC3\xA9"}, {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZvConvertFrom8859_15(&c.byte, 1), c.utf8) << int(c.byte);
  }
  // A null source yields an empty string.
  EXPECT_EQ(ZvConvertFrom8859_15(nullptr, 5), "");
}

TEST(CZvVersionTest, OrdersNumerically) {
  // Components compare as numbers, so 2 comes before 10.
  EXPECT_LT(CZvVersion(4, 2, 0), CZvVersion(4, 10, 0));
  EXPECT_EQ(CZvVersion(1, 0, 0), CZvVersion(1, 0, 0));
  EXPECT_GT(CZvVersion(2, 0, 0), CZvVersion(1, 99, 99));
  EXPECT_EQ(CZvVersion(4, 5, 0).toString(), "4.5.0");
}

}  // namespace
