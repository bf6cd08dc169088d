// The wrapper across processes: the simulated MOST server, the demo FBlock
// 0x2201, the wrapper application 0x5001 that offers the demo's functions
// next to its own Balance, and this process as a controller of 0x5001
// (with mostcall as a second requester). Through the wrapper alone this
// controller reads the demo's Volume, hears its notifications when another
// controller sets it at the demo, and finds the second StartResult busy
// while the first is pending at the demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/tests/loop_wait.h"

namespace {

using namespace ZvMOSTTypes;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kWrapperKey = 0x5001;
constexpr uint16_t kWrapperNode = 0x0200;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kBalance = 0x300;
constexpr uint8_t kInitialVolume = 12;
constexpr uint8_t kNewVolume = 17;

// Starts path with args; stdout goes to outPath when one is given.
pid_t spawn(const char* path, const std::vector<std::string>& args,
            const std::string& outPath = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!outPath.empty()) {
      const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, STDOUT_FILENO);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
  }
  return pid;
}

// Stops the processes however the test ends. A stopped one is woken first,
// before it is asked to end: a SIGCONT that arrives while the process ends
// discards the SIGSTOP with which the leak checker suspends its threads at
// exit, and the checker then waits for ever.
struct SChildren {
  std::vector<pid_t> pids;
  ~SChildren() {
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
      kill(*it, SIGCONT);
      kill(*it, SIGTERM);
      waitpid(*it, nullptr, 0);
    }
  }
};

// The other processes answer through sockets: wait in real time, for the
// event itself, with a generous bound.
bool waitFor(const std::function<bool()>& done, int ms = 30000) { return ZvRunLoopUntil(done, ms); }

struct SReport {
  uint16_t fktID;
  uint8_t opType;
  Bytes payload;
};

// A controller of the wrapper's FBlock that keeps every report it gets and
// sends commands as they are.
class CRecordingLogDev : public CZvLogDevBase {
 public:
  CRecordingLogDev(uint16_t key, CZvMOSTClientImpl& client)
      : CZvLogDevBase(fblockIDOf(key), instIDOf(key), nullptr, &client), mClient(client) {}
  void processMOSTMessage(CZvMOSTMessageData& m) override {
    const CZvByteStream& p = ZvMOSTMessageView::payload(m);
    reports.push_back({ZvMOSTMessageView::functionID(m), ZvMOSTMessageView::opType(m),
                       Bytes(p.getData(), p.getData() + p.getSize())});
  }
  void command(uint16_t fktID, uint8_t opType, const Bytes& payload = {}) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.targetAddress = getDeviceID();
    msg.header.fblockID = getFBlockID();
    msg.header.instID = getInstID();
    msg.header.functionID = fktID;
    msg.header.opType = opType;
    msg.header.routingAddress = mClient.getClientID();
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    mClient.requestServerProcessMessage(msg, false);
  }
  // Waits for a report after the first `after` ones that satisfies match.
  bool waitForReport(size_t after, const std::function<bool(const SReport&)>& match) {
    return waitFor([&] {
      return std::any_of(
          reports.begin() + static_cast<std::ptrdiff_t>(std::min(after, reports.size())),
          reports.end(), match);
    });
  }
  std::vector<SReport> reports;

 private:
  CZvMOSTClientImpl& mClient;
};

