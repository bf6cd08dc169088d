// Across processes through the simulated server: an acknowledged method
// call (StartResultAck with a sender handle of its own each time, answered
// by the demo FBlock's Seek with ProcessingAck and at once with ResultAck)
// beside the FktIDs.Get round trip that the FBlock's device answers itself.
// mostsim and the demo FBlock run as their own processes; the controller
// is this one. Reported: median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kSeek = 0x430;  // the demo FBlock's acknowledged method
constexpr uint8_t kStation = 17;
constexpr auto kBound = std::chrono::seconds(30);

enum ECall { CALL_FKTIDS_GET = 0, CALL_SEEK_ACK = 1 };

// Forks and runs path with args in the child, whose standard output goes to /dev/null; a failed
// redirect or execv ends the child with status 127. The parent gets the pid at once (or -1 if fork
// fails) and does not wait for the program to be ready.
pid_t spawn(const char* path, std::vector<const char*> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The demo FBlock tells of every call; the numbers are what counts here.
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    // execv takes the program path as argv[0] and needs a null pointer after the last argument, so
    // the path goes in front and the terminator at the end.
    args.insert(args.begin(), path);
    args.push_back(nullptr);
    execv(path, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  return pid;
}

// Counts the final answers: anything but Processing and ProcessingAck.
class Controller : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  Controller() : CZvMOSTClientImpl("MOSTSubSystem") {
    // The sink is set before the registration of kKey is sent, and the destructor clears it again
    // before the object goes away.
    getLogDevAdmin().setReportSink(this);
    sendLogDevRegistration(kKey, true);
  }
  ~Controller() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& m) override {
    const uint8_t op = m.header.getOpType();
    // Interim reports are skipped, so the loop quits only on the final answer, which hands control
    // back to the timing code.
    if (op == OPTYPE_PROCESSING || op == OPTYPE_PROCESSINGACK) return;
    lastOpType = op;
    ++answers;
    CZvEventLoop::current().quit();
  }
  void informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) override {
    CZvMOSTClientImpl::informationConnect(devices);
    // Set only after the base class has taken the device list; the benchmark polls this flag
    // before sending anything.
    connected = true;
  }
  uint64_t answers = 0;
  uint8_t lastOpType = 0;
  bool connected = false;
};

// Gives either a FktIDs Get with no payload or a StartResultAck of kSeek. The Seek payload is the
// sender handle in two bytes, high first, then kStation; handle 0x0102 gives 0x01 0x02 0x11.
DSYSMOSTTypes::MessageType commandFor(ECall call, uint16_t senderHandle) {
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = fblockIDOf(kKey);
  msg.header.instID = instIDOf(kKey);
  if (call == CALL_FKTIDS_GET) {
    msg.header.functionID = FKTID_FKTIDS;
    msg.header.opType = OPTYPE_GET;
    return msg;
  }
  msg.header.functionID = kSeek;
  msg.header.opType = OPTYPE_STARTRESULTACK;
  const uint8_t payload[3] = {static_cast<uint8_t>(senderHandle >> 8),
                              static_cast<uint8_t>(senderHandle), kStation};
  msg.data = CZvBuffer(payload, sizeof payload);
  return msg;
}

void BM_RoundTripAcrossProcesses(benchmark::State& state) {
  const ECall call = static_cast<ECall>(state.range(0));
  state.SetLabel(call == CALL_SEEK_ACK ? "StartResultAck->ResultAck" : "FktIDs.Get->Status (peer)");
  // The pid keeps concurrent runs apart. The variable is set before the forks so that both
  // children inherit the same namespace this process's broker uses.
  const std::string ns = "method-bench-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {});
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201", "--seek-ms", "0"});
  {
    Controller controller;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // Drains the loop every 2 ms until the device list has arrived or kBound has passed.
    while (!controller.connected && std::chrono::steady_clock::now() < deadline) {
      CZvEventLoop::current().runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!controller.connected) {
      state.SkipWithError("the FBlock did not come up");
    } else {
      std::vector<double> micros;
      // Pre-incremented below, so the first call uses handle 1 and each call a new one; past 65535
      // the value wraps to 0.
      uint16_t senderHandle = 0;
      for (auto _ : state) {
        const DSYSMOSTTypes::MessageType command = commandFor(call, ++senderHandle);
        const auto start = std::chrono::steady_clock::now();
        // The count is read before sending, so only an answer that comes after this call's command
        // ends the wait; run() returns at each quit() from onReport.
        const uint64_t before = controller.answers;
        controller.requestServerProcessMessage(command, false);
        while (controller.answers == before) CZvEventLoop::current().run();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
      }
      const uint8_t expected = call == CALL_SEEK_ACK ? OPTYPE_RESULTACK : OPTYPE_STATUS;
      // Only the last answer's OPType is checked against the kind of call.
      if (controller.lastOpType != expected) state.SkipWithError("unexpected answer");
      std::sort(micros.begin(), micros.end());
      if (!micros.empty()) {
        // After the sort, the median is the element at size/2 and p99 the one at size*99/100,
        // capped at size-1. With 50 samples that is index 25 and index 49.
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
      }
      state.SetItemsProcessed(state.iterations());
    }
  }
  CZvEventLoop::current().runUntilIdle();
  // The FBlock is stopped before the server, and each is reaped with waitpid.
  for (pid_t pid : {fblock, server}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// One run per kind of call. Real time is measured because almost all of it is spent waiting on
// other processes.
BENCHMARK(BM_RoundTripAcrossProcesses)
    ->Arg(CALL_FKTIDS_GET)
    ->Arg(CALL_SEEK_ACK)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
