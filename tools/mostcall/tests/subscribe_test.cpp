// Subscriptions across processes: the simulated server, the demo FBlock and
// `mostcall --subscribe` run as real processes; this test process is the
// controller that sets the volume. Two subscribers both hear a change; an
// unchanged volume answers the requester only; a subscriber that is killed
// comes back to the FBlock as "no receiver" and leaves every property.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/client/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/tests/run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace ZvMOSTTypes;

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kMute = 0x402;
constexpr int kBoundMs = 30000;

// Runs this thread's loop until done() holds; false after kBoundMs.
bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (std::chrono::steady_clock::now() < end) {
    CZvEventLoop::current().runUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A controller without a device controller registration: the server hands
// it only the reports addressed to it.
class Controller : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  Controller() : CZvMOSTClientImpl("MOSTSubSystem") { getLogDevAdmin().setReportSink(this); }
  ~Controller() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& m) override { reports.push_back(m); }
  bool ready() const { return isRegistered() && getNodeDeviceID() != 0; }

  // The report that answers the command, or null.
  const CZvMOSTMessageData* ask(uint16_t fkt, uint8_t op, Bytes payload = {}) {
    reports.clear();
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = fblockIDOf(kKey);
    msg.header.instID = instIDOf(kKey);
    msg.header.functionID = fkt;
    msg.header.opType = op;
    msg.header.targetAddress = getOwnDeviceID();
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    requestServerProcessMessage(msg, false);
    if (!waitFor([&] {
          for (const auto& r : reports) {
            if (r.header.getFunctionID() == fkt) return true;
          }
          return false;
        })) {
      return nullptr;
    }
    for (const auto& r : reports) {
      if (r.header.getFunctionID() == fkt) return &r;
    }
    return nullptr;
  }

  std::vector<CZvMOSTMessageData> reports;
};

class SubscribeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "mostcall-subscribe-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    char pattern[] = "/tmp/zv-subscribe-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // An internal node address: answers and notifications are addressed
    // to the one client that asked.
    FILE* config = std::fopen((dir + "/mostsim.conf").c_str(), "w");
    ASSERT_NE(config, nullptr);
    std::fputs("node-id 0x1100\n", config);
    std::fclose(config);
    server = ZvStartProgram(ZV_MOSTSIM_BINARY, {"--config", dir + "/mostsim.conf"}, log("server"));
    ASSERT_TRUE(ZvWaitForText(log("server"), "mostsim: serving role")) << ZvReadFile(log("server"));
    fblock = ZvStartProgram(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}, log("fblock"));
    ASSERT_TRUE(ZvWaitForText(log("fblock"), "FBlock 2201 active")) << ZvReadFile(log("fblock"));
    controller = std::make_unique<Controller>();
    ASSERT_TRUE(waitFor([this] { return controller->ready(); }));
  }
  void TearDown() override {
    controller.reset();
    CZvEventLoop::current().runUntilIdle();
    for (pid_t pid : subscribers) ZvStopProgram(pid);
    ZvStopProgram(fblock);
    ZvStopProgram(server);
    for (const char* name : {"server", "fblock", "a", "b"}) std::remove(log(name).c_str());
    std::remove((dir + "/mostsim.conf").c_str());
    rmdir(dir.c_str());
  }
  std::string log(const std::string& name) const { return dir + "/" + name + ".log"; }
  // A subscriber to Volume and Mute; waits for its first Status.
  pid_t subscribe(const std::string& name) {
    const pid_t pid = ZvStartProgram(ZV_MOSTCALL_BINARY,
                                     {"--subscribe", "0x2201", "0x400", "0x402"}, log(name));
    subscribers.push_back(pid);
    EXPECT_TRUE(ZvWaitForText(log(name), "22 01 0400 0C 0001")) << ZvReadFile(log(name));
    return pid;
  }
  void setVolume(uint8_t value) {
    const CZvMOSTMessageData* r = controller->ask(kVolume, OPTYPE_SET, {value});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header.getOpType(), OPTYPE_STATUS);
    ASSERT_EQ(r->data.getSize(), 1u);
    EXPECT_EQ(r->data.getData()[0], value);
  }

  std::string dir;
  pid_t server = -1;
  pid_t fblock = -1;
  std::vector<pid_t> subscribers;
  std::unique_ptr<Controller> controller;
};

TEST_F(SubscribeTest, TwoSubscribersHearAChangeAndAnUnchangedVolumeOnlyTheRequester) {
  const pid_t a = subscribe("a");
  subscribe("b");
  setVolume(20);
  for (const char* name : {"a", "b"}) {
    EXPECT_TRUE(ZvWaitForText(log(name), "[RX]\n       Data: 14")) << ZvReadFile(log(name));
  }
  // The same volume again: the requester gets its Status, the listeners
  // nothing. The next change shows that nothing came in between.
  setVolume(20);
  setVolume(21);
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(ZvWaitForText(log(name), "[RX]\n       Data: 15")) << ZvReadFile(log(name));
    EXPECT_EQ(countOf(ZvReadFile(log(name)), "[RX]\n       Data: 14"), 1u) << ZvReadFile(log(name));
  }

  // Ctrl-C: the subscriber clears its notification and ends with success.
  kill(a, SIGINT);
  int status = -1;
  ASSERT_EQ(waitpid(a, &status, 0), a);
  subscribers.erase(subscribers.begin());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ZvReadFile(log("a"));
  EXPECT_NE(ZvReadFile(log("a")).find("Data: 03 11 00 04 00 04 02"), std::string::npos)
      << ZvReadFile(log("a"));
}

TEST_F(SubscribeTest, AKilledSubscriberIsReportedAsNoReceiverAndLeavesEveryProperty) {
  subscribe("a");
  const pid_t b = subscribe("b");
  kill(b, SIGKILL);
  waitpid(b, nullptr, 0);
  subscribers.pop_back();

  // Until the server has noticed, a Status to b may still vanish; then it
  // comes back to the FBlock as "no receiver".
  uint8_t volume = 1;
  ASSERT_TRUE(waitFor([&] {
    setVolume(volume++);
    return ZvReadFile(log("fblock")).find("Volume: a report to") != std::string::npos;
  })) << ZvReadFile(log("fblock"));

  // b has left Mute too: a change of Mute reaches a alone and nothing comes
  // back. Two more round trips let any late failure reach the FBlock's log.
  const CZvMOSTMessageData* r = controller->ask(kMute, OPTYPE_SET, {1});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->header.getOpType(), OPTYPE_STATUS);
  ASSERT_TRUE(ZvWaitForText(log("a"), "22 01 0402 0C 0001 [")) << ZvReadFile(log("a"));
  setVolume(volume++);
  setVolume(volume++);
  const std::string fblockLog = ZvReadFile(log("fblock"));
  EXPECT_EQ(countOf(fblockLog, "Volume: a report to"), 1u) << fblockLog;
  EXPECT_EQ(countOf(fblockLog, "Mute: a report to"), 0u) << fblockLog;
}

}  // namespace
