// Process faults on the desk MOST network, round after round: the simulated
// server, the demo FBlock and the demo controller run as real processes and
// one of them is killed in each round. Nothing may be lost or doubled, and
// no surviving process may keep descriptors or memory of the rounds (under
// AddressSanitizer every process checks its leaks when it is stopped).
//
// The rounds per test: ZV_FAULT_ROUNDS, kDefaultRounds when unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tests/faults/fault_test_support.h"
#include "tools/tests/child_process.h"

namespace {

using ZvFaultTest::hex;
using ZvFaultTest::pumpUntil;

// Enough to catch what goes wrong now and then in a few seconds of the plain
// run and well under a minute under AddressSanitizer on a loaded machine;
// scripts/stress.sh runs 100.
constexpr int kDefaultRounds = 20;
constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kServerNode = 0x1100;      // internal: answers name their client
constexpr uint16_t kControllerNode = 0x0300;  // the demo controller's node of its own
constexpr int kWaitMs = CZvChildProcess::kDefaultWaitMs;

int rounds() { return ZvFaultTest::rounds("ZV_FAULT_ROUNDS", kDefaultRounds); }

std::string byteHex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

std::string volumeLine(const char* who, unsigned value) {
  return std::string(who) + std::to_string(value) + "\n";
}
// What the FBlock prints when a Set reaches it, and the controller when a
// Status reaches it.
std::string fblockSet(unsigned value) { return volumeLine("demo_fblock: Volume ", value); }
std::string controllerHeard(unsigned value) {
  return volumeLine("demo_controller: Volume is ", value);
}

// A process closes the descriptors of a peer that left when it notices the
// peer is gone, which may be a moment after the peer's exit: what counts is
// that the number comes back to where it was, not when a look is taken.
::testing::AssertionResult descriptorsComeBackTo(pid_t pid, int baseline) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int now = ZvOpenDescriptorCount(pid);
  while (now > baseline && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = ZvOpenDescriptorCount(pid);
  }
  if (now <= baseline) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "process " << pid << " holds " << now << " descriptors, "
                                       << baseline << " after the first round";
}

// Ended by SIGTERM: under AddressSanitizer the exit status tells whether it
// leaked.
::testing::AssertionResult stoppedCleanly(CZvChildProcess& process, const char* name) {
  const int status = process.stop();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " ended with status " << status << ":\n"
                                       << process.output();
}

// One desk network: the server on an internal node address, the demo
// controller on a node of its own, and mostcall for single commands.
class ProcessFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "faults-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    char path[] = "/tmp/zv_faults_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    mConfigPath = path;
    const std::string config = "node-id " + hex(kServerNode) + "\nclient-node demo_controller " +
                               hex(kControllerNode) + "\n";
    ASSERT_EQ(write(fd, config.data(), config.size()), static_cast<ssize_t>(config.size()));
    close(fd);
  }
  void TearDown() override { unlink(mConfigPath.c_str()); }

  void startServer() {
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--config", mConfigPath}));
    // start() began a new output: the new process's first such line is the one.
    ASSERT_TRUE(server.waitForText("serving role")) << server.output();
  }
  void startFBlock() {
    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", hex(kKey)}));
    ASSERT_TRUE(fblock.waitForText("active")) << fblock.output();
  }
  // Waits until the controller has connected (once more than before).
  void startController(unsigned setValue) { startController(controller, setValue); }
  void startController(CZvChildProcess& process, unsigned setValue) {
    ASSERT_TRUE(process.start(ZV_DEMO_CONTROLLER_BINARY, {"--set", std::to_string(setValue)}));
    ASSERT_TRUE(process.waitForText(controllerHeard(setValue))) << process.output();
  }
  // One command through mostcall, to its end; the output.
  std::string call(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--raw", "--timeout", std::to_string(kWaitMs)};
    all.insert(all.end(), args.begin(), args.end());
    CZvChildProcess mostcall(ZV_MOSTCALL_BINARY, all);
    int status = -1;
    EXPECT_TRUE(mostcall.waitForExit(status)) << mostcall.output();
    return mostcall.output();
  }
  void setVolume(unsigned value) {
    const std::string out = call({hex(kKey), hex(kVolume), "Set", std::to_string(value)});
    EXPECT_NE(out.find("[RX]"), std::string::npos) << out;
  }
  // The functions the FBlock notifies to a node (NotificationCheck).
  std::string notifiedTo(uint16_t node) {
    const std::string out = call({hex(kKey), hex(ZvMOSTTypes::FKTID_NOTIFICATIONCHECK), "Get",
                                  byteHex(node >> 8), byteHex(node)});
    const size_t rx = out.find("[RX]");
    const size_t data = out.find("Data:", rx == std::string::npos ? 0 : rx);
    if (rx == std::string::npos || data == std::string::npos) return "?";
    return out.substr(data, out.find('\n', data) - data);
  }

  CZvChildProcess server;
  CZvChildProcess fblock;
  CZvChildProcess controller;

 private:
  std::string mConfigPath;
};

