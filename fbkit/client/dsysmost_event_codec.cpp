/*
 * Reads and writes the DSYSMOST event types as flat byte streams, field by field in a fixed order
 * that both directions must share. Integers are written in host byte order. Strings and buffers
 * carry a 32-bit unsigned length prefix, and vectors carry a signed 32-bit count followed by the
 * elements through the overload for each element type. Every read returns false on a short stream
 * or on a bad count or kind, and a composite read stops at the first failing field, leaving the
 * fields read before it overwritten.
 */
#include "fbkit/client/internal/dsysmost_event_codec.h"

#include <cstring>

namespace ZvDSYSMOSTEventStream {

using namespace DSYSMOSTTypes;
using DSYSMOSTServer::DeviceInfo;
using DSYSMOSTServer::DeviceInfoVector;

namespace {

// Bounds both the stack buffer in readBytes and each growth step of its output.
constexpr uint32_t kChunk = 4096;

// A short read counts as failure, so a truncated stream never yields a partly filled field that
// looks successful.
bool readExact(IZvIStream& s, void* out, uint32_t n) { return s.read(out, n) == n; }

// Reads size bytes into out in chunks, so the memory grows with what really
// arrives rather than with the announced size.
bool readBytes(IZvIStream& s, uint32_t size, std::vector<uint8_t>& out) {
  // Cleared first, so after a failure the output holds only the whole chunks read before it.
  out.clear();
  uint8_t chunk[kChunk];
  while (size > 0) {
    // For a size of 10000, the loop reads chunks of 4096, 4096 and 1808 bytes.
    uint32_t n = size < kChunk ? size : kChunk;
    if (!readExact(s, chunk, n)) return false;
    out.insert(out.end(), chunk, chunk + n);
    size -= n;
  }
  return true;
}

template <typename Vector>
void writeVector(IZvOStream& s, const Vector& values) {
  // The count is written as signed 32-bit, matching the count < 0 check in readVector.
  writeI32(s, static_cast<int32_t>(values.size()));
  for (const auto& value : values) write(s, value);
}

template <typename Vector>
bool readVector(IZvIStream& s, Vector& values) {
  // Elements are appended one at a time with nothing reserved, so a huge count followed by little
  // data fails at the first short read.
  values.clear();
  int32_t count = 0;
  if (!readI32(s, count) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Value-initialized, so fields that a failing read never reaches do not hold indeterminate
    // data.
    typename Vector::value_type value{};
    if (!read(s, value)) return false;
    values.push_back(std::move(value));
  }
  return true;
}

}  // namespace

// The raw in-memory bytes are written with no byte swapping, so both ends must use the same byte
// order.
void writeU8(IZvOStream& s, uint8_t value) { s.write(&value, 1); }
void writeU16(IZvOStream& s, uint16_t value) { s.write(&value, sizeof value); }
void writeU32(IZvOStream& s, uint32_t value) { s.write(&value, sizeof value); }
void writeI32(IZvOStream& s, int32_t value) { s.write(&value, sizeof value); }
bool readU8(IZvIStream& s, uint8_t& value) { return readExact(s, &value, 1); }
bool readU16(IZvIStream& s, uint16_t& value) { return readExact(s, &value, sizeof value); }
bool readU32(IZvIStream& s, uint32_t& value) { return readExact(s, &value, sizeof value); }
bool readI32(IZvIStream& s, int32_t& value) { return readExact(s, &value, sizeof value); }

// Discards n bytes through an 8-byte scratch buffer; for example, n = 20 reads 8, 8 and then 4
// bytes. It fails if the stream ends first.
bool skip(IZvIStream& s, uint32_t n) {
  uint8_t scratch[8];
  while (n > 0) {
    uint32_t step = n < sizeof scratch ? n : sizeof scratch;
    if (!readExact(s, scratch, step)) return false;
    n -= step;
  }
  return true;
}

void write(IZvOStream& s, const CZvString& value) {
  // An empty string writes only its 4-byte length, and the reader then reads no bytes.
  writeU32(s, value.length());
  if (value.length() > 0) s.write(value.c_str(), value.length());
}

void write(IZvOStream& s, const CZvBuffer& value) {
  // A 45-byte payload becomes 4 + 45 = 49 bytes on the stream.
  writeU32(s, value.getSize());
  if (value.getSize() > 0) s.write(value.getData(), value.getSize());
}

// The header always takes 2+2+1+1+2+1+4 = 13 bytes, in the same order that read() expects.
void write(IZvOStream& s, const MessageHeaderType& value) {
  writeU16(s, value.targetAddress);
  writeU16(s, value.sourceAddress);
  writeU8(s, value.fblockID);
  writeU8(s, value.instID);
  writeU16(s, value.functionID);
  writeU8(s, value.opType);
  writeU32(s, value.routingAddress);
}

void write(IZvOStream& s, const tTransmissionVariant& value) {
  writeI32(s, value.kind());
  // An empty variant writes only its kind (4 bytes), and a set one writes the kind plus its raw
  // value (8 bytes).
  if (!value.isEmpty()) writeI32(s, value.rawValue());
}

void write(IZvOStream& s, const MessageType& value) {
  // The order here (type, variant, header, data) is the order read() expects.
  writeEnum(s, value.transmissionType);
  write(s, value.transmissionVariant);
  write(s, value.header);
  write(s, value.data);
}

void write(IZvOStream& s, const RegistryEntry& value) {
  writeU16(s, value.deviceID);
  writeU16(s, value.fblockKey);
}

void write(IZvOStream& s, const DeviceInfo& value) {
  writeU16(s, value.deviceID);
  writeU16(s, value.fblockKey);
}

void write(IZvOStream& s, const FBlockKeyStringType& value) {
  writeU16(s, value.fblockKey);
  write(s, value.name);
}

void write(IZvOStream& s, const FBlockKeyVector& value) {
  // Written as count plus 16-bit keys, without writeVector, and read back by its own loop in the
  // same format.
  writeI32(s, static_cast<int32_t>(value.size()));
  for (uint16_t key : value) writeU16(s, key);
}

void write(IZvOStream& s, const MessageVector& value) { writeVector(s, value); }
void write(IZvOStream& s, const Registry& value) { writeVector(s, value); }
void write(IZvOStream& s, const FBlockKeyStringVector& value) { writeVector(s, value); }
void write(IZvOStream& s, const DeviceInfoVector& value) { writeVector(s, value); }

bool read(IZvIStream& s, CZvString& value) {
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
  // value is assigned only after the length and all bytes were read, so a failed read leaves it
  // unchanged.
  if (!readU32(s, size) || !readBytes(s, size, bytes)) return false;
  value = CZvString(reinterpret_cast<const char*>(bytes.data()), size);
  return true;
}

bool read(IZvIStream& s, CZvBuffer& value) {
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
  if (!readU32(s, size) || !readBytes(s, size, bytes)) return false;
  // The size passed here equals bytes.size(), because readBytes succeeded for exactly that many
  // bytes.
  value = CZvBuffer(bytes.data(), size);
  return true;
}

bool read(IZvIStream& s, MessageHeaderType& value) {
  return readU16(s, value.targetAddress) && readU16(s, value.sourceAddress) &&
         readU8(s, value.fblockID) && readU8(s, value.instID) && readU16(s, value.functionID) &&
         readU8(s, value.opType) && readU32(s, value.routingAddress);
}

bool read(IZvIStream& s, tTransmissionVariant& value) {
  int32_t kind = 0;
  int32_t held = 0;
  if (!readI32(s, kind)) return false;
  switch (kind) {
    case tTransmissionVariant::KIND_EMPTY:
      // An empty kind carries no second field, which mirrors write().
      value.clear();
      return true;
    case tTransmissionVariant::KIND_TX_CONTROL:
      if (!readI32(s, held)) return false;
      value.setTXControl(static_cast<eTransmissionTXControl>(held));
      return true;
    case tTransmissionVariant::KIND_TRANSMISSION_INFO:
      if (!readI32(s, held)) return false;
      value.setTransmissionInfo(static_cast<eTransmissionInfo>(held));
      return true;
    default:
      // An unknown kind fails the read, and the stream is left positioned after the kind.
      return false;
  }
}

bool read(IZvIStream& s, MessageType& value) {
  // Fails on the first part that fails, with the earlier parts of value already replaced.
  return readEnum(s, value.transmissionType) && read(s, value.transmissionVariant) &&
         read(s, value.header) && read(s, value.data);
}

bool read(IZvIStream& s, RegistryEntry& value) {
  return readU16(s, value.deviceID) && readU16(s, value.fblockKey);
}

bool read(IZvIStream& s, DeviceInfo& value) {
  return readU16(s, value.deviceID) && readU16(s, value.fblockKey);
}

bool read(IZvIStream& s, FBlockKeyStringType& value) {
  // The key is read before the name, matching the write order.
  return readU16(s, value.fblockKey) && read(s, value.name);
}

bool read(IZvIStream& s, FBlockKeyVector& value) {
  value.clear();
  int32_t count = 0;
  // A negative count fails the read, and a count of zero yields an empty vector.
  if (!readI32(s, count) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t key = 0;
    if (!readU16(s, key)) return false;
    value.push_back(key);
  }
  return true;
}

bool read(IZvIStream& s, MessageVector& value) { return readVector(s, value); }
bool read(IZvIStream& s, Registry& value) { return readVector(s, value); }
bool read(IZvIStream& s, FBlockKeyStringVector& value) { return readVector(s, value); }
bool read(IZvIStream& s, DeviceInfoVector& value) { return readVector(s, value); }

}  // namespace ZvDSYSMOSTEventStream
