// Kept for callers of the wrapper's former name: the FktIDs payload has one
// decoder, ZvFktIDs::decode.
#ifndef FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H
#define FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fkt_ids_codec.h"

namespace ZvWrappedFunctionIDs {

inline std::vector<uint16_t> decode(const uint8_t* data, uint32_t size) {
  return ZvFktIDs::decode(data, size);
}

}  // namespace ZvWrappedFunctionIDs

#endif  // FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H
