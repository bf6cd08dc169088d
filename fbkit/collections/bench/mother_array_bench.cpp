// Moving a 10-record window and building its Status, over mother arrays of
// 1,000, 10,000 and 65,000 records (tags and array positions are 16 bits,
// so no mother array holds more than 65,534 records). Each iteration moves
// the window somewhere else and ends with its Status handed to the client:
// - map variant, moved forward by ten (the window's remembered start);
// - map variant, moved to a tag anywhere in the array (a tag lookup);
// - provider, moved to a tag by the data provider's answer, its Status
//   built by an in-memory data provider that fetches the ten records into
//   its cache (the questions and answers travel as events).
// None of these may grow with the array.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kMotherFktID = 0x400;
constexpr uint16_t kWindow = 0xA00;
constexpr uint16_t kWindowSize = 10;
constexpr uint32_t kController = 0x00070101;
// A step through the array that visits every region (a prime).
constexpr uint32_t kStride = 7919;

class CountingClient : public CZvMOSTClientImpl {
 public:
  CountingClient() : CZvMOSTClientImpl("MotherArrayBenchRole") {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType&, bool) override { ++sent; }
  uint64_t sent = 0;
};

tZvRecord newRecord(uint16_t tag, uint16_t value) {
  tZvRecord r{new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}),
              new CZvParaNumber(uint16_t{0})};
  r[1]->setValueUINT16(value);
  r[2]->setValueUINT16(static_cast<uint16_t>(value * 3));
  return r;
}

class Mother : public CZvFunctionPropMotherArrayMap {
 public:
  Mother() : CZvFunctionPropMotherArrayMap(kMotherFktID) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override { return newRecord(tag, 0); }
};

class Provider : public CZvFunctionPropMotherArrayProvider {
 public:
  Provider() : CZvFunctionPropMotherArrayProvider(kMotherFktID) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override { return newRecord(tag, 0); }
};

// Records live in a plain vector (position i has tag i+1); a window's
// records are copied into the cache when it asks for them.
class MemoryData : public CZvMotherArrayDataProvider {
 public:
  MemoryData(Provider* mother, uint16_t size) : CZvMotherArrayDataProvider(mother), values(size) {
    for (uint16_t i = 0; i < size; ++i) values[i] = i;
    setArraySize(size);
  }
  void readCompleteAW(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize) override {
    const uint32_t start = startTag - 1u;
    for (uint32_t p = start; p < start + windowSize && p < values.size(); ++p) {
      addRecord(static_cast<uint16_t>(p), newRecord(static_cast<uint16_t>(p + 1), values[p]));
    }
    prepareArrayWindowStatus(windowFktID, startTag, windowSize);
  }
  void onAwSetData(uint16_t, uint64_t) override {}
  void onAwSetGetData(uint16_t, uint64_t) override {}
  void onDynArrayDelete(uint64_t, uint16_t, uint8_t) override {}
  void onDynArrayInsert(uint64_t, uint16_t, uint8_t) override {}
  void readRecord(uint16_t, uint16_t, uint8_t) override {}
  std::vector<uint16_t> values;
};

struct Fixture {
  Fixture() {
    client.responseMOSTClient(3, 0x0100);
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  }
  CountingClient client;
  CZvDeviceBase* device;  // owned by the client's admin
};

struct MapFixture : Fixture {
  explicit MapFixture(uint16_t size) {
    device->addFunction(&mother);
    device->addMotherArrayMap(kMotherFktID, &mother);
    mother.iArray();
    for (uint32_t t = 1; t <= size; ++t) {
      mother.insertNewRecord(newRecord(static_cast<uint16_t>(t), static_cast<uint16_t>(t)), -1);
    }
    mother.addWindowFktID(kWindow);
    mother.createArrayWindow(1, kController, 1, kWindowSize);
  }
  ~MapFixture() { mother.cleanupAll(); }
  Mother mother;
};

struct ProviderFixture : Fixture {
  explicit ProviderFixture(uint16_t size) : data(&provider, size) {
    device->addFunction(&provider);
    device->addMotherArrayProvider(kMotherFktID, &provider);
    provider.addWindowFktID(kWindow);
    provider.createArrayWindow(1, kController, 1, kWindowSize);
    CZvEventLoop::current().runUntilIdle();
  }
  ~ProviderFixture() { provider.cleanupAll(); }
  Provider provider;
  MemoryData data;
};

uint16_t tagAt(uint32_t i, uint16_t size) {
  return static_cast<uint16_t>(i * kStride % (size - kWindowSize) + 1);
}

void BM_MapMoveForward(benchmark::State& state) {
  const auto size = static_cast<uint16_t>(state.range(0));
  MapFixture f(size);
  for (auto _ : state) {
    const auto* window = f.mother.getSession(kWindow);
    const uint8_t mode = window->mStartingTag + 2 * kWindowSize > size
                             ? ZvArrayWindow::kMoveToFirst
                             : ZvArrayWindow::kMoveForward;
    f.mother.moveArrayWindow(0, kWindow, mode, 0, kWindowSize, false);
  }
  state.SetItemsProcessed(static_cast<int64_t>(f.client.sent));
}

void BM_MapMoveToTag(benchmark::State& state) {
  const auto size = static_cast<uint16_t>(state.range(0));
  MapFixture f(size);
  uint32_t i = 0;
  for (auto _ : state)
    f.mother.moveArrayWindow(0, kWindow, ZvArrayWindow::kMoveToTag, tagAt(++i, size), 0, false);
  state.SetItemsProcessed(static_cast<int64_t>(f.client.sent));
}

void BM_ProviderMoveToTag(benchmark::State& state) {
  const auto size = static_cast<uint16_t>(state.range(0));
  ProviderFixture f(size);
  uint32_t i = 0;
  for (auto _ : state) {
    f.provider.acceptAWMove(CZvFunctionPropMotherArrayProvider::kNoSession, kWindow,
                            tagAt(++i, size));
    CZvEventLoop::current().runUntilIdle();
  }
  state.SetItemsProcessed(static_cast<int64_t>(f.client.sent));
  state.counters["cached"] = static_cast<double>(f.data.sizeCache());
}

}  // namespace

BENCHMARK(BM_MapMoveForward)->Arg(1000)->Arg(10000)->Arg(65000);
BENCHMARK(BM_MapMoveToTag)->Arg(1000)->Arg(10000)->Arg(65000);
BENCHMARK(BM_ProviderMoveToTag)->Arg(1000)->Arg(10000)->Arg(65000);

BENCHMARK_MAIN();