// The FBlock process dies (SIGKILL) while commands are on their way; the
// controller's logical device disconnects, and when the FBlock is back it
// reconnects and its notification is renewed by the framework alone: a Set
// by somebody else reaches the controller, which never asked again.
TEST_F(ProcessFaultsTest, KilledFBlockComesBackAndItsNotificationsAreRenewed) {
  startServer();
  startFBlock();
  startController(20);
  int serverFds = -1;
  int controllerFds = -1;
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t disconnects = controller.countText("REASON_LOGDEV_DISCONNECTED");
    const size_t connects = controller.countText("connected (device");
    // Traffic in flight when the FBlock dies: a command it may or may not
    // have taken. Its caller is left to its fate.
    CZvChildProcess traffic(ZV_MOSTCALL_BINARY, {"--raw", "--timeout", std::to_string(kWaitMs),
                                                 hex(kKey), hex(kVolume), "Increment", "1"});
    ASSERT_TRUE(traffic.waitForText("[TX]")) << traffic.output();
    fblock.kill(SIGKILL);
    ASSERT_TRUE(controller.waitForText("REASON_LOGDEV_DISCONNECTED", disconnects + 1))
        << controller.output();
    startFBlock();
    ASSERT_TRUE(controller.waitForText("connected (device", connects + 1)) << controller.output();
    traffic.kill(SIGTERM);

    // Neither the restarted FBlock's first value nor one that the command in
    // flight (an increment by one) can make of the value before.
    const unsigned value = round % 2 == 0 ? 30 : 35;
    const size_t heard = controller.countText(controllerHeard(value));
    setVolume(value);
    ASSERT_TRUE(controller.waitForText(controllerHeard(value), heard + 1)) << controller.output();
    // Descriptors are counted after a first round: the first one makes what
    // the later ones reuse.
    if (round == 0) {
      serverFds = ZvOpenDescriptorCount(server.pid());
      controllerFds = ZvOpenDescriptorCount(controller.pid());
    }
  }
  EXPECT_TRUE(descriptorsComeBackTo(server.pid(), serverFds));
  EXPECT_TRUE(descriptorsComeBackTo(controller.pid(), controllerFds));
  EXPECT_TRUE(stoppedCleanly(controller, "demo_controller"));
  EXPECT_TRUE(stoppedCleanly(fblock, "demo_fblock"));
  EXPECT_TRUE(stoppedCleanly(server, "mostsim"));
}

