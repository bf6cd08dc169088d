#include "fbkit/timers/device_method_timer_handling.h"

#include "fbkit/client/most_protocol.h"

CZvMOSTDeviceMethodTimerHandling::CZvMOSTDeviceMethodTimerHandling(IZvReportRetryTarget& function,
                                                                   IZvProcessingTarget& method)
    : CZvMOSTDeviceTimerHandling(function), mMethod(method), mProcessingTimer(*this, "processingTimer") {}

CZvMOSTDeviceMethodTimerHandling::~CZvMOSTDeviceMethodTimerHandling() = default;

void CZvMOSTDeviceMethodTimerHandling::startFirst(CZvTimer& timer) {
  const uint32_t first = mMethod.getProcessingFirstInterval();
  if (first == 0 || !mMethod.isAutoProcessingOn() || timer.isRunning()) return;
  timer.start(first);
}

void CZvMOSTDeviceMethodTimerHandling::continueAfter(CZvTimer& timer) {
  // A timer that is still running was restarted by the report's sender or
  // already repeats.
  if (timer.isRunning()) return;
  const uint32_t repeat = mMethod.getProcessingRepeatInterval();
  if (repeat != 0) timer.start(repeat, CZvTimer::CONTINUOUSLY);
}

void CZvMOSTDeviceMethodTimerHandling::handleRead(uint8_t opType) {
  if (opType == ZvMOSTTypes::OPTYPE_ABORT) {
    mProcessingTimer.stop();
  } else if (opType == ZvMOSTTypes::OPTYPE_STARTRESULT) {
    startFirst(mProcessingTimer);
  }
}

void CZvMOSTDeviceMethodTimerHandling::handleReadAck(uint8_t opType, uint64_t handle) {
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK) {
    std::unique_ptr<CZvTimer>& timer = mSessionTimers[handle];
    if (!timer) timer = std::make_unique<CZvTimer>(*this, "sessionProcessingTimer");
    startFirst(*timer);
  } else if (opType == ZvMOSTTypes::OPTYPE_ABORTACK) {
    auto it = mSessionTimers.find(handle);
    if (it != mSessionTimers.end()) it->second->stop();
  }
}

void CZvMOSTDeviceMethodTimerHandling::handleSend(uint8_t opType) {
  if (opType == ZvMOSTTypes::OPTYPE_RESULT) mProcessingTimer.stop();
}

void CZvMOSTDeviceMethodTimerHandling::handleSendAck(uint8_t opType, uint64_t handle) {
  if (opType != ZvMOSTTypes::OPTYPE_RESULTACK) return;
  auto it = mSessionTimers.find(handle);
  if (it != mSessionTimers.end()) it->second->stop();
}

void CZvMOSTDeviceMethodTimerHandling::processEvent(const CZvTimerEvent& event) {
  if (&event.getTimer() == &mProcessingTimer) {
    mMethod.sendAutoProcessing();
    continueAfter(mProcessingTimer);
    return;
  }
  for (auto& entry : mSessionTimers) {
    if (&event.getTimer() != entry.second.get()) continue;
    const uint64_t handle = entry.first;
    CZvTimer& timer = *entry.second;
    mMethod.sendAutoProcessingAck(handle);
    // The method may have ended the session meanwhile.
    auto it = mSessionTimers.find(handle);
    if (it != mSessionTimers.end() && it->second.get() == &timer) continueAfter(timer);
    return;
  }
  CZvMOSTDeviceTimerHandling::processEvent(event);
}

void CZvMOSTDeviceMethodTimerHandling::stopProcessing() { mProcessingTimer.stop(); }

void CZvMOSTDeviceMethodTimerHandling::deleteSession(uint64_t handle) { mSessionTimers.erase(handle); }

bool CZvMOSTDeviceMethodTimerHandling::isSessionProcessingRunning(uint64_t handle) const {
  auto it = mSessionTimers.find(handle);
  return it != mSessionTimers.end() && it->second->isRunning();
}

void CZvMOSTDeviceMethodTimerHandling::reset() {
  CZvMOSTDeviceTimerHandling::reset();
  mProcessingTimer.stop();
  mSessionTimers.clear();
}
