// Mother arrays and their windows on the FBlock side: the window pool,
// the Status a window shows, moving and searching, Set and Get through a
// window, net-off, and the errors of bad requests.
#include <gtest/gtest.h>

#include "fbkit/collections/tests/mother_array_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace motherarraytest;
using namespace ZvMOSTTypes;

// The first ID in the window pool, so the first window created in each loop gets it. It is also
// the ID every window Status below is looked for under.
constexpr uint16_t kWindow = kFirstWindowFktID;

// Big-endian, as every 16-bit field travels here: u16(0x0A00) gives {0x0A, 0x00}.
Bytes u16(uint16_t v) {
  Bytes b;
  be16(b, v);
  return b;
}
// Method answers start with the request's sender handle, so an expected ResultAck or ErrorAck
// payload is kSenderHandle (bytes 0x12, 0x34) followed by its own bytes.
Bytes handleThen(Bytes rest) { return cat(u16(kSenderHandle), rest); }
// Tag, PosY, ArraySize, WindowStart of a window Status.
Bytes statusHeader(uint16_t tag, uint8_t posY, uint16_t size, uint16_t start) {
  // Seven bytes in all: tag at 0..1, PosY at 2, ArraySize at 3..4 and WindowStart at 5..6.
  // windowStartOf reads the start from those last two bytes.
  Bytes b = u16(tag);
  b.push_back(posY);
  return cat(cat(b, u16(size)), u16(start));
}
// The end line is a record with ZvDynArray::kTagEndLine as its tag, value 0 and an empty name. It
// counts in ArraySize: three records plus it make an ArraySize of 4.
Bytes endLine() { return rec(ZvDynArray::kTagEndLine, 0, ""); }
// The window Status that opened the window, as its WindowStart.
uint16_t windowStartOf(const std::vector<SReport>& sent) {
  for (const SReport& r : sent) {
    // Only a Status of the window function with at least a full header counts. ResultAcks and
    // ErrorAcks in the same batch are skipped, and the first such Status wins.
    if (r.fktID == kWindow && r.opType == OPTYPE_STATUS && r.payload.size() >= 7) {
      // For a header built as statusHeader(0, 0, 11, 8), bytes 5 and 6 are 0x00 and 0x08, giving a
      // start of 8.
      return static_cast<uint16_t>(r.payload[5] << 8 | r.payload[6]);
    }
  }
  // 0xFFFF stands for "no window Status was sent". It differs from every start the tests expect.
  return 0xFFFF;
}

TEST(MotherArrayWindows, PoolOfOneServesOneWindowAtATimeAndReusesTheFreedID) {
  // Three records and a pool of one window ID, so a second window cannot exist while the first
  // lives.
  WindowLoop loop(3, 1);
  auto first = loop.create(1, 2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].opType, OPTYPE_RESULTACK);
  EXPECT_EQ(first[0].payload, handleThen(u16(kWindow)));
  EXPECT_EQ(first[1].fktID, kWindow);
  EXPECT_EQ(first[1].target, kNodeA);
  // Tag 0 and PosY 0 in the header, ArraySize 4 (three records and the end line) and start 0. Only
  // the two lines the window size asks for follow.
  EXPECT_EQ(first[1].payload,
            cat(statusHeader(0, 0, 4, 0), cat(rec(1, 10, "n1"), rec(2, 20, "n2"))));
  EXPECT_EQ(loop.device->getMotherArray4ArrayWindow(kWindow), &loop.list);

  // The only ID is taken, so node B's request fails with a function-specific error, and no window
  // Status is sent.
  auto second = loop.create(1, 2, kNodeB);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].opType, OPTYPE_ERRORACK);
  EXPECT_EQ(second[0].payload, handleThen({ERROR_FUNCTION_SPECIFIC}));

  // The destroy body is just the window's ID after the sender handle.
  auto destroyed = loop.method(ZvArrayWindow::kFktIDDestroy, u16(kWindow));
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].opType, OPTYPE_RESULTACK);
  // Destroying both unregisters the window function and drops its link to the mother. That link is
  // what lets the ID go back to the pool.
  EXPECT_EQ(loop.device->getFunction(kWindow), nullptr);
  EXPECT_EQ(loop.device->getMotherArray4ArrayWindow(kWindow), nullptr);

  // The freed ID is reused for a new creator. The Status now goes to node B, the creator, not to
  // node A.
  auto again = loop.create(2, 1, kNodeB);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].payload, handleThen(u16(kWindow)));
  EXPECT_EQ(again[1].target, kNodeB);
}

