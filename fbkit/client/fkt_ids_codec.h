// The FktIDs payload: the function IDs of an FBlock as a list of boundaries
// (first absent ID, first present ID again, ...) packed as 12-bit values.
// The FBlock side encodes it, the controller side and the wrappers decode
// it; both halves live here so that they cannot drift apart.
#ifndef FBKIT_CLIENT_FKT_IDS_CODEC_H
#define FBKIT_CLIENT_FKT_IDS_CODEC_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"

namespace ZvFktIDs {

// Boundary list of an ascending list of function IDs below 0x1000. Function
// 0x000 always counts as present.
ZV_FBKIT_API std::vector<uint16_t> toBoundaries(const std::vector<uint16_t>& sortedIDs);
// Two 12-bit values in three bytes; an odd last value takes two bytes.
ZV_FBKIT_API std::vector<uint8_t> pack(const std::vector<uint16_t>& values);
ZV_FBKIT_API std::vector<uint8_t> encode(const std::vector<uint16_t>& sortedIDs);

// The ascending function IDs a payload names. Groups of three bytes give
// two boundaries a and b: the IDs from the start (0 at first) up to a - 1
// are present, and b is the next start. A last group of one or two bytes
// still gives its a (missing bytes count as 0); a b that no later group
// closes names nothing. A boundary that goes back ends the list, so no ID is
// listed twice and a hostile payload names at most 4096 IDs.
ZV_FBKIT_API std::vector<uint16_t> decode(const uint8_t* data, uint32_t size);

}  // namespace ZvFktIDs

#endif  // FBKIT_CLIENT_FKT_IDS_CODEC_H
