/*
 * Implements tag lookups for both kinds of lines. CZvTaggedLines keeps tags and elements in two
 * parallel vectors and consults its tag set before any linear scan. CZvSortedTaggedLines keeps
 * (tag, elements) pairs in ascending tag order, so lookups and insertions use binary search
 * through lessTag. Both only destroy elements when destroyAllLines is called; insert and erase
 * leave element ownership to the collection.
 */
#include "fbkit/collections/tagged_lines.h"

#include <algorithm>

namespace {

bool lessTag(const CZvSortedTaggedLines::tTagLine& line, uint16_t tag) { return line.first < tag; }

}  // namespace

int32_t CZvTaggedLines::findTag(uint16_t tag) const {
  // An unused tag is rejected by the set without scanning; otherwise mTags is scanned in line
  // order.
  if (!mTagSet.contains(tag)) return -1;
  auto it = std::find(mTags.begin(), mTags.end(), tag);
  return it == mTags.end() ? -1 : static_cast<int32_t>(it - mTags.begin());
}

uint16_t CZvTaggedLines::getTag4Pos(int32_t pos) const {
  // Out-of-range positions, negative ones included, give tag 0.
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
  // Tags, elements and the tag set are updated together, so line i keeps tag mTags[i].
  mTagSet.add(tag);
}

void CZvTaggedLines::eraseTaggedLine(size_t index) {
  const uint16_t tag = mTags[index];
  mTags.erase(mTags.begin() + static_cast<std::ptrdiff_t>(index));
  mLines.erase(mLines.begin() + static_cast<std::ptrdiff_t>(index));
  // The tag set is updated against the remaining tags only after the line is gone.
  mTagSet.removeUnlessListed(tag, mTags);
}

void CZvTaggedLines::destroyAllLines() {
  // Elements are destroyed first; then the tags, lines and tag set are all emptied.
  for (tZvRecord& line : mLines) ZvDynArray::destroyRecord(line);
  mLines.clear();
  mTags.clear();
  mTagSet.clear();
}

// ---- sorted lines ------------------------------------------------------------------

int32_t CZvSortedTaggedLines::findTag(uint16_t tag) const {
  // lower_bound gives the first line whose tag is not below tag; with tags 2, 5, 9, a search for 5
  // returns 1, and a search for 6 lands on 9 and returns -1.
  auto it = std::lower_bound(mTagLines.begin(), mTagLines.end(), tag, lessTag);
  if (it == mTagLines.end() || it->first != tag) return -1;
  return static_cast<int32_t>(it - mTagLines.begin());
}

uint16_t CZvSortedTaggedLines::getTag4Pos(int32_t pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= mTagLines.size()) return 0;
  return mTagLines[static_cast<size_t>(pos)].first;
}

const tZvRecord* CZvSortedTaggedLines::getRecord(int32_t pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= mTagLines.size()) return nullptr;
  return &mTagLines[static_cast<size_t>(pos)].second;
}

tZvRecord& CZvSortedTaggedLines::insertSortedLine(uint16_t tag, tZvRecord elements) {
  auto it = std::lower_bound(mTagLines.begin(), mTagLines.end(), tag, lessTag);
  // Inserting at the lower bound keeps the order ascending; the returned reference holds only
  // until mTagLines next changes size.
  return mTagLines.insert(it, tTagLine(tag, std::move(elements)))->second;
}

void CZvSortedTaggedLines::eraseTaggedLine(size_t index) {
  // Only the pair is removed; its elements are not destroyed.
  mTagLines.erase(mTagLines.begin() + static_cast<std::ptrdiff_t>(index));
}

void CZvSortedTaggedLines::destroyAllLines() {
  for (tTagLine& line : mTagLines) ZvDynArray::destroyRecord(line.second);
  mTagLines.clear();
}

uint16_t CZvSortedTaggedLines::nextFreeTag(uint16_t& lastTag) const {
  // Each candidate tag is tested with a binary-search findTag.
  return ZvDynArray::nextFreeTag(lastTag, [this](uint16_t tag) { return findTag(tag) >= 0; });
}
