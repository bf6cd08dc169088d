#include "memgauge/pattern_cost.h"

#include <ctype.h>
#include <stdlib.h>

namespace zv_memgauge {
namespace {

constexpr size_t kSaturated = kMaxPatternNodes + 1;
// An anchor ("^", "$") inside a group weighs this much: the compiler's
// closure work explodes when copies of a group holding an anchor can match
// the empty text ("A((($((())+)+)+)+)+)+", 135 elements by the plain count,
// compiles for minutes), so a group with an anchor may be repeated by "+" or
// an interval about twice, nested, before the pattern is refused. Anchors
// outside groups, where monitor patterns have them, count as one.
constexpr size_t kAnchorInGroup = kMaxPatternNodes / 5;
// An empty alternative inside a group ("(a|)", "()", "(||x)") weighs the
// same, for the same reason: it lets the group match the empty text, and
// "((((()+)||||x||||)+)+)+" with a few dozen of them (found by the fuzzer,
// 78 elements by the plain count) compiles for over a second.
constexpr size_t kEmptyInGroup = kAnchorInGroup;
// And so does a repetition that lets its element match the empty text
// ("*", "?", "{0,n}") inside a group or stacked on another repetition:
// "((((o+)*+))+???...???)++)+" and ")+*+)+)*)+???...???" with a few dozen
// stacked "?" (found by the fuzzer) compile for over a second too.
constexpr size_t kOptionalInGroup = kAnchorInGroup;

size_t add(size_t a, size_t b) { return a + b > kSaturated ? kSaturated : a + b; }
size_t multiply(size_t a, size_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

// Walks one pattern; groups recurse. The depth is bounded by the pattern's
// length (252 characters), so the recursion is too.
class Walker {
 public:
  explicit Walker(const char* pattern) : mText(pattern) {}

  // The whole pattern; a stray ")" does not hide what follows it.
  size_t all() {
    size_t total = alternatives();
    while (*mText == ')') {
      ++mText;
      total = add(total, alternatives());
    }
    return total;
  }

 private:
  // Elements of the alternatives up to the closing parenthesis or the end.
  size_t alternatives() {
    size_t total = 0;
    for (;;) {
      const size_t elements = branch();
      total = add(total, elements == 0 && mDepth > 0 ? kEmptyInGroup : elements);
      if (*mText != '|') return total;
      ++mText;
    }
  }

  size_t branch() {
    size_t total = 0;
    while (*mText != '\0' && *mText != '|' && *mText != ')') {
      size_t element = atom();
      element = repetitions(element);
      total = add(total, element);
    }
    return total;
  }

  size_t atom() {
    const char c = *mText++;
    if (c == '\\') {
      if (*mText != '\0') ++mText;
    } else if (c == '[') {
      skipBracket();
    } else if (c == '(') {
      ++mDepth;
      const size_t inner = alternatives();
      --mDepth;
      if (*mText == ')') ++mText;
      return add(inner, 1);
    } else if ((c == '^' || c == '$') && mDepth > 0) {
      return kAnchorInGroup;
    }
    return 1;
  }

  // After "[": to the character after the closing "]", where a "]" right at
  // the start (or after "^") is a member, and "[:", "[=", "[." open classes.
  void skipBracket() {
    if (*mText == '^') ++mText;
    if (*mText == ']') ++mText;
    while (*mText != '\0' && *mText != ']') {
      if (mText[0] == '[' && (mText[1] == ':' || mText[1] == '=' || mText[1] == '.')) {
        const char kind = mText[1];
        mText += 2;
        while (*mText != '\0' && !(mText[0] == kind && mText[1] == ']')) ++mText;
        if (*mText != '\0') mText += 2;
      } else {
        ++mText;
      }
    }
    if (*mText == ']') ++mText;
  }

  // Applies every repetition operator that follows an element of `size`.
  size_t repetitions(size_t size) {
    for (bool stacked = false;; stacked = true) {
      size_t copies;
      bool optional = false;
      if (*mText == '*' || *mText == '?') {
        copies = 1;
        optional = true;
        ++mText;
      } else if (*mText == '+') {
        copies = 2;
        ++mText;
      } else if (*mText == '{' && interval(&copies, &optional)) {
      } else {
        return size;
      }
      size =
          add(multiply(size, copies), optional && (mDepth > 0 || stacked) ? kOptionalInGroup : 1);
    }
  }

  // "{m}", "{m,}" or "{m,n}": the number of copies compiled, and whether
  // the element may be left out (m is 0); false (and nothing consumed) when
  // the brace does not open an interval.
  bool interval(size_t* copies, bool* optional) {
    const char* p = mText + 1;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    const size_t low = number(&p);
    size_t high = low;
    bool open = false;
    if (*p == ',') {
      ++p;
      if (isdigit(static_cast<unsigned char>(*p))) {
        high = number(&p);
      } else {
        open = true;
      }
    }
    if (*p != '}') return false;
    mText = p + 1;
    *optional = low == 0;
    const size_t most = high > low ? high : low;
    *copies = open ? add(low, 1) : (most > 0 ? most : 1);
    return true;
  }

  static size_t number(const char** p) {
    size_t value = 0;
    while (isdigit(static_cast<unsigned char>(**p))) {
      value = add(multiply(value, 10), static_cast<size_t>(**p - '0'));
      ++*p;
    }
    return value;
  }

  const char* mText;
  size_t mDepth = 0;  // open groups around the current element
};

}  // namespace

size_t expandedPatternSize(const char* pattern) {
  if (pattern == nullptr) return 0;
  return Walker(pattern).all();
}

}  // namespace zv_memgauge