// A controller process dies (SIGKILL): its node leaves the network and the
// FBlock drops it from its notifications; the next controller on that node
// subscribes and hears every change once.
TEST_F(ProcessFaultsTest, KilledControllerIsDroppedAndItsSuccessorHearsEachChangeOnce) {
  startServer();
  startFBlock();
  // NotificationCheck's answer: the node's device ID and no function.
  const std::string nothing =
      "Data: " + byteHex(kControllerNode >> 8).substr(2) + " " + byteHex(kControllerNode).substr(2);
  int serverFds = -1;
  int fblockFds = -1;
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    startController(20);
    // Heard by notification only, and once, whatever the earlier
    // controllers left behind; the next change shows that no second copy
    // of the first was still on its way. (The value the controller first
    // heard came before its own Set's answer.)
    const size_t heardFence = controller.countText(controllerHeard(22));
    setVolume(21);
    setVolume(22);
    ASSERT_TRUE(controller.waitForText(controllerHeard(22), heardFence + 1)) << controller.output();
    EXPECT_EQ(controller.countText(controllerHeard(21)), 1u) << controller.output();

    controller.kill(SIGKILL);
    // The FBlock notifies nothing more to the controller's node.
    std::string notified;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((notified = notifiedTo(kControllerNode)) != nothing &&
           std::chrono::steady_clock::now() < end) {
    }
    ASSERT_EQ(notified, nothing);
    if (round == 0) {
      serverFds = ZvOpenDescriptorCount(server.pid());
      fblockFds = ZvOpenDescriptorCount(fblock.pid());
    }
  }
  EXPECT_TRUE(descriptorsComeBackTo(server.pid(), serverFds));
  EXPECT_TRUE(descriptorsComeBackTo(fblock.pid(), fblockFds));
  EXPECT_TRUE(stoppedCleanly(fblock, "demo_fblock"));
  EXPECT_TRUE(stoppedCleanly(server, "mostsim"));
}

// Two controllers share a node and one of them dies (SIGKILL) in every
// round: the node keeps a client, so it stays on the network and the
// survivor keeps its notification and hears every change once. When the
// survivor dies too, the node leaves and the FBlock drops it.
TEST_F(ProcessFaultsTest, NodeWithAClientLeftStaysOnTheNetworkWhenAnotherOfItsClientsDies) {
  startServer();
  startFBlock();
  startController(20);
  const std::string nothing =
      "Data: " + byteHex(kControllerNode >> 8).substr(2) + " " + byteHex(kControllerNode).substr(2);
  int serverFds = -1;
  int fblockFds = -1;
  int survivorFds = -1;
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      CZvChildProcess other;
      startController(other, 23);
      other.kill(SIGKILL);
    }
    // The server has seen the other controller go before it takes these
    // Sets, whose callers connect and register first. Values differ from
    // round to round and from the one the other controller set.
    const unsigned value = round % 2 == 0 ? 30 : 32;
    const unsigned fence = value + 1;
    const size_t heard = controller.countText(controllerHeard(value));
    const size_t heardFence = controller.countText(controllerHeard(fence));
    setVolume(value);
    setVolume(fence);
    ASSERT_TRUE(controller.waitForText(controllerHeard(fence), heardFence + 1))
        << controller.output();
    // Heard once: the node subscribed once, whichever of its controllers
    // asked, and the FBlock notifies the node once per change.
    EXPECT_EQ(controller.countText(controllerHeard(value)), heard + 1) << controller.output();
    EXPECT_NE(notifiedTo(kControllerNode), nothing);
    if (round == 0) {
      serverFds = ZvOpenDescriptorCount(server.pid());
      fblockFds = ZvOpenDescriptorCount(fblock.pid());
      survivorFds = ZvOpenDescriptorCount(controller.pid());
    }
  }
  EXPECT_TRUE(descriptorsComeBackTo(server.pid(), serverFds));
  EXPECT_TRUE(descriptorsComeBackTo(fblock.pid(), fblockFds));
  EXPECT_TRUE(descriptorsComeBackTo(controller.pid(), survivorFds));

  // The last client of the node goes: now the node leaves.
  controller.kill(SIGKILL);
  std::string notified;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while ((notified = notifiedTo(kControllerNode)) != nothing &&
         std::chrono::steady_clock::now() < end) {
  }
  EXPECT_EQ(notified, nothing);
  EXPECT_TRUE(stoppedCleanly(fblock, "demo_fblock"));
  EXPECT_TRUE(stoppedCleanly(server, "mostsim"));
}

