// How an FBlock's cost grows with its functions: 10, 1000 and 4000 single
// number properties on one device, on one thread, from
// informationProcessMessage to the answer handed to the client.
// - a Set that reaches the application's handler, which answers with send
//   (the last function, so that a lookup walks as far as it can);
// - an automatic Get answered from the last Status;
// - FktIDs.Get, answered from the kept list;
// - memory per property: the function, its two parameters, the handler-free
//   table entry and one notification listener, measured as heap growth.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/bench/property_bench_support.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/bench/counted_section.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using namespace ZvMOSTTypes;

// Function IDs have twelve bits: 4000 from here end at 0xFBF. (The last
// 192 lie in the range FktIDs does not report, which only makes its answer
// shorter.)
constexpr uint16_t kFirstFktID = 0x020;
static_assert(kFirstFktID + 4000 - 1 <= 0xFFF, "a function ID has twelve bits");

using zv_bench::commandFor;

// Counts what the device hands over for sending.
class CountingClient : public zv_bench::CountingClient {
 public:
  CountingClient() : zv_bench::CountingClient("BigFBlockBenchRole") {}
};

// One single number property with its Status and Set parameters.
struct SProperty {
  explicit SProperty(uint16_t fktID)
      : status(uint8_t{12}, uint8_t{0}, uint8_t{40}),
        newValue(uint8_t{0}, uint8_t{0}, uint8_t{40}),
        property(fktID, &status, &newValue) {}
  CZvParaNumber status;
  CZvParaNumber newValue;
  CZvFunctionPropSingle property;
};

// Answers every Set with the new value as Status.
class SetHandler : public CZvFunctionHandler {
 public:
  SetHandler(SProperty& p, CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(p.property, adapter), mP(p) {}
  void onSet(const CZvDeviceInfoEvent&) override {
    mP.status.setValueUINT8(mP.newValue.getValueUINT8());
    getFunction().send(OPTYPE_STATUS);
  }

 private:
  SProperty& mP;
};

struct SBigFBlock {
  explicit SBigFBlock(int functions) : adapter(&client) {
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    for (int i = 0; i < functions; ++i) {
      properties.emplace_back(new SProperty(static_cast<uint16_t>(kFirstFktID + i)));
      device->addFunction(&properties.back()->property);
    }
    client.getDeviceAdmin().addDevice(0x2201, device);
    last = properties.back().get();
    last->status.setValueUINT8(12);
    last->property.checkCacheForAutoStatus();
    handler.reset(new SetHandler(*last, adapter));
  }
  uint16_t lastFktID() const { return last->property.getFunctionID(); }
  CountingClient client;
  CZvMOSTAdapter adapter;
  std::vector<std::unique_ptr<SProperty>> properties;
  SProperty* last = nullptr;
  std::unique_ptr<SetHandler> handler;
  CZvDeviceBase* device = nullptr;
};

void BM_SetThroughHandler(benchmark::State& state) {
  SBigFBlock fblock(static_cast<int>(state.range(0)));
  const DSYSMOSTTypes::MessageType sets[2] = {commandFor(fblock.lastFktID(), OPTYPE_SET, 20),
                                              commandFor(fblock.lastFktID(), OPTYPE_SET, 21)};
  CZvEventLoop& loop = CZvEventLoop::current();
  size_t n = 0;
  CZvCountedSection counted;
  for (auto _ : state) {
    fblock.client.informationProcessMessage(sets[n++ & 1]);
    loop.runUntilIdle();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(fblock.client.sent);
}

// A Get of fktID, answered the same way each time: the first answer is
// built outside the counted part, the others kept.
void runGets(benchmark::State& state, SBigFBlock& fblock, uint16_t fktID) {
  const DSYSMOSTTypes::MessageType get = commandFor(fktID, OPTYPE_GET);
  fblock.client.informationProcessMessage(get);
  {
    CZvCountedSection counted;
    for (auto _ : state) fblock.client.informationProcessMessage(get);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(fblock.client.sent);
}

void BM_AutomaticGet(benchmark::State& state) {
  SBigFBlock fblock(static_cast<int>(state.range(0)));
  runGets(state, fblock, fblock.lastFktID());
}

void BM_FktIDsGet(benchmark::State& state) {
  SBigFBlock fblock(static_cast<int>(state.range(0)));
  runGets(state, fblock, FKTID_FKTIDS);
}

// Heap growth per property over N of them, each with one listener.
void BM_MemoryPerProperty(benchmark::State& state) {
  const int functions = static_cast<int>(state.range(0));
  double perProperty = 0;
  for (auto _ : state) {
    CountingClient client;
    auto* device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    client.getDeviceAdmin().addDevice(0x2201, device);
    std::vector<std::unique_ptr<SProperty>> properties;
    properties.reserve(static_cast<size_t>(functions));
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < functions; ++i) {
      properties.emplace_back(new SProperty(static_cast<uint16_t>(kFirstFktID + i)));
      device->addFunction(&properties.back()->property);
      properties.back()->property.addNotificationListener(0x00071101);
    }
    perProperty = static_cast<double>(mallinfo2().uordblks - before) / functions;
  }
  state.counters["bytes_per_property"] = perProperty;
}

BENCHMARK(BM_SetThroughHandler)
    ->ArgName("functions")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(4000)
    ->Apply(ZvFixedIterations);
BENCHMARK(BM_AutomaticGet)
    ->ArgName("functions")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(4000)
    ->Apply(ZvFixedIterations);
BENCHMARK(BM_FktIDsGet)
    ->ArgName("functions")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(4000)
    ->Apply(ZvFixedIterations);
BENCHMARK(BM_MemoryPerProperty)->ArgName("functions")->Arg(4000)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
