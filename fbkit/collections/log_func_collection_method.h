// CZvLogFuncCollectionMethod: what the controller's shadows of the
// collection methods (DynArrayIns/Del, the four array-window methods,
// CreateDataChannel/RemoveDataChannel) share in taking the FBlock's answer
// to a request: the sender handle and its session; for an ErrorAck the
// error kept on the session and a retry where the method timing allows
// one; then the answer to the shadow that made the request, or as an event
// to the application when no shadow waits for it; the request is
// forgotten after. Requests keep their parameters themselves, so sessions
// carry none.
//
// Belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_COLLECTION_METHOD_H
#define FBKIT_COLLECTIONS_LOG_FUNC_COLLECTION_METHOD_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_method.h"

class CZvTraceScopeDef;

class ZV_FBKIT_API CZvLogFuncCollectionMethod : public CZvLogFuncMethodUnclassified {
 public:
  void readRESULTACKMessage(const CZvByteStream& payload) override;
  void readERRORACKMessage(const CZvByteStream& payload) override;
  using CZvLogFuncMethod::InitializeSession;
  void InitializeSession(tSession*) override {}
  using CZvLogFuncMethod::resetSession;
  void resetSession(tSession*) override {}

 protected:
  // unknownErrorAckTrace: where an ErrorAck for no session is traced as
  // "invalid session"; null traces it as any invalid session of the method.
  CZvLogFuncCollectionMethod(const CZvLogFuncBaseConfig& config, uint16_t functionID,
                             uint32_t opTypes, const CZvTraceScopeDef* unknownErrorAckTrace);

  // The ResultAck (payload after the sender handle) to the shadow whose
  // request it answers; false when the method keeps no request under
  // handle.
  virtual bool resultToRequester(uint16_t handle, CZvByteStream& payload) = 0;
  // The ErrorAck's code and info to the shadow whose request it answers;
  // false when no shadow waits for it.
  virtual bool errorToRequester(uint16_t handle, uint8_t code, const CZvByteStream& info) = 0;
  // Drops the request under handle and its session.
  virtual void forget(uint16_t handle) = 0;

 private:
  const CZvTraceScopeDef* mUnknownErrorAckTrace;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_COLLECTION_METHOD_H
