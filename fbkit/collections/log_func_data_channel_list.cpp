/*
 * Shadows the DataChannelList property as a dynamic array of records. Each record is made per tag
 * from a tag parameter, three 16-bit numbers and one bool, all starting at zero or false. Setters
 * and mark only act on record tags and queue the touched parameter with markForSet or markForGet.
 * sendRecordedSet and sendRecordedGet then send the chosen tag and element position.
 */
#include "fbkit/collections/log_func_data_channel_list.h"

#include "fbkit/collections/function_data_channel.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"

CZvLogFuncDataChannelList::CZvLogFuncDataChannelList(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncPropDynamicArrayOfRecord(config) {
  setFunctionID(ZvDataChannel::kFktIDDataChannelList);
  setAvailableOPTypes(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR));
  mElementsPerRecord = Element::kElementCount;
  // mElementsPerRecord is set before iArray() is called.
  iArray();
}

tZvRecord CZvLogFuncDataChannelList::createNewRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}), new CZvParaNumber(uint16_t{0}),
          new CZvParaBool(false), new CZvParaNumber(uint16_t{0})};
}

uint16_t CZvLogFuncDataChannelList::number(uint16_t tag, uint32_t element) const {
  const CZvParameterBase* p = getParam(tag, element);
  // Returns 0 for a missing tag or element, which cannot be told apart from a stored 0.
  return p == nullptr ? 0 : p->getValueUINT16();
}

bool CZvLogFuncDataChannelList::getChannelStatus(uint16_t tag) const {
  const CZvParameterBase* p = getParam(tag, Element::kElementChannelStatus);
  return p != nullptr && p->getValueBool();
}

uint16_t CZvLogFuncDataChannelList::getTagForSinkHandle(uint16_t sinkHandle) const {
  // Non-record tags are skipped; the first record tag whose sink handle matches wins, otherwise
  // kNoTag.
  for (uint16_t tag : mTags) {
    if (ZvDynArray::isRecordTag(tag) && getSinkHandle(tag) == sinkHandle) return tag;
  }
  return ZvDataChannel::kNoTag;
}

bool CZvLogFuncDataChannelList::setNumber(uint16_t tag, uint32_t element, uint16_t value) {
  CZvParameterBase* p = ZvDynArray::isRecordTag(tag) ? getParam(tag, element) : nullptr;
  // Fails for a non-record tag, a missing element or a rejected value; nothing is marked then.
  if (p == nullptr || !p->setValueUINT16(value)) return false;
  markForSet(p, tag);
  return true;
}

bool CZvLogFuncDataChannelList::setChannelStatus(uint16_t tag, bool value) {
  CZvParameterBase* p =
      ZvDynArray::isRecordTag(tag) ? getParam(tag, Element::kElementChannelStatus) : nullptr;
  if (p == nullptr || !p->setValueBool(value)) return false;
  markForSet(p, tag);
  return true;
}

bool CZvLogFuncDataChannelList::mark(uint16_t tag, uint32_t element) {
  CZvParameterBase* p = ZvDynArray::isRecordTag(tag) ? getParam(tag, element) : nullptr;
  if (p == nullptr) return false;
  markForGet(p, tag);
  return true;
}

void CZvLogFuncDataChannelList::updateAll() {
  for (uint16_t tag : mTags) {
    if (!ZvDynArray::isRecordTag(tag)) continue;
    // Marks every element from kElementSinkHandle up to kElementCount minus one; elements before
    // kElementSinkHandle are not requested.
    for (uint32_t e = Element::kElementSinkHandle; e < Element::kElementCount; ++e) mark(tag, e);
  }
}

bool CZvLogFuncDataChannelList::sendChosen(uint8_t opType) {
  // The whole array maps to position -1; otherwise the tag's position in the array, negative when
  // the tag is absent.
  const int32_t posX = mTag == ZvDynArray::kTagWholeArray ? -1 : findTag(mTag);
  // mPosY counts from 1, so mPosY 2 becomes position 1; kPosYRecord maps to -1 for the whole
  // record.
  const int32_t posY = mPosY == ZvDynArray::kPosYRecord ? -1 : mPosY - 1;
  if (mTag != ZvDynArray::kTagWholeArray && posX < 0) return false;
  return send(opType, posX, posY);
}

bool CZvLogFuncDataChannelList::sendRecordedSet() {
  return canCreateSETMessage() && sendChosen(ZvMOSTTypes::OPTYPE_SET);
}

bool CZvLogFuncDataChannelList::sendRecordedGet() {
  if (!canCreateGETMessage()) return false;
  const bool sent = sendChosen(ZvMOSTTypes::OPTYPE_GET);
  // The queued get elements are cleared whether or not the send succeeded.
  mGetElements.clear();
  return sent;
}
