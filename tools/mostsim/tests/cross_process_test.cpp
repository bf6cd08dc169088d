// The simulated server and an FBlock application as real processes, asked by
// a controller in this process: the FBlock answers across processes, a long
// answer arrives reassembled, a restarted server sees the FBlock registered
// again, mostcall gets the answer to an InstID 0 command, an FBlock learns
// from a failed transmission that a subscriber process died, a report
// reaches only the one it is addressed to, and controllers sharing a node
// hear each change once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/tests/child_process.h"
#include "tools/tests/loop_wait.h"

namespace {

// A middleware namespace and a server configuration file of the test's
// own, so that tests running side by side never meet each other's server.
class DeskNetwork {
 public:
  DeskNetwork(const std::string& name, const std::string& config) {
    const std::string ns = "mostsim-" + name + "-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    std::string path = "/tmp/zv-mostsim-" + name + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return;
    if (write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size()))
      mPath = path;
    close(fd);
    if (mPath.empty()) std::remove(path.c_str());
  }
  ~DeskNetwork() {
    if (!mPath.empty()) std::remove(mPath.c_str());
  }
  DeskNetwork(const DeskNetwork&) = delete;
  DeskNetwork& operator=(const DeskNetwork&) = delete;
  bool ok() const { return !mPath.empty(); }
  // The server's command line.
  std::vector<std::string> serverArgs() const { return {"--config", mPath}; }

 private:
  std::string mPath;
};

// The demo's network: the FBlock on the server's internal node, the demo
// controllers on a node of their own.
const char kDemoConfig[] = "node-id 0x1100\nclient-node demo_controller 0x0300\n";

// Sets the demo FBlock's Volume with mostcall, run to its end; what it
// printed.
std::string setDemoVolume(const char* value) {
  CZvChildProcess call(ZV_MOSTCALL_BINARY,
                       {"--raw", "--timeout", "60000", "0x2201", "0x400", "Set", value});
  int status = -1;
  EXPECT_TRUE(call.waitForExit(status)) << call.output();
  return call.output();
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kKey = 0x2201;

// Runs this thread's loop until done() holds or the time is up; the other
// processes answer through sockets, so this waits in real time.
bool waitFor(const std::function<bool()>& done, int ms = 60000) { return ZvRunLoopUntil(done, ms); }

class Controller : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  Controller() : CZvMOSTClientImpl("MOSTSubSystem") {
    getLogDevAdmin().setReportSink(this);
    sendLogDevRegistration(kKey, true);
  }
  ~Controller() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& m) override { reports.push_back(m); }
  void informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) override {
    CZvMOSTClientImpl::informationConnect(devices);
    for (const auto& d : devices) connected = connected || d.fblockKey == kKey;
  }
  void informationDisconnect(const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    CZvMOSTClientImpl::informationDisconnect(keys);
    for (uint16_t k : keys) connected = connected && k != kKey;
  }

  const CZvMOSTMessageData* ask(uint16_t fkt, uint8_t op, Bytes payload = {}) {
    reports.clear();
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = kKey >> 8;
    msg.header.instID = kKey & 0xFF;
    msg.header.functionID = fkt;
    msg.header.opType = op;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    requestServerProcessMessage(msg, false);
    if (!waitFor([this] { return !reports.empty(); })) return nullptr;
    return &reports.front();
  }

  std::vector<CZvMOSTMessageData> reports;
  bool connected = false;
};

Bytes bytesOf(const CZvMOSTMessageData& m) {
  return Bytes(m.data.getData(), m.data.getData() + m.data.getSize());
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "mostsim-cross-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    server.start(ZV_MOSTSIM_BINARY, {});
    fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
    controller = std::make_unique<Controller>();
    ASSERT_TRUE(waitFor([this] { return controller->connected; }));
  }
  void TearDown() override {
    controller.reset();
    CZvEventLoop::current().runUntilIdle();
  }
  CZvChildProcess server;
  CZvChildProcess fblock;
  std::unique_ptr<Controller> controller;
};

