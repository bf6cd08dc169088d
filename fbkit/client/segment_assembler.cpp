/*
 * Joins MOST message segments. A first segment opens an entry in mPartial. Later segments with an
 * equal header append their data to that entry, and a last segment hands out the joined message
 * and removes the entry. An oversized message is traced as an error and dropped.
 */
#include "fbkit/client/segment_assembler.h"

#include <algorithm>

#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef gTrace("framework_comm_most_CZvMOSTClientImpl", "segments");
}  // namespace

bool CZvMOSTSegmentAssembler::add(const DSYSMOSTTypes::MessageType& segment,
                                  int32_t transmissionInfo, DSYSMOSTTypes::MessageType& whole) {
  auto partial = std::find_if(
      mPartial.begin(), mPartial.end(),
      [&segment](const DSYSMOSTTypes::MessageType& m) { return m.header == segment.header; });
  if (transmissionInfo == DSYSMOSTTypes::SEGMENT_FIRST) {
    if (partial != mPartial.end()) mPartial.erase(partial);
    // New entries are appended, so the front is the oldest; with 16 open, a new first segment
    // evicts it.
    if (mPartial.size() >= kMaxPartialMessages) mPartial.erase(mPartial.begin());
    mPartial.push_back(segment);
    return false;
  }
  if (partial == mPartial.end()) return false;  // no first segment: dropped
  CZvBuffer& data = partial->data;
  // The sum is widened to 64 bits so it cannot wrap. For example, 65000 bytes joined plus a
  // 600-byte segment gives 65600, which exceeds 65535, so the message is dropped.
  if (static_cast<uint64_t>(data.getSize()) + segment.data.getSize() > kMaxMessageSize) {
    CZvTraceScope(gTrace).sendFormattedError(
        "segmented message from 0x%04X for FBlock 0x%02X function 0x%03X OPType %u grows beyond "
        "%u bytes, dropped",
        segment.header.sourceAddress, segment.header.fblockID, segment.header.functionID,
        segment.header.opType, kMaxMessageSize);
    mPartial.erase(partial);
    return false;
  }
  data.copyTo(segment.data.getData(), segment.data.getSize(), data.getSize());
  if (transmissionInfo != DSYSMOSTTypes::SEGMENT_LAST) return false;
  whole = *partial;
  mPartial.erase(partial);
  whole.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  return true;
}
