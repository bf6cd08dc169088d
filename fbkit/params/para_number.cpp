/*
 * Implements an integer parameter whose type and range come from a CZvParaNumberInfo, either one
 * of the shared descriptions or a heap copy the number owns. Construction checks the start value
 * against the range. Setters change only the value for sending (mCacheValue), after a type and
 * range check. Reading from a stream fills the received value (mValue) and may copy it into the
 * cache. Both values are kept as int64_t, typed getters return them only for the matching type,
 * and out-of-range values are reported through traces printed in the type's own width.
 */
#include "fbkit/params/para_number.h"

#include "fbkit/params/internal/param_codec.h"
#include "fbkit/params/internal/param_trace.h"
#include "platform/basalt/zv_assert.h"

namespace {

// The range traces print the values in the type's own width; the format
// letters match what field tools have always parsed.
void traceConstructOutOfRange(EZvNumberType type, int64_t min, int64_t max, int64_t value) {
  // Each case casts the int64_t values to a C type of the parameter's width so the format letters
  // match; for example INT8 -5 goes through short and prints -5. INT32 and unknown types use the
  // signed 32-bit default.
  const char* kFn = "CZvParaNumber";
  switch (type) {
    case ZvNumberUInt32:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %u, max: %u, value: %u",
                       static_cast<uint32_t>(min), static_cast<uint32_t>(max),
                       static_cast<uint32_t>(value));
      break;
    case ZvNumberInt8:
    case ZvNumberInt16:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %hd, max: %hd, value: %hd",
                       static_cast<short>(min), static_cast<short>(max), static_cast<short>(value));
      break;
    case ZvNumberUInt8:
    case ZvNumberUInt16:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %hu, max: %hu, value: %hu",
                       static_cast<unsigned short>(min), static_cast<unsigned short>(max),
                       static_cast<unsigned short>(value));
      break;
    default:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %d, max: %d, value: %d",
                       static_cast<int32_t>(min), static_cast<int32_t>(max),
                       static_cast<int32_t>(value));
      break;
  }
}

void traceSetOutOfRange(EZvNumberType type, int64_t min, int64_t max, int64_t value) {
  // Same layout as the construction trace but named after setValue; an out-of-range setter call
  // reaches it and leaves both values untouched.
  const char* kFn = "setValue";
  switch (type) {
    case ZvNumberUInt32:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %u, max: %u, value %u",
                       static_cast<uint32_t>(min), static_cast<uint32_t>(max),
                       static_cast<uint32_t>(value));
      break;
    case ZvNumberInt8:
    case ZvNumberInt16:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %hd, max: %hd, value %hd",
                       static_cast<short>(min), static_cast<short>(max), static_cast<short>(value));
      break;
    case ZvNumberUInt8:
    case ZvNumberUInt16:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %hu, max: %hu, value %hu",
                       static_cast<unsigned short>(min), static_cast<unsigned short>(max),
                       static_cast<unsigned short>(value));
      break;
    default:
      ZV_PARAM_WARNING("CZvParaNumber", kFn, "number out of range, min: %d, max: %d, value %d",
                       static_cast<int32_t>(min), static_cast<int32_t>(max),
                       static_cast<int32_t>(value));
      break;
  }
}

void traceIncomingOutOfRange(EZvNumberType type, int64_t min, int64_t max, int64_t value) {
  // Incoming values are traced as input rather than warnings; here INT32 has its own %d case, and
  // the default, which covers UINT8, UINT16 and unknown types, prints unsigned short.
  const char* kFn = "validateStream";
  switch (type) {
    case ZvNumberUInt32:
      ZV_PARAM_INPUT(
          "CZvParaNumber", kFn, "incoming number out of range, min: %u, max : %u, value: %u",
          static_cast<uint32_t>(min), static_cast<uint32_t>(max), static_cast<uint32_t>(value));
      break;
    case ZvNumberInt32:
      ZV_PARAM_INPUT(
          "CZvParaNumber", kFn, "incoming number out of range, min: %d, max : %d, value: %d",
          static_cast<int32_t>(min), static_cast<int32_t>(max), static_cast<int32_t>(value));
      break;
    case ZvNumberInt8:
    case ZvNumberInt16:
      ZV_PARAM_INPUT("CZvParaNumber", kFn,
                     "incoming number out of range, min: %hd, max : %hd, value: %hd",
                     static_cast<short>(min), static_cast<short>(max), static_cast<short>(value));
      break;
    default:
      ZV_PARAM_INPUT("CZvParaNumber", kFn,
                     "incoming number out of range, min: %hu, max : %hu, value: %hu",
                     static_cast<unsigned short>(min), static_cast<unsigned short>(max),
                     static_cast<unsigned short>(value));
      break;
  }
}

