// wrapper_fblock: a MOST application whose FBlock (0x50, instance 1 unless
// told otherwise) offers the functions of another FBlock (the demo FBlock
// 0x2201 unless told otherwise) next to one function of its own, Balance
// (0x300, a number from -10 to 10). Commands for the other functions travel
// on to that FBlock and its reports come back to the requesters; listeners
// of those functions are served from its Status reports. The FBlock
// registers once the other FBlock is reachable, and runs until SIGINT or
// SIGTERM.
// Usage: wrapper_fblock [--role NAME] [--fblock 0xKEY] [--remote 0xKEY]
#include <cstdio>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/fblock/device_impl_base.h"
#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/params/para_number.h"
#include "fbkit/wrapper/device_wrapper.h"
#include "fbkit/wrapper/log_dev_wrapper.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "wrapper_fblock";
const char kUsage[] =
    "usage: wrapper_fblock [--role NAME] [--fblock 0xKEY] [--remote 0xKEY]\n"
    "  --role NAME    role of the MOST server to register with (MOSTSubSystem)\n"
    "  --fblock KEY   this FBlock's ID and instance as one number (0x5001)\n"
    "  --remote KEY   the FBlock whose functions it offers (0x2201)\n";

constexpr uint16_t kBalance = 0x300;
constexpr uint32_t kBalanceOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET) |
                                     ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                                     ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                                     ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);
constexpr int8_t kMinBalance = -10;
constexpr int8_t kMaxBalance = 10;

// Balance, the function this FBlock implements itself.
class CBalance {
 public:
  explicit CBalance(CZvMOSTAdapter& adapter)
      : mProperty(kBalance, &mValue, &mNewValue, nullptr, nullptr, nullptr, kBalanceOPTypes),
        mHandler(mProperty, mValue, mNewValue, adapter) {
    mValue.setValueINT8(0);
    mProperty.checkCacheForAutoStatus();
  }
  CZvFunctionPropSingle& property() { return mProperty; }

 private:
  class CHandler : public CZvFunctionHandler {
   public:
    CHandler(CZvFunctionPropSingle& property, CZvParaNumber& value, CZvParaNumber& newValue,
             CZvMOSTAdapter& adapter)
        : CZvFunctionHandler(property, adapter), mValue(value), mNewValue(newValue) {}
    void onSet(const CZvDeviceInfoEvent&) override {
      mValue.setValueINT8(mNewValue.getValueINT8());
      std::printf("wrapper_fblock: Balance %d\n", mValue.getValueINT8());
      std::fflush(stdout);
      getFunction().send(ZvMOSTTypes::OPTYPE_STATUS);
    }
    void onErrorTransmissionControl(const CZvDeviceInfoEvent&) override {}
    void onErrorInternal(const CZvDeviceInfoEvent&) override {}

   private:
    CZvParaNumber& mValue;
    CZvParaNumber& mNewValue;
  };

  CZvParaNumber mValue{int8_t{0}, kMinBalance, kMaxBalance};
  CZvParaNumber mNewValue{int8_t{0}, kMinBalance, kMaxBalance};
  CZvFunctionPropSingle mProperty;
  CHandler mHandler;
};

class CWrapperImpl : public CZvDeviceImplBase {
 public:
  CWrapperImpl(CZvMOSTAdapter& adapter, uint16_t remoteKey)
      : CZvDeviceImplBase(adapter), mRemoteKey(remoteKey) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    dispatch({0, nullptr, nullptr}, event);
  }
  void onDeviceActivated(uint16_t key) override {
    std::printf("wrapper_fblock: FBlock %04X active, offering FBlock %04X\n", key, mRemoteKey);
    std::fflush(stdout);
  }
  void onDeviceDeactivated(uint16_t key) override {
    std::printf("wrapper_fblock: FBlock %04X inactive\n", key);
    std::fflush(stdout);
  }

 private:
  uint16_t mRemoteKey;
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  uint16_t key = 0x5001;
  uint16_t remoteKey = 0x2201;
  const int status = ZvToolArgs::parseOptions(
      kTool, kUsage, argc, argv,
      {ZvToolArgs::textOption("--role", role), ZvToolArgs::fblockKeyOption("--fblock", key),
       ZvToolArgs::fblockKeyOption("--remote", remoteKey)});
  if (status != ZvToolArgs::kGoOn) return status;
  ZvBlockStopSignals();

  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CBalance balance(adapter);
    CWrapperImpl impl(adapter, remoteKey);
    // The admin owns the device wrapper; the logical device is ours.
    auto* device = new CZvDeviceWrapper(ZvMOSTTypes::fblockIDOf(key), ZvMOSTTypes::instIDOf(key),
                                        nullptr, &client);
    device->addFunction(&balance.property());
    client.getDeviceAdmin().addDevice(key, device);
    device->registerBaseListener(&impl);
    CZvLogDevWrapper logDev(ZvMOSTTypes::fblockIDOf(remoteKey), ZvMOSTTypes::instIDOf(remoteKey),
                            nullptr, &client);
    device->setLogDev(&logDev);
    logDev.setDevice(device);
    client.getLogDevAdmin().addLogDev(remoteKey, &logDev);
    std::printf(
        "wrapper_fblock: FBlock %04X waiting for FBlock %04X through the MOST server '%s'\n", key,
        remoteKey, role);
    std::fflush(stdout);

    ZvRunUntilStopped(loop);
    device->setLogDev(nullptr);
  }
  std::printf("wrapper_fblock: stopped\n");
  return 0;
}
