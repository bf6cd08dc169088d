/*
 * Builds the demo FBlock's Volume, Greeting, Mute and Tone properties and the handlers that answer
 * their commands. The constructor connects each property to its parameters, gives every parameter
 * a starting value and lets each property check its cache. Only then does it create the handlers.
 * Each handler writes the received value into the cached parameter, and answer() prints the change
 * and sends the property's Status. addTo enters the four properties into a device.
 */
#include "examples/demo_fblock/demo_functions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"

namespace {

// Get, Status and Error only; kGetSet adds Set, and Volume adds Increment and Decrement on top.
constexpr uint32_t kGetOnly = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                              ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                              ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);
constexpr uint32_t kGetSet = kGetOnly | ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET);
constexpr uint32_t kVolumeOPTypes = kGetSet |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_INCREMENT) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_DECREMENT);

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

// Volume: Set takes the new value, Increment and Decrement a step; the
// result stays within the range.
class CVolumeHandler : public CDemoHandler {
 public:
  CVolumeHandler(CZvFunctionPropSingle& property, CZvParaNumber& volume, CZvParaNumber& newVolume,
                 CZvParaNumber& step, CZvMOSTAdapter& adapter)
      : CDemoHandler(property, adapter, "Volume"),
        mVolume(volume),
        mNewVolume(newVolume),
        mStep(step) {}
  void onSet(const CZvDeviceInfoEvent&) override { change(mNewVolume.getValueUINT8()); }
  void onIncrement(const CZvDeviceInfoEvent&) override {
    // The current cached volume plus the received step, clamped to kMaxVolume: 38 plus 5 becomes
    // kMaxVolume when that is below 43.
    change(std::min<int>(mVolume.getCacheValueUINT8() + mStep.getValueUINT8(),
                         CDemoFBlock::kMaxVolume));
  }
  void onDecrement(const CZvDeviceInfoEvent&) override {
    // std::max<int> keeps the subtraction signed, so 3 minus 10 gives -7 and is clamped to 0
    // rather than wrapping as uint8_t.
    change(std::max<int>(mVolume.getCacheValueUINT8() - mStep.getValueUINT8(), 0));
  }

 private:
  void change(int value) {
    mVolume.setValueUINT8(static_cast<uint8_t>(value));
    char text[32];
    // 32 bytes hold any int in decimal.
    std::snprintf(text, sizeof text, "%d", value);
    answer(text);
  }
  CZvParaNumber& mVolume;
  CZvParaNumber& mNewVolume;
  CZvParaNumber& mStep;
};

class CMuteHandler : public CDemoHandler {
 public:
  CMuteHandler(CZvFunctionPropSingle& property, CZvParaBool& muted, CZvParaBool& newMuted,
               CZvMOSTAdapter& adapter)
      : CDemoHandler(property, adapter, "Mute"), mMuted(muted), mNewMuted(newMuted) {}
  void onSet(const CZvDeviceInfoEvent&) override {
    mMuted.setValueBool(mNewMuted.getValueBool());
    // The printed state comes from the received parameter, which was just copied into mMuted.
    answer(mNewMuted.getValueBool() ? "on" : "off");
  }

 private:
  CZvParaBool& mMuted;
  CZvParaBool& mNewMuted;
};

// Tone: the received bass and treble become the Status as they are.
class CToneHandler : public CDemoHandler {
 public:
  CToneHandler(CZvFunctionPropUnclassified& property, CZvParaNumber& bass, CZvParaNumber& treble,
               CZvMOSTAdapter& adapter)
      : CDemoHandler(property, adapter, "Tone"), mBass(bass), mTreble(treble) {}
  void onSet(const CZvDeviceInfoEvent&) override {
    char text[48];
    // 48 bytes hold two int8_t values with their text, e.g. "bass -128 treble -128".
    std::snprintf(text, sizeof text, "bass %d treble %d", mBass.getCacheValueINT8(),
                  mTreble.getCacheValueINT8());
    answer(text);
  }

 private:
  CZvParaNumber& mBass;
  CZvParaNumber& mTreble;
};

}  // namespace

void CDemoHandler::answer(const char* what) {
  say("%s %s", mName, what);
  // The Status goes out after the new value has been written by the handler that called answer().
  getFunction().send(ZvMOSTTypes::OPTYPE_STATUS);
}

void CDemoHandler::onErrorTransmissionControl(const CZvDeviceInfoEvent& event) {
  say("%s: a report to %08X was not delivered", mName, event.getData().routingAddress);
}

void CDemoHandler::onErrorInternal(const CZvDeviceInfoEvent& event) {
  // The code printed is the one the function recorded, not one carried by the event.
  say("%s: error 0x%02X recorded for %08X", mName, getFunction().getRecordedErrorCode(),
      event.getData().routingAddress);
}

CDemoFBlock::CDemoFBlock(CZvMOSTAdapter& adapter, const std::string& greeting)
    : mVolumeProperty(kVolume, &mVolume, &mNewVolume, nullptr, &mVolumeStep, &mVolumeStep,
                      kVolumeOPTypes),
      mGreeting(CZvByteStream(reinterpret_cast<const uint8_t*>(greeting.data()),
                              static_cast<uint32_t>(greeting.size())),
                false),
      mGreetingProperty(kGreeting, &mGreeting, nullptr, nullptr, nullptr, nullptr, kGetOnly),
      mMuteProperty(kMute, &mMuted, &mNewMuted, nullptr, nullptr, nullptr, kGetSet),
      mToneProperty(kTone, kGetSet) {
  // The same mBass and mTreble objects are the Set and the Status parameters, so a received Set is
  // the Status as it stands.
  mToneProperty.getSetParams().addParameter(&mBass);
  mToneProperty.getSetParams().addParameter(&mTreble);
  mToneProperty.getStatusParams().addParameter(&mBass);
  mToneProperty.getStatusParams().addParameter(&mTreble);
  // Greeting offers only Get, and it has no listeners.
  mGreetingProperty.setNotifiable(false);
  // Listeners hear of the volume only when it changes.
  mVolumeProperty.setNotifyOnChangeOnly(true);

  // Every property starts with a complete Status, so that Gets and new
  // listeners are answered from the first moment.
  mVolume.setValueUINT8(12);
  mMuted.setValueBool(false);
  mBass.setValueINT8(0);
  mTreble.setValueINT8(0);
  mGreeting.setValueStream(&mGreeting.getValueStream());
  for (CZvFunctionProperty* p : {static_cast<CZvFunctionProperty*>(&mVolumeProperty),
                                 static_cast<CZvFunctionProperty*>(&mGreetingProperty),
                                 static_cast<CZvFunctionProperty*>(&mMuteProperty),
                                 static_cast<CZvFunctionProperty*>(&mToneProperty)}) {
    // Runs after every starting value above is written.
    p->checkCacheForAutoStatus();
  }
  // The handlers are created last, once their properties and parameters are fully set up.
  mVolumeHandler.reset(
      new CVolumeHandler(mVolumeProperty, mVolume, mNewVolume, mVolumeStep, adapter));
  mMuteHandler.reset(new CMuteHandler(mMuteProperty, mMuted, mNewMuted, adapter));
  mToneHandler.reset(new CToneHandler(mToneProperty, mBass, mTreble, adapter));
}

CDemoFBlock::~CDemoFBlock() = default;

// The device gets these four properties.
void CDemoFBlock::addTo(CZvDeviceBase& device) {
  device.addFunction(&mVolumeProperty);
  device.addFunction(&mGreetingProperty);
  device.addFunction(&mMuteProperty);
  device.addFunction(&mToneProperty);
}
