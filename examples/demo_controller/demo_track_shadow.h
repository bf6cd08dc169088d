// The controller's side of the demo's track list (0x450): the shadow of the
// remote dynamic array, a logical device with the DynArrayIns and
// DynArrayDel shadows, and a short script that, once the FBlock connects,
// subscribes, then inserts a track, changes a rating and deletes a track,
// one step after each complete Status, printing the shadow every time.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_CONTROLLER_DEMO_TRACK_SHADOW_H
#define EXAMPLES_DEMO_CONTROLLER_DEMO_TRACK_SHADOW_H

#include <cstdint>

#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_prop_dyn_array.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"

class CDemoTrackShadow : public CZvLogFuncPropDynamicArrayOfRecord {
 public:
  static constexpr uint16_t kFktID = 0x450;
  enum : uint32_t { kTag = 0, kRating = 1, kTitle = 2 };
  CDemoTrackShadow();
  tZvRecord createNewRecord(uint16_t tag) override;
  void print(const char* why) const;
};

class CDemoTrackLogDev : public CZvLogDevBase {
 public:
  CDemoTrackLogDev(uint8_t fblockID, uint8_t instID, IZvMOSTClientPort* client);
  CZvLogFuncBase* getDynArrayInsPtr() override { return &mIns; }
  CZvLogFuncBase* getDynArrayDelPtr() override { return &mDel; }
  CZvLogFuncDynArrayIns& ins() { return mIns; }
  CZvLogFuncDynArrayDel& del() { return mDel; }

 private:
  CZvLogFuncDynArrayIns mIns;
  CZvLogFuncDynArrayDel mDel;
};

class CDemoTrackScript : public IZvLogDevInfoConsumer {
 public:
  CDemoTrackScript(CZvMOSTAdapter& adapter, CDemoTrackLogDev& device);
  ~CDemoTrackScript() override;
  void processEvent(const CZvLogDevInfoEvent& event) override;

 private:
  void next();

  CDemoTrackLogDev& mDevice;
  CDemoTrackShadow mShadow;
  int mStep = 0;
};

#endif  // EXAMPLES_DEMO_CONTROLLER_DEMO_TRACK_SHADOW_H
