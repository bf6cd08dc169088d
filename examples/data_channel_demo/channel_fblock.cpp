// The FBlock half: a mother data channel with a pool of channel IDs, the
// two channel methods and the list. A channel that a controller switches on
// gets its frames at once.
#include <string>

#include "examples/data_channel_demo/channel_demo.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"

namespace ZvChannelDemo {
namespace {

// Serves an FBlock whose mother data channel hands out channel IDs from a fixed pool and sends a
// burst of text frames on every channel a controller switches on. CChannelDevice exposes the
// create, remove and list functions to the device base. CChannelApp reacts to the device's events
// and the mother's events. runFBlock registers everything with the client's admin and announces
// the device before running the loop.
class CChannelDevice : public CZvDeviceBase {
 public:
  // High byte is the FBlock ID, low byte the instance.
  CChannelDevice(uint16_t key, IZvMOSTClientPort* client)
      : CZvDeviceBase(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), nullptr, client) {}
  CZvFunctionBase* getCreateDataChannelPtr() override { return &create; }
  CZvFunctionBase* getRemoveDataChannelPtr() override { return &remove; }
  CZvFunctionBase* getDataChannelListPtr() override { return &list; }
  CZvFunctionCreateDataChannel create;
  CZvFunctionRemoveDataChannel remove;
  CZvFunctionDataChannelList list;
};

// The application: watches the mother and sends on switched-on channels.
class CChannelApp : public IZvDeviceInfoConsumer {
 public:
  CChannelApp(CZvMOSTAdapter& adapter, CZvFunctionMotherDataChannel& mother, uint32_t frames)
      : IZvDeviceInfoConsumer(adapter), mMother(mother), mFrames(frames) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    const CZvDeviceInfoData& d = event.getData();
    // For channel events, the session field carries the channel's sink handle.
    const auto sink = static_cast<uint16_t>(d.session);
    switch (d.reason) {
      case CZvDeviceInfoData::REASON_DEVICE_ACTIVATED:
        say("FBlock %04X active", d.fblockKey);
        break;
      case CZvDeviceInfoData::REASON_CREATE_DATAWINDOW:
        say("channel %04X created", sink);
        break;
      case CZvDeviceInfoData::REASON_DESTROY_DATAWINDOW:
        say("channel %04X removed", sink);
        break;
      case CZvDeviceInfoData::REASON_DATAWINDOW_DEACTIVATED:
        say("channel %04X switched off", sink);
        break;
      case CZvDeviceInfoData::REASON_DATAWINDOW_ACTIVATED:
        say("channel %04X switched on", sink);
        // All frames go out at once inside this event, numbered from 1: frames 3 sends "frame 1",
        // "frame 2" and "frame 3". A failed send is reported and not retried.
        for (uint32_t i = 1; i <= mFrames; ++i) {
          const std::string frame = "frame " + std::to_string(i);
          const CZvByteStream data(reinterpret_cast<const uint8_t*>(frame.data()),
                                   static_cast<uint32_t>(frame.size()));
          if (!mMother.send(sink, data)) say("channel %04X: %s not sent", sink, frame.c_str());
        }
        break;
      default:
        break;
    }
  }

 private:
  CZvFunctionMotherDataChannel& mMother;
  uint32_t mFrames;
};

}  // namespace

int runFBlock(const char* role, uint16_t key, uint32_t frames) {
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    auto* device = new CChannelDevice(key, &client);  // owned by the client's admin
    CZvFunctionMotherDataChannel mother(kMotherFktID);
    CChannelApp app(adapter, mother, frames);
    for (CZvFunctionBase* f :
         {static_cast<CZvFunctionBase*>(&device->create),
          static_cast<CZvFunctionBase*>(&device->remove),
          static_cast<CZvFunctionBase*>(&device->list), static_cast<CZvFunctionBase*>(&mother)}) {
      device->addFunction(f);
    }
    // Besides being ordinary functions, the list is registered as the dynamic array behind
    // kFktIDDataChannelList, and the mother under its own ID.
    device->addDynArray(ZvDataChannel::kFktIDDataChannelList, &device->list);
    device->addMotherDataChannel(kMotherFktID, &mother);
    device->list.iArray();
    // With kChannelPoolSize 4, the pool is 0x900 to 0x903.
    for (uint16_t i = 0; i < kChannelPoolSize; ++i)
      mother.addFreeChannelFktID(static_cast<uint16_t>(kFirstChannelFktID + i));
    // The app hears channel events from the mother and device events as the base listener set
    // below.
    mother.addObserver(&app);
    client.getDeviceAdmin().addDevice(key, device);
    device->registerBaseListener(&app);
    // Registration goes out only after every function, array and listener is in place.
    device->sendRegistration(true);
    say("FBlock %04X waiting for the MOST server '%s'", key, role);
    ZvRunUntilStopped(CZvEventLoop::current());
  }
  say("stopped");
  // Returns 0 however the loop ended.
  return 0;
}

}  // namespace ZvChannelDemo
