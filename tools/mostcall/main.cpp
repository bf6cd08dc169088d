// mostcall: sends one MOST command to an FBlock through the MOST server and
// prints what is sent and what comes back, decoded (--raw: in the MOST spy
// format, --json: one JSON object per message); or subscribes to one
// property and prints every Status until it is stopped.
//
//   mostcall [--raw|--json] [--role NAME] [--timeout MS] [--sender-handle H] FBLOCKKEY FKTID OPTYPE
//   [BYTE...] mostcall --subscribe [--raw|--json] [--count N] [--role NAME] [--timeout MS]
//   FBLOCKKEY FKTID [FKTID...] mostcall --catalog PATH ... FBLOCK[.INST] FUNCTION OPTYPE [VALUE...]
//   (by name)
//
// Subscribing sends Notification.Set for the functions (up to four), prints
// every report of them until SIGINT or SIGTERM, N Status reports or the
// time-out, and clears the notification on the way out (most_subscriber.h).
//
// FBLOCKKEY is FBlock ID and instance ID as four hex digits (2201 or 0x2201),
// OPTYPE a number or Set, Get, SetGet, Increment, Decrement, GetInterface,
// Start, Abort, StartResult, StartResultAck, AbortAck, StartAck, BYTEs the
// payload (0x12 or 18). The acknowledged method forms named so take their
// sender handle from --sender-handle, which goes before the payload.
// Processing and ProcessingAck reports do not end the wait: the Result,
// ResultAck, Error or ErrorAck does. Exit statuses: exit_status.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/common/message_printer.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"
#include "tools/fbkit_gen/catalog_option.h"
#include "tools/mostcall/exit_status.h"
#include "tools/mostcall/function_kind_namer.h"
#include "tools/mostcall/most_call.h"
#include "tools/mostcall/most_subscriber.h"

