/*
 * Turns a sorted list of function IDs into a list of run edges, then packs those edge values as
 * 12-bit numbers, two to every three bytes. encode chains the two steps. The edges alternate
 * between the first absent ID after a run and the first present ID of the next run. The run that
 * starts at ID 1 needs no edge of its own.
 */
#include "fbkit/fblock/fkt_ids_codec.h"

#include <cstddef>

#include "fbkit/client/most_protocol.h"

namespace ZvFktIDs {

std::vector<uint16_t> toBoundaries(const std::vector<uint16_t>& sortedIDs) {
  std::vector<uint16_t> boundaries;
  // At most two per ID and the closing one: one allocation.
  boundaries.reserve(sortedIDs.size() * 2 + 1);
  uint16_t previous = 0;
  for (uint16_t id : sortedIDs) {
    if (id == ZvMOSTTypes::FKTID_FKTIDS) continue;  // the list starts with it
    // Each gap adds two edges: where absence starts and where the next run starts. For IDs
    // {1,2,3,7}, only 7 breaks the run, which adds 4 and 7.
    if (id != previous + 1) {
      boundaries.push_back(static_cast<uint16_t>(previous + 1));
      boundaries.push_back(id);
    }
    previous = id;
  }
  // This closes the last run unless it reaches kLastFktID. {1,2,3,7} gives 8 here, so the result
  // is {4,7,8}.
  if (previous != ZvMOSTTypes::kLastFktID) boundaries.push_back(static_cast<uint16_t>(previous + 1));
  return boundaries;
}

std::vector<uint8_t> pack(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes;
  bytes.reserve(values.size() * 3 / 2 + 2);
  size_t i = 0;
  // Two values fill three bytes. For a=0x123 and b=0x456 this gives 0x12, 0x34, 0x56. Bits above
  // the low 12 are dropped by the mask.
  for (; i + 1 < values.size(); i += 2) {
    const uint16_t a = values[i] & 0xFFF;
    const uint16_t b = values[i + 1] & 0xFFF;
    bytes.push_back(static_cast<uint8_t>(a >> 4));
    bytes.push_back(static_cast<uint8_t>(((a & 0x0F) << 4) | ((b >> 8) & 0x0F)));
    bytes.push_back(static_cast<uint8_t>(b & 0xFF));
  }
  // An odd last value takes two bytes, with the low nibble of the second byte left zero. 0x123
  // alone gives 0x12, 0x30.
  if (i < values.size()) {
    const uint16_t a = values[i] & 0xFFF;
    bytes.push_back(static_cast<uint8_t>(a >> 4));
    bytes.push_back(static_cast<uint8_t>((a & 0x0F) << 4));
  }
  return bytes;
}

std::vector<uint8_t> encode(const std::vector<uint16_t>& sortedIDs) {
  return pack(toBoundaries(sortedIDs));
}

}  // namespace ZvFktIDs
