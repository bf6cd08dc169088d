// Property round trips on one thread, from informationProcessMessage to the
// reports handed to the client for sending:
// - an automatic Get answered from the last Status, beside the FktIDs.Get
//   that the device answers itself (the cheapest answer there is), and
//   the same Get of a property generated from a description (fbkit-gen,
//   the climate example's Temperature), which should cost the same;
// - a Set that reaches the application's handler, whose send(12) answers
//   the requester and notifies 10 listeners (items: messages sent).
#include <benchmark/benchmark.h>

#include "climate_fblock.h"

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/fblock/bench/property_bench_support.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kVolume = 0x400;
constexpr int kListeners = 10;

using zv_bench::commandFor;

// Counts what the device hands over for sending.
class CountingClient : public zv_bench::CountingClient {
 public:
  CountingClient() : zv_bench::CountingClient("PropertyBenchRole") {}
};

// Answers every Set with the new value as Status.
class VolumeHandler : public CZvFunctionHandler {
 public:
  VolumeHandler(CZvFunctionPropSingle& property, CZvParaNumber& status, CZvParaNumber& newValue,
                CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(property, adapter), mStatus(status), mNewValue(newValue) {}
  void onSet(const CZvDeviceInfoEvent&) override {
    mStatus.setValueUINT8(mNewValue.getValueUINT8());
    getFunction().send(OPTYPE_STATUS);
  }

 private:
  CZvParaNumber& mStatus;
  CZvParaNumber& mNewValue;
};

struct SVolumeFBlock {
  SVolumeFBlock()
      : adapter(&client),
        status(uint8_t{12}, uint8_t{0}, uint8_t{40}),
        newValue(uint8_t{0}, uint8_t{0}, uint8_t{40}),
        volume(kVolume, &status, &newValue),
        handler(volume, status, newValue, adapter) {
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    device->addFunction(&volume);
    client.getDeviceAdmin().addDevice(0x2201, device);
    status.setValueUINT8(12);
    volume.checkCacheForAutoStatus();
  }
  CountingClient client;
  CZvMOSTAdapter adapter;
  CZvParaNumber status;
  CZvParaNumber newValue;
  CZvFunctionPropSingle volume;
  VolumeHandler handler;
  CZvDeviceBase* device;
};

void BM_AutomaticGet(benchmark::State& state) {
  SVolumeFBlock fblock;
  const DSYSMOSTTypes::MessageType get = commandFor(kVolume, OPTYPE_GET);
  for (auto _ : state) fblock.client.informationProcessMessage(get);
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(fblock.client.sent);
}

// The generated FBlock answers Gets without the application, which does
// nothing here.
class CIdleClimate : public IClimateApplication {
 public:
  void onTemperatureSet(uint8_t) override {}
  void onTemperatureIncrement(uint8_t) override {}
  void onTemperatureDecrement(uint8_t) override {}
  void onAirConSet(bool) override {}
  void onDefrostStartResult(uint8_t) override {}
};

struct SGeneratedClimate {
  SGeneratedClimate() : adapter(&client), fblock(adapter, application) {
    device = new CZvDeviceBase(CClimateFBlock::kFBlockID, 0x01, nullptr, &client, true);
    fblock.addTo(*device);
    client.getDeviceAdmin().addDevice(makeFBlockKey(CClimateFBlock::kFBlockID, 0x01), device);
  }
  CountingClient client;
  CZvMOSTAdapter adapter;
  CIdleClimate application;
  CClimateFBlock fblock;
  CZvDeviceBase* device;
};

void BM_GeneratedAutomaticGet(benchmark::State& state) {
  SGeneratedClimate climate;
  const DSYSMOSTTypes::MessageType get =
      commandFor(ClimateTypes::kTemperature, OPTYPE_GET, 0, CClimateFBlock::kFBlockID);
  for (auto _ : state) climate.client.informationProcessMessage(get);
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(climate.client.sent);
}

// The peer: the device's own answer to FktIDs.Get.
void BM_FktIDsGet(benchmark::State& state) {
  SVolumeFBlock fblock;
  const DSYSMOSTTypes::MessageType get = commandFor(FKTID_FKTIDS, OPTYPE_GET);
  for (auto _ : state) fblock.client.informationProcessMessage(get);
  state.SetItemsProcessed(state.iterations());
  state.counters["answers"] = static_cast<double>(fblock.client.sent);
}

void BM_SetThroughHandlerToTenListeners(benchmark::State& state) {
  SVolumeFBlock fblock;
  for (int i = 0; i < kListeners; ++i) {
    fblock.volume.addNotificationListener(static_cast<uint32_t>(0x1200 + i) | (uint32_t{8} << 16));
  }
  const DSYSMOSTTypes::MessageType sets[2] = {commandFor(kVolume, OPTYPE_SET, 20),
                                              commandFor(kVolume, OPTYPE_SET, 21)};
  CZvEventLoop& loop = CZvEventLoop::current();
  fblock.client.sent = 0;
  size_t n = 0;
  for (auto _ : state) {
    fblock.client.informationProcessMessage(sets[n++ & 1]);  // every Set changes the volume
    loop.runUntilIdle();
  }
  // One Status to the requester and one to each listener per Set.
  state.SetItemsProcessed(static_cast<int64_t>(fblock.client.sent));
  state.counters["messages_per_set"] =
      static_cast<double>(fblock.client.sent) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_AutomaticGet);
BENCHMARK(BM_GeneratedAutomaticGet);
BENCHMARK(BM_FktIDsGet);
BENCHMARK(BM_SetThroughHandlerToTenListeners);

}  // namespace

BENCHMARK_MAIN();
