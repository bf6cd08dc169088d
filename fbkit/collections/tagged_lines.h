// The tagged lines of the collections of records, one core for both sides:
//
// CZvTaggedLines: the lines of a dynamic array in the order the array gives
// them, held alike by the FBlock side's array and by a controller's shadow
// of it (and by the collections built on them). Line i has the tag mTags[i]
// and the elements mLines[i], kept apart so that looking a tag up scans two
// bytes per line; mTagSet says which tags are in use, so that a lookup of
// an unused tag costs nothing and a fresh tag is found without scanning.
//
// CZvSortedTaggedLines: the lines of a map, in ascending tag order with
// each tag once, held alike by the FBlock side's map and by a controller's
// shadow of it. A line is a (tag, elements) pair, the form the maps have
// always shown applications (getTagLines); a tag is found by binary search.
//
// Both look tags up and hand out fresh ones the same way (findTag,
// getTag4Pos, getRecord, nextFreeTag; getPos4Tag, getParam and getRecordPos
// from CZvTagLookups). Neither owns the elements of its lines: the
// collection creates and destroys them.
//
// Each belongs to the thread of the collection that holds it.
#ifndef FBKIT_COLLECTIONS_TAGGED_LINES_H
#define FBKIT_COLLECTIONS_TAGGED_LINES_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/dyn_array_tags.h"

// What both kinds of lines answer alike once Lines finds the line of a tag
// (findTag) and the elements of a line (getRecord).
template <typename Lines>
class ZV_FBKIT_API CZvTagLookups {
 public:
  int32_t getPos4Tag(uint16_t tag) const { return lines().findTag(tag); }
  // Element index of the line with tag, or null.
  CZvParameterBase* getParam(uint16_t tag, uint32_t index) const {
    const tZvRecord* line = lines().getRecord(lines().findTag(tag));
    return line != nullptr && index < line->size() ? (*line)[index] : nullptr;
  }
  // 1-based place of element in the line with tag, or 0.
  uint8_t getRecordPos(uint16_t tag, const CZvParameterBase* element) const {
    const tZvRecord* line = lines().getRecord(lines().findTag(tag));
    if (line == nullptr) return 0;
    for (size_t i = 0; i < line->size(); ++i) {
      if ((*line)[i] == element) return static_cast<uint8_t>(i + 1);
    }
    return 0;
  }

 private:
  const Lines& lines() const { return static_cast<const Lines&>(*this); }
};

class ZV_FBKIT_API CZvTaggedLines : public CZvTagLookups<CZvTaggedLines> {
 public:
  // The line that carries tag, or -1.
  int32_t findTag(uint16_t tag) const;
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
  // Destroys the elements of every line and empties the lines.
  void destroyAllLines();
  // A tag no line uses after lastTag (which moves to it), never 0 or the end
  // line's; ZvDynArray::kNoFreeTag when every record tag is in use.
  uint16_t nextFreeTag(uint16_t& lastTag) const { return mTagSet.nextFree(lastTag); }

  std::vector<uint16_t> mTags;
  std::vector<tZvRecord> mLines;
  CZvDynArrayTagSet mTagSet;
};

class ZV_FBKIT_API CZvSortedTaggedLines : public CZvTagLookups<CZvSortedTaggedLines> {
 public:
  using tTagLine = std::pair<uint16_t, tZvRecord>;

  // The line that carries tag, or -1.
  int32_t findTag(uint16_t tag) const;
  // The tag of line pos, or 0 when there is no such line.
  uint16_t getTag4Pos(int32_t pos) const;
  // The elements of line pos, or null.
  const tZvRecord* getRecord(int32_t pos) const;
  const std::vector<tTagLine>& getTagLines() const { return mTagLines; }

 protected:
  // Puts elements in under tag at its sorted place and gives them back
  // where they now lie; the caller has made sure no line carries tag.
  tZvRecord& insertSortedLine(uint16_t tag, tZvRecord elements);
  // Takes the line at index out; its elements are not destroyed.
  void eraseTaggedLine(size_t index);
  // Destroys the elements of every line and empties the lines.
  void destroyAllLines();
  // A tag no line uses after lastTag (which moves to it), never 0 or the end
  // line's; ZvDynArray::kNoFreeTag when every record tag is in use.
  uint16_t nextFreeTag(uint16_t& lastTag) const;

  std::vector<tTagLine> mTagLines;
};

#endif  // FBKIT_COLLECTIONS_TAGGED_LINES_H
