/*
 * Builds the Presets array of records and its Set handler. Status and Set parameters are
 * registered row by row, frequency then name, so element (r, c) sits at index r * kColumns + c in
 * both containers. Three rows are filled from kStored and the actual size is set to three.
 * CPresetsHandler copies a received Set into the Status and sends the Status of that part.
 */
#include "examples/demo_fblock/demo_presets.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_base.h"

namespace {

// Only Get, Set, Status and Error are offered; there is no Increment or Decrement.
constexpr uint32_t kPresetOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);

struct SStored {
  uint16_t frequency;
  const char* name;
};
const SStored kStored[] = {{9480, "Rock"}, {10110, "Jazz"}, {8870, "News"}};

// A Set of (row, column): what was received becomes the Status of that
// part, which answers the requester and the listeners.
class CPresetsHandler : public CDemoHandler {
 public:
  CPresetsHandler(CZvFunctionPropArrayOfRecord& property, CZvParameterContainer& setParams,
                  CZvMOSTAdapter& adapter)
      : CDemoHandler(property, adapter, "Presets"), mProperty(property), mSetParams(setParams) {}
  void onSet(const CZvDeviceInfoEvent& event) override {
    const int32_t row = event.getData().posX;
    const int32_t column = event.getData().posY;
    // A negative row or column means all of them. Row -1 copies rows 0 up to the actual row count
    // minus one. Row 2 copies only row 2, because rows is then 3.
    const uint8_t rows = row < 0 ? mProperty.getActualRows() : static_cast<uint8_t>(row + 1);
    for (uint8_t r = row < 0 ? 0 : static_cast<uint8_t>(row); r < rows; ++r) {
      for (uint8_t c = 0; c < CDemoPresets::kColumns; ++c) {
        if (column >= 0 && c != column) continue;
        // For example, row 1, column 1 (the name) is index 1 * 2 + 1 = 3.
        const uint32_t index = r * CDemoPresets::kColumns + c;
        CZvParameterBase* from = mSetParams.getParameter(index);
        CZvParameterBase* to = mProperty.getStatusParams().getParameter(index);
        // Column 0 is the frequency; every other column is the name.
        if (c == 0) {
          to->setValueUINT16(from->getValueUINT16());
        } else {
          to->setValueString(from->getValueString());
        }
      }
    }
    // Row and column are printed one-based, so "all" shows as 0.
    std::printf("demo_fblock: Presets set at row %d, column %d\n", row + 1, column + 1);
    std::fflush(stdout);
    mProperty.send(ZvMOSTTypes::OPTYPE_STATUS, row, column);
  }

 private:
  CZvFunctionPropArrayOfRecord& mProperty;
  CZvParameterContainer& mSetParams;
};

}  // namespace

CDemoPresets::CDemoPresets(CZvMOSTAdapter& adapter)
    : mProperty(kPresets, kRows, kColumns, 0, kPresetOPTypes) {
  for (uint8_t r = 0; r < kRows; ++r) {
    mProperty.getStatusParams().addParameter(&mStatus[r].frequency);
    mProperty.getStatusParams().addParameter(&mStatus[r].name);
    mProperty.getSetParams().addParameter(&mSet[r].frequency);
    mProperty.getSetParams().addParameter(&mSet[r].name);
    // Rows beyond kStored start at the lowest allowed frequency, 8750, with an empty name.
    const SStored stored = r < sizeof kStored / sizeof kStored[0] ? kStored[r] : SStored{8750, ""};
    mStatus[r].frequency.setValueUINT16(stored.frequency);
    mStatus[r].name.setValueString(CZvString(stored.name));
  }
  // Only the three stored rows count as present, although four rows are registered.
  mProperty.setActualArraySize(sizeof kStored / sizeof kStored[0]);
  // Listeners hear a part only when it changed.
  mProperty.setNotifyOnChangeOnly(true);
  // Gets and new listeners are answered from the first moment.
  mProperty.checkCacheForAutoStatus();
  // The handler receives the Set container whose index layout matches the Status container built
  // above.
  mHandler.reset(new CPresetsHandler(mProperty, mProperty.getSetParams(), adapter));
}

CDemoPresets::~CDemoPresets() = default;

void CDemoPresets::addTo(CZvDeviceBase& device) { device.addFunction(&mProperty); }
