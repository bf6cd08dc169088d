// A controller in this process, on a simulated node of its own, uses the
// demo FBlock application through the simulated MOST server, both real
// processes: it finds the FBlock, sets Volume and hears the Status; when
// the FBlock process ends its logical device disconnects, and when it comes
// back the device reconnects and Volume's notifications reach the
// controller again without it asking.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/client/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"

namespace {

using R = CZvLogDevInfoData;
constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kControllerNode = 0x0300;

pid_t spawn(const char* path, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Stops the processes it holds however the test ends, so that a failed
// assertion leaves nothing running.
struct SChildren {
  std::vector<pid_t> pids;
  ~SChildren() {
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) stop(*it);
  }
};

// The other processes answer through sockets: wait in real time, for the
// event itself, with a generous bound.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    CZvEventLoop::current().runUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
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
  StatusHandler(Volume& volume, CZvMOSTAdapter& adapter) : CZvLogFuncHandler(volume, adapter), mVolume(volume) {}
  void onStatus(const CZvLogDevInfoEvent&) override { values.push_back(mVolume.status.getValueUINT8()); }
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
  const std::string ns = "ctrl-xproc-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
  char configPath[] = "/tmp/zv_ctrl_xproc_XXXXXX";
  const int fd = mkstemp(configPath);
  ASSERT_GE(fd, 0);
  const std::string config = "node-id 0x0100\nclient-node fbkit_controller 0x0300\n";
  ASSERT_EQ(write(fd, config.data(), config.size()), static_cast<ssize_t>(config.size()));
  close(fd);

  SChildren children;
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {"--config", configPath});
  children.pids.push_back(server);
  pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  children.pids.push_back(fblock);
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

    stop(fblock);
    children.pids.pop_back();
    ASSERT_TRUE(waitFor([&] {
      const auto r = listener.reasons();
      return std::find(r.begin(), r.end(), R::REASON_LOGDEV_DISCONNECTED) != r.end();
    }));
    EXPECT_FALSE(dev.isConnected());

    fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
    children.pids.push_back(fblock);
    ASSERT_TRUE(waitFor([&] { return dev.isConnected(); }));
    // Another controller sets the volume; this one hears it without having
    // asked again.
    const pid_t call = spawn(ZV_MOSTCALL_BINARY, {"0x2201", "0x400", "Set", "17"});
    waitpid(call, nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return has(handler.values, 17); }));
    const auto r = listener.reasons();
    EXPECT_EQ(std::count(r.begin(), r.end(), R::REASON_LOGDEV_CONNECTED), 2);
  }
  unlink(configPath);
}

}  // namespace
