// climate_controller: the controller of the getting-started guide. It waits
// for FBlock 0x71 instance 1, subscribes to Temperature, sets it, calls
// Defrost, and follows the FBlock going and coming back
// (subscriptions are renewed by themselves). With --once it stops after the
// Temperature it set and the Defrost result came back; else on SIGINT or
// SIGTERM.
// Usage: climate_controller [--role NAME] [--set VALUE] [--once]
#include <cstdio>
#include <cstring>
#include <utility>

#include "fbkit/fbkit.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

constexpr uint8_t kFBlockID = 0x71;  // instance 1

void say(const char* text, unsigned value) {
  std::printf("climate_controller: %s %u\n", text, value);
}

// What the controller knows of the FBlock, and when it is done.
struct SClimate {
  SClimate(uint8_t wanted, bool once) : wanted(wanted), once(once) {}
  CZvLogNumberProperty<uint8_t> temperature{0x400, 16, 30};
  CZvLogFuncMethodUnclassified defrost{0x410, ZvMOSTTypes::kMethodAckOPTypes};
  uint8_t wanted;
  bool once;
  bool temperatureDone = false;
  bool defrostDone = false;
  void stopWhenDone() {
    if (once && temperatureDone && defrostDone) CZvEventLoop::current().quit();
  }
};

class CTemperatureHandler : public CZvLogFuncHandler {
 public:
  CTemperatureHandler(SClimate& c, CZvMOSTAdapter& a)
      : CZvLogFuncHandler(c.temperature, a), mC(c) {}
  void onStatus(const CZvLogDevInfoEvent&) override {
    say("temperature", mC.temperature.value());
    mC.temperatureDone = mC.temperatureDone || mC.temperature.value() == mC.wanted;
    mC.stopWhenDone();
  }
  void onError(const CZvLogDevInfoEvent&) override {
    say("temperature error", mC.temperature.getErrorCode());
  }

 private:
  SClimate& mC;
};

class CDefrostHandler : public CZvLogFuncHandler {
 public:
  CDefrostHandler(SClimate& c, CZvMOSTAdapter& a) : CZvLogFuncHandler(c.defrost, a), mC(c) {}
  void onProcessingAck(const CZvLogDevInfoEvent&) override {}
  void onResultAck(const CZvLogDevInfoEvent& event) override {
    say("defrost done, session", event.getData().senderHandle);
    mC.defrost.deleteSession(event.getData().senderHandle);
    mC.defrostDone = true;
    mC.stopWhenDone();
  }
  void onErrorAck(const CZvLogDevInfoEvent& e) override {
    say("defrost failed", e.getData().senderHandle);
  }

 private:
  SClimate& mC;
};

// Follows the FBlock; the first time it is there, uses it.
class CWatcher : public IZvLogDevInfoConsumer {
 public:
  CWatcher(SClimate& c, CTemperatureHandler& h, CZvMOSTAdapter& a)
      : IZvLogDevInfoConsumer(a), mC(c), mH(h) {}
  void processEvent(const CZvLogDevInfoEvent& event) override {
    if (event.getData().reason == CZvLogDevInfoData::REASON_LOGDEV_DISCONNECTED)
      say("FBlock gone", kFBlockID);
    if (event.getData().reason != CZvLogDevInfoData::REASON_LOGDEV_CONNECTED) return;
    say("FBlock connected", kFBlockID);
    if (std::exchange(mStarted, true)) return;  // the subscription renews itself
    mC.temperature.setNotification(&mH);
    mC.temperature.set(mC.wanted);
    mC.defrost.sendAck(mC.defrost.addSession(), ZvMOSTTypes::OPTYPE_STARTRESULTACK);
  }

 private:
  SClimate& mC;
  CTemperatureHandler& mH;
  bool mStarted = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  uint32_t wanted = 25;
  bool once = false;
  if (argc > 1 && std::strcmp(argv[argc - 1], "--once") == 0) once = (--argc, true);
  const int status = ZvToolArgs::parseOptions(
      "climate_controller", "usage: climate_controller [--role NAME] [--set 16..30] [--once]\n",
      argc, argv,
      {ZvToolArgs::textOption("--role", role), ZvToolArgs::numberOption("--set", 30, wanted)});
  if (status != ZvToolArgs::kGoOn) return status;
  ZvBlockStopSignals();

  CZvMOSTClientImpl client(role);
  CZvMOSTAdapter adapter(&client);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  SClimate climate(static_cast<uint8_t>(wanted), once);
  CTemperatureHandler temperatureHandler(climate, adapter);
  CDefrostHandler defrostHandler(climate, adapter);
  CWatcher watcher(climate, temperatureHandler, adapter);
  CZvLogDevBase device(kFBlockID, 0x01, &watcher, &client);
  device.addFunction(&climate.temperature);
  device.addFunction(&climate.defrost);
  client.getLogDevAdmin().addLogDev(device.getFBlockKey(), &device);
  ZvRunUntilStopped(CZvEventLoop::current());
  return 0;
}
