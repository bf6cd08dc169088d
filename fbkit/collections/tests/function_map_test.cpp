// The FBlock-side map: tag hand-out, Status forms, deletion reports,
// property commands with good and bad payloads, and the MapIns/MapDel
// methods with good and bad requests.
#include <gtest/gtest.h>

#include <set>

#include "fbkit/collections/tests/function_map_test_support.h"

namespace {

using namespace maptest;
using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

// The node sits in the low 16 bits and the client in the high 16, the layout of a notification
// listener's routing address.
constexpr uint32_t kListener =
    static_cast<uint32_t>(kControllerNode) | (uint32_t{kControllerClient} << 16);
// kNone is used as answerOp in PropertyCommandsAreReadOrRefusedWithTheirError.
constexpr uint8_t kNone = 0xFF;  // "nothing sent" in the tables below

// The tag is written big-endian, then PosY: header(2, 3) is {0x00, 0x02, 0x03}.
Bytes header(uint16_t tag, uint8_t posY) {
  Bytes b;
  be16(b, tag);
  b.push_back(posY);
  return b;
}
// a is taken by value, so the caller's bytes stay unchanged.
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A record of NumberMap as it travels: tag, then its numbers.
Bytes rec(uint16_t tag, std::vector<uint16_t> values) {
  Bytes b;
  be16(b, tag);
  for (uint16_t v : values) be16(b, v);
  return b;
}

class MapTest : public ::testing::Test {
 protected:
  // By default there are three elements per record: the tag and two numbers.
  explicit MapTest(uint8_t elementsPerRecord = 3) : loop(elementsPerRecord) {}
  // Lines 1 (values 1, 2) and 2 (values 11, 12), published; the listener
  // has seen everything.
  void twoLines() {
    loop.map.insertInternal({1}, 0);
    loop.map.insertInternal({2}, 10);
    // The listener subscribes after this Status and both queues are drained, so a test sees only
    // what it causes itself.
    loop.map.send(OPTYPE_STATUS);
    loop.map.addNotificationListener(kListener);
    loop.takeReports();
    loop.takeFBlockEvents();
  }
  // Prefixes the sender handle in big-endian and sends the method call as StartResultAck.
  std::vector<SReport> methodCall(uint16_t fktID, uint16_t senderHandle, const Bytes& body) {
    Bytes payload;
    be16(payload, senderHandle);
    return loop.command(fktID, OPTYPE_STARTRESULTACK, cat(payload, body));
  }
  MapLoop loop;
};

// With lastTag 0xFFFE, the next candidates are 0xFFFF, the end tag, then 0, the whole map, so 1
// comes out. With lastTag 0xFFFD and tags 0xFFFE, 1 and 2 in use, the search passes 0xFFFE,
// 0xFFFF, 0, 1 and 2 and lands on 3.
TEST_F(MapTest, TagsAreHandedOutAboveTheLastOneSkippingUsedTagsTheWholeMapAndTheEndTag) {
  struct Case {
    const char* what;
    std::vector<uint16_t> lines;
    uint16_t lastTag;
    uint16_t expected;
  } cases[] = {
      {"a new map starts at 1", {}, 0, 1},
      {"tags in use are skipped", {1, 2, 3}, 0, 4},
      {"wraps past 0xFFFF without handing out 0xFFFF or 0", {}, 0xFFFE, 1},
      {"0xFFFE is a tag like any other", {1}, 0xFFFD, 0xFFFE},
      {"wraps and skips used tags", {0xFFFE, 1, 2}, 0xFFFD, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh loop per case keeps lines and the last tag from leaking between cases.
    MapLoop fresh;
    if (!c.lines.empty()) fresh.map.insertInternal(c.lines);
    fresh.map.setLastTag(c.lastTag);
    EXPECT_EQ(fresh.map.calculateTagValue(), c.expected);
  }
}

TEST_F(MapTest, InsertedRecordsGetFreshTagsOrReplaceTheLineWithTheirTag) {
  // Element e of an inserted record gets base + e, so tag 5 inserted with base 100 reads 101 in
  // element 1.
  loop.map.insertInternal({5}, 0);
  loop.map.insertInternal({CZvFunctionPropMap::kChooseTag, 5}, 100);
  // 0xFFFF took the next free tag after 5 (the last handed out was 0, so 1);
  // tag 5 was replaced, not duplicated.
  ASSERT_EQ(loop.map.getCurrentSize(), 2);
  EXPECT_EQ(loop.map.getTag4Pos(0), 1);
  EXPECT_EQ(loop.map.getTag4Pos(1), 5);
  EXPECT_EQ(loop.map.value(5, 1), 101);
}

// PosY on the wire is the element index plus one, so changing element 2 of tag 2 sends header(2,
// 3) and 99 as {0x00, 0x63}. PosY 0 sends a whole record, and tag 0 with PosY 0 sends the whole
// map with its end record.
TEST_F(MapTest, StatusFormsFollowWhatTheApplicationChanged) {
  struct Case {
    const char* what;
    uint8_t elementsPerRecord;
    std::vector<uint16_t> lines;
    std::vector<std::pair<uint16_t, uint32_t>> changes;  // (tag, element)
    std::vector<Bytes> expected;
  } cases[] = {
      {"one element: Tag, PosY and the value",
       3,
       {1, 2},
       {{2, 2}},
       {cat(header(2, 3), {0x00, 0x63})}},
      {"a whole record: Tag, PosY 0 and all its elements",
       3,
       {1, 2},
       {{2, 1}, {2, 2}},
       {cat(header(2, 0), rec(2, {99, 99}))}},
      {"the only record: the whole map with its end record",
       3,
       {1},
       {{1, 1}, {1, 2}},
       {cat(header(0, 0), cat(rec(1, {99, 99}), rec(0xFFFF, {0, 0})))}},
      {"one element in each of two lines selects nothing", 4, {1, 2}, {{1, 1}, {2, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapLoop fresh(c.elementsPerRecord);
    fresh.map.insertInternal(c.lines);
    // The first Status publishes the lines before the listener subscribes, so only the changes
    // below are reported.
    fresh.map.send(OPTYPE_STATUS);
    fresh.map.addNotificationListener(kListener);
    fresh.takeReports();
    // Every change writes the value 99.
    for (const auto& change : c.changes) fresh.map.setValue(change.first, change.second, 99);
    fresh.map.send(OPTYPE_STATUS);
    std::vector<Bytes> sent;
    for (const SReport& r : fresh.takeReports()) sent.push_back(r.payload);
    EXPECT_EQ(sent, c.expected);
    if (c.expected.empty()) {
      // The changes stay listed: completing both lines sends them.
      for (uint16_t tag : c.lines) {
        for (uint32_t e = 1; e < c.elementsPerRecord; ++e) fresh.map.setValue(tag, e, 7);
      }
      fresh.map.send(OPTYPE_STATUS);
      // Once both lines are complete, a single Status carries them.
      ASSERT_EQ(fresh.takeReports().size(), 1u);
    }
  }
}

// The end record has tag 0xFFFF and zero numbers, after a header of tag 0 and PosY 0.
TEST_F(MapTest, AnEmptyMapReportsTheEndRecordAlone) {
  loop.map.addNotificationListener(kListener);
  // sendCompleteStatus returns true on a map with nothing pending.
  ASSERT_TRUE(loop.map.sendCompleteStatus());
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, cat(header(0, 0), rec(0xFFFF, {0, 0})));
  // And a Get of the whole map answers the same.
  sent = loop.command(kMapFktID, OPTYPE_GET, header(0, 0));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, cat(header(0, 0), rec(0xFFFF, {0, 0})));
}

// Maps and dynamic arrays share their automatic Status; a map's recorded
// error of an unknown tag has always named only the tag's position.
TEST_F(MapTest, InManualErrorModeAGetOfAnUnknownTagRecordsTheTagsPositionAlone) {
  twoLines();
  // With auto error off, nothing is sent; the error code and info are kept for the application to
  // read.
  loop.map.setAutoError(false);
  EXPECT_TRUE(loop.command(kMapFktID, OPTYPE_GET, header(9, 0)).empty());
  EXPECT_EQ(loop.map.getRecordedErrorCode(), ERROR_FUNCTION_SPECIFIC);
  EXPECT_EQ(bytesOf(loop.map.getRecordedErrorInfo()), Bytes{0x01});
}

TEST_F(MapTest, AnInternalInsertReportsOnlyTheNewRecords) {
  twoLines();
  loop.map.insertInternal({7}, 20);
  // The insert keeps one session open until a Status publishes it, and meanwhile
  // sendCompleteStatus returns false.
  EXPECT_EQ(loop.map.getCurrentMapInsSessionSize(), 1u);  // until its Status went out
  EXPECT_FALSE(loop.map.sendCompleteStatus());
  loop.map.send(OPTYPE_STATUS);
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  // After the header of tag 0 and PosY 0 comes only record 7, whose base of 20 gives 21 and 22.
  EXPECT_EQ(sent[0].payload, cat(header(0, 0), rec(7, {21, 22})));  // no end record
  EXPECT_EQ(loop.map.getCurrentMapInsSessionSize(), 0u);
  EXPECT_TRUE(loop.map.sendCompleteStatus());
}

TEST_F(MapTest, AChangeMadeBesideAnInternalInsertTravelsWithTheNewRecords) {
  twoLines();
  // Element 2 of tag 2 changes to 99 before the insert, and the same Status carries record 2 whole
  // beside the new record.
  loop.map.setValue(2, 2, 99);
  loop.map.insertInternal({7}, 20);
  loop.map.send(OPTYPE_STATUS);
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, cat(header(0, 0), cat(rec(2, {11, 99}), rec(7, {21, 22}))));
}

TEST_F(MapTest, ChangesToRecordsThatAreDeletedOrReplacedAreForgotten) {
  twoLines();
  // Both records changed, then one deleted and the other replaced: the
  // pending changes named elements that no longer exist.
  loop.map.setValue(1, 1, 50);
  loop.map.setValue(2, 1, 60);
  loop.map.deleteInternal({1});
  loop.map.insertInternal({2}, 30);
  // The expected output is a deletion report for tag 1, then the whole map with its end record.
  // Record 2 holds the base-30 values 31 and 32, not the pending 60.
  loop.map.send(OPTYPE_STATUS);
  std::vector<Bytes> sent;
  for (const SReport& r : loop.takeReports()) sent.push_back(r.payload);
  EXPECT_EQ(sent, (std::vector<Bytes>{header(1, 0), cat(header(0, 0), cat(rec(2, {31, 32}),
                                                                          rec(0xFFFF, {0, 0})))}));
}

TEST_F(MapTest, DeletionReportsGoOutWithTheNextSendOfAnyKindOnePerTagInOrder) {
  twoLines();
  loop.map.insertInternal({3, 4}, 0);
  loop.map.send(OPTYPE_STATUS);
  loop.takeReports();
  // Two sessions completed before one send; 9 was never there and is not
  // reported.
  loop.map.deleteInternal({2, 9, 1});
  loop.map.deleteInternal({4});
  // While the reports wait, sendCompleteStatus returns false; a send of Error returns true and the
  // reports go out with it.
  EXPECT_FALSE(loop.map.sendCompleteStatus());
  EXPECT_TRUE(loop.map.send(OPTYPE_ERROR));
  std::vector<Bytes> sent;
  for (const SReport& r : loop.takeReports()) sent.push_back(r.payload);
  // There is one header(tag, 0) per deleted tag, in deletion order across both sessions, and tag 3
  // is the line left.
  EXPECT_EQ(sent, (std::vector<Bytes>{header(2, 0), header(1, 0), header(4, 0)}));
  EXPECT_EQ(loop.map.getCurrentMapDelSessionSize(), 0u);
  EXPECT_EQ(loop.map.getCurrentSize(), 1);
}

// In this table, answerOp kNone means no message and eventReason -1 means no event. In the
// expected events, posX is the line position and posY the element index: header(2, 3) gives posX 1
// and posY 2. A record Set gives posY -1, a whole-map SetGet gives -1 for both, and an Increment
// gives the tag 2 as posX.
TEST_F(MapTest, PropertyCommandsAreReadOrRefusedWithTheirError) {
  struct Case {
    const char* what;
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;  // kNone: no answer
    Bytes answer;
    int eventReason;  // -1: none
    int32_t posX;
    int32_t posY;
  } cases[] = {
      {"Get of the whole map", OPTYPE_GET, header(0, 0), OPTYPE_STATUS,
       cat(header(0, 0), cat(rec(1, {1, 2}), cat(rec(2, {11, 12}), rec(0xFFFF, {0, 0})))), -1, 0,
       0},
      {"Get of one element", OPTYPE_GET, header(2, 2), OPTYPE_STATUS, cat(header(2, 2), {0, 11}),
       -1, 0, 0},
      {"Get of an unknown tag",
       OPTYPE_GET,
       header(9, 0),
       OPTYPE_ERROR,
       {0x06, 0x01, 0x00, 0x09},
       -1,
       0,
       0},
      {"Get with PosY beyond the record",
       OPTYPE_GET,
       header(2, 3),
       OPTYPE_ERROR,
       {0x06, 0x02, 0x03},
       -1,
       0,
       0},
      {"Get cut short", OPTYPE_GET, {0x00, 0x02}, OPTYPE_ERROR, {0x05}, -1, 0, 0},
      {"Set of one element",
       OPTYPE_SET,
       cat(header(2, 3), {0x00, 0x05}),
       kNone,
       {},
       Reason::REASON_SET,
       1,
       2},
      {"Set of an element of an unknown tag",
       OPTYPE_SET,
       cat(header(9, 2), {0, 5}),
       OPTYPE_ERROR,
       {0x07, 0x01, 0x00, 0x09},
       -1,
       0,
       0},
      {"Set with PosY beyond the record",
       OPTYPE_SET,
       cat(header(2, 4), {0, 5}),
       OPTYPE_ERROR,
       {0x06, 0x02},
       -1,
       0,
       0},
      {"Set of a value out of range",
       OPTYPE_SET,
       cat(header(2, 2), {0x27, 0x10}),
       OPTYPE_ERROR,
       {0x06, 0x03, 0x27, 0x10},
       -1,
       0,
       0},
      {"Set of an element cut short",
       OPTYPE_SET,
       cat(header(2, 2), {0x27}),
       OPTYPE_ERROR,
       {0x05},
       -1,
       0,
       0},
      {"Set of an element with bytes left over",
       OPTYPE_SET,
       cat(header(2, 2), {0, 1, 2}),
       OPTYPE_ERROR,
       {0x05},
       -1,
       0,
       0},
      {"Set changing a record's tag element",
       OPTYPE_SET,
       cat(header(2, 1), {0, 3}),
       OPTYPE_ERROR,
       {0x06, 0x03, 0x00, 0x03},
       -1,
       0,
       0},
      {"Set of one record",
       OPTYPE_SET,
       cat(header(2, 0), rec(2, {5, 6})),
       kNone,
       {},
       Reason::REASON_SET,
       1,
       -1},
      {"Set of a record with an unknown tag",
       OPTYPE_SET,
       cat(header(2, 0), rec(8, {5, 6})),
       OPTYPE_ERROR,
       {0x07, 0x03, 0x00, 0x08},
       -1,
       0,
       0},
      {"Set of the whole map",
       OPTYPE_SETGET,
       cat(header(0, 0), cat(rec(1, {5, 6}), rec(2, {7, 8}))),
       kNone,
       {},
       Reason::REASON_SETGET,
       -1,
       -1},
      {"Set of the whole map naming an unknown tag",
       OPTYPE_SET,
       cat(header(0, 0), cat(rec(1, {5, 6}), rec(8, {7, 8}))),
       OPTYPE_ERROR,
       {0x07, 0x06, 0x00, 0x08},
       -1,
       0,
       0},
      {"Set of the whole map with a value out of range",
       OPTYPE_SET,
       cat(header(0, 0), cat(rec(1, {5, 6}), rec(2, {7, 0x2710}))),
       OPTYPE_ERROR,
       {0x06, 0x08, 0x27, 0x10},
       -1,
       0,
       0},
      {"Set of the whole map cut inside a tag",
       OPTYPE_SET,
       cat(header(0, 0), cat(rec(1, {5, 6}), {0x00})),
       OPTYPE_ERROR,
       {0x05},
       -1,
       0,
       0},
      {"Set with PosY but no tag names nothing",
       OPTYPE_SET,
       cat(header(0, 2), {0, 5}),
       kNone,
       {},
       -1,
       0,
       0},
      {"Set without an address", OPTYPE_SET, {0x00}, OPTYPE_ERROR, {0x05}, -1, 0, 0},
      {"Increment carries the tag itself",
       OPTYPE_INCREMENT,
       cat(header(2, 2), {0x03}),
       kNone,
       {},
       Reason::REASON_INCREMENT,
       2,
       1},
      {"Decrement cut short", OPTYPE_DECREMENT, {0x00, 0x02}, OPTYPE_ERROR, {0x05}, -1, 0, 0},
      {"Increment of an unknown tag",
       OPTYPE_INCREMENT,
       cat(header(9, 2), {0x03}),
       OPTYPE_ERROR,
       {0x07, 0x01, 0x00, 0x09},
       -1,
       0,
       0},
      {"Decrement of an unknown tag",
       OPTYPE_DECREMENT,
       cat(header(9, 1), {0x03}),
       OPTYPE_ERROR,
       {0x07, 0x01, 0x00, 0x09},
       -1,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapLoop fresh;
    fresh.map.insertInternal({1}, 0);
    fresh.map.insertInternal({2}, 10);
    fresh.map.send(OPTYPE_STATUS);
    fresh.takeReports();
    fresh.takeFBlockEvents();
    auto sent = fresh.command(kMapFktID, c.op, c.payload);
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
    }
    auto events = fresh.takeFBlockEvents();
    if (c.eventReason < 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].reason, c.eventReason);
      EXPECT_EQ(events[0].posX, c.posX);
      EXPECT_EQ(events[0].posY, c.posY);
    }
    // No command in the table adds or removes a line.
    EXPECT_EQ(fresh.map.getCurrentSize(), 2);
  }
}

