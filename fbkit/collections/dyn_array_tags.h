// CZvDynArrayTagSet: which tags name a line of a dynamic array, kept beside
// the array's ordered tag list (FBlock side and controller shadow alike).
// It answers "is this tag used?" without scanning the lines, so that
// handing out a fresh tag stays cheap however the used tags are spread, and
// it says when every record tag is taken instead of handing out one that a
// line already has.
//
// Belongs to the thread of the array that holds it.
#ifndef FBKIT_COLLECTIONS_DYN_ARRAY_TAGS_H
#define FBKIT_COLLECTIONS_DYN_ARRAY_TAGS_H

#include <bitset>
#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"

class ZV_FBKIT_API CZvDynArrayTagSet {
 public:
  void add(uint16_t tag) { mUsed.set(tag); }
  // After a line was removed from lines: its tag is free again unless
  // another line still carries it.
  void removeUnlessListed(uint16_t tag, const std::vector<uint16_t>& lines);
  void clear() { mUsed.reset(); }
  bool contains(uint16_t tag) const { return mUsed.test(tag); }
  // The first record tag after lastTag (16-bit wrap-around, skipping 0 and
  // the end line's tag) that no line uses; lastTag moves to it. When every
  // record tag is used: ZvDynArray::kNoFreeTag, and lastTag stays.
  uint16_t nextFree(uint16_t& lastTag) const;

 private:
  std::bitset<0x10000> mUsed;
};

namespace ZvDynArray {

// How every collection hands out a fresh tag: the first record tag after
// lastTag (16-bit wrap-around, skipping 0 and the end line's tag) for which
// used(tag) is false; lastTag moves to it. When every record tag is used:
// kNoFreeTag, and lastTag stays.
template <typename Used>
uint16_t nextFreeTag(uint16_t& lastTag, Used used) {
  uint16_t tag = lastTag;
  // 0xFFFF steps visit every other value once.
  for (uint32_t step = 0; step < 0xFFFF; ++step) {
    ++tag;
    if (isRecordTag(tag) && !used(tag)) {
      lastTag = tag;
      return tag;
    }
  }
  return kNoFreeTag;
}

}  // namespace ZvDynArray

#endif  // FBKIT_COLLECTIONS_DYN_ARRAY_TAGS_H