TEST(MotherArrayWindows, WindowLargerThanTheArrayShowsEveryLineAndCannotMoveForward) {
  WindowLoop loop(2);  // two records and the end line
  // Size 5 over three lines: all lines, the end line included, are shown.
  auto created = loop.create(1, 5);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].payload,
            cat(statusHeader(0, 0, 3, 0), cat(cat(rec(1, 10, "n1"), rec(2, 20, "n2")), endLine())));
  Bytes body = u16(kWindow);
  body.push_back(ZvArrayWindow::kMoveForward);
  // Move body: window ID, moving mode, number of lines, then tag. Mode 1 ("forward") ignores the
  // tag here.
  body = cat(cat(body, u16(1)), u16(0));
  auto moved = loop.method(ZvArrayWindow::kFktIDMove, body);
  // A forward move that would leave the window past the last line is clamped. With 3 lines and a
  // window of 5, the only possible start is 0.
  EXPECT_EQ(windowStartOf(moved), 0);
}

TEST(MotherArrayWindows, MovingModesPlaceTheStartAsTheirRulesSay) {
  // Ten records and the end line (11 lines); a window of 3 starting at tag 5
  // (index 4).
  struct Case {
    const char* what;
    uint8_t mode;
    uint16_t number;
    uint16_t tag;
    // A 0-based line index, not a tag: tag t sits at index t-1.
    uint16_t expectedStart;
  } cases[] = {
      {"to the first line", ZvArrayWindow::kMoveToFirst, 0, 0, 0},
      {"to the last full window", ZvArrayWindow::kMoveToLast, 0, 0, 8},
      {"back by 2", ZvArrayWindow::kMoveBack, 2, 0, 2},
      {"back beyond the top stops at 0", ZvArrayWindow::kMoveBack, 9, 0, 0},
      {"forward by 2", ZvArrayWindow::kMoveForward, 2, 0, 6},
      {"forward beyond the end stops at the last full window", ZvArrayWindow::kMoveForward, 100, 0,
       8},
      {"to a tag where the window fits", ZvArrayWindow::kMoveToTag, 0, 7, 6},
      {"to a tag too near the end: the last full window", ZvArrayWindow::kMoveToTag, 0, 10, 8},
      {"to an unknown tag: stays", ZvArrayWindow::kMoveToTag, 0, 0x7777, 4},
      {"mode 5 moves nothing", ZvArrayWindow::kLastMovingMode, 3, 0, 4},
  };
  // Each case gets a fresh loop, so every move starts from index 4. For example, the last full
  // window is 11 lines minus 3 = index 8. Forward by 2 gives 4+2 = 6, and tag 7 is index 6. Tag 10
  // is index 9, but 9+3 > 11, so it falls back to 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowLoop loop(10);
    loop.create(5, 3);
    Bytes body = u16(kWindow);
    body.push_back(c.mode);
    body = cat(cat(body, u16(c.number)), u16(c.tag));
    auto moved = loop.method(ZvArrayWindow::kFktIDMove, body);
    ASSERT_FALSE(moved.empty());
    // Every case is acknowledged, including the unknown tag and mode 5, which leave the start at
    // 4. The window Status follows the ResultAck, which is why windowStartOf searches the batch.
    EXPECT_EQ(moved[0].opType, OPTYPE_RESULTACK);
    EXPECT_EQ(windowStartOf(moved), c.expectedStart);
  }
}

TEST(MotherArrayWindows, MoveWithStartAckMovesWithoutResult) {
  WindowLoop loop(10);
  loop.create(5, 3);
  Bytes body = u16(kWindow);
  body.push_back(ZvArrayWindow::kMoveToFirst);
  body = cat(cat(body, u16(0)), u16(0));
  // With StartAck the move sends only the window's Status, with no ResultAck. No move session may
  // stay open afterwards.
  auto moved = loop.method(ZvArrayWindow::kFktIDMove, body, kNodeA, OPTYPE_STARTACK);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].opType, OPTYPE_STATUS);
  EXPECT_EQ(windowStartOf(moved), 0);
  EXPECT_EQ(loop.device->move.getSessionCount(), 0u);
}