TEST_F(MapTest, ExternalInsertAnswersWithTheTagsInRecordOrderAndPublishesOnRequest) {
  twoLines();
  Bytes body;
  be16(body, kMapFktID);
  be16(body, 2);
  body = cat(body, cat(rec(0xFFFF, {30, 31}), rec(1, {40, 41})));
  // There is no answer yet; the application decides through the MAP_INS event.
  EXPECT_TRUE(methodCall(CZvFunctionMapIns::kFunctionID, 0x0042, body).empty());
  auto events = loop.takeFBlockEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_MAP_INS);
  EXPECT_EQ(events[0].quantity, 2);
  const uint64_t session = events[0].session;
  // The request as the method read it; nothing is set for the answer yet.
  const CZvFunctionMapIns& ins = loop.device->ins;
  EXPECT_EQ(ins.getFktID(session), kMapFktID);
  EXPECT_TRUE(ins.isFktIDUpToDate(session) && ins.isQuantityUpToDate(session) &&
              ins.isInsertDataUpToDate(session));
  EXPECT_FALSE(ins.isCacheFktIDInitialized(session) || ins.isCacheTagListInitialized(session));
  // A session number that was never handed out reports nothing as up to date.
  EXPECT_FALSE(ins.isFktIDUpToDate(session + 1));
  // The application looks at the data before it decides.
  ASSERT_NE(loop.map.getParamSession(session, 1, 2), nullptr);
  // Record 1, element 2 of the request holds 41.
  EXPECT_EQ(loop.map.getParamSession(session, 1, 2)->getValueUINT16(), 41);
  uint16_t ignoredTag = 0;
  EXPECT_EQ(loop.map.getParamSessionInside(session, 0, 1, ignoredTag), nullptr);

  // Accepting sends the ResultAck at once.
  ASSERT_TRUE(loop.map.finishInsertSession(session, true));
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fktID, CZvFunctionMapIns::kFunctionID);
  EXPECT_EQ(sent[0].opType, OPTYPE_RESULTACK);
  Bytes expected;
  be16(expected, 0x0042);
  be16(expected, kMapFktID);
  be16(expected, 2);
  be16(expected, 3);  // the map's choice: 1 and 2 are taken
  be16(expected, 1);  // replaced
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(loop.map.value(1, 1), 40);
  EXPECT_EQ(loop.device->ins.getSessionCount(), 0u);
  // With the session closed, a complete Status is allowed again.
  EXPECT_TRUE(loop.map.sendCompleteStatus());
  ASSERT_EQ(loop.takeReports().size(), 1u);
}

