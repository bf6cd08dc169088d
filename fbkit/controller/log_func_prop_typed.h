// Ready-made controller-side shadows of the common single properties: a
// number with a range and a boolean. Each holds its Status parameter and the
// parameters its commands carry, with the range written once, and is set up
// as notifiable with the configuration's supervision
// (CZvLogFuncBaseConfig::defaults()). The Status and the errors arrive at
// the application's CZvLogFuncHandler as with any other function.
//
// Like every controller-side function, these belong to the thread of their
// logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_PROP_TYPED_H
#define FBKIT_CONTROLLER_LOG_FUNC_PROP_TYPED_H

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_number_typed.h"

/// @cond internal
// Constructed before the property base, which keeps pointers to them.
template <typename T>
struct ZV_FBKIT_API SZvLogNumberPropertyParams {
  SZvLogNumberPropertyParams(T min, T max)
      : mStatus(min, min, max), mNewValue(min, min, max), mStep(T{1}) {}
  CZvParaNumber mStatus;
  CZvParaNumber mNewValue;
  CZvParaNumber mStep;
};
struct ZV_FBKIT_API SZvLogBoolPropertyParams {
  CZvParaBool mStatus{false};
  CZvParaBool mNewValue{false};
};
/// @endcond

/// @ingroup fbkit_controller
/// The shadow of a remote number property of type T (uint8_t, int8_t,
/// uint16_t, int16_t, uint32_t or int32_t) in [min, max].
template <typename T>
class ZV_FBKIT_API CZvLogNumberProperty : private SZvLogNumberPropertyParams<T>,
                                          public CZvLogFuncPropSingle {
  static_assert(std::is_integral<T>::value && sizeof(T) <= 4 && !std::is_same<T, bool>::value,
                "a MOST number is an 8, 16 or 32-bit integer");
  using Params = SZvLogNumberPropertyParams<T>;

 public:
  /// availableOPTypes names what the remote property offers (Set, Get,
  /// Increment, Decrement, Status and Error by default).
  CZvLogNumberProperty(uint16_t functionID, T min, T max,
                       uint32_t availableOPTypes = ZvMOSTTypes::kPropertyNumberOPTypes,
                       const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : Params(min, max), CZvLogFuncPropSingle(config) {
    setFunctionID(functionID);
    setAvailableOPTypes(availableOPTypes);
    setNotifiable(true);
    mStatusParams.addParameter(&this->mStatus);
    mSetParams.addParameter(&this->mNewValue);
    mIncParams.addParameter(&this->mStep);
    mDecParams.addParameter(&this->mStep);
  }

  /// The value of the last Status received (a Status out of range is
  /// refused and leaves it as it was).
  T value() const { return ZvParaNumberTyped::received<T>(this->mStatus); }
  /// True once a Status has been received.
  bool hasValue() const { return this->mStatus.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE); }
  /// Sends Set with value; false when value is out of range or nothing was
  /// sent.
  bool set(T value) {
    return ZvParaNumberTyped::setValue(this->mNewValue, value) && send(ZvMOSTTypes::OPTYPE_SET);
  }
  /// Sends Increment (direction > 0) or Decrement by step (1 or more).
  bool step(int direction, T step = T{1}) {
    if (!ZvParaNumberTyped::setValue(this->mStep, step)) return false;
    return send(direction > 0 ? ZvMOSTTypes::OPTYPE_INCREMENT : ZvMOSTTypes::OPTYPE_DECREMENT);
  }
  /// Asks for the Status.
  bool get() { return send(ZvMOSTTypes::OPTYPE_GET); }
};

/// @ingroup fbkit_controller
/// The shadow of a remote boolean property.
class ZV_FBKIT_API CZvLogBoolProperty : private SZvLogBoolPropertyParams,
                                        public CZvLogFuncPropSingle {
 public:
  /// availableOPTypes names what the remote property offers (Set, Get,
  /// Status and Error by default).
  explicit CZvLogBoolProperty(uint16_t functionID,
                              uint32_t availableOPTypes = ZvMOSTTypes::kPropertySetGetOPTypes,
                              const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : CZvLogFuncPropSingle(config) {
    setFunctionID(functionID);
    setAvailableOPTypes(availableOPTypes);
    setNotifiable(true);
    mStatusParams.addParameter(&mStatus);
    mSetParams.addParameter(&mNewValue);
  }
  /// The value of the last Status received.
  bool value() const { return mStatus.getValueBool(); }
  /// True once a Status has been received.
  bool hasValue() const { return mStatus.hasFlag(CZvParameterBase::FLAG_UP_TO_DATE); }
  /// Sends Set with value; false when nothing was sent.
  bool set(bool value) { return mNewValue.setValueBool(value) && send(ZvMOSTTypes::OPTYPE_SET); }
  /// Asks for the Status.
  bool get() { return send(ZvMOSTTypes::OPTYPE_GET); }
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_PROP_TYPED_H