TEST(MotherArrayWindows, SearchLooksAfterTheStartThenWrapsAndNeverAtTheStartItself) {
  struct Case {
    const char* what;
    uint8_t posY;
    const char* text;
    bool found;
    uint16_t expectedStart;
  } cases[] = {
      {"a line after the start", 3, "n7", true, 6},
      {"a line before the start, after wrapping", 3, "n2", true, 1},
      {"only the start line matches", 3, "n5", false, 4},
      {"nothing matches", 3, "zz", false, 4},
      {"PosY 0 names no element", 0, "n7", false, 4},
      {"PosY beyond the record", kElements + 1, "n7", false, 4},
  };
  // The window starts at tag 5 (index 4). The search begins at index 5 and runs to the end: "n7"
  // is at index 6. It then wraps to the top: "n2" is at index 1. Index 4 itself is never checked,
  // so "n5" counts as not found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowLoop loop(10);
    loop.create(5, 3);
    Bytes body = u16(kWindow);
    // PosY picks which element of each record is compared. Only 1..kElements name an element, so 0
    // and kElements+1 always fail.
    body.push_back(c.posY);
    auto sent = loop.method(ZvArrayWindow::kFktIDSearch, cat(body, nameBytes(c.text)));
    ASSERT_FALSE(sent.empty());
    if (c.found) {
      // A hit sends the window's new Status first and then the ResultAck.
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(windowStartOf(sent), c.expectedStart);
      EXPECT_EQ(sent[1].opType, OPTYPE_RESULTACK);
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
      // Byte 2 is the error code, after the two bytes of sender handle.
      EXPECT_EQ(sent[0].payload[2], ERROR_PARAMETER_NOT_AVAILABLE);
      // The window's starting tag, mapped back to its index, shows that a failed search moved
      // nothing: tag 5 is still index 4.
      EXPECT_EQ(loop.list.findTag(loop.list.getSession(kWindow)->mStartingTag), c.expectedStart);
    }
  }
}

