// What every mother array shares, seen through the map variant: creation
// that waits for the application, the delayed and the manual first Status,
// which Status a change of elements makes, fresh tags for inserted records
// and the window positions the application saves and restores.
#include <gtest/gtest.h>

#include <algorithm>

#include "fbkit/collections/tests/mother_array_test_support.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

using namespace motherarraytest;
using namespace ZvMOSTTypes;

// The first ID in the pool, which the first window created in each test receives.
constexpr uint16_t kWindow = kFirstWindowFktID;
constexpr uint32_t kDelayMs = 100;

// The value as two big-endian bytes.
Bytes u16(uint16_t v) {
  Bytes b;
  be16(b, v);
  return b;
}
// Result payloads start with the request's sender handle.
Bytes handleThen(const Bytes& rest) { return cat(u16(kSenderHandle), rest); }
std::vector<uint8_t> opTypesOf(const std::vector<SReport>& sent) {
  std::vector<uint8_t> out;
  for (const SReport& r : sent) out.push_back(r.opType);
  return out;
}

TEST(MotherArrayCreation, AConfirmedCreationAnswersOnlyOnceTheApplicationDecided) {
  WindowLoop loop(4);
  // With confirmation on, a creation request waits for the application's decision before anything
  // is answered.
  loop.list.setConfirmCreation(true);
  EXPECT_TRUE(loop.create(2, 2).empty());
  auto events = loop.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, CZvDeviceInfoData::REASON_CREATE_ARRAYWINDOW);
  EXPECT_EQ(events[0].functionID, kMotherFktID);
  // The event's session is the window ID already reserved from the pool.
  EXPECT_EQ(events[0].session, kWindow);
  EXPECT_EQ(events[0].quantity, 2);
  EXPECT_EQ(events[0].tag, 2);
  // Waiting: a session but no window function.
  EXPECT_TRUE(loop.list.hasArrayWindow(kWindow));
  EXPECT_EQ(loop.device->getFunction(kWindow), nullptr);

  ASSERT_TRUE(loop.list.confirmAWCreation(kWindow));
  // Once confirmed, the window function is registered and a Get on it is answered with a Status.
  auto sent = loop.command(kWindow, OPTYPE_GET, {0, 0, 0});  // the window answers now
  EXPECT_EQ(opTypesOf(sent), std::vector<uint8_t>{OPTYPE_STATUS});
  EXPECT_NE(loop.device->getFunction(kWindow), nullptr);
  // A second confirmation would answer the creator twice.
  loop.port.sent.clear();
  // The session is no longer waiting, so the confirmation is refused and nothing is sent.
  EXPECT_FALSE(loop.list.confirmAWCreation(kWindow));
  EXPECT_TRUE(loop.port.sent.empty());
}

TEST(MotherArrayCreation, ConfirmationSendsResultThenStatusEvenWithManualReaction) {
  WindowLoop loop(4);
  loop.list.setConfirmCreation(true);
  loop.list.setManualReactionOnAwCreation(true);
  loop.create(1, 2);
  loop.port.sent.clear();
  ASSERT_TRUE(loop.list.confirmAWCreation(kWindow));
  // Confirmation sends the result first, then the window's first Status, even though manual
  // reaction is set.
  ASSERT_EQ(loop.port.sent.size(), 2u);
  EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_RESULTACK);
  EXPECT_EQ(bytesOf(loop.port.sent[0].data), handleThen(u16(kWindow)));
  EXPECT_EQ(loop.port.sent[1].header.functionID, kWindow);
  EXPECT_EQ(loop.port.sent[1].header.opType, OPTYPE_STATUS);
}

