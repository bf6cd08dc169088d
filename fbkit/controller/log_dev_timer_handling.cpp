/*
 * Supervises the commands that one controller-side function sends, using five timers, a retry
 * supervisor and two repeat counters; the method variant adds a set of timers per acknowledged
 * session, keyed by sender handle. handleSend stops everything, keeps the payload and lets the
 * property or method variant start the timers that OPType needs. handleRead and handleSendEvent
 * then stop whatever an arriving report or an outgoing event answers. Every expiry arrives at
 * processEvent, which tells timers apart by identity and either resends the kept payload with a
 * raised count or raises a time-out reason through the function's handleError.
 */
#include "fbkit/controller/log_dev_timer_handling.h"

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_base.h"
#include "fbkit/controller/log_func_method.h"
#include "platform/basalt/zv_os.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceTimer("framework_comm_most_CZvMOSTLogDevTimerHandling",
                                   "processEvent");
// Converts getTimeSinceLastSend nanoseconds to milliseconds for the repeat traces, e.g.
// 2,500,000,000 ns / 1000000 = 2500 ms.
constexpr uint64_t kNsPerMs = 1000000;
}  // namespace

using namespace ZvLogFuncSupervision;
using R = CZvLogDevInfoData;

// Each timer names this object as its consumer, so every expiry comes back through processEvent,
// which compares the timer against these members.
CZvMOSTLogDevTimerHandling::CZvMOSTLogDevTimerHandling(CZvLogFuncBase& function)
    : mFunction(function),
      mStatusTimer(*this, "statusTimer"),
      mResultTimer(*this, "resultTimer"),
      mAbortTimer(*this, "abortTimer"),
      mRepeatTimer(*this, "repeatTimer"),
      mProcessingTimer(*this, "processingTimer") {}

CZvMOSTLogDevTimerHandling::~CZvMOSTLogDevTimerHandling() = default;

// Reads the time-out and try maximum of a supervision case from the function's own config record,
// so every case follows the record it was built with.
SZvSupervisionLimit CZvMOSTLogDevTimerHandling::limitOf(ECase which) const {
  return ZvLogFuncSupervision::limitOf(mFunction.getConfig(), which);
}

void CZvMOSTLogDevTimerHandling::startIfSet(CZvTimer& timer, uint32_t timeoutMs) {
  // A time-out of 0 switches the supervision off rather than firing at once.
  if (timeoutMs != 0) timer.start(timeoutMs, 1);
}

// A null logical device leaves only the function's own auto-processing switch deciding.
bool CZvMOSTLogDevTimerHandling::isProcessingSupervised() const {
  const CZvLogDevBase* logDev = mFunction.getLogDev();
  return mFunction.isAutoProcessing() || (logDev != nullptr && logDev->isAutoCheckProcessing());
}

// Local errors carry ERROR_NONE and empty info; handleError drops them while an earlier error is
// still set, so only the first time-out is delivered until clearErrorSet.
void CZvMOSTLogDevTimerHandling::raise(uint32_t reason) {
  mFunction.handleError(reason, ZvMOSTTypes::ERROR_NONE, CZvByteStream());
}

// False when nothing is kept for that OPType or sendMessage fails, e.g. on a disconnected logical
// device; repeats are sent batchable.
bool CZvMOSTLogDevTimerHandling::resend(uint8_t opType) {
  const CZvByteStream* payload = sentPayload(opType);
  return payload != nullptr && mFunction.sendMessage(*payload, opType, true);
}

// Both counters return to zero so the next command starts its Get and Result repeats from the
// beginning.
void CZvMOSTLogDevTimerHandling::reset() {
  mStatusTimer.stop();
  mResultTimer.stop();
  mAbortTimer.stop();
  mRepeatTimer.stop();
  mProcessingTimer.stop();
  mRepeatCount = 0;
  mResultCount = 0;
}

// Stops the previous command's timers first so they cannot fire for this one, keeps the payload so
// timer-driven resends find it, then starts the new supervision.
void CZvMOSTLogDevTimerHandling::handleSend(uint8_t opType, const CZvByteStream& payload) {
  reset();
  recordSend(opType, payload);
  superviseCommand(opType);
}

