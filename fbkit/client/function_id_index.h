// TZvFunctionIDIndex<T>: pointers by MOST function ID, in pages of 64 made
// when first needed. Finding one costs two loads however many functions a
// device holds, where a map's walk grows with them. A function ID has
// twelve bits; larger keys are not held (find answers null for them), so
// the owner keeps every function in its map as well and asks the map for
// those.
//
// Belongs to the thread of the device that holds it, which checks it.
#ifndef FBKIT_CLIENT_FUNCTION_ID_INDEX_H
#define FBKIT_CLIENT_FUNCTION_ID_INDEX_H

#include <array>
#include <cstdint>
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

#endif  // FBKIT_CLIENT_FUNCTION_ID_INDEX_H
