// CQRVStatisticsCounter: counts the messages of the service-interface
// middleware per client party and update ID, with their bytes, and dumps
// the traffic per interface.
//
// The counter is process-wide and may be used from any thread: the
// middleware calls the counting entry on its threads, dumps come from the
// trace client's thread. The singleton and its private part are published
// with compare-and-swap, so finding them takes no lock; the private part
// guards its maps with its own lock.
#ifndef QRVSCOPE_QRV_STATISTICS_COUNTER_H
#define QRVSCOPE_QRV_STATISTICS_COUNTER_H

#include <atomic>
#include <cstdint>

#include "platform/basalt/zv_noncopyable.h"
#include "platform/basalt/zv_stream.h"
#include "platform/basalt/zv_string.h"

// The middleware's party identifier: two 32-bit words, shown as
// "<second.first>".
struct SPartyID {
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator<(const SPartyID& o) const {
    return second != o.second ? second < o.second : first < o.first;
  }
  bool operator==(const SPartyID& o) const { return first == o.first && second == o.second; }
};

// An interface as the middleware names it: its name and two numbers (major
// and minor version), shown as "name:first.second".
struct SQRVInterfaceInformation {
  CZvString name;
  uint32_t first = 0;
  uint32_t second = 0;
  bool operator<(const SQRVInterfaceInformation& o) const;
};

class CQRVInterfaceDumper {
 public:
  virtual ~CQRVInterfaceDumper() = default;
  virtual void dumpUpdate(uint32_t updateId, uint32_t count, uint32_t bytes) = 0;
};

class CQRVStatisticsDumper {
 public:
  virtual ~CQRVStatisticsDumper() = default;
  // The dumper for one client's update IDs; null skips them. The dumper
  // keeps ownership of what it returns.
  virtual CQRVInterfaceDumper* dumpClient(const SPartyID& client,
                                          const SQRVInterfaceInformation* information) = 0;
  // Times in nanoseconds of the base library's monotonic clock.
  virtual void beginDump(uint64_t startTime, uint64_t now) = 0;
};

class CQRVStatisticsCounter : private CZvNonCopyable {
 public:
  class CQRVPrivate;
  // The interface information of a server party; false when unknown.
  using LookupFunction = bool (*)(const SPartyID& server, SQRVInterfaceInformation& information);
  using CountFunction = void (*)(CQRVPrivate* counter, const SPartyID& client,
                                 const SPartyID& server, uint32_t updateId, uint32_t size,
                                 const SQRVInterfaceInformation* information);

  // Environment variables read when the counter is activated.
  static constexpr const char* FORCE_VARIABLE = "QRV_FORCE_STATISTICS";
  static constexpr const char* SELF_VARIABLE = "QRV_ENABLE_SELF_STATISTICS";
  // Interfaces of the statistics themselves end in this.
  static constexpr const char* SELF_SUFFIX = ".QRVStatistics";
  static constexpr uint64_t NOT_ACTIVATED = ~uint64_t{0};

  static std::atomic<CQRVStatisticsCounter*> sInstance;
  static CQRVStatisticsCounter& getInstance();

  CQRVStatisticsCounter() = default;
  ~CQRVStatisticsCounter();

  // True when this call made the private part.
  bool activate(LookupFunction lookup);
  bool isActivated() const { return mCount.load(std::memory_order_acquire) != nullptr; }

  // The counting entry of the middleware; counts nothing before activate().
  // information may be null: the lookup function names the server's.
  void count(const SPartyID& client, const SPartyID& server, uint32_t updateId, uint32_t size,
             const SQRVInterfaceInformation* information) {
    const CountFunction function = mCount.load(std::memory_order_acquire);
    if (function != nullptr) {
      function(mPrivate.load(std::memory_order_acquire), client, server, updateId, size,
               information);
    }
  }

  void reset();
  // NOT_ACTIVATED before activate().
  uint64_t getStartTime() const;
  void dump(CZvOTextStream& out) const;
  // filter: "" or "*" all, "name" exactly, "*end" by ending, "begin*" by
  // beginning.
  void dump(const CZvString& filter, CQRVStatisticsDumper& dumper) const;

  // Tests only: back to the state before activate().
  void deactivateForTest();

 private:
  std::atomic<CQRVPrivate*> mPrivate{nullptr};
  std::atomic<CountFunction> mCount{nullptr};
};

#endif  // QRVSCOPE_QRV_STATISTICS_COUNTER_H
