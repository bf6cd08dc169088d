// Acknowledged method round trips on one thread, from
// informationProcessMessage to the answer handed to the client for sending:
// - StartResultAck answered with ResultAck by the application's handler
//   (a session opened, answered and ended), beside the unacknowledged
//   StartResult answered with Result (no session at all);
// - the same StartResultAck -> ResultAck while 10, 1,000 or 10,000 other
//   sessions stay open: the cost of finding, opening and ending one session
//   among many (it should grow with the logarithm of the count at most).
#include <benchmark/benchmark.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kSeek = 0x430;
constexpr uint16_t kRequester = 0x1101;
constexpr uint16_t kRequesterClient = 7;
constexpr uint16_t kBenchSenderHandle = 0xFFFE;  // not among the open sessions
constexpr uint8_t kStation = 17;

class CountingClient : public CZvMOSTClientImpl {
 public:
  CountingClient() : CZvMOSTClientImpl("MethodBenchRole") {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool) override {
    ++sent;
    lastOpType = msg.header.opType;
  }
  uint64_t sent = 0;
  uint8_t lastOpType = 0;
};

// Seek: a station in Start/StartResult and in each session, the station
// found in Result and ResultAck.
class SeekMethod : public CZvFunctionMethodUnclassified {
 public:
  SeekMethod() : CZvFunctionMethodUnclassified(kSeek) {
    getStartResultParams().addParameter(&station);
    getResultParams().addParameter(&station);
  }
  CZvParaNumber station{uint8_t{0}, uint8_t{0}, uint8_t{40}};

 protected:
  void InitializeSession(tSession& session) override {
    auto* value = new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{40});
    session.ownedParams.addParameter(value);
    session.startResultAckParams.addParameter(value);
    session.resultAckParams.addParameter(value);
  }
};

// Answers at once: Result for StartResult, ResultAck for StartResultAck.
class SeekHandler : public CZvFunctionHandler {
 public:
  SeekHandler(SeekMethod& method, CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(method, adapter), mMethod(method) {}
  void onStartResult(const CZvDeviceInfoEvent&) override {
    mMethod.station.setValueUINT8(mMethod.station.getValueUINT8());
    mMethod.send(OPTYPE_RESULT);
  }
  void onStartResultAck(const CZvDeviceInfoEvent& event) override {
    const uint64_t handle = event.getData().session;
    CZvFunctionMethod::tSession* session = mMethod.getSession(handle);
    auto* station = static_cast<CZvParaNumber*>(session->resultAckParams.getParameter(0));
    station->setValueUINT8(station->getValueUINT8());
    mMethod.sendAck(handle, OPTYPE_RESULTACK);
  }

 private:
  SeekMethod& mMethod;
};

DSYSMOSTTypes::MessageType commandFor(uint8_t opType, uint16_t senderHandle) {
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  msg.header.sourceAddress = kRequester;
  msg.header.fblockID = 0x22;
  msg.header.instID = 0x01;
  msg.header.functionID = kSeek;
  msg.header.opType = opType;
  msg.header.routingAddress = createRoutingAddress(kRequester, kRequesterClient);
  uint8_t payload[3] = {static_cast<uint8_t>(senderHandle >> 8), static_cast<uint8_t>(senderHandle),
                        kStation};
  if (isAckCommand(opType)) {
    msg.data = CZvBuffer(payload, sizeof payload);
  } else {
    msg.data = CZvBuffer(payload + 2, 1);
  }
  return msg;
}

struct SSeekFBlock {
  SSeekFBlock() : adapter(&client), handler(seek, adapter) {
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    device->addFunction(&seek);
    client.getDeviceAdmin().addDevice(0x2201, device);
  }
  // Sessions of other requesters' sender handles that stay open.
  void openSessions(int64_t count) {
    const uint32_t routing = createRoutingAddress(kRequester, kRequesterClient);
    for (int64_t i = 0; i < count; ++i) {
      seek.addSession(seek.createSessionHandle(static_cast<uint16_t>(i), routing, true));
    }
  }
  CountingClient client;
  CZvMOSTAdapter adapter;
  SeekMethod seek;
  SeekHandler handler;
  CZvDeviceBase* device;
};

void runRoundTrips(benchmark::State& state, SSeekFBlock& fblock,
                   const DSYSMOSTTypes::MessageType& command, uint8_t answer) {
  CZvEventLoop& loop = CZvEventLoop::current();
  fblock.client.sent = 0;
  for (auto _ : state) {
    fblock.client.informationProcessMessage(command);
    loop.runUntilIdle();  // the handler answers
  }
  if (fblock.client.lastOpType != answer ||
      fblock.client.sent != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("not every command was answered");
  }
  state.SetItemsProcessed(state.iterations());
}

// The peer: no session, the requester known only by its routing address.
void BM_StartResultToResult(benchmark::State& state) {
  SSeekFBlock fblock;
  runRoundTrips(state, fblock, commandFor(OPTYPE_STARTRESULT, 0), OPTYPE_RESULT);
}

void BM_StartResultAckToResultAck(benchmark::State& state) {
  SSeekFBlock fblock;
  fblock.openSessions(state.range(0));
  runRoundTrips(state, fblock, commandFor(OPTYPE_STARTRESULTACK, kBenchSenderHandle),
                OPTYPE_RESULTACK);
  state.counters["open_sessions"] = static_cast<double>(fblock.seek.getSessionCount());
}

BENCHMARK(BM_StartResultToResult);
BENCHMARK(BM_StartResultAckToResultAck)->Arg(0)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