TEST(MotherArrayWindows, SetAndGetThroughAWindow) {
  // What a controller set is the element's received value; the value the
  // application sends (30 for tag 3) stays until the application takes it.
  constexpr uint16_t kNothingReceived = 0;
  // Tag 3, PosY 2, then a 16-bit value. PosY 1 is the tag element itself, and PosY 0 with tag 0
  // addresses the whole window.
  const Bytes elementOf3 = cat(cat(u16(3), {2}), u16(77));
  struct Case {
    const char* what;
    uint8_t opType;
    Bytes payload;
    Bytes expectedReport;  // to the window's creator; empty: nothing
    uint8_t expectedReportOpType;
    uint16_t expectedValueOf3;
  } cases[] = {
      {"Set of one element", OPTYPE_SET, elementOf3, {}, 0, 77},
      {"Set of one record", OPTYPE_SET, cat(cat(u16(3), {0}), rec(3, 55, "x")), {}, 0, 55},
      {"Set of the window",
       OPTYPE_SET,
       cat(cat(u16(0), {0}), cat(cat(rec(2, 1, "a"), rec(3, 2, "b")), rec(4, 3, "c"))),
       {},
       0,
       2},
      {"Set of the window whose second record is not the window's second line", OPTYPE_SET,
       cat(cat(u16(0), {0}), cat(rec(2, 1, "a"), rec(4, 2, "b"))),
       cat({ERROR_PARAMETER_NOT_AVAILABLE, ZvDynArray::kPositionFirstData + kElements}, u16(4)),
       OPTYPE_ERROR, kNothingReceived},
      {"Set of an element beyond the record",
       OPTYPE_SET,
       cat(cat(u16(3), {kElements + 1}), u16(1)),
       {ERROR_PARAMETER_WRONG, ZvArrayWindow::kInfoPosY},
       OPTYPE_ERROR,
       kNothingReceived},
      {"Set of an element outside the window", OPTYPE_SET, cat(cat(u16(9), {2}), u16(1)),
       cat({ERROR_PARAMETER_NOT_AVAILABLE, ZvArrayWindow::kInfoWindowTag}, u16(9)), OPTYPE_ERROR,
       kNothingReceived},
      {"Set with bytes left over",
       OPTYPE_SET,
       cat(elementOf3, {0}),
       {ERROR_INVALID_LENGTH},
       OPTYPE_ERROR,
       kNothingReceived},
      // Data that does not validate: its payload position and bytes, 0x05 when cut short.
      {"Set with a value out of range", OPTYPE_SET, cat(cat(u16(3), {2}), u16(kMaxValue + 1)),
       cat({ERROR_PARAMETER_WRONG, ZvDynArray::kPositionFirstData}, u16(kMaxValue + 1)),
       OPTYPE_ERROR, kNothingReceived},
      {"Set of a record with a value out of range", OPTYPE_SET,
       cat(cat(u16(3), {0}), rec(3, kMaxValue + 1, "x")),
       cat({ERROR_PARAMETER_WRONG, ZvDynArray::kPositionFirstData + 1}, u16(kMaxValue + 1)),
       OPTYPE_ERROR, kNothingReceived},
      {"Set of the window whose second record has a value out of range", OPTYPE_SET,
       cat(cat(u16(0), {0}), cat(cat(rec(2, 1, "a"), rec(3, kMaxValue + 1, "b")), rec(4, 3, "c"))),
       cat({ERROR_PARAMETER_WRONG, ZvDynArray::kPositionFirstData + kElements + 1},
           u16(kMaxValue + 1)),
       OPTYPE_ERROR, kNothingReceived},
      {"Set of an element cut short",
       OPTYPE_SET,
       cat(cat(u16(3), {2}), {0x00}),
       {ERROR_INVALID_LENGTH},
       OPTYPE_ERROR,
       kNothingReceived},
      // The tag element is the line's key.
      {"Set of the tag element to another tag", OPTYPE_SET, cat(cat(u16(3), {1}), u16(7)),
       cat({ERROR_PARAMETER_WRONG, ZvDynArray::kPositionFirstData}, u16(7)), OPTYPE_ERROR,
       kNothingReceived},
      {"Set of the tag element repeating it",
       OPTYPE_SET,
       cat(cat(u16(3), {1}), u16(3)),
       {},
       0,
       kNothingReceived},
      {"Set cut inside the address",
       OPTYPE_SET,
       {0x00},
       {ERROR_INVALID_LENGTH},
       OPTYPE_ERROR,
       kNothingReceived},
      {"Get of an element", OPTYPE_GET, cat(u16(3), {2}), cat(statusHeader(3, 2, 11, 1), u16(30)),
       OPTYPE_STATUS, kNothingReceived},
      {"Get of a tag outside the window", OPTYPE_GET, cat(u16(9), {0}),
       cat({ERROR_PARAMETER_WRONG, ZvArrayWindow::kInfoWindowTag}, u16(9)), OPTYPE_ERROR,
       kNothingReceived},
      {"Get of the tag just past the window", OPTYPE_GET, cat(u16(5), {0}),
       cat({ERROR_PARAMETER_WRONG, ZvArrayWindow::kInfoWindowTag}, u16(5)), OPTYPE_ERROR,
       kNothingReceived},
      {"Set of an element just past the window", OPTYPE_SET, cat(cat(u16(5), {2}), u16(1)),
       cat({ERROR_PARAMETER_NOT_AVAILABLE, ZvArrayWindow::kInfoWindowTag}, u16(5)), OPTYPE_ERROR,
       kNothingReceived},
      {"Get of 2 bytes",
       OPTYPE_GET,
       u16(3),
       {ERROR_INVALID_LENGTH},
       OPTYPE_ERROR,
       kNothingReceived},
      {"Increment is refused",
       OPTYPE_INCREMENT,
       cat(u16(3), {2}),
       {ERROR_OPTYPE_NOT_AVAILABLE, ZvArrayWindow::kInfoIncrement},
       OPTYPE_ERROR,
       kNothingReceived},
  };
  // The window covers index 1..3 (tags 2, 3, 4). Tag 5 is just past it, and tag 9 lies well
  // outside.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowLoop loop(10);
    loop.create(2, 3);  // shows tags 2, 3, 4
    // Drops the events raised while the window was created, so only the command's own event is
    // counted.
    loop.takeEvents();
    // Window Set and Get go through command, not method: they carry no sender handle.
    auto sent = loop.command(kWindow, c.opType, c.payload);
    // An accepted Set is not answered on the bus. The application instead gets one REASON_SET
    // event carrying the routing address of node A, the sender.
    if (c.expectedReport.empty()) {
      EXPECT_TRUE(sent.empty());
      auto events = loop.takeEvents();
      ASSERT_EQ(events.size(), 1u);
      // Among the accepted cases, a full-window Set takes tag 3's value from its second record,
      // rec(3, 2, "b"), which gives 2. Repeating tag 3 in the tag element is accepted but leaves
      // the value unreceived.
      EXPECT_EQ(events[0].reason, CZvDeviceInfoData::REASON_SET);
      EXPECT_EQ(events[0].routingAddress, routingOf(kNodeA));
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].fktID, kWindow);
      EXPECT_EQ(sent[0].opType, c.expectedReportOpType);
      EXPECT_EQ(sent[0].payload, c.expectedReport);
      // A refused request reaches the application as no event at all.
      EXPECT_TRUE(loop.takeEvents().empty());
    }
    // Get reports the value the application sends (30 for tag 3). This check covers only what a
    // Set delivered.
    EXPECT_EQ(loop.list.value(3), c.expectedValueOf3);
  }
}

