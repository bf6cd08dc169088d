// Costs of a dynamic array of records on the FBlock side with 10,000
// records (insert at the front, delete, one element's Set, one record's
// Status) and the complete Status of 1,000 records, beside the Status of a
// single property as the reference of what one report costs.
#include <benchmark/benchmark.h>

#include "fbkit/collections/tests/dyn_array_test_support.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/function_prop_single.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace dyntest;

constexpr int kLargeArray = 10000;
constexpr int kStatusArray = 1000;
// Growing or shrinking by this much keeps the array near its size.
constexpr int kFixedIterations = 2000;

void fill(TrackWorld& w, int records) {
  const uint64_t session = w.list.createInsertSession(0);
  for (int i = 0; i < records; ++i) w.list.addLineToInsert(session, w.list.calculateTagValue());
  w.list.finishInsertSession(session, true);
  w.list.send(ZvMOSTTypes::OPTYPE_STATUS);
  w.relay();
  w.app.autoAnswer = false;
}

struct Quiet {
  Quiet() { ZvTrace::setLevels("*=off"); }
};

void BM_InsertAtFront(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  fill(w, kLargeArray);
  for (auto _ : state) {
    const uint64_t session = w.list.createInsertSession(0);
    w.list.addLineToInsert(session, w.list.calculateTagValue());
    w.list.finishInsertSession(session, true);
    benchmark::DoNotOptimize(w.list.getActualDynArraySize());
  }
}
BENCHMARK(BM_InsertAtFront)->Iterations(kFixedIterations);

void BM_DeleteAtFront(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  fill(w, kLargeArray + kFixedIterations);
  for (auto _ : state) {
    const uint64_t session = w.list.createDeleteSession(0, 1);
    w.list.finishDeleteSessionInternalOnly(session, true);
  }
}
BENCHMARK(BM_DeleteAtFront)->Iterations(kFixedIterations);

// A controller's Set of the last record's rating: dispatch, tag lookup,
// validation, reading and the event to the application.
void BM_SetOneElement(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  fill(w, kLargeArray);
  const uint16_t tag = w.list.getTag4Pos(kLargeArray - 1);
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = kFBlockID;
  msg.header.instID = kInstID;
  msg.header.functionID = kTrackListFktID;
  msg.header.opType = ZvMOSTTypes::OPTYPE_SET;
  const Bytes payload = {static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), kElements, 42};
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  for (auto _ : state) {
    w.deliver(msg);
    CZvEventLoop::current().runUntilIdle();
    w.app.events.clear();
  }
}
BENCHMARK(BM_SetOneElement);

void BM_StatusOfOneRecord(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  fill(w, kLargeArray);
  for (auto _ : state) {
    w.list.send(ZvMOSTTypes::OPTYPE_STATUS, kLargeArray - 1, -1);
    w.client.sent.clear();
  }
}
BENCHMARK(BM_StatusOfOneRecord);

void BM_StatusOfWholeArray(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  fill(w, kStatusArray);
  w.client.sent.clear();
  w.list.send(ZvMOSTTypes::OPTYPE_STATUS);
  const size_t bytes = w.client.sent.empty() ? 0 : w.client.sent.back().data.getSize();
  for (auto _ : state) {
    w.list.send(ZvMOSTTypes::OPTYPE_STATUS);
    w.client.sent.clear();
  }
  state.counters["payload_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StatusOfWholeArray);

// The reference: one Status of a single 8-bit property to one listener.
void BM_StatusOfSingleProperty(benchmark::State& state) {
  static Quiet quiet;
  TrackWorld w;
  CZvParaNumber value{uint8_t{1}};
  value.setValueUINT8(1);
  CZvFunctionPropSingle volume(0x460, &value, &value, &value, nullptr, nullptr);
  w.device->addFunction(&volume);
  volume.addNotificationListener(ZvMOSTTypes::createRoutingAddress(kControllerNode, 5));
  if (!volume.send(ZvMOSTTypes::OPTYPE_STATUS) || w.client.sent.empty()) {
    state.SkipWithError("the reference Status was not sent");
    return;
  }
  for (auto _ : state) {
    volume.send(ZvMOSTTypes::OPTYPE_STATUS);
    w.client.sent.clear();
  }
}
BENCHMARK(BM_StatusOfSingleProperty);

}  // namespace

BENCHMARK_MAIN();
