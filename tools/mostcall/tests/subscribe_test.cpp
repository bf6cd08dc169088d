// Subscriptions across processes: the simulated server, the demo FBlock and
// `mostcall --subscribe` run as real processes; this test process is the
// controller that sets the volume. Two subscribers both hear a change; an
// unchanged volume answers the requester only; a subscriber that is killed
// comes back to the FBlock as "no receiver" and leaves every property; a
// subscription outlives a restart of the FBlock and of the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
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
#include "tools/tests/child_process.h"
#include "tools/tests/loop_wait.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace ZvMOSTTypes;

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kMute = 0x402;
constexpr int kBoundMs = 30000;

// Runs this thread's loop until done() holds; false after kBoundMs.
bool waitFor(const std::function<bool()>& done) { return ZvRunLoopUntil(done, kBoundMs); }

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
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--config", dir + "/mostsim.conf"}));
    ASSERT_TRUE(server.waitForText("mostsim: serving role")) << server.output();
    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
    ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();
    controller = std::make_unique<Controller>();
    ASSERT_TRUE(waitFor([this] { return controller->ready(); }));
  }
  void TearDown() override {
    controller.reset();
    CZvEventLoop::current().runUntilIdle();
    for (auto& subscriber : subscribers) subscriber.second->stop();
    fblock.stop();
    server.stop();
    std::remove((dir + "/mostsim.conf").c_str());
    rmdir(dir.c_str());
  }
  // A subscriber to Volume and Mute; waits for the first Status of each, so
  // that none of them is still on its way when a test kills the subscriber.
  CZvChildProcess& subscribe(const std::string& name) {
    auto& subscriber = subscribers[name];
    subscriber = std::make_unique<CZvChildProcess>(
        ZV_MOSTCALL_BINARY,
        std::vector<std::string>{"--subscribe", "--raw", "0x2201", "0x400", "0x402"});
    EXPECT_TRUE(subscriber->waitForText("22 01 0400 0C 0001")) << subscriber->output();
    EXPECT_TRUE(subscriber->waitForText("22 01 0402 0C 0001")) << subscriber->output();
    return *subscriber;
  }
  std::string output(const std::string& name) const { return subscribers.at(name)->output(); }
  void setVolume(uint8_t value) {
    const CZvMOSTMessageData* r = controller->ask(kVolume, OPTYPE_SET, {value});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->header.getOpType(), OPTYPE_STATUS);
    ASSERT_EQ(r->data.getSize(), 1u);
    EXPECT_EQ(r->data.getData()[0], value);
  }

  std::string dir;
  CZvChildProcess server;
  CZvChildProcess fblock;
  std::map<std::string, std::unique_ptr<CZvChildProcess>> subscribers;
  std::unique_ptr<Controller> controller;
};

TEST_F(SubscribeTest, TwoSubscribersHearAChangeAndAnUnchangedVolumeOnlyTheRequester) {
  CZvChildProcess& a = subscribe("a");
  subscribe("b");
  setVolume(20);
  for (const char* name : {"a", "b"}) {
    EXPECT_TRUE(subscribers[name]->waitForText("[RX]\n       Data: 14")) << output(name);
  }
  // The same volume again: the requester gets its Status, the listeners
  // nothing. The next change shows that nothing came in between.
  setVolume(20);
  setVolume(21);
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(subscribers[name]->waitForText("[RX]\n       Data: 15")) << output(name);
    EXPECT_EQ(countOf(output(name), "[RX]\n       Data: 14"), 1u) << output(name);
  }

  // Ctrl-C: the subscriber clears its notification and ends with success.
  const int status = a.kill(SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << a.output();
  EXPECT_NE(a.output().find("Data: 03 11 00 04 00 04 02"), std::string::npos) << a.output();
}

TEST_F(SubscribeTest, AKilledSubscriberIsReportedAsNoReceiverAndLeavesEveryProperty) {
  subscribe("a");
  subscribe("b").kill(SIGKILL);

  // Until the server has noticed, a Status to b may still vanish; then it
  // comes back to the FBlock as "no receiver".
  // Each Set changes the Volume and stays in its range (0 to 40), however
  // many it takes on a loaded machine: beyond 40 a Set is refused and
  // nothing is reported any more.
  uint8_t volume = 1;
  const auto nextVolume = [&volume] {
    volume = static_cast<uint8_t>(volume % 40 + 1);
    return volume;
  };
  ASSERT_TRUE(waitFor([&] {
    setVolume(nextVolume());
    return fblock.output().find("Volume: a report to") != std::string::npos;
  })) << fblock.output();

  // b has left Mute too: a change of Mute reaches a alone and nothing comes
  // back. Two more round trips let any late failure reach the FBlock's log.
  const CZvMOSTMessageData* r = controller->ask(kMute, OPTYPE_SET, {1});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->header.getOpType(), OPTYPE_STATUS);
  ASSERT_TRUE(subscribers["a"]->waitForText("22 01 0402 0C 0001 [")) << output("a");
  setVolume(nextVolume());
  setVolume(nextVolume());
  const std::string fblockLog = fblock.output();
  EXPECT_EQ(countOf(fblockLog, "Volume: a report to"), 1u) << fblockLog;
  EXPECT_EQ(countOf(fblockLog, "Mute: a report to"), 0u) << fblockLog;
}

}  // namespace

TEST_F(SubscribeTest, ASubscriptionLastsAcrossRestartsOfTheFBlockAndTheServer) {
  CZvChildProcess& a = subscribe("a");
  fblock.kill(SIGKILL);
  ASSERT_TRUE(a.waitForText("waiting for FBlock 0x2201 to come back")) << a.output();
  ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
  // Subscribed again, the new FBlock process answers with its Status.
  ASSERT_TRUE(a.waitForText("subscribing again")) << a.output();
  ASSERT_TRUE(a.waitForText("22 01 0400 0C 0001", 2)) << a.output();
  setVolume(23);
  ASSERT_TRUE(a.waitForText("[RX]\n       Data: 17")) << a.output();

  // The server goes and comes back: the FBlock and the subscriber register
  // again, and the subscriber subscribes again.
  controller.reset();
  server.kill(SIGKILL);
  ASSERT_TRUE(a.waitForText("the MOST server has gone")) << a.output();
  ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--config", dir + "/mostsim.conf"}));
  ASSERT_TRUE(a.waitForText("subscribing again", 2)) << a.output();
  ASSERT_TRUE(a.waitForText("22 01 0400 0C 0001", 3)) << a.output();
  controller = std::make_unique<Controller>();
  ASSERT_TRUE(waitFor([this] { return controller->ready(); }));
  setVolume(24);
  ASSERT_TRUE(a.waitForText("[RX]\n       Data: 18")) << a.output();
  const int status = a.kill(SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << a.output();
}
