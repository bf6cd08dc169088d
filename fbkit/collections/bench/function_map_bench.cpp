// What one change of a map costs on the FBlock side, for a map of 10 and of
// 10,000 records (the first is the reference: none of these may grow with
// the map). Each iteration ends with the reports handed to the client:
// - an internal insert of one record and its Status to one listener;
// - an internal delete of one record and its deletion report;
// - an element Set command from a controller, taken over by the
//   application and reported as a one-element Status;
// - the Status of one record whose elements the application changed.
#include <benchmark/benchmark.h>

#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kMapFktID = 0x300;
constexpr uint32_t kListener = 0x00070101;

class CountingClient : public CZvMOSTClientImpl {
 public:
  CountingClient() : CZvMOSTClientImpl("MapBenchRole") {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType&, bool) override { ++sent; }
  uint64_t sent = 0;
};

class Map : public CZvFunctionPropMap {
 public:
  Map() : CZvFunctionPropMap(kMapFktID) { setElementsPerRecord(3); }
  tRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}), new CZvParaNumber(uint16_t{0})};
  }
  void change(uint16_t tag, uint32_t element, uint16_t value) {
    CZvParameterBase* p = getParam(tag, element);
    p->setValueUINT16(value);
    addModifiedParam(p, tag);
  }
};

// A client with one FBlock holding the map, filled with records tagged
// 1..size and published to one listener.
struct Bench {
  explicit Bench(uint16_t size) {
    client.responseMOSTClient(3, 0x0100);
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
    map = new Map;
    device->addFunction(map);
    device->addMap(kMapFktID, map);
    const uint64_t session = map->createInsertSession();
    for (uint32_t t = 1; t <= size; ++t) map->addLineToInsert(session, static_cast<uint16_t>(t));
    map->finishInsertSession(session, true);
    map->send(OPTYPE_STATUS);
    map->addNotificationListener(kListener);
  }
  ~Bench() { delete map; }
  uint16_t middle() const { return map->getTag4Pos(map->getCurrentSize() / 2); }

  CountingClient client;
  CZvDeviceBase* device;
  Map* map;
};

void BM_InsertOneRecord(benchmark::State& state) {
  Bench b(static_cast<uint16_t>(state.range(0)));
  for (auto _ : state) {
    const uint64_t session = b.map->createInsertSession();
    b.map->addLineToInsert(session, CZvFunctionPropMap::kChooseTag);
    b.map->finishInsertSession(session, true);
    const uint16_t tag = b.map->getInsSession(session)->mTags.front();
    b.map->send(OPTYPE_STATUS);
    state.PauseTiming();
    const uint64_t undo = b.map->createDeleteSession();
    b.map->removeLine(undo, tag);
    b.map->finishDeleteSession(undo, true);
    b.map->send(OPTYPE_STATUS);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(b.client.sent));
}

void BM_DeleteOneRecord(benchmark::State& state) {
  Bench b(static_cast<uint16_t>(state.range(0)));
  const uint16_t tag = b.middle();
  for (auto _ : state) {
    const uint64_t session = b.map->createDeleteSession();
    b.map->removeLine(session, tag);
    b.map->finishDeleteSession(session, true);
    b.map->send(OPTYPE_STATUS);
    state.PauseTiming();
    const uint64_t undo = b.map->createInsertSession();
    b.map->addLineToInsert(undo, tag);
    b.map->finishInsertSession(undo, true);
    b.map->send(OPTYPE_STATUS);
    state.ResumeTiming();
  }
}

void BM_ElementSetCommand(benchmark::State& state) {
  Bench b(static_cast<uint16_t>(state.range(0)));
  const uint16_t tag = b.middle();
  const uint8_t payload[] = {static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), 2, 0x00,
                             0x07};
  CZvMOSTHeader header(0x0101, 0x22, 0x01, kMapFktID, OPTYPE_SET, sizeof payload);
  const CZvMOSTMessageData set(header, CZvByteStream(payload, sizeof payload),
                               DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  uint16_t value = 0;
  for (auto _ : state) {
    CZvMOSTMessageData m = set;
    m.routingAddress = kListener;
    b.client.getDeviceAdmin().dispatchMOSTMessage(m);
    CZvEventLoop::current().runUntilIdle();
    // The application takes the value over and reports it.
    b.map->change(tag, 1, ++value);
    b.map->send(OPTYPE_STATUS);
  }
}

void BM_StatusOfOneRecord(benchmark::State& state) {
  Bench b(static_cast<uint16_t>(state.range(0)));
  const uint16_t tag = b.middle();
  uint16_t value = 0;
  for (auto _ : state) {
    ++value;
    b.map->change(tag, 1, value);
    b.map->change(tag, 2, value);
    b.map->send(OPTYPE_STATUS);
  }
}

BENCHMARK(BM_InsertOneRecord)->Arg(10)->Arg(10000);
BENCHMARK(BM_DeleteOneRecord)->Arg(10)->Arg(10000);
BENCHMARK(BM_ElementSetCommand)->Arg(10)->Arg(10000);
BENCHMARK(BM_StatusOfOneRecord)->Arg(10)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
