// CZvLogFuncHandler: turns the events of one controller-side function into
// calls of named callbacks. The application derives from it and overrides
// the callbacks its function can produce; one that is not overridden is a
// programming error and ends the process with its fixed text.
//
// A handler belongs to the thread that created it; its callbacks run there.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_HANDLER_H
#define FBKIT_CONTROLLER_LOG_FUNC_HANDLER_H

#include "fbkit/controller/log_dev_info_event.h"

class CZvLogFuncBase;

class CZvLogFuncHandler : public IZvLogDevInfoConsumer {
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