void CZvMOSTLogDevTimerHandling::handleNotification(bool on) {
  mFunction.setWaitingForNotification(true);
  // This marker makes onRetryTimer call processNotification instead of resending a kept payload.
  mLastOpType = kNotificationRequest;
  if (on) {
    // Repeats keep the time of the first request, so that the traces tell
    // how long the remote FBlock has been silent.
    if (mRepeatCount == 0) ZvOperatingSystem::getMonotonicTime(&mLastSendTimeNs);
    // With waiting set, each expiry of the repeat timer takes the notification branch of
    // onRepeatTimer.
    startIfSet(mRepeatTimer, mFunction.getConfig().notificationTimeout);
  } else {
    mRepeatTimer.stop();
    mFunction.setWaitingForNotification(false);
  }
}

void CZvMOSTLogDevTimerHandling::handleRead(uint8_t opType) {
  switch (opType) {
    // Each Processing report ends any retry and restarts the processing timer with
    // processing2Timeout, so every report extends the wait by that time.
    case ZvMOSTTypes::OPTYPE_PROCESSING:
      mRetry.stop();
      mProcessingTimer.stop();
      startIfSet(mProcessingTimer, mFunction.getConfig().processing2Timeout);
      break;
    case ZvMOSTTypes::OPTYPE_STATUS:
    case ZvMOSTTypes::OPTYPE_ERROR:
      // A Status or Error report answers the command, so all its supervision ends.
      reset();
      break;
    default:
      break;
  }
}

// The abort supervision ends even when no retry is armed; the result is what arm reports, true
// meaning a repeat is scheduled.
bool CZvMOSTLogDevTimerHandling::checkErrorRetry(uint8_t errorCode) {
  mAbortTimer.stop();
  // Codes without a case (0x01 among them) give a limit that is off.
  return mRetry.arm(limitOf(caseForErrorCode(errorCode)));
}

bool CZvMOSTLogDevTimerHandling::checkTransmissionRetry(CZvMOSTMessageData& message) {
  const int32_t ti = message.transmissionInfo;
  const uint8_t opType = message.header.getOpType();
  // Rewound so the caller reads the payload from its start afterwards.
  message.data.rewind();
  // OPTypes outside the variant's range return false without recording the transmission result.
  if (!isRepeatableCommand(opType)) return false;
  if (ZvMOSTTypes::isRetryableTransmissionFailure(ti) && sentPayload(mLastOpType) != nullptr &&
      mRetry.arm(limitOf(CASE_TRANSMISSION))) {
    return true;
  }
  // Recorded so handleSendEvent's transmission-control case and the error handlers, which receive
  // mLastTransmissionInfo, see why the command failed.
  mFunction.setLastTransmission(ti, message.transmissionType);
  mRetry.stop();
  return false;
}

void CZvMOSTLogDevTimerHandling::stopRepeat() {
  mRepeatTimer.stop();
  mFunction.setWaitingForNotification(false);
  mRepeatCount = 0;
}

void CZvMOSTLogDevTimerHandling::handleSendEvent(const CZvLogDevInfoData& data) {
  switch (data.reason) {
    case R::REASON_STATUS:
      stopRepeat();
      mRetry.stop();
      // The status timer is stopped here only when a status time-out is configured.
      if (mFunction.getConfig().statusTimeout != 0) mStatusTimer.stop();
      break;
    case R::REASON_RESULTACK:
      // For a ResultAck only the retry ends here; the method variant stops the session's timers
      // before calling this.
      mRetry.stop();
      break;
    case R::REASON_ERROR:
    case R::REASON_ERROR_INTERNAL:
      stopRepeat();
      mStatusTimer.stop();
      mRetry.stop();
      mResultTimer.stop();
      mAbortTimer.stop();
      break;
    case R::REASON_RESULT:
      mRetry.stop();
      mResultTimer.stop();
      mAbortTimer.stop();
      break;
    case R::REASON_ERROR_TRANSMISSION_CONTROL: {
      const int32_t ti = mFunction.getLastTransmissionInfo();
      // Transmission infos outside the BUSY..NO_RECEIVER range leave every timer running.
      if (ti < DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY ||
          ti > DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER) {
        break;
      }
      const CZvLogFuncBaseConfig& config = mFunction.getConfig();
      // The repeat ends only when the kind of repeat in progress, notification or Get, has a
      // nonzero try maximum.
      const bool repeatSupervised = mFunction.isWaitingForNotification()
                                        ? config.notificationTryMax != 0
                                        : config.getTryMax != 0;
      if (repeatSupervised) stopRepeat();
      mRetry.stop();
      mResultTimer.stop();
      mAbortTimer.stop();
      break;
    }
    default:
      break;
  }
}

