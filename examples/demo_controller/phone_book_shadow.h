// The controller's side of the demo FBlock's phone book (map 0x300): a
// shadow of the map with the MapIns and MapDel shadows, and a short script
// that, once the FBlock is connected and its phone book has arrived, adds an
// entry, removes one and renames one, printing the shadow after each change.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_CONTROLLER_PHONE_BOOK_SHADOW_H
#define EXAMPLES_DEMO_CONTROLLER_PHONE_BOOK_SHADOW_H

#include <cstdint>

#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/collections/log_func_prop_map.h"
#include "fbkit/controller/log_dev_info_event.h"

class CZvLogDevBase;

class CPhoneBookShadow : public CZvLogFuncPropMap {
 public:
  static constexpr uint16_t kFktID = 0x300;
  static constexpr uint32_t kMaxNameLength = 32;

  CPhoneBookShadow();
  tRecord createNewRecord(uint16_t tag) override;
  void print(const char* why) const;
};

class CPhoneBookScript : public IZvLogDevInfoConsumer {
 public:
  // Enters the shadows into device and listens to it.
  CPhoneBookScript(CZvMOSTAdapter& adapter, CZvLogDevBase& device);
  ~CPhoneBookScript() override;
  void processEvent(const CZvLogDevInfoEvent& event) override;

 private:
  // The next change of the script, once the last one has been seen.
  void next();

  CZvLogDevBase& mDevice;
  CPhoneBookShadow mShadow;
  CZvLogFuncMapIns mMapIns;
  CZvLogFuncMapDel mMapDel;
  int mStep = 0;
  bool mChangeSeen = false;
  uint16_t mSession = CZvLogFuncPropMap::kNoHandle;
};

#endif  // EXAMPLES_DEMO_CONTROLLER_PHONE_BOOK_SHADOW_H