TEST(MotherArrayWindows, TheMotherItselfRefusesGetSetAndSetGet) {
  WindowLoop loop(3);
  const struct {
    uint8_t opType;
    uint8_t info;
  } cases[] = {{OPTYPE_SET, ZvArrayWindow::kInfoSet},
               {OPTYPE_GET, ZvArrayWindow::kInfoGet},
               {OPTYPE_SETGET, ZvArrayWindow::kInfoSetGet}};
  for (const auto& c : cases) {
    // Tag 1 and PosY 0 addressed straight to the mother function, not through a window.
    auto sent = loop.command(kMotherFktID, c.opType, cat(u16(1), {0}));
    ASSERT_EQ(sent.size(), 1u);
    // Property answers carry no sender handle: just the error code and the op type's info byte.
    EXPECT_EQ(sent[0].payload, Bytes({ERROR_OPTYPE_NOT_AVAILABLE, c.info}));
  }
}

TEST(MotherArrayWindows, NetOffOfOneControllerRemovesOnlyItsWindows) {
  // Five records and three window IDs. Node A's windows take kWindow and kWindow+2, node B's takes
  // kWindow+1, in creation order.
  WindowLoop loop(5, 3);
  loop.create(1, 2, kNodeA);
  loop.create(1, 2, kNodeB);
  loop.create(1, 2, kNodeA);
  ASSERT_EQ(loop.list.sizeArrayWindows(), 3u);
  loop.device->netOff(0, kNodeA, kNodeA);
  // Only node B's window is left, at index 0. The two IDs node A held return to the free list, and
  // their functions are removed.
  ASSERT_EQ(loop.list.sizeArrayWindows(), 1u);
  EXPECT_EQ(loop.list.getArrayWindowRoutingAddress(0), routingOf(kNodeB));
  EXPECT_EQ(loop.list.sizeFreeWindowFktIDs(), 2u);
  EXPECT_EQ(loop.device->getFunction(kWindow), nullptr);
  EXPECT_EQ(loop.device->getFunction(kWindow + 2), nullptr);
  EXPECT_NE(loop.device->getFunction(kWindow + 1), nullptr);
  // The freed IDs serve the next creators.
  auto again = loop.create(1, 2, kNodeA);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].opType, OPTYPE_RESULTACK);
}

