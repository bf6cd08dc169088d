// The controller-side map shadow: Status forms that replace, merge and
// remove records, malformed reports, commands, and remote insert and
// delete through the method shadows.
#include <gtest/gtest.h>

#include "fbkit/collections/tests/function_map_test_support.h"

namespace {

using namespace maptest;
using namespace ZvMOSTTypes;
using R = CZvLogDevInfoData;

// Tests a controller-side shadow of a map property through the MapLoop harness. Each Status
// payload is built from a three-byte address: a big-endian tag and a PosY byte. Records follow as
// a tag and big-endian 16-bit values. A tag-0 address with the 0xFFFF end record replaces the
// whole copy, and without the end record it merges. An address with no body deletes. Malformed
// payloads must raise one internal-error event and leave the copy as it was. Commands are built
// from the copy with send(). Remote inserts and deletes run through method sessions that the
// FBlock-side map in the loop answers.
Bytes header(uint16_t tag, uint8_t posY) {
  Bytes b;
  be16(b, tag);
  b.push_back(posY);
  return b;
}
// Takes a by value so the caller's bytes stay untouched, then returns it with b appended.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// For example, rec(1, {1, 2}) gives 00 01 00 01 00 02: the tag, then each value big-endian, six
// bytes for a two-value record.
Bytes rec(uint16_t tag, std::vector<uint16_t> values) {
  Bytes b;
  be16(b, tag);
  for (uint16_t v : values) be16(b, v);
  return b;
}
// The end record, tag 0xFFFF. Its presence is what makes a whole-map Status complete, so that
// lines it does not list are dropped.
const Bytes kEnd = rec(0xFFFF, {0, 0});

// Every test case gets its own MapLoop, so shadow contents and captured events never leak between
// tests.
class ShadowTest : public ::testing::Test {
 protected:
  void status(const Bytes& payload) { loop.report(kMapFktID, OPTYPE_STATUS, payload); }
  std::vector<uint16_t> tags() const { return loop.shadow.getLineTags(); }
  MapLoop loop;
};

TEST_F(ShadowTest, ACompleteMapReplacesTheCopyAndAPartialOneMergesIntoIt) {
  status(cat(header(0, 0), cat(rec(1, {1, 2}), cat(rec(5, {3, 4}), kEnd))));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 5}));
  // Without the end record, records that are not listed stay.
  status(cat(header(0, 0), cat(rec(3, {7, 8}), rec(5, {9, 9}))));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 3, 5}));
  EXPECT_EQ(loop.shadow.value(5, 1), 9);
  // getLineTags lists every line in the copy, while getTags here yields only {3, 5}, the tags
  // carried by the last report.
  EXPECT_EQ(loop.shadow.getTags(), (std::vector<uint16_t>{3, 5}));
  // With it, they go.
  status(cat(header(0, 0), cat(rec(3, {7, 8}), kEnd)));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{3}));
  // One record and one element.
  status(cat(header(3, 0), rec(3, {10, 11})));
  status(cat(header(4, 3), {0x00, 0x2A}));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(loop.shadow.value(3, 2), 11);
  EXPECT_EQ(loop.shadow.value(4, 2), 42);
  // Five reports were made in this test and five events are queued, one per report; events[4]
  // belongs to the element report.
  auto events = loop.takeShadowEvents();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[4].reason, R::REASON_STATUS);
  // posX carries the tag, 4. posY is 2 where the wire PosY was 3, matching value(4, 2) above.
  EXPECT_EQ(events[4].posX, 4);
  EXPECT_EQ(events[4].posY, 2);
}

TEST_F(ShadowTest, DeletionReportsRemoveRecordsUpToTheFirstUnknownTag) {
  status(cat(header(0, 0), cat(rec(1, {1, 2}), cat(rec(2, {1, 2}), cat(rec(3, {1, 2}), kEnd)))));
  loop.takeShadowEvents();
  // A bare address with PosY 0 and no body deletes the line with that tag: 1, 2, 3 becomes 1, 3.
  status(header(2, 0));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 3}));
  auto events = loop.takeShadowEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, R::REASON_MAP_TAGS_REMOVED);
  EXPECT_EQ(events[0].posX, 2);

  // A list of deleted tags stops at the first one the copy lacks.
  status(cat(header(0xFFFF, 0), {0x00, 0x03, 0x00, 0x09, 0x00, 0x01}));
  // The list 3, 9, 1 removes 3, then stops at 9. Tag 1 stays although it was listed after the
  // unknown one.
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1}));
  events = loop.takeShadowEvents();
  ASSERT_EQ(events.size(), 1u);
  // This deletion raises only the internal error; no separate tags-removed event is queued for the
  // tag 3 that did go.
  EXPECT_EQ(events[0].reason, R::REASON_ERROR_INTERNAL);
}

