// Kept for applications that include it from here: the FktIDs codec lives
// with the protocol values, where the FBlock side, the controller side and
// the wrappers all reach it.
#ifndef FBKIT_FBLOCK_FKT_IDS_CODEC_H
#define FBKIT_FBLOCK_FKT_IDS_CODEC_H

#include "fbkit/client/fkt_ids_codec.h"

#endif  // FBKIT_FBLOCK_FKT_IDS_CODEC_H
