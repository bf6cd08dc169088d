// zvtrace: lists and calls the trace commands that a process serves on a
// local socket (ZvTraceServer).
//   zvtrace SOCKET list
//   zvtrace SOCKET call NAME [ARG...]
// Exit status: 0 on success, 1 for an unknown command or a failed request,
// 2 for wrong usage.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/trace_client/zv_trace_server.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "zvtrace";
constexpr int kRun = -1;  // checkArguments: go on and ask

void printHelp() {
  std::printf(
      "usage: zvtrace SOCKET list\n"
      "       zvtrace SOCKET call NAME [ARG...]\n"
      "Lists or calls the trace commands a process serves on SOCKET.\n"
      "Exit status: 0 success, 1 unknown command or failed request, 2 wrong usage.\n");
}

int checkArguments(int argc, char** argv) {
  for (int i = 1; i < argc && i < 2; ++i) {
    if (ZvToolArgs::isHelp(argv[i])) {
      printHelp();
      return 0;
    }
    if (ZvToolArgs::isVersion(argv[i])) return ZvToolArgs::printVersion(kTool);
  }
  if (argc < 2) return ZvToolArgs::badArgument(kTool, "missing SOCKET");
  if (argv[1][0] == '-') return ZvToolArgs::badArgument(kTool, "unknown option '%s'", argv[1]);
  if (argc < 3) return ZvToolArgs::badArgument(kTool, "missing the request: list or call");
  const char* request = argv[2];
  if (std::strcmp(request, "list") == 0) {
    if (argc > 3) return ZvToolArgs::badArgument(kTool, "list takes no arguments, not '%s'", argv[3]);
    return kRun;
  }
  if (std::strcmp(request, "call") != 0) {
    return ZvToolArgs::badArgument(kTool, "unknown request '%s' (list or call)", request);
  }
  if (argc < 4) return ZvToolArgs::badArgument(kTool, "call needs the NAME of a command");
  return kRun;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = checkArguments(argc, argv);
  if (status != kRun) return status;
  const bool isCall = std::strcmp(argv[2], "call") == 0;
  std::vector<CZvString> fields;
  for (int i = 2; i < argc; ++i) fields.emplace_back(argv[i]);
  std::vector<CZvString> answer;
  if (!ZvTraceServer::request(argv[1], fields, answer)) {
    std::fprintf(stderr, "zvtrace: no answer from %s\n", argv[1]);
    return 1;
  }
  size_t first = 0;
  if (isCall) {
    if (answer.empty() || answer[0] != "ok") {
      std::fprintf(stderr, "zvtrace: %s\n", answer.empty() ? "empty answer" : answer[0].c_str());
      return 1;
    }
    first = 1;
  }
  for (size_t i = first; i < answer.size(); ++i) std::printf("%s\n", answer[i].c_str());
  return 0;
}
