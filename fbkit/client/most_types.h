// The OPType classification, MOST address helpers and version triple now live
// with the protocol values (most_protocol.h); this header stays for the
// sources that include it.
#ifndef FBKIT_CLIENT_MOST_TYPES_H
#define FBKIT_CLIENT_MOST_TYPES_H

#include "fbkit/client/most_protocol.h"

#endif  // FBKIT_CLIENT_MOST_TYPES_H
