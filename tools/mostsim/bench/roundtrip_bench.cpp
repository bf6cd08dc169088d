// FktIDs round trips per second between processes: a controller here, the
// simulated server and the demo FBlock application as their own processes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"

namespace {

constexpr uint16_t kKey = 0x2201;

// Forks; the child runs path with path itself as argv[0] and a null-terminated list, and exits 127
// if execv returns, while the parent gets the child's pid.
pid_t spawn(const char* path, std::vector<const char*> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    args.insert(args.begin(), path);
    args.push_back(nullptr);
    execv(path, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  return pid;
}

// Registers as device controller of kKey, so the FBlock's reports reach this client; each report
// is counted and stops the loop.
class Controller : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  Controller() : CZvMOSTClientImpl("MOSTSubSystem") {
    getLogDevAdmin().setReportSink(this);
    sendLogDevRegistration(kKey, true);
  }
  ~Controller() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData&) override {
    ++reports;
    // Quitting makes the run() in the timed loop return once the answer is in.
    CZvEventLoop::current().quit();
  }
  void informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) override {
    CZvMOSTClientImpl::informationConnect(devices);
    connected = true;
  }
  uint64_t reports = 0;
  bool connected = false;
};

void BM_FktIDsRoundTripAcrossProcesses(benchmark::State& state) {
  // A namespace of its own per process keeps this server and FBlock apart from those of any other
  // run.
  const std::string ns = "mostsim-bench-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {});
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  {
    Controller controller;
    // Generous: under callgrind on a loaded machine start-up takes long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 2 ms until the connect information arrives or 60 s pass; runUntilIdle alone
    // would not wait for the other processes.
    while (!controller.connected && std::chrono::steady_clock::now() < deadline) {
      CZvEventLoop::current().runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!controller.connected) {
      state.SkipWithError("the FBlock did not come up");
    } else {
      DSYSMOSTTypes::MessageType get;
      get.header.fblockID = kKey >> 8;
      get.header.instID = kKey & 0xFF;
      get.header.functionID = ZvMOSTTypes::FKTID_FKTIDS;
      get.header.opType = ZvMOSTTypes::OPTYPE_GET;
      std::vector<double> micros;
      // Room for 1,048,576 samples, so push_back does not reallocate inside the timed loop until
      // then.
      micros.reserve(1 << 20);
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t before = controller.reports;
        controller.requestServerProcessMessage(get, false);
        while (controller.reports == before) CZvEventLoop::current().run();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
      }
      std::sort(micros.begin(), micros.end());
      if (!micros.empty()) {
        // The upper middle: 10 samples give index 5.
        state.counters["median_us"] = micros[micros.size() / 2];
        // The index is clamped so it stays in range: 50 samples give 49 and 1 sample gives 0.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
      }
      // With one round trip per iteration, items per second is round trips per second.
      state.SetItemsProcessed(state.iterations());
    }
  }
  // Lets the destroyed controller's pending events go out before the children are stopped.
  CZvEventLoop::current().runUntilIdle();
  for (pid_t pid : {fblock, server}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // ZV_BENCH_ITERATIONS=N runs exactly N round trips, so that two runs under
  // an instruction counter give the cost of one by difference
  // (scripts/count-roundtrip.sh).
  auto* bench = benchmark::RegisterBenchmark("BM_FktIDsRoundTripAcrossProcesses",
                                             BM_FktIDsRoundTripAcrossProcesses)
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);
  const char* fixed = getenv("ZV_BENCH_ITERATIONS");
  // A missing, non-numeric or non-positive value gives 0 and falls back to a minimum run time of 2
  // s.
  const long iterations = fixed != nullptr ? strtol(fixed, nullptr, 10) : 0;
  if (iterations > 0) {
    bench->Iterations(iterations);
  } else {
    bench->MinTime(2.0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