void CZvMOSTLogDevTimerHandling::onRetryTimer() {
  // Once the supervisor's count reaches its maximum, further expiries do nothing.
  if (mRetry.getCount() >= mRetry.getMax()) return;
  if (mLastOpType == kNotificationRequest) {
    // A notification request consumes its try before being issued, since processNotification
    // reports no success.
    mRetry.takeTry();
    mFunction.processNotification();
    return;
  }
  // A try is consumed only after a resend went out; onRetrySent then restarts the command's own
  // supervision.
  if (!resend(mLastOpType)) return;
  mRetry.takeTry();
  onRetrySent(mLastOpType);
}

// With notificationTryMax 3, expiries one to three send repeats with counts 1, 2, 3, and the
// fourth raises NOTIFICATION_TIMEOUT and zeroes the count. With getTryMax 2, two resends happen,
// then GET_TIMEOUT.
void CZvMOSTLogDevTimerHandling::onRepeatTimer() {
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  const CZvTraceScope trace(kTraceTimer);
  if (mFunction.isWaitingForNotification()) {
    const unsigned long long sinceMs = getTimeSinceLastSend() / kNsPerMs;
    if (mRepeatCount < config.notificationTryMax) {
      // Counted before the request goes out, so that the request keeps the
      // time of the first one.
      ++mRepeatCount;
      mFunction.processNotification();
      trace.sendFormattedMessage("retry notification count: %d, time: %llu", mRepeatCount, sinceMs);
      return;
    }
    trace.sendFormattedMessage("sending notification timeout, time: %llu", sinceMs);
    mRepeatCount = 0;
    raise(R::REASON_NOTIFICATION_TIMEOUT);
    return;
  }
  if (mRepeatCount < config.getTryMax) {
    // A failed resend leaves the count unchanged and the timer stopped.
    if (resend(mLastOpType)) {
      ++mRepeatCount;
      startIfSet(mRepeatTimer, config.getTimeout);
    }
    return;
  }
  mRepeatCount = 0;
  mStatusTimer.stop();
  raise(R::REASON_GET_TIMEOUT);
}

void CZvMOSTLogDevTimerHandling::processEvent(const CZvTimerEvent& event) {
  const CZvTimer& timer = event.getTimer();
  // The retry supervisor is checked first; the function's own timers are then matched one by one
  // by equality.
  if (mRetry.owns(timer)) {
    onRetryTimer();
  } else if (timer == mRepeatTimer) {
    onRepeatTimer();
  } else if (timer == mStatusTimer) {
    // While a notification is awaited the repeat count is kept, so its traces go on counting.
    if (!mFunction.isWaitingForNotification()) mRepeatCount = 0;
    mRepeatTimer.stop();
    mRetry.stop();
    raise(R::REASON_STATUS_TIMEOUT);
  } else if (timer == mProcessingTimer) {
    // Raised only while processing is supervised and the method is not blocked; the blocking
    // counter is lowered after the raise.
    if (isProcessingSupervised() && !isBlocked()) {
      raise(R::REASON_METHOD_TIMEOUT);
      mFunction.descreaseBlockingCounter();
    }
  } else if (timer == mResultTimer) {
    // While blocked, an expiry is ignored and the timer is not restarted.
    if (isBlocked()) return;
    mRetry.stop();
    // With resultTryMax 2, the first two expiries resend with counts 1 and 2, and the third raises
    // METHOD_TIMEOUT.
    if (mResultCount < mFunction.getConfig().resultTryMax) {
      ++mResultCount;
      // Restarted before the resend, so the next expiry still supervises a send that fails.
      startIfSet(mResultTimer, mFunction.getConfig().resultTimeout);
      resend(mLastOpType);
      return;
    }
    raise(R::REASON_METHOD_TIMEOUT);
    mFunction.descreaseBlockingCounter();
  } else if (timer == mAbortTimer) {
    if (isBlocked()) return;
    raise(R::REASON_ABORT_TIMEOUT);
    mFunction.descreaseBlockingCounter();
  }
}

