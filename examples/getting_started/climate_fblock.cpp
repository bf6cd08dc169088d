// climate_fblock: the FBlock of the getting-started guide. FBlock 0x71
// instance 1 offers
//   0x400 Temperature  16..30, Set, Get, Increment, Decrement, notifiable
//   0x401 Fan          on/off, Set and Get, notifiable
//   0x410 Defrost      a method: StartResultAck is answered with ResultAck
//                      200 ms later, calls one after another
// and runs until SIGINT or SIGTERM.
// Usage: climate_fblock [--role NAME]
#include <cstdio>
#include <deque>

#include "fbkit/fbkit.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

constexpr uint8_t kFBlockID = 0x71;  // instance 1
constexpr uint32_t kDefrostMs = 200;

// Temperature: the application decides what each command leads to and
// answers with update(), which sends the Status.
class CTemperatureHandler : public CZvFunctionHandler {
 public:
  CTemperatureHandler(CZvNumberProperty<uint8_t>& t, CZvMOSTAdapter& a)
      : CZvFunctionHandler(t, a), mT(t) {}
  void onSet(const CZvDeviceInfoEvent&) override { change(mT.received()); }
  void onIncrement(const CZvDeviceInfoEvent&) override { change(mT.stepped(+1)); }
  void onDecrement(const CZvDeviceInfoEvent&) override { change(mT.stepped(-1)); }

 private:
  void change(uint8_t value) {
    std::printf("climate_fblock: temperature %u\n", value);
    mT.update(value);
  }
  CZvNumberProperty<uint8_t>& mT;
};

class CFanHandler : public CZvFunctionHandler {
 public:
  CFanHandler(CZvBoolProperty& fan, CZvMOSTAdapter& a) : CZvFunctionHandler(fan, a), mFan(fan) {}
  void onSet(const CZvDeviceInfoEvent&) override { mFan.update(mFan.received()); }

 private:
  CZvBoolProperty& mFan;
};

// Defrost: ProcessingAck at once, ResultAck when the timer fires.
class CDefrostHandler : public CZvFunctionHandler, private IZvTimerConsumer {
 public:
  CDefrostHandler(CZvFunctionMethodUnclassified& m, CZvMOSTAdapter& a)
      : CZvFunctionHandler(m, a), mMethod(m), mTimer(*this, "defrost") {}
  void onStartResultAck(const CZvDeviceInfoEvent& event) override {
    mMethod.sendProcessingAck(event.getData().session);
    mWaiting.push_back(event.getData().session);
    if (!mTimer.isRunning()) mTimer.start(kDefrostMs);
  }

 private:
  void processEvent(const CZvTimerEvent&) override {
    const uint64_t session = mWaiting.front();
    mWaiting.pop_front();
    std::printf("climate_fblock: defrost done\n");
    mMethod.sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
    if (!mWaiting.empty()) mTimer.start(kDefrostMs);
  }
  using CZvFunctionHandler::processEvent;

  CZvFunctionMethodUnclassified& mMethod;
  CZvTimer mTimer;
  std::deque<uint64_t> mWaiting;
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  const int status =
      ZvToolArgs::parseOptions("climate_fblock", "usage: climate_fblock [--role NAME]\n", argc,
                               argv, {ZvToolArgs::textOption("--role", role)});
  if (status != ZvToolArgs::kGoOn) return status;
  ZvBlockStopSignals();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line at once, also into a pipe

  CZvMOSTClientImpl client(role);
  CZvMOSTAdapter adapter(&client);
  CZvNumberProperty<uint8_t> temperature(0x400, 21, 16, 30);
  CZvBoolProperty fan(0x401, false);
  CZvFunctionMethodUnclassified defrost(0x410, ZvMOSTTypes::kMethodAckOPTypes);
  CTemperatureHandler temperatureHandler(temperature, adapter);
  CFanHandler fanHandler(fan, adapter);
  CDefrostHandler defrostHandler(defrost, adapter);

  // The client's device admin owns the device and deletes it with the client.
  auto* device = new CZvDeviceBase(kFBlockID, 0x01, nullptr, &client);
  device->addFunction(&temperature);
  device->addFunction(&fan);
  device->addFunction(&defrost);
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  device->sendRegistration(true);
  std::printf("climate_fblock: FBlock %02X.01 waiting for the MOST server '%s'\n", kFBlockID, role);
  ZvRunUntilStopped(CZvEventLoop::current());
  return 0;
}
