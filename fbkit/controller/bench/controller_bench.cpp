// Controller-side hot paths.
//
// BM_SendToStatusEvent/InProcess: a property's send(Get), the Status coming
// back through the client's informationProcessMessage, the logical device,
// the property and the event system, to onStatus of its handler.
// BM_SendToStatusEvent/AcrossProcesses: the same against the demo FBlock
// application through the simulated MOST server, both their own processes.
// Both report the median and 99th percentile of single round trips.
//
// BM_StatusToShadow/functions:N: a Status for one of N shadow properties of
// one logical device, handed in and delivered to its handler.
// BM_SuperviseWithWaiting/N: one more Get (its repeat and Status timers
// start) and its Status (they stop) while N other properties wait for
// answers; the cost must not grow with N in proportion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/bench/counted_section.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/qrvi/service_broker.h"

namespace {

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;

class Volume : public CZvLogFuncPropSingle {
 public:
  explicit Volume(const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig(),
                  uint16_t id = kVolume)
      : CZvLogFuncPropSingle(config) {
    setFunctionID(id);
    setAvailableOPTypes(kGetMask | kSetMask | kStatusMask);
    mStatusParams.addParameter(&status);
  }
  CZvParaNumber status{uint8_t{0}};
};

class CountingHandler : public CZvLogFuncHandler {
 public:
  using CZvLogFuncHandler::CZvLogFuncHandler;
  void onStatus(const CZvLogDevInfoEvent&) override {
    ++statuses;
    if (quitOnStatus) CZvEventLoop::current().quit();
  }
  uint64_t statuses = 0;
  bool quitOnStatus = false;
};

void reportPercentiles(benchmark::State& state, std::vector<double>& ns) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_us"] = ns[ns.size() / 2] / 1000.0;
  state.counters["p99_us"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1000.0;
}

// The Status answer to a Get this client just sent, as the server hands it in.
DSYSMOSTTypes::MessageType statusFor(const DSYSMOSTTypes::MessageType& get) {
  DSYSMOSTTypes::MessageType status = get;
  status.header.sourceAddress = get.header.targetAddress;
  status.header.targetAddress = get.header.sourceAddress;
  status.header.opType = ZvMOSTTypes::OPTYPE_STATUS;
  const uint8_t value = 7;
  status.data = CZvBuffer(&value, 1);
  status.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  return status;
}

void BM_SendToStatusEvent_InProcess(benchmark::State& state) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(1, 0x0100);
  CZvMOSTAdapter adapter(&client);
  CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, nullptr, &client);
  Volume volume;
  dev.addFunction(&volume);
  CountingHandler handler(volume, adapter);
  client.getLogDevAdmin().addLogDev(kKey, &dev);
  client.informationConnect({{0x0200, kKey}});
  std::vector<double> ns;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    client.sent.clear();
    volume.send(ZvMOSTTypes::OPTYPE_GET);
    client.informationProcessMessage(statusFor(client.sent.back()));
    CZvEventLoop::current().runUntilIdle();
    ns.push_back(
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
  }
  if (handler.statuses != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("Status lost");
  reportPercentiles(state, ns);
}
BENCHMARK(BM_SendToStatusEvent_InProcess);

// A Status for the last of N shadow properties of one logical device, from
// the client's informationProcessMessage to onStatus of its handler: the
// cost must not grow with the functions a controller shadows.
void BM_StatusToShadow(benchmark::State& state) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(1, 0x0100);
  CZvMOSTAdapter adapter(&client);
  CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, nullptr, &client);
  // Function IDs have twelve bits: 4000 from 0x020 end at 0xFBF.
  std::vector<std::unique_ptr<Volume>> shadows;
  for (int64_t i = 0; i < state.range(0); ++i) {
    shadows.push_back(
        std::make_unique<Volume>(CZvLogFuncBaseConfig(), static_cast<uint16_t>(0x020 + i)));
    dev.addFunction(shadows.back().get());
  }
  CountingHandler handler(*shadows.back(), adapter);
  client.getLogDevAdmin().addLogDev(kKey, &dev);
  client.informationConnect({{0x0200, kKey}});
  client.sent.clear();
  shadows.back()->send(ZvMOSTTypes::OPTYPE_GET);
  const DSYSMOSTTypes::MessageType status = statusFor(client.sent.back());
  {
    CZvCountedSection counted;
    for (auto _ : state) {
      client.informationProcessMessage(status);
      CZvEventLoop::current().runUntilIdle();
    }
  }
  if (handler.statuses != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("Status lost");
}
BENCHMARK(BM_StatusToShadow)->ArgName("functions")->Arg(10)->Arg(4000)->Apply(ZvFixedIterations);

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

void BM_SendToStatusEvent_AcrossProcesses(benchmark::State& state) {
  const std::string ns = "ctrl-bench-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {});
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  {
    CZvMOSTClientImpl client("MOSTSubSystem");
    CZvMOSTAdapter adapter(&client);
    CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, nullptr, &client);
    Volume volume;
    dev.addFunction(&volume);
    CountingHandler handler(volume, adapter);
    handler.quitOnStatus = true;
    client.getLogDevAdmin().addLogDev(kKey, &dev);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dev.isConnected() && std::chrono::steady_clock::now() < deadline) {
      CZvEventLoop::current().runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<double> times;
    if (!dev.isConnected()) {
      state.SkipWithError("the FBlock did not come up");
    } else {
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t before = handler.statuses;
        volume.send(ZvMOSTTypes::OPTYPE_GET);
        while (handler.statuses == before) CZvEventLoop::current().run();
        times.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count());
      }
      reportPercentiles(state, times);
    }
  }
  for (pid_t pid : {fblock, server}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_SendToStatusEvent_AcrossProcesses)->UseRealTime();

void BM_SuperviseWithWaiting(benchmark::State& state) {
  ZvTestClock::enable();  // nothing fires while the benchmark runs
  {
    CZvCapturingMOSTClient client;
    client.responseMOSTClient(1, 0x0100);
    CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, nullptr, &client);
    client.getLogDevAdmin().addLogDev(kKey, &dev);
    client.informationConnect({{0x0200, kKey}});
    CZvLogFuncBaseConfig config;
    config.getTimeout = 1000;
    config.getTryMax = 4;
    config.statusTimeout = 5000;
    std::vector<std::unique_ptr<Volume>> waiting;
    for (int64_t i = 0; i < state.range(0); ++i) {
      waiting.push_back(
          std::make_unique<Volume>(config, static_cast<uint16_t>(0x100 + (i % 0xE00))));
      CZvByteStream none;
      waiting.back()->getTimerHandling()->handleSend(ZvMOSTTypes::OPTYPE_GET, none);
    }
    Volume probe(config);
    CZvMOSTLogDevTimerHandling& timing = *probe.getTimerHandling();
    const CZvByteStream none;
    const CZvLogDevInfoData status(CZvLogDevInfoData::REASON_STATUS);
    for (auto _ : state) {
      timing.handleSend(ZvMOSTTypes::OPTYPE_GET, none);
      timing.handleSendEvent(status);
    }
    state.SetItemsProcessed(state.iterations());
  }
  ZvTestClock::disable();
}
BENCHMARK(BM_SuperviseWithWaiting)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
