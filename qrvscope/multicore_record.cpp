#include "qrvscope/multicore_record.h"

#include <cstring>

namespace ZvMulticoreRecord {
namespace {

// A stored name of length bytes (its NUL included) at p; length 0 is no
// name at all, which has nothing to terminate.
void takeName(const uint8_t* p, uint32_t length, std::string& name, bool& terminated) {
  if (length == 0) {
    terminated = true;
    name.clear();
    return;
  }
  terminated = p[length - 1] == '\0';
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

// Whether the size bytes at p are, as far as they go, the start of a record.
bool startsARecord(const uint8_t* p, size_t size) {
  const uint8_t start[] = {MAGIC[0], MAGIC[1], MAGIC[2], VERSION};
  return std::memcmp(p, start, size < sizeof(start) ? size : sizeof(start)) == 0;
}

// Whether a record whose payload starts at at is one of those that count
// the type id without holding it (a type-id console's later records).
// Files written before the type id stayed in the first record hold it in
// every record; those are told apart by where the record ends: the shorter
// form is taken when its end is the end of the bytes or a record start.
bool holdsCountedTypeId(const uint8_t* data, size_t size, size_t at, const SRecord& record) {
  if ((record.flags & FLAG_TYPE_ID) == 0 || (record.flags & FLAG_NAMES) != 0) return false;
  const size_t shortEnd = at + record.payloadLength - TYPE_ID_SIZE;
  return size <= shortEnd || startsARecord(data + shortEnd, size - shortEnd);
}

}  // namespace

Result decode(const uint8_t* data, size_t size, SRecord& record, size_t* consumed,
              const char** problem) {
  size_t unused = 0;
  const char* ignored = nullptr;
  if (consumed == nullptr) consumed = &unused;
  if (problem == nullptr) problem = &ignored;
  *consumed = 0;
  if (data == nullptr || size == 0) return needMore(consumed, HEADER_SIZE);
  const size_t magicCheck = size < sizeof(MAGIC) ? size : sizeof(MAGIC);
  if (std::memcmp(data, MAGIC, magicCheck) != 0) return malformed(problem, "wrong magic");
  if (size > OFFSET_VERSION && data[OFFSET_VERSION] != VERSION)
    return malformed(problem, "unknown version");
  if (size < HEADER_SIZE) return needMore(consumed, HEADER_SIZE);

  record = SRecord();
  record.processId = getU32(data + OFFSET_PROCESS);
  record.threadId = getU32(data + OFFSET_THREAD);
  record.payloadLength = getU32(data + OFFSET_PAYLOAD_LENGTH);
  record.console = getU32(data + OFFSET_CONSOLE);
  record.flags = getU32(data + OFFSET_FLAGS);
  record.time = getU32(data + OFFSET_TIME);
  record.typeCode = getU16(data + OFFSET_TYPE_CODE);
  if (record.payloadLength > MAX_PAYLOAD_LENGTH)
    return malformed(problem, "payload length too large");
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
  const uint32_t held =
      record.payloadLength - (holdsCountedTypeId(data, size, at, record) ? TYPE_ID_SIZE : 0);
  if (size - at < held) return needMore(consumed, at + held);
  record.payload = data + at;
  record.payloadSize = held;
  *consumed = at + held;
  return Result::RECORD;
}

size_t findNextStart(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i < size; ++i) {
    if (startsARecord(data + i, size - i)) return i;
  }
  return size;
}

}  // namespace ZvMulticoreRecord
