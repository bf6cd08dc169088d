// The media library's FBlock side: the track list as a mother array whose
// records live in the track database, and the data provider that answers
// the framework's window questions from it.
//
// CMediaTrackArray, CMediaTrackSource and CMediaLibraryDevice belong to the
// thread of the MOST client of their device; debug builds check it.
#ifndef EXAMPLES_MEDIA_LIBRARY_TRACK_ARRAY_H
#define EXAMPLES_MEDIA_LIBRARY_TRACK_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "examples/media_library/track_database.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/fblock/device_base.h"

namespace ZvMediaLibrary {

constexpr uint16_t kDefaultFBlockKey = 0x2401;
constexpr uint16_t kTracksFktID = 0x460;
// Function IDs handed out to windows.
constexpr uint16_t kFirstWindowFktID = 0xA00;
constexpr uint16_t kWindowPoolSize = 16;
// Elements of a track record.
enum Element : uint8_t {
  kTag = 0,
  kTitle = 1,
  kArtist = 2,
  kAlbum = 3,
  kTrackNumber = 4,
  kDuration = 5,
  kElements = 6,
};
// Short records: tag and title, for controllers that know no more.
constexpr uint8_t kShortElements = kTitle + 1;
// PosY names element PosY - 1.
constexpr uint8_t kPosYOffset = 1;
constexpr uint32_t kMaxTextLength = 100;
// The window Status header: Tag (16 bits), PosY (8), ArraySize (16),
// WindowStart (16); the records follow.
constexpr size_t kStatusPosY = 2;
constexpr size_t kStatusArraySize = 3;
constexpr size_t kStatusWindowStart = 5;
constexpr size_t kStatusData = 7;
// A full record ends with track number (8 bits) and duration (16 bits).
constexpr size_t kRecordTailSize = 3;
// Reports of methods begin with the request's sender handle.
constexpr size_t kSenderHandleSize = 2;

}  // namespace ZvMediaLibrary

class CMediaTrackArray : public CZvFunctionPropMotherArrayProvider {
 public:
  // Records of the first elements elements (kShortElements to kElements).
  explicit CMediaTrackArray(uint8_t elements = ZvMediaLibrary::kElements);
  tZvRecord createNewRecord(uint16_t tag) override;
  tZvRecord recordOf(const SMediaTrack& track) const { return recordOf(track, mElementsPerRecord); }
  static tZvRecord recordOf(const SMediaTrack& track, uint8_t elements);
  // After the windows of departed controllers were removed.
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override;
  void setCleanUpListener(std::function<void()> listener) {
    mCleanUpListener = std::move(listener);
  }

 private:
  std::function<void()> mCleanUpListener;
};

// Answers window Status, moves and searches from the database; the tracks
// cannot be changed through windows (a Set is refused with error 0x07).
class CMediaTrackSource : public CZvMotherArrayDataProvider {
 public:
  CMediaTrackSource(CMediaTrackArray* mother, CMediaTrackDatabase& db);

  void onAwSetData(uint16_t windowFktID, uint64_t session) override;
  void onAwSetGetData(uint16_t windowFktID, uint64_t session) override;
  using CZvMotherArrayDataProvider::onAwMove;
  void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag, uint16_t windowSize,
                uint16_t tag, uint16_t number, uint32_t mode) override;
  using CZvMotherArrayDataProvider::onAwSearch;
  void onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t startTag, uint16_t windowSize,
                  uint8_t posY, const CZvString& text) override;
  void onDynArrayDelete(uint64_t session, uint16_t tag, uint8_t quantity) override;
  void onDynArrayInsert(uint64_t session, uint16_t tag, uint8_t quantity) override;
  using CZvMotherArrayDataProvider::onCheckTags;
  void onCheckTags(uint16_t windowFktID, uint64_t session, uint16_t startTag, uint16_t windowSize,
                   const std::vector<uint16_t>& tags) override;
  using CZvMotherArrayDataProvider::readCompleteAW;
  void readCompleteAW(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize) override;
  void readRecord(uint16_t windowFktID, uint16_t tag, uint8_t posY) override;

  // Where a move by mode and number from start puts a window of windowSize
  // over size tracks; -1 leaves it where it is.
  static int64_t movedStart(uint32_t mode, int64_t start, uint16_t number, int64_t tagPosition,
                            uint16_t windowSize, uint32_t size);

 private:
  // Position of tag among the addressable tracks, -1 when none has it.
  int64_t positionOf(uint16_t tag);
  // Brings the tracks [first, first + count) into the cache.
  bool load(uint32_t first, uint32_t count);
  void sendWindow(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize);

  CMediaTrackArray* mTracks;
  CMediaTrackDatabase& mDb;
};

class CMediaLibraryDevice : public CZvDeviceBase {
 public:
  CMediaLibraryDevice(uint16_t key, IZvMOSTClientPort* client);
  CZvFunctionBase* getCreateArrayWindowPtr() override { return &mCreate; }
  CZvFunctionBase* getDestroyArrayWindowPtr() override { return &mDestroy; }
  CZvFunctionBase* getMoveArrayWindowPtr() override { return &mMove; }
  CZvFunctionBase* getSearchArrayWindowPtr() override { return &mSearch; }
  CZvFunctionBase* getLongArrayInfoPtr() override { return &mLongArrayInfo; }
  // Adds the track list with its window methods, its window pool and the
  // list of the windows that exist.
  void addTracks(CMediaTrackArray& tracks);

 private:
  CZvFunctionLongArrayInfo mLongArrayInfo;
  CZvFunctionCreateArrayWindow mCreate;
  CZvFunctionDestroyArrayWindow mDestroy;
  CZvFunctionMoveArrayWindow mMove;
  CZvFunctionSearchArrayWindow mSearch;
};

#endif  // EXAMPLES_MEDIA_LIBRARY_TRACK_ARRAY_H