// Only Get and SetGet are supervised. The repeat timer starts only when both getTimeout and
// getTryMax are nonzero, and waiting is cleared so onRepeatTimer takes its Get branch.
void CZvMOSTLogDevPropertyTimerHandling::superviseCommand(uint8_t opType) {
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  if (opType == ZvMOSTTypes::OPTYPE_GET || opType == ZvMOSTTypes::OPTYPE_SETGET) {
    if (config.getTimeout != 0 && config.getTryMax != 0) {
      mFunction.setWaitingForNotification(false);
      mRepeatTimer.start(config.getTimeout, 1);
    }
    startIfSet(mStatusTimer, config.statusTimeout);
  }
}

bool CZvMOSTLogDevPropertyTimerHandling::isRepeatableCommand(uint8_t opType) const {
  // Relies on the numeric order of the OPType constants: every value up to Decrement counts.
  return opType <= ZvMOSTTypes::OPTYPE_DECREMENT;
}

// --- Methods ------------------------------------------------------------------

struct CZvMOSTLogDevMethodTimerHandling::SSession {
  // The timers report to the outer handling, so session expiries reach its processEvent, where
  // processSessionEvent finds the owner by identity.
  SSession(IZvTimerConsumer& consumer, uint16_t handle)
      : handle(handle),
        resultTimer(consumer, "sessionResultTimer"),
        abortTimer(consumer, "sessionAbortTimer"),
        processingTimer(consumer, "sessionProcessingTimer"),
        error(consumer, "sessionErrorTimer") {}
  uint16_t handle;
  CZvTimer resultTimer;
  CZvTimer abortTimer;
  CZvTimer processingTimer;
  // Repeats after an ErrorAck with a retryable code or a failed transmission.
  CZvRetrySupervisor error;
  // Result repeats of this session, compared against resultTryMax.
  int32_t resultCount = 0;
  // The acknowledged command that resendSession repeats; it stays kNoOpType until handleSendAck
  // fills it in.
  uint8_t opType = kNoOpType;
  CZvByteStream payload;
};

CZvMOSTLogDevMethodTimerHandling::CZvMOSTLogDevMethodTimerHandling(CZvLogFuncMethod& method)
    : CZvMOSTLogDevTimerHandling(method), mMethod(method) {}

CZvMOSTLogDevMethodTimerHandling::~CZvMOSTLogDevMethodTimerHandling() = default;

bool CZvMOSTLogDevMethodTimerHandling::isBlocked() const { return mMethod.isBlocked(); }

bool CZvMOSTLogDevMethodTimerHandling::isRepeatableCommand(uint8_t opType) const {
  // Method OPTypes up to StartResult, by numeric order.
  return opType <= ZvMOSTTypes::OPTYPE_STARTRESULT;
}

// Abort gets the abort timer, StartResult the result timer plus processing when supervised; other
// OPTypes start nothing.
void CZvMOSTLogDevMethodTimerHandling::superviseCommand(uint8_t opType) {
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  if (opType == ZvMOSTTypes::OPTYPE_ABORT) {
    startIfSet(mAbortTimer, config.abortTimeout);
  } else if (opType == ZvMOSTTypes::OPTYPE_STARTRESULT) {
    startIfSet(mResultTimer, config.resultTimeout);
    if (isProcessingSupervised()) startIfSet(mProcessingTimer, config.processingTimeout);
  }
}

