// CZvFunctionHandler: the application's view of one FBlock-side function.
// It observes the function and turns each event into one named callback
// (onSet, onGet, ...). The application derives from it and overrides the
// callbacks its function can produce.
//
// Which callbacks each kind of function raises:
// - property (single, positional, array, record, string): onSet, onGet,
//   onSetGet, onIncrement, onDecrement, onGetInterface for the OPTypes the
//   application handles itself (not automatic); onSetNotification and
//   onDeleteNotification when it keeps the notification itself or asked to be
//   told; onErrorAutoStatus, onErrorInternal, onErrorTransmissionControl.
// - method: onStart, onAbort, onStartResult, onStartResultAck, onAbortAck,
//   onStartAck, onGetInterface for the OPTypes it declares; onErrorInternal,
//   onErrorInvalidSession, onErrorTransmissionControl.
// - dynamic array and map: as a property, plus onDynamicArrayInsert and
//   onDynamicArrayDelete; mother array: as a dynamic array, plus
//   onCreateArrayWindow and onDestroyArrayWindow.
//
// Defaults. A callback for a command the application declared it handles
// (onSet ... onDestroyArrayWindow, the notification callbacks) is a
// programming error when not overridden: it ends the process with a fixed
// text, as does a reason the table does not name (override processEvent for
// those). The error callbacks (onErrorInternal, onErrorAutoStatus,
// onErrorInvalidSession, onErrorTransmissionControl) report what a peer or
// the network caused (a report to a subscriber that died, a malformed
// request, a session a net-off removed): their defaults write a warning to
// the trace and the process goes on.
//
// A handler belongs to the thread that constructed it; its callbacks run
// there, after the event was posted.
#ifndef FBKIT_FBLOCK_FUNCTION_HANDLER_H
#define FBKIT_FBLOCK_FUNCTION_HANDLER_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/device_info_data.h"

class CZvFunctionBase;

class ZV_FBKIT_API CZvFunctionHandler : public IZvDeviceInfoConsumer {
 public:
  // Observes function from now on; the function must outlive the handler.
  CZvFunctionHandler(CZvFunctionBase& function, CZvMOSTAdapter& adapter);
  ~CZvFunctionHandler() override;
  CZvFunctionHandler(const CZvFunctionHandler&) = delete;
  CZvFunctionHandler& operator=(const CZvFunctionHandler&) = delete;

  void processEvent(const CZvDeviceInfoEvent& event) override;
  virtual void onSet(const CZvDeviceInfoEvent& event);
  virtual void onGet(const CZvDeviceInfoEvent& event);
  virtual void onSetGet(const CZvDeviceInfoEvent& event);
  virtual void onIncrement(const CZvDeviceInfoEvent& event);
  virtual void onDecrement(const CZvDeviceInfoEvent& event);
  virtual void onGetInterface(const CZvDeviceInfoEvent& event);
  virtual void onStart(const CZvDeviceInfoEvent& event);
  virtual void onAbort(const CZvDeviceInfoEvent& event);
  virtual void onStartResult(const CZvDeviceInfoEvent& event);
  virtual void onStartResultAck(const CZvDeviceInfoEvent& event);
  virtual void onAbortAck(const CZvDeviceInfoEvent& event);
  virtual void onStartAck(const CZvDeviceInfoEvent& event);
  virtual void onErrorInternal(const CZvDeviceInfoEvent& event);
  virtual void onErrorAutoStatus(const CZvDeviceInfoEvent& event);
  virtual void onSetNotification(const CZvDeviceInfoEvent& event);
  virtual void onDeleteNotification(const CZvDeviceInfoEvent& event);
  virtual void onDynamicArrayInsert(const CZvDeviceInfoEvent& event);
  virtual void onDynamicArrayDelete(const CZvDeviceInfoEvent& event);
  virtual void onErrorInvalidSession(const CZvDeviceInfoEvent& event);
  virtual void onErrorTransmissionControl(const CZvDeviceInfoEvent& event);
  virtual void onCreateArrayWindow(const CZvDeviceInfoEvent& event);
  virtual void onDestroyArrayWindow(const CZvDeviceInfoEvent& event);

  CZvFunctionBase& getFunction() const { return mFunction; }

 private:
  CZvFunctionBase& mFunction;
};

#endif  // FBKIT_FBLOCK_FUNCTION_HANDLER_H