TEST_F(ShadowTest, MalformedReportsRaiseAnInternalErrorAndChangeNothing) {
  // Each payload is applied to a fresh copy holding record 1 = {1, 2}. A single record needs six
  // bytes after the address. PosY 1 addresses the tag itself, and PosY 2 and 3 address the two
  // values.
  struct Case {
    const char* what;
    Bytes payload;
    uint8_t code;
  } cases[] = {
      {"shorter than an address", {0x00, 0x01}, ERROR_INVALID_LENGTH},
      {"deletion of an unknown tag", header(9, 0), ERROR_FUNCTION_SPECIFIC},
      {"a value out of range in the whole map",
       cat(header(0, 0), cat(rec(1, {1, 2}), rec(2, {0x2710, 0}))), ERROR_PARAMETER_WRONG},
      {"a record cut short in the whole map",
       cat(header(0, 0), cat(rec(1, {1, 2}), {0x00, 0x02, 0x00})), ERROR_INVALID_LENGTH},
      {"a tag cut in half", cat(header(0, 0), {0x00}), ERROR_INVALID_LENGTH},
      {"one record cut short", cat(header(1, 0), {0x00, 0x01, 0x00, 0x01}), ERROR_INVALID_LENGTH},
      {"one record under the end tag", cat(header(1, 0), rec(0xFFFF, {1, 2})),
       ERROR_FUNCTION_SPECIFIC},
      {"an element beyond the record", cat(header(1, 4), {0x00, 0x01}), ERROR_FUNCTION_SPECIFIC},
      {"a changed tag element", cat(header(1, 1), {0x00, 0x07}), ERROR_FUNCTION_SPECIFIC},
      {"an element out of range", cat(header(1, 2), {0x27, 0x10}), ERROR_PARAMETER_WRONG},
  };
  // A new MapLoop per case keeps one bad report from shaping the next one's starting state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapLoop fresh;
    fresh.report(kMapFktID, OPTYPE_STATUS, cat(header(0, 0), cat(rec(1, {1, 2}), kEnd)));
    fresh.takeShadowEvents();
    fresh.report(kMapFktID, OPTYPE_STATUS, c.payload);
    auto events = fresh.takeShadowEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, R::REASON_ERROR_INTERNAL);
    EXPECT_EQ(fresh.shadow.getErrorCode(), c.code);
    EXPECT_EQ(fresh.shadow.getLineTags(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(fresh.shadow.value(1, 1), 1);
    EXPECT_EQ(fresh.shadow.value(1, 2), 2);
  }
}

