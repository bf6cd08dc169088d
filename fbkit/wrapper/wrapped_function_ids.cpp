#include "fbkit/wrapper/wrapped_function_ids.h"

#include <cstddef>

#include "fbkit/client/most_protocol.h"

namespace ZvWrappedFunctionIDs {

namespace {

constexpr uint32_t kBytesPerPair = 3;
constexpr uint32_t kBytesPerSingle = 2;

std::vector<uint16_t> boundaries(const uint8_t* data, uint32_t size) {
  std::vector<uint16_t> values;
  uint32_t pos = 0;
  for (; pos + kBytesPerPair <= size; pos += kBytesPerPair) {
    values.push_back(static_cast<uint16_t>((data[pos] << 4) | (data[pos + 1] >> 4)));
    values.push_back(static_cast<uint16_t>(((data[pos + 1] & 0x0F) << 8) | data[pos + 2]));
  }
  if (pos + kBytesPerSingle <= size) {
    values.push_back(static_cast<uint16_t>((data[pos] << 4) | (data[pos + 1] >> 4)));
  }
  return values;
}

void appendRange(std::vector<uint16_t>& ids, uint32_t from, uint32_t to) {
  // Boundaries only rise; a range that would step back is malformed and
  // names nothing, so no ID is listed twice.
  if (!ids.empty() && from <= ids.back()) from = ids.back() + 1u;
  for (uint32_t id = from; id < to; ++id) ids.push_back(static_cast<uint16_t>(id));
}

}  // namespace

std::vector<uint16_t> decode(const uint8_t* data, uint32_t size) {
  std::vector<uint16_t> ids;
  if (data == nullptr) return ids;
  const std::vector<uint16_t> values = boundaries(data, size);
  // Not even one boundary: a Status without a list, not "everything".
  if (values.empty()) return ids;
  uint32_t start = ZvMOSTTypes::FKTID_FKTIDS;
  std::size_t i = 0;
  for (; i < values.size(); i += 2) {
    appendRange(ids, start, values[i]);
    if (i + 1 >= values.size()) return ids;
    start = values[i + 1];
  }
  // Even count: the last present range is not closed, it runs to the end.
  appendRange(ids, start, ZvMOSTTypes::kLastFktID + 1u);
  return ids;
}

}  // namespace ZvWrappedFunctionIDs
