// Commands dispatched per second on one thread, from informationProcessMessage
// to the device's answer handed to the client for sending.
#include <benchmark/benchmark.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/tests/fblock_test_support.h"

namespace {

// Replaces sending with a count, so the "answers" counter shows how many answers the device handed
// over during the whole run, not per iteration.
class CountingClient : public CZvMOSTClientImpl {
 public:
  CountingClient() : CZvMOSTClientImpl("FBlockBenchRole") {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType&, bool) override { ++answers; }
  uint64_t answers = 0;
};

// The FBlock 0x22 and instance 1 match the device registered under 0x2201 in runCommands; the
// command carries no data, which fits a Get.
DSYSMOSTTypes::MessageType commandFor(uint16_t fktID, uint8_t opType) {
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  msg.header.sourceAddress = 0x0101;
  msg.header.fblockID = 0x22;
  msg.header.instID = 0x01;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = 0x00070101;
  return msg;
}

void runCommands(benchmark::State& state, uint16_t fktID, uint8_t opType) {
  CountingClient client;
  // Function IDs 0x100, 0x101, 0x200 and 0x201; the benchmarks below address 0x100, FktIDs and
  // 0x300, which is none of these.
  RecordingFunction functions[] = {{0x100, true}, {0x101, true}, {0x200, false}, {0x201, false}};
  auto* device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
  for (auto& f : functions) device->addFunction(&f);
  client.getDeviceAdmin().addDevice(0x2201, device);
  // Built once before the loop, so each iteration times only the dispatch of the same command.
  const DSYSMOSTTypes::MessageType msg = commandFor(fktID, opType);
  for (auto _ : state) client.informationProcessMessage(msg);
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(client.answers);
}

void BM_FktIDsGet(benchmark::State& state) {
  runCommands(state, ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_GET);
}
// 0x300 matches none of the four added functions, so this times the path for an unknown function.
void BM_UnknownFunction(benchmark::State& state) {
  runCommands(state, 0x300, ZvMOSTTypes::OPTYPE_GET);
}
void BM_FunctionCommand(benchmark::State& state) {
  runCommands(state, 0x100, ZvMOSTTypes::OPTYPE_GET);
}

BENCHMARK(BM_FktIDsGet);
BENCHMARK(BM_UnknownFunction);
BENCHMARK(BM_FunctionCommand);

}  // namespace

BENCHMARK_MAIN();
