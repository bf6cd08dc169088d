// zvtrace: lists and calls the trace commands that a process serves on a
// local socket (ZvTraceServer).
//   zvtrace SOCKET list
//   zvtrace SOCKET call NAME [ARG...]
// A call names every parameter the command declares ('' takes a
// parameter's default), so that a forgotten argument is not silently
// taken as its default. Exit status: 0 on success, 1 for an unknown
// command, a command that reports failure or a request without answer, 2
// for wrong usage (a missing or surplus argument among it).
#include <cstdio>
#include <cstring>
#include <string>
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
      "Lists or calls the trace commands a process serves on SOCKET. A call gives\n"
      "every parameter the command lists ('' takes a parameter's default).\n"
      "Exit status: 0 success, 1 unknown command, the command reported failure or\n"
      "no answer, 2 wrong usage (also a missing or surplus ARG).\n");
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
    if (argc > 3)
      return ZvToolArgs::badArgument(kTool, "list takes no arguments, not '%s'", argv[3]);
    return kRun;
  }
  if (std::strcmp(request, "call") != 0) {
    return ZvToolArgs::badArgument(kTool, "unknown request '%s' (list or call)", request);
  }
  if (argc < 4) return ZvToolArgs::badArgument(kTool, "call needs the NAME of a command");
  return kRun;
}

// The parameter names of command name from the server's list
// ("name(a, b): help"); false when the list does not name it.
bool parametersOf(const char* socket, const char* name, std::vector<std::string>& params) {
  std::vector<CZvString> list;
  if (!ZvTraceServer::request(socket, {CZvString("list")}, list)) return false;
  const std::string prefix = std::string(name) + "(";
  for (const CZvString& entry : list) {
    const std::string line = entry.toStdString();
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = line.find("): ", prefix.size());
    if (end == std::string::npos) return false;
    const std::string inside = line.substr(prefix.size(), end - prefix.size());
    params.clear();
    for (size_t at = 0; at < inside.size();) {
      size_t comma = inside.find(", ", at);
      if (comma == std::string::npos) comma = inside.size();
      params.push_back(inside.substr(at, comma - at));
      at = comma + 2;
    }
    return true;
  }
  return false;
}

// A call with fewer or more arguments than the command has parameters is
// wrong usage; an unknown command is left to the server to answer.
int checkCallArguments(int argc, char** argv) {
  std::vector<std::string> params;
  if (!parametersOf(argv[1], argv[3], params)) return kRun;
  const size_t given = static_cast<size_t>(argc - 4);
  if (given < params.size()) {
    return ZvToolArgs::badArgument(kTool, "%s needs the argument %s ('' takes its default)",
                                   argv[3], params[given].c_str());
  }
  if (given > params.size()) {
    return ZvToolArgs::badArgument(kTool, "%s takes %zu argument%s, not %zu", argv[3],
                                   params.size(), params.size() == 1 ? "" : "s", given);
  }
  return kRun;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = checkArguments(argc, argv);
  if (status != kRun) return status;
  const bool isCall = std::strcmp(argv[2], "call") == 0;
  if (isCall) {
    const int checked = checkCallArguments(argc, argv);
    if (checked != kRun) return checked;
  }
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
      // "failed" (the command's texts say why) or "unknown command".
      std::fprintf(stderr, "zvtrace: %s %s\n", argv[3],
                   answer.empty() ? "empty answer" : answer[0].c_str());
      for (size_t i = 1; i < answer.size(); ++i) std::fprintf(stderr, "  %s\n", answer[i].c_str());
      return 1;
    }
    first = 1;
  }
  for (size_t i = first; i < answer.size(); ++i) std::printf("%s\n", answer[i].c_str());
  return 0;
}
