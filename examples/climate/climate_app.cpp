// climate_app: the climate FBlock (0x59, instance 1) on code generated from
// climate.xml. The framework checks every command against the description
// and answers Gets and notifications; this file only decides what a
// command does: Set, Increment and Decrement change the temperature within
// 16..30 °C, AirCon switches, and Defrost answers 200 ms after it starts.
// Usage: climate_app [--role NAME]
#include <algorithm>
#include <cstdio>

#include "climate_fblock.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_timer.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

constexpr uint32_t kDefrostMs = 200;

// The application: what each command does. Belongs to the client's thread.
class CClimate : public IClimateApplication, private IZvTimerConsumer {
 public:
  explicit CClimate(CZvMOSTAdapter& adapter) : mFBlock(adapter, *this) {}
  CClimateFBlock& fblock() { return mFBlock; }

  void onTemperatureSet(uint8_t celsius) override { change(celsius); }
  void onTemperatureIncrement(uint8_t steps) override {
    change(std::min(mFBlock.temperature() + steps, 30));
  }
  void onTemperatureDecrement(uint8_t steps) override {
    change(std::max(mFBlock.temperature() - steps, 16));
  }
  void onAirConSet(bool on) override {
    std::printf("climate_app: air conditioning %s\n", on ? "on" : "off");
    mFBlock.setAirCon(on);
  }
  void onDefrostStartResult(uint8_t minutes) override {
    std::printf("climate_app: defrosting for %u minutes\n", minutes);
    mDefrost.start(kDefrostMs);
  }

 private:
  void change(int celsius) {
    std::printf("climate_app: temperature %d °C\n", celsius);
    mFBlock.setTemperature(static_cast<uint8_t>(celsius));
  }
  void processEvent(const CZvTimerEvent&) override { mFBlock.sendDefrostResult(true); }

  CClimateFBlock mFBlock;
  CZvTimer mDefrost{*this, "defrost"};
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  const int status = ZvToolArgs::parseOptions("climate_app", "usage: climate_app [--role NAME]\n",
                                              argc, argv, {ZvToolArgs::textOption("--role", role)});
  if (status != ZvToolArgs::kGoOn) return status;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ZvBlockStopSignals();
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CClimate climate(adapter);
    auto* device = new CZvDeviceBase(CClimateFBlock::kFBlockID, 0x01, nullptr, &client, true);
    climate.fblock().addTo(*device);
    client.getDeviceAdmin().addDevice(ZvMOSTTypes::makeFBlockKey(CClimateFBlock::kFBlockID, 0x01),
                                      device);
    device->sendRegistration(true);
    ZvRunUntilStopped(CZvEventLoop::current());
  }
  return 0;
}