// The shared full-range description of type; unknown types fall back to
// the UINT8 one like type 0 does.
const CZvParaNumberInfo* fullRangeOf(EZvNumberType type) {
  // Values beyond the enum's range trip the cheap assert and get the entry at index 0 instead of
  // reading past the seven-entry table.
  if (type < ZvNumberNoType || type > ZvNumberInt32) {
    doCheapAssert(__LINE__, __FILE__);
    return LUTNumberPrecision[ZvNumberNoType];
  }
  return LUTNumberPrecision[type];
}

// Decodes size bytes of a payload value in the signedness of type.
int64_t decode(uint64_t raw, const CZvParaNumberInfo& info) {
  // Signed types hand the raw bits and the width in bits, 16 for INT16, to the codec's sign
  // extension; unsigned raw values, up to 0xFFFFFFFF for UINT32, fit int64_t unchanged.
  return info.isSigned() ? ZvParamCodec::signExtend(raw, info.getPrecision() * 8)
                         : static_cast<int64_t>(raw);
}

}  // namespace

// Each instantiation defines three constructors for one C type. The first uses the full range. The
// second takes a shared description whose type must equal kType, with null falling back to the
// full range. The third takes an owned [min, max] whose number type follows from the argument
// type.
#define ZV_NUMBER_CONSTRUCTORS(CType, kType)                                            \
  CZvParaNumber::CZvParaNumber(CType value) { init(value, fullRangeOf(kType), false); } \
  CZvParaNumber::CZvParaNumber(CType value, const CZvParaNumberInfo* info) {            \
    if (info == nullptr) info = fullRangeOf(kType);                                     \
    ZV_CHEAP_ASSERT(info->getType() == kType);                                          \
    init(value, info, false);                                                           \
  }                                                                                     \
  CZvParaNumber::CZvParaNumber(CType value, CType min, CType max) {                     \
    initOwned(value, CZvParaNumberInfo(min, max));                                      \
  }

ZV_NUMBER_CONSTRUCTORS(uint8_t, ZvNumberUInt8)
ZV_NUMBER_CONSTRUCTORS(int8_t, ZvNumberInt8)
ZV_NUMBER_CONSTRUCTORS(uint16_t, ZvNumberUInt16)
ZV_NUMBER_CONSTRUCTORS(int16_t, ZvNumberInt16)
ZV_NUMBER_CONSTRUCTORS(uint32_t, ZvNumberUInt32)
ZV_NUMBER_CONSTRUCTORS(int32_t, ZvNumberInt32)
#undef ZV_NUMBER_CONSTRUCTORS

CZvParaNumber::CZvParaNumber(EType type) { init(0, fullRangeOf(type), false); }

CZvParaNumber::CZvParaNumber(EType type, const CZvParaNumberInfo* info) {
  if (info == nullptr) info = fullRangeOf(type);
  init(0, info, false);
}

// Only the up-to-date and initialised flags are copied; adoptInfoOf sets or clears FLAG_PERSISTENT
// to match whether the copy owns its range.
CZvParaNumber::CZvParaNumber(const CZvParaNumber& other) : CZvParameterBase() {
  adoptInfoOf(other);
  mError = other.mError;
  mValue = other.mValue;
  mCacheValue = other.mCacheValue;
  mFlags |= other.mFlags & (FLAG_UP_TO_DATE | FLAG_INITIALIZED | FLAG_CACHE_INITIALIZED);
}

CZvParaNumber& CZvParaNumber::operator=(const CZvParaNumber& other) {
  if (this == &other) return *this;
  adoptInfoOf(other);
  mError = other.mError;
  mValue = other.mValue;
  mCacheValue = other.mCacheValue;
  const uint32_t kCopied = FLAG_UP_TO_DATE | FLAG_INITIALIZED | FLAG_CACHE_INITIALIZED;
  // Clears the three copied flags before taking other's, so one this object had but other lacks
  // does not survive; all other flags of this object are kept.
  mFlags = (mFlags & ~kCopied) | (other.mFlags & kCopied);
  return *this;
}

