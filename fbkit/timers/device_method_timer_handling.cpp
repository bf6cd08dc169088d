/*
 * Drives the automatic Processing reports of one method: a single processing timer serves the
 * plain StartResult exchange, and one heap-allocated timer per session handle serves
 * StartResultAck sessions. handleRead and handleReadAck start a timer with the first interval.
 * processEvent sends the report and moves the timer on to the repeat interval. Result, Error,
 * their Ack forms and Abort stop it. Two maps are kept in step: mSessionTimers goes from handle to
 * session and timer, and mHandleOfTimer goes from timer back to handle, so that an expiry finds
 * its handle; deleteSession and reset clear both. Expiries of timers not owned here go on to the
 * base class's report retry.
 */
#include "fbkit/timers/device_method_timer_handling.h"

#include "fbkit/client/most_protocol.h"

// The processing timer and every session timer report their expiries to this object, so
// processEvent must tell them apart from the base class's retry timer.
CZvMOSTDeviceMethodTimerHandling::CZvMOSTDeviceMethodTimerHandling(IZvReportRetryTarget& function,
                                                                   IZvProcessingTarget& method)
    : CZvMOSTDeviceTimerHandling(function),
      mMethod(method),
      mProcessingTimer(*this, "processingTimer") {}

CZvMOSTDeviceMethodTimerHandling::~CZvMOSTDeviceMethodTimerHandling() = default;

void CZvMOSTDeviceMethodTimerHandling::startFirst(CZvTimer& timer) {
  const uint32_t first = mMethod.getProcessingFirstInterval();
  // Any of three conditions skips the start: a first interval of 0, automatic Processing switched
  // off, or a timer already running, so a repeated StartResult does not push back the pending
  // report. For example, with first 0 and repeat 500 no report is ever sent, because the
  // repetition only follows a first expiry.
  if (first == 0 || !mMethod.isAutoProcessingOn() || timer.isRunning()) return;
  timer.start(first);
}

void CZvMOSTDeviceMethodTimerHandling::continueAfter(CZvTimer& timer) {
  // A timer that is still running was restarted by the report's sender or
  // already repeats.
  if (timer.isRunning()) return;
  const uint32_t repeat = mMethod.getProcessingRepeatInterval();
  // A repeat interval of 0 leaves the timer stopped after the first report, so exactly one
  // Processing goes out; otherwise the timer keeps firing every repeat interval until something
  // stops it.
  if (repeat != 0) timer.start(repeat, CZvTimer::CONTINUOUSLY);
}

void CZvMOSTDeviceMethodTimerHandling::handleRead(uint8_t opType) {
  if (opType == ZvMOSTTypes::OPTYPE_ABORT) {
    mProcessingTimer.stop();
  } else if (opType == ZvMOSTTypes::OPTYPE_STARTRESULT) {
    startFirst(mProcessingTimer);
  }
}

void CZvMOSTDeviceMethodTimerHandling::handleReadAck(uint8_t opType, CZvMOSTAckSession* session,
                                                     uint64_t handle) {
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK) {
    // For a new handle, operator[] creates an empty entry whose timer is made just below.
    SSessionEntry& entry = mSessionTimers[handle];
    // A handle that now names another session starts afresh.
    if (entry.timer && entry.session != session) entry.timer->stop();
    // The session is recorded even when the timer is kept, so getSupervisedSession names the
    // latest session for the handle.
    entry.session = session;
    if (!entry.timer) {
      entry.timer = std::make_unique<CZvTimer>(*this, "sessionProcessingTimer");
      // The reverse entry is added only together with the timer, so each live session timer has
      // exactly one handle in mHandleOfTimer.
      mHandleOfTimer[entry.timer.get()] = handle;
    }
    // When the same session repeats its StartResultAck while the timer runs, startFirst leaves it
    // running; a new session's timer was stopped above and so starts again.
    startFirst(*entry.timer);
  } else if (opType == ZvMOSTTypes::OPTYPE_ABORTACK) {
    auto it = mSessionTimers.find(handle);
    // AbortAck only stops the timer; the entry and its reverse mapping stay until deleteSession or
    // reset, so a later StartResultAck on the handle reuses the timer.
    if (it != mSessionTimers.end()) it->second.timer->stop();
  }
}

