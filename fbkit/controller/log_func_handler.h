// CZvLogFuncHandler: turns the events of one controller-side function into
// calls of named callbacks. The application derives from it and overrides
// the callbacks its function can produce.
//
// Which callbacks each kind of function raises:
// - property: onStatus, onError, onInterface; onStatusTimeout,
//   onNotificationTimeout, onGetTimeout; onErrorInternal,
//   onErrorTransmissionControl.
// - method: onResult, onResultAck, onProcessing, onProcessingAck, onError,
//   onErrorAck, onInterface; onMethodTimeout; onErrorInternal,
//   onErrorTransmissionControl (an Abort that times out is traced only).
// - dynamic array, map and mother array shadows: as a property, plus
//   onDynamicArrayInsert, onDynamicArrayDelete and the onArrayWindow*
//   callbacks of their commands.
//
// Defaults. An answer to the application's own command (onStatus, onResult,
// onError, ... the array callbacks) is a programming error when not
// overridden: it ends the process with its fixed text. Time-outs, failed
// transmissions and internal errors (onMethodTimeout, onNotificationTimeout,
// onStatusTimeout, onGetTimeout, onErrorInternal, onErrorTransmissionControl)
// and the interim reports an FBlock sends when it chooses to take longer
// (onProcessing, onProcessingAck) can be caused by a peer or the network
// whatever the application did: their defaults write a warning to the trace
// and the process goes on.
//
// A handler belongs to the thread that created it; its callbacks run there.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_HANDLER_H
#define FBKIT_CONTROLLER_LOG_FUNC_HANDLER_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_dev_info_event.h"

class CZvLogFuncBase;

class ZV_FBKIT_API CZvLogFuncHandler : public IZvLogDevInfoConsumer {
 public:
  CZvLogFuncHandler(CZvLogFuncBase& function, CZvMOSTAdapter& adapter);
  ~CZvLogFuncHandler() override;

  void processEvent(const CZvLogDevInfoEvent& event) override;
  virtual void onErrorAck(const CZvLogDevInfoEvent& event);
  virtual void onStatus(const CZvLogDevInfoEvent& event);
  virtual void onResultAck(const CZvLogDevInfoEvent& event);
  virtual void onInterface(const CZvLogDevInfoEvent& event);
  virtual void onError(const CZvLogDevInfoEvent& event);
  virtual void onProcessingAck(const CZvLogDevInfoEvent& event);
  virtual void onProcessing(const CZvLogDevInfoEvent& event);
  virtual void onResult(const CZvLogDevInfoEvent& event);
  virtual void onMethodTimeout(const CZvLogDevInfoEvent& event);
  virtual void onNotificationTimeout(const CZvLogDevInfoEvent& event);
  virtual void onStatusTimeout(const CZvLogDevInfoEvent& event);
  virtual void onGetTimeout(const CZvLogDevInfoEvent& event);
  virtual void onErrorInternal(const CZvLogDevInfoEvent& event);
  virtual void onDynamicArrayInsert(const CZvLogDevInfoEvent& event);
  virtual void onDynamicArrayDelete(const CZvLogDevInfoEvent& event);
  virtual void onArrayWindowCreate(const CZvLogDevInfoEvent& event);
  virtual void onArrayWindowDestroy(const CZvLogDevInfoEvent& event);
  virtual void onArrayWindowMove(const CZvLogDevInfoEvent& event);
  virtual void onErrorTransmissionControl(const CZvLogDevInfoEvent& event);
  virtual void onArrayWindowSearch(const CZvLogDevInfoEvent& event);

  CZvLogFuncBase& getFunction() const { return mFunction; }

 private:
  CZvLogFuncBase& mFunction;
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_HANDLER_H
