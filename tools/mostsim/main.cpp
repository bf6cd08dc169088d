// mostsim: a simulated MOST server, so that MOST applications run on a desk
// without a ring.
//   mostsim [--role NAME] [--config FILE]
//           [--monitor [--raw|--json] [--pcap FILE] [--fblock ID]... [--function FKTID]...]
//           [--catalog PATH]...
// With --monitor it prints every message it routes, decoded (or in MOST spy
// format, or as JSON lines), and with --pcap also captures them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/basalt/zv_event_loop.h"
#include "tools/common/message_printer.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"
#include "tools/fbkit_gen/catalog_option.h"
#include "tools/mostsim/pcapng_writer.h"
#include "tools/mostsim/sim_config.h"
#include "tools/mostsim/sim_monitor.h"
#include "tools/mostsim/sim_server.h"

namespace {

// kRun is -1 so that it cannot be mistaken for an exit status (0, 1 or 2).
const char kTool[] = "mostsim";
constexpr unsigned long kMaxFBlockID = 0xFF;
constexpr unsigned long kMaxFktID = 0xFFF;
constexpr int kRun = -1;  // parseArguments: go on and serve

void printHelp() {
  std::printf(
      "usage: mostsim [--role NAME] [--config FILE]\n"
      "               [--monitor [--raw|--json] [--pcap FILE] [--fblock ID]... [--function "
      "FKTID]...]\n"
      "               [--catalog PATH]...\n"
      "A simulated MOST server: MOST applications on this machine reach each other\n"
      "through it as through the MOST server of a ring.\n"
      "  --role NAME       role under which the server is offered (default MOSTSubSystem)\n"
      "  --config FILE     node ID, segment size and further simulated nodes\n"
      "  --monitor         print every routed message, decoded, with a monotonic time\n"
      "                    stamp and the client's registration name\n"
      "  --raw             with --monitor: print in the MOST spy format instead\n"
      "  --json            with --monitor: print one JSON object per message\n"
      "  --pcap FILE       with --monitor: also write the messages into a pcapng capture\n"
      "                    (link type USER0; the Wireshark dissector mostsim.lua reads it)\n"
      "  --fblock ID       with --monitor: only messages of this FBlock ID (0 to 0xFF)\n"
      "  --function FKTID  with --monitor: only messages of this function (0 to 0xFFF)\n"
      "  --catalog PATH    with --monitor: FBlock descriptions (a file or a folder, again\n"
      "                    for more); messages of their FBlocks are printed by name\n"
      "  --help, --version\n"
      "--fblock and --function may be given more than once. Stops on SIGINT or SIGTERM.\n"
      "Exit status: 0 stopped by a signal, 1 the role cannot be offered or the capture\n"
      "cannot be written, 2 wrong usage.\n");
}

struct SSimArguments {
  const char* role = "MOSTSubSystem";
  SZvSimConfig config;
  bool monitor = false;
  // Recorded so that parseArguments can reject monitor-shaping options given without --monitor.
  bool filtered = false;  // --fblock, --function, --raw, --json or --pcap given
  EZvOutputFormat format = EZvOutputFormat::kText;
  // Separate from format, so a second --raw or --json is caught even when it names the format
  // already chosen.
  bool formatGiven = false;
  const char* pcap = nullptr;
  std::set<uint8_t> fblockIDs;
  std::set<uint16_t> functionIDs;
};

// One option with its value at argv[i + 1]; advances i past what it used.
int parseOption(int argc, char** argv, int& i, SSimArguments& out) {
  // Returns kRun to go on, or the exit status that badArgument yields. --monitor, --raw and --json
  // take no value; every other option accepted here takes exactly one.
  const char* option = argv[i];
  if (std::strcmp(option, "--monitor") == 0) {
    out.monitor = true;
    return kRun;
  }
  const bool isRaw = std::strcmp(option, "--raw") == 0;
  // --raw followed by --json, or the same flag given twice, are both rejected, because formatGiven
  // is set the first time.
  if (isRaw || std::strcmp(option, "--json") == 0) {
    if (out.formatGiven)
      return ZvToolArgs::badArgument(kTool, "--raw and --json exclude each other");
    out.format = isRaw ? EZvOutputFormat::kRaw : EZvOutputFormat::kJson;
    out.formatGiven = true;
    out.filtered = true;
    return kRun;
  }
  const bool known = std::strcmp(option, "--role") == 0 || std::strcmp(option, "--config") == 0 ||
                     std::strcmp(option, "--fblock") == 0 ||
                     std::strcmp(option, "--function") == 0 || std::strcmp(option, "--pcap") == 0;
  if (!known) return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", option);
  // The option is the last argument, so its value is missing.
  if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
  // The pre-increment moves i onto the value, so the caller's loop continues after it.
  const char* value = argv[++i];
  unsigned long number = 0;
  if (std::strcmp(option, "--role") == 0) {
    if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name, not ''");
    out.role = value;
  } else if (std::strcmp(option, "--config") == 0) {
    std::string error;
    // parse starts from the configuration already held, so a second --config adds its items to the
    // first: remote and client nodes append, and scalars are overwritten.
    if (!ZvSimConfig::load(value, out.config, error)) {
      return ZvToolArgs::badArgument(kTool, "--config '%s': %s", value, error.c_str());
    }
  } else if (std::strcmp(option, "--pcap") == 0) {
    if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--pcap needs a file name, not ''");
    out.pcap = value;
    out.filtered = true;
  } else if (std::strcmp(option, "--fblock") == 0) {
    // Numbers above the maximum are refused, so "--fblock 0x100" fails here rather than being
    // truncated by the cast below.
    if (!ZvToolArgs::parseNumber(value, kMaxFBlockID, number)) {
      return ZvToolArgs::badArgument(kTool, "--fblock '%s' is not an FBlock ID from 0 to 0x%lX",
                                     value, kMaxFBlockID);
    }
    out.fblockIDs.insert(static_cast<uint8_t>(number));
    out.filtered = true;
  } else {
    if (!ZvToolArgs::parseNumber(value, kMaxFktID, number)) {
      return ZvToolArgs::badArgument(kTool, "--function '%s' is not a function ID from 0 to 0x%lX",
                                     value, kMaxFktID);
    }
    out.functionIDs.insert(static_cast<uint16_t>(number));
    out.filtered = true;
  }
  return kRun;
}

// Arguments are scanned in order. A --help or --version reached before any error ends parsing with
// its own status, and a value consumed by parseOption is never tested as help.
int parseArguments(int argc, char** argv, SSimArguments& out) {
  for (int i = 1; i < argc; ++i) {
    if (ZvToolArgs::isHelp(argv[i])) {
      printHelp();
      return 0;
    }
    if (ZvToolArgs::isVersion(argv[i])) return ZvToolArgs::printVersion(kTool);
    const int status = parseOption(argc, argv, i, out);
    if (status != kRun) return status;
  }
  // Checked after every argument is read, so "--pcap f --monitor" is accepted: the order of
  // options does not matter.
  if (out.filtered && !out.monitor) {
    return ZvToolArgs::badArgument(
        kTool, "--fblock, --function, --raw, --json and --pcap shape the monitor: add --monitor");
  }
  return kRun;
}

}  // namespace

