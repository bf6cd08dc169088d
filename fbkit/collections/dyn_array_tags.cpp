/*
 * Keeps the used dynamic-array tags in a bitset. Freeing a tag first checks whether another line
 * still lists it, and the free-tag search asks the bitset.
 */
#include "fbkit/collections/dyn_array_tags.h"

#include <algorithm>

void CZvDynArrayTagSet::removeUnlessListed(uint16_t tag, const std::vector<uint16_t>& lines) {
  if (std::find(lines.begin(), lines.end(), tag) == lines.end()) mUsed.reset(tag);
}

uint16_t CZvDynArrayTagSet::nextFree(uint16_t& lastTag) const {
  return ZvDynArray::nextFreeTag(lastTag, [this](uint16_t tag) { return mUsed.test(tag); });
}
