// TZvFunctionIDIndex<T>: pointers by MOST function ID, in pages of 64 made
// when first needed. Finding one costs two loads however many functions a
// device holds, where a map's walk grows with them. A function ID has
// twelve bits; larger keys are not held (find answers null for them).
//
// TZvFunctionTable<T>: a device's functions by ID, as a map (in ID order,
// for listing, and for keys beyond twelve bits) and an index (for the
// lookup of every message). Every change goes through the table, which
// keeps the two in step.
//
// Both belong to the thread of the device that holds them, which checks it.
#ifndef FBKIT_CLIENT_FUNCTION_ID_INDEX_H
#define FBKIT_CLIENT_FUNCTION_ID_INDEX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"

template <typename T>
class ZV_FBKIT_API TZvFunctionIDIndex {
 public:
  static constexpr uint16_t kLastID = 0xFFF;

  static bool holds(uint16_t fktID) { return fktID <= kLastID; }
  T* find(uint16_t fktID) const {
    if (!holds(fktID)) return nullptr;
    const std::unique_ptr<Page>& page = mPages[fktID / kPageSize];
    return page ? (*page)[fktID % kPageSize] : nullptr;
  }
  // Null clears the entry.
  void set(uint16_t fktID, T* function) {
    if (!holds(fktID)) return;
    std::unique_ptr<Page>& page = mPages[fktID / kPageSize];
    if (!page) {
      if (function == nullptr) return;
      page.reset(new Page{});
    }
    (*page)[fktID % kPageSize] = function;
  }
  void clear() {
    for (std::unique_ptr<Page>& page : mPages) page.reset();
  }

 private:
  static constexpr uint16_t kPageSize = 64;
  using Page = std::array<T*, kPageSize>;
  std::array<std::unique_ptr<Page>, (kLastID + 1) / kPageSize> mPages;
};

template <typename T>
class ZV_FBKIT_API TZvFunctionTable {
 public:
  using Map = std::map<uint16_t, T*>;

  const Map& map() const { return mMap; }
  typename Map::const_iterator begin() const { return mMap.begin(); }
  typename Map::const_iterator end() const { return mMap.end(); }
  size_t size() const { return mMap.size(); }
  size_t count(uint16_t fktID) const { return mMap.count(fktID); }

  // The function under fktID, or null.
  T* get(uint16_t fktID) const {
    if (TZvFunctionIDIndex<T>::holds(fktID)) return mIndex.find(fktID);
    auto it = mMap.find(fktID);
    return it == mMap.end() ? nullptr : it->second;
  }
  void put(uint16_t fktID, T* function) {
    mMap[fktID] = function;
    mIndex.set(fktID, function);
  }
  void erase(uint16_t fktID) {
    mMap.erase(fktID);
    mIndex.set(fktID, nullptr);
  }
  // Every entry that holds function.
  void eraseAll(const T* function) {
    for (auto it = mMap.begin(); it != mMap.end();) {
      if (it->second != function) {
        ++it;
        continue;
      }
      mIndex.set(it->first, nullptr);
      it = mMap.erase(it);
    }
  }
  void clear() {
    mMap.clear();
    mIndex.clear();
  }

 private:
  Map mMap;
  TZvFunctionIDIndex<T> mIndex;
};

#endif  // FBKIT_CLIENT_FUNCTION_ID_INDEX_H
