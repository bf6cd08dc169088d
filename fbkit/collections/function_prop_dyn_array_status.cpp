// The Status side of CZvFunctionPropDynamicArrayOfRecordMap: what a Status
// holds, when one may go out, and to whom.
#include <unordered_set>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scopes for this class: kTraceSend covers send and the writing of parameters,
// kTraceAvailable covers canCreateSTATUSMessage and sendAvailableMessage, and kTraceAuto reaches
// mayPostAutoStatus inside kForm.
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                  "send");
const CZvTraceScopeDef kTraceAvailable("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                       "canCreateSTATUSMessage");
const CZvTraceScopeDef kTraceAuto("framework_comm_most_CZvFunctionPropDynamicArrayOfRecordMap",
                                  "sendAutoStatusMessage");

// Where a wrong OPType handed to send, and an automatic Status without
// FBlock, are reported.
constexpr int kWrongOpTypeLine = 295;
constexpr int kAutoStatusAssertLine = 2064;

}  // namespace

// Maps the caller's position to the Status address, where a negative posX or posY means "all".
// Both negative selects the whole array as records. A posY without a posX is refused. A valid posX
// takes that line's tag. posY then selects the whole record, or the element posY+1, because
// element numbers on the wire start at 1. Example: posX=2, posY=0 gives tag mTags[2] and posY8=1.
// If posY is out of range, tag has already been overwritten before false is returned.
bool CZvFunctionPropDynamicArrayOfRecordMap::checkParamsForSending(int32_t posX, int32_t posY,
                                                                   uint16_t& tag,
                                                                   uint8_t& posY8) const {
  if (posX < 0) {
    if (posY >= 0) return false;
    tag = ZvDynArray::kTagWholeArray;
    posY8 = ZvDynArray::kPosYRecord;
    return true;
  }
  // The bound is the actual array size, not mTags.size().
  if (static_cast<uint32_t>(posX) >= getActualDynArraySize()) return false;
  tag = mTags[static_cast<size_t>(posX)];
  if (posY < 0) {
    posY8 = ZvDynArray::kPosYRecord;
    return true;
  }
  if (posY >= mElementsPerRecord) return false;
  posY8 = static_cast<uint8_t>(posY + 1);
  return true;
}

// Selects every line for a whole-array write; writeParamData reads mTagsToSend to decide which
// lines go out.
void CZvFunctionPropDynamicArrayOfRecordMap::checkAllRecords() { mTagsToSend = mTags; }

// A null element, or one that fails to write, is skipped with a warning numbered from 1. The rest
// of the record is still written, so the stream comes out shorter than a full record.
void CZvFunctionPropDynamicArrayOfRecordMap::writeRecord(CZvByteStream& stream,
                                                         const tZvRecord& record) const {
  int number = 0;
  for (CZvParameterBase* element : record) {
    ++number;
    if (element == nullptr || !element->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceSend).sendFormattedWarning("error writing param: %d", number);
    }
  }
}

void CZvFunctionPropDynamicArrayOfRecordMap::writeParamData(CZvByteStream& stream, uint16_t tag,
                                                            uint8_t posY) {
  // Whole-array data is sent only at record level; any other posY with the whole-array tag writes
  // no data after the header.
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY != ZvDynArray::kPosYRecord) return;
    // The selected lines in array order; the end line closes the list only
    // when nothing before it was left out, as it tells the reader that
    // every line it did not get is gone.
    const std::unordered_set<uint16_t> selected(mTagsToSend.begin(), mTagsToSend.end());
    bool complete = true;
    // Visits every line but the last, which is the end line; i + 1 < size also holds off an empty
    // mTags. Example: tags [A,B,End] with only A selected writes A, leaves out B and sets
    // complete=false, so End is not written.
    for (size_t i = 0; i + 1 < mTags.size(); ++i) {
      if (selected.count(mTags[i]) != 0) {
        writeRecord(stream, mLines[i]);
      } else {
        complete = false;
      }
    }
    if (complete && !mLines.empty()) writeRecord(stream, mLines.back());
    return;
  }
  // The line just addressed by position is taken as it is, without a search.
  const bool known = mAddressedPos >= 0 && static_cast<size_t>(mAddressedPos) < mTags.size() &&
                     mTags[static_cast<size_t>(mAddressedPos)] == tag;
  const int32_t pos = known ? mAddressedPos : findTag(tag);
  if (pos < 0) return;
  const tZvRecord& line = mLines[static_cast<size_t>(pos)];
  // Any posY other than the record marker is a 1-based element number, so posY 1 writes line[0]. A
  // posY beyond the line's size writes nothing.
  if (posY == ZvDynArray::kPosYRecord) {
    writeRecord(stream, line);
  } else if (posY <= line.size()) {
    CZvParameterBase* element = line[posY - 1u];
    if (element == nullptr || !element->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceSend)
          .sendFormattedWarning("error writing param: %d", static_cast<int>(posY));
    }
  }
}

