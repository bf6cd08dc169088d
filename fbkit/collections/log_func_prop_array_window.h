// CZvLogFuncPropArrayWindow: the controller's shadow of one array window,
// a property with a function ID of its own that shows consecutive records
// of a remote mother array. It is a dynamic array shadow whose lines are
// the records the window shows: every complete window Status replaces them
// (a window shows a moving part of the array, so lines it no longer shows
// go), and every Status also tells the size of the whole array and where
// the window starts in it. Records are inserted and deleted through the
// mother array's function ID.
//
// A window shadow is made and owned by its CZvLogFuncPropMotherArray and
// belongs, like it, to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_PROP_ARRAY_WINDOW_H
#define FBKIT_COLLECTIONS_LOG_FUNC_PROP_ARRAY_WINDOW_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/log_func_prop_dyn_array.h"

class CZvLogFuncPropMotherArray;

class ZV_FBKIT_API CZvLogFuncPropArrayWindow : public CZvLogFuncPropDynamicArrayOfRecord {
 public:
  // Tag, PosY, ArraySize and WindowStart in front of a window Status.
  static constexpr uint32_t kStatusHeaderSize = 7;

  explicit CZvLogFuncPropArrayWindow(const CZvLogFuncBaseConfig& config);

  void readSTATUSMessage(const CZvByteStream& payload) override;
  bool addTagLine(int32_t pos, uint16_t tag) override;
  bool sendDynArrayIns() override;
  bool sendDynArrayDel() override;

  uint16_t getArraySize() const { return mArraySize; }
  uint16_t getWindowStart() const { return mWindowStart; }
  CZvLogFuncPropMotherArray* getMotherArray() const { return mMother; }
  void setMotherArray(CZvLogFuncPropMotherArray* mother) { mMother = mother; }

 protected:
  bool completeStatusReplaces(bool) const override { return true; }
  const char* tagReadErrorText() const override { return "couldn't read tag"; }
  const char* paramReadErrorText() const override { return "couldn't read param: %d"; }

  uint16_t mArraySize = 0;
  uint16_t mWindowStart = 0;
  CZvLogFuncPropMotherArray* mMother = nullptr;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_PROP_ARRAY_WINDOW_H
