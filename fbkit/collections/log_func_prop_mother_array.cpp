/*
 * Manages, on the controller side, the views of a remote mother array. Application requests
 * (addView, deleteView, moveView, searchView) go to the logical device's array window method
 * shadows found by methodOf, and those shadows call back createArrayWindow, destroyArrayWindow,
 * moveArrayWindow and searchArrayWindow with the answers. createArrayWindow has the derived class
 * make the window shadow, keeps it in mViews under the view ID and registers it with the logical
 * device. removeView unregisters and deletes it on a destroy answer, on reset, in the destructor
 * and when a stale view is replaced. Each answer raises a logical device info event carrying the
 * view ID.
 */
#include "fbkit/collections/log_func_prop_mother_array.h"

#include <utility>

#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/log_func_array_window_methods.h"
#include "fbkit/collections/log_func_prop_array_window.h"
#include "fbkit/controller/log_dev_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Class name shared by the trace scopes below.
constexpr const char* kClass = "framework_comm_most_CZvLogFuncPropMotherArray";
const CZvTraceScopeDef kTraceView(kClass, "view");
const CZvTraceScopeDef kTraceWindow(kClass, "destroyArrayWindow");
// Where a missing logical device or window shadow has always been reported.
constexpr int kCreateAssertLine = 68;
constexpr int kDestroyAssertLine = 108;
constexpr int kNoLogDevAssertLine = 190;
constexpr int kNoMethodAssertLine = 194;

}  // namespace

