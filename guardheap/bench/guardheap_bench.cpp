// malloc/free pairs through the guard-page allocator, against the C
// library's own allocator in the same process.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "guardheap/settings.h"

extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* pointer);
}

namespace {

// Sets the allocator's settings for one benchmark and restores them after.
class SettingsScope {
 public:
  SettingsScope(int side, int threshold)
      : side_(CHECK_MEM_BARRIER_SIDE), threshold_(CHECK_MEM_BARRIER_SIZE) {
    CHECK_MEM_BARRIER_SIZE = threshold;
    CHECK_MEM_BARRIER_SIDE = side;
  }
  ~SettingsScope() {
    CHECK_MEM_BARRIER_SIDE = side_;
    CHECK_MEM_BARRIER_SIZE = threshold_;
  }

 private:
  int side_;
  int threshold_;
};

void BM_CLibraryMallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* block = __libc_malloc(size);
    benchmark::DoNotOptimize(block);
    __libc_free(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CLibraryMallocFree)->Arg(32)->Arg(64);

// Pairs through this allocator. Arguments: block size, side (0 below,
// 1 above, -1 nothing guarded) and threshold. Side 1 with a threshold above
// the block size measures small blocks that stay plain while the guard is on.
void BM_GuardheapMallocFree(benchmark::State& state) {
  free(malloc(1));  // Reads the environment before the settings are changed.
  SettingsScope settings(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* block = malloc(size);
    benchmark::DoNotOptimize(block);
    free(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuardheapMallocFree)
    ->ArgNames({"size", "side", "threshold"})
    ->Args({32, -1, 0})  // unguarded
    ->Args({64, -1, 0})
    ->Args({32, 1, 4096})  // under the threshold
    ->Args({64, 1, 4096})
    ->Args({4096, 1, 4096})   // guarded, guard above
    ->Args({4096, 0, 4096});  // guarded, guard below

// The least a guarded block of 4096 bytes costs: a mapping of three pages
// (the block's two, as the header needs room before it, and the guard),
// one write to fault the header's page in, the guard's protection and the
// unmapping. Guarded pairs above are compared with this.
void BM_MapProtectUnmapFloor(benchmark::State& state) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = 3 * page;
  for (auto _ : state) {
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char* bytes = static_cast<unsigned char*>(mapping);
    uint64_t header = length;
    memcpy(bytes + 2 * page - 16, &header, sizeof header);
    mprotect(bytes + 2 * page, page, PROT_NONE);
    benchmark::DoNotOptimize(mapping);
    munmap(mapping, length);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapProtectUnmapFloor);

}  // namespace

BENCHMARK_MAIN();
