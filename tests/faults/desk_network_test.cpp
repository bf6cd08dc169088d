// The default desk network: mostsim started without a configuration file
// (its node an external address), the demo FBlock and mostcall as real
// processes, and a controller in this test process. Subscriptions work as
// they are, a logical device that resolves its instance finds the FBlock
// whenever it appears, and a controller that subscribed once sees the
// server go and come back and hears the next change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tests/faults/fault_test_support.h"
#include "tools/tests/child_process.h"

namespace {

using ZvFaultTest::pumpUntil;

using R = CZvLogDevInfoData;
constexpr uint16_t kKey = 0x2201;
constexpr int kWaitMs = CZvChildProcess::kDefaultWaitMs;

// The FBlock's Volume, without implicit notification: what it hears after a
// reconnection comes from the subscription alone.
class CVolume : public CZvLogFuncPropSingle {
 public:
  CVolume() : CZvLogFuncPropSingle(ZvLogFuncStandard::makeConfig()) {
    setFunctionID(0x400);
    setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    mStatusParams.addParameter(&mValue);
  }
  unsigned value() const { return mValue.getValueUINT8(); }

 private:
  CZvParaNumber mValue{uint8_t{0}, uint8_t{0}, uint8_t{40}};
};

// A controller of the demo FBlock that subscribes to Volume on its first
// connection and never again; it keeps every connection change and value.
class Controller : public IZvLogDevInfoConsumer {
 public:
  explicit Controller(CZvMOSTAdapter& adapter, CZvMOSTClientImpl& client, bool resolved = false)
      : IZvLogDevInfoConsumer(adapter),
        mHandler(mVolume, adapter, heard),
        mDevice(ZvMOSTTypes::fblockIDOf(kKey),
                resolved ? CZvLogDevBase::kUnresolvedInst : ZvMOSTTypes::instIDOf(kKey), nullptr,
                &client) {
    mDevice.registerBaseListener(this);
    mDevice.addFunction(&mVolume);
    if (!resolved) {
      client.getLogDevAdmin().addLogDev(kKey, &mDevice);
      return;
    }
    client.getLogDevAdmin().addResolvedLogDev(
        ZvMOSTTypes::fblockIDOf(kKey), &mDevice,
        [](uint8_t fblockID, const std::vector<uint16_t>& keys) {
          for (uint16_t key : keys) {
            if (ZvMOSTTypes::fblockIDOf(key) == fblockID) return ZvMOSTTypes::instIDOf(key);
          }
          return CZvLogDevBase::kUnresolvedInst;
        });
  }
  void processEvent(const CZvLogDevInfoEvent& event) override {
    const uint32_t reason = event.getData().reason;
    if (reason != R::REASON_LOGDEV_CONNECTED && reason != R::REASON_LOGDEV_DISCONNECTED) return;
    changes.push_back(reason);
    if (reason == R::REASON_LOGDEV_CONNECTED && !subscribed)
      subscribed = mVolume.setNotification(&mHandler);
  }
  size_t count(uint32_t reason) const { return std::count(changes.begin(), changes.end(), reason); }
  bool hears(unsigned value) const {
    return std::find(heard.begin(), heard.end(), value) != heard.end();
  }
  const CZvLogDevBase& device() const { return mDevice; }

  std::vector<uint32_t> changes;
  std::vector<unsigned> heard;
  bool subscribed = false;

 private:
  class CHandler : public CZvLogFuncHandler {
   public:
    CHandler(CVolume& volume, CZvMOSTAdapter& adapter, std::vector<unsigned>& heard)
        : CZvLogFuncHandler(volume, adapter), mVolume(volume), mHeard(heard) {}
    void onStatus(const CZvLogDevInfoEvent&) override { mHeard.push_back(mVolume.value()); }

   private:
    CVolume& mVolume;
    std::vector<unsigned>& mHeard;
  };
  CVolume mVolume;
  CHandler mHandler;
  CZvLogDevBase mDevice;
};

class DeskNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "desk-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
  }
  void startServer() {
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {}));
    ASSERT_TRUE(server.waitForText("serving role")) << server.output();
  }
  void startFBlock() {
    // start() begins a new output: the new process's first such line is the one.
    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
    ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();
  }
  // mostcall with args, to its end; its exit status.
  int call(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> all = {"--timeout", std::to_string(kWaitMs)};
    all.insert(all.end(), args.begin(), args.end());
    CZvChildProcess mostcall(ZV_MOSTCALL_BINARY, all);
    int status = -1;
    EXPECT_TRUE(mostcall.waitForExit(status)) << mostcall.output();
    if (output != nullptr) *output = mostcall.output();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void setVolume(unsigned value) {
    std::string out;
    EXPECT_EQ(call({"0x2201", "0x400", "Set", std::to_string(value)}, &out), 0) << out;
  }

  CZvChildProcess server;
  CZvChildProcess fblock;
};

