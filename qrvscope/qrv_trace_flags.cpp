/*
 * Keeps the process's one set of trace filters behind a lock and answers which flags a service
 * name and update ID have. The set is loaded on first use from the persistence backend and from an
 * optional text file. Every reader and editor takes the lock and loads first, so edits land on the
 * loaded set and a later load never overwrites them. gQRVFiltersMayMatch is republished after each
 * load or change, and getQRVTraceFlags returns 0 without locking when mayQRVFiltersMatch() is
 * false.
 */
#include "qrvscope/qrv_trace_flags.h"

#include <atomic>
#include <cstring>

#include "platform/basalt/zv_options.h"
#include "platform/basalt/zv_thread.h"
#include "platform/trace_client/zv_trace_helper.h"
#include "qrvscope/qrv_filter_form.h"
#include "qrvscope/qrv_filter_set.h"

CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_dumpQRVTraceFlags("QRV_trace_ZvDebug",
                                                                           "dumpQRVTraceFlags");
CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_dumpQRVFilters("QRV_trace_ZvDebug",
                                                                        "dumpQRVFilters");
CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_printQRVVersion("QRV_trace_ZvDebug",
                                                                         "printQRVVersion");
CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_persistence("QRV_trace_ZvDebug",
                                                                     "persistence");

namespace ZvDebug {

// Constant-initialised, so it holds before any static constructor ran.
std::atomic<bool> gQRVFiltersMayMatch{true};

namespace {

constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 0;
constexpr char kPersistenceSuffix[] = "_ZvDebugQRV";
constexpr char kTextFileOption[] = "qrvtp";

struct FilterState {
  CZvCriticalSection lock;
  CZvQRVFilterSet set;
  // Holds the null persistence until setQRVTracePersistence replaces it before the first load.
  IZvTracePersistence* persistence = &CZvNullTracePersistence::sInstance;
  bool loaded = false;
  uint8_t flag = QRV_FORM_FLAG;
};

// Created on first use and never destroyed: the middleware may ask on its
// threads while the process exits.
FilterState& state() {
  static FilterState* instance = new FilterState();
  return *instance;
}

// True before loading, so the first query gets through and loads. Afterwards it is true only for a
// non-empty set; for example, loading an empty store makes queries answer 0 without taking the
// lock.
void publishLocked(const FilterState& s) {
  gQRVFiltersMayMatch.store(!s.loaded || !s.set.empty(), std::memory_order_release);
}

// For example, "/opt/bin/nav.elf" gives "nav". Backslashes count only when there is no slash, and
// only the last dot is cut, so "a.b.c" gives "a.b".
CZvString baseNameOfProgram() {
  CZvString path = ZvCommandLineOptions::getARG(0);
  int32_t cut = path.findLast('/');
  if (cut < 0) cut = path.findLast('\\');
  if (cut >= 0) path = path.substr(static_cast<uint32_t>(cut) + 1);
  const int32_t dot = path.findLast('.');
  if (dot >= 0) path.truncate(static_cast<uint32_t>(dot));
  return path;
}

// Runs once. The stored form is read first, then the text file named by the "qrvtp" option adds to
// the same set; loaded is set even when neither held anything.
void loadLocked(FilterState& s) {
  if (s.loaded) return;
  const CZvString name = getQRVPersistenceName();
  CZvTraceScope scope(gsTraceServerScopeDef_QRV_trace_ZvDebug_persistence);
  scope.sendFormattedMessage("Loading QRV filters from %s", name.c_str());
  CZvByteStream stored;
  s.persistence->read(name, stored);
  stored.rewind();
  readQRVFilterForm(stored, s.set, s.flag);
  const CZvString textFile = ZvCommandLineOptions::getOptionArg(kTextFileOption);
  if (!textFile.isEmpty()) {
    readQRVFilterTextFile(textFile.c_str(), s.set,
                          gsTraceServerScopeDef_QRV_trace_ZvDebug_persistence);
  }
  s.loaded = true;
  publishLocked(s);
}

CZvString normaliseKey(const CZvString& key) {
  return (key.isEmpty() || key == "*") ? CZvString(QRV_KEY_ALL) : key;
}

}  // namespace

uint32_t getQRVTraceFlags(const char* name, uint32_t updateId) {
  if (!mayQRVFiltersMatch()) return 0;
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  loadLocked(s);
  // A null name is queried as an empty name.
  return s.set.flagsFor(name != nullptr ? std::string_view(name) : std::string_view(), updateId);
}

const char* addQRVFilter(const CZvString& key, uint32_t updateId, uint32_t flags) {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  loadLocked(s);
  // add reports whether the entry is new.
  const bool added = s.set.add(normaliseKey(key), updateId, flags);
  publishLocked(s);
  return added ? "Filter added" : "Filter updated";
}

const char* removeQRVFilter(const CZvString& key, uint32_t updateId) {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  loadLocked(s);
  bool erased = false;
  // An empty key clears the whole set and, because erased stays false, answers "Filter not found";
  // "*" stands for the "*.*" key.
  if (key.isEmpty()) {
    s.set.clear();
  } else {
    erased = s.set.remove(key == "*" ? CZvString(QRV_KEY_ALL) : key, updateId);
  }
  publishLocked(s);
  return erased ? "Filter erased" : "Filter not found";
}

std::vector<CZvString> listQRVFilters() {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  loadLocked(s);
  // Entries are numbered from 0; for example, " 0 Name *.* Function RESPONSES (input,
  // statistics)".
  if (s.set.empty()) return {CZvString("No QRV Filters set")};
  std::vector<CZvString> lines{CZvString("QRV Filters:")};
  int index = 0;
  for (const auto& entry : s.set.entries()) {
    lines.push_back(CZvString::formatted("%2d Name %s Function %s (%s)", index++,
                                         entry.first.c_str(),
                                         describeQRVUpdateId(entry.second.updateId).c_str(),
                                         describeQRVMode(entry.second.flags).c_str()));
  }
  return lines;
}

void dumpQRVFilters() {
  CZvTraceScope scope(gsTraceServerScopeDef_QRV_trace_ZvDebug_dumpQRVFilters);
  for (const CZvString& line : listQRVFilters()) scope.sendFormattedMessage("%s", line.c_str());
}

void printQRVVersion() {
  CZvTraceScope(gsTraceServerScopeDef_QRV_trace_ZvDebug_printQRVVersion)
      .sendFormattedMessage("QRV Version %d.%d", kVersionMajor, kVersionMinor);
}

// Ignored once the filters are loaded, or when given null, so stores write to the backend that the
// load read from.
void setQRVTracePersistence(IZvTracePersistence* persistence) {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  if (s.loaded || persistence == nullptr) return;
  s.persistence = persistence;
}

void storeQRVFilters() {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  CZvTraceScope scope(gsTraceServerScopeDef_QRV_trace_ZvDebug_persistence);
  // Without a backend nothing is stored. Otherwise the loaded set is written under the persistence
  // name, text-file entries included.
  if (s.persistence == &CZvNullTracePersistence::sInstance) {
    scope.sendFormattedWarning("QRV filters NOT stored (QRV persistency not set)");
    return;
  }
  loadLocked(s);
  CZvByteStream form;
  writeQRVFilterForm(s.set, s.flag, form);
  const CZvString name = getQRVPersistenceName();
  scope.sendFormattedMessage("Storing QRV filters persistent to %s", name.c_str());
  s.persistence->write(name, form);
}

CZvString getQRVPersistenceName() {
  // Uses the trace helper's process name when the helper exists, otherwise the program's base
  // name, each followed by "_ZvDebugQRV"; an empty base name stays empty.
  if (CZvTraceHelper::spThis != nullptr) {
    return CZvString::formatted("%s%s", CZvTraceHelper::spThis->getProcessName().c_str(),
                                kPersistenceSuffix);
  }
  CZvString name = baseNameOfProgram();
  if (!name.isEmpty()) name.append(kPersistenceSuffix);
  return name;
}

// Returns to the unloaded state with the null persistence, so the next call loads again.
void resetQRVFiltersForTest() {
  FilterState& s = state();
  CZvCriticalSectionLocker locker(s.lock);
  s.set.clear();
  s.persistence = &CZvNullTracePersistence::sInstance;
  s.loaded = false;
  s.flag = QRV_FORM_FLAG;
  publishLocked(s);
}

}  // namespace ZvDebug