// A Result or an Error is the exchange's final answer: nothing is
// processing any more.
void CZvMOSTDeviceMethodTimerHandling::handleSend(uint8_t opType) {
  if (opType == ZvMOSTTypes::OPTYPE_RESULT || opType == ZvMOSTTypes::OPTYPE_ERROR)
    mProcessingTimer.stop();
}

// Likewise a session's ResultAck or ErrorAck, also when the session is held
// after its answer.
void CZvMOSTDeviceMethodTimerHandling::handleSendAck(uint8_t opType, CZvMOSTAckSession* /*session*/,
                                                     uint64_t handle) {
  // Other acknowledged sends, such as a ProcessingAck, leave the session timer running.
  if (opType != ZvMOSTTypes::OPTYPE_RESULTACK && opType != ZvMOSTTypes::OPTYPE_ERRORACK) return;
  auto it = mSessionTimers.find(handle);
  if (it != mSessionTimers.end()) it->second.timer->stop();
}

void CZvMOSTDeviceMethodTimerHandling::processEvent(const CZvTimerEvent& event) {
  // The expired timer is matched by address: first the plain processing timer, then the session
  // timers through mHandleOfTimer, and anything else goes to the base class.
  if (&event.getTimer() == &mProcessingTimer) {
    mMethod.sendAutoProcessing();
    continueAfter(mProcessingTimer);
    return;
  }
  auto owner = mHandleOfTimer.find(&event.getTimer());
  if (owner == mHandleOfTimer.end()) {
    CZvMOSTDeviceTimerHandling::processEvent(event);
    return;
  }
  const uint64_t handle = owner->second;
  CZvTimer& timer = event.getTimer();
  mMethod.sendAutoProcessingAck(handle);
  // The method may have ended the session meanwhile.
  auto it = mSessionTimers.find(handle);
  // Comparing the entry's timer with the expired one ensures that continueAfter only touches a
  // timer the entry still owns, even if the handle was deleted and set up again during the send.
  if (it != mSessionTimers.end() && it->second.timer.get() == &timer) continueAfter(timer);
}

void CZvMOSTDeviceMethodTimerHandling::stopProcessing() { mProcessingTimer.stop(); }

void CZvMOSTDeviceMethodTimerHandling::deleteSession(uint64_t handle) {
  auto it = mSessionTimers.find(handle);
  if (it == mSessionTimers.end()) return;
  // The timer's address is read from the entry before the entry is erased, because erasing the
  // entry destroys the timer through its unique_ptr.
  mHandleOfTimer.erase(it->second.timer.get());
  mSessionTimers.erase(it);
}

bool CZvMOSTDeviceMethodTimerHandling::isSessionProcessingRunning(uint64_t handle) const {
  auto it = mSessionTimers.find(handle);
  // An unknown handle reports false.
  return it != mSessionTimers.end() && it->second.timer->isRunning();
}

const CZvMOSTAckSession* CZvMOSTDeviceMethodTimerHandling::getSupervisedSession(
    uint64_t handle) const {
  auto it = mSessionTimers.find(handle);
  return it != mSessionTimers.end() ? it->second.session : nullptr;
}

void CZvMOSTDeviceMethodTimerHandling::reset() {
  CZvMOSTDeviceTimerHandling::reset();
  mProcessingTimer.stop();
  // Clearing mSessionTimers destroys every session timer, so mHandleOfTimer is cleared with it and
  // keeps no key naming a freed timer.
  mSessionTimers.clear();
  mHandleOfTimer.clear();
}