TEST(MotherArrayWindows, BadRequestsAreRefusedWithTheirErrors) {
  struct Case {
    const char* what;
    uint16_t fktID;
    Bytes body;
    Bytes expected;  // ErrorAck payload after the sender handle
  } cases[] = {
      {"create on a function that is no mother array", ZvArrayWindow::kFktIDCreate,
       cat(cat(u16(0x401), u16(1)), {2}), cat({ERROR_PARAMETER_WRONG, 0x02}, u16(0x401))},
      {"destroy of an unknown window is answered as done",
       ZvArrayWindow::kFktIDDestroy,
       u16(0xB00),
       {}},
      {"move of an unknown window", ZvArrayWindow::kFktIDMove,
       cat(cat(u16(0xB00), {0}), cat(u16(0), u16(0))),
       cat({ERROR_PARAMETER_NOT_AVAILABLE, 0x02}, u16(0xB00))},
      {"search of an unknown window", ZvArrayWindow::kFktIDSearch,
       cat(cat(u16(0xB00), {1}), nameBytes("a")),
       cat({ERROR_PARAMETER_NOT_AVAILABLE, 0x02}, u16(0xB00))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowLoop loop(3);
    auto sent = loop.method(c.fktID, c.body);
    ASSERT_EQ(sent.size(), 1u);
    if (c.expected.empty()) {
      EXPECT_EQ(sent[0].opType, OPTYPE_RESULTACK);
    } else {
      EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
      EXPECT_EQ(sent[0].payload, handleThen(c.expected));
    }
  }
  // Window sizes outside 1..255 and cut requests never make a window.
  const Bytes rejected[] = {cat(cat(u16(kMotherFktID), u16(1)), {0}),
                            cat(u16(kMotherFktID), u16(1)),
                            u16(kMotherFktID),
                            {}};
  for (const Bytes& body : rejected) {
    WindowLoop loop(3);
    auto sent = loop.method(ZvArrayWindow::kFktIDCreate, body);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
    EXPECT_EQ(loop.list.sizeArrayWindows(), 0u);
  }
  // A request too short to hold a sender handle is answered with the
  // length error under sender handle 0, as every method answers it, rather
  // than left for the requester's time-out.
  // Each method traces it under its own class.
  const struct {
    uint16_t fktID;
    const char* traceScope;
  } kMethods[] = {
      {ZvArrayWindow::kFktIDCreate, "framework_comm_most_CZvFunctionCreateArrayWindow*"},
      {ZvArrayWindow::kFktIDDestroy, "framework_comm_most_CZvFunctionDestroyArrayWindow*"},
      {ZvArrayWindow::kFktIDMove, "framework_comm_most_CZvFunctionMoveArrayWindow*"},
      {ZvArrayWindow::kFktIDSearch, "framework_comm_most_CZvFunctionSearchArrayWindow*"},
      {ZvDynArray::kFktIDDynArrayIns, "framework_comm_most_CZvFunctionDynArrayIns*"},
  };
  // Each case uses a one-byte payload, too short for the two-byte sender handle.
  for (const auto& m : kMethods) {
    SCOPED_TRACE(m.fktID);
    WindowLoop loop(3);
    // Only trace output under this method's own scope is captured, so the check below proves that
    // the method itself logged the short handle.
    CZvTraceCapture capture(m.traceScope);
    auto sent = loop.command(m.fktID, OPTYPE_STARTRESULTACK, {0x01});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
    // Sender handle 0, then the length error.
    EXPECT_EQ(sent[0].payload, cat(u16(0), {ERROR_INVALID_LENGTH}));
    EXPECT_TRUE(capture.containsFragment("senderhandle"));
  }
}

TEST(MotherArrayWindows, ChangedLinesReachOnlyTheWindowsThatShowThem) {
  WindowLoop loop(10);
  // These windows take kWindow for node A's tags 1, 2 and kWindow+1 for node B's tags 6, 7.
  loop.create(1, 2, kNodeA);  // tags 1, 2
  loop.create(6, 2, kNodeB);  // tags 6, 7
  // Element 1 of a record is its value, the same element NamedList::value reads.
  CZvParameterBase* element = loop.list.getParam(7, 1);
  element->setValueUINT16(700);
  loop.list.markModified(element, 7);
  loop.port.sent.clear();
  // The change to tag 7 falls only inside node B's window, so exactly one Status goes out, to node
  // B under kWindow+1.
  loop.list.send(OPTYPE_STATUS);
  ASSERT_EQ(loop.port.sent.size(), 1u);
  EXPECT_EQ(loop.port.sent[0].header.targetAddress, kNodeB);
  EXPECT_EQ(loop.port.sent[0].header.functionID, kWindow + 1);
}

TEST(MotherArrayWindows, AnInsertedRecordIsAnsweredThenShownByTheWindows) {
  WindowLoop loop(3);
  loop.create(1, 5);
  loop.takeEvents();
  // Mother ID, the tag to insert after (1), and the count of records (1), followed by the record
  // itself.
  Bytes body = cat(cat(u16(kMotherFktID), u16(1)), u16(1));  // after tag 1, one record
  auto asked = loop.method(ZvDynArray::kFktIDDynArrayIns, cat(body, rec(9, 90, "n9")));
  // Nothing is answered until the application ends the insert session it receives as a
  // REASON_DYNARRAY_INS event.
  EXPECT_TRUE(asked.empty());
  auto events = loop.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].reason, CZvDeviceInfoData::REASON_DYNARRAY_INS);
  loop.list.finishInsertSession(events[0].session, true);
  loop.port.sent.clear();
  loop.list.send(OPTYPE_STATUS);
  // The insert's ResultAck goes first. The window's Status follows, now with ArraySize 5 and tag 9
  // placed right after tag 1.
  ASSERT_EQ(loop.port.sent.size(), 2u);
  EXPECT_EQ(loop.port.sent[0].header.functionID, ZvDynArray::kFktIDDynArrayIns);
  EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_RESULTACK);
  EXPECT_EQ(loop.port.sent[1].header.functionID, kWindow);
  EXPECT_EQ(bytesOf(loop.port.sent[1].data),
            cat(statusHeader(0, 0, 5, 0), cat(cat(cat(rec(1, 10, "n1"), rec(9, 90, "n9")),
                                                  cat(rec(2, 20, "n2"), rec(3, 30, "n3"))),
                                              endLine())));
}