// Payload layout: the 16-bit tag big-endian, the posY byte, then the data. mTag and mPosY must be
// set before the call.
void CZvFunctionPropDynamicArrayOfRecordMap::writeParams(CZvByteStream& stream) {
  stream.writeU16BE(mTag);
  stream.writeU8(mPosY);
  writeParamData(stream, mTag, mPosY);
}

// Sets mParamsModified when any collected parameter still carries FLAG_CACHE_CHANGED, stopping at
// the first one; publishStatus uses it for notify-on-change.
void CZvFunctionPropDynamicArrayOfRecordMap::checkModified() {
  mParamsModified = false;
  for (const auto& entry : mModifiedParams) {
    if (entry.first->hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED)) {
      mParamsModified = true;
      return;
    }
  }
}

void CZvFunctionPropDynamicArrayOfRecordMap::resetStatusParamModification() {
  mParamsModified = false;
  CZvFunctionPropDynamicArrayOfRecord::resetStatusParamModification();
}

// index is not checked; callers pass only indexes below mTags.size().
bool CZvFunctionPropDynamicArrayOfRecordMap::isLineModified(size_t index) const {
  for (CZvParameterBase* element : mLines[index]) {
    if (mModifiedParams.count(element) != 0) return true;
  }
  return false;
}

// Sends the same payload up to twice: first as the answer to a pending routing, which is then
// consumed, then to the notified clients. Whether or not anything went out, the modification
// flags, the tag selection and mModifiedParams are cleared, so the next change collection starts
// empty.
void CZvFunctionPropDynamicArrayOfRecordMap::publishStatus(const CZvByteStream& payload,
                                                           bool toNotified) {
  if (isRoutingSet()) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
    clearRoutingSet();
  }
  // Notified clients get the Status only when the caller allows it (not a broadcast), the property
  // is notifiable, and either a cached value changed or the property does not notify on change
  // only.
  if (toNotified && isNotifiable() && (mParamsModified || !isNotifyOnChangeOnly())) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
  }
  resetStatusParamModification();
  mTagsToSend.clear();
  mModifiedParams.clear();
}

// Order matters. First the thread and broadcast checks, then the position check, which applies
// even to errors. Then the Error path, the OPType check and availability. Only after all of these
// are state and payload built.
bool CZvFunctionPropDynamicArrayOfRecordMap::send(uint8_t opType, int32_t posX, int32_t posY) {
  checkThread();
  const bool broadcast = isBroadcastSend();
  if (broadcast && !isCommunicationOk()) return false;
  uint16_t tag = 0;
  uint8_t posY8 = 0;
  if (!checkParamsForSending(posX, posY, tag, posY8)) return false;
  if (opType == ZvMOSTTypes::OPTYPE_ERROR) {
    // An Error goes out only when an error is recorded and a requester is routed; that routing is
    // then used up.
    if (!isErrorSet() || !isRoutingSet()) return false;
    handleError(getErrorCode(), getErrorInfo(), getRoutingAddress());
    clearRoutingSet();
    return true;
  }
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) {
    // Only command OPTypes are asserted on; any other non-Status OPType is simply refused.
    if (ZvMOSTTypes::isCommand(opType)) {
      doAssert(kWrongOpTypeLine, "CZvFunctionPropDynamicArrayOfRecordMap", "wrong optype for send");
    }
    return false;
  }
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) return false;
  // When sendCompletionReply reports true, send succeeds without building a Status.
  if (sendCompletionReply()) return true;
  checkModified();
  mTag = tag;
  mPosY = posY8;
  // Only a whole-array record-level Status selects every line; otherwise mTagsToSend keeps
  // whatever was selected before.
  if (tag == ZvDynArray::kTagWholeArray && posY8 == ZvDynArray::kPosYRecord) checkAllRecords();
  CZvTraceScope(kTraceSend)
      .sendFormattedMessage("function: 0x%x, status is send, tag: 0x%x, posY: %hu", getFunctionID(),
                            tag, static_cast<unsigned short>(posY8));
  mDataValid = true;
  // The first Status ends the initial error.
  clearErrorSet();
  CZvByteStream payload;
  // The position is set only around writeParams so writeParamData can skip the tag search, and
  // reset to -1 so later writes search again.
  mAddressedPos = posX;
  writeParams(payload);
  mAddressedPos = -1;
  publishStatus(payload, !broadcast);
  return true;
}

