/*
 * Implements the process-wide message counter. getInstance and activate publish the singleton and
 * its private part by compare-and-swap, and count() does nothing until activate has stored the
 * count function. For each message, the private part resolves the interface information and checks
 * the trace filters' statistics flag and the self suffix. Then, under its lock, it adds count and
 * bytes to an entry kept per client party and update ID. Both dumps read those maps under the same
 * lock, one as text and one through dumper callbacks.
 */
#include "qrvscope/qrv_statistics_counter.h"

#include <cstdlib>
#include <cstring>

#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_os.h"
#include "qrvscope/qrv_statistics_private.h"
#include "qrvscope/qrv_trace_flags.h"

namespace {

// Reported when a message comes without interface information and no
// lookup function was given; the line is the one the unit's diagnostics
// know this report by.
constexpr int kNoLookupAssertLine = 182;
constexpr const char* kNoLookupAssertSource = "CQRVStatisticsCounter";
constexpr uint32_t kDecimal = 10;

uint64_t monotonicNow() {
  uint64_t now = 0;
  ZvOperatingSystem::getMonotonicTime(&now);
  return now;
}

bool endsWith(const CZvString& text, const char* suffix) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(suffix));
  return text.length() >= n && std::memcmp(text.c_str() + text.length() - n, suffix, n) == 0;
}

// For example, "" or "*" selects all, "nav.route" selects only itself, "*.QRVStatistics" selects
// by ending, and "nav*" selects every name starting "nav".
bool selects(const CZvString& filter, const CZvString& name) {
  if (filter.isEmpty() || filter == "*") return true;
  if (filter.find('*') < 0) return name == filter;
  if (filter.at(0) == '*') return endsWith(name, filter.c_str() + 1);
  return name.startsWith(filter.substr(0, filter.length() - 1).c_str());
}

}  // namespace

bool SQRVInterfaceInformation::operator<(const SQRVInterfaceInformation& o) const {
  const int byName = name.compare(o.name);
  if (byName != 0) return byName < 0;
  if (first != o.first) return first < o.first;
  return second < o.second;
}

std::atomic<CQRVStatisticsCounter*> CQRVStatisticsCounter::sInstance{nullptr};

