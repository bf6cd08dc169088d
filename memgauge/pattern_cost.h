// How large a POSIX extended regular expression grows when the C library
// compiles it. Repetitions are compiled by copying the repeated part: "x+" is
// "x" and "x*", "x{3,5}" five copies of x, and nested repetitions multiply,
// so a pattern of a few dozen characters such as "((((a+)+)+)+...)" asks the
// compiler for millions of nodes and can take the host process down with it.
// Monitor patterns come from the host, so they are measured before compiling.
#ifndef MEMGAUGE_PATTERN_COST_H
#define MEMGAUGE_PATTERN_COST_H

#include <stddef.h>

namespace zv_memgauge {

// Patterns whose expanded size stays at or under this are compiled. The
// compiler's work grows with the square of the size where repeated parts can
// match the empty text ("(()+)+" nested ten deep takes seconds and a
// gigabyte), so the bound is low: at it, the worst pattern compiles in about
// a tenth of a second. Monitor patterns (names, numbers, "x{1,255}") stay far
// below it.
constexpr size_t kMaxPatternNodes = 1000;

// The number of pattern elements after every repetition is expanded, as an
// upper estimate; saturates at kMaxPatternNodes + 1. Malformed patterns are
// measured as far as they can be (the compiler refuses them anyway).
size_t expandedPatternSize(const char* pattern);

}  // namespace zv_memgauge

#endif  // MEMGAUGE_PATTERN_COST_H
