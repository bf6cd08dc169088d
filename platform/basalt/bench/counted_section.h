// Instruction counts of a benchmark's measured part, free of its set-up.
//
// Run under `valgrind --tool=callgrind --collect-atstart=no`, callgrind
// collects only while a CZvCountedSection lives; with ZV_BENCH_ITERATIONS=N
// each benchmark that applies ZvFixedIterations runs exactly N iterations, so
// the total divided by N is the cost of one (scripts/count-scaling.sh). On a
// shared machine this holds where timings do not. Outside callgrind a
// section costs a few instructions.
#ifndef PLATFORM_BASALT_BENCH_COUNTED_SECTION_H
#define PLATFORM_BASALT_BENCH_COUNTED_SECTION_H

#include <benchmark/benchmark.h>

#include <cstdlib>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ZV_TOGGLE_COUNTING() CALLGRIND_TOGGLE_COLLECT
// A line in the tool's log between traced accesses (lackey --trace-mem),
// so that a script can cut the trace into the work of one message each.
#define ZV_MARK_COUNTED() VALGRIND_PRINTF("zv-counted-mark\n")
#endif
#endif
#ifndef ZV_TOGGLE_COUNTING
#define ZV_TOGGLE_COUNTING() \
  do {                       \
  } while (0)
#define ZV_MARK_COUNTED() \
  do {                    \
  } while (0)
#endif

class CZvCountedSection {
 public:
  CZvCountedSection() { ZV_TOGGLE_COUNTING(); }
  ~CZvCountedSection() { ZV_TOGGLE_COUNTING(); }
  CZvCountedSection(const CZvCountedSection&) = delete;
  CZvCountedSection& operator=(const CZvCountedSection&) = delete;
};

// For ->Apply(ZvFixedIterations): ZV_BENCH_ITERATIONS=N fixes the number of
// iterations, so that a count can be divided by it.
inline void ZvFixedIterations(benchmark::internal::Benchmark* bench) {
  const char* fixed = std::getenv("ZV_BENCH_ITERATIONS");
  const long iterations = fixed != nullptr ? std::strtol(fixed, nullptr, 10) : 0;
  if (iterations > 0) bench->Iterations(iterations);
}

#endif  // PLATFORM_BASALT_BENCH_COUNTED_SECTION_H