CZvParaNumber::~CZvParaNumber() = default;

void CZvParaNumber::init(int64_t value, const CZvParaNumberInfo* info, bool owned) {
  mInfo = info;
  // FLAG_PERSISTENT marks an owned description and is set even when the value then fails the range
  // check.
  if (owned) mFlags |= FLAG_PERSISTENT;
  // An out-of-range start value leaves both values at 0 with ERROR_PARAMETER. For value 7 in [1,
  // 5], 0 is also outside the range, so validateData stays false until a setter stores a valid
  // value.
  if (!mInfo->contains(value)) {
    traceConstructOutOfRange(mInfo->getType(), mInfo->getRangeMin(), mInfo->getRangeMax(), value);
    mValue = 0;
    mCacheValue = 0;
    mError = ERROR_PARAMETER;
    return;
  }
  mValue = value;
  mCacheValue = value;
}

void CZvParaNumber::initOwned(int64_t value, const CZvParaNumberInfo& range) {
  // The owned copy is stored first so mInfo points into mOwnedInfo and lives exactly as long as
  // this number.
  mOwnedInfo.reset(new CZvParaNumberInfo(range));
  init(value, mOwnedInfo.get(), true);
}

void CZvParaNumber::adoptInfoOf(const CZvParaNumber& other) {
  // An owned range is deep-copied so two numbers never share one heap object; a shared one is only
  // pointed to, and any range this object owned before is released.
  if (other.mOwnedInfo) {
    mOwnedInfo.reset(new CZvParaNumberInfo(*other.mOwnedInfo));
    mInfo = mOwnedInfo.get();
    mFlags |= FLAG_PERSISTENT;
  } else {
    mOwnedInfo.reset();
    mInfo = other.mInfo;
    mFlags &= ~FLAG_PERSISTENT;
  }
}

bool CZvParaNumber::setTyped(EType type, int64_t value) {
  // A type mismatch is the only path here that sets an error. A matching call clears only a
  // leftover ERROR_WRONG_TYPE, so ERROR_PARAMETER from construction stays until clearError.
  if (getType() != type) {
    mError = ERROR_WRONG_TYPE;
    return false;
  }
  if (mError == ERROR_WRONG_TYPE) mError = ERROR_NONE;
  // Out of range returns false with mCacheValue and mError unchanged.
  if (!mInfo->contains(value)) {
    traceSetOutOfRange(type, mInfo->getRangeMin(), mInfo->getRangeMax(), value);
    return false;
  }
  // markSet is told whether the value differs from the previous one; validateData then holds,
  // since the stored value just passed the range check.
  const bool changed = value != mCacheValue;
  mCacheValue = value;
  markSet(changed);
  return validateData();
}

// Each setter widens its argument to int64_t without loss, so UINT32 4294967295 or INT8 -1 compare
// exactly against the int64_t bounds.
bool CZvParaNumber::setValueINT8(int8_t value) { return setTyped(INT8, value); }
bool CZvParaNumber::setValueUINT8(uint8_t value) { return setTyped(UINT8, value); }
bool CZvParaNumber::setValueUINT16(uint16_t value) { return setTyped(UINT16, value); }
bool CZvParaNumber::setValueINT16(int16_t value) { return setTyped(INT16, value); }
bool CZvParaNumber::setValueINT32(int32_t value) { return setTyped(INT32, value); }
bool CZvParaNumber::setValueUINT32(uint32_t value) { return setTyped(UINT32, value); }

// Stored values are exact numbers of the parameter's type, so the cast back is lossless when the
// type matches; any other type yields 0.
int8_t CZvParaNumber::getValueINT8() const {
  return static_cast<int8_t>(valueIfType(mValue, INT8));
}
uint8_t CZvParaNumber::getValueUINT8() const {
  return static_cast<uint8_t>(valueIfType(mValue, UINT8));
}
uint16_t CZvParaNumber::getValueUINT16() const {
  return static_cast<uint16_t>(valueIfType(mValue, UINT16));
}
int16_t CZvParaNumber::getValueINT16() const {
  return static_cast<int16_t>(valueIfType(mValue, INT16));
}
int32_t CZvParaNumber::getValueINT32() const {
  return static_cast<int32_t>(valueIfType(mValue, INT32));
}
uint32_t CZvParaNumber::getValueUINT32() const {
  return static_cast<uint32_t>(valueIfType(mValue, UINT32));
}

