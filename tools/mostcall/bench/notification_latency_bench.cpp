// Across processes through the simulated server: the time from a Set sent
// by one process to the Status notification arriving at a subscriber in
// another. mostsim and the demo FBlock run as their own processes; a forked
// child sets the volume when the parent asks; the parent subscribes and
// takes the time of each notification. Both read the one monotonic clock.
// Reported: median and 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_timer.h"
#include "platform/qrvi/service_broker.h"

namespace {

using namespace ZvMOSTTypes;

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kNode = 0x1100;
constexpr uint32_t kBoundMs = 30000;

// CLOCK_MONOTONIC is shared by all processes, so a time taken in the setter child and one taken in
// the parent can be subtracted: seconds times 1e9 plus the nanoseconds.
uint64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The child's standard output goes to the file out, which waitForText reads to see that the
// program is up. argv is path, then args, then a null pointer.
pid_t spawn(const char* path, const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(127);
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
  }
  return pid;
}

// Reads the whole file again every 5 ms until text shows up or kBoundMs has passed. A file that
// does not exist yet reads as empty, and the polling goes on.
bool waitForText(const std::string& path, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

DSYSMOSTTypes::MessageType commandTo(uint16_t fkt, uint8_t op, std::vector<uint8_t> payload) {
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = fblockIDOf(kKey);
  msg.header.instID = instIDOf(kKey);
  msg.header.functionID = fkt;
  msg.header.opType = op;
  // Every command goes to node kNode, the node-id that the benchmark writes into the simulator's
  // config.
  msg.header.targetAddress = kNode;
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return msg;
}

// Runs this thread's loop until ready() holds; false after kBoundMs.
template <typename Ready>
bool pump(Ready ready) {
  // Each pass drains the loop, checks ready(), then sleeps 1 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (std::chrono::steady_clock::now() < end) {
    CZvEventLoop::current().runUntilIdle();
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The setter: one byte from the parent is a volume to set; it answers with
// the time just before the Set left.
[[noreturn]] void runSetter(int fromParent, int toParent) {
  // The setter is forked before the parent makes its CSubscriber, so this child builds its only
  // client here and carries no copy of the subscriber.
  CZvMOSTClientImpl client("MOSTSubSystem");
  const bool ready = pump([&] { return client.isRegistered() && client.getNodeDeviceID() != 0; });
  // The first word sent to the parent is a readiness flag, 1 or 0, not a time. A child that is not
  // ready exits after sending 0.
  uint64_t t0 = ready ? 1 : 0;
  if (write(toParent, &t0, sizeof t0) != sizeof t0 || !ready) _exit(1);
  uint8_t value = 0;
  // The loop ends when the parent closes its write end (read returns 0) or on a read error. t0 is
  // taken just before the Set is requested and sent after it.
  while (read(fromParent, &value, 1) == 1) {
    t0 = nowNs();
    client.requestServerProcessMessage(commandTo(kVolume, OPTYPE_SET, {value}), false);
    if (write(toParent, &t0, sizeof t0) != sizeof t0) break;
    CZvEventLoop::current().runUntilIdle();  // its own answers
  }
  _exit(0);
}

class CSubscriber : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  // mQuit is declared before mBound, so it is built before the timer that is handed a reference to
  // it.
  CSubscriber() : CZvMOSTClientImpl("MOSTSubSystem"), mBound(mQuit, "latency bound") {
    getLogDevAdmin().setReportSink(this);
  }
  ~CSubscriber() override { getLogDevAdmin().setReportSink(nullptr); }
  bool ready() const { return isRegistered() && getNodeDeviceID() != 0; }
  void subscribe() {
    // The payload is NOTIFICATION_SET_FUNCTIONS, the node, then the function, each in two bytes,
    // high first. With kNode 0x1100 and kVolume 0x400 that is 0x11 0x00 0x04 0x00 after the first
    // byte.
    requestServerProcessMessage(commandTo(FKTID_NOTIFICATION, OPTYPE_SET,
                                          {NOTIFICATION_SET_FUNCTIONS, kNode >> 8, kNode & 0xFF,
                                           kVolume >> 8, kVolume & 0xFF}),
                                false);
  }
  // Runs the loop until the notification with value arrives; its time, or 0.
  uint64_t waitForStatus(uint8_t value) {
    mWanted = value;
    // 0 marks "nothing yet". If no matching Status comes within kBoundMs, the timer quits the
    // loop. It is stopped afterwards so that it cannot fire during a later wait.
    mArrival = 0;
    mBound.start(kBoundMs);
    CZvEventLoop::current().run();
    mBound.stop();
    return mArrival;
  }
  void onReport(const CZvMOSTMessageData& m) override {
    // Only one-byte Status reports of kVolume are looked at. statuses counts every one of them,
    // whatever its value. Only the first with the wanted value records a time.
    if (m.header.getFunctionID() != kVolume || m.header.getOpType() != OPTYPE_STATUS) return;
    if (m.data.getSize() != 1) return;
    ++statuses;
    if (m.data.getData()[0] != mWanted || mArrival != 0) return;
    mArrival = nowNs();
    CZvEventLoop::current().quit();
  }
  int statuses = 0;

 private:
  // Ends the wait when nothing came in time.
  class CQuit : public IZvTimerConsumer {
   public:
    void processEvent(const CZvTimerEvent&) override { CZvEventLoop::current().quit(); }
  };
  CQuit mQuit;
  CZvTimer mBound;
  uint8_t mWanted = 0;
  uint64_t mArrival = 0;
};

void BM_SetToNotificationAcrossProcesses(benchmark::State& state) {
  // As in the setup of any run here, the pid-based namespace is set before the forks so the
  // children inherit it.
  const std::string ns = "latency-bench-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  char dirPattern[] = "/tmp/zv-latency-XXXXXX";
  if (mkdtemp(dirPattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = dirPattern;
  {
    std::ofstream config(dir + "/mostsim.conf");
    // The node-id written here is kNode, which every command and the subscription address.
    config << "node-id 0x1100\n";
  }
  const pid_t server =
      spawn(ZV_MOSTSIM_BINARY, {"--config", dir + "/mostsim.conf"}, dir + "/server.log");
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}, dir + "/fblock.log");
  int toSetter[2];
  int fromSetter[2];
  pid_t setter = -1;
  // The server must log "serving role" and the FBlock "active" before the pipes are made. If any
  // step fails, setter stays -1 and the run is skipped below.
  if (waitForText(dir + "/server.log", "serving role") &&
      waitForText(dir + "/fblock.log", "active") && pipe(toSetter) == 0 && pipe(fromSetter) == 0) {
    setter = fork();
    if (setter == 0) {
      // Each side closes the ends it does not use, so the child's read sees end of file once the
      // parent closes toSetter[1].
      close(toSetter[1]);
      close(fromSetter[0]);
      runSetter(toSetter[0], fromSetter[1]);
    }
    close(toSetter[0]);
    close(fromSetter[1]);
  }
  std::vector<double> micros;
  {
    uint64_t setterReady = 0;
    CSubscriber subscriber;
    // setter <= 0 covers both a failed fork (-1) and setup that never forked. The short circuit
    // keeps fromSetter from being read when the pipes were never made.
    if (setter <= 0 ||
        read(fromSetter[0], &setterReady, sizeof setterReady) != sizeof setterReady ||
        setterReady == 0 || !pump([&] { return subscriber.ready(); })) {
      state.SkipWithError("the processes did not come up");
    } else {
      subscriber.subscribe();
      // Waits for the first Status after subscribing, so that report is not mistaken for the
      // answer to the first Set.
      pump([&] { return subscriber.statuses > 0; });  // the current volume
      uint8_t value = 0;
      for (auto _ : state) {
        // Alternates 20 and 21, starting with 20 because value starts at 0.
        value = value == 20 ? 21 : 20;  // every Set changes the volume
        uint64_t t0 = 0;
        if (write(toSetter[1], &value, 1) != 1 ||
            read(fromSetter[0], &t0, sizeof t0) != sizeof t0) {
          state.SkipWithError("the setter is gone");
          break;
        }
        const uint64_t t1 = subscriber.waitForStatus(value);
        if (t1 == 0) {
          state.SkipWithError("no notification");
          break;
        }
        // Nanoseconds to microseconds, then seconds for SetIterationTime: 250000 ns gives 250 µs
        // and 0.00025 s.
        const double us = static_cast<double>(t1 - t0) / 1000.0;
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
      }
    }
  }
  if (setter > 0) {
    // Closing the write end gives the setter end of file, so it leaves its loop and exits, and
    // waitpid reaps it.
    close(toSetter[1]);
    close(fromSetter[0]);
    waitpid(setter, nullptr, 0);
  }
  for (pid_t pid : {fblock, server}) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // The logs and config are removed first, because rmdir removes only an empty folder.
  for (const char* name : {"/server.log", "/fblock.log", "/mostsim.conf"})
    std::remove((dir + name).c_str());
  rmdir(dir.c_str());
  // Counters are set only when at least one sample was taken, so indexing an empty vector cannot
  // happen.
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The reported time is t1 - t0 per iteration, not the loop's wall time, over a fixed 2000
// iterations.
BENCHMARK(BM_SetToNotificationAcrossProcesses)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
