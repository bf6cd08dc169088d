/*
 * Answers whether a device ID is external, using the client-side address check.
 */
#include "fbkit/fblock/most_base_classes.h"

#include "fbkit/client/dsysmost_types.h"

namespace ZvMostBaseClasses {

bool isExternal(uint16_t deviceID) { return DSYSMOSTTypes::isExtMostAddress(deviceID); }

}  // namespace ZvMostBaseClasses
