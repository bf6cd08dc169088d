/*
 * Keeps the FBlock's list of data channels as a record map, one line of five elements per channel,
 * built by createNewRecord. The mother channels call reactOnCreation and reactOnRemove, which run
 * an insert or delete session of the base array and then publish Status. A controller's Set
 * reaches sendDeviceInfoEvents, where switchLine copies the received ChannelStatus into the cache
 * and passes it to the mother's setActive before Status goes out. Getters read through number and
 * flag, and setters write through setNumber and setChannelStatus, all by tag.
 */
#include "fbkit/collections/function_data_channel_list.h"

#include "fbkit/collections/function_data_channel.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"

namespace {

// PosY of the ChannelStatus element, and the PosYs that address a line.
constexpr int32_t kPosYChannelStatus = 3;
// Used both as posY (the whole line) and as posX (every line).
constexpr int32_t kPosYWhole = -1;

}  // namespace

CZvFunctionDataChannelList::CZvFunctionDataChannelList()
    : CZvFunctionPropDynamicArrayOfRecordMap(ZvDataChannel::kFktIDDataChannelList) {
  setAvailableOPTypes(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_SET) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_GET) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS) |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR));
  setNotifiable(true);
  setAutoError(true);
  setAutomatic(true);
  // Must match the five parameters createNewRecord builds, in the order of the Element enum.
  mElementsPerRecord = kElementCount;
  mLastTag = 1;
}

tZvRecord CZvFunctionDataChannelList::createNewRecord(uint16_t tag) {
  // Element 0 carries the tag. SinkHandle, FktIDMother and DeviceIDApp start at 0, and
  // ChannelStatus starts false.
  return {new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}), new CZvParaNumber(uint16_t{0}),
          new CZvParaBool(false), new CZvParaNumber(uint16_t{0})};
}

void CZvFunctionDataChannelList::reset() {
  CZvFunctionPropDynamicArrayOfRecordMap::reset();
  for (tZvRecord& line : mLines) {
    // Index 0, the Tag element, stays valid, so each line can still be found by its tag.
    for (size_t i = kElementSinkHandle; i < line.size(); ++i) {
      if (line[i] != nullptr) line[i]->invalidateData();
    }
  }
}

uint16_t CZvFunctionDataChannelList::number(uint16_t tag, uint32_t element, bool cache) const {
  // The cast yields null for an unknown tag or element and for a non-number element, so callers
  // get 0 in those cases.
  const auto* p = dynamic_cast<const CZvParaNumber*>(getParam(tag, element));
  if (p == nullptr) return 0;
  return cache ? p->getCacheValueUINT16() : p->getValueUINT16();
}

bool CZvFunctionDataChannelList::flag(uint16_t tag, bool cache) const {
  const auto* p = dynamic_cast<const CZvParaBool*>(getParam(tag, kElementChannelStatus));
  if (p == nullptr) return false;
  return cache ? p->getCacheValueBool() : p->getValueBool();
}

bool CZvFunctionDataChannelList::setNumber(uint16_t tag, uint32_t element, uint16_t value) {
  CZvParameterBase* p = getParam(tag, element);
  // Only a value the parameter accepted is marked modified.
  if (p == nullptr || !p->setValueUINT16(value)) return false;
  markModified(p, tag);
  return true;
}

bool CZvFunctionDataChannelList::setChannelStatus(uint16_t tag, bool value) {
  CZvParameterBase* p = getParam(tag, kElementChannelStatus);
  if (p == nullptr || !p->setValueBool(value)) return false;
  markModified(p, tag);
  return true;
}

uint16_t CZvFunctionDataChannelList::getTagForSinkHandle(uint16_t sinkHandle) const {
  // Lines are searched in mTags order and the first match wins, so a duplicate SinkHandle always
  // resolves to the earlier line. Only record tags that have a SinkHandle element are compared,
  // and the comparison uses the cached value.
  for (uint16_t tag : mTags) {
    if (ZvDynArray::isRecordTag(tag) && getParam(tag, kElementSinkHandle) != nullptr &&
        getCacheSinkHandle(tag) == sinkHandle) {
      return tag;
    }
  }
  return ZvDataChannel::kNoTag;
}

