/*
 * Turns one simulated MOST message into a byte record: 24 bytes of fixed fields (version,
 * direction code, transmission info, client, source, target, FBlock and instance IDs, function ID,
 * opType, a zero byte, payload length), multi-byte ones big-endian, then the payload.
 */
#include "tools/mostsim/capture_record.h"

namespace ZvCaptureRecord {

namespace {

void u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// High byte first: 0x0400 is written as 04 00.
void u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void u32(std::vector<uint8_t>& out, uint32_t v) {
  u16(out, static_cast<uint16_t>(v >> 16));
  u16(out, static_cast<uint16_t>(v));
}

uint8_t directionCode(SZvMostMessage::Direction direction) {
  switch (direction) {
    case SZvMostMessage::kSent:
      return 0;
    case SZvMostMessage::kReceived:
      return 1;
    case SZvMostMessage::kBounced:
      return 2;
  }
  // Reached only for a value outside the three enumerators.
  return 0xFF;
}

}  // namespace

std::vector<uint8_t> encode(const SZvMostMessage& m) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + m.size);
  u8(out, kVersion);
  u8(out, directionCode(m.direction));
  u32(out, static_cast<uint32_t>(m.transmissionInfo));
  u32(out, m.clientID);
  u16(out, m.source);
  u16(out, m.target);
  u8(out, m.fblockID);
  u8(out, m.instID);
  u16(out, m.functionID);
  u8(out, m.opType);
  u8(out, 0);
  u32(out, m.size);
  // Data is not read when the size is zero.
  if (m.size != 0) out.insert(out.end(), m.data, m.data + m.size);
  return out;
}

}  // namespace ZvCaptureRecord
