/*
 * Holds the filter multimap and, after each change to it, rebuilds a derived index: one group per
 * distinct key with that key's entries in set order, and an open-addressing table of group
 * indexes. Queries read only the index, so any new mutating method must also call rebuildIndex.
 * flagsFor looks up the full name and the catch-all group, and looks up the role and service
 * wildcard keys only when such keys exist. It ORs together the flags of the first matching entry
 * of each.
 */
#include "qrvscope/qrv_filter_set.h"

#include <functional>

#include "platform/basalt/zv_assert.h"
#include "qrvscope/qrv_filter_values.h"

namespace ZvDebug {
namespace {

// Reported when a queried name has no dot; the line number is the one the
// unit's diagnostics know this report by.
constexpr int kNoDotAssertLine = 389;
constexpr const char* kNoDotAssertSource = "ZvDebug";

// Names up to this length are combined into keys on the stack.
constexpr size_t kStackKeyLength = 256;

size_t hashKey(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

bool CZvQRVFilterSet::add(const CZvString& key, uint32_t updateId, uint32_t flags) {
  auto range = mEntries.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.updateId == updateId) {
      it->second.flags = flags;
      rebuildIndex();
      // False tells the caller that an existing entry was updated rather than added.
      return false;
    }
  }
  // Hinting at the start of the key's range puts the new entry in front, so firstMatch sees it
  // before older entries of the key.
  mEntries.emplace_hint(range.first, key, FilterData{updateId, flags});
  rebuildIndex();
  return true;
}

void CZvQRVFilterSet::append(const CZvString& key, uint32_t updateId, uint32_t flags) {
  auto range = mEntries.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    // A duplicate leaves both the entries and the index unchanged, so no rebuild is needed.
    if (it->second.updateId == updateId) return;
  }
  mEntries.emplace_hint(range.second, key, FilterData{updateId, flags});
  rebuildIndex();
}

bool CZvQRVFilterSet::remove(const CZvString& key, uint32_t updateId) {
  auto range = mEntries.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.updateId == updateId) {
      mEntries.erase(it);
      rebuildIndex();
      return true;
    }
  }
  return false;
}

void CZvQRVFilterSet::clear() {
  mEntries.clear();
  rebuildIndex();
}

void CZvQRVFilterSet::rebuildIndex() {
  mGroups.clear();
  mHasRoleWildcards = false;
  mHasServiceWildcards = false;
  for (const auto& entry : mEntries) {
    const std::string_view key = QRVKeyLess::view(entry.first);
    // Equal keys are adjacent in the ordered map, so comparing with the last group is enough to
    // decide when a new group starts.
    if (mGroups.empty() || mGroups.back().key != key) {
      mGroups.push_back(Group{std::string(key), hashKey(key), {}});
    }
    mGroups.back().entries.push_back(entry.second);
  }
  // The table is a power of two, at least 8 and at least twice the group count, so at most half
  // its slots are filled and every probe reaches an empty slot. For example, 5 groups give 16
  // buckets.
  size_t buckets = 8;
  while (buckets < 2 * mGroups.size()) buckets *= 2;
  mBuckets.assign(buckets, -1);
  for (size_t i = 0; i < mGroups.size(); ++i) {
    size_t slot = mGroups[i].hash & (buckets - 1);
    while (mBuckets[slot] >= 0) slot = (slot + 1) & (buckets - 1);
    mBuckets[slot] = static_cast<int32_t>(i);
    const std::string& key = mGroups[i].key;
    const bool roleWildcard = key.size() >= 2 && key.compare(key.size() - 2, 2, ".*") == 0;
    const bool serviceWildcard = key.size() >= 2 && key.compare(0, 2, "*.") == 0;
    // "*.*" is reached through mAllGroup on every query, so it does not turn on the extra wildcard
    // lookups.
    mHasRoleWildcards = mHasRoleWildcards || (roleWildcard && key != QRV_KEY_ALL);
    mHasServiceWildcards = mHasServiceWildcards || (serviceWildcard && key != QRV_KEY_ALL);
  }
  const Group* all = findGroup(QRV_KEY_ALL);
  mAllGroup = all != nullptr ? static_cast<int32_t>(all - mGroups.data()) : -1;
}

const CZvQRVFilterSet::Group* CZvQRVFilterSet::findGroup(std::string_view key) const {
  const size_t mask = mBuckets.size() - 1;
  const size_t hash = hashKey(key);
  // flagsFor returns early on an empty set, so the empty table of a set that was never filled is
  // never probed here.
  for (size_t slot = hash & mask; mBuckets[slot] >= 0; slot = (slot + 1) & mask) {
    const Group& group = mGroups[static_cast<size_t>(mBuckets[slot])];
    if (group.hash == hash && group.key == key) return &group;
  }
  return nullptr;
}

uint32_t CZvQRVFilterSet::firstMatch(const Group* group, uint32_t updateId, uint32_t marker) {
  if (group == nullptr) return 0;
  for (const FilterData& data : group->entries) {
    // The first entry in group order wins, so a newer add hides an older entry that also matches.
    if (data.updateId == QRV_ID_ALL || data.updateId == updateId || data.updateId == marker)
      return data.flags;
  }
  return 0;
}

uint32_t CZvQRVFilterSet::flagsFor(std::string_view name, uint32_t updateId) const {
  if (mEntries.empty()) return 0;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    doCheapAssert(kNoDotAssertLine, kNoDotAssertSource);
    // Without a dot the whole name is taken as the role, which makes the wildcard keys the name
    // plus ".*" and a bare "*".
    dot = name.size();
  }
  const uint32_t marker = classMarkerOf(updateId);
  uint32_t flags = firstMatch(findGroup(name), updateId, marker) |
                   firstMatch(mAllGroup >= 0 ? &mGroups[static_cast<size_t>(mAllGroup)] : nullptr,
                              updateId, marker);
  if (!mHasRoleWildcards && !mHasServiceWildcards) return flags;
  // "role.*" and "*.service" are built side by side in one buffer.
  char small[2 * kStackKeyLength + 3];
  std::string large;
  char* buffer = small;
  // The two keys need at most (size + 2) + (size + 1) bytes, which the stack buffer holds for
  // names up to kStackKeyLength.
  if (name.size() > kStackKeyLength) {
    large.resize(2 * name.size() + 3);
    buffer = &large[0];
  }
  char* p = buffer;
  // For "nav.route", dot is 3. The role key is "nav.*", and behind it in the buffer the service
  // key "*.route" is 9 - 3 + 1 = 7 bytes.
  if (mHasRoleWildcards) {
    name.copy(p, dot);
    p[dot] = '.';
    p[dot + 1] = '*';
    flags |= firstMatch(findGroup(std::string_view(p, dot + 2)), updateId, marker);
    p += dot + 2;
  }
  if (mHasServiceWildcards) {
    p[0] = '*';
    name.copy(p + 1, name.size() - dot, dot);
    flags |= firstMatch(findGroup(std::string_view(p, name.size() - dot + 1)), updateId, marker);
  }
  return flags;
}

}  // namespace ZvDebug