bool CZvFunctionDataChannelList::reactOnCreation(uint16_t fktIDMother, uint16_t sinkHandle,
                                                 uint16_t deviceIDApp) {
  const uint64_t session = createInsertSession(static_cast<int32_t>(getActualDynArraySize()) - 2);
  if (session == kNoSession) return false;
  // A failed step closes the session with false so it does not stay open.
  if (!addLineToInsert(session, calculateTagValue())) {
    finishInsertSession(session, false);
    return false;
  }
  // The session adds exactly one line, so record 0 is that line.
  const uint32_t kRecord = 0;
  uint16_t tag = 0;
  CZvParameterBase* status = getParamSessionInside(session, kRecord, kElementChannelStatus, tag);
  CZvParameterBase* device = getParamSessionInside(session, kRecord, kElementDeviceIDApp, tag);
  CZvParameterBase* mother = getParamSessionInside(session, kRecord, kElementFktIDMother, tag);
  CZvParameterBase* sink = getParamSessionInside(session, kRecord, kElementSinkHandle, tag);
  // All four elements must be set before the commit, and any refusal aborts the session. This
  // keeps a half-filled line from ever being published.
  if (status == nullptr || device == nullptr || mother == nullptr || sink == nullptr ||
      !status->setValueBool(false) || !device->setValueUINT16(deviceIDApp) ||
      !mother->setValueUINT16(fktIDMother) || !sink->setValueUINT16(sinkHandle)) {
    finishInsertSession(session, false);
    return false;
  }
  if (!finishInsertSession(session, true)) return false;
  // Status goes out only after the insert has committed.
  return send(ZvMOSTTypes::OPTYPE_STATUS);
}

bool CZvFunctionDataChannelList::reactOnRemove(uint16_t sinkHandle) {
  const uint16_t tag = getTagForSinkHandle(sinkHandle);
  if (tag == ZvDataChannel::kNoTag) return false;
  // Deletes exactly one line, starting at the tag's position.
  const uint64_t session = createDeleteSession(findTag(tag), 1);
  if (session == kNoSession) return false;
  if (!finishDeleteSession(session, true)) return false;
  return send(ZvMOSTTypes::OPTYPE_STATUS);
}

bool CZvFunctionDataChannelList::switchLine(int32_t pos) {
  const tZvRecord* line = getRecord(pos);
  // Fewer than five elements would leave ChannelStatus or SinkHandle unaddressable.
  if (line == nullptr || line->size() < kElementCount) return false;
  const uint16_t tag = getTag4Pos(pos);
  const bool status = getChannelStatus(tag);
  if (!setChannelStatus(tag, status)) return false;
  CZvDeviceBase* device = getDevice();
  CZvFunctionMotherDataChannel* mother =
      device == nullptr ? nullptr
                        : device->getMotherDataChannel(getCacheFktIDMotherDataChannel(tag));
  // A missing device or mother leaves only the list updated, and the result is still true.
  if (mother != nullptr) mother->setActive(getCacheSinkHandle(tag), status);
  return true;
}

void CZvFunctionDataChannelList::sendDeviceInfoEvents(CZvDeviceInfoData data) const {
  if (data.reason != CZvDeviceInfoData::REASON_SET) {
    CZvFunctionPropDynamicArrayOfRecordMap::sendDeviceInfoEvents(data);
    return;
  }
  // Set on any other column is dropped without an event or an answer.
  if (data.posY != kPosYWhole && data.posY != kPosYChannelStatus) return;
  // A switch is the list's own business, not the application's; the event
  // path is const only because plain functions merely pass events on.
  auto* self = const_cast<CZvFunctionDataChannelList*>(this);
  if (data.posX == kPosYWhole) {
    bool allStored = !mTags.empty();
    for (size_t i = 0; i < mTags.size(); ++i)
      allStored = self->switchLine(static_cast<int32_t>(i)) && allStored;
    if (allStored) self->send(ZvMOSTTypes::OPTYPE_STATUS, -1, -1);
    return;
  }
  // A single line publishes only its ChannelStatus element.
  if (self->switchLine(data.posX))
    self->send(ZvMOSTTypes::OPTYPE_STATUS, data.posX, kPosYChannelStatus);
}
