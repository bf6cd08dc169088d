// The calls through which a controller-side function lets its timer
// handling supervise it. Without a timer handling nothing is supervised.
#include "fbkit/client/most_message_data.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/controller/log_func_base.h"

void CZvLogFuncBase::setTimerHandling(CZvMOSTLogDevTimerHandling* timerHandling) {
  delete mTimerHandling;
  mTimerHandling = timerHandling;
}

void CZvLogFuncBase::resetTimers() {
  if (mTimerHandling != nullptr) mTimerHandling->reset();
}

void CZvLogFuncBase::handleNotificationTimer(bool on) {
  if (mTimerHandling != nullptr) mTimerHandling->handleNotification(on);
}

void CZvLogFuncBase::superviseSend(uint8_t opType, const CZvByteStream& payload) {
  if (mTimerHandling != nullptr) mTimerHandling->handleSend(opType, payload);
}

bool CZvLogFuncBase::superviseTransmissionRetry(const CZvMOSTMessageData& message) {
  if (mTimerHandling == nullptr) return false;
  // The handling reads (and rewinds) the payload; the report stays as given.
  CZvMOSTMessageData copy = message;
  return mTimerHandling->checkTransmissionRetry(copy);
}

bool CZvLogFuncBase::superviseErrorRetry(uint8_t errorCode) {
  return mTimerHandling != nullptr && mTimerHandling->checkErrorRetry(errorCode);
}

void CZvLogFuncBase::superviseEvent(const CZvLogDevInfoData& data) {
  if (mTimerHandling != nullptr) mTimerHandling->handleSendEvent(data);
}
