/*
 * Implements the shared record helpers: reading a record's tag by writing its element into a
 * stream, destroying records, building error infos and choosing the MOST error for data that does
 * not validate.
 */
#include "fbkit/collections/dyn_array_record.h"

#include <algorithm>

#include "fbkit/params/para_stream.h"
#include "fbkit/params/parameter_base.h"

namespace ZvDynArray {

uint16_t tagOfElement(CZvParameterBase* element) {
  if (element == nullptr) return kTagEndLine;
  CZvByteStream encoded;
  uint16_t tag = kTagEndLine;
  // Any element that fails to write, or whose written form is not exactly two bytes, yields the
  // end line's tag rather than a partial value.
  if (!element->writeToStream(&encoded, CZvParameterBase::OPTYPE_NONE) ||
      encoded.getSize() != kTagSize || !readOutTag(encoded, tag)) {
    return kTagEndLine;
  }
  return tag;
}

void destroyRecord(tZvRecord& record) {
  for (CZvParameterBase* element : record) delete element;
  record.clear();
}

CZvByteStream byteInfo(uint8_t first) {
  CZvByteStream info;
  info.writeU8(first);
  return info;
}

CZvByteStream tagInfo(uint8_t first, uint16_t tag) {
  CZvByteStream info = byteInfo(first);
  info.writeU16BE(tag);
  return info;
}

void fillEndRecord(tZvRecord& record, uint32_t largest) {
  for (CZvParameterBase* element : record) {
    auto* stream = dynamic_cast<CZvParaStream*>(element);
    // Only stream elements are padded, and one whose maximum exceeds largest keeps its value.
    if (stream == nullptr || element->getParaType() != CZvParameterBase::PARA_STREAM) continue;
    if (stream->getMaxSize() > largest) continue;
    CZvByteStream zeros;
    zeros.resize(stream->getMaxSize());
    stream->setValueStream(&zeros);
  }
}

void elementErrorAnswer(const CZvParameterBase* element, uint32_t position,
                        const CZvByteStream& payload, uint32_t from, uint32_t to, uint8_t& code,
                        CZvByteStream& info) {
  const int32_t error =
      element != nullptr ? element->getError() : CZvParameterBase::ERROR_NO_STREAM;
  info = CZvByteStream();
  if (error == CZvParameterBase::ERROR_LENGTH || error == CZvParameterBase::ERROR_PARAMETER) {
    code = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
    info.writeU8(positionByte(position));
    // Both bounds are clamped to the payload so the copy stays inside it: a to of 20 with a
    // 12-byte payload becomes 12, and a from of 15 then becomes 12, so nothing is copied.
    to = std::min(to, payload.getSize());
    from = std::min(from, to);
    info.write(payload.getData() + from, to - from);
  } else if (error == CZvParameterBase::ERROR_END_OF_STREAM) {
    code = ZvMOSTTypes::ERROR_INVALID_LENGTH;
  } else {
    code = ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC;
    info.write(payload.getData(), payload.getSize());
  }
}

}  // namespace ZvDynArray
