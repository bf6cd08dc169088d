/*
 * Dispatches each logical-device info event of one controller-side function to a virtual callback
 * chosen by the event's reason, and supplies the default bodies of those callbacks. callbackOf
 * maps a reason to a member pointer, and processEvent calls it through this, so a derived class's
 * override runs in place of the default. The handler registers itself with its function in the
 * constructor and removes itself in the destructor. The defaults come from two macros: one ends
 * the process through doFatalError, the other writes a warning to the trace scope and returns.
 */
#include "fbkit/controller/log_func_handler.h"

#include <cstdio>

#include "fbkit/controller/log_func_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
// The file name the fatal errors of unhandled callbacks report.
constexpr const char* kFile = "CZvLogFuncHandler";
// Size of the buffer for the unexpected-reason text; snprintf cuts a longer text and still ends it
// with a terminator.
constexpr size_t kMaxReasonText = 256;
// Shared by the traced defaults and by the Abort time-out warning in processEvent.
const CZvTraceScopeDef kTraceUnhandled("framework_comm_most_CZvLogFuncHandler", "unhandled");

using Callback = void (CZvLogFuncHandler::*)(const CZvLogDevInfoEvent&);

// The callback of each reason; null where a reason has none.
Callback callbackOf(uint32_t reason) {
  using R = CZvLogDevInfoData;
  // Each case returns a pointer to a virtual member, so a call through an object reaches the most
  // derived override, not only the defaults below.
  switch (reason) {
    case R::REASON_ERRORACK:
      return &CZvLogFuncHandler::onErrorAck;
    case R::REASON_STATUS:
      return &CZvLogFuncHandler::onStatus;
    case R::REASON_RESULTACK:
      return &CZvLogFuncHandler::onResultAck;
    case R::REASON_INTERFACE:
      return &CZvLogFuncHandler::onInterface;
    case R::REASON_ERROR:
      return &CZvLogFuncHandler::onError;
    case R::REASON_PROCESSINGACK:
      return &CZvLogFuncHandler::onProcessingAck;
    case R::REASON_PROCESSING:
      return &CZvLogFuncHandler::onProcessing;
    case R::REASON_RESULT:
      return &CZvLogFuncHandler::onResult;
    case R::REASON_METHOD_TIMEOUT:
      return &CZvLogFuncHandler::onMethodTimeout;
    case R::REASON_NOTIFICATION_TIMEOUT:
      return &CZvLogFuncHandler::onNotificationTimeout;
    case R::REASON_STATUS_TIMEOUT:
      return &CZvLogFuncHandler::onStatusTimeout;
    case R::REASON_ERROR_INTERNAL:
      return &CZvLogFuncHandler::onErrorInternal;
    case R::REASON_DYNARRAY_INS:
      return &CZvLogFuncHandler::onDynamicArrayInsert;
    case R::REASON_DYNARRAY_DEL:
      return &CZvLogFuncHandler::onDynamicArrayDelete;
    case R::REASON_ARRAYWINDOW_CREATE:
      return &CZvLogFuncHandler::onArrayWindowCreate;
    case R::REASON_ARRAYWINDOW_DESTROY:
      return &CZvLogFuncHandler::onArrayWindowDestroy;
    case R::REASON_ARRAYWINDOW_MOVE:
      return &CZvLogFuncHandler::onArrayWindowMove;
    case R::REASON_ERROR_TRANSMISSION_CONTROL:
      return &CZvLogFuncHandler::onErrorTransmissionControl;
    case R::REASON_ARRAYWINDOW_SEARCH:
      return &CZvLogFuncHandler::onArrayWindowSearch;
    case R::REASON_GET_TIMEOUT:
      return &CZvLogFuncHandler::onGetTimeout;
    // Reasons with no callback end here, REASON_ABORT_TIMEOUT among them; processEvent decides
    // what happens to them.
    default:
      return nullptr;
  }
}
}  // namespace

// Keeps a reference to the function and joins the function's observers, so the function has to
// outlive the handler.
CZvLogFuncHandler::CZvLogFuncHandler(CZvLogFuncBase& function, CZvMOSTAdapter& adapter)
    : IZvLogDevInfoConsumer(adapter), mFunction(function) {
  mFunction.addObserver(this);
}

// Undoes the registration of the constructor through mFunction, which is why the function must
// still exist at this point.
CZvLogFuncHandler::~CZvLogFuncHandler() { mFunction.deleteObserver(this); }

