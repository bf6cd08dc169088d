// Routing of a command and its answer in the simulated server's core, with
// no monitor attached (the normal case), with a monitor whose filter lets
// nothing through, and with one that prints every line (to /dev/null) in
// the spy format, decoded or as JSON, or writes a capture (to /dev/null).
// Then how the core's cost grows with the network: the same command and
// answer among 2, 100 and 1000 clients that each hold an FBlock and
// control another, and the registration of the last of them.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "platform/basalt/bench/counted_section.h"
#include "tools/mostsim/pcapng_writer.h"
#include "tools/mostsim/sim_monitor.h"
#include "tools/mostsim/sim_network.h"

namespace {

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kFunction = 0x400;
constexpr uint8_t kOtherFBlockID = 0x31;

class NullOutput : public ISimOutput {
 public:
  void sendProcessMessage(uint32_t, const DSYSMOSTTypes::MessageType& msg) override {
    benchmark::DoNotOptimize(msg.header.functionID);
  }
  void sendActivate(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendDeactivate(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendConnect(uint32_t, const DSYSMOSTServer::DeviceInfoVector&) override {}
  void sendDisconnect(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendCleanUp(uint32_t, DSYSMOSTServer::CleanUpRequest, uint16_t, uint16_t) override {}
  void publishRegistry(const DSYSMOSTTypes::Registry&) override {}
};

enum class Tap { kNone, kFilteredOut, kPrintingRaw, kPrintingText, kPrintingJson, kCapturing };

EZvOutputFormat formatOf(Tap tap) {
  if (tap == Tap::kPrintingText) return EZvOutputFormat::kText;
  if (tap == Tap::kPrintingJson) return EZvOutputFormat::kJson;
  return EZvOutputFormat::kRaw;
}

void BM_RouteCommandAndAnswer(benchmark::State& state) {
  const Tap tap = static_cast<Tap>(state.range(0));
  NullOutput output;
  CZvSimNetwork net(SZvSimConfig(), output);
  const uint32_t owner = net.addClient("owner");
  const uint32_t controller = net.addClient("controller");
  net.registerDevices(owner, {kKey});
  FILE* devNull = std::fopen("/dev/null", "w");
  CZvSimMonitor monitor(tap == Tap::kCapturing ? nullptr : devNull, formatOf(tap));
  monitor.setNetwork(&net);
  CZvPcapngWriter capture;
  if (tap == Tap::kCapturing && capture.open("/dev/null", "bench")) monitor.setCapture(&capture);
  if (tap == Tap::kFilteredOut) monitor.addFBlockID(kOtherFBlockID);
  if (tap != Tap::kNone) net.setTap(&monitor);

  DSYSMOSTTypes::MessageType command;
  command.header.fblockID = kKey >> 8;
  command.header.instID = kKey & 0xFF;
  command.header.functionID = kFunction;
  command.header.opType = ZvMOSTTypes::OPTYPE_GET;
  DSYSMOSTTypes::MessageType answer = command;
  answer.header.opType = ZvMOSTTypes::OPTYPE_STATUS;
  answer.header.routingAddress = controller;
  const uint8_t volume = 20;
  answer.data = CZvBuffer(&volume, 1);
  for (auto _ : state) {
    net.processMessage(controller, command);
    net.processMessage(owner, answer);
  }
  net.setTap(nullptr);
  std::fclose(devNull);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_RouteCommandAndAnswer)
    ->ArgName("tap")
    ->Arg(static_cast<int>(Tap::kNone))
    ->Arg(static_cast<int>(Tap::kFilteredOut))
    ->Arg(static_cast<int>(Tap::kPrintingRaw))
    ->Arg(static_cast<int>(Tap::kPrintingText))
    ->Arg(static_cast<int>(Tap::kPrintingJson))
    ->Arg(static_cast<int>(Tap::kCapturing));

// Every client owns an FBlock of its own and controls the FBlock of the
// client before it, so that owner and controller lookups both see them all.
void populate(CZvSimNetwork& net, int clients) {
  for (int i = 1; i <= clients; ++i) {
    const uint32_t id = net.addClient("filler");
    net.registerDevices(id, {static_cast<uint16_t>(0x4000 + i)});
    net.registerDevCtrls(id, {static_cast<uint16_t>(0x4000 + i - 1)});
  }
}

void BM_RouteAmongClients(benchmark::State& state) {
  NullOutput output;
  CZvSimNetwork net(SZvSimConfig(), output);
  populate(net, static_cast<int>(state.range(0)) - 1);
  const uint32_t owner = net.addClient("owner");
  net.registerDevices(owner, {kKey});
  net.registerDevCtrls(owner, {kKey});  // a controller of its own FBlock: skipped as the sender
  DSYSMOSTTypes::MessageType command;
  command.header.fblockID = kKey >> 8;
  command.header.instID = kKey & 0xFF;
  command.header.functionID = kFunction;
  command.header.opType = ZvMOSTTypes::OPTYPE_GET;
  // The first filler client asks: a command and its answer need two.
  const uint32_t controller = 1;
  DSYSMOSTTypes::MessageType answer = command;
  answer.header.opType = ZvMOSTTypes::OPTYPE_STATUS;
  answer.header.routingAddress = controller;
  const uint8_t volume = 20;
  answer.data = CZvBuffer(&volume, 1);
  {
    CZvCountedSection counted;
    for (auto _ : state) {
      net.processMessage(controller, command);
      net.processMessage(owner, answer);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_RouteAmongClients)
    ->ArgName("clients")
    ->Arg(2)
    ->Arg(100)
    ->Arg(1000)
    ->Apply(ZvFixedIterations);

// Registering the n-th client with its FBlock and the FBlock it controls
// (timed alone; the n - 1 before it are set up outside the timing).
void BM_RegisterNthClient(benchmark::State& state) {
  NullOutput output;
  for (auto _ : state) {
    state.PauseTiming();
    {
      CZvSimNetwork net(SZvSimConfig(), output);
      populate(net, static_cast<int>(state.range(0)) - 1);
      state.ResumeTiming();
      CZvCountedSection counted;
      const uint32_t id = net.addClient("last");
      net.registerDevices(id, {kKey});
      net.registerDevCtrls(id, {static_cast<uint16_t>(0x4001)});
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterNthClient)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(200)
    ->Apply(ZvFixedIterations);

}  // namespace

BENCHMARK_MAIN();