// A controller in this process that sends plain messages and keeps the
// reports it gets.
class MessageSender : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  MessageSender() : CZvMOSTClientImpl("MOSTSubSystem") { getLogDevAdmin().setReportSink(this); }
  ~MessageSender() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& m) override {
    if (m.header.getFunctionID() == kVolume && m.header.getOpType() == ZvMOSTTypes::OPTYPE_STATUS &&
        m.data.getSize() == 1) {
      statuses.push_back(m.data.getData()[0]);
    }
  }
  void setVolume(uint8_t value) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = ZvMOSTTypes::fblockIDOf(kKey);
    msg.header.instID = ZvMOSTTypes::instIDOf(kKey);
    msg.header.functionID = kVolume;
    msg.header.opType = ZvMOSTTypes::OPTYPE_SET;
    msg.header.targetAddress = kServerNode;
    msg.data = CZvBuffer(&value, 1);
    requestServerProcessMessage(msg, false);
  }
  size_t heard(uint8_t value) const { return std::count(statuses.begin(), statuses.end(), value); }
  std::vector<uint8_t> statuses;
};

// The server dies (SIGKILL) and is started again: the FBlock registers
// again, the controller's logical device reconnects and renews its
// notification, and a message this process asked to send while no server
// was there goes out once, after the reconnection.
TEST_F(ProcessFaultsTest, RestartedServerFindsEverythingAgainAndQueuedMessagesGoOutOnce) {
  startServer();
  startFBlock();
  startController(20);
  MessageSender sender;
  ASSERT_TRUE(pumpUntil([&] { return sender.isRegistered(); }));
  int fblockFds = -1;
  int controllerFds = -1;
  int ownFds = -1;
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The renewed notification brings the value of the round before, which
    // differs from both of this round's.
    const uint8_t queued = round % 2 == 0 ? 30 : 32;
    const uint8_t fence = static_cast<uint8_t>(queued + 1);
    const size_t connects = controller.countText("connected (device");
    const size_t fblockGot = fblock.countText(fblockSet(queued));
    const size_t fblockGotFence = fblock.countText(fblockSet(fence));
    const size_t controllerHeardQueued = controller.countText(controllerHeard(queued));
    const size_t controllerHeardFence = controller.countText(controllerHeard(fence));
    const size_t senderHeard = sender.heard(queued);

    server.kill(SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return !sender.isRegistered(); }));
    sender.setVolume(queued);
    EXPECT_EQ(sender.pendingMessageCount(), 1u);
    startServer();
    // Everything but this process is back before it reconnects: the FBlock
    // registered and the demo controller connected to it again.
    ASSERT_TRUE(controller.waitForText("connected (device", connects + 1)) << controller.output();
    ASSERT_TRUE(pumpUntil([&] { return sender.heard(queued) > senderHeard; }));
    // The controller hears it by its renewed notification.
    ASSERT_TRUE(controller.waitForText(controllerHeard(queued), controllerHeardQueued + 1))
        << controller.output();
    // A second message shows that no second copy of the first is on its way.
    sender.setVolume(fence);
    ASSERT_TRUE(pumpUntil([&] { return sender.heard(fence) > 0; }));
    // Each process's output is read in its order: once the fence's line has
    // been read, so has every line before it.
    ASSERT_TRUE(controller.waitForText(controllerHeard(fence), controllerHeardFence + 1))
        << controller.output();
    ASSERT_TRUE(fblock.waitForText(fblockSet(fence), fblockGotFence + 1)) << fblock.output();
    EXPECT_EQ(fblock.countText(fblockSet(queued)), fblockGot + 1) << fblock.output();
    EXPECT_EQ(controller.countText(controllerHeard(queued)), controllerHeardQueued + 1)
        << controller.output();
    EXPECT_EQ(sender.heard(queued), senderHeard + 1);
    EXPECT_EQ(sender.pendingMessageCount(), 0u);
    sender.statuses.clear();
    if (round == 0) {
      fblockFds = ZvOpenDescriptorCount(fblock.pid());
      controllerFds = ZvOpenDescriptorCount(controller.pid());
      ownFds = ZvOpenDescriptorCount(getpid());
    }
  }
  EXPECT_TRUE(descriptorsComeBackTo(fblock.pid(), fblockFds));
  EXPECT_TRUE(descriptorsComeBackTo(controller.pid(), controllerFds));
  EXPECT_TRUE(descriptorsComeBackTo(getpid(), ownFds));
  EXPECT_TRUE(stoppedCleanly(controller, "demo_controller"));
  EXPECT_TRUE(stoppedCleanly(fblock, "demo_fblock"));
  EXPECT_TRUE(stoppedCleanly(server, "mostsim"));
}

}  // namespace
