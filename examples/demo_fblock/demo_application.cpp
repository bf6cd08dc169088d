/*
 * Answers the generated FBlock's checked commands by printing each change and writing it back into
 * the FBlock. Each Seek start gets an immediate ProcessingAck and its own timer, kept in mSearches
 * under its session. When the timer fires, the search is removed and a ResultAck is sent if the
 * session still exists. An AbortAck removes the search and answers with ErrorAck "method aborted".
 */
#include "examples/demo_fblock/demo_application.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "fbkit/client/most_protocol.h"

namespace {

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::printf("demo_fblock: ");
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
}

unsigned senderHandle(uint64_t session) { return CZvFunctionMethod::senderHandleOf(session); }

// Frequencies in 10 kHz, so 9480 is 94.80 MHz.
const DemoTypes::SPreset kStored[] = {{9480, "Rock"}, {10110, "Jazz"}, {8870, "News"}};

}  // namespace

void CDemoApplication::attach(CDemoFBlock& fblock, const std::string& greeting) {
  mFBlock = &fblock;
  fblock.setGreeting(std::vector<uint8_t>(greeting.begin(), greeting.end()));
  fblock.setPresets(std::vector<DemoTypes::SPreset>(std::begin(kStored), std::end(kStored)));
  // Listeners hear of the volume and of a preset only when it changes.
  fblock.volumeFunction().setNotifyOnChangeOnly(true);
  fblock.presetsFunction().setNotifyOnChangeOnly(true);
}

void CDemoApplication::onVolumeIncrement(uint8_t steps) {
  // Worked in int: at 35 with 10 steps, 45 is clamped to 40.
  changeVolume(std::min(mFBlock->volume() + steps, 40));
}

void CDemoApplication::onVolumeDecrement(uint8_t steps) {
  // Worked in int, so 3 minus 10 gives -7 and is clamped to 0 instead of wrapping.
  changeVolume(std::max(mFBlock->volume() - steps, 0));
}

void CDemoApplication::changeVolume(int volume) {
  say("Volume %d", volume);
  mFBlock->setVolume(static_cast<uint8_t>(volume));
}

void CDemoApplication::onMuteSet(bool muted) {
  say("Mute %s", muted ? "on" : "off");
  mFBlock->setMute(muted);
}

void CDemoApplication::onToneSet(int8_t bass, int8_t treble) {
  say("Tone bass %d treble %d", bass, treble);
  mFBlock->setTone(bass, treble);
}

void CDemoApplication::onPresetsSet(const std::vector<DemoTypes::SPreset>& presets, int32_t index,
                                    int32_t element) {
  // index and element arrive zero-based and are printed one-based: 0 and 1 print as row 1, column
  // 2.
  say("Presets set at row %d, column %d", index + 1, element + 1);
  mFBlock->setPresets(presets, index, element);
}

void CDemoApplication::onSeekStartResultAck(uint64_t session, uint8_t station) {
  say("Seek %04X: looking for station %u", senderHandle(session), station);
  mFBlock->seekFunction().sendProcessingAck(session);
  IZvTimerConsumer& consumer = *this;
  // Each search owns its timer; a second start for the same session replaces the entry and
  // destroys the earlier timer with it.
  auto timer = std::make_unique<CZvTimer>(consumer, "seek");
  timer->start(mSeekMs);
  mSearches[session] = {std::move(timer), station};
}

void CDemoApplication::processEvent(const CZvTimerEvent& event) {
  for (auto it = mSearches.begin(); it != mSearches.end(); ++it) {
    // The search is found by the identity of the timer that fired.
    if (it->second.timer.get() != &event.getTimer()) continue;
    const uint64_t session = it->first;
    const uint8_t station = it->second.station;
    // Erasing invalidates it, so session and station are copied first and the loop returns right
    // after.
    mSearches.erase(it);
    if (mFBlock->seekFunction().getSession(session) == nullptr) return;  // ended meanwhile
    say("Seek %04X: found station %u", senderHandle(session), station);
    mFBlock->sendSeekResultAck(session, station);
    return;
  }
}

void CDemoApplication::onSeekAbortAck(uint64_t session) {
  // Erasing a session with no search does nothing, so the ErrorAck below is still attempted.
  mSearches.erase(session);
  say("Seek %04X: aborted", senderHandle(session));
  // False when there is no such search: the framework answered already.
  mFBlock->sendSeekErrorAck(session, ZvMOSTTypes::ERROR_METHOD_ABORTED);
}

void CDemoApplication::onReportNotDelivered(uint16_t fktID, uint32_t routingAddress) {
  say("%s: a report to %08X was not delivered", DemoTypes::functionName(fktID), routingAddress);
}

void CDemoApplication::onCommandRefused(uint16_t fktID, uint8_t code, uint32_t routingAddress) {
  say("%s: error 0x%02X recorded for %08X", DemoTypes::functionName(fktID), code, routingAddress);
}
