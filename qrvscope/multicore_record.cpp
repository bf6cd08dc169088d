#include "qrvscope/multicore_record.h"

#include <cstring>

namespace ZvMulticoreRecord {
namespace {

// A stored name of length bytes (its NUL included) at p.
void takeName(const uint8_t* p, uint32_t length, std::string& name, bool& terminated) {
  terminated = length > 0 && p[length - 1] == '\0';
  name.assign(reinterpret_cast<const char*>(p), terminated ? length - 1 : length);
}

Result needMore(size_t* consumed, size_t needed) {
  *consumed = needed;
  return Result::NEED_MORE;
}

Result malformed(const char** problem, const char* text) {
  *problem = text;
  return Result::MALFORMED;
}

}  // namespace

Result decode(const uint8_t* data, size_t size, SRecord& record, size_t* consumed, const char** problem) {
  size_t unused = 0;
  const char* ignored = nullptr;
  if (consumed == nullptr) consumed = &unused;
  if (problem == nullptr) problem = &ignored;
  *consumed = 0;
  if (data == nullptr || size == 0) return needMore(consumed, HEADER_SIZE);
  const size_t magicCheck = size < sizeof(MAGIC) ? size : sizeof(MAGIC);
  if (std::memcmp(data, MAGIC, magicCheck) != 0) return malformed(problem, "wrong magic");
  if (size > OFFSET_VERSION && data[OFFSET_VERSION] != VERSION) return malformed(problem, "unknown version");
  if (size < HEADER_SIZE) return needMore(consumed, HEADER_SIZE);

  record = SRecord();
  record.processId = getU32(data + OFFSET_PROCESS);
  record.threadId = getU32(data + OFFSET_THREAD);
  record.payloadLength = getU32(data + OFFSET_PAYLOAD_LENGTH);
  record.console = getU32(data + OFFSET_CONSOLE);
  record.flags = getU32(data + OFFSET_FLAGS);
  record.time = getU32(data + OFFSET_TIME);
  record.typeCode = getU16(data + OFFSET_TYPE_CODE);
  if (record.payloadLength > MAX_PAYLOAD_LENGTH) return malformed(problem, "payload length too large");
  if ((record.flags & FLAG_TYPE_ID) != 0 && record.payloadLength < TYPE_ID_SIZE) {
    return malformed(problem, "payload too short for its type id");
  }

  size_t at = HEADER_SIZE;
  if ((record.flags & FLAG_NAMES) != 0) {
    if (size - at < NAME_BLOCK_SIZE) return needMore(consumed, 0);
    record.first = getU16(data + at);
    record.second = getU16(data + at + 2);
    const uint32_t length = getU32(data + at + 4);
    if (length > MAX_NAME_LENGTH) return malformed(problem, "name length too large");
    at += NAME_BLOCK_SIZE;
    if (size - at < length) return needMore(consumed, 0);
    takeName(data + at, length, record.name, record.nameTerminated);
    at += length;
  }
  if ((record.flags & FLAG_EXTENDED_BLOCK) != 0) {
    if (size - at < EXTENDED_BLOCK_SIZE) return needMore(consumed, 0);
    record.third = getU16(data + at);
    record.fifth = getU16(data + at + 2);
    record.fourth = getU32(data + at + 4);
    const uint32_t length = getU32(data + at + 12);
    if (length > MAX_NAME_LENGTH) return malformed(problem, "second name length too large");
    at += EXTENDED_BLOCK_SIZE;
    if (size - at < length) return needMore(consumed, 0);
    takeName(data + at, length, record.secondName, record.secondNameTerminated);
    at += length;
  }
  if (size - at < record.payloadLength) return needMore(consumed, at + record.payloadLength);
  record.payload = data + at;
  record.payloadSize = record.payloadLength;
  *consumed = at + record.payloadLength;
  return Result::RECORD;
}

size_t findNextStart(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i < size; ++i) {
    const size_t left = size - i;
    const size_t check = left < sizeof(MAGIC) + 1 ? left : sizeof(MAGIC) + 1;
    if (std::memcmp(data + i, MAGIC, check < sizeof(MAGIC) ? check : sizeof(MAGIC)) != 0) continue;
    if (check > sizeof(MAGIC) && data[i + sizeof(MAGIC)] != VERSION) continue;
    return i;
  }
  return size;
}

}  // namespace ZvMulticoreRecord
