// The calls through which a controller-side function lets its timer
// handling supervise it. Without a timer handling nothing is supervised.
#include "fbkit/controller/log_func_base.h"

void CZvLogFuncBase::setTimerHandling(CZvMOSTLogDevTimerHandling* timerHandling) {
  mTimerHandling = timerHandling;
}

void CZvLogFuncBase::resetTimers() {}

void CZvLogFuncBase::handleNotificationTimer(bool) {}

void CZvLogFuncBase::superviseSend(uint8_t, const CZvByteStream&) {}

bool CZvLogFuncBase::superviseTransmissionRetry(const CZvMOSTMessageData&) { return false; }

bool CZvLogFuncBase::superviseErrorRetry(uint8_t) { return false; }

void CZvLogFuncBase::superviseEvent(const CZvLogDevInfoData&) {}
