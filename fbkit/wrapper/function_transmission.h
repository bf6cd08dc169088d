// How the messages of one function travel: its transmission type and TX
// control. A function without an entry travels with both 0 (control
// message, no TX control).
#ifndef FBKIT_WRAPPER_FUNCTION_TRANSMISSION_H
#define FBKIT_WRAPPER_FUNCTION_TRANSMISSION_H

#include <cstdint>
#include <map>

#include "fbkit/client/fbkit_api.h"

struct ZV_FBKIT_API FunctionTransmission {
  int32_t transmissionType = 0;
  int32_t txControl = 0;
};

using FunctionTransmissions = std::map<uint16_t, FunctionTransmission>;

inline FunctionTransmission transmissionOf(const FunctionTransmissions& table, uint16_t fktID) {
  auto it = table.find(fktID);
  return it == table.end() ? FunctionTransmission{} : it->second;
}

#endif  // FBKIT_WRAPPER_FUNCTION_TRANSMISSION_H
