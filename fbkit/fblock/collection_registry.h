// TZvCollectionRegistry<T>: the collection functions of one kind (dynamic
// arrays, maps, ...) that an FBlock holds, keyed by function ID, each kept
// both as its collection type, so that the methods that work on it need no
// cast, and as its function, so that the device can forget it when it is
// destroyed or re-keyed. T may be an incomplete type where the registry is
// declared; enter() is instantiated where the concrete class is known.
//
// A registry belongs to its device and so to the thread of the device's
// client; it does no locking and no thread check of its own.
#ifndef FBKIT_FBLOCK_COLLECTION_REGISTRY_H
#define FBKIT_FBLOCK_COLLECTION_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_base.h"

// The bookkeeping that does not depend on the collection type.
class ZV_FBKIT_API CZvCollectionRegistryBase {
 public:
  size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  CZvFunctionBase* getFunction(uint16_t fktID) const {
    auto it = mEntries.find(fktID);
    return it == mEntries.end() ? nullptr : it->second.function;
  }
  bool holds(const CZvFunctionBase* function) const {
    for (const auto& entry : mEntries) {
      if (entry.second.function == function) return true;
    }
    return false;
  }
  // A function that is being destroyed leaves every ID it was entered under.
  void remove(const CZvFunctionBase* function) {
    for (auto it = mEntries.begin(); it != mEntries.end();) {
      it = it->second.function == function ? mEntries.erase(it) : std::next(it);
    }
  }
  // The function took a new ID: an entry under the old ID that holds it
  // moves to the new one; an old entry that holds another function stays.
  void reassign(uint16_t oldFktID, const CZvFunctionBase* function) {
    auto it = mEntries.find(oldFktID);
    if (it == mEntries.end() || it->second.function != function) return;
    const Entry entry = it->second;
    mEntries.erase(it);
    mEntries[function->getFunctionID()] = entry;
  }
  // fn(uint16_t fktID, CZvFunctionBase* function) for every entry, in ID order.
  template <typename Fn>
  void forEachFunction(Fn&& fn) const {
    for (const auto& entry : mEntries) fn(entry.first, entry.second.function);
  }

 protected:
  struct Entry {
    CZvFunctionBase* function;
    // The same object as its collection type; only TZvCollectionRegistry<T>
    // stores and reads it, always as a T*.
    void* typed;
  };
  void enterEntry(uint16_t fktID, CZvFunctionBase* function, void* typed) {
    mEntries[fktID] = Entry{function, typed};
  }
  void* typedAt(size_t index) const {
    if (index >= mEntries.size()) return nullptr;
    return std::next(mEntries.begin(), static_cast<std::ptrdiff_t>(index))->second.typed;
  }
  void* findTyped(uint16_t fktID) const {
    auto it = mEntries.find(fktID);
    return it == mEntries.end() ? nullptr : it->second.typed;
  }

 private:
  std::map<uint16_t, Entry> mEntries;
};

template <typename T>
class ZV_FBKIT_API TZvCollectionRegistry : public CZvCollectionRegistryBase {
 public:
  // Enters (or replaces) the collection under fktID. U is the concrete
  // class: both conversions are checked by the compiler here.
  template <typename U>
  void enter(uint16_t fktID, U* collection) {
    T* typed = collection;
    CZvFunctionBase* function = collection;
    enterEntry(fktID, function, static_cast<void*>(typed));
  }
  T* get(uint16_t fktID) const { return static_cast<T*>(findTyped(fktID)); }
  // The index-th collection in function ID order, or null.
  T* getAt(size_t index) const { return static_cast<T*>(typedAt(index)); }
};

#endif  // FBKIT_FBLOCK_COLLECTION_REGISTRY_H
