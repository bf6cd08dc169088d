/*
 * Runs the Presets property array from the controller side on the framework's array-of-record
 * base. The constructor binds a Status buffer and a separate Set buffer of four records with two
 * parameters each. start issues Get, Set and Get in sequence, and print shows whatever Status
 * arrived. The handler prints every report and clears the error set after local errors and
 * timeouts, and the starter calls start only on the first connect.
 */
#include "examples/demo_controller/demo_presets.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_standard.h"

namespace {

constexpr uint16_t kNewFrequency = 10150;  // 101.50 MHz for preset 2
// Zero-based, so record 1 is preset 2.
constexpr int32_t kSecondPreset = 1;
constexpr int32_t kFrequency = 0;
constexpr int32_t kName = 1;

}  // namespace

CDemoPresets::CDemoPresets() : CZvLogFuncPropArrayOfRecord(ZvLogFuncStandard::makeConfig()) {
  setFunctionID(kFktID);
  // Error is accepted besides Set, Get and Status.
  setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
  setMaxRecords(kRecords);
  setElementsPerRecord(kElements);
  // Parameters are added record by record, frequency then name, matching kElements per record: 4 ×
  // 2 = 8 in all.
  for (SPreset& p : mStatus) {
    mStatusParams.addParameter(&p.frequency);
    mStatusParams.addParameter(&p.name);
  }
  for (SPreset& p : mSet) {
    mSetParams.addParameter(&p.frequency);
    mSetParams.addParameter(&p.name);
  }
}

void CDemoPresets::start() {
  std::printf(
      "demo_controller: reading preset 2, setting its frequency to %u.%02u MHz, reading every "
      "name\n",
      kNewFrequency / 100, kNewFrequency % 100);
  std::fflush(stdout);
  send(ZvMOSTTypes::OPTYPE_GET, kSecondPreset, kAll);
  // The value must be in the Set buffer before the Set goes out.
  mSet[kSecondPreset].frequency.setValueUINT16(kNewFrequency);
  // Only the frequency element of record 1 is sent.
  send(ZvMOSTTypes::OPTYPE_SET, kSecondPreset, kFrequency);
  send(ZvMOSTTypes::OPTYPE_GET, kAll, kName);
}

void CDemoPresets::print(int32_t record, int32_t element) const {
  // Any record outside 0..3 prints the names instead.
  if (record >= 0 && record < kRecords) {
    const SPreset& p = mStatus[record];
    const unsigned f = p.frequency.getValueUINT16();
    if (element == kFrequency) {
      std::printf("demo_controller: Preset %d frequency is %u.%02u MHz\n", record + 1, f / 100,
                  f % 100);
    } else {
      // A frequency of 10150 prints as 101.50 MHz.
      std::printf("demo_controller: Preset %d is %u.%02u MHz \"%s\"\n", record + 1, f / 100,
                  f % 100, p.name.getValueString().c_str());
    }
  } else {
    std::printf("demo_controller: Preset names:");
    for (const SPreset& p : mStatus) {
      // Presets whose name never arrived are skipped.
      if (p.name.hasFlag(CZvParameterBase::FLAG_INITIALIZED))
        std::printf(" \"%s\"", p.name.getValueString().c_str());
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

void CDemoPresetsHandler::onStatus(const CZvLogDevInfoEvent& event) {
  // posX carries the record and posY the element of the Status.
  mPresets.print(event.getData().posX, event.getData().posY);
}

void CDemoPresetsHandler::onError(const CZvLogDevInfoEvent&) {
  std::printf("demo_controller: Presets answered Error 0x%02X\n", mPresets.getErrorCode());
  std::fflush(stdout);
}

void CDemoPresetsHandler::onErrorInternal(const CZvLogDevInfoEvent&) {
  std::printf("demo_controller: Presets: local error 0x%02X\n", mPresets.getErrorCode());
  std::fflush(stdout);
  mPresets.clearErrorSet();
}

// Unlike the local error and the timeouts, this case leaves the error set as it is.
void CDemoPresetsHandler::onErrorTransmissionControl(const CZvLogDevInfoEvent&) {
  std::printf("demo_controller: Presets: transmission failed (info %d)\n",
              mPresets.getLastTransmissionInfo());
  std::fflush(stdout);
}

void CDemoPresetsHandler::onStatusTimeout(const CZvLogDevInfoEvent&) {
  std::printf("demo_controller: Presets: no Status in time\n");
  std::fflush(stdout);
  mPresets.clearErrorSet();
}

void CDemoPresetsHandler::onGetTimeout(const CZvLogDevInfoEvent&) {
  std::printf("demo_controller: Presets: Get not answered\n");
  std::fflush(stdout);
  mPresets.clearErrorSet();
}

void CDemoPresetsStarter::processEvent(const CZvLogDevInfoEvent& event) {
  // mStarted keeps a reconnect from running start again.
  if (event.getData().reason != CZvLogDevInfoData::REASON_LOGDEV_CONNECTED || mStarted) return;
  mStarted = true;
  mPresets.start();
}
