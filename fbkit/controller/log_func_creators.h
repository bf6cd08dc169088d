// ZvLogFuncCreators: the functions a logical device makes on demand beyond
// the standard ones it knows itself. The layers above the controller
// (collections) enter a creator per function ID while the library loads,
// so the logical device can make their method shadows without knowing
// their classes.
//
// The table is filled during static initialisation, before any thread can
// use a logical device, and only read afterwards; it takes no lock.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_CREATORS_H
#define FBKIT_CONTROLLER_LOG_FUNC_CREATORS_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"

class CZvLogFuncBase;

namespace ZvLogFuncCreators {

// A new function for the calling thread's client; the caller owns it.
using Creator = CZvLogFuncBase* (*)();

// Enters creator under fktID; returns true so that it can initialise a
// namespace-scope constant. A second creator for the same ID is a misuse.
ZV_FBKIT_API bool add(uint16_t fktID, Creator creator);
// The creator of fktID, or null.
ZV_FBKIT_API Creator find(uint16_t fktID);

}  // namespace ZvLogFuncCreators

#endif  // FBKIT_CONTROLLER_LOG_FUNC_CREATORS_H