std::function<bool(const SReport&)> is(uint16_t fktID, uint8_t opType, Bytes payload) {
  return [=](const SReport& r) {
    return r.fktID == fktID && r.opType == opType && r.payload == payload;
  };
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WrapperAcrossProcessesTest, AControllerUsesTheDemoFBlockThroughTheWrapper) {
  const std::string ns = "wrap-xproc-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  char configPath[] = "/tmp/zv_wrap_xproc_XXXXXX";
  const int fd = mkstemp(configPath);
  ASSERT_GE(fd, 0);
  // mostcall shares this process's node: when it ends, the node stays on
  // the ring and no clean-up disturbs the others.
  const std::string config =
      "node-id 0x0100\nclient-node wrapper_fblock 0x0200\nclient-node fbkit_wrapper 0x0210\n"
      "client-node mostcall 0x0210\n";
  ASSERT_EQ(write(fd, config.data(), config.size()), static_cast<ssize_t>(config.size()));
  close(fd);
  const std::string callOutput = std::string(configPath) + ".mostcall";

  SChildren children;
  children.pids.push_back(spawn(ZV_MOSTSIM_BINARY, {"--config", configPath}));
  const pid_t demo = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  children.pids.push_back(demo);
  children.pids.push_back(
      spawn(ZV_WRAPPER_FBLOCK_BINARY, {"--fblock", "0x5001", "--remote", "0x2201"}));
  {
    CZvMOSTClientImpl client("MOSTSubSystem");
    CRecordingLogDev dev(kWrapperKey, client);
    client.getLogDevAdmin().addLogDev(kWrapperKey, &dev);
    // The wrapper registers only once the demo FBlock is reachable.
    ASSERT_TRUE(waitFor([&] { return dev.isConnected(); }));
    EXPECT_EQ(dev.getDeviceID(), kWrapperNode);

    // FktIDs of the wrapper: its own Balance and, once it has asked the
    // demo, the demo's functions.
    bool wrapped = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!wrapped && std::chrono::steady_clock::now() < giveUp) {
      const size_t before = dev.reports.size();
      dev.command(FKTID_FKTIDS, OPTYPE_GET);
      ASSERT_TRUE(
          dev.waitForReport(before, [](const SReport& r) { return r.fktID == FKTID_FKTIDS; }));
      const Bytes& list = dev.reports.back().payload;
      const auto ids = ZvFktIDs::decode(list.data(), static_cast<uint32_t>(list.size()));
      EXPECT_TRUE(std::count(ids.begin(), ids.end(), kBalance));
      wrapped = std::count(ids.begin(), ids.end(), kVolume) != 0;
    }
    ASSERT_TRUE(wrapped);

    // A pending Get: the demo's Status comes back to this controller.
    size_t mark = dev.reports.size();
    dev.command(kVolume, OPTYPE_GET);
    EXPECT_TRUE(dev.waitForReport(mark, is(kVolume, OPTYPE_STATUS, {kInitialVolume})));
    dev.command(kBalance, OPTYPE_GET);
    EXPECT_TRUE(dev.waitForReport(mark, is(kBalance, OPTYPE_STATUS, {0x00})));

    // Notifications served from the demo's Status. The Get after the
    // Notification.Set travels the same way to the demo: once it is
    // answered, the demo knows the wrapper as a listener.
    const uint16_t own = client.getOwnDeviceID();
    mark = dev.reports.size();
    dev.command(
        FKTID_NOTIFICATION, OPTYPE_SET,
        {NOTIFICATION_SET_FUNCTIONS, static_cast<uint8_t>(own >> 8), static_cast<uint8_t>(own),
         static_cast<uint8_t>(kVolume >> 8), static_cast<uint8_t>(kVolume)});
    dev.command(kVolume, OPTYPE_GET);
    ASSERT_TRUE(dev.waitForReport(mark, is(kVolume, OPTYPE_STATUS, {kInitialVolume})));
    mark = dev.reports.size();
    const pid_t set =
        spawn(ZV_MOSTCALL_BINARY, {"--timeout", "30000", "0x2201", "0x400", "Set", "17"});
    waitpid(set, nullptr, 0);
    EXPECT_TRUE(dev.waitForReport(mark, is(kVolume, OPTYPE_STATUS, {kNewVolume})));

    // StartResult: while the demo holds the first (it is stopped), the
    // second requester is told busy. Balance's Status shows that the
    // wrapper has taken the first.
    ASSERT_EQ(kill(demo, SIGSTOP), 0);
    mark = dev.reports.size();
    dev.command(kVolume, OPTYPE_STARTRESULT, {0x05});
    dev.command(kBalance, OPTYPE_GET);
    ASSERT_TRUE(dev.waitForReport(mark, is(kBalance, OPTYPE_STATUS, {0x00})));
    const pid_t second =
        spawn(ZV_MOSTCALL_BINARY, {"--raw", "--timeout", "30000", "0x5001", "0x400", "2", "0x06"},
              callOutput);
    int status = 0;
    waitpid(second, &status, 0);
    // mostcall ends with its own status for an Error answer (3).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    const std::string answer = readFile(callOutput);
    EXPECT_NE(answer.find(" 50 01 0400 0F "), std::string::npos) << answer;
    EXPECT_NE(answer.find("Data: 40"), std::string::npos) << answer;

    // The demo wakes up and answers the first (a property has no
    // StartResult: OPType not available); the next one is forwarded again.
    ASSERT_EQ(kill(demo, SIGCONT), 0);
    const Bytes notAvailable{ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULT};
    EXPECT_TRUE(dev.waitForReport(mark, is(kVolume, OPTYPE_ERROR, notAvailable)));
    mark = dev.reports.size();
    dev.command(kVolume, OPTYPE_STARTRESULT, {0x05});
    EXPECT_TRUE(dev.waitForReport(mark, is(kVolume, OPTYPE_ERROR, notAvailable)));
  }
  unlink(callOutput.c_str());
  unlink(configPath);
}

}  // namespace
