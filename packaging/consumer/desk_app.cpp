// A small application outside the tree, written as a new user would against
// the installed headers: `desk_app fblock` offers FBlock 0x51 instance 1
// with a number property (0x400, 0 to 100), a boolean (0x401) and a method
// (0x410, StartResult with one byte, answered with a Result of twice the
// byte); `desk_app controller` subscribes once to the
// number and prints every value it hears and every connection change. Both
// run until they are killed. The FBlock's handlers override only the
// commands they serve: what peers or the network cause (a report to a
// subscriber that died) must not end the process.
#include <cstdio>
#include <cstring>

#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/fbkit.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

// Both roles use the same FBlock, instance and function IDs, so the controller addresses exactly
// what the FBlock offers.
constexpr uint8_t kFBlockID = 0x51;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kNumber = 0x400;
constexpr uint16_t kSwitch = 0x401;
constexpr uint16_t kAction = 0x410;

void say(const char* who, const char* what, unsigned value) {
  std::printf("desk_app %s: %s %u\n", who, what, value);
  // Each line is flushed at once, since stdout is fully buffered when it is a pipe and output
  // would otherwise lag or be lost when the process is killed.
  std::fflush(stdout);
}

// ---- the FBlock ----------------------------------------------------------

class CNumberHandler : public CZvFunctionHandler {
 public:
  // Only references are kept, so the property, both parameters and the adapter must outlive the
  // handler; in runFBlock they all live in the same frame as the event loop.
  CNumberHandler(CZvFunctionPropSingle& property, CZvParaNumber& value, CZvParaNumber& newValue,
                 CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(property, adapter),
        mProperty(property),
        mValue(value),
        mNewValue(newValue) {}
  void onSet(const CZvDeviceInfoEvent&) override {
    // The incoming value in newNumber becomes the cached value, and the Status sent next reports
    // it to the setter and to subscribers.
    mValue.setValueUINT8(mNewValue.getValueUINT8());
    say("fblock", "number", mValue.getCacheValueUINT8());
    mProperty.send(ZvMOSTTypes::OPTYPE_STATUS);
  }

 private:
  CZvFunctionPropSingle& mProperty;
  CZvParaNumber& mValue;
  CZvParaNumber& mNewValue;
};

class CSwitchHandler : public CZvFunctionHandler {
 public:
  CSwitchHandler(CZvFunctionPropSingle& property, CZvParaBool& value, CZvParaBool& newValue,
                 CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(property, adapter),
        mProperty(property),
        mValue(value),
        mNewValue(newValue) {}
  // Same flow as the number handler, without printing.
  void onSet(const CZvDeviceInfoEvent&) override {
    mValue.setValueBool(mNewValue.getValueBool());
    mProperty.send(ZvMOSTTypes::OPTYPE_STATUS);
  }

 private:
  CZvFunctionPropSingle& mProperty;
  CZvParaBool& mValue;
  CZvParaBool& mNewValue;
};

class CActionHandler : public CZvFunctionHandler {
 public:
  CActionHandler(CZvFunctionMethodUnclassified& method, CZvParaNumber& argument,
                 CZvParaNumber& result, CZvMOSTAdapter& adapter)
      : CZvFunctionHandler(method, adapter),
        mMethod(method),
        mArgument(argument),
        mResult(result) {}
  void onStartResult(const CZvDeviceInfoEvent&) override {
    say("fblock", "action", mArgument.getValueUINT8());
    // The doubled byte reaches at most 2 * 255 = 510, which is why the result is a 16-bit value.
    // For example, 7 answers with 14.
    mResult.setValueUINT16(static_cast<uint16_t>(2 * mArgument.getValueUINT8()));
    mMethod.send(ZvMOSTTypes::OPTYPE_RESULT);
  }

