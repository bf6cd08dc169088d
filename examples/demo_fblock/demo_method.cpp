/*
 * Implements the Seek method and its handler. Each session has one station object, created in
 * InitializeSession, that both ack containers share. The handler reads the requested station from
 * it and answers with the same object. onStartResultAck sends ProcessingAck and keeps one timer
 * per session handle in mSearches. That timer's event sends ResultAck, while onAbortAck drops the
 * entry and sends ErrorAck. Both steps look the session up again by handle, since it may end in
 * between.
 */
#include "examples/demo_fblock/demo_method.h"

#include <cstdio>

#include "fbkit/client/most_types.h"
#include "fbkit/params/para_number.h"

namespace {

// These are the five acknowledged op types the method offers, handed to the base in the
// constructor.
constexpr uint32_t kSeekOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULTACK) |
                                  ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORTACK) |
                                  ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_PROCESSINGACK) |
                                  ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK) |
                                  ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERRORACK);

// Every call hands printf three values; a format that names fewer simply leaves the rest unused.
void say(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  std::printf("demo_fblock: ");
  std::printf(format, a, b, c);
  std::printf("\n");
  std::fflush(stdout);
}

// Parameter 0 of the ResultAck container is the same station object filled by the StartResultAck.
// A null session, meaning one that has already ended, gives null.
CZvParaNumber* stationOf(const CZvFunctionMethod::tSession* session) {
  return session != nullptr ? static_cast<CZvParaNumber*>(session->resultAckParams.getParameter(0))
                            : nullptr;
}

}  // namespace

CDemoSeekMethod::CDemoSeekMethod() : CZvFunctionMethodUnclassified(kFktID, kSeekOPTypes) {}

void CDemoSeekMethod::InitializeSession(tSession& session) {
  // One object is listed in three containers, so the value received with StartResultAck is the
  // value ResultAck sends.
  auto* station = new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxStation);
  session.ownedParams.addParameter(station);
  session.startResultAckParams.addParameter(station);
  session.resultAckParams.addParameter(station);
}

CDemoSeekHandler::CDemoSeekHandler(CDemoSeekMethod& method, CZvMOSTAdapter& adapter,
                                   uint32_t seekMs)
    : CZvFunctionHandler(method, adapter), mMethod(method), mSeekMs(seekMs) {}

CDemoSeekHandler::~CDemoSeekHandler() = default;

void CDemoSeekHandler::onStartResultAck(const CZvDeviceInfoEvent& event) {
  const uint64_t handle = event.getData().session;
  CZvParaNumber* station = stationOf(mMethod.getSession(handle));
  if (station == nullptr) return;  // ended meanwhile
  say("Seek %04X: looking for station %u", CZvFunctionMethod::senderHandleOf(handle),
      station->getValueUINT8());
  mMethod.sendProcessingAck(handle);
  // The timer reports to this handler's private timer side. A second start on the same handle
  // replaces the earlier timer in mSearches, and that timer's events then match nothing.
  IZvTimerConsumer& consumer = *this;
  auto timer = std::make_unique<CZvTimer>(consumer, "seek");
  timer->start(mSeekMs);
  mSearches[handle] = std::move(timer);
}

void CDemoSeekHandler::processEvent(const CZvTimerEvent& event) {
  // This finds the search whose timer fired, and timers no longer in mSearches, such as aborted
  // ones, are ignored. The entry is erased and the loop returns at once, because the iterator is
  // invalid after the erase.
  for (auto it = mSearches.begin(); it != mSearches.end(); ++it) {
    if (it->second.get() != &event.getTimer()) continue;
    const uint64_t handle = it->first;
    mSearches.erase(it);
    CZvParaNumber* station = stationOf(mMethod.getSession(handle));
    if (station == nullptr) return;
    // The station asked for is found: it becomes the value to send.
    const uint8_t found = station->getValueUINT8();
    station->setValueUINT8(found);
    say("Seek %04X: found station %u", CZvFunctionMethod::senderHandleOf(handle),
        station->getValueUINT8());
    mMethod.sendAck(handle, ZvMOSTTypes::OPTYPE_RESULTACK);
    return;
  }
}

void CDemoSeekHandler::onAbortAck(const CZvDeviceInfoEvent& event) {
  const uint64_t handle = event.getData().session;
  // Once the search is erased, a later timer event finds nothing, so no ResultAck follows the
  // ErrorAck.
  mSearches.erase(handle);
  say("Seek %04X: aborted", CZvFunctionMethod::senderHandleOf(handle));
  if (mMethod.getSession(handle) == nullptr) return;  // the framework answered already
  mMethod.setErrorCode(handle, ZvMOSTTypes::ERROR_METHOD_ABORTED);
  mMethod.sendAck(handle, ZvMOSTTypes::OPTYPE_ERRORACK);
}

void CDemoSeekHandler::onErrorTransmissionControl(const CZvDeviceInfoEvent& event) {
  say("Seek: a report to %08X was not delivered", event.getData().routingAddress);
}

void CDemoSeekHandler::onErrorInternal(const CZvDeviceInfoEvent& event) {
  // The error code comes from the method's record, not from the event.
  say("Seek: error 0x%02X recorded for %08X", mMethod.getRecordedErrorCode(),
      event.getData().routingAddress);
}

void CDemoSeekHandler::onErrorInvalidSession(const CZvDeviceInfoEvent& event) {
  say("Seek: session of sender handle %04X is gone",
      CZvFunctionMethod::senderHandleOf(event.getData().session));
}