TEST(MotherArrayCreation, ARejectedCreationGetsTheApplicationsErrorAndFreesTheID) {
  // A pool of one ID shows that rejection returns the ID for reuse.
  WindowLoop loop(4, 1);
  loop.list.setConfirmCreation(true);
  loop.create(1, 2);
  loop.port.sent.clear();
  CZvByteStream info;
  info.writeU8(0x01);
  ASSERT_TRUE(loop.list.rejectAWCreation(kWindow, ERROR_BUSY, info));
  ASSERT_EQ(loop.port.sent.size(), 1u);
  EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_ERRORACK);
  // The ErrorAck carries the handle, then the application's error code and its info bytes.
  EXPECT_EQ(bytesOf(loop.port.sent[0].data), handleThen({ERROR_BUSY, 0x01}));
  EXPECT_FALSE(loop.list.hasArrayWindow(kWindow));
  EXPECT_EQ(loop.list.sizeFreeWindowFktIDs(), 1u);
  // The session is gone, so a second rejection is refused.
  EXPECT_FALSE(loop.list.rejectAWCreation(kWindow, ERROR_BUSY, info));
}

TEST(MotherArrayCreation, ManualReactionLeavesTheFirstStatusToTheApplication) {
  WindowLoop loop(4);
  loop.list.setManualReactionOnAwCreation(true);
  // Without confirmation, manual reaction leaves only the result. The first Status is up to the
  // application.
  EXPECT_EQ(opTypesOf(loop.create(1, 2)), std::vector<uint8_t>{OPTYPE_RESULTACK});
}

TEST(MotherArrayCreation, DelayedFirstStatusFollowsTheDelayUnlessTheWindowWentFirst) {
  CZvVirtualClockScope clock;
  struct Case {
    const char* name;
    bool destroyFirst;
    uint16_t leftBefore;  // the node of a net-off before the delay, 0 for none
    size_t statusAfterDelay;
  };
  // Node A created the window, so a net-off of node A drops the pending Status, while one of node
  // B leaves it in place.
  const Case cases[] = {
      {"status after the delay", false, 0, 1},
      {"destroyed before", true, 0, 0},
      {"controller left before", false, kNodeA, 0},
      {"another controller left before", false, kNodeB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLoop loop(4);
    loop.list.setDelayedStatus(static_cast<int32_t>(kDelayMs));
    EXPECT_EQ(opTypesOf(loop.create(1, 2)), std::vector<uint8_t>{OPTYPE_RESULTACK});
    EXPECT_EQ(loop.list.sizeDelayedStatus(), 1u);
    // Inactive meanwhile: a Get is not answered.
    EXPECT_TRUE(loop.command(kWindow, OPTYPE_GET, {0, 0, 0}).empty());
    if (c.destroyFirst) loop.method(ZvArrayWindow::kFktIDDestroy, u16(kWindow));
    if (c.leftBefore != 0) loop.list.cleanup(0, 0, c.leftBefore);
    EXPECT_EQ(loop.list.sizeDelayedStatus(), c.statusAfterDelay);
    loop.port.sent.clear();
    // One millisecond short of the delay nothing is sent. At exactly kDelayMs the pending Status
    // goes out, if one is still pending.
    ZvTestClock::advance(kDelayMs - 1);
    EXPECT_TRUE(loop.port.sent.empty());
    ZvTestClock::advance(1);
    ASSERT_EQ(loop.port.sent.size(), c.statusAfterDelay);
    if (c.statusAfterDelay != 0) {
      EXPECT_EQ(loop.port.sent[0].header.functionID, kWindow);
      EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_STATUS);
    }
    // Sent or dropped, no delayed Status is left pending.
    EXPECT_EQ(loop.list.sizeDelayedStatus(), 0u);
  }
}

