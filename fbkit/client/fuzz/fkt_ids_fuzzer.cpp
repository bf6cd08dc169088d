// Decodes the input as a FktIDs payload: the IDs ascend, stay within the
// 12-bit range, and a list the encoder can write comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/client/most_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const std::vector<uint16_t> ids = ZvFktIDs::decode(data, static_cast<uint32_t>(size));
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] > ZvMOSTTypes::kLastFktID || (i > 0 && ids[i] <= ids[i - 1])) abort();
  }
  // The encoder always lists 0x000 and closes its last range below 0xFFF.
  if (ids.empty() || ids.front() != ZvMOSTTypes::FKTID_FKTIDS ||
      ids.back() == ZvMOSTTypes::kLastFktID)
    return 0;
  const std::vector<uint8_t> again =
      ZvFktIDs::encode(std::vector<uint16_t>(ids.begin() + 1, ids.end()));
  if (ZvFktIDs::decode(again.data(), static_cast<uint32_t>(again.size())) != ids) abort();
  return 0;
}
