#include "memgauge/pattern_cost.h"

#include <regex.h>

#include <string>

#include "gtest/gtest.h"

namespace {

using zv_memgauge::expandedPatternSize;
using zv_memgauge::kMaxPatternNodes;

std::string nestedPlus(int depth) {
  return std::string(static_cast<size_t>(depth), '(') + "a" + [&] {
    std::string closing;
    for (int i = 0; i < depth; ++i) closing += ")+";
    return closing;
  }();
}

TEST(PatternCostTest, CountsElementsAfterRepetitionsAreExpanded) {
  const struct {
    std::string pattern;
    size_t nodes;
  } cases[] = {
      {"", 0},         {"abc", 3},          {"a|b", 2},
      {"\\(", 1},                            // an escaped parenthesis is one character
      {"[](|+]", 1},                         // specials inside a bracket are members
      {"[^]a]b", 2},   {"[[:digit:]]+", 3},  // "x+" compiles as "x" and "x*"
      {"a*", 2},       {"a{3}", 4},         {"a{2,5}", 6},
      {"a{4,}", 6},    {"a{x}", 4},  // no interval: "{", "x", "}" are characters
      {"(ab){3}", 10}, {"((a+)+)+", 21},    {"a)b", 2},  // a stray ")" hides nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(expandedPatternSize(c.pattern.c_str()), c.nodes) << c.pattern;
}

// Every pattern the estimate lets through compiles without exhausting
// memory; the explosive ones are caught long before the compiler sees them.
TEST(PatternCostTest, ExplosiveRepetitionsSaturateAndOrdinaryPatternsPass) {
  EXPECT_EQ(expandedPatternSize(nestedPlus(60).c_str()), kMaxPatternNodes + 1);
  EXPECT_EQ(expandedPatternSize("((a{1000}){1000}){1000}"), kMaxPatternNodes + 1);
  EXPECT_EQ(expandedPatternSize("a{99999999999999999999999}"), kMaxPatternNodes + 1);
  EXPECT_GT(expandedPatternSize(nestedPlus(14).c_str()), kMaxPatternNodes);
  // Few elements, but an anchor copied by nested "+": minutes of compiling.
  EXPECT_EQ(expandedPatternSize("A((($((())+)+)+)+)+)+"), kMaxPatternNodes + 1);
  // The same with empty alternatives or stacked optional repetitions, which
  // let a group match the empty text: few elements, over a second each.
  const std::string stackedOptionals = "((((((o+)*+))+)+" + std::string(35, '?') + ")++)+)+";
  for (const std::string& nullable :
       {std::string("((((()+)||||||||||||||||||||||x||||||||||||||||||)+)+)+)+)+"),
        stackedOptionals,
        ")+*+)*)+" + std::string(49, '?') + "++*+)+)*)+" + std::string(49, '?')}) {
    EXPECT_EQ(expandedPatternSize(nullable.c_str()), kMaxPatternNodes + 1) << nullable;
  }

  for (const char* ordinary :
       {"^[0-9]{1,3}(\\.[0-9]{1,3}){3}$", "^(free|idle) (lt|le|gt|ge|eq|ne) [0-9]+$",
        "([a-z]+_)*[a-z]+\\.so(\\.[0-9]+)*", "x{1,255}", "(^free|idle$)", "(kB|)+", "(a*b)+"}) {
    EXPECT_LE(expandedPatternSize(ordinary), kMaxPatternNodes) << ordinary;
    regex_t compiled;
    ASSERT_EQ(regcomp(&compiled, ordinary, REG_EXTENDED | REG_NOSUB), 0) << ordinary;
    regfree(&compiled);
  }
}

}  // namespace
