// Arbitrary sequences against a dynamic array and its shadow: property
// commands, DynArrayIns and DynArrayDel requests with any payload, Status
// reports and method answers to the shadow, the controller's own inserts
// and deletes, and the FBlock application's internal sessions, Status
// sends and decisions. Whatever arrives, both sides keep their end line
// last and nothing crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/collections/tests/dyn_array_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace dyntest;

DSYSMOSTTypes::MessageType message(uint16_t fktID, uint8_t opType, const Bytes& payload) {
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = kFBlockID;
  msg.header.instID = kInstID;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return msg;
}

constexpr uint16_t kFunctions[] = {kTrackListFktID, ZvDynArray::kFktIDDynArrayIns,
                                   ZvDynArray::kFktIDDynArrayDel};
constexpr uint16_t kQuantities[] = {0, 1, 3, ZvDynArray::kQuantityToEnd};

void step(TrackWorld& w, CZvFuzzReader& in) {
  const uint8_t op = in.u8();
  switch (op % 7) {
    case 0:  // any command to one of the three functions
      w.deliver(message(kFunctions[(op >> 3) % 3], static_cast<uint8_t>(in.u8() % 9),
                        in.lengthPrefixedBytes()));
      break;
    case 1:  // any report to one of the shadows
      w.deliver(message(kFunctions[(op >> 3) % 3], static_cast<uint8_t>(9 + in.u8() % 7),
                        in.lengthPrefixedBytes()));
      break;
    case 2: {  // the controller inserts
      const auto pos = static_cast<int32_t>(in.u8() % (w.shadow.getTags().size() + 1));
      const uint16_t tag = in.u16();
      if (w.shadow.addTagLine(pos, tag)) w.shadow.sendDynArrayIns();
      break;
    }
    case 3:  // the controller deletes
      if (w.shadow.deleteTagLine(w.shadow.getTag4Pos(in.u8()))) w.shadow.sendDynArrayDel();
      break;
    case 4: {  // the FBlock inserts records of its own
      const uint64_t session = w.list.createInsertSession(in.u8());
      const uint8_t count = in.u8() % 4;
      for (uint8_t i = 0; i < count; ++i)
        w.list.addLineToInsert(session, in.u8() & 1 ? in.u16() : w.list.calculateTagValue());
      w.list.finishInsertSession(session, in.u8() & 1);
      break;
    }
    case 5: {  // the FBlock deletes records of its own
      const uint64_t session = w.list.createDeleteSession(in.u8(), kQuantities[in.u8() % 4]);
      if (in.u8() & 1) {
        w.list.finishDeleteSessionInternalOnly(session, true);
      } else {
        w.list.finishDeleteSession(session, in.u8() & 1);
      }
      break;
    }
    default: {  // the FBlock application sends or decides
      const uint8_t what = in.u8();
      w.app.autoAnswer = (what & 1) != 0;
      const bool accept = (what & 2) != 0;
      w.app.accept = [accept](const CZvDeviceInfoData&) { return accept; };
      if (what & 4) {
        const uint16_t tag = w.list.getTag4Pos(in.u8());
        if (CZvParameterBase* rating = w.list.getParam(tag, kRating)) {
          rating->setValueUINT8(in.u8() % (kMaxRating + 1));
          w.list.markModified(rating, tag);
        }
      }
      if (what & 8) w.list.sendAvailableMessage();
      if (what & 16)
        w.list.send(ZvMOSTTypes::OPTYPE_STATUS, static_cast<int8_t>(in.u8()),
                    static_cast<int8_t>(in.u8()));
      if (what & 32) w.list.sendDynArrayInsError(ZvMOSTTypes::ERROR_BUSY);
      if (what & 64) w.list.sendDynArrayDelError(ZvMOSTTypes::ERROR_BUSY);
      break;
    }
  }
  w.relay();
  if (w.list.getTags().empty() || w.list.getTags().back() != ZvDynArray::kTagEndLine ||
      w.shadow.getTags().empty() || w.shadow.getTags().back() != ZvDynArray::kTagEndLine) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // Trace lines of rejected input would only slow the search down.
    ZvTrace::setLevels("*=off");
    return true;
  }();
  (void)quiet;
  TrackWorld world;
  CZvFuzzReader in(data, size);
  while (in.more()) step(world, in);
  return 0;
}
