// demo_controller: a MOST application that controls FBlock 0x22 instance 1
// elsewhere on the network. It finds the FBlock through the registry, asks
// for its function IDs when it connects, subscribes to Volume (0x400), sets
// it once and prints every Status it hears, every connection change and
// every error, until SIGINT or SIGTERM. It also reads and sets single
// positions of the FBlock's Presets, an array of records (demo_presets.h),
// calls the acknowledged method Seek (0x430) twice, each in a session of its
// own, aborting the second call (demo_seek.h), adds, removes and renames
// entries of the FBlock's phone book (a map), printing its copy each time,
// and inserts, rates and deletes a track of the FBlock's track list (a
// dynamic array), printing its copy after each change (demo_track_shadow.h).
//
// Volume asks the MOST server to route its notifications implicitly each
// time the FBlock (re)connects, so a restarted FBlock notifies again without
// anything done here.
// Usage: demo_controller [--role NAME] [--set VALUE]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "examples/demo_controller/demo_presets.h"
#include "examples/demo_controller/demo_seek.h"
#include "examples/demo_controller/phone_book_shadow.h"
#include "examples/demo_controller/demo_track_shadow.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"

namespace {

constexpr uint8_t kFBlockID = 0x22;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kVolumeFktID = 0x400;

void say(const char* format, unsigned a = 0, unsigned b = 0) {
  std::printf("demo_controller: ");
  std::printf(format, a, b);
  std::printf("\n");
  std::fflush(stdout);
}

// The remote Volume: one byte, 0 to 40.
class CVolume : public CZvLogFuncPropSingle {
 public:
  CVolume() : CZvLogFuncPropSingle(ZvLogFuncStandard::makeConfig()) {
    setFunctionID(kVolumeFktID);
    setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    setUseImplicitNotifications(true);
    mStatusParams.addParameter(&mStatus);
  }
  uint8_t status() const { return mStatus.getValueUINT8(); }
  bool set(uint8_t value) {
    mSetParams.clear();
    mSetValue.setValueUINT8(value, mSetParams);
    return send(ZvMOSTTypes::OPTYPE_SET);
  }

 private:
  CZvParaNumber mStatus{uint8_t{0}, uint8_t{0}, uint8_t{40}};
  CZvParaNumber mSetValue{uint8_t{0}, uint8_t{0}, uint8_t{40}};
};

class CVolumeHandler : public CZvLogFuncHandler {
 public:
  CVolumeHandler(CVolume& volume, CZvMOSTAdapter& adapter)
      : CZvLogFuncHandler(volume, adapter), mVolume(volume) {}
  void onStatus(const CZvLogDevInfoEvent&) override { say("Volume is %u", mVolume.status()); }
  void onError(const CZvLogDevInfoEvent&) override {
    say("Volume answered Error 0x%02X", mVolume.getErrorCode());
  }
  void onErrorInternal(const CZvLogDevInfoEvent&) override {
    say("Volume: local error 0x%02X", mVolume.getErrorCode());
    mVolume.clearErrorSet();
  }
  void onErrorTransmissionControl(const CZvLogDevInfoEvent&) override {
    say("Volume: transmission failed (info %u)",
        static_cast<unsigned>(mVolume.getLastTransmissionInfo()));
  }
  void onNotificationTimeout(const CZvLogDevInfoEvent&) override {
    say("Volume: no first notification in time");
    mVolume.clearErrorSet();
  }
  void onStatusTimeout(const CZvLogDevInfoEvent&) override {
    say("Volume: no Status in time");
    mVolume.clearErrorSet();
  }
  void onGetTimeout(const CZvLogDevInfoEvent&) override {
    say("Volume: Get not answered");
    mVolume.clearErrorSet();
  }

 private:
  CVolume& mVolume;
};

// Hears the logical device connect and disconnect.
class CDeviceListener : public IZvLogDevInfoConsumer {
 public:
  CDeviceListener(CZvMOSTAdapter& adapter, CZvLogDevBase& device, CVolume& volume,
                  CVolumeHandler& handler, uint8_t setValue)
      : IZvLogDevInfoConsumer(adapter),
        mDevice(device),
        mVolume(volume),
        mHandler(handler),
        mSetValue(setValue) {}
  void processEvent(const CZvLogDevInfoEvent& event) override {
    const CZvLogDevInfoData& data = event.getData();
    if (data.reason == CZvLogDevInfoData::REASON_LOGDEV_CONNECTED) {
      say("FBlock %04X connected (device 0x%04X)", data.fblockKey, mDevice.getDeviceID());
      std::printf("demo_controller: FktIDs:");
      for (uint16_t id : mDevice.getFktIds()) std::printf(" %03X", id);
      std::printf("\n");
      std::fflush(stdout);
      if (!mSubscribed) {
        // Once: later connections renew the notification by themselves.
        mSubscribed = mVolume.setNotification(&mHandler);
        say("subscribed to Volume; setting it to %u", mSetValue);
        mVolume.set(mSetValue);
      }
    } else if (data.reason == CZvLogDevInfoData::REASON_LOGDEV_DISCONNECTED) {
      say("FBlock %04X disconnected (REASON_LOGDEV_DISCONNECTED)", data.fblockKey);
    }
  }

 private:
  CZvLogDevBase& mDevice;
  CVolume& mVolume;
  CVolumeHandler& mHandler;
  uint8_t mSetValue;
  bool mSubscribed = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  unsigned setValue = 25;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--role") == 0 && i + 1 < argc) {
      role = argv[++i];
    } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      setValue = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
    } else {
      std::fprintf(stderr, "usage: demo_controller [--role NAME] [--set VALUE]\n");
      return 2;
    }
  }
  if (setValue > 40) {
    std::fprintf(stderr, "demo_controller: --set takes 0 to 40\n");
    return 2;
  }
  ZvBlockStopSignals();

  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CVolume volume;
    CVolumeHandler handler(volume, adapter);
    CDemoTrackLogDev device(kFBlockID, kInstID, &client);
    CDemoTrackScript tracks(adapter, device);
    CDeviceListener listener(adapter, device, volume, handler, static_cast<uint8_t>(setValue));
    device.registerBaseListener(&listener);
    device.addFunction(&volume);
    CDemoPresets presets;
    CDemoPresetsHandler presetsHandler(presets, adapter);
    CDemoPresetsStarter presetsStarter(adapter, presets);
    device.addFunction(&presets);
    device.registerBaseListener(&presetsStarter);
    CSeek seek;
    CSeekHandler seekHandler(seek, adapter);
    CSeekCaller seekCaller(adapter, seek);
    device.registerBaseListener(&seekCaller);
    device.addFunction(&seek);
    device.setRequestFktsIdsOnConnect(true);
    CPhoneBookScript phoneBook(adapter, device);
    client.getLogDevAdmin().addLogDev(ZvMOSTTypes::makeFBlockKey(kFBlockID, kInstID), &device);
    say("waiting for FBlock %04X through the MOST server",
        ZvMOSTTypes::makeFBlockKey(kFBlockID, kInstID));

    ZvRunUntilStopped(loop);
  }
  say("stopped");
  return 0;
}
