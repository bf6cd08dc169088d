// The building blocks shared by both sides of a dynamic array of records:
// the protocol values of its payloads and methods, a record (the element
// objects of one tagged line, element 0 being the tag) and the helpers that
// read tags and destroy records.
//
// Plain values and free functions; they belong to whichever thread uses
// them.
#ifndef FBKIT_COLLECTIONS_DYN_ARRAY_RECORD_H
#define FBKIT_COLLECTIONS_DYN_ARRAY_RECORD_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_base.h"
#include "platform/basalt/zv_byte_stream.h"

class CZvParameterBase;

// The element objects of one record; whoever holds the line owns them.
using tZvRecord = std::vector<CZvParameterBase*>;

namespace ZvDynArray {

// Tag 0 addresses the whole array; 0xFFFF is the end line's tag.
constexpr uint16_t kTagWholeArray = 0x0000;
constexpr uint16_t kTagEndLine = ZvMOSTTypes::kEndTag;
// What handing out a fresh tag gives when every record tag is in use: no
// record can carry it, so inserting under it fails instead of replacing a
// record that already has the tag.
constexpr uint16_t kNoFreeTag = kTagWholeArray;
// PosY 0 addresses a whole record; PosY k an element k-1.
constexpr uint8_t kPosYRecord = 0;
// PosY 1 is the tag element, the line's key: it may be repeated, never changed.
constexpr uint8_t kPosYTagElement = 1;
// A delete quantity that runs to the end of the array.
constexpr uint16_t kQuantityToEnd = 0xFFFF;
// The most records one payload is read for.
constexpr uint32_t kMaxRecordsPerPayload = 0xFFFF;
// Tag (16 bits) and PosY (8 bits) in front of every property payload.
constexpr uint32_t kAddressSize = 3;
constexpr uint32_t kTagSize = 2;
// 1-based payload positions named in error infos.
constexpr uint8_t kPositionTag = 0x01;
constexpr uint8_t kPositionPosY = 0x02;
constexpr uint8_t kPositionFirstData = 0x03;
// Positions beyond one byte cannot be told; 0 says "unknown".
constexpr uint32_t kLastTellablePosition = 0xFF;

// Positions of the methods' parameters in their error infos (the sender
// handle counts as the first).
constexpr uint8_t kMethodPositionFktID = 0x02;
constexpr uint8_t kMethodPositionTag = 0x03;
constexpr uint8_t kMethodPositionData = 0x05;

// The method functions and what they take.
constexpr uint16_t kFktIDDynArrayIns = ZvMOSTTypes::FKTID_DYNARRAYINS;
constexpr uint16_t kFktIDDynArrayDel = ZvMOSTTypes::FKTID_DYNARRAYDEL;
constexpr uint32_t kMethodOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULTACK) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORTACK) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERRORACK) |
                                    ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK);
static_assert(kMethodOPTypes == 0x22C0, "the collection methods' OPType mask");

// Reads a tag, high byte first.
inline bool readOutTag(CZvByteStream& stream, uint16_t& tag) { return stream.readU16BE(tag); }

// The value for sending of a record's tag element, read as a 16-bit
// number; kTagEndLine when the element cannot be written in two bytes.
ZV_FBKIT_API uint16_t tagOfElement(CZvParameterBase* element);

// Destroys every element of record and empties it.
ZV_FBKIT_API void destroyRecord(tZvRecord& record);

// Makes record the end line (or end record) of a collection: its stream
// elements of up to largest bytes hold that many zeros, so that it is as
// long as a record's data can be.
ZV_FBKIT_API void fillEndRecord(tZvRecord& record, uint32_t largest);

// Error infos: a position (or selector) alone, or followed by a tag.
ZV_FBKIT_API CZvByteStream byteInfo(uint8_t first);
ZV_FBKIT_API CZvByteStream tagInfo(uint8_t first, uint16_t tag);

// 1-based position of a payload parameter as one byte (0 beyond 255).
inline uint8_t positionByte(uint32_t position) {
  return position <= kLastTellablePosition ? static_cast<uint8_t>(position) : 0;
}

// How data that does not validate is answered, by the element's error
// (null element: no stream): code 0x06 with the payload position and the
// element's bytes [from, to) for a wrong or mis-sized value, 0x05 for data
// cut short, 0x20 with the whole payload otherwise.
ZV_FBKIT_API void elementErrorAnswer(const CZvParameterBase* element, uint32_t position,
                                     const CZvByteStream& payload, uint32_t from, uint32_t to,
                                     uint8_t& code, CZvByteStream& info);

// Whether a record may carry this tag: 0 addresses the whole array and
// 0xFFFF belongs to the end line, so neither can name a record of its own.
constexpr bool isRecordTag(uint16_t tag) { return tag != kTagWholeArray && tag != kTagEndLine; }

}  // namespace ZvDynArray

#endif  // FBKIT_COLLECTIONS_DYN_ARRAY_RECORD_H