void CZvMOSTLogDevMethodTimerHandling::onRetrySent(uint8_t opType) {
  if (opType != ZvMOSTTypes::OPTYPE_STARTRESULT) return;
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  // The processing timer starts only if it is idle, so a retry never pushes back its deadline; the
  // result timer restarts on every retry.
  if (isProcessingSupervised() && !mProcessingTimer.isRunning()) {
    startIfSet(mProcessingTimer, config.processingTimeout);
  }
  startIfSet(mResultTimer, config.resultTimeout);
}

// Sessions stay in the map with their error supervisors; only their timers and result counts are
// reset.
void CZvMOSTLogDevMethodTimerHandling::reset() {
  CZvMOSTLogDevTimerHandling::reset();
  for (auto& entry : mSessions) resetAck(entry.first);
}

void CZvMOSTLogDevMethodTimerHandling::resetAck(uint16_t handle) {
  auto it = mSessions.find(handle);
  if (it == mSessions.end()) return;
  it->second->abortTimer.stop();
  it->second->processingTimer.stop();
  it->second->resultTimer.stop();
  it->second->resultCount = 0;
}

// Erasing destroys the session together with its timers.
void CZvMOSTLogDevMethodTimerHandling::deleteSession(uint16_t handle) { mSessions.erase(handle); }

void CZvMOSTLogDevMethodTimerHandling::handleSendAck(uint8_t opType, const CZvByteStream& payload,
                                                     uint16_t handle) {
  // Every send builds a fresh session; the copied payload is rewound so resendSession sends it
  // from its start. StartAck starts no timers and is kept only for ErrorAck and transmission
  // retries.
  auto session = std::make_unique<SSession>(*this, handle);
  session->opType = opType;
  session->payload = payload;
  session->payload.rewind();
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  if (opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK) {
    startIfSet(session->resultTimer, config.resultTimeout);
    if (isProcessingSupervised()) startIfSet(session->processingTimer, config.processingTimeout);
  } else if (opType == ZvMOSTTypes::OPTYPE_ABORTACK) {
    startIfSet(session->abortTimer, config.abortTimeout);
  }
  // Replacing an entry destroys the earlier session's timers.
  mSessions[handle] = std::move(session);  // replaces any earlier entry
}

void CZvMOSTLogDevMethodTimerHandling::handleReadAck(uint8_t opType, uint16_t handle) {
  auto it = mSessions.find(handle);
  // Reports for unknown handles are ignored.
  if (it == mSessions.end()) return;
  SSession& session = *it->second;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_ERRORACK:
    case ZvMOSTTypes::OPTYPE_RESULTACK:
      resetAck(handle);
      break;
    case ZvMOSTTypes::OPTYPE_PROCESSINGACK:
      // Only the method's own switch counts here, not its logical device's.
      if (mMethod.isAutoProcessing()) {
        session.processingTimer.stop();
        startIfSet(session.processingTimer, mFunction.getConfig().processing2Timeout);
      } else {
        // Without the method's own auto-processing, a ProcessingAck ends only the error retry.
        session.error.stop();
      }
      break;
    default:
      break;
  }
}

bool CZvMOSTLogDevMethodTimerHandling::checkErrorAckRetry(uint8_t errorCode, uint16_t handle) {
  auto it = mSessions.find(handle);
  if (it == mSessions.end()) return false;
  SSession& session = *it->second;
  // Unlike checkErrorRetry, the abort timer stops only when a retry is armed.
  if (session.error.arm(limitOf(caseForErrorAckCode(errorCode)))) {
    session.abortTimer.stop();
    return true;
  }
  return false;
}