CQRVStatisticsCounter& CQRVStatisticsCounter::getInstance() {
  CQRVStatisticsCounter* current = sInstance.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  auto* made = new CQRVStatisticsCounter();
  // On failure, compare_exchange_strong writes the installed counter into current, which is why
  // the losing thread returns *current.
  if (sInstance.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread installed its counter first
  return *current;
}

CQRVStatisticsCounter::~CQRVStatisticsCounter() { delete mPrivate.load(std::memory_order_acquire); }

// Only the first call installs its private part, with its lookup and environment settings; later
// calls delete their own and return false. mPrivate is published before mCount, so a count() that
// sees the function also sees the private part.
bool CQRVStatisticsCounter::activate(LookupFunction lookup) {
  auto* made = new CQRVPrivate(lookup);
  CQRVPrivate* expected = nullptr;
  if (!mPrivate.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    delete made;
    return false;
  }
  mCount.store(&CQRVPrivate::delegate, std::memory_order_release);
  return true;
}

void CQRVStatisticsCounter::reset() {
  if (CQRVPrivate* p = mPrivate.load(std::memory_order_acquire)) p->reset();
}

uint64_t CQRVStatisticsCounter::getStartTime() const {
  CQRVPrivate* p = mPrivate.load(std::memory_order_acquire);
  return p != nullptr ? p->getStartTime() : NOT_ACTIVATED;
}

void CQRVStatisticsCounter::dump(CZvOTextStream& out) const {
  if (CQRVPrivate* p = mPrivate.load(std::memory_order_acquire)) p->dump(out);
}

void CQRVStatisticsCounter::dump(const CZvString& filter, CQRVStatisticsDumper& dumper) const {
  if (CQRVPrivate* p = mPrivate.load(std::memory_order_acquire)) p->dump(filter, dumper);
}

void CQRVStatisticsCounter::deactivateForTest() {
  mCount.store(nullptr, std::memory_order_release);
  delete mPrivate.exchange(nullptr, std::memory_order_acq_rel);
}

// The variables count when present, whatever their value, and are read only here, once per
// activation.
CQRVStatisticsCounter::CQRVPrivate::CQRVPrivate(LookupFunction lookup)
    : mLookup(lookup),
      mForce(std::getenv(FORCE_VARIABLE) != nullptr),
      mSelf(std::getenv(SELF_VARIABLE) != nullptr),
      mStartTime(monotonicNow()) {}

// Static so that it fits the plain function pointer type CountFunction that count() calls.
void CQRVStatisticsCounter::CQRVPrivate::delegate(CQRVPrivate* counter, const SPartyID& client,
                                                  const SPartyID& server, uint32_t updateId,
                                                  uint32_t size,
                                                  const SQRVInterfaceInformation* information) {
  counter->add(client, server, updateId, size, information);
}

void CQRVStatisticsCounter::CQRVPrivate::add(const SPartyID& client, const SPartyID& server,
                                             uint32_t updateId, uint32_t size,
                                             const SQRVInterfaceInformation* information) {
  SQRVInterfaceInformation looked;
  // Without information, the server's comes from the lookup into looked, a local that information
  // then points to. With no lookup function, the message is reported and dropped; an unknown
  // server is dropped silently.
  if (information == nullptr) {
    if (mLookup == nullptr) {
      doCheapAssert(kNoLookupAssertLine, kNoLookupAssertSource);
      return;
    }
    if (!mLookup(server, looked)) return;
    information = &looked;
  }
  // Unless forced, only messages whose interface name and update ID carry the statistics flag in
  // the trace filters are counted. The filters take their own lock before mLock is taken.
  if (!mForce && (ZvDebug::getQRVTraceFlags(information->name.c_str(), updateId) &
                  ZvDebug::QRV_FLAG_STATISTICS) == 0) {
    return;
  }
  if (!mSelf && endsWith(information->name, SELF_SUFFIX)) return;

  CZvCriticalSectionLocker locker(mLock);
  auto known = mClients.find(client);
  // The first message of a client fixes its interface information; later messages of that client
  // are counted under it, whatever server they name.
  if (known == mClients.end()) {
    known = mClients.emplace(client, std::make_pair(shareLocked(*information), Updates())).first;
  }
  Entry& entry = known->second.second[updateId];
  entry.count += 1;  // 32-bit counts and totals wrap, as the readers expect
  entry.bytes += size;
}

// When an equal information is already in the set, insert returns that one and probe is dropped,
// so clients of one interface share one object. Callers hold mLock.
CQRVStatisticsCounter::CQRVPrivate::Information CQRVStatisticsCounter::CQRVPrivate::shareLocked(
    const SQRVInterfaceInformation& information) {
  auto probe = std::make_shared<const SQRVInterfaceInformation>(information);
  return *mInformation.insert(probe).first;
}

// Only the counts go; the shared information stays in mInformation.
void CQRVStatisticsCounter::CQRVPrivate::reset() {
  CZvCriticalSectionLocker locker(mLock);
  mClients.clear();
  mStartTime = monotonicNow();
}

uint64_t CQRVStatisticsCounter::CQRVPrivate::getStartTime() {
  CZvCriticalSectionLocker locker(mLock);
  return mStartTime;
}

// Clients come in SPartyID order, second word first, and IDs in ascending order. For example, the
// party with first 1 and second 2 prints "ClientId: <2.1> (nav.route:1.0):", followed by lines
// such as "   0x5 12 480" for ID, count and bytes.
void CQRVStatisticsCounter::CQRVPrivate::dump(CZvOTextStream& out) {
  CZvCriticalSectionLocker locker(mLock);
  out << "QRV statistics dump:\n\n";
  for (const auto& client : mClients) {
    const SQRVInterfaceInformation& information = *client.second.first;
    out << "ClientId: <" << client.first.second << "." << client.first.first << "> ("
        << information.name << ":" << information.first << "." << information.second << "):\n";
    for (const auto& update : client.second.second) {
      out << "   ";
      out.setBase(kDecimal);
      out << CZvString::formatted("0x%X", update.first) << " ";
      out.setBase(kDecimal);
      out << update.second.count << " ";
      out.setBase(kDecimal);
      out << update.second.bytes << "\n";
    }
    out << "\n";
  }
}

void CQRVStatisticsCounter::CQRVPrivate::dump(const CZvString& filter,
                                              CQRVStatisticsDumper& dumper) {
  // The start time is read under the lock and beginDump runs without it. The lock is then taken
  // again and held while dumpClient and dumpUpdate are called.
  uint64_t start;
  {
    CZvCriticalSectionLocker locker(mLock);
    start = mStartTime;
  }
  dumper.beginDump(start, monotonicNow());
  CZvCriticalSectionLocker locker(mLock);
  for (const auto& client : mClients) {
    if (!selects(filter, client.second.first->name)) continue;
    CQRVInterfaceDumper* updates = dumper.dumpClient(client.first, client.second.first.get());
    if (updates == nullptr) continue;
    for (const auto& update : client.second.second) {
      updates->dumpUpdate(update.first, update.second.count, update.second.bytes);
    }
  }
}
