// The private part of the statistics counter: the counts and what they
// belong to, under one lock.
#ifndef QRVSCOPE_QRV_STATISTICS_PRIVATE_H
#define QRVSCOPE_QRV_STATISTICS_PRIVATE_H

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/basalt/zv_thread.h"
#include "qrvscope/qrv_statistics_counter.h"

// Holds the counts per client and update ID, plus the interface information they belong to; mLock
// guards the maps and the start time.
class CQRVStatisticsCounter::CQRVPrivate : private CZvNonCopyable {
 public:
  struct Entry {
    uint32_t count = 0;
    uint32_t bytes = 0;
  };
  using Information = std::shared_ptr<const SQRVInterfaceInformation>;
  using Updates = std::map<uint32_t, Entry>;

  // Reads the force and self variables of the environment.
  explicit CQRVPrivate(LookupFunction lookup);

  static void delegate(CQRVPrivate* counter, const SPartyID& client, const SPartyID& server,
                       uint32_t updateId, uint32_t size,
                       const SQRVInterfaceInformation* information);
  void add(const SPartyID& client, const SPartyID& server, uint32_t updateId, uint32_t size,
           const SQRVInterfaceInformation* information);

  void reset();
  uint64_t getStartTime();
  void dump(CZvOTextStream& out);
  void dump(const CZvString& filter, CQRVStatisticsDumper& dumper);

 private:
  // Compares the pointed-to values, so the set keeps one object per distinct name and number pair,
  // not one per pointer.
  struct InformationLess {
    bool operator()(const Information& a, const Information& b) const { return *a < *b; }
  };

  Information shareLocked(const SQRVInterfaceInformation& information);

  // Maps each client party to its interface information, fixed at its first message, and to its
  // counts per update ID.
  std::map<SPartyID, std::pair<Information, Updates>> mClients;
  std::set<Information, InformationLess> mInformation;
  LookupFunction mLookup;
  // Set from the force and self environment variables: they skip the statistics-flag check and let
  // interfaces ending in SELF_SUFFIX be counted.
  bool mForce;
  bool mSelf;
  uint64_t mStartTime = 0;
  CZvCriticalSection mLock;
};

#endif  // QRVSCOPE_QRV_STATISTICS_PRIVATE_H