TEST(MotherArrayWindows, ACanceledInsertChangesNoWindowAndAnInternalOneReachesOnlyTheWindows) {
  WindowLoop loop(3);
  loop.create(1, 5);
  // A listener of the mother itself, which has no Status of its own.
  Bytes listen{NOTIFICATION_SET_FUNCTIONS};
  listen = cat(cat(listen, u16(kNodeB)), u16(kMotherFktID));
  // Node B registers for notification of the mother function itself.
  loop.command(FKTID_NOTIFICATION, OPTYPE_SET, listen, kNodeB);
  loop.takeEvents();

  Bytes body = cat(cat(u16(kMotherFktID), u16(1)), u16(1));
  loop.method(ZvDynArray::kFktIDDynArrayIns, cat(body, rec(9, 90, "n9")));
  auto events = loop.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  // Canceling the session answers the requester with an ErrorAck and leaves the lines as they
  // were, so no window Status follows.
  loop.list.finishInsertSession(events[0].session, false);
  loop.port.sent.clear();
  loop.list.send(OPTYPE_STATUS);
  ASSERT_EQ(loop.port.sent.size(), 1u);  // the refusal, and no window Status
  EXPECT_EQ(loop.port.sent[0].header.functionID, ZvDynArray::kFktIDDynArrayIns);
  EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_ERRORACK);

  const uint64_t internal = loop.list.createInsertSession(0);
  ASSERT_TRUE(loop.list.addLineToInsert(internal, 50));
  ASSERT_TRUE(loop.list.finishInsertSession(internal, true));
  loop.port.sent.clear();
  loop.list.send(OPTYPE_STATUS);
  // An insert finished through createInsertSession(0) has no requester to answer. Only the
  // window's Status goes out, and the mother's listener gets nothing.
  ASSERT_EQ(loop.port.sent.size(), 1u);
  EXPECT_EQ(loop.port.sent[0].header.functionID, kWindow);
  EXPECT_EQ(loop.port.sent[0].header.opType, OPTYPE_STATUS);
  // After send, no completion is left waiting.
  EXPECT_FALSE(loop.list.isCompletionPending());
}

}  // namespace
