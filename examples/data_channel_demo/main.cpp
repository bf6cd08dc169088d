// data_channel_demo: a data channel from an FBlock to a controller in
// another process, through the MOST server.
//   --fblock      serves an FBlock (0x2301) with a mother data channel
//                 (0x420), CreateDataChannel, RemoveDataChannel and the
//                 channel list; a channel switched on gets a few frames.
//   --controller  asks that FBlock for a channel, switches it on through the
//                 list, prints the frames and removes the channel again.
// Usage: data_channel_demo (--fblock | --controller) [--role NAME]
//        [--key 0xKEY] [--frames N]
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "examples/data_channel_demo/channel_demo.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "data_channel_demo";
const char kUsage[] =
    "usage: data_channel_demo (--fblock | --controller) [--role NAME] [--key 0xKEY] [--frames N]\n"
    "  --fblock       serve the FBlock with the mother data channel\n"
    "  --controller   open a channel on that FBlock, print its frames, remove it\n"
    "  --role NAME    role of the MOST server to register with (MOSTSubSystem)\n"
    "  --key KEY      FBlock ID and instance, four hex digits (0x2301)\n"
    "  --frames N     frames per channel, 1 to 1000 (3)\n";

}  // namespace

namespace ZvChannelDemo {

void say(const char* format, ...) {
  std::printf("%s: ", kTool);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace ZvChannelDemo

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  uint16_t key = ZvChannelDemo::kDefaultFBlockKey;
  unsigned long frames = ZvChannelDemo::kDefaultFrames;
  int mode = 0;  // 1 FBlock, 2 controller
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ZvToolArgs::isHelp(arg)) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (ZvToolArgs::isVersion(arg)) return ZvToolArgs::printVersion(kTool);
    if (std::strcmp(arg, "--fblock") == 0 || std::strcmp(arg, "--controller") == 0) {
      const int chosen = arg[2] == 'f' ? 1 : 2;
      if (mode != 0 && mode != chosen)
        return ZvToolArgs::badArgument(kTool, "choose --fblock or --controller");
      mode = chosen;
      continue;
    }
    const bool takesValue = std::strcmp(arg, "--role") == 0 || std::strcmp(arg, "--key") == 0 ||
                            std::strcmp(arg, "--frames") == 0;
    if (!takesValue) return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", arg);
    if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", arg);
    const char* value = argv[++i];
    if (std::strcmp(arg, "--role") == 0) {
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name");
      role = value;
    } else if (std::strcmp(arg, "--key") == 0) {
      if (!ZvToolArgs::parseFBlockKey(value, key)) {
        return ZvToolArgs::badArgument(
            kTool, "--key '%s' is not an FBlock key (four hex digits, e.g. 0x2301)", value);
      }
    } else if (!ZvToolArgs::parseNumber(value, ZvChannelDemo::kMaxFrames, frames) || frames == 0) {
      return ZvToolArgs::badArgument(kTool, "--frames '%s' is not a number from 1 to %u", value,
                                     static_cast<unsigned>(ZvChannelDemo::kMaxFrames));
    }
  }
  if (mode == 0) return ZvToolArgs::badArgument(kTool, "choose --fblock or --controller");
  ZvBlockStopSignals();
  const auto frames32 = static_cast<uint32_t>(frames);
  return mode == 1 ? ZvChannelDemo::runFBlock(role, key, frames32)
                   : ZvChannelDemo::runController(role, key, frames32);
}
