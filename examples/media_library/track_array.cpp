/*
 * Serves the track database as a read-only MOST array: a mother array turns tracks into records, a
 * data provider answers each controller window, and the device registers both with a pool of
 * window function IDs. When the mother array passes on a window request, the provider maps tags to
 * positions, loads only the uncached records from the database into the mother's cache, and
 * streams them back as a Status. Moves and searches only work out a new starting tag and hand it
 * to the mother, which then asks for that window's Status. Set, insert and delete requests are all
 * refused. The array size is capped at kMaxTagged, because tags and positions are 16 bits.
 */
#include "examples/media_library/track_array.h"

#include <algorithm>

#include "fbkit/client/most_protocol.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

using namespace ZvMediaLibrary;

namespace {

// Tracks past kMaxTagged have no tag, so they are left out. For example, kMaxTagged + 10 rows
// gives kMaxTagged.
uint32_t addressable(const CMediaTrackDatabase& db) {
  return std::min(db.size(), CMediaTrackDatabase::kMaxTagged);
}

// Only the three text columns can be searched. Any other posY (tag, track number, duration or past
// the record) returns false, leaves column as it was, and so leads to a refused search.
bool columnOfPosY(uint8_t posY, EMediaColumn& column) {
  switch (posY) {
    case kTitle + kPosYOffset:
      column = EMediaColumn::kTitle;
      return true;
    case kArtist + kPosYOffset:
      column = EMediaColumn::kArtist;
      return true;
    case kAlbum + kPosYOffset:
      column = EMediaColumn::kAlbum;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- the mother array -------------------------------------------------------------

CMediaTrackArray::CMediaTrackArray(uint8_t elements)
    : CZvFunctionPropMotherArrayProvider(kTracksFktID) {
  // Clamps the element count to the range kShortElements to kElements, so a request of 0 gets
  // kShortElements and one above kElements gets kElements.
  mElementsPerRecord = std::min<uint8_t>(std::max(elements, kShortElements), kElements);
  iArray();
}

// Builds a placeholder record that holds only the tag, with recordOf's default element count.
tZvRecord CMediaTrackArray::createNewRecord(uint16_t tag) {
  SMediaTrack empty;
  empty.tag = tag;
  return recordOf(empty);
}

// The base class handles the NetOff first, and only then is the optional cleanup listener told.
void CMediaTrackArray::netOff(int32_t request, uint16_t devCtrl, uint16_t devID) {
  CZvFunctionPropMotherArrayProvider::netOff(request, devCtrl, devID);
  if (mCleanUpListener) mCleanUpListener();
}

// Builds all six elements in column order, then deletes from the back until only elements remain.
// For example, elements 4 drops track number and duration. The caller owns the new parameter
// objects and must add them to the cache or free them.
tZvRecord CMediaTrackArray::recordOf(const SMediaTrack& t, uint8_t elements) {
  tZvRecord record = {new CZvParaNumber(t.tag),
                      new CZvParaString(CZvString(t.title), kMaxTextLength, true),
                      new CZvParaString(CZvString(t.artist), kMaxTextLength, true),
                      new CZvParaString(CZvString(t.album), kMaxTextLength, true),
                      new CZvParaNumber(t.trackNumber),
                      new CZvParaNumber(t.durationSeconds)};
  while (record.size() > elements) {
    delete record.back();
    record.pop_back();
  }
  return record;
}

// ---- the data provider ----------------------------------------------------------------

CMediaTrackSource::CMediaTrackSource(CMediaTrackArray* mother, CMediaTrackDatabase& db)
    : CZvMotherArrayDataProvider(mother), mTracks(mother), mDb(db) {
  // Tags and window positions are 16 bits: tracks beyond the tagged ones
  // cannot be shown through a window.
  setArraySize(static_cast<uint16_t>(addressable(db)));
}

// Tries the mother's cache first, then the database. A database position at or past the array size
// (an untagged track) counts as unknown. A -1 from the database stays -1 because it is below any
// size.
int64_t CMediaTrackSource::positionOf(uint16_t tag) {
  const int32_t cached = getPosForTag(tag);
  if (cached >= 0) return cached;
  const int64_t position = mDb.positionOfTag(tag);
  return position < getArraySize() ? position : -1;
}

bool CMediaTrackSource::load(uint32_t first, uint32_t count) {
  // Only the part that is not cached yet is read.
  uint32_t end = std::min<uint32_t>(first + count, getArraySize());
  while (first < end && getParam(static_cast<uint16_t>(first), kTag) != nullptr) ++first;
  while (end > first && getParam(static_cast<uint16_t>(end - 1), kTag) != nullptr) --end;
  // The whole range is already cached (or it was empty), so there is nothing to read and this
  // counts as success.
  if (first >= end) return true;
  std::vector<SMediaTrack> tracks;
  // A failed database read leaves the cache as it was, and the caller reports an error.
  if (!mDb.readRange(first, end - first, tracks)) return false;
  for (const SMediaTrack& t : tracks) {
    tZvRecord record = mTracks->recordOf(t);
    // When addRecord refuses a record, for example one in the middle of the range that is already
    // cached, the record's parameters are freed here.
    if (!addRecord(static_cast<uint16_t>(t.position), record))
      CZvMotherArrayDataProvider::deleteRecord(record);
  }
  return true;
}

// An unknown start tag shows position 0. The count is the window size, cut at the end of the
// array: size 1000, start 997 and window 10 give 3 records.
void CMediaTrackSource::sendWindow(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize) {
  int64_t start = positionOf(startTag);
  if (start < 0) start = 0;  // a start that no track has shows the first tracks
  const uint32_t size = getArraySize();
  const uint32_t count =
      std::min<uint32_t>(windowSize, size > start ? size - static_cast<uint32_t>(start) : 0);
  // A database failure answers with a FunctionSpecific error, and no Status is sent.
  if (!load(static_cast<uint32_t>(start), count)) {
    mTracks->sendError(windowFktID, startTag, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
    return;
  }
  CZvByteStream stream;
  // The header carries tag 0, posY 0 and the start position, and each record is then written whole
  // (posY 0).
  fillHeader(0, 0, static_cast<uint16_t>(start), stream);
  for (uint32_t i = 0; i < count; ++i) writeToStream(static_cast<uint16_t>(start + i), 0, stream);
  sendArrayWindowUpdateVersions(windowFktID, stream, ZvMOSTTypes::OPTYPE_STATUS,
                                static_cast<uint32_t>(start), count);
}

// A complete window read is the same as any window Status.
void CMediaTrackSource::readCompleteAW(uint16_t windowFktID, uint16_t startTag,
                                       uint16_t windowSize) {
  sendWindow(windowFktID, startTag, windowSize);
}

// Refused with ParameterNotAvailable when the tag has no track, when posY lies beyond the elements
// per record, or when the record cannot be loaded. Otherwise a one-record Status carries the tag,
// posY and position, followed by that element.
void CMediaTrackSource::readRecord(uint16_t windowFktID, uint16_t tag, uint8_t posY) {
  const int64_t position = positionOf(tag);
  if (position < 0 || posY > mTracks->getElementsPerRecord() ||
      !load(static_cast<uint32_t>(position), 1)) {
    mTracks->sendError(windowFktID, tag, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
    return;
  }
  CZvByteStream stream;
  fillHeader(tag, posY, static_cast<uint16_t>(position), stream);
  writeToStream(static_cast<uint16_t>(position), posY, stream);
  sendArrayWindowUpdateVersions(windowFktID, stream, ZvMOSTTypes::OPTYPE_STATUS,
                                static_cast<uint32_t>(position), 1);
}

// Returns the new start position, or -1 for no move. last is the highest start that still fills
// the window: size 1000 and window 10 give 990, and it is 0 when the window is at least the array.
int64_t CMediaTrackSource::movedStart(uint32_t mode, int64_t start, uint16_t number,
                                      int64_t tagPosition, uint16_t windowSize, uint32_t size) {
  const int64_t last = size > windowSize ? static_cast<int64_t>(size) - windowSize : 0;
  switch (mode) {
    case ZvArrayWindow::kMoveToFirst:
      return 0;
    case ZvArrayWindow::kMoveToLast:
      return last;
    case ZvArrayWindow::kMoveBack:
      // From 100, back 3 gives 97, while back 500 stops at 0 instead of going negative.
      return start < 0 || number >= start ? 0 : start - number;
    case ZvArrayWindow::kMoveForward:
      // From 100, forward 5000 stops at last (990).
      return start < 0 ? 0 : std::min<int64_t>(start + number, last);
    case ZvArrayWindow::kMoveToTag:
      if (tagPosition < 0) return -1;
      // A tag near the end (position 998) starts the window at last (990), so the window stays
      // full.
      return tagPosition <= last ? tagPosition : last;
    default:
      return -1;
  }
}

void CMediaTrackSource::onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                                 uint16_t windowSize, uint16_t tag, uint16_t number,
                                 uint32_t mode) {
  // The target tag is looked up only for MoveToTag. For every other mode tagPosition stays -1.
  const int64_t tagPosition = mode == ZvArrayWindow::kMoveToTag ? positionOf(tag) : -1;
  // A window whose starting tag no track has shows the first tracks and
  // moves from there.
  const int64_t shown = std::max<int64_t>(positionOf(startTag), 0);
  const int64_t start = movedStart(mode, shown, number, tagPosition, windowSize, getArraySize());
  // When no move applies (-1), the old start tag is kept. The move is still accepted, so the
  // controller gets a ResultAck and a Status for the same window.
  const uint16_t newStartTag =
      start < 0 ? startTag : mDb.tagAtPosition(static_cast<uint32_t>(start));
  // The mother asks for the moved window's Status next.
  mTracks->acceptAWMove(session, windowFktID, newStartTag);
}

// Searches from the window's current start (0 when its tag is unknown). The search begins after
// that position, wraps around and stops at the array size. The window-size argument is ignored. A
// match is accepted with the found track's tag as the new start, and no match, an unheld posY or a
// non-text column is rejected.
void CMediaTrackSource::onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                                   uint16_t, uint8_t posY, const CZvString& text) {
  EMediaColumn column = EMediaColumn::kTitle;
  int64_t start = positionOf(startTag);
  if (start < 0) start = 0;
  // posY values beyond what the records hold are refused before the column is checked.
  const bool held = posY <= mTracks->getElementsPerRecord();
  const int64_t found = held && columnOfPosY(posY, column)
                            ? mDb.searchPrefix(column, text.toStdString(),
                                               static_cast<uint32_t>(start), getArraySize())
                            : -1;
  if (found < 0) {
    mTracks->rejectAWSearch(session, windowFktID);
    return;
  }
  mTracks->acceptAWSearch(session, windowFktID, mDb.tagAtPosition(static_cast<uint32_t>(found)));
}

void CMediaTrackSource::onCheckTags(uint16_t, uint64_t session, uint16_t, uint16_t,
                                    const std::vector<uint16_t>& tags) {
  // The library is read-only: no record can be set.
  mTracks->rejectSetSession(session, tags.empty() ? 0 : tags.front());
}

// Nothing is ever written. The session is only cleaned up.
void CMediaTrackSource::onAwSetData(uint16_t, uint64_t session) {
  mTracks->cleanupSetSession(session);
}

void CMediaTrackSource::onAwSetGetData(uint16_t, uint64_t session) {
  mTracks->cleanupSetSession(session);
}

// Insert and delete are both refused with FunctionSpecific and an empty payload.
void CMediaTrackSource::onDynArrayInsert(uint64_t session, uint16_t, uint8_t) {
  mTracks->rejectDynArrayIns(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
}

void CMediaTrackSource::onDynArrayDelete(uint64_t session, uint16_t, uint8_t) {
  mTracks->rejectDynArrayDel(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
}

// ---- the FBlock --------------------------------------------------------------------

CMediaLibraryDevice::CMediaLibraryDevice(uint16_t key, IZvMOSTClientPort* client)
    : CZvDeviceBase(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), nullptr, client,
                    true) {}

// Registers the window functions and the track array, which is both a function and the mother
// provider under kTracksFktID. It then hands out kWindowPoolSize consecutive window IDs, starting
// at kFirstWindowFktID, which the first window created gets.
void CMediaLibraryDevice::addTracks(CMediaTrackArray& tracks) {
  addFunction(&mCreate);
  addFunction(&mDestroy);
  addFunction(&mMove);
  addFunction(&mSearch);
  addFunction(&mLongArrayInfo);
  addFunction(&tracks);
  addMotherArrayProvider(kTracksFktID, &tracks);
  for (uint16_t i = 0; i < kWindowPoolSize; ++i)
    tracks.addWindowFktID(static_cast<uint16_t>(kFirstWindowFktID + i));
}
