/*
 * Runs one array window over a remote mother array as a stage machine driven by registry and
 * function events. CMediaLibrary stands for the mother array on the device. For each window the
 * framework opens it builds a CMediaWindow and attaches the script as that window's observer, so
 * window Status events and library events arrive at the same processEvent. A connection creates
 * the view. Each later window Status moves the stage from CREATED to MOVED to SEARCHED and sends
 * the next request. The destroy confirmation sets exit code 0 and quits the loop, while fail sets
 * 1 and quits.
 */
#include "examples/media_controller/media_window_script.h"

#include <cstdio>

#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using R = CZvLogDevInfoData;

// All three numbers are passed whatever the format uses; printf ignores the ones a format with
// fewer %u does not consume.
void say(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
  std::printf("media_controller: ");
  std::printf(format, a, b, c);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

// Two elements per record, so each record of the window data is read as a tag followed by a title.
CMediaWindow::CMediaWindow() : CZvLogFuncPropArrayWindow(CZvLogFuncBaseConfig()) {
  mElementsPerRecord = ZvMediaRecord::kElements;
}

// An empty record that the framework fills from received window data: the tag as a number, then
// the title as a string of up to 64 characters.
tZvRecord CMediaWindow::createNewRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaString(CZvString(), ZvMediaRecord::kMaxTitle, true)};
}

// Stops one short of the tag count because the last entry is the end line, which has no title to
// print; the title is element 1 of each record, and a missing one prints as empty.
void CMediaWindow::print() const {
  const std::vector<uint16_t>& tags = getTags();
  for (size_t i = 0; i + 1 < tags.size(); ++i) {
    CZvParameterBase* title = getParamByIndex(static_cast<int32_t>(i), 1);
    std::printf("media_controller:   tag 0x%04X: %s\n", tags[i],
                title == nullptr ? "" : title->getValueString().c_str());
  }
  std::fflush(stdout);
}

CMediaLibrary::CMediaLibrary(uint16_t fktID, IZvLogDevInfoConsumer* windowListener)
    : CZvLogFuncPropMotherArray(CZvLogFuncBaseConfig()), mWindowListener(windowListener) {
  setFunctionID(fktID);
}

// The window function ID is not used; every window gets the same listener, which is how its Status
// reaches the script.
CZvLogFuncPropArrayWindow* CMediaLibrary::createArrayWindowFunction(uint16_t) {
  auto* window = new CMediaWindow();
  window->addObserver(mWindowListener);
  return window;
}

// The script observes the library for request results and errors, and registers as base listener
// for connect and disconnect; mLibrary receives this as its window listener.
CMediaWindowScript::CMediaWindowScript(CZvMOSTAdapter& adapter, CZvLogDevBase& device,
                                       uint16_t motherFktID, const CZvString& search)
    : IZvLogDevInfoConsumer(adapter), mLibrary(motherFktID, this), mSearch(search) {
  mLibrary.addObserver(this);
  device.addFunction(&mLibrary);
  device.registerBaseListener(this);
}

// Code 0 marks a request the library refused to send, as opposed to an error code reported by the
// FBlock.
void CMediaWindowScript::fail(const char* what, unsigned code) {
  std::printf("media_controller: %s failed, error 0x%02X\n", what, code);
  std::fflush(stdout);
  mExitCode = 1;
  CZvEventLoop::current().quit();
}

// The stage changes before deleteView so that any Status still arriving falls into the default
// branch and starts nothing.
void CMediaWindowScript::destroy() {
  mStage = DESTROYING;
  if (!mLibrary.deleteView(mView)) fail("DestroyArrayWindow", 0);
}

void CMediaWindowScript::onWindowStatus() {
  // Null when the view is gone, for example after destroy; such a Status is ignored.
  CMediaWindow* window = static_cast<CMediaWindow*>(mLibrary.getWindow(mView));
  if (window == nullptr) return;
  // The dynamic size counts the end line, so a Status reporting 11 prints "10 records".
  say("window Status: array size %u, window start %u, %u records", window->getArraySize(),
      window->getWindowStart(), window->getActualDynArraySize() - 1u);
  window->print();
  switch (mStage) {
    case CREATED:
      mStage = MOVED;
      // Moves by 5, so a window starting at 0 reports start 5 in its next Status.
      say("moving the window forward by %u", ZvMediaRecord::kMoveBy);
      if (!mLibrary.moveView(mView, ZvArrayWindow::kMoveForward, 0, ZvMediaRecord::kMoveBy,
                             ZvMOSTTypes::OPTYPE_STARTRESULTACK)) {
        fail("MoveArrayWindow", 0);
      }
      break;
    case MOVED:
      // The stage advances before the request so the Status that follows the search leads to
      // destroy.
      mStage = SEARCHED;
      std::printf("media_controller: searching for \"%s\"\n", mSearch.c_str());
      std::fflush(stdout);
      if (!mLibrary.searchView(mView, ZvMediaRecord::kTitlePosY, mSearch))
        fail("SearchArrayWindow", 0);
      break;
    case SEARCHED:
      destroy();
      break;
    default:
      break;
  }
}

void CMediaWindowScript::processEvent(const CZvLogDevInfoEvent& event) {
  const CZvLogDevInfoData& data = event.getData();
  switch (data.reason) {
    case R::REASON_LOGDEV_CONNECTED:
      // Only the first connection creates a view; a reconnection while a view exists does nothing.
      if (mStage != WAITING || mView != CZvLogFuncPropMotherArray::kNoView) break;
      say("library FBlock %04X connected; creating a window of %u records", data.fblockKey,
          ZvMediaRecord::kWindowSize);
      mView = mLibrary.addView(0, ZvMediaRecord::kWindowSize);
      if (mView == CZvLogFuncPropMotherArray::kNoView) fail("CreateArrayWindow", 0);
      break;
    case R::REASON_LOGDEV_DISCONNECTED:
      // A disconnect before any window exists just keeps waiting; once the walk has started it
      // ends the run.
      if (mStage != WAITING) fail("the library FBlock went away;", 0);
      break;
    case R::REASON_ARRAYWINDOW_CREATE:
      mStage = CREATED;
      say("window 0x%03X created (view 0x%04X)", mLibrary.getViewFuncID(mView), mView);
      break;
    case R::REASON_ARRAYWINDOW_MOVE:
      say("window moved");
      break;
    case R::REASON_ARRAYWINDOW_SEARCH:
      say("search found a match");
      break;
    case R::REASON_ARRAYWINDOW_DESTROY:
      say("window destroyed");
      mExitCode = 0;
      CZvEventLoop::current().quit();
      break;
    case R::REASON_STATUS:
      // Status of the mother array's own function ID is skipped; only window Status drives the
      // stages.
      if (data.functionID != mLibrary.getFunctionID()) onWindowStatus();
      break;
    case R::REASON_ERROR:
    case R::REASON_ERROR_INTERNAL:
      // While searching, PARAMETER_NOT_AVAILABLE on the library function means no title matched;
      // the walk still completes with destroy and exit code 0.
      if (mStage == SEARCHED && data.functionID == mLibrary.getFunctionID() &&
          mLibrary.getErrorCode() == ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE) {
        say("search found no match");
        destroy();
        break;
      }
      // Only errors on the library function carry the library's error code; window errors report
      // 0.
      fail(data.functionID == mLibrary.getFunctionID() ? "a window request" : "a window Status",
           data.functionID == mLibrary.getFunctionID() ? mLibrary.getErrorCode() : 0);
      break;
    default:
      break;
  }
}
