// CZvTaggedLines: the ordered tagged lines of a dynamic array, held alike by
// the FBlock side's array and by a controller's shadow of it (and by the
// collections built on them). Line i has the tag mTags[i] and the elements
// mLines[i], kept apart so that looking a tag up scans two bytes per line;
// mTagSet says which tags are in use, so that a lookup of an unused tag
// costs nothing and a fresh tag is found without scanning. The lines do not
// own their elements: the array creates and destroys them.
//
// Belongs to the thread of the array that holds it.
#ifndef FBKIT_COLLECTIONS_TAGGED_LINES_H
#define FBKIT_COLLECTIONS_TAGGED_LINES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/dyn_array_tags.h"

class ZV_FBKIT_API CZvTaggedLines {
 public:
  // The line that carries tag, or -1.
  int32_t findTag(uint16_t tag) const;
  int32_t getPos4Tag(uint16_t tag) const { return findTag(tag); }
  // The tag of line pos, or 0 when there is no such line.
  uint16_t getTag4Pos(int32_t pos) const;
  // The elements of line pos, or null.
  const tZvRecord* getRecord(int32_t pos) const;
  const std::vector<uint16_t>& getTags() const { return mTags; }

 protected:
  // Puts a line in before index, or takes the line at index out; the
  // elements are neither copied nor destroyed.
  void insertTaggedLine(size_t index, uint16_t tag, const tZvRecord& elements);
  void eraseTaggedLine(size_t index);
  // A tag no line uses after lastTag (which moves to it), never 0 or the end
  // line's; ZvDynArray::kNoFreeTag when every record tag is in use.
  uint16_t nextFreeTag(uint16_t& lastTag) const { return mTagSet.nextFree(lastTag); }

  std::vector<uint16_t> mTags;
  std::vector<tZvRecord> mLines;
  CZvDynArrayTagSet mTagSet;
};

#endif  // FBKIT_COLLECTIONS_TAGGED_LINES_H