bool CZvMOSTLogDevMethodTimerHandling::checkTransmissionRetry(CZvMOSTMessageData& message) {
  const uint8_t opType = message.header.getOpType();
  // Non-ack commands take the function-wide path of the base class.
  if (!ZvMOSTTypes::isAckCommand(opType))
    return CZvMOSTLogDevTimerHandling::checkTransmissionRetry(message);
  const int32_t ti = message.transmissionInfo;
  uint16_t handle = 0;
  // An ack command's payload starts with the sender handle as 16-bit big-endian; the stream is
  // rewound afterwards for the caller.
  const bool haveHandle = message.data.readU16BE(handle);
  message.data.rewind();
  // Without a readable handle or a known session, nothing is recorded and no retry happens.
  if (!haveHandle) return false;
  auto it = mSessions.find(handle);
  if (it == mSessions.end()) return false;
  SSession& session = *it->second;
  if (ZvMOSTTypes::isRetryableTransmissionFailure(ti) &&
      session.error.arm(limitOf(CASE_TRANSMISSION))) {
    return true;
  }
  // The failure is recorded on the method's session with that handle, if it has one.
  if (CZvLogFuncMethod::tSession* s = mMethod.getSession(handle)) {
    s->transmissionInfo = ti;
    s->transmissionType = message.transmissionType;
  }
  session.error.stop();
  return false;
}

void CZvMOSTLogDevMethodTimerHandling::handleSendEvent(const CZvLogDevInfoData& data) {
  if (data.reason == R::REASON_RESULTACK) {
    // The sender handle is narrowed to 16 bits to match the session keys; session timers stop
    // before the function-wide handling runs.
    auto it = mSessions.find(static_cast<uint16_t>(data.senderHandle));
    if (it != mSessions.end()) {
      it->second->resultTimer.stop();
      it->second->abortTimer.stop();
      it->second->error.stop();
    }
  }
  CZvMOSTLogDevTimerHandling::handleSendEvent(data);
}

void CZvMOSTLogDevMethodTimerHandling::raiseFor(uint32_t reason, uint16_t handle) {
  CZvByteStream info;
  info.write(&handle, sizeof handle);  // the machine's byte order
  // Two bytes of the handle form the error info.
  mFunction.handleError(reason, ZvMOSTTypes::ERROR_NONE, info);
}

void CZvMOSTLogDevMethodTimerHandling::resendSession(SSession& session) {
  // The send result is not checked; the restarted timers catch a lost repeat.
  mFunction.sendMessage(session.payload, session.opType, true);
}

bool CZvMOSTLogDevMethodTimerHandling::processSessionEvent(const CZvTimer& timer) {
  const CZvLogFuncBaseConfig& config = mFunction.getConfig();
  // The first session owning the timer handles it, and true keeps the base handling from seeing
  // it, even when nothing was raised.
  for (auto& entry : mSessions) {
    SSession& s = *entry.second;
    const bool startResultAck = s.opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK;
    if (timer == s.resultTimer) {
      // With resultTryMax 1, the first expiry resends with count 1 and the second raises
      // METHOD_TIMEOUT.
      if (s.resultCount >= config.resultTryMax) {
        raiseFor(R::REASON_METHOD_TIMEOUT, s.handle);
        return true;
      }
      ++s.resultCount;
      startIfSet(s.resultTimer, config.resultTimeout);
      resendSession(s);
      if (startResultAck && isProcessingSupervised())
        startIfSet(s.processingTimer, config.processingTimeout);
      return true;
    }
    if (s.error.owns(timer)) {
      // A resend happens only while the error supervisor still grants a try.
      if (s.error.takeTry()) {
        resendSession(s);
        if (startResultAck) {
          if (isProcessingSupervised()) startIfSet(s.processingTimer, config.processingTimeout);
          startIfSet(s.resultTimer, config.resultTimeout);
        }
      }
      return true;
    }
    if (timer == s.processingTimer) {
      if (isProcessingSupervised()) raiseFor(R::REASON_METHOD_TIMEOUT, s.handle);
      return true;
    }
    if (timer == s.abortTimer) {
      raiseFor(R::REASON_ABORT_TIMEOUT, s.handle);
      return true;
    }
  }
  return false;
}

void CZvMOSTLogDevMethodTimerHandling::processEvent(const CZvTimerEvent& event) {
  // Session timers are tried first; only timers no session owns reach the function-wide dispatch.
  if (processSessionEvent(event.getTimer())) return;
  CZvMOSTLogDevTimerHandling::processEvent(event);
}
