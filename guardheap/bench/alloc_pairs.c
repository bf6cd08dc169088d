/* malloc/free pairs in a process of their own, so that an allocator can be
 * put in front of the C library with LD_PRELOAD (this one, Electric Fence,
 * DUMA) and compared with the C library alone.
 *
 *   alloc_pairs [count] [size]   prints "<nanoseconds per pair>"
 *
 * The time is the thread's processor time: on a shared machine, time spent
 * preempted would swamp a pair's few nanoseconds.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char** argv) {
  long count = argc > 1 ? atol(argv[1]) : 1000000;
  size_t size = argc > 2 ? (size_t)atol(argv[2]) : 64;
  if (count <= 0) return 2;
  /* Warm up: settings read, first pool set up. */
  for (int i = 0; i < 1000; ++i) free(malloc(size));
  /* volatile: the compiler may not pair the calls away. */
  void* volatile block;
  double start = nowNs();
  for (long i = 0; i < count; ++i) {
    block = malloc(size);
    free(block);
  }
  double elapsed = nowNs() - start;
  printf("%.2f\n", elapsed / (double)count);
  return 0;
}
