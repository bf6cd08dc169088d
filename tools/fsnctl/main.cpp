// fsnctl: pokes a running frame watchdog server from a shell.
//
//   fsnctl [--channel NAME] add ID SURFACE X Y
//   fsnctl [--channel NAME] remove ID
//   fsnctl [--channel NAME] analyze MODE        (dump mode; 0 switches it off)
//   fsnctl [--channel NAME] dump                (prints the watchdog table)
//   fsnctl [--channel NAME] screenshot ID FILE.png
//   fsnctl [--channel NAME] screenshot-all FILE.png
//
// Every tool answers --help and --version; a wrong argument is named.
// Each run ends with a dump request and waits (up to 10 s) for its answer,
// so when fsnctl returns, the server has acted on the command. remove looks
// the watchdog up in a dump first: the server answers no command, and an
// unknown ID would otherwise pass as removed. Exit status 0 on success, 1
// when the server cannot be reached or does not answer, or remove names a
// watchdog the server does not have, 2 for a bad command line.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framesentry/frame_sentry_client.h"
#include "platform/communication/comm_log.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "fsnctl";
std::mutex answerMutex;
std::condition_variable answerArrived;
bool answered = false;
std::string answerText;

void onDump(const char* text, uint32_t, uint32_t) {
  std::lock_guard<std::mutex> lock(answerMutex);
  answerText = text;
  answered = true;
  answerArrived.notify_all();
}

// The library's own log lines are for the server's log, not for the
// person at the shell, unless asked for.
void quietLog(communication::LogLevel level, const char* text, void*) {
  if (level == communication::LogLevel::kError) fprintf(stderr, "%s\n", text);
}

void printHelp() {
  printf(
      "usage: fsnctl [--channel NAME] [--verbose] COMMAND\n"
      "Talks to a running frame watchdog server like its clients do.\n"
      "  add ID SURFACE X Y       watch the pixel X,Y of SURFACE as watchdog ID\n"
      "  remove ID                stop watchdog ID\n"
      "  analyze MODE             dump mode; 0 switches it off\n"
      "  dump                     print the watchdog table\n"
      "  screenshot ID FILE.png   history screenshot of watchdog ID\n"
      "  screenshot-all FILE.png  history screenshot of every watchdog\n"
      "  --channel NAME           the server's channel (default %s)\n"
      "  --verbose                show the library's log lines\n"
      "  --help, --version\n"
      "Numbers are 0 to 0xFFFFFFFF. Exit status: 0 success, 1 no server, no answer or\n"
      "(remove) no such watchdog, 2 wrong usage.\n",
      framesentry::kChannelName);
}

// The commands, their arguments and how many of them (from the first) are numbers.
struct SCommand {
  const char* name;
  const char* const* arguments;
  int count;
  int numbers;
};
const char* const kAddArgs[] = {"ID", "SURFACE", "X", "Y"};
const char* const kIdArg[] = {"ID"};
const char* const kModeArg[] = {"MODE"};
const char* const kScreenshotArgs[] = {"ID", "FILE.png"};
const char* const kFileArg[] = {"FILE.png"};
const SCommand kCommands[] = {
    {"add", kAddArgs, 4, 4},
    {"remove", kIdArg, 1, 1},
    {"analyze", kModeArg, 1, 1},
    {"dump", nullptr, 0, 0},
    {"screenshot", kScreenshotArgs, 2, 1},
    {"screenshot-all", kFileArg, 1, 0},
};
constexpr int kRun = -1;  // checkCommand: go on and talk to the server
constexpr unsigned long kMaxNumber = 0xFFFFFFFFul;

