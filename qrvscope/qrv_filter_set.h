// CZvQRVFilterSet: the trace filters of a process, a multimap from key
// ("rolename.servicename", either side may be "*") to update ID and flags,
// ordered by the keys' bytes. Entries with one key keep their order (a new
// one goes in front); a key and update ID pair occurs at most once.
//
// Beside the ordered entries the set keeps a hash index of the keys, so that
// a query (four key lookups per message) costs the same with ten filters or
// a thousand. The set is not thread-safe: the process's filter state guards
// it with its lock.
#ifndef QRVSCOPE_QRV_FILTER_SET_H
#define QRVSCOPE_QRV_FILTER_SET_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basalt/zv_string.h"

namespace ZvDebug {

// One entry's value: update ID then flags (8 bytes in the persistent form).
struct FilterData {
  uint32_t updateId;
  uint32_t flags;
};

// Byte order of keys, as strcmp would order them (a shorter prefix first).
struct QRVKeyLess {
  using is_transparent = void;
  static std::string_view view(const CZvString& s) {
    return std::string_view(s.c_str(), s.length());
  }
  static std::string_view view(std::string_view s) { return s; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return view(a) < view(b);
  }
};

class CZvQRVFilterSet {
 public:
  using Map = std::multimap<CZvString, FilterData, QRVKeyLess>;

  // Adds the entry in front of the entries of its key, or replaces the flags
  // of the entry with this key and update ID. True when added.
  bool add(const CZvString& key, uint32_t updateId, uint32_t flags);
  // Puts a stored entry behind the entries of its key (keeps the stored
  // order); an entry whose key and update ID exist already is dropped.
  void append(const CZvString& key, uint32_t updateId, uint32_t flags);
  // Removes the entry with exactly this key and update ID.
  bool remove(const CZvString& key, uint32_t updateId);
  void clear();

  bool empty() const { return mEntries.empty(); }
  size_t size() const { return mEntries.size(); }
  const Map& entries() const { return mEntries; }

  // The flags of one message of service name ("role.service") and update ID:
  // the OR over the keys name, "role.*", "*.service" and "*.*" of the first
  // entry of each that matches the ID, its class marker or "all".
  uint32_t flagsFor(std::string_view name, uint32_t updateId) const;

 private:
  struct Group {
    std::string key;
    size_t hash;
    std::vector<FilterData> entries;  // in set order
  };

  void rebuildIndex();
  const Group* findGroup(std::string_view key) const;
  static uint32_t firstMatch(const Group* group, uint32_t updateId, uint32_t marker);

  Map mEntries;
  // Which of the three wildcard forms occur at all, so that a query looks
  // up only keys that can exist.
  bool mHasRoleWildcards = false;     // "role.*"
  bool mHasServiceWildcards = false;  // "*.service"
  int32_t mAllGroup = -1;             // index of "*.*" in mGroups
  std::vector<Group> mGroups;
  std::vector<int32_t> mBuckets;  // open addressing over mGroups, -1 empty
};

}  // namespace ZvDebug

#endif  // QRVSCOPE_QRV_FILTER_SET_H
