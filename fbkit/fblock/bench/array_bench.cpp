// Status of one position of a 1,000-element array property beside the
// Status of the whole array, on one thread, up to the reports handed to
// the client for sending:
// - the application's send(12, pos) and send(12) with a requester and one
//   listener under notifyOnChangeOnly (each Status compares the part with
//   what the listener was told);
// - an automatic Get of one position and of the whole array, from
//   informationProcessMessage on.
// A position byte reaches positions 1 to 255; the one measured is 200.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_prop_array.h"
#include "fbkit/params/para_number.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kArray = 0x500;
constexpr int32_t kElements = 1000;
constexpr int32_t kPosition = 199;  // 0-based: position byte 200
constexpr uint32_t kRequester = 0x00071101;
constexpr uint32_t kListener = 0x00081102;

class CountingClient : public CZvMOSTClientImpl {
 public:
  CountingClient() : CZvMOSTClientImpl("ArrayBenchRole") {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool) override {
    ++sent;
    bytes += msg.data.getSize();
  }
  uint64_t sent = 0;
  uint64_t bytes = 0;
};

struct SArrayFBlock {
  SArrayFBlock() : array(kArray, kElements) {
    for (int32_t i = 0; i < kElements; ++i) {
      values.push_back(std::make_unique<CZvParaNumber>(uint16_t{0}));
      values.back()->setValueUINT16(static_cast<uint16_t>(i));
      array.getStatusParams().addParameter(values.back().get());
    }
    array.setActualArraySize(kElements);
    array.setNotifyOnChangeOnly(true);
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    device->addFunction(&array);
    client.getDeviceAdmin().addDevice(0x2201, device);
    array.send(OPTYPE_STATUS);
    array.addNotificationListener(kListener);
    client.sent = 0;
    client.bytes = 0;
  }
  CountingClient client;
  std::vector<std::unique_ptr<CZvParaNumber>> values;
  CZvFunctionPropArray array;
  CZvDeviceBase* device;
};

void report(benchmark::State& state, const CountingClient& client) {
  state.SetItemsProcessed(state.iterations());
  state.counters["messages_per_status"] =
      static_cast<double>(client.sent) / static_cast<double>(state.iterations());
  state.counters["bytes_per_message"] =
      client.sent == 0 ? 0.0 : static_cast<double>(client.bytes) / static_cast<double>(client.sent);
}

// The value changes every time, so the listener hears every Status.
void sendStatus(benchmark::State& state, int32_t pos) {
  SArrayFBlock fblock;
  CZvParaNumber& changing = *fblock.values[kPosition];
  uint16_t value = 0;
  for (auto _ : state) {
    changing.setValueUINT16(++value & 0x3FF);
    fblock.array.setRoutingAddress(kRequester);
    fblock.array.send(OPTYPE_STATUS, pos);
  }
  report(state, fblock.client);
}

void BM_StatusOfOnePosition(benchmark::State& state) { sendStatus(state, kPosition); }
void BM_StatusOfWholeArray(benchmark::State& state) {
  sendStatus(state, CZvFunctionPropArray::kAll);
}

void automaticGet(benchmark::State& state, uint8_t pos) {
  SArrayFBlock fblock;
  DSYSMOSTTypes::MessageType get;
  get.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  get.header.sourceAddress = 0x1101;
  get.header.fblockID = 0x22;
  get.header.instID = 0x01;
  get.header.functionID = kArray;
  get.header.opType = OPTYPE_GET;
  get.header.routingAddress = kRequester;
  const uint8_t positions[2] = {pos, 0};
  get.data = CZvBuffer(positions, 2);
  for (auto _ : state) fblock.client.informationProcessMessage(get);
  report(state, fblock.client);
}

void BM_AutomaticGetOfOnePosition(benchmark::State& state) { automaticGet(state, kPosition + 1); }
void BM_AutomaticGetOfWholeArray(benchmark::State& state) { automaticGet(state, 0); }

BENCHMARK(BM_StatusOfOnePosition);
BENCHMARK(BM_StatusOfWholeArray);
BENCHMARK(BM_AutomaticGetOfOnePosition);
BENCHMARK(BM_AutomaticGetOfWholeArray);

}  // namespace

BENCHMARK_MAIN();
