// Reads the function IDs out of a FktIDs Status payload (the boundary list
// of 12-bit values, two in three bytes, an odd last value in two bytes).
#ifndef FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H
#define FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H

#include <cstdint>
#include <vector>

namespace ZvWrappedFunctionIDs {

// The ascending function IDs the payload names as present. Function 0x000
// counts as present from the start; a list with an even number of
// boundaries ends with a present range that runs to 0xFFF. A stray last
// byte is ignored, and a boundary below the one before it names nothing.
std::vector<uint16_t> decode(const uint8_t* data, uint32_t size);

}  // namespace ZvWrappedFunctionIDs

#endif  // FBKIT_WRAPPER_WRAPPED_FUNCTION_IDS_H
