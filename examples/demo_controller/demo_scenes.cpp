/*
 * Plays the demo controller's scenes on the generated proxy, entirely through callbacks registered
 * in the constructor. The connection callback prints every change. On the first connect only, it
 * sets Volume, runs the preset Get/Set/Get sequence and starts two Seek searches. Status, Result
 * and error callbacks only print. mStarted is the only state the scenes keep besides the proxy and
 * the volume to set.
 */
#include "examples/demo_controller/demo_scenes.h"

#include <cstdio>
#include <memory>

namespace {

constexpr uint16_t kNewFrequency = 10150;  // 101.50 MHz for preset 2
// Zero-based: index 1 is preset 2.
constexpr uint8_t kSecondPreset = 1;
constexpr int32_t kFrequency = 0;
constexpr int32_t kName = 1;
constexpr uint8_t kFirstStation = 17;
constexpr uint8_t kAbortedStation = 30;

// printf ignores the unused default arguments when the format takes fewer than two numbers.
void say(const char* format, unsigned a = 0, unsigned b = 0) {
  std::printf("demo_controller: ");
  std::printf(format, a, b);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

CDemoScenes::CDemoScenes(CDemoProxy& demo, uint8_t volume) : mDemo(demo), mVolume(volume) {
  mDemo.onConnection([this](bool on) { connected(on); });
  mDemo.onError([this](uint16_t fktID, uint8_t code) { failed(fktID, code); });
  // Subscribed before the FBlock is known: it takes effect when it connects,
  // and the MOST server renews it whenever the FBlock comes back.
  mDemo.subscribeVolume([](uint8_t volume) { say("Volume is %u", volume); });
  mDemo.onPresets([this](const std::vector<DemoTypes::SPreset>& presets, int32_t index,
                         int32_t element) { printPresets(presets, index, element); });
}

void CDemoScenes::connected(bool on) {
  const unsigned key = mDemo.device().getFBlockKey();
  if (!on) {
    say("FBlock %04X disconnected (REASON_LOGDEV_DISCONNECTED)", key);
    return;
  }
  say("FBlock %04X connected (device 0x%04X)", key, mDemo.device().getDeviceID());
  std::printf("demo_controller: FktIDs:");
  // Lists the FktIDs the device reported, three hex digits each.
  for (uint16_t id : mDemo.device().getFktIds()) std::printf(" %03X", id);
  std::printf("\n");
  std::fflush(stdout);
  // Scenes run on the first connect only; later connects just print.
  if (mStarted) return;
  mStarted = true;
  playVolume();
  playPresets();
  playSeek();
}

void CDemoScenes::playVolume() {
  say("subscribed to Volume; setting it to %u", mVolume);
  mDemo.setVolume(mVolume);
}

void CDemoScenes::playPresets() {
  std::printf(
      "demo_controller: reading preset 2, setting its frequency to %u.%02u MHz, reading every "
      "name\n",
      kNewFrequency / 100, kNewFrequency % 100);
  std::fflush(stdout);
  mDemo.getPresets(kSecondPreset, CDemoProxy::kAll);
  // Sets only the frequency of preset 2, between the two reads.
  mDemo.setPresetsFrequency(kSecondPreset, kNewFrequency);
  mDemo.getPresets(CDemoProxy::kAll, kName);
}

void CDemoScenes::printPresets(const std::vector<DemoTypes::SPreset>& presets, int32_t index,
                               int32_t element) const {
  // index is tested non-negative first, so the size_t cast cannot wrap; any index outside the
  // vector prints every name.
  if (index >= 0 && static_cast<size_t>(index) < presets.size()) {
    const DemoTypes::SPreset& p = presets[static_cast<size_t>(index)];
    if (element == kFrequency) {
      std::printf("demo_controller: Preset %d frequency is %u.%02u MHz\n", index + 1,
                  p.frequency / 100u, p.frequency % 100u);
    } else {
      std::printf("demo_controller: Preset %d is %u.%02u MHz \"%s\"\n", index + 1,
                  p.frequency / 100u, p.frequency % 100u, p.name.c_str());
    }
  } else {
    std::printf("demo_controller: Preset names:");
    for (const DemoTypes::SPreset& p : presets) std::printf(" \"%s\"", p.name.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

void CDemoScenes::playSeek() {
  // A search's callback learns its sender handle once the call returned it.
  for (uint8_t station : {kFirstStation, kAbortedStation}) {
    // Shared with the callback, which may run after this call returns; it holds kNoSession until
    // the call's return value is stored.
    auto handle = std::make_shared<uint16_t>(CDemoProxy::kNoSession);
    *handle = mDemo.seekStartResultAck(station, [handle](uint8_t found) {
      say("Seek %04X: found station %u (ResultAck)", *handle, found);
    });
    say("Seek %04X: StartResultAck for station %u", *handle, station);
    // The abort is tried only for the second search, and only when that search got a session.
    if (station == kAbortedStation && *handle != CDemoProxy::kNoSession &&
        mDemo.seekAbortAck(*handle)) {
      say("Seek %04X: AbortAck", *handle);
    }
  }
}

void CDemoScenes::failed(uint16_t fktID, uint8_t code) const {
  // Code 0 is reported for a timeout or a failed transmission; any other code is the FBlock's
  // error, and Seek's is shown as ErrorAck.
  if (fktID == DemoTypes::kSeek && code != 0) {
    say("Seek: ErrorAck 0x%02X", code);
  } else if (code != 0) {
    std::printf("demo_controller: %s answered Error 0x%02X\n", DemoTypes::functionName(fktID),
                code);
  } else {
    std::printf("demo_controller: %s: no answer in time, or a transmission failed\n",
                DemoTypes::functionName(fktID));
  }
  std::fflush(stdout);
}
