// CZvFunctionHandler: the application's view of one FBlock-side function.
// It observes the function and turns each event into one named callback
// (onSet, onGet, ...). The application derives from it and overrides the
// callbacks its function can produce; a callback that is not overridden is
// a programming error and ends the process with a fixed text, as does a
// reason the table does not name (override processEvent for those).
//
// A handler belongs to the thread that constructed it; its callbacks run
// there, after the event was posted.
#ifndef FBKIT_FBLOCK_FUNCTION_HANDLER_H
#define FBKIT_FBLOCK_FUNCTION_HANDLER_H

#include "fbkit/fblock/device_info_data.h"

class CZvFunctionBase;

class CZvFunctionHandler : public IZvDeviceInfoConsumer {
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
