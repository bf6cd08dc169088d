// The controller half: once the FBlock is connected it asks for a channel,
// reads the list to find the channel's line, switches the channel on,
// prints the frames that arrive and removes the channel after the last.
#include <string>

#include "examples/data_channel_demo/channel_demo.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/log_func_data_channel.h"
#include "fbkit/collections/log_func_data_channel_list.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"

namespace ZvChannelDemo {
namespace {

// What the run ended with.
enum Outcome : int { kDone = 0, kRefused = 1, kStopped = 3 };

// Drives one data channel from the controller side as a chain of events. Connecting asks the
// mother for a view, and the create event yields the channel's sink handle. A Status of the list
// lets the channel's line be switched on, each Status of the sink handle is a frame, and the
// destroy event ends the run. CChannelLogDev holds the four remote functions, and CChannelScript
// observes all of them plus the device, keeping the step reached in its fields. runController
// wires both to a MOST client and turns how the loop stopped into the exit code.
class CChannelLogDev : public CZvLogDevBase {
 public:
  // The key's high byte is the FBlock ID and the low byte the instance: 0x2301 gives 0x23 and
  // 0x01.
  CChannelLogDev(uint16_t key, CZvMOSTClientImpl* client)
      : CZvLogDevBase(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), nullptr, client) {}
  CZvLogFuncBase* getCreateDataChannelPtr() override { return &create; }
  CZvLogFuncBase* getRemoveDataChannelPtr() override { return &remove; }
  CZvLogFuncCreateDataChannel create{CZvLogFuncBaseConfig()};
  CZvLogFuncRemoveDataChannel remove{CZvLogFuncBaseConfig()};
  CZvLogFuncDataChannelList list{CZvLogFuncBaseConfig()};
  CZvLogFuncMotherDataChannel mother{CZvLogFuncBaseConfig(), kMotherFktID};
};

// Every step follows an event of the device, the mother, the list or the
// channel; all arrive here.
class CChannelScript : public IZvLogDevInfoConsumer {
 public:
  CChannelScript(CZvMOSTAdapter& adapter, CChannelLogDev& device, uint32_t frames)
      : IZvLogDevInfoConsumer(adapter), mDevice(device), mFrames(frames) {}
  Outcome outcome() const { return mOutcome; }

  void processEvent(const CZvLogDevInfoEvent& event) override {
    const CZvLogDevInfoData& d = event.getData();
    switch (d.reason) {
      case CZvLogDevInfoData::REASON_LOGDEV_CONNECTED:
        // mView stays set after the first request, so a later reconnect asks for no second
        // channel.
        if (mView != 0) break;
        say("FBlock %04X connected, asking for a channel", d.fblockKey);
        mView = mDevice.mother.addView();
        break;
      case CZvLogDevInfoData::REASON_DATAWINDOW_CREATE:
        onCreated(static_cast<uint16_t>(d.senderHandle));
        break;
      case CZvLogDevInfoData::REASON_STATUS:
        if (d.functionID == ZvDataChannel::kFktIDDataChannelList) {
          switchOn();
        } else if (d.functionID == mSink && mSink != 0) {
          onFrame();
        }
        break;
      case CZvLogDevInfoData::REASON_DATAWINDOW_DESTROY:
        say("channel %04X removed", mSink);
        finish(kDone);
        break;
      case CZvLogDevInfoData::REASON_ERROR:
        // The error code is read from the function that failed: the list's for the list ID, the
        // mother's for any other ID.
        say("function %03X refused with error 0x%02X", d.functionID,
            d.functionID == ZvDataChannel::kFktIDDataChannelList ? mDevice.list.getErrorCode()
                                                                 : mDevice.mother.getErrorCode());
        finish(kRefused);
        break;
      default:
        break;
    }
  }

 private:
  void onCreated(uint16_t view) {
    // Only the create event answering this script's own view is followed.
    if (view != mView) return;
    mSink = mDevice.mother.getSinkHandle(view);
    say("channel %04X created", mSink);
    if (CZvLogFuncDataChannel* channel = mDevice.mother.getDataChannel(view))
      channel->addObserver(this);
    // The list tells which line is the channel's.
    mDevice.list.send(ZvMOSTTypes::OPTYPE_GET);
  }
  void switchOn() {
    // Runs once, and only after the sink handle is known; later Status of the list is ignored.
    if (mSwitched || mSink == 0) return;
    const uint16_t tag = mDevice.list.getTagForSinkHandle(mSink);
    // If the list holds no line for this sink yet, nothing is sent, and the next list Status tries
    // again.
    if (tag == ZvDataChannel::kNoTag) return;
    // mSwitched is true only when the line's status was recorded and the recorded Set also went
    // out.
    mSwitched = mDevice.list.setChannelStatus(tag, true) && mDevice.list.sendRecordedSet();
    if (mSwitched) say("channel %04X switched on (line %u)", mSink, static_cast<unsigned>(tag));
  }
  void onFrame() {
    CZvLogFuncDataChannel* channel = mDevice.mother.getDataChannel(mView);
    if (channel == nullptr) return;
    const CZvByteStream& data = channel->getData();
    say("channel %04X received '%s'", mSink,
        std::string(reinterpret_cast<const char*>(data.getData()), data.getSize()).c_str());
    // Removal starts on exactly the frames-th frame: with frames 3 it starts after the third, and
    // any later frame is only printed.
    if (++mReceived == mFrames) {
      say("channel %04X: removing it", mSink);
      // A refused removal ends the run at once with kRefused; otherwise the destroy event ends it
      // with kDone.
      if (!mDevice.mother.removeView(mView)) finish(kRefused);
    }
  }
  void finish(Outcome outcome) {
    mOutcome = outcome;
    CZvEventLoop::current().quit();
  }

  CChannelLogDev& mDevice;
  uint32_t mFrames;
  uint16_t mView = 0;
  uint16_t mSink = 0;
  uint32_t mReceived = 0;
  bool mSwitched = false;
  Outcome mOutcome = kStopped;
};

}  // namespace

int runController(const char* role, uint16_t key, uint32_t frames) {
  Outcome outcome = kStopped;
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CChannelLogDev device(key, &client);
    CChannelScript script(adapter, device, frames);
    // The script hears device events such as the connect as base listener, and function events
    // through the observers added below.
    device.registerBaseListener(&script);
    for (CZvLogFuncBase* f :
         {static_cast<CZvLogFuncBase*>(&device.create),
          static_cast<CZvLogFuncBase*>(&device.remove), static_cast<CZvLogFuncBase*>(&device.list),
          static_cast<CZvLogFuncBase*>(&device.mother)}) {
      device.addFunction(f);
      f->addObserver(&script);
    }
    client.getLogDevAdmin().addLogDev(key, &device);
    say("waiting for FBlock %04X through the MOST server '%s'", key, role);
    const bool signalled = ZvRunUntilStopped(CZvEventLoop::current());
    // A stop signal wins over whatever the script recorded, giving exit code 3.
    outcome = signalled ? kStopped : script.outcome();
    // The device lives on this stack, so it leaves the admin before the block ends and destroys
    // it.
    client.getLogDevAdmin().removeLogDev(&device);
  }
  say("stopped");
  return outcome;
}

}  // namespace ZvChannelDemo