// Chooses the Status to send from how many parameters changed, and stores the choice in mTag and
// mPosY for writeParams. Zero changes: only a set array size of 1 (only the end line left) gives a
// whole-array Status. One change: that single element. mElementsPerRecord-1 changes: one record,
// or the whole array when the size was set to 2. Anything else is checked line by line.
bool CZvFunctionPropDynamicArrayOfRecordMap::canCreateSTATUSMessage() {
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) return false;
  const CZvTraceScope trace(kTraceAvailable);
  const size_t n = mModifiedParams.size();
  if (n == 0) {
    if (getActualDynArraySize() != 1 || !mActualArraySizeSet) return false;
    mActualArraySizeSet = false;
    mTag = ZvDynArray::kTagWholeArray;
    mPosY = ZvDynArray::kPosYRecord;
    mDataValid = true;
    trace.sendFormattedMessage("function: 0x%x, create status for empty array", getFunctionID());
    return true;
  }
  if (n == 1) {
    const auto& entry = *mModifiedParams.begin();
    mTag = entry.second;
    mPosY = getRecordPos(entry.second, entry.first);
    trace.sendFormattedMessage(
        "function: 0x%x, status for one element available, tag: 0x%x, posY: %hu", getFunctionID(),
        mTag, static_cast<unsigned short>(mPosY));
    return true;
  }
  // Example: with 4 elements per record, 3 changes can be one full record, because the comparison
  // starts at element 1. If they do not cover that line, mTag stays changed and the multi-line
  // check below decides.
  if (n == static_cast<size_t>(mElementsPerRecord) - 1) {
    const uint16_t first = mModifiedParams.begin()->second;
    mTag = first;
    if (getActualDynArraySize() == 2 && mActualArraySizeSet) {
      mActualArraySizeSet = false;
      mTag = ZvDynArray::kTagWholeArray;
      mPosY = ZvDynArray::kPosYRecord;
      mDataValid = true;
      trace.sendFormattedMessage("function: 0x%x, status for array consist of one record",
                                 getFunctionID());
    } else {
      trace.sendFormattedMessage("function: 0x%x, status for one record available: mTag: 0x%x",
                                 getFunctionID(), mTag);
      mPosY = ZvDynArray::kPosYRecord;
    }
    const int32_t pos = findTag(first);
    bool whole = pos >= 0;
    for (size_t e = 1; whole && e < mLines[static_cast<size_t>(pos)].size(); ++e) {
      whole = mModifiedParams.count(mLines[static_cast<size_t>(pos)][e]) != 0;
    }
    if (whole) return true;
  }
  // Several records: the complete array, when the changes cover whole lines.
  bool answer = false;
  bool incompleteBefore = false;
  mTagsToSend.clear();
  // The end line is skipped. With mSendModifiedOnly, any touched line is selected. Otherwise a
  // line counts only if all its elements from index 1 on changed, and answer follows the latest
  // full line. Example: full, partial, full gives false (the last full line comes after a partial
  // one); full, partial gives true.
  for (size_t i = 0; i + 1 < mTags.size(); ++i) {
    const tZvRecord& line = mLines[i];
    if (mSendModifiedOnly) {
      if (isLineModified(i)) {
        mTagsToSend.push_back(mTags[i]);
        answer = true;
      }
      continue;
    }
    bool whole = line.size() > 1;
    for (size_t e = 1; whole && e < line.size(); ++e) whole = mModifiedParams.count(line[e]) != 0;
    if (whole) {
      mTagsToSend.push_back(mTags[i]);
      answer = !incompleteBefore;
    } else {
      incompleteBefore = true;
    }
  }
  if (!answer) return false;
  mTag = ZvDynArray::kTagWholeArray;
  mPosY = ZvDynArray::kPosYRecord;
  mActualArraySizeSet = false;
  mDataValid = true;
  trace.sendFormattedMessage("function: 0x%x, complete status for array available, size: %hu",
                             getFunctionID(), static_cast<unsigned short>(getActualDynArraySize()));
  return true;
}

// Falls back to a pending routed error when no Status can be built; returns false when neither
// applies.
bool CZvFunctionPropDynamicArrayOfRecordMap::sendAvailableMessage() {
  checkThread();
  if (sendCompletionReply()) return true;
  const CZvTraceScope trace(kTraceAvailable);
  if (canCreateSTATUSMessage()) {
    trace.sendMessage("status message can be send");
    checkModified();
    CZvByteStream payload;
    writeParams(payload);
    publishStatus(payload, !isBroadcastSend());
    return true;
  }
  if (isErrorSet() && isRoutingSet()) {
    handleError(getErrorCode(), getErrorInfo(), getRoutingAddress());
    clearRoutingSet();
    return true;
  }
  return false;
}

// mayPostAutoStatus decides, and sets answer when it refuses. A tag counts as known when it is the
// whole-array tag or is found. The Status goes through postAutoStatus, not publishStatus, so
// collected modifications stay for the next spontaneous Status; only the line selection is
// cleared.
bool CZvFunctionPropDynamicArrayOfRecordMap::sendAutoStatusMessage(uint32_t routingAddress,
                                                                   bool isGet, uint16_t tag,
                                                                   uint8_t posY) {
  // A dynamic array's recorded error names the tag's position and the tag.
  static const tAutoStatusForm kForm{kTraceAuto, kAutoStatusAssertLine,
                                     "CZvFunctionPropDynamicArrayOfRecordMap", true};
  bool answer = false;
  const bool tagKnown = tag == ZvDynArray::kTagWholeArray || findTag(tag) >= 0;
  if (!mayPostAutoStatus(kForm, routingAddress, isGet, tag, posY, mDataValid, tagKnown, &answer)) {
    return answer;
  }
  mTag = tag;
  mPosY = posY;
  if (tag == ZvDynArray::kTagWholeArray) checkAllRecords();
  CZvByteStream payload;
  writeParams(payload);
  mTagsToSend.clear();
  postAutoStatus(routingAddress, payload);
  return true;
}
