// The process-wide writer of the multi-core trace device. While the device
// cannot be opened it keeps up to its cache capacity of records (deep
// copies) and writes them, in order, once the device opens.
//
// Not thread-safe by itself: CMulticoreConsole reaches the one writer of the
// process only under the writer's lock, so that the records of all threads
// reach the device whole and in the order of their writev calls.
#ifndef QRVSCOPE_MULTICORE_WRITER_H
#define QRVSCOPE_MULTICORE_WRITER_H

#include <sys/uio.h>

#include <cstdint>
#include <vector>

#include "platform/basalt/zv_noncopyable.h"
#include "platform/basalt/zv_string.h"

class IMulticoreConsole {
 public:
  virtual ~IMulticoreConsole() = default;
  virtual void reset() = 0;
  virtual bool openFile() = 0;
  virtual void writev(const iovec* data, int count) = 0;
};

class CMulticoreConsoleClassic : public IMulticoreConsole, private CZvNonCopyable {
 public:
  // Environment variable naming the folder of the device, and its default.
  static constexpr const char* PATH_VARIABLE = "MULTICORE_PATH";
  static constexpr const char* DEFAULT_PATH = "/zvsystem/multicore";
  static constexpr const char* DEVICE_SUFFIX = "/navi/M";
  static constexpr size_t MAX_PATH_LENGTH = 256;
  // Options that size the cache (both must be given).
  static constexpr const char* CACHE_OPTION = "mmulticcachesize";
  static constexpr const char* TRACE_CACHE_OPTION = "trccachesize";
  static constexpr uint32_t MAX_CACHE_CAPACITY = 20000;

  // Reads the cache options and logs them.
  CMulticoreConsoleClassic();
  ~CMulticoreConsoleClassic() override;

  // Makes the next openFile() try the device again after a failure.
  void reset() override;
  // True when records can be taken: the device is open (or failed before and
  // was not reset), or, right after a failed open, the cache has room.
  bool openFile() override;
  // Writes one record, caches it, or drops it when the cache is full.
  void writev(const iovec* data, int count) override;

  uint32_t getCacheCapacity() const { return mCapacity; }
  uint32_t getCachedCount() const { return static_cast<uint32_t>(mCache.size()); }
  // The device path: "$MULTICORE_PATH/navi/M" or the default folder's.
  static CZvString devicePath();

 private:
  void writeOut(const iovec* data, int count);

  int mFd = 0;  // 0 not yet opened, -1 the last open failed
  uint32_t mCapacity = 0;
  std::vector<std::vector<std::vector<uint8_t>>> mCache;  // records, each its copied pieces
};

#endif  // QRVSCOPE_MULTICORE_WRITER_H
