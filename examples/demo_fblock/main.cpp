// demo_fblock: a MOST application with one FBlock (AmFm-like 0x22, instance
// 1) that runs until SIGINT or SIGTERM. The framework answers FktIDs,
// Notification, NotificationCheck and Version, and Gets and notification
// requests of the properties Volume (0x400), Greeting (0x401), Mute (0x402),
// Tone (0x410) and Presets (0x420, an array of records), all generated from
// demo.xml; the application (demo_application.h) answers their Sets and the
// acknowledged method Seek (0x430). Beside them, written by hand because
// descriptions do not carry collections: a phone book (0x300), a map that
// controllers change through MapIns and MapDel, and the track list (0x450), a
// dynamic array they change through DynArrayIns and DynArrayDel.
// Usage: demo_fblock [--role NAME] [--fblock 0xKEY] [--seek-ms MS]
#include <cstdio>
#include <cstdlib>

#include "examples/demo_fblock/demo_application.h"
#include "examples/demo_fblock/demo_phone_book.h"
#include "examples/demo_fblock/demo_track_list.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/device_impl_base.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "demo_fblock";
const char kUsage[] =
    "usage: demo_fblock [--role NAME] [--fblock 0xKEY] [--seek-ms MS]\n"
    "  --role NAME    role of the MOST server to register with (MOSTSubSystem)\n"
    "  --fblock KEY   FBlock ID and instance as one number (0x2201)\n"
    "  --seek-ms MS   how long a Seek takes before its ResultAck, 0 to 60000 (400)\n";
constexpr unsigned long kMaxSeekMs = 60000;

class CDemoDeviceImpl : public CZvDeviceImplBase {
 public:
  explicit CDemoDeviceImpl(CZvMOSTAdapter& adapter) : CZvDeviceImplBase(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    dispatch({0, nullptr, nullptr}, event);
  }
  void onDeviceActivated(uint16_t key) override {
    std::printf("demo_fblock: FBlock %04X active\n", key);
    std::fflush(stdout);
  }
  void onDeviceDeactivated(uint16_t key) override {
    std::printf("demo_fblock: FBlock %04X inactive\n", key);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  uint16_t key = 0x2201;
  uint32_t seekMs = CDemoApplication::kSeekMs;
  const int status = ZvToolArgs::parseOptions(
      kTool, kUsage, argc, argv,
      {ZvToolArgs::textOption("--role", role), ZvToolArgs::fblockKeyOption("--fblock", key),
       ZvToolArgs::numberOption("--seek-ms", kMaxSeekMs, seekMs)});
  if (status != ZvToolArgs::kGoOn) return status;
  ZvBlockStopSignals();

  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client(role);
    CZvMOSTAdapter adapter(&client);
    CDemoApplication application(seekMs);
    CDemoFBlock fblock(adapter, application);
    auto* device =
        new CDemoTrackDevice(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), &client);
    device->setVersionEnabled(true);
    device->setVersion(1, 2, 3);
    fblock.addTo(*device);
    application.attach(
        fblock, "Hello from FBlock 0x22 on a desk: this text needs several control messages.");
    CDemoPhoneBook phoneBook(adapter);
    phoneBook.addTo(*device);
    CDemoTrackList tracks;
    device->addTrackList(tracks);
    CDemoTrackHandler trackHandler(adapter, tracks);
    tracks.addTrack(4, "Intro");
    tracks.addTrack(2, "Interlude");
    tracks.addTrack(5, "Finale");
    client.getDeviceAdmin().addDevice(key, device);
    CDemoDeviceImpl impl(adapter);
    device->registerBaseListener(&impl);
    device->sendRegistration(true);
    std::printf("demo_fblock: FBlock %04X waiting for the MOST server '%s'\n", key, role);
    std::fflush(stdout);

    ZvRunUntilStopped(loop);
  }
  std::printf("demo_fblock: stopped\n");
  return 0;
}