// mostcall's subscriber on the server's own node hears the first Status
// and a change, clears its subscription and ends with success; one killed
// without clearing leaves the FBlock serving the next.
TEST_F(DeskNetworkTest, SubscriptionsWorkWithTheSimulatorsDefaults) {
  startServer();
  startFBlock();
  CZvChildProcess subscriber(ZV_MOSTCALL_BINARY,
                             {"--subscribe", "--count", "2", "0x2201", "0x400"});
  ASSERT_TRUE(subscriber.waitForText("RX")) << subscriber.output();
  setVolume(31);
  int status = -1;
  ASSERT_TRUE(subscriber.waitForExit(status)) << subscriber.output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << subscriber.output();

  CZvChildProcess killed(ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201", "0x400"});
  ASSERT_TRUE(killed.waitForText("RX")) << killed.output();
  killed.kill(SIGKILL);
  setVolume(32);
  setVolume(33);
  // The FBlock prints the change when it handles it, which may be after the
  // Set's answer reached mostcall: wait for the line, then count it.
  EXPECT_TRUE(fblock.waitForText("Volume 33")) << fblock.output();
  EXPECT_TRUE(fblock.running());
  EXPECT_EQ(fblock.countText("Volume 33"), 1u) << fblock.output();
}

// A controller that subscribed once: the server dies and comes back. Its
// device disconnects and connects again, each with its event; the FBlock
// deactivates and activates; the notification is renewed without being
// asked for, so the next change is heard.
TEST_F(DeskNetworkTest, AControllerHearsTheNextChangeAfterTheServerRestarted) {
  startServer();
  startFBlock();
  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  Controller controller(adapter, client);
  ASSERT_TRUE(pumpUntil([&] { return controller.subscribed && !controller.heard.empty(); }));

  server.kill(SIGKILL);
  ASSERT_TRUE(pumpUntil([&] { return controller.count(R::REASON_LOGDEV_DISCONNECTED) == 1; }));
  ASSERT_TRUE(fblock.waitForText("FBlock 2201 inactive")) << fblock.output();
  startServer();
  ASSERT_TRUE(fblock.waitForText("FBlock 2201 active", 2)) << fblock.output();
  ASSERT_TRUE(pumpUntil([&] { return controller.count(R::REASON_LOGDEV_CONNECTED) == 2; }));
  EXPECT_EQ(controller.changes,
            (std::vector<uint32_t>{R::REASON_LOGDEV_CONNECTED, R::REASON_LOGDEV_DISCONNECTED,
                                   R::REASON_LOGDEV_CONNECTED}));
  setVolume(34);
  EXPECT_TRUE(pumpUntil([&] { return controller.hears(34); }));
}

// A logical device that resolves its instance, added before its FBlock is
// on the network: it connects when the FBlock appears, disconnects when it
// goes and connects again when it comes back.
TEST_F(DeskNetworkTest, AResolvedDeviceFindsItsFBlockWheneverItAppears) {
  startServer();
  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  Controller controller(adapter, client, true);
  ASSERT_TRUE(pumpUntil([&] { return client.isRegistered(); }));
  startFBlock();
  ASSERT_TRUE(
      pumpUntil([&] { return controller.device().isConnected() && !controller.heard.empty(); }));
  EXPECT_EQ(controller.device().getFBlockKey(), kKey);

  fblock.kill(SIGKILL);
  ASSERT_TRUE(pumpUntil([&] { return !controller.device().isConnected(); }));
  startFBlock();
  ASSERT_TRUE(pumpUntil([&] { return controller.device().isConnected(); }));
  setVolume(35);
  EXPECT_TRUE(pumpUntil([&] { return controller.hears(35); }));
}

// One added while its FBlock is already there connects at once.
TEST_F(DeskNetworkTest, AResolvedDeviceAddedAfterItsFBlockConnects) {
  startServer();
  startFBlock();
  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  ASSERT_TRUE(pumpUntil([&] { return client.isRegistered(); }));
  Controller controller(adapter, client, true);
  ASSERT_TRUE(
      pumpUntil([&] { return controller.device().isConnected() && !controller.heard.empty(); }));
}

}  // namespace
