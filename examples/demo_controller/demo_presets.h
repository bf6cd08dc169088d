// The remote Presets (0x420) of the demo FBlock, an array of up to four
// records of a frequency (10 kHz steps) and a name: when the FBlock first
// connects, the controller reads preset 2, sets its frequency alone, and
// reads the names of every preset, printing each Status it hears.
// Belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_CONTROLLER_DEMO_PRESETS_H
#define EXAMPLES_DEMO_CONTROLLER_DEMO_PRESETS_H

#include <cstdint>

#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

class CDemoPresets : public CZvLogFuncPropArrayOfRecord {
 public:
  static constexpr uint16_t kFktID = 0x420;
  static constexpr uint8_t kRecords = 4;
  static constexpr uint8_t kElements = 2;  // frequency, name

  CDemoPresets();
  // What the controller does once the FBlock is there.
  void start();
  // Record (0-based) as printed.
  void print(int32_t record, int32_t element) const;

 private:
  struct SPreset {
    CZvParaNumber frequency{uint16_t{8750}, uint16_t{8750}, uint16_t{10800}};
    CZvParaString name;
  };
  SPreset mStatus[kRecords];
  SPreset mSet[kRecords];
};

// Prints the Presets' reports; local errors are printed and re-armed.
class CDemoPresetsHandler : public CZvLogFuncHandler {
 public:
  CDemoPresetsHandler(CDemoPresets& presets, CZvMOSTAdapter& adapter)
      : CZvLogFuncHandler(presets, adapter), mPresets(presets) {}
  void onStatus(const CZvLogDevInfoEvent& event) override;
  void onError(const CZvLogDevInfoEvent& event) override;
  void onErrorInternal(const CZvLogDevInfoEvent& event) override;
  void onErrorTransmissionControl(const CZvLogDevInfoEvent& event) override;
  void onStatusTimeout(const CZvLogDevInfoEvent& event) override;
  void onGetTimeout(const CZvLogDevInfoEvent& event) override;

 private:
  CDemoPresets& mPresets;
};

// Starts the Presets when the logical device first connects.
class CDemoPresetsStarter : public IZvLogDevInfoConsumer {
 public:
  CDemoPresetsStarter(CZvMOSTAdapter& adapter, CDemoPresets& presets)
      : IZvLogDevInfoConsumer(adapter), mPresets(presets) {}
  void processEvent(const CZvLogDevInfoEvent& event) override;

 private:
  CDemoPresets& mPresets;
  bool mStarted = false;
};

#endif  // EXAMPLES_DEMO_CONTROLLER_DEMO_PRESETS_H
