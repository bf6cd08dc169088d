#include "fbkit/collections/dyn_array_record.h"

#include "fbkit/params/parameter_base.h"

namespace ZvDynArray {

uint16_t tagOfElement(CZvParameterBase* element) {
  if (element == nullptr) return kTagEndLine;
  CZvByteStream encoded;
  uint16_t tag = kTagEndLine;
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

}  // namespace ZvDynArray