int8_t CZvParaNumber::getCacheValueINT8() const {
  return static_cast<int8_t>(valueIfType(mCacheValue, INT8));
}
uint8_t CZvParaNumber::getCacheValueUINT8() const {
  return static_cast<uint8_t>(valueIfType(mCacheValue, UINT8));
}
uint16_t CZvParaNumber::getCacheValueUINT16() const {
  return static_cast<uint16_t>(valueIfType(mCacheValue, UINT16));
}
int16_t CZvParaNumber::getCacheValueINT16() const {
  return static_cast<int16_t>(valueIfType(mCacheValue, INT16));
}
int32_t CZvParaNumber::getCacheValueINT32() const {
  return static_cast<int32_t>(valueIfType(mCacheValue, INT32));
}
uint32_t CZvParaNumber::getCacheValueUINT32() const {
  return static_cast<uint32_t>(valueIfType(mCacheValue, UINT32));
}

bool CZvParaNumber::validateData() const { return mInfo->contains(mCacheValue); }

bool CZvParaNumber::clearError() {
  // ERROR_PARAMETER and ERROR_FRAMEWORK are cleared, but the result still reports the range check,
  // so an out-of-range cached value returns false. Other codes, such as ERROR_END_OF_STREAM, stay
  // set and return false.
  switch (mError) {
    case ERROR_NONE:
      return true;
    case ERROR_PARAMETER:
    case ERROR_FRAMEWORK:
      mError = ERROR_NONE;
      return validateData();
    case ERROR_WRONG_TYPE:
      mError = ERROR_NONE;
      return true;
    default:
      return false;
  }
}

bool CZvParaNumber::validateStream(CZvByteStream* stream) {
  if (stream == nullptr) {
    mError = ERROR_NO_STREAM;
    ZV_PARAM_INPUT("CZvParaNumber", "validateStream", "error validating number");
    return false;
  }
  uint64_t raw = 0;
  // Reads getPrecision() bytes; too few sets ERROR_END_OF_STREAM without a trace.
  if (!ZvParamCodec::readBigEndian(*stream, mInfo->getPrecision(), raw)) {
    mError = ERROR_END_OF_STREAM;
    return false;
  }
  const int64_t value = decode(raw, *mInfo);
  // For a UINT8 in [0, 5], an incoming byte 0x07 decodes to 7, is traced and sets ERROR_PARAMETER.
  if (!mInfo->contains(value)) {
    traceIncomingOutOfRange(getType(), mInfo->getRangeMin(), mInfo->getRangeMax(), value);
    mError = ERROR_PARAMETER;
    ZV_PARAM_INPUT("CZvParaNumber", "validateStream", "error validating number");
    return false;
  }
  return true;
}

bool CZvParaNumber::readFromStream(CZvByteStream* stream, bool updateCache, uint8_t /*opType*/) {
  if (stream == nullptr) return false;
  uint64_t raw = 0;
  if (!ZvParamCodec::readBigEndian(*stream, mInfo->getPrecision(), raw)) {
    mError = ERROR_END_OF_STREAM;
    return false;
  }
  // The decoded value is stored even when it is outside the range, and only the return value tells
  // the caller. readUpdatesCache decides from updateCache whether the value for sending follows.
  mValue = decode(raw, *mInfo);
  if (readUpdatesCache(updateCache)) mCacheValue = mValue;
  markRead();
  return mInfo->contains(mValue);
}

bool CZvParaNumber::writeToStream(CZvByteStream* stream, uint8_t /*opType*/) {
  if (stream == nullptr) return false;
  // Sends mCacheValue, the value set for sending; negative values reach the codec as their 64-bit
  // two's-complement pattern.
  return ZvParamCodec::writeBigEndian(*stream, static_cast<uint64_t>(mCacheValue),
                                      mInfo->getPrecision());
}