CZvLogFuncPropMotherArray::CZvLogFuncPropMotherArray(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncProperty(config) {}

CZvLogFuncPropMotherArray::~CZvLogFuncPropMotherArray() {
  // Requests may still be on their way; their answers must not reach this
  // shadow. The methods are only looked for, never made, here.
  if (mLogDev != nullptr) {
    // Each getter is paired with the function ID to look under when the device names no shadow for
    // that method.
    const std::pair<CZvLogFuncBase* (CZvLogDevBase::*)(), uint16_t> methods[] = {
        {&CZvLogDevBase::getCreateArrayWindowPtr, ZvArrayWindow::kFktIDCreate},
        {&CZvLogDevBase::getDestroyArrayWindowPtr, ZvArrayWindow::kFktIDDestroy},
        {&CZvLogDevBase::getMoveArrayWindowPtr, ZvArrayWindow::kFktIDMove},
        {&CZvLogDevBase::getSearchArrayWindowPtr, ZvArrayWindow::kFktIDSearch},
    };
    for (const auto& m : methods) {
      CZvLogFuncBase* method = (mLogDev->*m.first)();
      if (method == nullptr) method = mLogDev->findFunction(m.second);
      // The cast passes over a missing function and any function that is not a window method
      // shadow, so only those shadows are told to forget this mother.
      if (auto* typed = dynamic_cast<CZvLogFuncArrayWindowMethod*>(method))
        typed->forgetMother(this);
    }
  }
  while (!mViews.empty()) removeView(mViews.begin());
}

// The logical device's method shadow: the one it names, else the one it
// holds (or makes) under the method's function ID.
template <typename Method>
Method* CZvLogFuncPropMotherArray::methodOf(CZvLogFuncBase* (CZvLogDevBase::*named)(),
                                            uint16_t fktID) const {
  // Reported through an assert and answered with null, so every caller must check the result.
  if (mLogDev == nullptr) {
    doCheapAssert(kNoLogDevAssertLine, "CZvLogFuncPropMotherArray");
    return nullptr;
  }
  CZvLogFuncBase* method = (mLogDev->*named)();
  if (method == nullptr) method = mLogDev->getFunction(fktID);
  // Null when the function under fktID is not of the requested method type, which is reported the
  // same way as a missing one.
  auto* typed = dynamic_cast<Method*>(method);
  if (typed == nullptr) doCheapAssert(kNoMethodAssertLine, "CZvLogFuncPropMotherArray");
  return typed;
}

CZvLogFuncPropMotherArray::tSession* CZvLogFuncPropMotherArray::findView(uint16_t viewID) {
  auto it = mViews.find(viewID);
  return it == mViews.end() ? nullptr : &it->second;
}

std::map<uint16_t, CZvLogFuncPropMotherArray::tSession>::iterator
CZvLogFuncPropMotherArray::findWindow(uint16_t windowFktID) {
  // Views are keyed by view ID, so finding one by window function ID takes a linear scan; end()
  // when no view has it.
  for (auto it = mViews.begin(); it != mViews.end(); ++it) {
    if (it->second.windowFktID == windowFktID) return it;
  }
  return mViews.end();
}

void CZvLogFuncPropMotherArray::removeView(std::map<uint16_t, tSession>::iterator it) {
  // The pointer is taken first because erasing the entry destroys the tSession that holds it.
  CZvLogFuncPropArrayWindow* window = it->second.window;
  mViews.erase(it);
  if (window == nullptr) return;
  // The window is unregistered before it is deleted, so the device keeps no pointer to a freed
  // shadow; a window without a logical device is only deleted.
  if (CZvLogDevBase* logDev = window->getLogDev()) logDev->removeFunction(window);
  delete window;
}

void CZvLogFuncPropMotherArray::raise(uint32_t reason, uint16_t viewID) {
  sendLogDevInfoEvents(makeEventData(reason, viewID));
}

// ---- the application's requests ------------------------------------------------------------

uint16_t CZvLogFuncPropMotherArray::addView(uint16_t tag, uint8_t windowSize) {
  auto* method = methodOf<CZvLogFuncCreateArrayWindow>(&CZvLogDevBase::getCreateArrayWindowPtr,
                                                       ZvArrayWindow::kFktIDCreate);
  if (method == nullptr) return kNoView;
  // The result of create is passed on unchanged as the view ID.
  return method->create(this, tag, windowSize);
}

bool CZvLogFuncPropMotherArray::deleteView(uint16_t viewID) {
  const CZvTraceScope trace(kTraceView);
  tSession* view = findView(viewID);
  if (view == nullptr) {
    trace.sendFormattedError("function: 0x%x array window session: 0x%x not available", mFunctionID,
                             viewID);
    return false;
  }
  // Set before the request goes out, so cleanup will not send a second DestroyArrayWindow for this
  // view; it stays set when sending fails.
  view->deleting = true;
  auto* method = methodOf<CZvLogFuncDestroyArrayWindow>(&CZvLogDevBase::getDestroyArrayWindowPtr,
                                                        ZvArrayWindow::kFktIDDestroy);
  if (method == nullptr ||
      method->destroy(this, view->windowFktID) == CZvLogFuncMethod::kNoHandle) {
    trace.sendError("couldn't destroy array window");
    return false;
  }
  return true;
}

bool CZvLogFuncPropMotherArray::moveView(uint16_t viewID, uint8_t mode, uint16_t tag,
                                         uint16_t number, uint8_t opType) {
  const tSession* view = findView(viewID);
  if (view == nullptr) {
    CZvTraceScope(kTraceView)
        .sendFormattedError("function: 0x%x array window session: 0x%x not available", mFunctionID,
                            viewID);
    return false;
  }
  auto* method = methodOf<CZvLogFuncMoveArrayWindow>(&CZvLogDevBase::getMoveArrayWindowPtr,
                                                     ZvArrayWindow::kFktIDMove);
  // tag, mode and number go to the method shadow in that order, unlike the order of this method's
  // parameters.
  return method != nullptr && method->move(this, view->windowFktID, tag, mode, number, opType) !=
                                  CZvLogFuncMethod::kNoHandle;
}

bool CZvLogFuncPropMotherArray::searchView(uint16_t viewID, uint8_t posY, const CZvString& text) {
  const tSession* view = findView(viewID);
  if (view == nullptr) {
    CZvTraceScope(kTraceView)
        .sendFormattedError("function: 0x%x array window session: 0x%x not available", mFunctionID,
                            viewID);
    return false;
  }
  auto* method = methodOf<CZvLogFuncSearchArrayWindow>(&CZvLogDevBase::getSearchArrayWindowPtr,
                                                       ZvArrayWindow::kFktIDSearch);
  return method != nullptr &&
         method->search(this, view->windowFktID, posY, text) != CZvLogFuncMethod::kNoHandle;
}

void CZvLogFuncPropMotherArray::cleanup() {
  // Walks a snapshot of the view IDs and looks each one up again, so no map iterator is held while
  // requests are sent.
  for (uint16_t viewID : getViews()) {
    const tSession* view = findView(viewID);
    if (view != nullptr && !view->deleting) deleteView(viewID);
  }
}

std::vector<uint16_t> CZvLogFuncPropMotherArray::getViews() const {
  std::vector<uint16_t> views;
  for (const auto& entry : mViews) views.push_back(entry.first);
  return views;
}

const CZvLogFuncPropMotherArray::tSession* CZvLogFuncPropMotherArray::getSession(
    uint16_t viewID) const {
  auto it = mViews.find(viewID);
  return it == mViews.end() ? nullptr : &it->second;
}

uint8_t CZvLogFuncPropMotherArray::getViewSize(uint16_t viewID) const {
  const tSession* view = getSession(viewID);
  return view == nullptr ? 0 : view->windowSize;
}

uint16_t CZvLogFuncPropMotherArray::getViewTag(uint16_t viewID) const {
  const tSession* view = getSession(viewID);
  // startingTag is the tag given at creation; moveArrayWindow never updates it.
  return view == nullptr ? 0 : view->startingTag;
}

uint16_t CZvLogFuncPropMotherArray::getViewFuncID(uint16_t viewID) const {
  const tSession* view = getSession(viewID);
  return view == nullptr ? 0 : view->windowFktID;
}

CZvLogFuncPropArrayWindow* CZvLogFuncPropMotherArray::getWindow(uint16_t viewID) const {
  const tSession* view = getSession(viewID);
  return view == nullptr ? nullptr : view->window;
}

const CZvLogFuncPropMotherArray::tSession* CZvLogFuncPropMotherArray::findSession4FuncID(
    uint16_t windowFktID) const {
  for (const auto& entry : mViews) {
    if (entry.second.windowFktID == windowFktID) return &entry.second;
  }
  return nullptr;
}

// ---- the answers ----------------------------------------------------------------------------

void CZvLogFuncPropMotherArray::createArrayWindow(uint16_t viewID, uint16_t windowFktID,
                                                  uint16_t tag, uint8_t windowSize) {
  // Without a logical device no window shadow is made, and the missing shadow is reported the same
  // way as a failed creation.
  CZvLogFuncPropArrayWindow* window =
      mLogDev != nullptr ? createArrayWindowFunction(windowFktID) : nullptr;
  if (window == nullptr) {
    doCheapAssert(kCreateAssertLine, "CZvLogFuncPropMotherArray");
    return;
  }
  // The FBlock hands a window function ID out again only after that window
  // is gone, and a view ID is a sender handle that may come round again: a
  // view still kept under either is stale and must not keep a second shadow
  // of the same window registered.
  auto stale = mViews.find(viewID);
  // Cleared before the new shadow is registered, so removeView's unregistering cannot hit the new
  // window under the same function ID.
  if (stale != mViews.end()) removeView(stale);
  stale = findWindow(windowFktID);
  if (stale != mViews.end()) removeView(stale);

  // The function ID is set before addFunction, so the device registers the shadow under the
  // window's ID and the window's Status reaches it.
  window->setFunctionID(windowFktID);
  window->setMotherArray(this);
  // After the stale removals this creates a fresh entry, so every field is set explicitly.
  tSession& view = mViews[viewID];
  view.viewID = viewID;
  view.window = window;
  view.windowFktID = windowFktID;
  view.startingTag = tag;
  view.windowSize = windowSize;
  view.deleting = false;
  mLogDev->addFunction(window);
  window->iArray();
  // The event goes out only once the window is registered, so the application can use the view as
  // soon as it is told.
  raise(CZvLogDevInfoData::REASON_ARRAYWINDOW_CREATE, viewID);
}

void CZvLogFuncPropMotherArray::destroyArrayWindow(uint16_t windowFktID) {
  if (mLogDev == nullptr) {
    doCheapAssert(kDestroyAssertLine, "CZvLogFuncPropMotherArray");
    return;
  }
  auto it = findWindow(windowFktID);
  if (it == mViews.end()) {
    CZvTraceScope(kTraceWindow)
        .sendFormattedError("function: 0x%x array window session not available for function : 0x%x",
                            mFunctionID, windowFktID);
    return;
  }
  // Copied out because removeView erases the entry that holds it.
  const uint16_t viewID = it->first;
  removeView(it);
  raise(CZvLogDevInfoData::REASON_ARRAYWINDOW_DESTROY, viewID);
}

// Mode, tag and number are ignored; the view's stored fields stay as they were.
void CZvLogFuncPropMotherArray::moveArrayWindow(uint16_t windowFktID, uint8_t, uint16_t, uint16_t) {
  // Where the window went arrives with its next Status.
  auto it = findWindow(windowFktID);
  if (it != mViews.end()) raise(CZvLogDevInfoData::REASON_ARRAYWINDOW_MOVE, it->first);
}

void CZvLogFuncPropMotherArray::searchArrayWindow(uint16_t windowFktID) {
  auto it = findWindow(windowFktID);
  if (it != mViews.end()) raise(CZvLogDevInfoData::REASON_ARRAYWINDOW_SEARCH, it->first);
}

// ---- the property ---------------------------------------------------------------------------

void CZvLogFuncPropMotherArray::reset() {
  // The views are dropped after the base reset; each window shadow is unregistered and deleted
  // without any DestroyArrayWindow being sent.
  CZvLogFuncProperty::reset();
  while (!mViews.empty()) removeView(mViews.begin());
}

void CZvLogFuncPropMotherArray::handleError(uint32_t reason, uint8_t code,
                                            const CZvByteStream& info) {
  // Clearing first lets the base class report this error even when an earlier one is still
  // recorded.
  clearErrorSet();
  CZvLogFuncProperty::handleError(reason, code, info);
}

void CZvLogFuncPropMotherArray::handleError(uint32_t reason, uint8_t code, uint8_t info) {
  // Same as the stream overload, for an error whose info is a single byte.
  clearErrorSet();
  CZvLogFuncProperty::handleError(reason, code, info);
}
