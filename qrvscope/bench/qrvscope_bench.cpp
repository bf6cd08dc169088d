// Costs of the middleware's per-message hooks: the trace-flag query with no
// filters, 10 and 1,000 filters, on one and two threads; counting one
// message; writing one record to a file device. Peer in the same run: a
// disabled trace point of the base library (a scope whose level is off).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/basalt/zv_trace.h"
#include "qrvscope/multicore_console.h"
#include "qrvscope/qrv_statistics_counter.h"
#include "qrvscope/qrv_trace_flags.h"

using namespace ZvDebug;

namespace {

constexpr const char* kService = "MOSTSubSystem.DSYSMOSTServer";
constexpr uint32_t kRequest = 5;

CZvTraceScopeDef gDisabled("qrvscope_bench", "disabled");

// Filters for other services, plus one for the queried service when there
// are any.
void installFilters(int count) {
  resetQRVFiltersForTest();
  for (int i = 1; i < count; ++i) {
    addQRVFilter(CZvString::formatted("Role%d.Service%d", i, i), QRV_ID_REQUESTS, QRV_FLAG_INPUT);
  }
  if (count > 0) addQRVFilter(kService, QRV_ID_REQUESTS, QRV_FLAG_INPUT | QRV_FLAG_OUTPUT);
}

void BM_PeerDisabledTracepoint(benchmark::State& state) {
  ZvTrace::setLevel("qrvscope_bench_disabled", ZvTraceLevel::Off);
  CZvTraceScope scope(gDisabled);
  for (auto _ : state) scope.sendFormattedMessage("message %u", kRequest);
}
BENCHMARK(BM_PeerDisabledTracepoint)->Threads(1)->Threads(2);

void BM_TraceFlags(benchmark::State& state) {
  if (state.thread_index() == 0) {
    installFilters(static_cast<int>(state.range(0)));
    getQRVTraceFlags(kService, kRequest);  // loads
  }
  uint32_t request = kRequest;
  for (auto _ : state) {
    benchmark::DoNotOptimize(getQRVTraceFlags(kService, request));
    request = (request + 1) & 0xFF;  // requests only, so the answer is the same
  }
  if (state.thread_index() == 0) state.counters["filters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TraceFlags)->Arg(0)->Arg(10)->Arg(1000)->Threads(1)->Threads(2);

// The four keys of a query all exist: exact, "role.*", "*.service", "*.*".
void BM_TraceFlagsAllFourKeys(benchmark::State& state) {
  if (state.thread_index() == 0) {
    installFilters(10);
    addQRVFilter("MOSTSubSystem.*", QRV_ID_RESPONSES, QRV_FLAG_INPUT);
    addQRVFilter("*.DSYSMOSTServer", QRV_ID_ATTRIBUTES, QRV_FLAG_INPUT);
    addQRVFilter("*.*", QRV_ID_ALL, QRV_FLAG_STATISTICS);
  }
  for (auto _ : state) benchmark::DoNotOptimize(getQRVTraceFlags(kService, kRequest));
}
BENCHMARK(BM_TraceFlagsAllFourKeys)->Threads(1)->Threads(2);

void BM_TraceFlagsUnfilteredService(benchmark::State& state) {
  if (state.thread_index() == 0) installFilters(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(getQRVTraceFlags("Other.Service", kRequest));
}
BENCHMARK(BM_TraceFlagsUnfilteredService)->Arg(10)->Arg(1000)->Threads(1)->Threads(2);

void BM_CountOneMessage(benchmark::State& state) {
  installFilters(10);
  addQRVFilter(kService, QRV_ID_REQUESTS, QRV_FLAG_STATISTICS);
  CQRVStatisticsCounter& counter = CQRVStatisticsCounter::getInstance();
  counter.deactivateForTest();
  counter.activate(nullptr);
  const SQRVInterfaceInformation information{kService, 4, 5};
  const SPartyID client{3, 100};
  const SPartyID server{0, 100};
  for (auto _ : state) counter.count(client, server, kRequest, 40, &information);
  counter.deactivateForTest();
}
BENCHMARK(BM_CountOneMessage);

// One message the way the middleware writes it: a console opened for the
// message and one record with its payload.
void BM_WriteRecordToFile(benchmark::State& state) {
  char folder[] = "/tmp/qrvbenchXXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temp folder");
    return;
  }
  const std::string device = std::string(folder) + "/navi";
  ::mkdir(device.c_str(), 0755);
  ::close(::open((device + "/M").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                 0644));  // the writer only opens it
  setenv("MULTICORE_PATH", folder, 1);
  CMulticoreConsole::resetProcessStateForTest();
  installFilters(10);
  addQRVFilter(kService, QRV_ID_REQUESTS, QRV_FLAG_OUTPUT | QRV_FLAG_PAYLOAD);
  uint8_t payload[40] = {};
  iovec piece{payload, sizeof(payload)};
  for (auto _ : state) {
    CMulticoreConsole console;
    console.open(kService, 256, 1, kRequest, false);
    console.writev(&piece, 1, true);
  }
  state.SetItemsProcessed(state.iterations());
  CMulticoreConsole::resetProcessStateForTest();
  std::remove((device + "/M").c_str());
  ::rmdir(device.c_str());
  ::rmdir(folder);
}
BENCHMARK(BM_WriteRecordToFile);

}  // namespace

BENCHMARK_MAIN();
