// Helpers for the records of maps that both sides share: a record is a
// vector of parameters whose element 0 is the 16-bit tag.
//
// Plain functions without state; callers keep them on their own thread.
#ifndef FBKIT_COLLECTIONS_FUNCTION_MAP_RECORD_H
#define FBKIT_COLLECTIONS_FUNCTION_MAP_RECORD_H

#include <cstdint>
#include <vector>

#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_byte_stream.h"

/// @ingroup fbkit_collections
/// Records of maps, shared by both sides: element 0 is the 16-bit tag.
namespace ZvMapRecord {

/// One record: its elements in order, element 0 the tag.
using Record = std::vector<CZvParameterBase*>;

/// The tag that element 0 holds for sending, read as it goes on the bus
/// (two bytes, high byte first); fallback when it cannot be written so.
inline uint16_t tagOf(const Record& record, uint16_t fallback) {
  if (record.empty() || record[0] == nullptr) return fallback;
  CZvByteStream s;
  if (!record[0]->writeToStream(&s, CZvParameterBase::OPTYPE_NONE)) return fallback;
  s.rewind();
  uint16_t tag = 0;
  return s.readU16BE(tag) ? tag : fallback;
}

/// Stores tag into element 0, for sending and as received.
inline bool setTag(Record& record, uint16_t tag) {
  if (record.empty() || record[0] == nullptr) return false;
  CZvByteStream s;
  s.writeU16BE(tag);
  s.rewind();
  return record[0]->readFromStream(&s, true, CZvParameterBase::OPTYPE_NONE);
}

/// Deletes the elements and empties the record.
inline void destroy(Record& record) {
  for (CZvParameterBase* element : record) delete element;
  record.clear();
}

/// 1-based position of a payload parameter in an error info byte; positions
/// beyond one byte cannot be told and read 0.
inline uint8_t positionByte(uint32_t position) {
  return position <= 0xFF ? static_cast<uint8_t>(position) : 0;
}

}  // namespace ZvMapRecord

#endif  // FBKIT_COLLECTIONS_FUNCTION_MAP_RECORD_H