TEST_F(MapTest, CancelledExternalSessionsGetThePendingErrorOrError20) {
  twoLines();
  Bytes body;
  // The request deletes tag 2 from the map, with quantity 1.
  be16(body, kMapFktID);
  be16(body, 1);
  be16(body, 2);
  methodCall(CZvFunctionMapDel::kFunctionID, 0x0007, body);
  auto events = loop.takeFBlockEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_MAP_DEL);
  // Refused with no error code set, the ErrorAck holds the sender handle 0x0007 followed by 0x20.
  ASSERT_TRUE(loop.map.finishDeleteSession(events[0].session, false));
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x07, 0x20}));

  methodCall(CZvFunctionMapDel::kFunctionID, 0x0008, body);
  events = loop.takeFBlockEvents();
  ASSERT_EQ(events.size(), 1u);
  // A code set before the refusal replaces 0x20, and the refusal clears it again.
  loop.map.setErrorCode(ERROR_BUSY);
  ASSERT_TRUE(loop.map.finishDeleteSession(events[0].session, false));
  sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x08, ERROR_BUSY}));
  EXPECT_FALSE(loop.map.isErrorSet());
  // Neither refusal deleted anything.
  EXPECT_EQ(loop.map.getCurrentSize(), 2);
  EXPECT_EQ(loop.device->del.getSessionCount(), 0u);
}

