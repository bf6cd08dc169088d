#include "fbkit/client/fkt_ids_codec.h"

#include <cstddef>

#include "fbkit/client/most_protocol.h"

namespace ZvFktIDs {

namespace {

// Calls fn with each boundary of an ascending list of function IDs.
template <typename Fn>
void forEachBoundary(const std::vector<uint16_t>& sortedIDs, Fn&& fn) {
  uint16_t previous = 0;
  for (uint16_t id : sortedIDs) {
    if (id == ZvMOSTTypes::FKTID_FKTIDS) continue;  // the list starts with it
    if (id != previous + 1) {
      fn(static_cast<uint16_t>(previous + 1));
      fn(id);
    }
    previous = id;
  }
  if (previous != ZvMOSTTypes::kLastFktID) fn(static_cast<uint16_t>(previous + 1));
}

// Packs 12-bit values as they come: two in three bytes, an odd last one in
// two.
class CPacker {
 public:
  explicit CPacker(std::vector<uint8_t>& out) : mOut(out) {}
  void add(uint16_t value) {
    const uint16_t v = value & 0xFFF;
    if (!mPending) {
      mFirst = v;
      mPending = true;
      return;
    }
    mOut.push_back(static_cast<uint8_t>(mFirst >> 4));
    mOut.push_back(static_cast<uint8_t>(((mFirst & 0x0F) << 4) | ((v >> 8) & 0x0F)));
    mOut.push_back(static_cast<uint8_t>(v & 0xFF));
    mPending = false;
  }
  void finish() {
    if (!mPending) return;
    mOut.push_back(static_cast<uint8_t>(mFirst >> 4));
    mOut.push_back(static_cast<uint8_t>((mFirst & 0x0F) << 4));
    mPending = false;
  }

 private:
  std::vector<uint8_t>& mOut;
  uint16_t mFirst = 0;
  bool mPending = false;
};

size_t packedSize(size_t values) { return values / 2 * 3 + (values % 2) * 2; }

}  // namespace

std::vector<uint16_t> toBoundaries(const std::vector<uint16_t>& sortedIDs) {
  std::vector<uint16_t> boundaries;
  // At most two per ID and the closing one: one allocation.
  boundaries.reserve(sortedIDs.size() * 2 + 1);
  forEachBoundary(sortedIDs, [&](uint16_t b) { boundaries.push_back(b); });
  return boundaries;
}

std::vector<uint8_t> pack(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes;
  bytes.reserve(packedSize(values.size()));
  CPacker packer(bytes);
  for (uint16_t v : values) packer.add(v);
  packer.finish();
  return bytes;
}

std::vector<uint8_t> encode(const std::vector<uint16_t>& sortedIDs) {
  // The boundaries go straight into the packed bytes, without a list of them
  // in between: a FktIDs Get is answered often.
  std::vector<uint8_t> bytes;
  bytes.reserve(packedSize(sortedIDs.size() * 2 + 1));
  CPacker packer(bytes);
  forEachBoundary(sortedIDs, [&](uint16_t b) { packer.add(b); });
  packer.finish();
  return bytes;
}

std::vector<uint16_t> decode(const uint8_t* data, uint32_t size) {
  std::vector<uint16_t> ids;
  if (data == nullptr) return ids;
  uint32_t start = ZvMOSTTypes::FKTID_FKTIDS;
  for (uint32_t pos = 0; pos < size; pos += 3) {
    const uint8_t b0 = data[pos];
    const uint8_t b1 = pos + 1 < size ? data[pos + 1] : 0;
    const uint8_t b2 = pos + 2 < size ? data[pos + 2] : 0;
    const uint32_t absent = (static_cast<uint32_t>(b0) << 4) | (b1 >> 4);
    const uint32_t present = (static_cast<uint32_t>(b1 & 0x0F) << 8) | b2;
    if (absent < start) break;
    for (uint32_t id = start; id < absent; ++id) ids.push_back(static_cast<uint16_t>(id));
    if (pos + 2 >= size || present < absent) break;
    start = present;
  }
  return ids;
}

}  // namespace ZvFktIDs
