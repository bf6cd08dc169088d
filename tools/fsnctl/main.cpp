// fsnctl: pokes a running frame watchdog server from a shell.
//
//   fsnctl [--channel NAME] add ID SURFACE X Y
//   fsnctl [--channel NAME] remove ID
//   fsnctl [--channel NAME] analyze MODE        (dump mode; 0 switches it off)
//   fsnctl [--channel NAME] dump                (prints the watchdog table)
//   fsnctl [--channel NAME] screenshot ID FILE.png
//   fsnctl [--channel NAME] screenshot-all FILE.png
//
// Each run ends with a dump request and waits (up to 10 s) for its answer,
// so when fsnctl returns, the server has acted on the command. Exit status 0
// on success, 1 when the server cannot be reached or does not answer, 2 for
// a bad command line.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "framesentry/frame_sentry_client.h"
#include "platform/communication/comm_log.h"

namespace {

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

int usage() {
  fprintf(stderr,
          "usage: fsnctl [--channel NAME] [--verbose] COMMAND\n"
          "  add ID SURFACE X Y | remove ID | analyze MODE | dump |\n"
          "  screenshot ID FILE.png | screenshot-all FILE.png\n");
  return 2;
}

bool number(const char* text, uint32_t* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* channel = framesentry::kChannelName;
  bool verbose = false;
  int arg = 1;
  for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (strcmp(argv[arg], "--channel") == 0 && arg + 1 < argc) {
      channel = argv[++arg];
    } else if (strcmp(argv[arg], "--verbose") == 0) {
      verbose = true;
    } else {
      return usage();
    }
  }
  if (arg >= argc) return usage();
  const std::string command = argv[arg++];
  const int left = argc - arg;
  uint32_t values[4] = {};
  auto numbers = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (!number(argv[arg + i], &values[i])) return false;
    }
    return true;
  };
  bool valid = (command == "add" && left == 4 && numbers(4)) ||
               ((command == "remove" || command == "analyze") && left == 1 && numbers(1)) ||
               (command == "dump" && left == 0) ||
               (command == "screenshot" && left == 2 && numbers(1)) ||
               (command == "screenshot-all" && left == 1);
  if (!valid) return usage();

  if (!verbose) communication::setLogSink(&quietLog, nullptr);
  framesentry::FrameSentryClient client(channel);
  client.setDumpListener(&onDump);
  long status = 0;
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
  if (status < 0 || client.dumpWatchdogs() < 0) {
    fprintf(stderr, "fsnctl: no watchdog server on channel %s\n", channel);
    return 1;
  }
  std::unique_lock<std::mutex> lock(answerMutex);
  if (!answerArrived.wait_for(lock, std::chrono::seconds(10), [] { return answered; })) {
    fprintf(stderr, "fsnctl: the server on channel %s did not answer\n", channel);
    return 1;
  }
  if (command == "dump") fputs(answerText.c_str(), stdout);
  return 0;
}
