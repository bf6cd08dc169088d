#include "fbkit/client/internal/dsysmost_wire_codec.h"

#include <cassert>
#include <cstring>
#include <type_traits>

namespace ZvDSYSMOSTWire {

using namespace DSYSMOSTTypes;
using DSYSMOSTServer::DeviceInfo;
using DSYSMOSTServer::DeviceInfoVector;

namespace {

template <typename Vector>
void writeVector(CZvQRVOStream& s, const Vector& values) {
  s.writeU32(static_cast<uint32_t>(values.size()));
  for (const auto& value : values) write(s, value);
}

// Elements are appended one by one as they are read: the count was checked
// against the bytes left, so nothing is reserved from an unchecked number.
template <typename Vector>
bool readVector(CZvQRVIStream& s, Vector& values, uint32_t minElementBytes) {
  values.clear();
  uint32_t count = 0;
  if (!s.readCount(count, minElementBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    typename Vector::value_type value{};
    if (!read(s, value)) return false;
    values.push_back(std::move(value));
  }
  return true;
}

}  // namespace

void write(CZvQRVOStream& s, const CZvString& value) {
  s.writeString(value.c_str(), value.length());
}

void write(CZvQRVOStream& s, const CZvBuffer& value) {
  s.writeBuffer(value.getData(), value.getSize());
}

namespace {
// A header that starts at a multiple of 4 (where a message's header always
// starts, after its 32-bit transmission fields) has one layout:
//   0 target  2 source  4 FBlock  5 instance  6 function  8 OPType
//   9..11 zero  12 routing address; 16 bytes.
// There it is written and read as a record in room taken in one go.
constexpr uint32_t kAlignedHeaderBytes = 16;

template <typename Out>
void writeFields(Out& s, const MessageHeaderType& value) {
  s.writeU16(value.targetAddress);
  s.writeU16(value.sourceAddress);
  s.writeU8(value.fblockID);
  s.writeU8(value.instID);
  s.writeU16(value.functionID);
  s.writeU8(value.opType);
  s.writeU32(value.routingAddress);
}

template <typename In>
bool readFields(In& s, MessageHeaderType& value) {
  s.readU16(value.targetAddress);
  s.readU16(value.sourceAddress);
  s.readU8(value.fblockID);
  s.readU8(value.instID);
  s.readU16(value.functionID);
  s.readU8(value.opType);
  s.readU32(value.routingAddress);
  return s.ok();
}

// Field by field, out of line: the record path, taken by every message,
// then needs no saved registers.
[[gnu::noinline]] void writeHeaderByField(CZvQRVOStream& s, const MessageHeaderType& value) {
  writeFields(s, value);
}

[[gnu::noinline]] bool readHeaderByField(CZvQRVIStream& s, MessageHeaderType& value) {
  return readFields(s, value);
}
}  // namespace

void write(CZvQRVOStream& s, const MessageHeaderType& value) {
  if (uint8_t* to = s.putRecordAt4(kAlignedHeaderBytes)) {
    CZvQRVORecord out(to);
    writeFields(out, value);
    assert(out.written() == kAlignedHeaderBytes);
    return;
  }
  writeHeaderByField(s, value);
}

void write(CZvQRVOStream& s, const tTransmissionVariant& value) {
  s.writeI32(value.kind());
  if (!value.isEmpty()) s.writeI32(value.rawValue());
}

void write(CZvQRVOStream& s, const MessageType& value) {
  writeEnum(s, value.transmissionType);
  write(s, value.transmissionVariant);
  write(s, value.header);
  write(s, value.data);
}

namespace {
// A registry entry and a device's entry: two 16-bit fields, 4 bytes with no
// gap wherever they start at a multiple of 4, as every element of their
// vectors does (after the 32-bit count). Written and read through the
// stream or as a record in room taken in one go (CZvQRVORecord), with the
// same calls.
constexpr uint32_t kEntryBytes = 4;

template <typename Entry>
using IfEntry = std::enable_if_t<std::is_same<Entry, RegistryEntry>::value ||
                                 std::is_same<Entry, DeviceInfo>::value>;

template <typename Out, typename Entry, typename = IfEntry<Entry>>
void writeFields(Out& s, const Entry& value) {
  s.writeU16(value.deviceID);
  s.writeU16(value.fblockKey);
}

template <typename In, typename Entry, typename = IfEntry<Entry>>
bool readFields(In& s, Entry& value) {
  s.readU16(value.deviceID);
  s.readU16(value.fblockKey);
  return s.ok();
}

// A vector of records of recordBytes each: the count, then
// the records in room taken in one go, each at a multiple of 4. The registry
// goes to every listener each time an FBlock comes or goes, so with a
// thousand FBlocks these loops are most of what a registration costs.
template <uint32_t recordBytes, typename Vector>
void writeRecords(CZvQRVOStream& s, const Vector& values) {
  static_assert(recordBytes % 4 == 0, "each record must start at a multiple of 4");
  const uint32_t count = static_cast<uint32_t>(values.size());
  s.writeU32(count);
  // After the 32-bit count the block ends at a multiple of 4.
  uint8_t* to = s.putRecordAt4(count * recordBytes);
  for (const auto& value : values) {
    CZvQRVORecord out(to);
    writeFields(out, value);
    assert(out.written() == recordBytes);
    to += recordBytes;
  }
}

template <uint32_t recordBytes, typename Vector>
bool readRecords(CZvQRVIStream& s, Vector& values) {
  static_assert(recordBytes % 4 == 0, "each record must start at a multiple of 4");
  values.clear();
  uint32_t count = 0;
  if (!s.readCount(count, recordBytes)) return false;
  // The count was checked against the bytes left, and after it the position
  // is a multiple of 4.
  const uint8_t* from = s.takeRecordAt4(count * recordBytes);
  if (from == nullptr) {
    s.setBad();
    return false;
  }
  values.resize(count);
  for (auto& value : values) {
    CZvQRVIRecord in(from);
    readFields(in, value);
    from += recordBytes;
  }
  return true;
}
}  // namespace

void write(CZvQRVOStream& s, const RegistryEntry& value) { writeFields(s, value); }
void write(CZvQRVOStream& s, const DeviceInfo& value) { writeFields(s, value); }

void write(CZvQRVOStream& s, const FBlockKeyStringType& value) {
  s.writeU16(value.fblockKey);
  write(s, value.name);
}

void write(CZvQRVOStream& s, const FBlockKeyVector& value) {
  s.writeU32(static_cast<uint32_t>(value.size()));
  for (uint16_t key : value) s.writeU16(key);
}

void write(CZvQRVOStream& s, const MessageVector& value) { writeVector(s, value); }
void write(CZvQRVOStream& s, const Registry& value) { writeRecords<kEntryBytes>(s, value); }
void write(CZvQRVOStream& s, const FBlockKeyStringVector& value) { writeVector(s, value); }
void write(CZvQRVOStream& s, const DeviceInfoVector& value) { writeRecords<kEntryBytes>(s, value); }

bool read(CZvQRVIStream& s, CZvString& value) {
  const char* text = nullptr;
  uint32_t length = 0;
  if (!s.readString(text, length)) return false;
  value = CZvString(text, length);
  return true;
}

bool read(CZvQRVIStream& s, CZvBuffer& value) {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (!s.readBuffer(bytes, size)) return false;
  // Into the storage value has: a buffer decoded again and again (a kept
  // request or response) allocates nothing for a payload no larger than
  // the one before.
  value.assign(bytes, size);
  return true;
}

bool read(CZvQRVIStream& s, MessageHeaderType& value) {
  if (const uint8_t* from = s.takeRecordAt4(kAlignedHeaderBytes)) {
    CZvQRVIRecord in(from);
    return readFields(in, value);
  }
  return readHeaderByField(s, value);
}

bool read(CZvQRVIStream& s, tTransmissionVariant& value) {
  int32_t kind = 0;
  if (!s.readI32(kind)) return false;
  int32_t held = 0;
  switch (kind) {
    case tTransmissionVariant::KIND_EMPTY:
      value.clear();
      return true;
    case tTransmissionVariant::KIND_TX_CONTROL:
      if (!s.readI32(held)) return false;
      value.setTXControl(static_cast<eTransmissionTXControl>(held));
      return true;
    case tTransmissionVariant::KIND_TRANSMISSION_INFO:
      if (!s.readI32(held)) return false;
      value.setTransmissionInfo(static_cast<eTransmissionInfo>(held));
      return true;
    default:
      s.setBad();
      return false;
  }
}

bool read(CZvQRVIStream& s, MessageType& value) {
  return readEnum(s, value.transmissionType) && read(s, value.transmissionVariant) &&
         read(s, value.header) && read(s, value.data);
}

bool read(CZvQRVIStream& s, RegistryEntry& value) { return readFields(s, value); }
bool read(CZvQRVIStream& s, DeviceInfo& value) { return readFields(s, value); }

bool read(CZvQRVIStream& s, FBlockKeyStringType& value) {
  return s.readU16(value.fblockKey) && read(s, value.name);
}

bool read(CZvQRVIStream& s, FBlockKeyVector& value) {
  value.clear();
  uint32_t count = 0;
  if (!s.readCount(count, 2)) return false;
  value.reserve(count);  // checked: count * 2 bytes are there
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t key = 0;
    if (!s.readU16(key)) return false;
    value.push_back(key);
  }
  return true;
}

bool read(CZvQRVIStream& s, MessageVector& value) { return readVector(s, value, kMinMessageBytes); }
bool read(CZvQRVIStream& s, Registry& value) { return readRecords<kEntryBytes>(s, value); }
bool read(CZvQRVIStream& s, FBlockKeyStringVector& value) {
  return readVector(s, value, kMinKeyStringBytes);
}
bool read(CZvQRVIStream& s, DeviceInfoVector& value) { return readRecords<kEntryBytes>(s, value); }

}  // namespace ZvDSYSMOSTWire
