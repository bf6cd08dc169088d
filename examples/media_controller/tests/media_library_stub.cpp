// media_library_stub: the smallest media library FBlock media_controller
// can work with, for its tests: FBlock 0x22 instance 1 holding a mother
// array (0x400) of 30 records "Track 1" to "Track 30" (tags 1 to 30) and
// the four window methods, with two window function IDs. It runs until
// SIGINT or SIGTERM.
// Usage: media_library_stub [--fblock 0xKEY]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "media_library_stub";
constexpr uint16_t kLibraryFktID = 0x400;
constexpr uint16_t kWindowFktIDs[] = {0xA00, 0xA01};
constexpr uint16_t kTracks = 30;
constexpr uint32_t kMaxTitle = 64;

class CLibrary : public CZvFunctionPropMotherArrayMap {
 public:
  // Two elements per record, tag and title, matching the controller's window records.
  CLibrary() : CZvFunctionPropMotherArrayMap(kLibraryFktID) { mElementsPerRecord = 2; }
  tZvRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaString(CZvString(), kMaxTitle, false)};
  }
  void fill() {
    // Each record is appended at the end, so the track with tag n sits at position n-1.
    for (uint16_t tag = 1; tag <= kTracks; ++tag) {
      tZvRecord record = createNewRecord(tag);
      record[1]->setValueString(CZvString(("Track " + std::to_string(tag)).c_str()));
      insertNewRecord(record, -1);
    }
  }
};

class CLibraryDevice : public CZvDeviceBase {
 public:
  // The high byte of the key is the FBlock ID and the low byte the instance: 0x2201 gives FBlock
  // 0x22, instance 1.
  CLibraryDevice(uint16_t key, IZvMOSTClientPort* client)
      : CZvDeviceBase(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), nullptr, client,
                      true) {
    // The four window method functions are registered here and also returned by the getter
    // overrides below.
    addFunction(&create);
    addFunction(&destroy);
    addFunction(&move);
    addFunction(&search);
    addFunction(&library);
    addMotherArrayMap(kLibraryFktID, &library);
    library.iArray();
    library.fill();
    // The first window the test creates reports 0xA00.
    for (uint16_t id : kWindowFktIDs) library.addWindowFktID(id);
  }
  // Releases the library's records while the device's members still exist.
  ~CLibraryDevice() override { library.cleanupAll(); }
  CZvFunctionBase* getCreateArrayWindowPtr() override { return &create; }
  CZvFunctionBase* getDestroyArrayWindowPtr() override { return &destroy; }
  CZvFunctionBase* getMoveArrayWindowPtr() override { return &move; }
  CZvFunctionBase* getSearchArrayWindowPtr() override { return &search; }
  CZvFunctionCreateArrayWindow create;
  CZvFunctionDestroyArrayWindow destroy;
  CZvFunctionMoveArrayWindow move;
  CZvFunctionSearchArrayWindow search;
  CLibrary library;
};

}  // namespace

int main(int argc, char** argv) {
  uint16_t key = 0x2201;
  // Only the exact pair "--fblock KEY" is accepted; any other argument list is refused.
  if (argc == 3 && std::strcmp(argv[1], "--fblock") == 0) {
    unsigned long parsed = 0;
    if (!ZvToolArgs::parseNumber(argv[2], 0xFFFF, parsed)) {
      return ZvToolArgs::badArgument(kTool, "--fblock '%s' is not an FBlock key", argv[2]);
    }
    key = static_cast<uint16_t>(parsed);
  } else if (argc != 1) {
    return ZvToolArgs::badArgument(kTool, "usage: media_library_stub [--fblock 0xKEY]");
  }
  // The signals are blocked before the waiter thread is started, so the thread inherits the mask
  // and sigwait receives them instead of them terminating the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client("MOSTSubSystem");
    auto* device = new CLibraryDevice(key, &client);  // owned by the client's admin
    client.getDeviceAdmin().addDevice(key, device);
    // Registration is sent after the device is added to the admin.
    device->sendRegistration(true);
    std::printf("media_library_stub: FBlock %04X waiting for the MOST server\n", key);
    std::fflush(stdout);
    std::thread waiter([&loop, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      loop.quit();
    });
    loop.run();
    // If the loop ended by some other path, the waiter is still inside sigwait; this SIGTERM,
    // blocked in every thread, stays pending until sigwait takes it, so join can return.
    kill(getpid(), SIGTERM);
    waiter.join();
  }
  return 0;
}
