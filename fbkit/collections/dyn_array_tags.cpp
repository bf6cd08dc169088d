#include "fbkit/collections/dyn_array_tags.h"

#include <algorithm>

void CZvDynArrayTagSet::removeUnlessListed(uint16_t tag, const std::vector<uint16_t>& lines) {
  if (std::find(lines.begin(), lines.end(), tag) == lines.end()) mUsed.reset(tag);
}

uint16_t CZvDynArrayTagSet::nextFree(uint16_t& lastTag) const {
  uint16_t tag = lastTag;
  // 0xFFFF steps visit every other value once.
  for (uint32_t step = 0; step < 0xFFFF; ++step) {
    ++tag;
    if (ZvDynArray::isRecordTag(tag) && !mUsed.test(tag)) {
      lastTag = tag;
      return tag;
    }
  }
  return ZvDynArray::kNoFreeTag;
}
