#include "qrvscope/multicore_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/basalt/zv_options.h"
#include "platform/basalt/zv_syslog.h"

namespace {

constexpr int kSyslogId = 0;
constexpr int kNotOpened = 0;
constexpr int kOpenFailed = -1;

// The first failed open of the process is logged, later ones are not.
std::atomic<bool> gOpenFailureLogged{false};

bool readUnsignedOption(const char* name, uint32_t& value) {
  if (!ZvCommandLineOptions::isOptionSet(name)) return false;
  unsigned parsed = 0;
  if (std::sscanf(ZvCommandLineOptions::getOptionArg(name).c_str(), "%u", &parsed) != 1)
    return false;
  value = parsed;
  return true;
}

}  // namespace

CMulticoreConsoleClassic::CMulticoreConsoleClassic() {
  uint32_t cache = 0;
  uint32_t traceCache = 0;
  const bool haveCache = readUnsignedOption(CACHE_OPTION, cache);
  const bool haveTraceCache = readUnsignedOption(TRACE_CACHE_OPTION, traceCache);
  if (haveCache && haveTraceCache) {
    mCapacity = (cache > MAX_CACHE_CAPACITY || traceCache < 1) ? 0 : cache;
  }
  ZvSyslog::logMsg(kSyslogId, ZvSyslog::INFO, "Option Value MultiCache %d TraceCache %d",
                   static_cast<int>(cache), static_cast<int>(traceCache));
}

CMulticoreConsoleClassic::~CMulticoreConsoleClassic() {
  if (mFd > 0) ::close(mFd);
}

CZvString CMulticoreConsoleClassic::devicePath() {
  const char* folder = std::getenv(PATH_VARIABLE);
  if (folder == nullptr) folder = DEFAULT_PATH;
  CZvString path = CZvString::formatted("%s%s", folder, DEVICE_SUFFIX);
  path.truncate(MAX_PATH_LENGTH);
  return path;
}

void CMulticoreConsoleClassic::reset() {
  if (mFd == kOpenFailed) mFd = kNotOpened;
}

bool CMulticoreConsoleClassic::openFile() {
  if (mFd != kNotOpened) return true;
  const CZvString path = devicePath();
  // The device belongs to whoever reads the records: it is opened, never
  // created, so a missing reader leaves no stray file behind.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd == kNotOpened) {
    // Descriptor 0 (stdin was closed) would read as "not yet opened".
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) {
    mFd = kOpenFailed;
    if (!gOpenFailureLogged.exchange(true)) {
      ZvSyslog::logMsg(kSyslogId, ZvSyslog::ERR, "QRV Trace: Error opening %s", path.c_str());
    }
    return mCache.size() < mCapacity;
  }
  mFd = fd;
  for (const auto& record : mCache) {
    std::vector<iovec> pieces;
    pieces.reserve(record.size());
    for (const auto& piece : record) {
      pieces.push_back(iovec{const_cast<uint8_t*>(piece.data()), piece.size()});
    }
    writeOut(pieces.data(), static_cast<int>(pieces.size()));
  }
  mCache.clear();
  mCache.shrink_to_fit();
  return true;
}

void CMulticoreConsoleClassic::writev(const iovec* data, int count) {
  if (data == nullptr || count <= 0) return;
  if (mFd > 0) {
    writeOut(data, count);
    return;
  }
  if (mCache.size() >= mCapacity) return;  // beyond the capacity the record is lost
  std::vector<std::vector<uint8_t>> copy;
  copy.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(data[i].iov_base);
    copy.emplace_back(bytes, bytes + (bytes != nullptr ? data[i].iov_len : 0));
  }
  mCache.push_back(std::move(copy));
}

// One writev call normally; more only when the system call writes less
// than everything or the record has more pieces than one call takes.
void CMulticoreConsoleClassic::writeOut(const iovec* data, int count) {
  std::vector<iovec> rest;
  while (count > 0) {
    const int now = count < IOV_MAX ? count : IOV_MAX;
    const ssize_t written = ::writev(mFd, data, now);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the device refuses: the record is lost, as on a full device
    }
    size_t left = static_cast<size_t>(written);
    int done = 0;
    while (done < now && left >= data[done].iov_len) left -= data[done++].iov_len;
    if (done == now) {
      data += now;
      count -= now;
      continue;
    }
    if (written == 0) return;
    std::vector<iovec> next(data + done, data + count);
    rest.swap(next);
    rest[0].iov_base = static_cast<uint8_t*>(rest[0].iov_base) + left;
    rest[0].iov_len -= left;
    data = rest.data();
    count = static_cast<int>(rest.size());
  }
}
