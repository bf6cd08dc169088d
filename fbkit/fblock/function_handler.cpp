/*
 * Turns each event of one observed function into a single virtual callback chosen by the event's
 * reason. The constructor registers the handler as an observer of the function and the destructor
 * removes it, so events reach processEvent only while the handler exists. By default, command and
 * notification callbacks end the process through doFatalError with a fixed text. Error callbacks,
 * and an open session with the same sender handle, only write a trace warning and return. A reason
 * that the switch does not list is fatal as well.
 */
#include "fbkit/fblock/function_handler.h"

#include <cstdio>

#include "fbkit/fblock/function_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// File name passed with __LINE__ to doFatalError to locate the failure.
constexpr const char* kFile = "CZvFunctionHandler";
const CZvTraceScopeDef kTraceUnhandled("framework_comm_most_CZvFunctionHandler", "unhandled");

// A peer or the network can raise this event whatever the application
// declared (an undeliverable report, a malformed request, a session a net-off
// took away): without a callback of its own the application hears of it in
// the trace and goes on.
void traceUnhandled(const char* what, const CZvDeviceInfoEvent& event) {
  // Casts match the format: reason, function ID and routing address as unsigned, and the session
  // widened to unsigned long long for %llx.
  const CZvDeviceInfoData& data = event.getData();
  CZvTraceScope(kTraceUnhandled)
      .sendFormattedWarning("%s: reason %u, function 0x%x, routing 0x%x, session 0x%llx", what,
                            static_cast<unsigned>(data.reason),
                            static_cast<unsigned>(data.functionID),
                            static_cast<unsigned>(data.routingAddress),
                            static_cast<unsigned long long>(data.session));
}

}  // namespace

// The adapter goes to the consumer base; registering as observer is what routes the function's
// events to processEvent.
CZvFunctionHandler::CZvFunctionHandler(CZvFunctionBase& function, CZvMOSTAdapter& adapter)
    : IZvDeviceInfoConsumer(adapter), mFunction(function) {
  mFunction.addObserver(this);
}

// Removing the observer keeps the function from calling into a destroyed handler.
CZvFunctionHandler::~CZvFunctionHandler() { mFunction.deleteObserver(this); }

// Every listed case returns, so only reasons absent from the switch reach the fatal path below.
void CZvFunctionHandler::processEvent(const CZvDeviceInfoEvent& event) {
  switch (event.getData().reason) {
    case CZvDeviceInfoData::REASON_SET:
      onSet(event);
      return;
    case CZvDeviceInfoData::REASON_GET:
      onGet(event);
      return;
    case CZvDeviceInfoData::REASON_SETGET:
      onSetGet(event);
      return;
    case CZvDeviceInfoData::REASON_INCREMENT:
      onIncrement(event);
      return;
    case CZvDeviceInfoData::REASON_DECREMENT:
      onDecrement(event);
      return;
    case CZvDeviceInfoData::REASON_GETINTERFACE:
      onGetInterface(event);
      return;
    case CZvDeviceInfoData::REASON_START:
      onStart(event);
      return;
    case CZvDeviceInfoData::REASON_ABORT:
      onAbort(event);
      return;
    case CZvDeviceInfoData::REASON_STARTRESULT:
      onStartResult(event);
      return;
    case CZvDeviceInfoData::REASON_STARTRESULTACK:
      onStartResultAck(event);
      return;
    case CZvDeviceInfoData::REASON_ABORTACK:
      onAbortAck(event);
      return;
    case CZvDeviceInfoData::REASON_STARTACK:
      onStartAck(event);
      return;
    case CZvDeviceInfoData::REASON_ERROR_INTERNAL:
      onErrorInternal(event);
      return;
    case CZvDeviceInfoData::REASON_ERROR_AUTOSTATUS:
      onErrorAutoStatus(event);
      return;
    case CZvDeviceInfoData::REASON_SET_NOTIFICATION:
      onSetNotification(event);
      return;
    case CZvDeviceInfoData::REASON_DELETE_NOTIFICATION:
      onDeleteNotification(event);
      return;
    case CZvDeviceInfoData::REASON_DYNARRAY_INS:
      onDynamicArrayInsert(event);
      return;
    case CZvDeviceInfoData::REASON_DYNARRAY_DEL:
      onDynamicArrayDelete(event);
      return;
    case CZvDeviceInfoData::REASON_ERROR_INVALID_SESSION:
      onErrorInvalidSession(event);
      return;
    case CZvDeviceInfoData::REASON_ERROR_TRANSMISSION_CONTROL:
      onErrorTransmissionControl(event);
      return;
    case CZvDeviceInfoData::REASON_CREATE_ARRAYWINDOW:
      onCreateArrayWindow(event);
      return;
    case CZvDeviceInfoData::REASON_DESTROY_ARRAYWINDOW:
      onDestroyArrayWindow(event);
      return;
    case CZvDeviceInfoData::REASON_ERROR_SESSION_EXISTS:
      // A requester's sender handle still open; no callback of its own.
      traceUnhandled("a session with this sender handle is still open", event);
      return;
    // A reason not named above falls through to the fatal report.
    default:
      break;
  }
  // snprintf truncates to the buffer, so the text always fits; reason 99, for example, ends in
  // "unexpected reason: 99".
  char text[256];
  std::snprintf(text, sizeof text, "TZvFuncionHandler::processEvent: unexpected reason: %d\n",
                static_cast<int>(event.getData().reason));
  // Ends the process; a derived class that raises other reasons must override processEvent.
  doFatalError(__LINE__, kFile, text);
}

