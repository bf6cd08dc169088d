#include "fbkit/collections/tagged_lines.h"

#include <algorithm>

int32_t CZvTaggedLines::findTag(uint16_t tag) const {
  if (!mTagSet.contains(tag)) return -1;
  auto it = std::find(mTags.begin(), mTags.end(), tag);
  return it == mTags.end() ? -1 : static_cast<int32_t>(it - mTags.begin());
}

uint16_t CZvTaggedLines::getTag4Pos(int32_t pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= mTags.size()) return 0;
  return mTags[static_cast<size_t>(pos)];
}

const tZvRecord* CZvTaggedLines::getRecord(int32_t pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= mLines.size()) return nullptr;
  return &mLines[static_cast<size_t>(pos)];
}

void CZvTaggedLines::insertTaggedLine(size_t index, uint16_t tag, const tZvRecord& elements) {
  mTags.insert(mTags.begin() + static_cast<std::ptrdiff_t>(index), tag);
  mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(index), elements);
  mTagSet.add(tag);
}

void CZvTaggedLines::eraseTaggedLine(size_t index) {
  const uint16_t tag = mTags[index];
  mTags.erase(mTags.begin() + static_cast<std::ptrdiff_t>(index));
  mLines.erase(mLines.begin() + static_cast<std::ptrdiff_t>(index));
  mTagSet.removeUnlessListed(tag, mTags);
}