TEST_F(CrossProcessTest, TheFBlockProcessAnswersStandardAndUnknownFunctions) {
  const CZvMOSTMessageData* r = controller->ask(0x000, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->header.getOpType(), 12);
  // 0x001, 0x002, 0x010, the collection methods 0x080 to 0x083, and the
  // demo's 0x300, 0x400, 0x401, 0x402, 0x410, 0x420, 0x430 and 0x450.
  EXPECT_EQ(bytesOf(*r),
            (Bytes{0x00, 0x30, 0x10, 0x01, 0x10, 0x80, 0x08, 0x43, 0x00, 0x30, 0x14, 0x00, 0x40,
                   0x34, 0x10, 0x41, 0x14, 0x20, 0x42, 0x14, 0x30, 0x43, 0x14, 0x50, 0x45, 0x10}));

  r = controller->ask(0x010, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{1, 2, 3}));

  r = controller->ask(0x002, 1, {0x01, 0x00});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{0x01, 0x00}));

  r = controller->ask(0x555, 8, {0xAB, 0xCD});  // acknowledged command
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->header.getOpType(), 9);
  EXPECT_EQ(bytesOf(*r), (Bytes{0xAB, 0xCD, 0x03}));

  r = controller->ask(0x401, 1);  // longer than a control message
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->data.getSize(), 45u);
  EXPECT_EQ(r->data.getData()[0], 'H');
  EXPECT_EQ(controller->reports.size(), 1u);
}

TEST_F(CrossProcessTest, ARestartedServerFindsTheFBlockRegisteredAgain) {
  server.stop();
  ASSERT_TRUE(waitFor([this] { return !controller->isRegistered(); }));
  controller->connected = false;
  server.start(ZV_MOSTSIM_BINARY, {});
  ASSERT_TRUE(waitFor([this] { return controller->connected; }));
  const CZvMOSTMessageData* r = controller->ask(0x010, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{1, 2, 3}));
}

TEST_F(CrossProcessTest, MostcallTakesTheAnswerOfWhicheverInstanceTakesAnInstIDZeroCommand) {
  CZvChildProcess call(ZV_MOSTCALL_BINARY,
                       {"--raw", "--timeout", "60000", "0x2200", "0x000", "Get"});
  int status = -1;
  ASSERT_TRUE(call.waitForExit(status)) << call.output();
  ASSERT_TRUE(WIFEXITED(status)) << call.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << call.output();
  EXPECT_NE(call.output().find("22 01 0000 0C 001A ["), std::string::npos)
      << call.output();  // instance 1's Status (26 bytes of FktIDs)
}

// A function whose listener is another process: it keeps the listener's
// routing address and every transmission info it is handed.
class SubscribedFunction : public RecordingFunction {
 public:
  SubscribedFunction() : RecordingFunction(0x100, true) {}
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routing) override {
    transmissionInfos.push_back(message.transmissionInfo);
    if (!ZvMOSTTypes::isTransmissionFailure(message.transmissionInfo)) subscriber = routing;
    return RecordingFunction::readFromMessage(message, routing);
  }
  std::vector<int32_t> transmissionInfos;
  uint32_t subscriber = 0;
};

TEST(GoneSubscriberTest, AStatusToAKilledSubscriberComesBackAsAFailedTransmission) {
  // An internal node address: answers name the requesting client.
  DeskNetwork network("gone", "node-id 0x1100\n");
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, network.serverArgs());

  SubscribedFunction function;
  auto fblockClient = std::make_unique<CZvMOSTClientImpl>("MOSTSubSystem");
  auto* device = new CZvDeviceBase(kKey >> 8, kKey & 0xFF, nullptr, fblockClient.get(), true);
  device->addFunction(&function);
  fblockClient->getDeviceAdmin().addDevice(kKey, device);
  device->sendRegistration(true);
  auto controller = std::make_unique<Controller>();  // another listener, which lives on
  EXPECT_TRUE(waitFor([&] { return device->isActive() && controller->connected; }, 60000));

  // The subscriber: a mostcall process whose command stays unanswered.
  CZvChildProcess subscriber(ZV_MOSTCALL_BINARY, {"--timeout", "60000", "0x2201", "0x100", "Get"});
  EXPECT_TRUE(waitFor([&] { return function.subscriber != 0; }, 60000));
  subscriber.kill(SIGKILL);
  // Until the server has noticed that the process is gone, a Status to it
  // may still vanish; once it has, the Status comes back as "no receiver".
  // (mostcall on an internal node address is no controller of the FBlock,
  // so no clean-up tells when that moment has come.)
  const uint8_t value = 7;
  int polls = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        if (!function.transmissionInfos.empty() &&
            function.transmissionInfos.back() == DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER) {
          return true;
        }
        if (polls++ % 25 == 0) {
          device->sendMessage(ZvMOSTTypes::getDeviceId(function.subscriber),
                              ZvMOSTTypes::OPTYPE_STATUS, 0x100, DSYSMOSTTypes::TX_CONTROL_NONE,
                              DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, CZvByteStream(&value, 1),
                              ZvMOSTTypes::getMostClientId(function.subscriber));
        }
        return false;
      },
      60000));
  EXPECT_EQ(function.commands.back(), ZvMOSTTypes::OPTYPE_STATUS);
  // It names the listener that is gone, as the listener's own command did.
  EXPECT_EQ(function.lastRouting, function.subscriber);

  controller.reset();
  fblockClient.reset();
  CZvEventLoop::current().runUntilIdle();
  server.stop();
}

