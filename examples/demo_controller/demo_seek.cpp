/*
 * Runs the Seek method from the controller side, one framework session per search. CSeek adds
 * per-session wanted and found parameters, starts a search by filling the wanted station and
 * sending StartResultAck, and reads the found station back. CSeekHandler prints each answer and
 * deletes the session once a ResultAck or ErrorAck ends it. CSeekCaller starts two searches on the
 * first connect and aborts the second.
 */
#include "examples/demo_controller/demo_seek.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"

namespace {

constexpr uint8_t kFirstStation = 17;
constexpr uint8_t kAbortedStation = 30;
// The handle value start returns for any failure.
constexpr uint16_t kNoHandle = 0xFFFF;

void say(const char* format, unsigned a = 0, unsigned b = 0) {
  std::printf("demo_controller: ");
  std::printf(format, a, b);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

CSeek::CSeek() : CZvLogFuncMethodUnclassified(ZvLogFuncStandard::makeConfig()) {
  setFunctionID(kFktID);
  setAvailableOPTypes(kStartResultAckMask | kAbortAckMask | kResultAckMask |
                      (1u << ZvMOSTTypes::OPTYPE_ERRORACK) |
                      (1u << ZvMOSTTypes::OPTYPE_PROCESSINGACK));
}

// Runs for each new session. The wanted and found parameters, each with range 0..kMaxStation, both
// go into ownedParams; wanted also goes into the StartResultAck list and found into the ResultAck
// list.
void CSeek::InitializeSession(tSession* session) {
  auto* wanted = new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxStation);
  auto* found = new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxStation);
  session->ownedParams.addParameter(wanted);
  session->ownedParams.addParameter(found);
  session->startResultAckParams.addParameter(wanted);
  session->resultAckParams.addParameter(found);
}

uint16_t CSeek::start(uint8_t station) {
  const uint16_t handle = addSession();
  if (handle == kNoHandle) return kNoHandle;
  tSession* session = nullptr;
  // Index 0 of the StartResultAck list is the wanted station added in InitializeSession.
  CZvParameterBase* wanted = getParam(handle, 0, ZvMOSTTypes::OPTYPE_STARTRESULTACK, session);
  if (wanted == nullptr || !wanted->setValueUINT8(station) ||
      !sendAck(handle, ZvMOSTTypes::OPTYPE_STARTRESULTACK)) {
    // Any failed step deletes the fresh session, so a caller holds a handle only for a request
    // that was sent.
    deleteSession(handle);
    return kNoHandle;
  }
  return handle;
}

int CSeek::found(uint16_t handle) {
  tSession* session = nullptr;
  CZvParameterBase* station = getParam(handle, 0, ZvMOSTTypes::OPTYPE_RESULTACK, session);
  // Returns -1 when the session has no ResultAck parameter.
  return station != nullptr ? station->getValueUINT8() : -1;
}

void CSeekHandler::onProcessingAck(const CZvLogDevInfoEvent& event) {
  say("Seek %04X: the FBlock is searching (ProcessingAck)", event.getData().senderHandle);
}

void CSeekHandler::onResultAck(const CZvLogDevInfoEvent& event) {
  const uint16_t handle = event.getData().senderHandle;
  say("Seek %04X: found station %u (ResultAck)", handle,
      static_cast<unsigned>(mSeek.found(handle)));
  // The session is deleted only after found has read the station from it.
  mSeek.deleteSession(handle);
}

void CSeekHandler::onErrorAck(const CZvLogDevInfoEvent& event) {
  const uint16_t handle = event.getData().senderHandle;
  say("Seek %04X: ErrorAck 0x%02X", handle, mSeek.getErrorCode(handle));
  mSeek.deleteSession(handle);
}

void CSeekHandler::onMethodTimeout(const CZvLogDevInfoEvent&) {
  say("Seek: no answer in time");
  mSeek.clearErrorSet();
}

void CSeekHandler::onErrorInternal(const CZvLogDevInfoEvent&) {
  say("Seek: local error 0x%02X", mSeek.getErrorCode());
  mSeek.clearErrorSet();
}

void CSeekHandler::onErrorTransmissionControl(const CZvLogDevInfoEvent& event) {
  say("Seek %04X: transmission failed", event.getData().senderHandle);
}

void CSeekCaller::processEvent(const CZvLogDevInfoEvent& event) {
  if (event.getData().reason != CZvLogDevInfoData::REASON_LOGDEV_CONNECTED || mStarted) return;
  mStarted = true;
  const uint16_t first = mSeek.start(kFirstStation);
  say("Seek %04X: StartResultAck for station %u", first, kFirstStation);
  const uint16_t second = mSeek.start(kAbortedStation);
  say("Seek %04X: StartResultAck for station %u", second, kAbortedStation);
  // A second start that failed prints as FFFF and is not aborted.
  if (second != kNoHandle && mSeek.sendAck(second, ZvMOSTTypes::OPTYPE_ABORTACK)) {
    say("Seek %04X: AbortAck", second);
  }
}
