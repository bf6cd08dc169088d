// Process information, names and arguments from /proc/<pid>/.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "memgauge/proc_text.h"
#include "memgauge/pxm_assert.h"
#include "memgauge/system_log.h"
#include "memgauge/toolkit/toolkit.h"

namespace zv_memgauge {
namespace {

std::string procPath(int pid, const char* file) {
  char path[64];
  // Sixty-four bytes hold "/proc/", any int pid and the short file names passed here.
  snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
  return path;
}

const char* baseName(const char* path) {
  // "/usr/bin/foo" gives "foo". A path without a slash is returned whole, and one ending in '/'
  // gives an empty name.
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool readStat(int pid, SZvProcStat* stat) {
  std::string text;
  // Succeeds only when the file is read and also parsed.
  return readProcFile(procPath(pid, "stat").c_str(), &text) &&
         parseProcessStat(text.data(), text.size(), stat);
}

// The program name without directories: from the command line, or for
// processes without one (kernel threads) the kernel's command name.
bool readName(int pid, std::string* name, std::string* arguments) {
  std::string text;
  std::string program;
  std::string args;
  // When cmdline cannot be read or parseCmdline rejects its text, the name comes from the stat
  // file instead.
  if (readProcFile(procPath(pid, "cmdline").c_str(), &text) &&
      parseCmdline(text.data(), text.size(), &program, &args)) {
    *name = baseName(program.c_str());
    if (arguments) *arguments = args;
    return true;
  }
  SZvProcStat stat;
  if (!readStat(pid, &stat)) return false;
  *name = stat.command;
  // On the stat fallback the arguments are cleared, so a caller never sees stale text from an
  // earlier use of its string.
  if (arguments) arguments->clear();
  return true;
}

bool copyText(const std::string& text, char* buffer, size_t size) {
  // Room is needed for the terminating NUL; on failure the buffer is left unchanged.
  if (text.size() + 1 > size) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

uint64_t ticksToNanoseconds(uint64_t ticks) {
  // The clock rate is queried once and cached; if sysconf fails, 100 ticks per second is assumed.
  static const long hz = sysconf(_SC_CLK_TCK);
  uint64_t per_second = hz > 0 ? static_cast<uint64_t>(hz) : 100;
  // Whole seconds and the remaining ticks are converted separately, which keeps ticks * 10^9 from
  // overflowing for large counts. With 100 ticks per second, 250 ticks give 2 * 10^9 + 50 * 10^9 /
  // 100 = 2.5 * 10^9 ns.
  return ticks / per_second * 1000000000u + ticks % per_second * 1000000000u / per_second;
}

bool isPidName(const char* name) {
  // Only all-digit names are pid directories, so entries such as "self" and "." are skipped.
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (!isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

// Visits every process until `visit(pid)` returns true; returns that pid or 0.
template <typename Visitor>
int findProcess(Visitor&& visit) {
  DIR* proc = opendir("/proc");
  // An unreadable /proc gives 0, the same result as no match.
  if (proc == nullptr) return 0;
  int found = 0;
  while (dirent* entry = readdir(proc)) {
    if (!isPidName(entry->d_name)) continue;
    int pid = atoi(entry->d_name);
    // The first match in readdir order wins, which need not be the lowest pid.
    if (visit(pid)) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace
}  // namespace zv_memgauge

using namespace zv_memgauge;

extern "C" int _tbox_get_number_of_threads(int pid, int* count) {
  ZV_PXM_ASSERT(count != nullptr);
  SZvProcStat stat;
  if (!readStat(pid, &stat)) return ESRCH;
  // Above the limit, the error is logged and E2BIG is returned, and *count is not written.
  if (stat.num_threads > ZV_TBOX_MAX_THREADS) {
    systemLog(kLogOpcodeError, kLogSeverityError,
              "[toolkit] _tbox_get_number_of_threads(): thread_number>500 (%lld)! IGNORE PROCESS",
              static_cast<long long>(stat.num_threads));
    return E2BIG;
  }
  *count = static_cast<int>(stat.num_threads);
  return 0;
}

extern "C" int _tbox_fill_name(int pid, SZvProcessInfo* info) {
  ZV_PXM_ASSERT(info != nullptr);
  return _tbox_get_name_for_pid(pid, info->name, sizeof info->name);
}

extern "C" int _tbox_fill_info(int pid, SZvProcessInfo* info) {
  ZV_PXM_ASSERT(info != nullptr);
  SZvProcStat stat;
  if (!readStat(pid, &stat)) return ESRCH;
  int threads = 0;
  // The thread count is read through _tbox_get_number_of_threads so that the 500-thread limit also
  // fails this call. That reads stat a second time; all other fields come from the first read.
  int result = _tbox_get_number_of_threads(pid, &threads);
  if (result != 0) return result;
  info->pid = stat.pid;
  info->parent_pid = stat.parent_pid;
  info->num_threads = threads;
  info->state = stat.state;
  info->virtual_bytes = stat.virtual_bytes;
  // Stat counts resident memory in pages, so the count is multiplied by the page size.
  info->resident_bytes = stat.resident_pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  info->user_time_ns = ticksToNanoseconds(stat.user_ticks);
  info->system_time_ns = ticksToNanoseconds(stat.system_ticks);
  return 0;
}

extern "C" int _tbox_get_process_info(int pid, SZvProcessInfo* info) {
  ZV_PXM_ASSERT(info != nullptr);
  // Zeroed first, so any field this call does not set reads as zero.
  memset(info, 0, sizeof *info);
  int result = _tbox_fill_info(pid, info);
  if (result != 0) return result;
  // The result of _tbox_fill_name is ignored: a process whose name cannot be read still succeeds,
  // with the name "not_available".
  _tbox_fill_name(pid, info);
  return 0;
}

extern "C" int _tbox_get_name_for_pid(int pid, char* name, size_t size) {
  ZV_PXM_ASSERT(name != nullptr && size > 0);
  std::string text;
  // A name longer than the buffer also fails copyText, so it too is reported as "not_available"
  // with ENOENT.
  if (readName(pid, &text, nullptr) && copyText(text, name, size)) return 0;
  snprintf(name, size, "%s", "not_available");
  return ENOENT;
}

extern "C" int _tbox_get_process_arguments(int pid, char* buffer, size_t size) {
  ZV_PXM_ASSERT(buffer != nullptr);
  std::string name;
  std::string arguments;
  // A process that fell back to its stat name has empty arguments, which fit any buffer of size 1
  // or more.
  if (!readName(pid, &name, &arguments)) return ESRCH;
  return copyText(arguments, buffer, size) ? 0 : ZV_TBOX_BUFFER_TOO_SMALL;
}

extern "C" int _tbox_get_pid_for_name(const char* name, int* pid) {
  ZV_PXM_ASSERT(name != nullptr && pid != nullptr);
  // Both sides are compared without directories: "/usr/bin/foo" finds a process started as "foo".
  const char* wanted = baseName(name);
  int found = findProcess([&](int candidate) {
    std::string candidate_name;
    return readName(candidate, &candidate_name, nullptr) && candidate_name == wanted;
  });
  if (found == 0) return ESRCH;
  *pid = found;
  return 0;
}

extern "C" int _tbox_get_pid_for_name_and_args(const char* name, const char* arguments, int* pid) {
  ZV_PXM_ASSERT(name != nullptr && arguments != nullptr && pid != nullptr);
  const char* wanted = baseName(name);
  int found = findProcess([&](int candidate) {
    std::string candidate_name;
    std::string candidate_arguments;
    // The arguments must equal, character for character, the text that parseCmdline joined for the
    // candidate.
    return readName(candidate, &candidate_name, &candidate_arguments) && candidate_name == wanted &&
           candidate_arguments == arguments;
  });
  if (found == 0) return ESRCH;
  *pid = found;
  return 0;
}
