// The binary trace record of the multi-core trace device, and a decoder
// for readers of trace files.
//
// A record, every integer little-endian:
//   header, 32 bytes:
//      0  3 magic "QRV"            16  u32 console number
//      3  1 version 4              20  u32 record flags
//      4  u32 process id           24  u32 time of the open (ms)
//      8  u32 thread id            28  u16 type code, 30 u16 zero
//     12  u32 payload length: the caller's bytes, plus 4 in every record of
//         a console with flag TYPE_ID
//   when flag NAMES: name block (u16 first, u16 second, u32 name length with
//     its NUL) and the name;
//   when flag EXTENDED_BLOCK: extended block (u16 third, u16 fifth,
//     u32 fourth, u32 zero, u32 second name length with its NUL, 0 for
//     none) and the second name;
//   the payload: when flags TYPE_ID and NAMES the 4-byte type id, then the
//     caller's bytes. A later record of a TYPE_ID console (no NAMES) holds
//     only the caller's bytes, 4 fewer than its length says; files of
//     earlier writers repeat the type id there, and the decoder reads both.
#ifndef QRVSCOPE_MULTICORE_RECORD_H
#define QRVSCOPE_MULTICORE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZvMulticoreRecord {

constexpr char MAGIC[3] = {'Q', 'R', 'V'};
constexpr uint8_t VERSION = 4;

constexpr size_t HEADER_SIZE = 32;
constexpr size_t NAME_BLOCK_SIZE = 8;
constexpr size_t EXTENDED_BLOCK_SIZE = 16;
constexpr size_t TYPE_ID_SIZE = 4;

// Header offsets.
constexpr size_t OFFSET_VERSION = 3;
constexpr size_t OFFSET_PROCESS = 4;
constexpr size_t OFFSET_THREAD = 8;
constexpr size_t OFFSET_PAYLOAD_LENGTH = 12;
constexpr size_t OFFSET_CONSOLE = 16;
constexpr size_t OFFSET_FLAGS = 20;
constexpr size_t OFFSET_TIME = 24;
constexpr size_t OFFSET_TYPE_CODE = 28;

// Console flags (the low byte of the record flags).
constexpr uint32_t FLAG_INCOMING = 0x01;
constexpr uint32_t FLAG_OUTGOING = 0x02;
constexpr uint32_t FLAG_PAYLOAD = 0x04;
constexpr uint32_t FLAG_TYPED = 0x08;
constexpr uint32_t FLAG_EXTENDED = 0x10;
constexpr uint32_t FLAG_TYPE_ID = 0x20;
constexpr uint32_t FLAG_STATISTICS = 0x40;
// Record flags.
constexpr uint32_t FLAG_LAST = 0x100;
constexpr uint32_t FLAG_NAMES = 0x200;
constexpr uint32_t FLAG_EXTENDED_BLOCK = 0x400;

// A reader refuses larger counts instead of waiting for that many bytes.
constexpr uint32_t MAX_NAME_LENGTH = 64 * 1024;
constexpr uint32_t MAX_PAYLOAD_LENGTH = 64 * 1024 * 1024;

inline void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct SRecord {
  uint32_t processId = 0;
  uint32_t threadId = 0;
  uint32_t payloadLength = 0;
  uint32_t console = 0;
  uint32_t flags = 0;
  uint32_t time = 0;
  uint16_t typeCode = 0;
  // Name block.
  uint16_t first = 0;
  uint16_t second = 0;
  std::string name;            // without its NUL
  bool nameTerminated = true;  // false: the stored name lacks its NUL
  // Extended block.
  uint16_t third = 0;
  uint16_t fifth = 0;
  uint32_t fourth = 0;
  std::string secondName;
  bool secondNameTerminated = true;
  // Payload as the record holds it (a leading type id included when the
  // record holds one), pointing into the input.
  const uint8_t* payload = nullptr;
  uint32_t payloadSize = 0;
};

enum class Result { RECORD, NEED_MORE, MALFORMED };

// Decodes the record at the start of data. RECORD: record is filled and
// *consumed is its size. NEED_MORE: the record is cut short (more bytes may
// follow in a growing file); *consumed is the size needed when known, else
// 0. MALFORMED: *problem names the fault. Nothing is read past size. The
// bytes after a type-id console's later record tell which form it has, so
// pass what follows when there is any.
Result decode(const uint8_t* data, size_t size, SRecord& record, size_t* consumed,
              const char** problem);

// Offset of the next possible record start ("QRV" and the version) at or
// after from; size when there is none.
size_t findNextStart(const uint8_t* data, size_t size, size_t from);

}  // namespace ZvMulticoreRecord

#endif  // QRVSCOPE_MULTICORE_RECORD_H