 private:
  CZvFunctionMethodUnclassified& mMethod;
  CZvParaNumber& mArgument;
  CZvParaNumber& mResult;
};

class CDeviceListener : public IZvDeviceInfoConsumer {
 public:
  using IZvDeviceInfoConsumer::IZvDeviceInfoConsumer;
  // Reasons other than activation and deactivation are ignored.
  void processEvent(const CZvDeviceInfoEvent& event) override {
    if (event.getData().reason == CZvDeviceInfoData::REASON_DEVICE_ACTIVATED)
      say("fblock", "active", 1);
    if (event.getData().reason == CZvDeviceInfoData::REASON_DEVICE_DEACTIVATED)
      say("fblock", "active", 0);
  }
};

int runFBlock() {
  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  CZvParaNumber number{uint8_t{10}, uint8_t{0}, uint8_t{100}};
  CZvParaNumber newNumber{uint8_t{0}, uint8_t{0}, uint8_t{100}};
  CZvFunctionPropSingle numberProperty(kNumber, &number, &newNumber);
  CZvParaBool on{false};
  CZvParaBool newOn{false};
  CZvFunctionPropSingle switchProperty(kSwitch, &on, &newOn);
  CZvParaNumber argument{uint8_t{0}, uint8_t{0}, uint8_t{255}};
  // The result is a 16-bit number because 510 does not fit in a byte.
  CZvParaNumber result{uint16_t{0}, uint16_t{0}, uint16_t{510}};
  CZvFunctionMethodUnclassified action(kAction);
  // The argument is decoded from StartResult and the result is encoded into Result; the handler
  // reads and writes these same objects.
  action.getStartResultParams().addParameter(&argument);
  action.getResultParams().addParameter(&result);
  // A complete Status from the start: Gets and new listeners are answered
  // at once.
  number.setValueUINT8(10);
  on.setValueBool(false);
  for (CZvFunctionProperty* property : {&numberProperty, &switchProperty})
    property->checkCacheForAutoStatus();

  // The device is heap-allocated and handed to the device admin; the loop never returns, so it
  // lives until the process is killed.
  auto* device = new CZvDeviceBase(kFBlockID, kInstID, nullptr, &client);
  device->addFunction(&numberProperty);
  device->addFunction(&switchProperty);
  device->addFunction(&action);
  CNumberHandler numberHandler(numberProperty, number, newNumber, adapter);
  CSwitchHandler switchHandler(switchProperty, on, newOn, adapter);
  CActionHandler actionHandler(action, argument, result, adapter);
  client.getDeviceAdmin().addDevice(ZvMOSTTypes::makeFBlockKey(kFBlockID, kInstID), device);
  CDeviceListener listener(adapter);
  device->registerBaseListener(&listener);
  // Registration is sent last, after every function, handler and listener is attached.
  device->sendRegistration(true);
  // The loop runs until the process is killed, so every local above stays alive while the peers
  // use it.
  CZvEventLoop::current().run();
  return 0;
}

// ---- the controller --------------------------------------------------------

class CRemoteNumber : public CZvLogFuncPropSingle {
 public:
  CRemoteNumber() : CZvLogFuncPropSingle(ZvLogFuncStandard::makeConfig()) {
    setFunctionID(kNumber);
    // The error bit is allowed so that error replies reach CNumberListener::onError.
    setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    // The status parameters point at mValue, so each incoming Status is decoded into it and
    // value() reads the latest number.
    mStatusParams.addParameter(&mValue);
  }
  unsigned value() const { return mValue.getValueUINT8(); }

 private:
  CZvParaNumber mValue{uint8_t{0}, uint8_t{0}, uint8_t{100}};
};

class CNumberListener : public CZvLogFuncHandler {
 public:
  CNumberListener(CRemoteNumber& number, CZvMOSTAdapter& adapter)
      : CZvLogFuncHandler(number, adapter), mNumber(number) {}
  // By the time this runs, the Status has been decoded into mNumber, so value() is the number just
  // heard.
  void onStatus(const CZvLogDevInfoEvent&) override { say("controller", "heard", mNumber.value()); }
  void onError(const CZvLogDevInfoEvent&) override { say("controller", "error", 0); }

 private:
  CRemoteNumber& mNumber;
};

// Subscribes on the first connection only: later ones renew it by themselves.
class CConnectionListener : public IZvLogDevInfoConsumer {
 public:
  CConnectionListener(CZvMOSTAdapter& adapter, CRemoteNumber& number, CNumberListener& listener)
      : IZvLogDevInfoConsumer(adapter), mNumber(number), mListener(listener) {}
  void processEvent(const CZvLogDevInfoEvent& event) override {
    const uint32_t reason = event.getData().reason;
    // A disconnect only prints; mSubscribed stays set, so the next connect does not subscribe
    // again.
    if (reason == CZvLogDevInfoData::REASON_LOGDEV_DISCONNECTED) say("controller", "connected", 0);
    if (reason != CZvLogDevInfoData::REASON_LOGDEV_CONNECTED) return;
    say("controller", "connected", 1);
    if (mSubscribed) return;
    // If setNotification fails, mSubscribed stays false and the next connect tries again.
    mSubscribed = mNumber.setNotification(&mListener);
    say("controller", "subscribed", mSubscribed ? 1 : 0);
  }

 private:
  CRemoteNumber& mNumber;
  CNumberListener& mListener;
  bool mSubscribed = false;
};

int runController() {
  CZvMOSTClientImpl client("MOSTSubSystem");
  CZvMOSTAdapter adapter(&client);
  CRemoteNumber number;
  CNumberListener numberListener(number, adapter);
  CConnectionListener connection(adapter, number, numberListener);
  CZvLogDevBase device(kFBlockID, kInstID, nullptr, &client);
  // The connection listener is registered before the device is added to the admin, so it hears the
  // first connection.
  device.registerBaseListener(&connection);
  device.addFunction(&number);
  client.getLogDevAdmin().addLogDev(ZvMOSTTypes::makeFBlockKey(kFBlockID, kInstID), &device);
  CZvEventLoop::current().run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; anything else prints the usage line and exits with 2.
  if (argc == 2 && std::strcmp(argv[1], "fblock") == 0) return runFBlock();
  if (argc == 2 && std::strcmp(argv[1], "controller") == 0) return runController();
  std::fprintf(stderr, "usage: desk_app fblock|controller\n");
  return 2;
}
