// What the demo FBlock's application answers, on the code generated from
// demo.xml (CDemoFBlock calls it with every checked command):
// - Volume (0x400, 0 to 40): a Set keeps the value, Increment and Decrement
//   step by 1 to 10 and stay within the range;
// - Mute (0x402) and Tone (0x410, bass and treble from -10 to 10): a Set
//   keeps the values;
// - Presets (0x420, up to four records of a frequency in 10 kHz and a name):
//   a Set of a record, an element, a column or all records is kept and
//   answered with the Status of that part; three presets are stored at
//   start;
// - Seek (0x430), an acknowledged method: a StartResultAck is answered at
//   once with ProcessingAck and, a search time later (a timer of the event
//   loop), with a ResultAck naming the station asked for; an AbortAck ends
//   that sender handle's search with ErrorAck "method aborted".
// Greeting (0x401) is a text set at start and answered by the framework.
// Each change is printed ("demo_fblock: Volume 13"), and so is every report
// that was not delivered.
// Belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_APPLICATION_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_APPLICATION_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo_fblock.h"
#include "platform/basalt/zv_timer.h"

class CDemoApplication : public IDemoApplication, private IZvTimerConsumer {
 public:
  static constexpr uint32_t kSeekMs = 400;

  explicit CDemoApplication(uint32_t seekMs = kSeekMs) : mSeekMs(seekMs) {}
  // The FBlock this application answers for; gets its greeting and the
  // stored presets.
  void attach(CDemoFBlock& fblock, const std::string& greeting);

  void onVolumeSet(uint8_t volume) override { changeVolume(volume); }
  void onVolumeIncrement(uint8_t steps) override;
  void onVolumeDecrement(uint8_t steps) override;
  void onMuteSet(bool muted) override;
  void onToneSet(int8_t bass, int8_t treble) override;
  void onPresetsSet(const std::vector<DemoTypes::SPreset>& presets, int32_t index,
                    int32_t element) override;
  void onSeekStartResultAck(uint64_t session, uint8_t station) override;
  void onSeekAbortAck(uint64_t session) override;
  // Printed, for the desk network's tests and for people watching.
  void onReportNotDelivered(uint16_t fktID, uint32_t routingAddress) override;
  void onCommandRefused(uint16_t fktID, uint8_t code, uint32_t routingAddress) override;

 private:
  struct SSearch {
    std::unique_ptr<CZvTimer> timer;
    uint8_t station;
  };
  void changeVolume(int volume);
  // A search has taken its time: the station asked for is found.
  void processEvent(const CZvTimerEvent& event) override;

  CDemoFBlock* mFBlock = nullptr;
  uint32_t mSeekMs;
  // The searches in progress, by session.
  std::map<uint64_t, SSearch> mSearches;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_APPLICATION_H
