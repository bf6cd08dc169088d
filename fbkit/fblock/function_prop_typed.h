// Ready-made single properties of the FBlock side: a number with a range
// and a step, a boolean and an enumeration. Each holds its own parameters
// (the value for sending, the value a Set is read into and, for numbers,
// the step of Increment and Decrement) with the range written once, starts
// with a complete Status so that Gets and new listeners are answered from
// the first moment, and is notifiable.
//
// The application still decides what a command does: its handler
// (CZvFunctionHandler) hears onSet, onIncrement and onDecrement and calls
// update() with the value to keep, which also sends the Status to the
// requester and the listeners. A command that is out of range never reaches
// the handler: the framework answers it with an Error.
//
// Like every property, these belong to the thread of their device's MOST
// client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_TYPED_H
#define FBKIT_FBLOCK_FUNCTION_PROP_TYPED_H

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_number_typed.h"

/// @cond internal
// Constructed before the property base, so that the base is handed
// parameters that exist already.
template <typename T>
struct ZV_FBKIT_API SZvNumberPropertyParams {
  SZvNumberPropertyParams(T min, T max, T maxStep)
      : mValue(min, min, max),
        mNewValue(min, min, max),
        mStep(T{1}, T{1}, std::max(maxStep, T{1})) {}
  CZvParaNumber mValue;
  CZvParaNumber mNewValue;
  CZvParaNumber mStep;
};
struct ZV_FBKIT_API SZvBoolPropertyParams {
  CZvParaBool mValue{false};
  CZvParaBool mNewValue{false};
};
/// @endcond

/// @ingroup fbkit_fblock
/// A property holding one number of type T (uint8_t, int8_t, uint16_t,
/// int16_t, uint32_t or int32_t) in [min, max]. Set and SetGet carry a new
/// value in that range, Increment and Decrement a step from 1 to maxStep.
template <typename T>
class ZV_FBKIT_API CZvNumberProperty : private SZvNumberPropertyParams<T>,
                                       public CZvFunctionPropSingle {
  static_assert(std::is_integral<T>::value && sizeof(T) <= 4 && !std::is_same<T, bool>::value,
                "a MOST number is an 8, 16 or 32-bit integer");
  using Params = SZvNumberPropertyParams<T>;

 public:
  /// initial is the first Status (held within [min, max]); availableOPTypes
  /// names the commands offered (Set, Get, Increment, Decrement by default).
  CZvNumberProperty(uint16_t functionID, T initial, T min, T max, T maxStep = T{1},
                    uint32_t availableOPTypes = ZvMOSTTypes::kPropertyNumberOPTypes)
      : Params(min, max, maxStep),
        CZvFunctionPropSingle(functionID, &this->mValue, &this->mNewValue, &this->mNewValue,
                              &this->mStep, &this->mStep, availableOPTypes),
        mMin(min),
        mMax(max) {
    ZvParaNumberTyped::setValue(this->mValue, std::clamp(initial, min, max));
    checkCacheForAutoStatus();
  }

  /// The value for sending: the last Status.
  T value() const { return ZvParaNumberTyped::valueForSending<T>(this->mValue); }
  /// The new value of the last Set or SetGet the framework accepted.
  T received() const { return ZvParaNumberTyped::received<T>(this->mNewValue); }
  /// The step of the last Increment or Decrement the framework accepted.
  T step() const { return ZvParaNumberTyped::received<T>(this->mStep); }
  /// value() moved by step() up (direction > 0) or down, held within the
  /// range: what an Increment or Decrement usually leads to.
  T stepped(int direction) const {
    const int64_t next = int64_t{value()} + (direction > 0 ? int64_t{step()} : -int64_t{step()});
    return static_cast<T>(std::clamp<int64_t>(next, mMin, mMax));
  }
  /// Keeps value as the Status and sends it (to the requester of the
  /// command being answered and to the listeners). False when value is out
  /// of range or nothing could be sent.
  bool update(T value) {
    return ZvParaNumberTyped::setValue(this->mValue, value) && send(ZvMOSTTypes::OPTYPE_STATUS);
  }
  T minimum() const { return mMin; }  ///< Lower end of the range.
  T maximum() const { return mMax; }  ///< Upper end of the range.

 private:
  T mMin;
  T mMax;
};

/// @ingroup fbkit_fblock
/// A property holding one boolean; Set carries the new value.
class ZV_FBKIT_API CZvBoolProperty : private SZvBoolPropertyParams, public CZvFunctionPropSingle {
 public:
  /// initial is the first Status; Set and Get are offered by default.
  CZvBoolProperty(uint16_t functionID, bool initial,
                  uint32_t availableOPTypes = ZvMOSTTypes::kPropertySetGetOPTypes)
      : CZvFunctionPropSingle(functionID, &mValue, &mNewValue, &mNewValue, nullptr, nullptr,
                              availableOPTypes) {
    mValue.setValueBool(initial);
    checkCacheForAutoStatus();
  }
  /// The value for sending: the last Status.
  bool value() const { return mValue.getCacheValueBool(); }
  /// The new value of the last Set the framework accepted.
  bool received() const { return mNewValue.getValueBool(); }
  /// Keeps value as the Status and sends it; false when nothing was sent.
  bool update(bool value) { return mValue.setValueBool(value) && send(ZvMOSTTypes::OPTYPE_STATUS); }
};

/// @ingroup fbkit_fblock
/// A property holding one of count values 0 to count - 1 (one byte);
/// Set carries the new value.
class ZV_FBKIT_API CZvEnumProperty : public CZvNumberProperty<uint8_t> {
 public:
  /// initial is the first Status; Set and Get are offered by default.
  CZvEnumProperty(uint16_t functionID, uint8_t initial, uint8_t count,
                  uint32_t availableOPTypes = ZvMOSTTypes::kPropertySetGetOPTypes)
      : CZvNumberProperty<uint8_t>(functionID, initial, 0, count > 0 ? count - 1 : 0, 1,
                                   availableOPTypes) {}
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_TYPED_H