TEST_F(MapTest, BadMethodRequestsAreAnsweredAndLeaveNoSessionBehind) {
  // Builds the body that follows the sender handle: function ID, quantity, then the rest.
  auto body = [](uint16_t fktID, uint16_t quantity, const Bytes& rest) {
    Bytes b;
    be16(b, fktID);
    be16(b, quantity);
    return cat(b, rest);
  };
  Bytes tooMuch;
  // 34 records of 6 bytes each.
  for (int i = 0; i < 34; ++i) tooMuch = cat(tooMuch, rec(0xFFFF, {1, 2}));  // 204 bytes
  struct Case {
    const char* what;
    uint16_t method;
    Bytes payload;  // after the sender handle
    uint8_t answerOp;
    Bytes answer;  // after the sender handle
    // Every case must leave both lines in place; the "no quantity" case sends a single byte, short
    // of a whole function ID.
    uint16_t linesAfter;
  } cases[] = {
      {"insert into an unknown map",
       CZvFunctionMapIns::kFunctionID,
       body(0x301, 1, rec(0xFFFF, {1, 2})),
       OPTYPE_ERRORACK,
       {0x06, 0x02, 0x03, 0x01},
       2},
      {"delete from an unknown map",
       CZvFunctionMapDel::kFunctionID,
       body(0x301, 1, {0, 1}),
       OPTYPE_ERRORACK,
       {0x06, 0x02, 0x03, 0x01},
       2},
      {"insert data cut inside a record",
       CZvFunctionMapIns::kFunctionID,
       body(kMapFktID, 1, {0xFF, 0xFF, 0x00}),
       OPTYPE_ERRORACK,
       {0x06, 0x02, 0x03, 0x00},
       2},
      {"insert data with a value out of range",
       CZvFunctionMapIns::kFunctionID,
       body(kMapFktID, 1, rec(0xFFFF, {1, 0x2710})),
       OPTYPE_ERRORACK,
       {0x06, 0x02, 0x03, 0x00},
       2},
      {"insert of a record under tag 0",
       CZvFunctionMapIns::kFunctionID,
       body(kMapFktID, 1, rec(0, {1, 2})),
       OPTYPE_ERRORACK,
       {0x06, 0x02, 0x03, 0x00},
       2},
      {"insert data beyond 200 bytes",
       CZvFunctionMapIns::kFunctionID,
       body(kMapFktID, 34, tooMuch),
       OPTYPE_ERRORACK,
       {0x05},
       2},
      {"a function ID beyond 12 bits",
       CZvFunctionMapDel::kFunctionID,
       body(0x1300, 0, {}),
       OPTYPE_ERRORACK,
       {0x06, 0x01, 0x13, 0x00},
       2},
      {"no quantity", CZvFunctionMapDel::kFunctionID, {0x03}, OPTYPE_ERRORACK, {0x05}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapLoop fresh;
    fresh.map.insertInternal({1, 2});
    fresh.map.send(OPTYPE_STATUS);
    fresh.takeReports();
    // Sender handle 0x0009, which each answer must echo before its own bytes.
    Bytes payload{0x00, 0x09};
    auto sent = fresh.command(c.method, OPTYPE_STARTRESULTACK, cat(payload, c.payload));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, c.answerOp);
    EXPECT_EQ(sent[0].payload, cat(payload, c.answer));
    // A refused request raises no event and leaves no session in the methods or in the map.
    EXPECT_TRUE(fresh.takeFBlockEvents().empty());
    EXPECT_EQ(fresh.device->ins.getSessionCount() + fresh.device->del.getSessionCount(), 0u);
    EXPECT_EQ(fresh.map.getCurrentMapInsSessionSize() + fresh.map.getCurrentMapDelSessionSize(),
              0u);
    EXPECT_EQ(fresh.map.getCurrentSize(), c.linesAfter);
  }
}

