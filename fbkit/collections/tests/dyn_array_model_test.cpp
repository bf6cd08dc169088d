// Seeded random sequences of inserts, deletes and element changes, from the
// controller and from the FBlock's own application; after every step the
// controller's shadow must hold what the FBlock holds, line for line.
#include <gtest/gtest.h>

#include <random>

#include "fbkit/collections/tests/dyn_array_test_support.h"

namespace dyntest {
namespace {

void expectSame(const TrackWorld& w, int step) {
  ASSERT_EQ(w.shadow.getTags(), w.list.getTags()) << "step " << step;
  for (size_t i = 0; i < w.list.getTags().size(); ++i) {
    const auto pos = static_cast<int32_t>(i);
    ASSERT_EQ(encode(*w.shadow.getRecord(pos)), encode(*w.list.getRecord(pos)))
        << "step " << step << " line " << i;
  }
}

class DynArrayModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DynArrayModel, ShadowFollowsEveryChange) {
  TrackWorld w;
  std::mt19937 rng(GetParam());
  auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  w.app.accept = [&](const CZvDeviceInfoData&) { return pick(5) != 0; };
  constexpr int kSteps = 1500;
  constexpr uint16_t kTagSpace = 200;
  constexpr uint16_t kQuantities[] = {0, 1, 2, 5, ZvDynArray::kQuantityToEnd};
  for (int step = 0; step < kSteps; ++step) {
    const auto records = static_cast<uint32_t>(w.list.getTags().size() - 1);
    const auto anyPos = static_cast<int32_t>(pick(records + 1));  // end line included
    switch (pick(6)) {
      case 0: {  // the controller inserts one record
        const auto tag = static_cast<uint16_t>(1 + pick(kTagSpace));
        if (!w.shadow.addTagLine(anyPos, tag)) break;
        w.shadow.getParam(tag, kRating)->setValueUINT8(static_cast<uint8_t>(pick(kMaxRating + 1)));
        ASSERT_TRUE(w.shadow.sendDynArrayIns());
        break;
      }
      case 1: {  // the controller deletes one record
        if (records == 0) break;
        ASSERT_TRUE(
            w.shadow.deleteTagLine(w.shadow.getTag4Pos(static_cast<int32_t>(pick(records)))));
        ASSERT_TRUE(w.shadow.sendDynArrayDel());
        break;
      }
      case 2: {  // the controller sets one rating
        if (records == 0) break;
        const auto pos = static_cast<int32_t>(pick(records));
        w.shadow.getParamByIndex(pos, kRating)
            ->setValueUINT8(static_cast<uint8_t>(pick(kMaxRating + 1)));
        ASSERT_TRUE(w.shadow.send(ZvMOSTTypes::OPTYPE_SET, pos, kRating));
        break;
      }
      case 3: {  // the FBlock inserts records of its own
        const uint64_t session = w.list.createInsertSession(anyPos);
        const uint32_t count = 1 + pick(3);
        for (uint32_t r = 0; r < count; ++r) {
          ASSERT_TRUE(w.list.addLineToInsert(session, w.list.calculateTagValue()));
          uint16_t tag = 0;
          w.list.getParamSessionInside(session, r, kRating, tag)
              ->setValueUINT8(static_cast<uint8_t>(pick(kMaxRating + 1)));
        }
        ASSERT_TRUE(w.list.finishInsertSession(session, pick(4) != 0));
        ASSERT_TRUE(w.list.send(ZvMOSTTypes::OPTYPE_STATUS));
        break;
      }
      case 4: {  // the FBlock deletes records of its own
        if (records == 0) break;
        const uint64_t session =
            w.list.createDeleteSession(static_cast<int32_t>(pick(records)), kQuantities[pick(5)]);
        ASSERT_NE(session, CZvFunctionPropDynamicArrayOfRecord::kNoSession);
        w.list.finishDeleteSession(session, pick(4) != 0);
        ASSERT_TRUE(w.list.send(ZvMOSTTypes::OPTYPE_STATUS));
        break;
      }
      default: {  // the FBlock changes one record's elements
        if (records == 0) break;
        const uint16_t tag = w.list.getTag4Pos(static_cast<int32_t>(pick(records)));
        const uint32_t which = pick(3);  // rating, code or both
        if (which != 1) {
          CZvParameterBase* rating = w.list.getParam(tag, kRating);
          rating->setValueUINT8(static_cast<uint8_t>(pick(kMaxRating + 1)));
          w.list.markModified(rating, tag);
        }
        if (which != 0) {
          CZvParameterBase* code = w.list.getParam(tag, kCode);
          CZvByteStream value;
          value.writeU16BE(static_cast<uint16_t>(pick(0x10000)));
          code->setValueStream(&value);
          w.list.markModified(code, tag);
        }
        ASSERT_TRUE(w.list.sendAvailableMessage());
        break;
      }
    }
    w.relay();
    ASSERT_FALSE(w.list.isCompletionPending()) << "step " << step;
    expectSame(w, step);
  }
  // Every request was answered: no session is left behind on either side.
  EXPECT_EQ(w.device->ins.getSessionCount(), 0u);
  EXPECT_EQ(w.device->del.getSessionCount(), 0u);
  EXPECT_EQ(w.logDev.ins.pendingRequests(), 0u);
  EXPECT_EQ(w.logDev.del.pendingRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DynArrayModel, ::testing::Values(1u, 7u, 2026u));

}  // namespace
}  // namespace dyntest