// Reached only if the application left this command to itself and did not override the callback;
// the other command defaults below behave the same way.
void CZvFunctionHandler::onSet(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onSet not overridden");
}

void CZvFunctionHandler::onGet(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onGet not overridden");
}

void CZvFunctionHandler::onSetGet(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onSetGet not overridden");
}

void CZvFunctionHandler::onIncrement(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onIncrement not overridden");
}

void CZvFunctionHandler::onDecrement(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onDecrement not overridden");
}

void CZvFunctionHandler::onGetInterface(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onGetInterface not overridden");
}

void CZvFunctionHandler::onStart(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onStart not overridden");
}

void CZvFunctionHandler::onAbort(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onAbort not overridden");
}

void CZvFunctionHandler::onStartResult(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onStartResult not overridden");
}

void CZvFunctionHandler::onStartResultAck(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onStartResultAck not overridden");
}

void CZvFunctionHandler::onAbortAck(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onAbortAck not overridden");
}

void CZvFunctionHandler::onStartAck(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onStartAck not overridden");
}

// Error defaults trace a warning with the event's data and return, so the process goes on.
void CZvFunctionHandler::onErrorInternal(const CZvDeviceInfoEvent& event) {
  traceUnhandled("TZvFuncionHandler::onErrorInternal not overridden", event);
}

void CZvFunctionHandler::onErrorAutoStatus(const CZvDeviceInfoEvent& event) {
  traceUnhandled("TZvFuncionHandler::onErrorAutoStatus not overridden", event);
}

// Raised only when the application keeps notifications itself or asked to be told, so an override
// is required.
void CZvFunctionHandler::onSetNotification(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onSetNotification not overridden");
}

void CZvFunctionHandler::onDeleteNotification(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onDeleteNotification not overridden");
}

// Dynamic array and map functions raise insert and delete events; without an override they are
// fatal.
void CZvFunctionHandler::onDynamicArrayInsert(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onDynamicArrayInsert not overridden");
}

void CZvFunctionHandler::onDynamicArrayDelete(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onDynamicArrayDelete not overridden");
}

// Session errors come from a peer or the network, so they are traced rather than fatal.
void CZvFunctionHandler::onErrorInvalidSession(const CZvDeviceInfoEvent& event) {
  traceUnhandled("TZvFuncionHandler::onErrorInvalidSession not overridden", event);
}

void CZvFunctionHandler::onErrorTransmissionControl(const CZvDeviceInfoEvent& event) {
  traceUnhandled("TZvFuncionHandler::onErrorTransmissionControl not overridden", event);
}

// Array window events come only from a mother array; without an override they are fatal.
void CZvFunctionHandler::onCreateArrayWindow(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onCreateArrayWindow not overridden");
}

void CZvFunctionHandler::onDestroyArrayWindow(const CZvDeviceInfoEvent&) {
  doFatalError(__LINE__, kFile, "TZvFuncionHandler::onDestroyArrayWindow not overridden");
}
