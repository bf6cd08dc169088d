// A controller in this process, on a simulated node of its own, uses the
// demo FBlock application through the simulated MOST server, both real
// processes: it finds the FBlock, sets Volume and hears the Status; when
// the FBlock process ends its logical device disconnects, and when it comes
// back the device reconnects and Volume's notifications reach the
// controller again without it asking. When the node of another controller
// leaves the network, the net-off that follows costs this controller
// nothing: it subscribes again and hears each change once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/tests/child_process.h"
#include "tools/tests/loop_wait.h"

namespace {

using R = CZvLogDevInfoData;
constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kControllerNode = 0x0300;

// The other processes answer through sockets: wait in real time, for the
// event itself, with a generous bound.
bool waitFor(const std::function<bool()>& done, int ms = CZvChildProcess::kDefaultWaitMs) {
  return ZvRunLoopUntil(done, ms);
}

// A namespace and a server configuration of the test's own.
class ScopedDeskNetwork {
 public:
  explicit ScopedDeskNetwork(const std::string& config) {
    const std::string ns = "ctrl-xproc-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    char path[] = "/tmp/zv_ctrl_xproc_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      mWritten = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
      close(fd);
      mPath = path;
    }
  }
  ~ScopedDeskNetwork() {
    if (!mPath.empty()) unlink(mPath.c_str());
  }
  bool ok() const { return mWritten; }
  const std::string& configPath() const { return mPath; }

 private:
  std::string mPath;
  bool mWritten = false;
};

// Runs mostcall to its end.
void mostcall(const std::vector<std::string>& args) {
  CZvChildProcess call(ZV_MOSTCALL_BINARY, args);
  int status = -1;
  EXPECT_TRUE(call.waitForExit(status)) << call.output();
}

class Volume : public CZvLogFuncPropSingle {
 public:
  Volume() : CZvLogFuncPropSingle(ZvLogFuncStandard::makeConfig()) {
    setFunctionID(0x400);
    setAvailableOPTypes(kSetMask | kGetMask | kStatusMask);
    setNotifiable(true);
    setUseImplicitNotifications(true);
    mStatusParams.addParameter(&status);
  }
  bool set(uint8_t value) {
    mSetParams.clear();
    setValue.setValueUINT8(value, mSetParams);
    return send(ZvMOSTTypes::OPTYPE_SET);
  }
  CZvParaNumber status{uint8_t{0}};
  CZvParaNumber setValue{uint8_t{0}};
};

class StatusHandler : public CZvLogFuncHandler {
 public:
  StatusHandler(Volume& volume, CZvMOSTAdapter& adapter)
      : CZvLogFuncHandler(volume, adapter), mVolume(volume) {}
  void onStatus(const CZvLogDevInfoEvent&) override {
    values.push_back(mVolume.status.getValueUINT8());
  }
  void onErrorInternal(const CZvLogDevInfoEvent&) override { mVolume.clearErrorSet(); }
  void onNotificationTimeout(const CZvLogDevInfoEvent&) override { mVolume.clearErrorSet(); }
  std::vector<uint8_t> values;

 private:
  Volume& mVolume;
};

bool has(const std::vector<uint8_t>& values, uint8_t v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

TEST(ControllerAcrossProcessesTest, DeviceFollowsTheFBlockProcessAndItsNotificationsReturn) {
  ScopedDeskNetwork network("node-id 0x0100\nclient-node fbkit_controller 0x0300\n");
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, {"--config", network.configPath()});
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  {
    CZvMOSTClientImpl client("MOSTSubSystem");
    CZvMOSTAdapter adapter(&client);
    RecordingLogConsumer listener(adapter);
    CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, &listener, &client);
    Volume volume;
    dev.addFunction(&volume);
    StatusHandler handler(volume, adapter);
    client.getLogDevAdmin().addLogDev(kKey, &dev);

    ASSERT_TRUE(waitFor([&] { return dev.isConnected(); }));
    EXPECT_EQ(client.getOwnDeviceID(), kControllerNode);
    EXPECT_EQ(dev.getDeviceID(), 0x0100);  // the FBlock's node, not ours
    ASSERT_TRUE(volume.set(9));
    ASSERT_TRUE(waitFor([&] { return has(handler.values, 9); }));

    fblock.stop();
    ASSERT_TRUE(waitFor([&] {
      const auto r = listener.reasons();
      return std::find(r.begin(), r.end(), R::REASON_LOGDEV_DISCONNECTED) != r.end();
    }));
    EXPECT_FALSE(dev.isConnected());

    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
    ASSERT_TRUE(waitFor([&] { return dev.isConnected(); }));
    // Another controller sets the volume; this one hears it without having
    // asked again.
    mostcall({"0x2201", "0x400", "Set", "17"});
    EXPECT_TRUE(waitFor([&] { return has(handler.values, 17); }));
    const auto r = listener.reasons();
    EXPECT_EQ(std::count(r.begin(), r.end(), R::REASON_LOGDEV_CONNECTED), 2);
  }
}

// Three nodes: the FBlock on the server's internal node, the demo controller
// on 0x0300 and this process's controller on 0x0400. When the demo
// controller dies its node leaves: the FBlock's net-off drops every
// listener of an external node, this one's too, and this one's device
// disconnects and reconnects, subscribing again. A change then reaches it
// once.
TEST(ControllerAcrossProcessesTest, ANodeLeavingCostsTheControllersOfOtherNodesNothing) {
  ScopedDeskNetwork network(
      "node-id 0x1100\nclient-node demo_controller 0x0300\nclient-node fbkit_controller 0x0400\n");
  ASSERT_TRUE(network.ok());
  CZvChildProcess server(ZV_MOSTSIM_BINARY, {"--config", network.configPath()});
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  CZvChildProcess demoController(ZV_DEMO_CONTROLLER_BINARY, {"--set", "20"});
  ASSERT_TRUE(demoController.waitForText("Volume is 20")) << demoController.output();

  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  RecordingLogConsumer listener(adapter);
  CZvLogDevBase dev(kKey >> 8, kKey & 0xFF, &listener, &client);
  Volume volume;
  dev.addFunction(&volume);
  StatusHandler handler(volume, adapter);
  client.getLogDevAdmin().addLogDev(kKey, &dev);
  ASSERT_TRUE(waitFor([&] { return dev.isConnected(); }));
  EXPECT_EQ(client.getOwnDeviceID(), 0x0400);
  ASSERT_TRUE(waitFor([&] { return has(handler.values, 20); }));  // the first notification

  demoController.kill(SIGKILL);
  ASSERT_TRUE(waitFor([&] {
    const auto r = listener.reasons();
    return std::count(r.begin(), r.end(), R::REASON_LOGDEV_CONNECTED) == 2;
  }));
  const auto r = listener.reasons();
  EXPECT_EQ(std::count(r.begin(), r.end(), R::REASON_LOGDEV_DISCONNECTED), 1);
  // By notification only; the second change shows that no second copy of
  // the first is on its way.
  mostcall({"0x2201", "0x400", "Set", "17"});
  mostcall({"0x2201", "0x400", "Set", "18"});
  ASSERT_TRUE(waitFor([&] { return has(handler.values, 18); }));
  EXPECT_EQ(std::count(handler.values.begin(), handler.values.end(), 17), 1);
}

}  // namespace
