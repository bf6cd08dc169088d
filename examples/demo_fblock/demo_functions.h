// The functions of the demo FBlock and the handlers that answer them:
// - 0x400 Volume: a number from 0 to 40 (Set, Increment, Decrement),
//   automatic and notifiable;
// - 0x401 Greeting: a text long enough to travel in segments (Get only);
// - 0x402 Mute: a boolean (Set), automatic and notifiable;
// - 0x410 Tone: bass and treble from -10 to 10 set together, an
//   unclassified property.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_FUNCTIONS_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_FUNCTIONS_H

#include <cstdint>
#include <memory>
#include <string>

#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

class CZvDeviceBase;

// A handler whose function answers every accepted command with its Status;
// failed transmissions are only reported.
class CDemoHandler : public CZvFunctionHandler {
 public:
  CDemoHandler(CZvFunctionBase& function, CZvMOSTAdapter& adapter, const char* name)
      : CZvFunctionHandler(function, adapter), mName(name) {}
  void onErrorTransmissionControl(const CZvDeviceInfoEvent& event) override;
  void onErrorInternal(const CZvDeviceInfoEvent& event) override;

 protected:
  // Prints what changed and sends the Status.
  void answer(const char* what);

 private:
  const char* mName;
};

class CDemoFBlock {
 public:
  static constexpr uint16_t kVolume = 0x400;
  static constexpr uint16_t kGreeting = 0x401;
  static constexpr uint16_t kMute = 0x402;
  static constexpr uint16_t kTone = 0x410;
  static constexpr uint8_t kMaxVolume = 40;

  CDemoFBlock(CZvMOSTAdapter& adapter, const std::string& greeting);
  ~CDemoFBlock();
  void addTo(CZvDeviceBase& device);

 private:
  // Volume.
  CZvParaNumber mVolume{uint8_t{12}, uint8_t{0}, kMaxVolume};
  CZvParaNumber mNewVolume{uint8_t{0}, uint8_t{0}, kMaxVolume};
  CZvParaNumber mVolumeStep{uint8_t{1}, uint8_t{1}, uint8_t{10}};
  CZvFunctionPropSingle mVolumeProperty;
  // Greeting.
  CZvParaStream mGreeting;
  CZvFunctionPropSingle mGreetingProperty;
  // Mute.
  CZvParaBool mMuted{false};
  CZvParaBool mNewMuted{false};
  CZvFunctionPropSingle mMuteProperty;
  // Tone.
  CZvParaNumber mBass{int8_t{0}, int8_t{-10}, int8_t{10}};
  CZvParaNumber mTreble{int8_t{0}, int8_t{-10}, int8_t{10}};
  CZvFunctionPropUnclassified mToneProperty;

  std::unique_ptr<CDemoHandler> mVolumeHandler;
  std::unique_ptr<CDemoHandler> mMuteHandler;
  std::unique_ptr<CDemoHandler> mToneHandler;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_FUNCTIONS_H