// The copy holds tags 4 and 6, so line index 0 is tag 4 and index 1 is tag 6.
TEST_F(ShadowTest, CommandsAddressLinesByIndexAndRefuseWhatIsNotThere) {
  status(cat(header(0, 0), cat(rec(4, {1, 2}), cat(rec(6, {3, 4}), kEnd))));
  // Cleared so that the checks below see only what send() puts out.
  loop.ctrl.sent.clear();
  // posX is a line index and posY an element number. A value of -1 means the whole map or the
  // whole record. The wire PosY is posY + 1, so posY 2 goes out as PosY 3.
  struct Case {
    const char* what;
    uint8_t op;
    int32_t posX;
    int32_t posY;
    bool sent;
    Bytes payload;
  } cases[] = {
      {"Get of the whole map", OPTYPE_GET, -1, -1, true, header(0, 0)},
      {"Get of a record", OPTYPE_GET, 1, -1, true, header(6, 0)},
      {"Set of an element", OPTYPE_SET, 0, 2, true, cat(header(4, 3), {0x00, 0x02})},
      {"Set of the whole map", OPTYPE_SET, -1, -1, true,
       cat(header(0, 0), cat(rec(4, {1, 2}), rec(6, {3, 4})))},
      {"Increment with its step", OPTYPE_INCREMENT, 1, 1, true, cat(header(6, 2), {0x01})},
      {"a line that is not there", OPTYPE_GET, 2, -1, false, {}},
      {"an element beyond the record", OPTYPE_SET, 0, 3, false, {}},
      {"a position without a line", OPTYPE_GET, -1, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // send() returns false and queues nothing when the index is past the two lines, the element is
    // past the two values, or a position is given without a line.
    EXPECT_EQ(loop.shadow.send(c.op, c.posX, c.posY), c.sent);
    if (c.sent) {
      ASSERT_EQ(loop.ctrl.sent.size(), 1u);
      EXPECT_EQ(loop.ctrl.sent[0].header.opType, c.op);
      // Set sends the copy's current values, and the whole-map Set carries no end record.
      // Increment carries a one-byte step.
      EXPECT_EQ(bytesOf(loop.ctrl.sent[0].data), c.payload);
    } else {
      EXPECT_TRUE(loop.ctrl.sent.empty());
    }
    loop.ctrl.sent.clear();
  }
}

TEST_F(ShadowTest, RemoteInsertAndDeleteGoThroughTheMethodsAndTheResultAcks) {
  // The FBlock-side map's full Status is pumped into the shadow before any session is opened.
  loop.map.sendCompleteStatus();
  loop.shadow.setNotification(nullptr);
  loop.pump();
  // The handle returned here names the insert session in every later call until
  // deleteInsertSession.
  const uint16_t ins = loop.shadow.createInsertSession();
  ASSERT_NE(ins, CZvLogFuncPropMap::kNoHandle);
  ASSERT_TRUE(loop.shadow.addLineToInsert(ins));
  ASSERT_TRUE(loop.shadow.addLineToInsert(ins));
  // Parameters are addressed by position in the session, line index then element, because the
  // lines have no tags until the FBlock assigns them.
  loop.shadow.getParamSession(ins, 0, 1)->setValueUINT16(100);
  loop.shadow.getParamSession(ins, 1, 2)->setValueUINT16(200);
  ASSERT_TRUE(loop.shadow.sendInsertSession(ins));
  uint64_t accepted = 0;
  // The callback stands in for the FBlock application. It accepts each insert request it sees,
  // which lets the ResultAck travel back to the shadow.
  loop.pump([&](const CZvDeviceInfoData& e) {
    if (e.reason == CZvDeviceInfoData::REASON_MAP_INS) {
      accepted = e.session;
      loop.map.finishInsertSession(e.session, true);
    }
  });
  // accepted stays 0 unless the insert request reached the FBlock side.
  ASSERT_NE(accepted, 0u);
  // Tags 1 and 2 were chosen by the FBlock-side map, and the values set in the session are now in
  // the shadow.
  EXPECT_EQ(loop.shadow.getLineTags(), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(loop.shadow.value(1, 1), 100);
  EXPECT_EQ(loop.shadow.value(2, 2), 200);
  EXPECT_TRUE(loop.shadow.deleteInsertSession(ins));
  // No insert request is still waiting for an answer once the session is deleted.
  EXPECT_EQ(loop.logDev->ins.pendingRequests(), 0u);

  const uint16_t del = loop.shadow.createDeleteSession();
  ASSERT_TRUE(loop.shadow.addLineToRemove(1, del));
  // Tag 7 matches no line, yet adding it to the session is accepted locally.
  ASSERT_TRUE(loop.shadow.addLineToRemove(7, del));
  ASSERT_TRUE(loop.shadow.sendDeleteSession(del));
  loop.pump([&](const CZvDeviceInfoData& e) {
    if (e.reason == CZvDeviceInfoData::REASON_MAP_DEL)
      loop.map.finishDeleteSession(e.session, true);
  });
  // After the delete finishes, only tag 2 is left in the shadow and on the FBlock side alike.
  EXPECT_EQ(loop.shadow.getLineTags(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(loop.map.getCurrentSize(), 1);
  EXPECT_TRUE(loop.shadow.deleteDeleteSession(del));
}

}  // namespace