TEST_F(MapTest, ADeleteOfUnknownTagsSucceedsAndListsOnlyWhatWasDeleted) {
  twoLines();
  Bytes body;
  be16(body, kMapFktID);
  be16(body, 3);
  // Tag 9 is unknown and 0 is not a line tag; only 2 names a line.
  for (uint16_t tag : {9, 2, 0}) be16(body, tag);
  methodCall(CZvFunctionMapDel::kFunctionID, 0x0005, body);
  auto events = loop.takeFBlockEvents();
  ASSERT_EQ(events.size(), 1u);
  // The delete is accepted even though two of its tags matched nothing.
  ASSERT_TRUE(loop.map.finishDeleteSession(events[0].session, true));
  auto sent = loop.takeReports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_RESULTACK);
  Bytes expected{0x00, 0x05};
  be16(expected, kMapFktID);
  be16(expected, 3);
  be16(expected, 2);
  EXPECT_EQ(sent[0].payload, expected);
  EXPECT_EQ(loop.map.getCurrentSize(), 1);
}

TEST_F(MapTest, AFullMapRefusesFurtherTagsInsteadOfReusingTheReservedOnes) {
  // Every usable tag but one is in use.
  std::vector<uint16_t> tags;
  // Tags 2 through 0xFFFE, which makes 65533 lines.
  for (uint32_t t = 2; t < 0xFFFF; ++t) tags.push_back(static_cast<uint16_t>(t));
  loop.map.insertInternal(tags);
  // With last tag 0 the search starts at 1, the only usable tag left.
  loop.map.setLastTag(0);
  EXPECT_EQ(loop.map.calculateTagValue(), 1);
  loop.map.insertInternal({1});
  // Once 1 is taken, every tag except the reserved 0 and 0xFFFF is in use.
  EXPECT_EQ(loop.map.calculateTagValue(), CZvFunctionPropMap::kNoFreeTag);
  // A line that asks the map to choose gets no tag when none is free.
  const uint64_t session = loop.map.insertInternal({0xFFFF});
  EXPECT_TRUE(loop.map.getInsSession(session)->mTags.empty());
  // Neither reserved tag became a line.
  EXPECT_EQ(loop.map.findTag(0), -1);
  EXPECT_EQ(loop.map.findTag(0xFFFF), -1);
}

}  // namespace
