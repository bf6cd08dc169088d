// climate_controller: follows the climate FBlock through the proxy generated
// from climate.xml. It subscribes to the temperature, and each time the
// FBlock connects sets 23 °C, switches the air conditioning on and starts a
// defrost; it prints every Status, Result, error and connection change.
// Usage: climate_controller [--role NAME]
#include <cstdio>

#include "climate_proxy.h"
#include "fbkit/runtime/most_client_impl.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  const int status =
      ZvToolArgs::parseOptions("climate_controller", "usage: climate_controller [--role NAME]\n",
                               argc, argv, {ZvToolArgs::textOption("--role", role)});
  if (status != ZvToolArgs::kGoOn) return status;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ZvBlockStopSignals();
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CClimateProxy climate(client, adapter);
    climate.subscribeTemperature(
        [](uint8_t celsius) { std::printf("climate_controller: %u °C\n", celsius); });
    climate.onError([](uint16_t fktID, uint8_t code) {
      std::printf("climate_controller: function 0x%03X failed (0x%02X)\n", fktID, code);
    });
    climate.onConnection([&](bool connected) {
      std::printf("climate_controller: Climate %s\n", connected ? "connected" : "gone");
      if (!connected) return;
      climate.setTemperature(23);
      climate.setAirCon(true);
      climate.defrostStartResult(
          5, [](bool done) { std::printf("climate_controller: defrost done %d\n", done); });
    });
    ZvRunUntilStopped(CZvEventLoop::current());
  }
  return 0;
}
