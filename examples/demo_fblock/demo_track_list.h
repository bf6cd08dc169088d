// The demo FBlock's track list (0x450): a dynamic array of records, each a
// tag, a rating from 0 to 5 and a title of up to 16 bytes, with the FBlock's
// DynArrayIns and DynArrayDel methods. The handler accepts every insert,
// delete and Set and publishes the new content.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_TRACK_LIST_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_TRACK_LIST_H

#include <cstdint>

#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/fblock/device_base.h"

class CDemoTrackList : public CZvFunctionPropDynamicArrayOfRecordMap {
 public:
  static constexpr uint16_t kFktID = 0x450;
  static constexpr uint8_t kMaxRating = 5;
  static constexpr uint8_t kTitleSize = 16;
  enum : uint32_t { kTag = 0, kRating = 1, kTitle = 2 };

  CDemoTrackList();
  tZvRecord createNewRecord(uint16_t tag) override;
  // Adds a track of the FBlock's own before the end line.
  void addTrack(uint8_t rating, const char* title);
};

// The FBlock whose track list the controllers change: the device that
// hands the collection methods to the framework.
class CDemoTrackDevice : public CZvDeviceBase {
 public:
  CDemoTrackDevice(uint8_t fblockID, uint8_t instID, IZvMOSTClientPort* client)
      : CZvDeviceBase(fblockID, instID, nullptr, client, true) {}
  CZvFunctionBase* getDynArrayInsPtr() override { return &mIns; }
  CZvFunctionBase* getDynArrayDelPtr() override { return &mDel; }
  // Adds the track list, its methods and its handler.
  void addTrackList(CDemoTrackList& list);

 private:
  CZvFunctionDynArrayIns mIns;
  CZvFunctionDynArrayDel mDel;
};

class CDemoTrackHandler : public IZvDeviceInfoConsumer {
 public:
  CDemoTrackHandler(CZvMOSTAdapter& adapter, CDemoTrackList& list);
  void processEvent(const CZvDeviceInfoEvent& event) override;

 private:
  CDemoTrackList& mList;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_TRACK_LIST_H