namespace {

const char kTool[] = "mostcall";
const char kServerInterface[] = "DSYSMOSTServer";
// These are the upper bounds handed to parseNumber: a FktID fits in 12 bits, an OPType in 4, a
// byte in 8.
constexpr unsigned long kMaxFktID = 0xFFF;
constexpr unsigned long kMaxOpType = 0xF;
constexpr unsigned long kMaxByte = 0xFF;
// The upper bound of --timeout, which the help text prints as well.
constexpr unsigned long kMaxTimeoutMs = 600000;
constexpr unsigned long kMaxCount = 1000000;
constexpr unsigned long kMaxSenderHandle = 0xFFFF;
// -1 cannot be confused with any exit status in exit_status.h, which are 0 to 4.
constexpr int kRun = -1;  // parseArguments: go on and send the command

struct SOpTypeName {
  const char* name;
  uint8_t opType;
  // main hands this kind to CFunctionKindNamer for the command's function.
  EZvFunctionKind kind;  // what the name says of the function
};

// Names are matched by strcmp, so exactly and with case. Text that matches none is tried as a
// number.
const SOpTypeName kOpTypeNames[] = {
    {"Set", ZvMOSTTypes::OPTYPE_SET, EZvFunctionKind::kProperty},
    {"Get", ZvMOSTTypes::OPTYPE_GET, EZvFunctionKind::kProperty},
    {"SetGet", ZvMOSTTypes::OPTYPE_SETGET, EZvFunctionKind::kProperty},
    {"Increment", ZvMOSTTypes::OPTYPE_INCREMENT, EZvFunctionKind::kProperty},
    {"Decrement", ZvMOSTTypes::OPTYPE_DECREMENT, EZvFunctionKind::kProperty},
    {"GetInterface", ZvMOSTTypes::OPTYPE_GETINTERFACE, EZvFunctionKind::kProperty},
    {"Start", ZvMOSTTypes::OPTYPE_START, EZvFunctionKind::kMethod},
    {"Abort", ZvMOSTTypes::OPTYPE_ABORT, EZvFunctionKind::kMethod},
    {"StartResult", ZvMOSTTypes::OPTYPE_STARTRESULT, EZvFunctionKind::kMethod},
    {"StartResultAck", ZvMOSTTypes::OPTYPE_STARTRESULTACK, EZvFunctionKind::kMethod},
    {"AbortAck", ZvMOSTTypes::OPTYPE_ABORTACK, EZvFunctionKind::kMethod},
    {"StartAck", ZvMOSTTypes::OPTYPE_STARTACK, EZvFunctionKind::kMethod},
};

// named: whether the OPType was given by its name; kind: what the name
// says of the function.
bool parseOpType(const char* text, uint8_t& opType, bool& named, EZvFunctionKind& kind) {
  // The name table is tried first, then a number from 0 to 15. A numeric OPType leaves kind
  // untouched, so it keeps its kUnknown default from SCallArguments.
  for (const SOpTypeName& entry : kOpTypeNames) {
    if (std::strcmp(text, entry.name) == 0) {
      opType = entry.opType;
      named = true;
      kind = entry.kind;
      return true;
    }
  }
  unsigned long value = 0;
  if (!ZvToolArgs::parseNumber(text, kMaxOpType, value)) return false;
  opType = static_cast<uint8_t>(value);
  named = false;
  return true;
}

void printHelp() {
  // The %lu and the five %d take, in order, kMaxTimeoutMs and the exit statuses that follow the
  // format.
  std::printf(
      "usage: mostcall [--raw|--json] [--role NAME] [--timeout MS] [--sender-handle H] FBLOCKKEY "
      "FKTID OPTYPE [BYTE...]\n"
      "       mostcall --subscribe [--raw|--json] [--count N] [--role NAME] [--timeout MS] "
      "FBLOCKKEY FKTID [FKTID...]\n"
      "Sends one MOST command through the MOST server and prints what is sent and\n"
      "what comes back, decoded: OPType, error code and error info, transmission info,\n"
      "the FBlock-wide functions (FktIDs, Notification, NotificationCheck, Version,\n"
      "FBlockInfo). With --subscribe, asks the FBlock to notify this program of the\n"
      "functions (up to four) and prints every Status until Ctrl-C, N of them or the\n"
      "time-out, then clears the notification. A subscription outlives the FBlock's\n"
      "and the server's restarts: it is made again, and standard error says so.\n"
      "  FBLOCKKEY     FBlock ID and instance ID as four hex digits, e.g. 2201 or 0x2201\n"
      "                (always hex: 3001 is 0x3001; other lengths are refused)\n"
      "  FKTID         function ID, 0 to 0xFFF (up to four when subscribing)\n"
      "  OPTYPE        0 to 15 or Set, Get, SetGet, Increment, Decrement, GetInterface,\n"
      "                Start, Abort, StartResult, StartResultAck, AbortAck, StartAck\n"
      "  BYTE          payload bytes, 0 to 0xFF each\n"
      "  --sender-handle H\n"
      "                sender handle of StartResultAck, AbortAck or StartAck, 0 to\n"
      "                0xFFFF, sent before the BYTEs (needed when the OPType is named)\n"
      "  --role NAME   role of the MOST server (default MOSTSubSystem)\n"
      "  --timeout MS  how long to wait for the answer, 1 to %lu (default 2000;\n"
      "                when subscribing: how long to listen, default until stopped)\n"
      "  --subscribe   subscribe to FKTID instead of sending a command\n"
      "  --count N     when subscribing, stop after N Status reports\n"
      "  --raw         print in the MOST spy format, as earlier versions did\n"
      "  --json        print one JSON object per message (schema: tools/README.md)\n"
      "  --catalog PATH\n"
      "                FBlock descriptions (a file or a folder, again for more): messages\n"
      "                are printed by name, and the command may be typed by name,\n"
      "                FBLOCK[.INST] FUNCTION OPTYPE [VALUE...], e.g. Climate.1\n"
      "                Temperature Set 21; a value the description does not allow\n"
      "                is refused before anything is sent. Records and arrays take\n"
      "                their fields or elements in order for the whole value, or a\n"
      "                part by position from 1 as the decoder prints it: FIELD=VALUE,\n"
      "                [N] VALUES, [N].FIELD VALUE, [*].FIELD VALUES\n"
      "  --help, --version\n"
      "Processing and ProcessingAck do not end the wait; the final answer does.\n"
      "Exit status:\n"
      "  %d  an answer arrived (a Status when subscribing)\n"
      "  %d  no server serves the role, or nothing came back in time\n"
      "  %d  wrong usage\n"
      "  %d  the FBlock answered Error or ErrorAck (when subscribing: refused)\n"
      "  %d  the command, or a report this program sent, was not delivered\n",
      kMaxTimeoutMs, ZvMostCallExit::kAnswered, ZvMostCallExit::kFailed, ZvMostCallExit::kUsage,
      ZvMostCallExit::kErrorAnswer, ZvMostCallExit::kNotDelivered);
}

// timeoutGiven separates the 2000 default from a given value, since subscribe passes 0 when none
// was given. count 0 means no --count, because parseOptions refuses 0.
struct SCallArguments {
  const char* role = "MOSTSubSystem";
  unsigned long timeoutMs = 2000;
  bool timeoutGiven = false;
  bool subscribe = false;
  unsigned long count = 0;
  std::vector<uint16_t> fktIDs;  // when subscribing
  bool senderHandleGiven = false;
  unsigned long senderHandle = 0;
  EZvOutputFormat format = EZvOutputFormat::kText;
  bool formatGiven = false;
  EZvFunctionKind kind = EZvFunctionKind::kUnknown;  // of the command's function
  DSYSMOSTTypes::MessageType command;
};

// Options before the positional arguments; sets next to the first of those.
int parseOptions(int argc, char** argv, SCallArguments& out, int& next) {
  int i = 1;
  // An argument starting with '-' is an option unless it is "-" alone. "--" ends the options and
  // is itself skipped.
  for (; i < argc && std::strncmp(argv[i], "-", 1) == 0 && std::strcmp(argv[i], "-") != 0; ++i) {
    const char* option = argv[i];
    if (ZvToolArgs::isHelp(option)) {
      printHelp();
      // Returns 0, which differs from kRun, so main exits with 0 after the help.
      return 0;
    }
    if (ZvToolArgs::isVersion(option)) return ZvToolArgs::printVersion(kTool);
    if (std::strcmp(option, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(option, "--subscribe") == 0) {
      out.subscribe = true;
      continue;
    }
    const bool isRaw = std::strcmp(option, "--raw") == 0;
    if (isRaw || std::strcmp(option, "--json") == 0) {
      // formatGiven is checked before the format is set, so any second format option is refused,
      // even --raw twice.
      if (out.formatGiven)
        return ZvToolArgs::badArgument(kTool, "--raw and --json exclude each other");
      out.format = isRaw ? EZvOutputFormat::kRaw : EZvOutputFormat::kJson;
      out.formatGiven = true;
      continue;
    }
    if (std::strcmp(option, "--sender-handle") == 0) {
      // An option that takes a value consumes the next argument and is refused when there is none.
      if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
      const char* value = argv[++i];
      if (!ZvToolArgs::parseNumber(value, kMaxSenderHandle, out.senderHandle)) {
        return ZvToolArgs::badArgument(kTool,
                                       "--sender-handle needs a number from 0 to 0x%lX, not '%s'",
                                       kMaxSenderHandle, value);
      }
      out.senderHandleGiven = true;
      continue;
    }
    const bool isCount = std::strcmp(option, "--count") == 0;
    if (isCount) {
      if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
      const char* value = argv[++i];
      // 0 is refused so that count == 0 can stand for "no --count".
      if (!ZvToolArgs::parseNumber(value, kMaxCount, out.count) || out.count == 0) {
        return ZvToolArgs::badArgument(kTool, "--count needs a number from 1 to %lu, not '%s'",
                                       kMaxCount, value);
      }
      continue;
    }
    const bool isRole = std::strcmp(option, "--role") == 0;
    const bool isTimeout = std::strcmp(option, "--timeout") == 0;
    if (!isRole && !isTimeout) return ZvToolArgs::badArgument(kTool, "unknown option '%s'", option);
    if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
    const char* value = argv[++i];
    if (isRole) {
      // The role points into argv, which lives as long as the program.
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name, not ''");
      out.role = value;
    } else if (!ZvToolArgs::parseNumber(value, kMaxTimeoutMs, out.timeoutMs) ||
               out.timeoutMs == 0) {
      return ZvToolArgs::badArgument(kTool, "--timeout needs milliseconds from 1 to %lu, not '%s'",
                                     kMaxTimeoutMs, value);
    } else {
      out.timeoutGiven = true;
    }
  }
  // When every argument was an option, next is argc, and parseCommand reports the first missing
  // argument.
  next = i;
  return kRun;
}

// FBLOCKKEY FKTID OPTYPE [BYTE...] into the command.
int parseCommand(int argc, char** argv, int first, SCallArguments& out) {
  static const char* const kNames[] = {"FBLOCKKEY", "FKTID", "OPTYPE"};
  DSYSMOSTTypes::MessageType& command = out.command;
  const bool subscribe = out.subscribe;
  const int needed = subscribe ? 2 : 3;
  // argc - first is below needed, at most 3, so the index names the first missing argument. Two
  // arguments for a command name kNames[2], "OPTYPE".
  if (argc - first < needed)
    return ZvToolArgs::badArgument(kTool, "missing %s", kNames[argc - first]);
  if (subscribe) {
    // argc - first - 1 is the number of FKTIDs after FBLOCKKEY.
    if (argc - first - 1 > ZvMOSTTypes::kMaxNotificationFunctions) {
      return ZvToolArgs::badArgument(kTool, "--subscribe takes at most %d FKTIDs",
                                     ZvMOSTTypes::kMaxNotificationFunctions);
    }
    // Every FKTID goes to fktIDs. The first one is parsed again below into the header of the
    // command.
    for (int j = first + 1; j < argc; ++j) {
      unsigned long fkt = 0;
      if (!ZvToolArgs::parseNumber(argv[j], kMaxFktID, fkt)) {
        return ZvToolArgs::badArgument(kTool, "FKTID '%s' is not a number from 0 to 0x%lX", argv[j],
                                       kMaxFktID);
      }
      out.fktIDs.push_back(static_cast<uint16_t>(fkt));
    }
  }
  uint16_t key = 0;
  unsigned long fktID = 0;
  uint8_t opType = 0;
  bool named = false;
  if (!ZvToolArgs::parseFBlockKey(argv[first], key)) {
    return ZvToolArgs::badArgument(kTool, "FBLOCKKEY '%s' is not four hex digits (e.g. 0x2201)",
                                   argv[first]);
  }
  if (!ZvToolArgs::parseNumber(argv[first + 1], kMaxFktID, fktID)) {
    return ZvToolArgs::badArgument(kTool, "FKTID '%s' is not a number from 0 to 0x%lX",
                                   argv[first + 1], kMaxFktID);
  }
  // The OPType is parsed only for a command. When subscribing, opType stays 0 and no sender handle
  // may be given.
  if (!subscribe && !parseOpType(argv[first + 2], opType, named, out.kind)) {
    return ZvToolArgs::badArgument(
        kTool,
        "OPTYPE '%s' is neither a number from 0 to %lu nor one of Set, Get, SetGet, "
        "Increment, Decrement, GetInterface, Start, Abort, StartResult, StartResultAck, "
        "AbortAck, StartAck",
        argv[first + 2], kMaxOpType);
  }
  // isAckCommand decides whether a sender handle belongs. Only a named OPType demands
  // --sender-handle. A numeric one is sent with whatever BYTEs follow.
  const bool acknowledged = !subscribe && ZvMOSTTypes::isAckCommand(opType);
  if (out.senderHandleGiven && !acknowledged) {
    return ZvToolArgs::badArgument(
        kTool, "--sender-handle goes with StartResultAck, AbortAck or StartAck, not '%s'",
        subscribe ? "--subscribe" : argv[first + 2]);
  }
  if (acknowledged && named && !out.senderHandleGiven) {
    return ZvToolArgs::badArgument(kTool, "%s needs --sender-handle", argv[first + 2]);
  }
  std::vector<uint8_t> payload;
  if (out.senderHandleGiven) {
    // High byte first, ahead of the BYTEs: 0x1234 gives 0x12 0x34.
    payload.push_back(static_cast<uint8_t>(out.senderHandle >> 8));
    payload.push_back(static_cast<uint8_t>(out.senderHandle));
  }
  for (int j = first + needed; !subscribe && j < argc; ++j) {
    unsigned long byte = 0;
    if (!ZvToolArgs::parseNumber(argv[j], kMaxByte, byte)) {
      // BYTEs are numbered from 1 in the message: the first is at first + 3, and first + 3 - first
      // - 2 = 1.
      return ZvToolArgs::badArgument(kTool, "BYTE %d '%s' is not a number from 0 to 0x%lX",
                                     j - first - 2, argv[j], kMaxByte);
    }
    payload.push_back(static_cast<uint8_t>(byte));
  }
  // The key is split into FBlock ID and instance ID for the header.
  command.header.fblockID = ZvMOSTTypes::fblockIDOf(key);
  command.header.instID = ZvMOSTTypes::instIDOf(key);
  command.header.functionID = static_cast<uint16_t>(fktID);
  command.header.opType = opType;
  command.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return kRun;
}

int parseArguments(int argc, char** argv, SCallArguments& out) {
  int first = 1;
  const int status = parseOptions(argc, argv, out, first);
  if (status != kRun) return status;
  // Checked after all options are read, so the order of --count and --subscribe does not matter.
  if (out.count != 0 && !out.subscribe)
    return ZvToolArgs::badArgument(kTool, "--count needs --subscribe");
  return parseCommand(argc, argv, first, out);
}

// Without a server the proxy would wait for one until the time-out; say at
// once that nobody serves the role.
bool serverServes(const char* role) {
  // The role is compared with each role the broker lists for the DSYSMOSTServer interface.
  for (const CZvString& offered :
       CZvServiceBroker::instance().getAvailableRoles(kServerInterface)) {
    if (offered == role) return true;
  }
  return false;
}

// Until SIGINT or SIGTERM (or the count or the time-out); the signal
// makes the loop's thread clear the notification before the program ends.
int subscribe(const SCallArguments& args) {
  ZvBlockStopSignals();
  CZvEventLoop& loop = CZvEventLoop::current();
  const uint16_t key =
      ZvMOSTTypes::makeFBlockKey(args.command.header.fblockID, args.command.header.instID);
  CZvMessagePrinter printer(stdout, args.format);
  CMostSubscribe subscriber(args.role, key, args.fktIDs,
                            args.timeoutGiven ? static_cast<uint32_t>(args.timeoutMs) : 0,
                            args.count, printer);
  ZvRunUntilStopped(
      loop, [&loop, &subscriber] { loop.postTask([&subscriber] { subscriber.finish(); }); });
  return subscriber.result();
}

}  // namespace

int main(int argc, char** argv) {
  // The catalog option is handled before the others. The listed options are the ones that take a
  // value. Any result other than kGoOn is the exit status.
  const int catalog = ZvCatalogOption::apply(
      kTool, argc, argv, {"--role", "--timeout", "--sender-handle", "--count"}, true);
  if (catalog != ZvToolArgs::kGoOn) return catalog;
  SCallArguments args;
  const int status = parseArguments(argc, argv, args);
  if (status != kRun) return status;
  // Checked once for both modes, before anything is sent or subscribed.
  if (!serverServes(args.role)) {
    std::fprintf(stderr, "mostcall: no MOST server serves role '%s'\n", args.role);
    return ZvMostCallExit::kFailed;
  }
  if (args.subscribe) return subscribe(args);
  // The namer knows only the command's function and the kind its OPType name gave. With a numeric
  // OPType that kind is kUnknown, so it adds nothing.
  const CFunctionKindNamer namer({args.command.header.functionID}, args.kind);
  CZvMessagePrinter printer(stdout, args.format, &namer);
  // The time-out is always passed, 2000 ms unless --timeout was given, and the result is read once
  // run() has returned.
  CMostCall call(args.role, args.command, static_cast<uint32_t>(args.timeoutMs), printer);
  CZvEventLoop::current().run();
  return call.result();
}
