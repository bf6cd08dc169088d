// ZvMostBaseClasses: helpers the FBlock-side functions share.
#ifndef FBKIT_FBLOCK_MOST_BASE_CLASSES_H
#define FBKIT_FBLOCK_MOST_BASE_CLASSES_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"

namespace ZvMostBaseClasses {

// Whether deviceID is a node address outside this unit (0x0001 to 0x0FFF
// and 0xFFFF): its listeners go when the network goes down.
ZV_FBKIT_API bool isExternal(uint16_t deviceID);

}  // namespace ZvMostBaseClasses

#endif  // FBKIT_FBLOCK_MOST_BASE_CLASSES_H
