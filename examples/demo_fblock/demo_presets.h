// 0x420 Presets of the demo FBlock: an array of up to four records of a
// frequency (in 10 kHz, 87.50 to 108.00 MHz) and a name of up to eight
// characters. Three presets are stored at start. The framework answers
// Gets of any part from the last Status; the handler takes a Set of one
// element, one record, one column or all records into the Status and
// answers with the Status of that part.
// Belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_PRESETS_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_PRESETS_H

#include <cstdint>
#include <memory>

#include "examples/demo_fblock/demo_functions.h"
#include "fbkit/fblock/function_prop_array_of_record.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

class CDemoPresets {
 public:
  static constexpr uint16_t kPresets = 0x420;
  static constexpr uint8_t kRows = 4;
  static constexpr uint8_t kColumns = 2;  // frequency, name
  static constexpr uint32_t kNameLength = 8;

  explicit CDemoPresets(CZvMOSTAdapter& adapter);
  ~CDemoPresets();
  void addTo(CZvDeviceBase& device);

 private:
  struct SPreset {
    CZvParaNumber frequency{uint16_t{8750}, uint16_t{8750}, uint16_t{10800}};
    CZvParaString name{CZvString(""), kNameLength, false};
  };
  SPreset mStatus[kRows];
  SPreset mSet[kRows];
  CZvFunctionPropArrayOfRecord mProperty;
  std::unique_ptr<CDemoHandler> mHandler;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_PRESETS_H