void CZvLogFuncHandler::processEvent(const CZvLogDevInfoEvent& event) {
  const uint32_t reason = event.getData().reason;
  // The null check separates reasons that have a callback from the rest; a found callback is the
  // whole handling.
  if (Callback callback = callbackOf(reason)) {
    (this->*callback)(event);
    return;
  }
  if (reason == CZvLogDevInfoData::REASON_ABORT_TIMEOUT) {
    // No callback of its own; a peer that never answers an Abort is no
    // reason to end the process.
    CZvTraceScope(kTraceUnhandled)
        .sendFormattedWarning("abort timed out: FBlock 0x%04x, function 0x%x",
                              static_cast<unsigned>(event.getData().fblockKey),
                              static_cast<unsigned>(event.getData().functionID));
    return;
  }
  // Any other reason is fatal: for a reason of 99 the text ends in "unexpected reason: 99" and a
  // newline, and it is reported with this line and kFile.
  char text[kMaxReasonText];
  std::snprintf(text, sizeof text, "CZvLogFuncHandler::processEvent: unexpected reason: %d\n",
                static_cast<int>(reason));
  doFatalError(__LINE__, kFile, text);
}

// Each expansion defines one default callback; __LINE__ inside it gives the line where the macro
// is used, so every default reports its own line with kFile.
#define ZV_UNHANDLED(callback, text)                            \
  void CZvLogFuncHandler::callback(const CZvLogDevInfoEvent&) { \
    doFatalError(__LINE__, kFile, text);                        \
  }

// Time-outs, failed transmissions and internal errors from what a peer sent
// can happen whatever the application did: without a callback of its own the
// application hears of them in the trace and goes on.
#define ZV_TRACED(callback, text)                                                  \
  void CZvLogFuncHandler::callback(const CZvLogDevInfoEvent& event) {              \
    const CZvLogDevInfoData& data = event.getData();                               \
    CZvTraceScope(kTraceUnhandled)                                                 \
        .sendFormattedWarning("%s: reason %u, FBlock 0x%04x, function 0x%x", text, \
                              static_cast<unsigned>(data.reason),                  \
                              static_cast<unsigned>(data.fblockKey),               \
                              static_cast<unsigned>(data.functionID));             \
  }

// Whether each default is fatal or traced is fixed here, one line per callback; moving a callback
// to the other macro changes whether the process survives an unanswered event of that reason.
ZV_UNHANDLED(onErrorAck, "CZvLogFuncHandler::onErrorAck not overridden")
ZV_UNHANDLED(onStatus, "CZvLogFuncHandler::onStatus not overridden")
ZV_UNHANDLED(onResultAck, "CZvLogFuncHandler::onResultAck not overridden")
ZV_UNHANDLED(onInterface, "CZvLogFuncHandler::onInterface not overridden")
ZV_UNHANDLED(onError, "CZvLogFuncHandler::onError not overridden")
ZV_TRACED(onProcessingAck, "CZvLogFuncHandler::onProcessingAck not overridden")
ZV_TRACED(onProcessing, "CZvLogFuncHandler::onProcessing not overridden")
ZV_UNHANDLED(onResult, "CZvLogFuncHandler::onResult not overridden")
ZV_TRACED(onMethodTimeout, "CZvLogFuncHandler::onMethodTimeout not overridden")
ZV_TRACED(onNotificationTimeout, "CZvLogFuncHandler::onNotificationTimeout not overridden")
ZV_TRACED(onStatusTimeout, "CZvLogFuncHandler::onStatusTimeout not overridden")
ZV_TRACED(onGetTimeout, "CZvLogFuncHandler::onGetTimeout not overridden")
ZV_TRACED(onErrorInternal, "CZvLogFuncHandler::onErrorInternal not overridden")
ZV_UNHANDLED(onDynamicArrayInsert, "CZvLogFuncHandler::onDynamicArrayInsert not overridden")
ZV_UNHANDLED(onDynamicArrayDelete, "CZvLogFuncHandler::onDynamicArrayDelete not overridden")
// The array-window texts name the callbacks window-verb.
ZV_UNHANDLED(onArrayWindowCreate, "CZvLogFuncHandler::onCreateArrayWindow not overridden")
ZV_UNHANDLED(onArrayWindowDestroy, "CZvLogFuncHandler::onDestroyArrayWindow not overridden")
ZV_UNHANDLED(onArrayWindowMove, "CZvLogFuncHandler::onMoveArrayWindow not overridden")
ZV_TRACED(onErrorTransmissionControl,
          "CZvLogFuncHandler::onErrorTransmissionControl not overridden")
ZV_UNHANDLED(onArrayWindowSearch, "CZvLogFuncHandler::onSearchArrayWindow not overridden")

#undef ZV_TRACED
#undef ZV_UNHANDLED