// A Set by mostcall on the server's internal node, with the demo controller
// on a node of its own and a mostcall subscriber beside the FBlock: the
// answer goes to the requester alone, and each listener gets one
// notification, not those addressed to the others.
TEST(ReportRoutingTest, EachReportReachesOnlyItsAddressee) {
  DeskNetwork network("routing", kDemoConfig);
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, network.serverArgs());
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  CZvChildProcess controller(ZV_DEMO_CONTROLLER_BINARY, {"--set", "20"});
  ASSERT_TRUE(controller.waitForText("Volume is 20\n")) << controller.output();
  CZvChildProcess subscriber(ZV_MOSTCALL_BINARY,
                             {"--subscribe", "--raw", "--timeout", "60000", "0x2201", "0x400"});
  ASSERT_TRUE(subscriber.waitForText("0400 0C")) << subscriber.output();

  for (const char* value : {"21", "22"}) {
    const std::string answers = setDemoVolume(value);
    EXPECT_EQ(countOf(answers, "[RX]"), 1u) << answers;
  }
  // The second change arrives after every copy of the first.
  ASSERT_TRUE(controller.waitForText("Volume is 22\n")) << controller.output();
  ASSERT_TRUE(subscriber.waitForText("Data: 16\n")) << subscriber.output();
  EXPECT_EQ(controller.countText("Volume is 21\n"), 1u) << controller.output();
  EXPECT_EQ(subscriber.countText("Data: 15\n"), 1u) << subscriber.output();
}

// Two demo controllers on one node of their own, both subscribed to the
// demo FBlock's Volume: the FBlock knows the node once, as on a ring, where
// no client ID crosses from one node to another, so one change reaches the
// node once and each of its controllers hears it once.
TEST(ReportRoutingTest, ControllersSharingANodeHearEachChangeOnce) {
  DeskNetwork network("shared", kDemoConfig);
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, network.serverArgs());
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  // Each has subscribed once its own Set is answered: the subscription went
  // the same way before it.
  CZvChildProcess first(ZV_DEMO_CONTROLLER_BINARY, {"--set", "20"});
  ASSERT_TRUE(first.waitForText("Volume is 20\n")) << first.output();
  CZvChildProcess second(ZV_DEMO_CONTROLLER_BINARY, {"--set", "23"});
  ASSERT_TRUE(second.waitForText("Volume is 23\n")) << second.output();

  for (const char* value : {"21", "22"}) setDemoVolume(value);
  // The second change arrives after every copy of the first.
  for (CZvChildProcess* controller : {&first, &second}) {
    ASSERT_TRUE(controller->waitForText("Volume is 22\n")) << controller->output();
    EXPECT_EQ(controller->countText("Volume is 21\n"), 1u) << controller->output();
  }
}

// The demo controller's scenes, each shown by what it prints: it sets
// Volume and hears it, reads and sets presets (an array of records), runs
// two Seek sessions of its own (one found, one aborted), edits the phone
// book (a map) and the track list (a dynamic array) and prints each after
// the FBlock confirmed the change.
TEST(DemoAcrossProcessesTest, TheDemoControllerPlaysEverySceneToItsEnd) {
  DeskNetwork network("demo", kDemoConfig);
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, network.serverArgs());
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  CZvChildProcess controller(ZV_DEMO_CONTROLLER_BINARY, {"--set", "25"});
  for (const char* line : {"Volume is 25\n", "Preset names:", "found station", "ErrorAck 0x43\n",
                           "phone book: done\n", "track list (delete confirmed):\n"}) {
    EXPECT_TRUE(controller.waitForText(line)) << line << "\n" << controller.output();
  }
  for (const char* failure :
       {"error", "transmission failed", "no answer", "not answered", "no Status"}) {
    EXPECT_EQ(controller.countText(failure), 0u) << failure << "\n" << controller.output();
  }
}

}  // namespace