int main(int argc, char** argv) {
  // The options that take a value are listed for the catalog step. Any status other than kGoOn
  // ends the program with that status.
  const int catalog = ZvCatalogOption::apply(
      kTool, argc, argv, {"--role", "--config", "--fblock", "--function", "--pcap"}, false);
  if (catalog != ZvToolArgs::kGoOn) return catalog;
  SSimArguments args;
  const int status = parseArguments(argc, argv, args);
  if (status != kRun) return status;

  // SIGINT and SIGTERM end the loop through a thread that waits for them,
  // so that nothing runs inside a signal handler.
  ZvBlockStopSignals();

  CZvEventLoop& loop = CZvEventLoop::current();
  CZvSimServer server(args.role, args.config);
  // The monitor and its filters are always set up, but routing only reaches them if --monitor
  // attaches it as the tap below.
  CZvSimMonitor monitor(stdout, args.format);
  for (uint8_t id : args.fblockIDs) monitor.addFBlockID(id);
  for (uint16_t id : args.functionIDs) monitor.addFunctionID(id);
  monitor.setNetwork(&server.network());
  CZvPcapngWriter capture;
  if (args.pcap != nullptr) {
    // The capture is opened before the role is offered, so a file that cannot be written ends the
    // program with status 1 before any client connects. errno is the one the failed open left.
    if (!capture.open(args.pcap, "mostsim")) {
      std::fprintf(stderr, "mostsim: cannot write the capture '%s': %s\n", args.pcap,
                   std::strerror(errno));
      return 1;
    }
    monitor.setCapture(&capture);
  }
  if (args.monitor) server.setTap(&monitor);
  if (!server.start(true)) {
    std::fprintf(stderr, "mostsim: cannot offer role '%s'\n", args.role);
    return 1;
  }
  std::printf("mostsim: serving role '%s' as node 0x%04X\n", args.role, args.config.nodeDeviceID);
  // Flushed because stdout may be a pipe; whoever waits for this line sees it before the loop
  // blocks.
  std::fflush(stdout);

  ZvRunUntilStopped(loop);
  // The tap is cleared before the locals are destroyed. Destruction runs in reverse (capture, then
  // monitor, then server), and this keeps late routing from reaching a destroyed monitor or
  // capture.
  server.setTap(nullptr);
  std::printf("mostsim: stopped\n");
  return 0;
}
