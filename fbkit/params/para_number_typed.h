// ZvParaNumberTyped: CZvParaNumber's typed setters and getters chosen by
// the C++ type, so that templates over the six number types (uint8_t,
// int8_t, uint16_t, int16_t, uint32_t, int32_t) read and write a number
// without naming the type in each call.
//
// Like the number itself, these belong to the thread of the function that
// holds the parameter.
#ifndef FBKIT_PARAMS_PARA_NUMBER_TYPED_H
#define FBKIT_PARAMS_PARA_NUMBER_TYPED_H

#include <cstdint>

#include "fbkit/params/para_number.h"

/// @ingroup fbkit_params
/// Typed access to a CZvParaNumber for the six number types.
namespace ZvParaNumberTyped {

/// Sets the value for sending; false (and the value unchanged) when it is
/// outside the number's range.
inline bool setValue(CZvParaNumber& p, uint8_t v) { return p.setValueUINT8(v); }
/// @copydoc setValue(CZvParaNumber&, uint8_t)
inline bool setValue(CZvParaNumber& p, int8_t v) { return p.setValueINT8(v); }
/// @copydoc setValue(CZvParaNumber&, uint8_t)
inline bool setValue(CZvParaNumber& p, uint16_t v) { return p.setValueUINT16(v); }
/// @copydoc setValue(CZvParaNumber&, uint8_t)
inline bool setValue(CZvParaNumber& p, int16_t v) { return p.setValueINT16(v); }
/// @copydoc setValue(CZvParaNumber&, uint8_t)
inline bool setValue(CZvParaNumber& p, uint32_t v) { return p.setValueUINT32(v); }
/// @copydoc setValue(CZvParaNumber&, uint8_t)
inline bool setValue(CZvParaNumber& p, int32_t v) { return p.setValueINT32(v); }

/// The value for sending (what the next Status or command carries) as T.
template <typename T>
T valueForSending(const CZvParaNumber& p);
/// The value last received (read from a command or a report) as T.
template <typename T>
T received(const CZvParaNumber& p);

/// @cond internal
template <>
inline uint8_t valueForSending<uint8_t>(const CZvParaNumber& p) {
  return p.getCacheValueUINT8();
}
template <>
inline int8_t valueForSending<int8_t>(const CZvParaNumber& p) {
  return p.getCacheValueINT8();
}
template <>
inline uint16_t valueForSending<uint16_t>(const CZvParaNumber& p) {
  return p.getCacheValueUINT16();
}
template <>
inline int16_t valueForSending<int16_t>(const CZvParaNumber& p) {
  return p.getCacheValueINT16();
}
template <>
inline uint32_t valueForSending<uint32_t>(const CZvParaNumber& p) {
  return p.getCacheValueUINT32();
}
template <>
inline int32_t valueForSending<int32_t>(const CZvParaNumber& p) {
  return p.getCacheValueINT32();
}
template <>
inline uint8_t received<uint8_t>(const CZvParaNumber& p) {
  return p.getValueUINT8();
}
template <>
inline int8_t received<int8_t>(const CZvParaNumber& p) {
  return p.getValueINT8();
}
template <>
inline uint16_t received<uint16_t>(const CZvParaNumber& p) {
  return p.getValueUINT16();
}
template <>
inline int16_t received<int16_t>(const CZvParaNumber& p) {
  return p.getValueINT16();
}
template <>
inline uint32_t received<uint32_t>(const CZvParaNumber& p) {
  return p.getValueUINT32();
}
template <>
inline int32_t received<int32_t>(const CZvParaNumber& p) {
  return p.getValueINT32();
}
/// @endcond

}  // namespace ZvParaNumberTyped

#endif  // FBKIT_PARAMS_PARA_NUMBER_TYPED_H