// A window of three lines from tag 2 (tags 2, 3, 4); elements are changed
// and marked, and the window's Status shows what the changes allow.
TEST(MotherArrayAvailableStatus, ChangedElementsChooseElementRecordOrWindow) {
  struct Change {
    uint16_t tag;
    uint32_t element;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    bool sent;
    uint16_t tag;
    uint8_t posY;
  };
  // Changes covering both changeable elements of one record give a Status starting at that tag.
  // Any other set of changes inside the window gives tag 0. Tags 5 and 6 are past the window's
  // tags 2 to 4, so nothing is sent.
  const Case cases[] = {
      {"a whole record", {{3, 1}, {3, 2}}, true, 3, 0},
      {"one element of a record of two", {{3, 2}}, true, 0, 0},
      {"elements of two records", {{2, 1}, {4, 2}}, true, 0, 0},
      {"two whole records", {{2, 1}, {2, 2}, {3, 1}, {3, 2}}, true, 0, 0},
      {"outside the window", {{5, 1}}, false, 0, 0},
      {"the line just past the window", {{6, 2}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLoop loop(8);
    loop.create(2, 3);
    for (const Change& change : c.changes)
      loop.list.markModified(loop.list.getParam(change.tag, change.element), change.tag);
    loop.port.sent.clear();
    EXPECT_EQ(loop.list.send(OPTYPE_STATUS), c.sent);
    ASSERT_EQ(loop.port.sent.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const Bytes payload = bytesOf(loop.port.sent[0].data);
    ASSERT_GE(payload.size(), 3u);
    // The Status payload starts with the tag, big-endian, followed by the position byte.
    EXPECT_EQ(payload[0] << 8 | payload[1], c.tag);
    EXPECT_EQ(payload[2], c.posY);
  }
}

TEST(MotherArrayInsertTags, RecordsWhoseTagsTheArrayUsesGetFreshOnes) {
  WindowLoop loop(3);
  // The insert body is the mother ID, the tag to insert after (3) and the record count (2). The
  // two records carry tags 2 and 7.
  Bytes body = cat(cat(u16(kMotherFktID), u16(3)), u16(2));  // after tag 3, two records
  // Tag 2 is already in use by the array, and tag 7 is new.
  loop.method(ZvDynArray::kFktIDDynArrayIns, cat(body, cat(rec(2, 222, "dup"), rec(7, 77, "new"))));
  auto events = loop.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  // The session was announced in the event. It is given fresh tags before it is finished, so the
  // inserted copy of tag 2 gets a tag nobody uses.
  loop.list.createUniqueInsertTags(events[0].session);
  ASSERT_TRUE(loop.list.finishInsertSession(events[0].session, true));
  // Tag 2 keeps its own line; the copy lives on under a new tag.
  const std::vector<uint16_t>& tags = loop.list.getTags();
  // The tags are 1, 2, 3, then the fresh tag, then 7, then the end line.
  ASSERT_EQ(tags.size(), 6u);  // three, two inserted, the end line
  EXPECT_EQ(tags[1], 2);
  EXPECT_EQ(tags[4], 7);
  EXPECT_EQ(loop.list.value(7), 77);
  const uint16_t fresh = tags[3];
  EXPECT_EQ(std::count(tags.begin(), tags.end(), fresh), 1);
  EXPECT_TRUE(ZvDynArray::isRecordTag(fresh));
  // The copy keeps its value, and its element 0 follows the new tag.
  EXPECT_EQ(loop.list.value(fresh), 222);
  EXPECT_EQ(ZvDynArray::tagOfElement(loop.list.getParam(fresh, 0)), fresh);
}

TEST(MotherArrayWindowPositions, PositionsAreSavedAndRestoredByIndex) {
  WindowLoop loop(6);
  loop.create(3, 2);
  loop.create(5, 2, kNodeB);
  const std::map<uint16_t, int32_t> saved = loop.list.getArrayWindowPositions();
  // Positions are indices from 0: the window from tag 3 is saved as 2, and the one from tag 5 as
  // 4.
  EXPECT_EQ(saved, (std::map<uint16_t, int32_t>{{kWindow, 2}, {kWindow + 1, 4}}));
  loop.list.setArrayWindowPositions({{kWindow, 0}, {kWindow + 1, 100}});
  // Index 0 restores to tag 1. Index 100 is past the six lines, so that window also starts at tag
  // 1.
  EXPECT_EQ(loop.list.getSession(kWindow)->mStartingTag, 1);
  EXPECT_EQ(loop.list.getSession(kWindow + 1)->mStartingTag, 1);  // past the array: the first line
  loop.list.setArrayWindowPositions(saved);
  // Restoring the saved map gives back the same positions.
  EXPECT_EQ(loop.list.getArrayWindowPositions(), saved);
}

}  // namespace
