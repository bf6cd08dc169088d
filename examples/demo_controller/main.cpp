// demo_controller: a MOST application that controls FBlock 0x22 instance 1
// elsewhere on the network, through the proxy generated from the FBlock's
// description (examples/demo_fblock/demo.xml). It finds the FBlock through
// the registry, asks for its function IDs when it connects, subscribes to
// Volume (0x400), sets it once and prints every Status it hears, every
// connection change and every error, until SIGINT or SIGTERM. It also reads
// and sets single positions of the FBlock's Presets, an array of records, and
// calls the acknowledged method Seek (0x430) twice, each in a session of its
// own, aborting the second call (demo_scenes.h). Written by hand beside the
// proxy, on the same logical device: it adds, removes and renames entries of
// the FBlock's phone book (a map), printing its copy each time, and inserts,
// rates and deletes a track of the FBlock's track list (a dynamic array),
// printing its copy after each change (demo_track_shadow.h).
//
// Volume asks the MOST server to route its notifications implicitly each
// time the FBlock (re)connects, so a restarted FBlock notifies again without
// anything done here.
// Usage: demo_controller [--role NAME] [--set VALUE]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "examples/demo_controller/demo_scenes.h"
#include "examples/demo_controller/demo_track_shadow.h"
#include "examples/demo_controller/phone_book_shadow.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/runtime/most_client_impl.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"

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
    // The device carries the track list's collection methods; it outlives the
    // proxy, whose functions it carries too.
    CDemoTrackLogDev device(DemoTypes::kFBlockID, 0x01, &client);
    device.setRequestFktsIdsOnConnect(true);
    CDemoProxy demo(device, adapter);
    CDemoScenes scenes(demo, static_cast<uint8_t>(setValue));
    CDemoTrackScript tracks(adapter, device);
    CPhoneBookScript phoneBook(adapter, device);
    const uint16_t key = device.getFBlockKey();
    client.getLogDevAdmin().addLogDev(key, &device);
    std::printf("demo_controller: waiting for FBlock %04X through the MOST server\n", key);
    std::fflush(stdout);

    ZvRunUntilStopped(loop);
  }
  std::printf("demo_controller: stopped\n");
  return 0;
}