// Checks the command and its arguments; fills values with the numbers.
int checkCommand(const std::string& command, char** args, int left, uint32_t* values) {
  for (const SCommand& c : kCommands) {
    if (command != c.name) continue;
    if (left != c.count) {
      std::string wanted;
      for (int i = 0; i < c.count; ++i) wanted += std::string(" ") + c.arguments[i];
      return ZvToolArgs::badArgument(kTool, "%s takes %d argument%s%s%s, not %d", c.name, c.count,
                                     c.count == 1 ? "" : "s", c.count == 0 ? "" : ":",
                                     wanted.c_str(), left);
    }
    for (int i = 0; i < c.numbers; ++i) {
      unsigned long value = 0;
      if (!ZvToolArgs::parseNumber(args[i], kMaxNumber, value)) {
        return ZvToolArgs::badArgument(kTool, "%s '%s' is not a number from 0 to 0x%lX",
                                       c.arguments[i], args[i], kMaxNumber);
      }
      values[i] = static_cast<uint32_t>(value);
    }
    return kRun;
  }
  return ZvToolArgs::badArgument(kTool, "unknown command '%s'", command.c_str());
}

// Asks for the watchdog table and waits for it; false (said on stderr) when
// the server cannot be reached or does not answer.
bool fetchDump(framesentry::FrameSentryClient& client, const char* channel, std::string& text) {
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answered = false;
  }
  if (client.dumpWatchdogs() < 0) {
    fprintf(stderr, "fsnctl: no watchdog server on channel %s\n", channel);
    return false;
  }
  std::unique_lock<std::mutex> lock(answerMutex);
  if (!answerArrived.wait_for(lock, std::chrono::seconds(10), [] { return answered; })) {
    fprintf(stderr, "fsnctl: the server on channel %s did not answer\n", channel);
    return false;
  }
  text = answerText;
  return true;
}

// Whether the table lists watchdog id (rows " <id> | ...").
bool listsWatchdog(const std::string& table, uint32_t id) {
  const std::string row = "\n " + std::to_string(id) + " ";
  return table.find(row) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const char* channel = framesentry::kChannelName;
  bool verbose = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (ZvToolArgs::isHelp(argv[arg])) {
      printHelp();
      return 0;
    }
    if (ZvToolArgs::isVersion(argv[arg])) return ZvToolArgs::printVersion(kTool);
    if (strcmp(argv[arg], "--channel") == 0) {
      if (arg + 1 >= argc) return ZvToolArgs::badArgument(kTool, "--channel needs a value");
      channel = argv[++arg];
    } else if (strcmp(argv[arg], "--verbose") == 0) {
      verbose = true;
    } else {
      return ZvToolArgs::badArgument(kTool, "unknown option '%s'", argv[arg]);
    }
  }
  if (arg >= argc) return ZvToolArgs::badArgument(kTool, "missing COMMAND");
  const std::string command = argv[arg++];
  uint32_t values[4] = {};
  const int checked = checkCommand(command, argv + arg, argc - arg, values);
  if (checked != kRun) return checked;

  if (!verbose) communication::setLogSink(&quietLog, nullptr);
  framesentry::FrameSentryClient client(channel);
  client.setDumpListener(&onDump);
  long status = 0;
  std::string table;
  if (command == "remove") {
    if (!fetchDump(client, channel, table)) return 1;
    if (!listsWatchdog(table, values[0])) {
      fprintf(stderr, "fsnctl: no watchdog %u on channel %s\n", values[0], channel);
      return 1;
    }
  }
  if (command == "add") {
    status = client.addWatchdog(values[0], values[1], values[2], values[3]);
  } else if (command == "remove") {
    status = client.removeWatchdog(values[0]);
  } else if (command == "analyze") {
    status = client.analyze(values[0]);
  } else if (command == "screenshot") {
    status = client.historyScreenshot(values[0], argv[arg + 1]);
  } else if (command == "screenshot-all") {
    status = client.historyScreenshot(argv[arg]);
  }
  if (status > 0 && status < static_cast<long>(framesentry::FrameSentryCommand::kWireSize)) {
    fprintf(stderr, "fsnctl: path of %ld characters or more is too long (at most 255)\n", status);
    return 2;
  }
  if (status < 0) {
    fprintf(stderr, "fsnctl: no watchdog server on channel %s\n", channel);
    return 1;
  }
  if (!fetchDump(client, channel, table)) return 1;
  if (command == "dump") fputs(table.c_str(), stdout);
  return 0;
}
