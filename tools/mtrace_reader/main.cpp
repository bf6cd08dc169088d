// mtrace_reader: prints the records of a multi-core trace file (as written
// under $MULTICORE_PATH/navi/M) as readable lines.
//   mtrace_reader FILE        reads the file once
//   mtrace_reader -f FILE     then follows it as it grows, like tail -f,
//                             until interrupted
//   mtrace_reader --help      prints the usage (--version the version)
// Exit status: 0 when read, 1 when the file cannot be opened, 2 for wrong
// usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/tool_args.h"
#include "tools/mtrace_reader/trace_file_reader.h"

namespace {

constexpr useconds_t kPollMicros = 200 * 1000;

constexpr char kTool[] = "mtrace_reader";
constexpr char kHelp[] =
    "usage: mtrace_reader [-f] FILE\n"
    "Prints the records of a multi-core trace file (as written under\n"
    "$MULTICORE_PATH/navi/M) as readable lines.\n"
    "  FILE   the trace file\n"
    "  -f     then follow the file as it grows, like tail -f, until interrupted;\n"
    "         a file cut back is read again from its start\n"
    "  --help, --version\n"
    "Exit status: 0 read, 1 the file cannot be opened, 2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  bool follow = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-f") == 0) {
      follow = true;
    } else if (ZvToolArgs::isHelp(argv[i])) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (ZvToolArgs::isVersion(argv[i])) {
      return ZvToolArgs::printVersion(kTool);
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return ZvToolArgs::badArgument(kTool, "unknown option '%s'", argv[i]);
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      return ZvToolArgs::badArgument(kTool, "one FILE only, not also '%s'", argv[i]);
    }
  }
  if (path == nullptr) return ZvToolArgs::badArgument(kTool, "missing FILE");
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && follow && errno == ENOENT) {  // the device appears later
    ::usleep(kPollMicros);
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    std::fprintf(stderr, "mtrace_reader: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  CZvTraceFileReader reader([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n > 0) {
      reader.feed(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!follow) break;
    reader.settle();  // nothing new: a record cut short before whole ones is damaged
    struct stat info;
    if (::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) < reader.offset()) {
      // The file was cut back (a new trace): start again from its beginning.
      std::printf("file truncated, reading from the start\n");
      ::lseek(fd, 0, SEEK_SET);
      reader.restart();
    }
    ::usleep(kPollMicros);
  }
  reader.finish();
  ::close(fd);
  return 0;
}
