// Model test: seeded random sequences of inserts, deletes, element and
// record changes on the FBlock side (internal sessions, and external ones
// requested through the controller's shadow), each ending with the Status
// that publishes it. After every Status the shadow holds the FBlock's
// content, record for record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "fbkit/collections/tests/function_map_test_support.h"

namespace {

using namespace maptest;
using namespace ZvMOSTTypes;

// Every record of the map equals the shadow's record with its tag.
::testing::AssertionResult sameContent(const NumberMap& map, const ShadowMap& shadow) {
  // Sizes are compared first, so the loop only needs to walk the map's lines and look each tag up
  // in the shadow.
  if (map.getCurrentSize() != shadow.getCurrentSize()) {
    return ::testing::AssertionFailure()
           << "sizes " << map.getCurrentSize() << " and " << shadow.getCurrentSize();
  }
  for (const auto& line : map.getTagLines()) {
    if (shadow.findTag(line.first) < 0)
      return ::testing::AssertionFailure() << "tag " << line.first << " missing";
    // Element 0, the tag, is compared too.
    for (uint32_t e = 0; e < map.getElementsPerRecord(); ++e) {
      const uint16_t fblockValue = map.value(line.first, e);
      const uint16_t shadowValue = shadow.value(line.first, e);
      if (fblockValue != shadowValue) {
        return ::testing::AssertionFailure() << "tag " << line.first << " element " << e << ": "
                                             << fblockValue << " and " << shadowValue;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class MapModel {
 public:
  // The first complete Status and pump give the shadow the starting content before any step.
  explicit MapModel(uint32_t seed) : mRandom(seed) {
    loop.map.sendCompleteStatus();
    loop.shadow.setNotification(nullptr);
    loop.pump();
  }

  // One random change, published; returns what it was.
  std::string step() {
    // pick(9) yields 0 to 8, so each change has a one-in-nine chance, and 8 falls to the cancelled
    // insert.
    switch (pick(9)) {
      case 0:
        return internalInsert();
      case 1:
        return internalDelete();
      case 2:
        return setElement();
      case 3:
        return setRecord();
      case 4:
        return setScattered();
      case 5:
        return externalInsert();
      case 6:
        return externalDelete();
      case 7:
        return controllerSet();
      default:
        return cancelledInsert();
    }
  }
  MapLoop loop;

 private:
  // pick(n) is uniform over 0 to n-1. Callers pass an n of at least 1, since n-1 would wrap for 0.
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(mRandom); }
  // value() returns any number from 0 to kMaxValue inclusive.
  uint16_t value() { return static_cast<uint16_t>(pick(kMaxValue + 1)); }
  // A tag of the map, or one it may not have.
  uint16_t someTag() {
    const uint16_t size = loop.map.getCurrentSize();
    // With an empty map, or one time in four, it returns a tag from 1 to 60 that the map may lack,
    // so deletes and sets also meet unknown tags.
    if (size == 0 || pick(4) == 0) return static_cast<uint16_t>(1 + pick(60));
    return loop.map.getTag4Pos(static_cast<int32_t>(pick(size)));
  }
  // The pump runs mDecide on each event, so sessions and Sets raised by the Status get their
  // answer before the step returns.
  void publish() {
    loop.map.send(OPTYPE_STATUS);
    loop.pump(mDecide);
  }

  std::string internalInsert() {
    const uint32_t n = 1 + pick(3);
    const uint64_t session = loop.map.createInsertSession();
    for (uint32_t r = 0; r < n; ++r) {
      // Half the lines let the map choose the tag; the rest name a tag that may replace an
      // existing line.
      loop.map.addLineToInsert(session, pick(2) == 0 ? CZvFunctionPropMap::kChooseTag : someTag());
      // Elements start at 1 because element 0 is the tag.
      for (uint32_t e = 1; e < loop.map.getElementsPerRecord(); ++e) {
        uint16_t tag = 0;
        loop.map.getParamSessionInside(session, r, e, tag)->setValueUINT16(value());
      }
    }
    loop.map.finishInsertSession(session, true);
    publish();
    return "internal insert";
  }
  std::string cancelledInsert() {
    const uint64_t session = loop.map.createInsertSession();
    loop.map.addLineToInsert(session, CZvFunctionPropMap::kChooseTag);
    // Finishing with false refuses the session. The Status still goes out, and the model checks
    // that nothing was left behind.
    loop.map.finishInsertSession(session, false);
    publish();
    return "cancelled insert";
  }
  std::string internalDelete() {
    const uint64_t session = loop.map.createDeleteSession();
    // It removes one to three tags, some of which may be absent.
    for (uint32_t i = 1 + pick(3); i > 0; --i) loop.map.removeLine(session, someTag());
    loop.map.finishDeleteSession(session, true);
    publish();
    return "internal delete";
  }
  std::string setElement() {
    // An empty map has no line to change, so the step becomes an insert and reports itself as one.
    if (loop.map.getCurrentSize() == 0) return internalInsert();
    // The element is chosen from 1 to elementsPerRecord-1, never the tag.
    loop.map.setValue(someTag(), 1 + pick(loop.map.getElementsPerRecord() - 1u), value());
    publish();
    return "element";
  }
  std::string setRecord() {
    if (loop.map.getCurrentSize() == 0) return internalInsert();
    const uint16_t tag = loop.map.getTag4Pos(static_cast<int32_t>(pick(loop.map.getCurrentSize())));
    for (uint32_t e = 1; e < loop.map.getElementsPerRecord(); ++e)
      loop.map.setValue(tag, e, value());
    publish();
    return "record";
  }
  // Changes spread over lines may select nothing; the complete Status then
  // publishes them.
  std::string setScattered() {
    // It makes two to five changes, stopping early if the map becomes empty.
    for (uint32_t i = 2 + pick(4); i > 0 && loop.map.getCurrentSize() > 0; --i) {
      loop.map.setValue(someTag(), 1 + pick(loop.map.getElementsPerRecord() - 1u), value());
    }
    publish();
    loop.map.sendCompleteStatus();
    loop.pump(mDecide);
    return "scattered";
  }
  std::string externalInsert() {
    const uint16_t handle = loop.shadow.createInsertSession();
    // A missing handle returns a label starting with "no ", which the test fails on.
    if (handle == CZvLogFuncPropMap::kNoHandle) return "no insert handle";
    const uint32_t n = 1 + pick(3);
    for (uint32_t r = 0; r < n; ++r) {
      loop.shadow.addLineToInsert(handle);
      for (uint32_t e = 1; e < loop.map.getElementsPerRecord(); ++e) {
        loop.shadow.getParamSession(handle, r, e)->setValueUINT16(value());
      }
    }
    // The session is accepted three times in four; mDecide reads mAccept when the MapIns event
    // arrives during the pump.
    mAccept = pick(4) != 0;
    loop.shadow.sendInsertSession(handle);
    loop.pump(mDecide);
    // The shadow's session is dropped after the answer. A complete Status then brings the shadow
    // back in line whether the insert was accepted or refused.
    loop.shadow.deleteInsertSession(handle);
    loop.map.sendCompleteStatus();
    loop.pump(mDecide);
    return "external insert";
  }
  std::string externalDelete() {
    const uint16_t handle = loop.shadow.createDeleteSession();
    if (handle == CZvLogFuncPropMap::kNoHandle) return "no delete handle";
    for (uint32_t i = 1 + pick(3); i > 0; --i) loop.shadow.addLineToRemove(someTag(), handle);
    mAccept = pick(4) != 0;
    loop.shadow.sendDeleteSession(handle);
    loop.pump(mDecide);
    loop.shadow.deleteDeleteSession(handle);
    loop.map.sendCompleteStatus();
    loop.pump(mDecide);
    return "external delete";
  }
  // The controller sets one element; the application takes the value and
  // reports it.
  std::string controllerSet() {
    // It uses the shadow's size because the controller picks a line from its own copy; an empty
    // shadow turns the step into an external insert.
    if (loop.shadow.getCurrentSize() == 0) return externalInsert();
    const int32_t line = static_cast<int32_t>(pick(loop.shadow.getCurrentSize()));
    const uint32_t element = 1 + pick(loop.map.getElementsPerRecord() - 1u);
    loop.shadow.getParam(loop.shadow.getTag4Pos(line), element)->setValueUINT16(value());
    // The Set carries the line position and the element index.
    loop.shadow.send(OPTYPE_SET, line, static_cast<int32_t>(element));
    loop.pump(mDecide);
    return "controller set";
  }

  // mAccept is set before each external session and decides whether mDecide accepts it.
  bool mAccept = true;
  std::function<void(const CZvDeviceInfoData&)> mDecide = [this](const CZvDeviceInfoData& e) {
    switch (e.reason) {
      case CZvDeviceInfoData::REASON_MAP_INS:
        loop.map.finishInsertSession(e.session, mAccept);
        break;
      case CZvDeviceInfoData::REASON_MAP_DEL:
        loop.map.finishDeleteSession(e.session, mAccept);
        break;
      case CZvDeviceInfoData::REASON_SET: {
        // posX is a line position and is turned into a tag. The map's parameter for posY is read
        // and written back through setValue, then a Status publishes it.
        const uint16_t tag = loop.map.getTag4Pos(e.posX);
        CZvParameterBase* p = loop.map.getParam(tag, static_cast<uint32_t>(e.posY));
        if (p != nullptr)
          loop.map.setValue(tag, static_cast<uint32_t>(e.posY), p->getValueUINT16());
        loop.map.send(OPTYPE_STATUS);
        break;
      }
      default:
        break;
    }
  };
  std::mt19937 mRandom;
};

TEST(MapModelTest, AfterEveryStatusTheShadowHoldsTheFBlocksContent) {
  // Four seeds run 1000 steps each, and every check runs after every step.
  for (uint32_t seed : {1u, 2u, 3u, 20261212u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    MapModel model(seed);
    uint16_t largest = 0;
    for (int i = 0; i < 1000; ++i) {
      const std::string what = model.step();
      // A label containing "no " means the shadow gave no session handle.
      ASSERT_EQ(what.find("no "), std::string::npos) << "step " << i << ": " << what;
      largest = std::max(largest, model.loop.map.getCurrentSize());
      ASSERT_TRUE(sameContent(model.loop.map, model.loop.shadow)) << "step " << i << ": " << what;
      // No insert or delete session of the map may stay open once a step has ended.
      ASSERT_EQ(model.loop.map.getCurrentMapInsSessionSize() +
                    model.loop.map.getCurrentMapDelSessionSize(),
                0u)
          << "step " << i << ": " << what;
      // Sessions of both sides end with the request.
      ASSERT_EQ(model.loop.logDev->ins.sessionCount() + model.loop.logDev->del.sessionCount(), 0u)
          << "step " << i << ": " << what;
    }
    // The sequence reached maps of some size, not only empty ones.
    EXPECT_GT(largest, 10);
  }
}

}  // namespace
