// media_controller: a MOST application that shows a media library, a
// mother array on an FBlock elsewhere on the network, through an array
// window. It finds the FBlock through the registry (a given instance, or
// the first one the registry lists), creates a window of 10 records,
// prints its Status, moves it, searches it for a title, destroys it and
// exits: 0 when every step worked, 1 when the FBlock refused one, 2 for
// wrong arguments.
// Usage: media_controller [--role NAME] [--fblock ID] [--instance ID]
//                         [--mother FKTID] [--search TEXT]
#include <cstdio>
#include <cstring>
#include <vector>

#include "examples/media_controller/media_window_script.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "media_controller";
const char kUsage[] =
    "usage: media_controller [--role NAME] [--fblock ID] [--instance ID] [--mother FKTID] "
    "[--search TEXT]\n"
    "  --role NAME      role of the MOST server to register with (MOSTSubSystem)\n"
    "  --fblock ID      FBlock ID of the media library, 0x00 to 0xFE (0x22)\n"
    "  --instance ID    its instance, 0x00 to 0xFE (the first one the registry lists)\n"
    "  --mother FKTID   function ID of its mother array, 0x000 to 0xFFF (0x400)\n"
    "  --search TEXT    title to search the window for, 1 to 100 characters (Track 12)\n";
constexpr unsigned long kLastID = 0xFE;  // 0xFF means "any instance"
constexpr size_t kMaxSearch = 100;

struct SOptions {
  const char* role = "MOSTSubSystem";
  uint8_t fblockID = 0x22;
  uint8_t instID = CZvLogDevBase::kUnresolvedInst;
  uint16_t motherFktID = 0x400;
  const char* search = "Track 12";
};

// 0 and the options, or the exit status of wrong usage.
int parse(int argc, char** argv, SOptions& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ZvToolArgs::isHelp(arg)) {
      help = true;
      return 0;
    }
    const bool known = std::strcmp(arg, "--role") == 0 || std::strcmp(arg, "--fblock") == 0 ||
                       std::strcmp(arg, "--instance") == 0 || std::strcmp(arg, "--mother") == 0 ||
                       std::strcmp(arg, "--search") == 0;
    if (!known) return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", arg);
    if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", arg);
    const char* value = argv[++i];
    unsigned long n = 0;
    if (std::strcmp(arg, "--role") == 0) {
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name");
      o.role = value;
    } else if (std::strcmp(arg, "--search") == 0) {
      const size_t length = std::strlen(value);
      if (length == 0 || length > kMaxSearch) {
        return ZvToolArgs::badArgument(kTool, "--search needs 1 to %zu characters", kMaxSearch);
      }
      o.search = value;
    } else if (std::strcmp(arg, "--mother") == 0) {
      if (!ZvToolArgs::parseNumber(value, ZvMOSTTypes::kLastFktID, n)) {
        return ZvToolArgs::badArgument(kTool, "--mother '%s' is not a function ID (0x000 to 0xFFF)",
                                       value);
      }
      o.motherFktID = static_cast<uint16_t>(n);
    } else {
      if (!ZvToolArgs::parseNumber(value, kLastID, n)) {
        return ZvToolArgs::badArgument(kTool, "%s '%s' is not an ID from 0x00 to 0xFE", arg, value);
      }
      (std::strcmp(arg, "--fblock") == 0 ? o.fblockID : o.instID) = static_cast<uint8_t>(n);
    }
  }
  return 0;
}

// Waits for the registry to list an instance of the device's FBlock ID and
// enters the device for the first one.
class CInstanceFinder : public IZvLogDevInfoConsumer {
 public:
  CInstanceFinder(CZvMOSTAdapter& adapter, CZvLogDevAdmin& admin, CZvLogDevBase& device)
      : IZvLogDevInfoConsumer(adapter), mAdmin(admin), mDevice(device) {}
  void processEvent(const CZvLogDevInfoEvent& event) override {
    if (event.getData().reason != CZvLogDevInfoData::REASON_INST_CHANGES || mFound) return;
    std::vector<uint8_t> instIDs;
    mAdmin.getAvailableInstIDs(mDevice.getFBlockID(), instIDs);
    if (instIDs.empty()) return;
    mFound = true;
    mAdmin.unregisterInstChangesListener(mDevice.getFBlockID(), this);
    mDevice.setInstID(instIDs.front());
    std::printf("media_controller: the registry lists instance 0x%02X\n", instIDs.front());
    std::fflush(stdout);
    mAdmin.addLogDev(mDevice.getFBlockKey(), &mDevice);
  }

 private:
  CZvLogDevAdmin& mAdmin;
  CZvLogDevBase& mDevice;
  bool mFound = false;
};

}  // namespace

int main(int argc, char** argv) {
  SOptions options;
  bool help = false;
  if (argc == 2 && ZvToolArgs::isVersion(argv[1])) return ZvToolArgs::printVersion(kTool);
  if (const int bad = parse(argc, argv, options, help)) return bad;
  if (help) {
    std::printf("%s", kUsage);
    return 0;
  }
  ZvBlockStopSignals();

  int exitCode = 1;
  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client(options.role);
    CZvMOSTAdapter adapter(&client);
    CZvLogDevBase device(options.fblockID, options.instID, nullptr, &client);
    CMediaWindowScript script(adapter, device, options.motherFktID, CZvString(options.search));
    CInstanceFinder finder(adapter, client.getLogDevAdmin(), device);
    if (options.instID == CZvLogDevBase::kUnresolvedInst) {
      client.getLogDevAdmin().registerInstChangesListener(options.fblockID, &finder);
    } else {
      client.getLogDevAdmin().addLogDev(
          ZvMOSTTypes::makeFBlockKey(options.fblockID, options.instID), &device);
    }
    std::printf("media_controller: waiting for FBlock 0x%02X through the MOST server '%s'\n",
                options.fblockID, options.role);
    std::fflush(stdout);

    ZvRunUntilStopped(loop);
    exitCode = script.exitCode();
    client.getLogDevAdmin().removeLogDev(&device);
  }
  return exitCode;
}
