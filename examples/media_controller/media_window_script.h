// The window walk of media_controller: once the media library FBlock is
// connected, it creates a window of 10 records over the library's mother
// array, prints each Status the window gets, moves the window forward,
// searches it for a title, destroys it and then ends the event loop.
//
// A record of the library is its tag and its title (a string).
//
// Everything here belongs to the thread of the client's event loop.
#ifndef EXAMPLES_MEDIA_CONTROLLER_MEDIA_WINDOW_SCRIPT_H
#define EXAMPLES_MEDIA_CONTROLLER_MEDIA_WINDOW_SCRIPT_H

#include <cstdint>

#include "fbkit/collections/log_func_prop_array_window.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "platform/basalt/zv_string.h"

namespace ZvMediaRecord {
// Tag and title.
constexpr uint8_t kElements = 2;
constexpr uint8_t kTitlePosY = 2;
constexpr uint32_t kMaxTitle = 64;
constexpr uint8_t kWindowSize = 10;
// How far the window is moved forward.
constexpr uint16_t kMoveBy = 5;
}  // namespace ZvMediaRecord

class CMediaWindow : public CZvLogFuncPropArrayWindow {
 public:
  CMediaWindow();
  tZvRecord createNewRecord(uint16_t tag) override;
  // "tag 0x0003: title" for every line but the end line.
  void print() const;
};

class CMediaLibrary : public CZvLogFuncPropMotherArray {
 public:
  CMediaLibrary(uint16_t fktID, IZvLogDevInfoConsumer* windowListener);

 protected:
  CZvLogFuncPropArrayWindow* createArrayWindowFunction(uint16_t windowFktID) override;

 private:
  IZvLogDevInfoConsumer* mWindowListener;
};

class CMediaWindowScript : public IZvLogDevInfoConsumer {
 public:
  CMediaWindowScript(CZvMOSTAdapter& adapter, CZvLogDevBase& device, uint16_t motherFktID,
                     const CZvString& search);
  CMediaLibrary& library() { return mLibrary; }
  void processEvent(const CZvLogDevInfoEvent& event) override;
  // 0 when every step worked.
  int exitCode() const { return mExitCode; }

 private:
  enum eStage { WAITING, CREATED, MOVED, SEARCHED, DESTROYING };
  void onWindowStatus();
  void fail(const char* what, unsigned code);
  void destroy();

  CMediaLibrary mLibrary;
  CZvString mSearch;
  eStage mStage = WAITING;
  uint16_t mView = CZvLogFuncPropMotherArray::kNoView;
  int mExitCode = 1;
};

#endif  // EXAMPLES_MEDIA_CONTROLLER_MEDIA_WINDOW_SCRIPT_H
