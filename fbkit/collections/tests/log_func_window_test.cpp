// The controller's mother array shadow, its window shadows and the window
// method shadows, talking to an FBlock-side mother array.
#include <gtest/gtest.h>

#include <string>

#include "fbkit/client/most_config.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/collections/tests/log_func_window_test_support.h"

namespace windowtest {
namespace {

using R = CZvLogDevInfoData;
using motherarraytest::cat;
using motherarraytest::rec;

// Tests the controller's shadow of a mother array, the window shadows it creates and the Create,
// Destroy, Move and Search method shadows. WindowWorld links them to an FBlock-side list:
// createView and the relay step carry requests and answers between the two sides. deliver injects
// an answer directly when a test needs to answer for the FBlock. Each view is tied to the sender
// handle of its Create request and to a window function ID. The window is entered in the device so
// that its Status finds it. Events reach the test through w.events and are read with take(), which
// empties the queue.
constexpr uint8_t kStartResultAck = ZvMOSTTypes::OPTYPE_STARTRESULTACK;
constexpr uint8_t kStartAck = ZvMOSTTypes::OPTYPE_STARTACK;
constexpr uint8_t kStatus = ZvMOSTTypes::OPTYPE_STATUS;
constexpr uint8_t kResultAck = ZvMOSTTypes::OPTYPE_RESULTACK;
constexpr uint8_t kErrorAck = ZvMOSTTypes::OPTYPE_ERRORACK;
// In every case here, the window's tag list ends in E, whether or not the Status carried an end
// line.
constexpr uint16_t E = ZvDynArray::kTagEndLine;
constexpr uint8_t kNamePosY = 3;  // PosY of element 2, the name
// More rounds than any retry configuration grants.
constexpr int kMaxRetryRounds = 20;

// Big-endian, for example u16(0x0A05) gives 0A 05.
Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

std::vector<uint32_t> reasons(const std::vector<CZvLogDevInfoData>& events) {
  std::vector<uint32_t> out;
  for (const auto& e : events) out.push_back(e.reason);
  return out;
}

// A missing window reads as an empty list, so a comparison fails rather than dereferencing null.
std::vector<uint16_t> tagsOf(const CZvLogFuncPropArrayWindow* w) {
  return w == nullptr ? std::vector<uint16_t>{} : w->getTags();
}

TEST(LogFuncWindow, CreateMakesAViewWhoseWindowShowsTheRecords) {
  WindowWorld w(10);
  // Asks for a window of four records starting at tag 3, out of ten records.
  const uint16_t view = w.createView(3, 4);
  ASSERT_NE(view, CZvLogFuncPropMotherArray::kNoView);
  const auto events = w.events.take();
  ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ARRAYWINDOW_CREATE});
  // The view ID equals the sender handle of the Create that made it.
  EXPECT_EQ(events[0].senderHandle, view);
  EXPECT_EQ(w.mother.getViews(), std::vector<uint16_t>{view});
  EXPECT_EQ(w.mother.getViewFuncID(view), kFirstWindowFktID);
  EXPECT_EQ(w.mother.getViewSize(view), 4);
  EXPECT_EQ(w.mother.getViewTag(view), 3);
  // The window is entered in the device so that its Status reaches it.
  NamedWindow* window = w.window(view);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(w.logDev.findFunction(kFirstWindowFktID), window);
  EXPECT_EQ(window->getMotherArray(), &w.mother);
  EXPECT_EQ(tagsOf(window), (std::vector<uint16_t>{3, 4, 5, 6, E}));
  EXPECT_EQ(window->value(5), 50);
  EXPECT_EQ(window->getArraySize(), 11);  // the end line counts
  // WindowStart counts from zero: tag 1 is at 0, so tag 3 gives 2.
  EXPECT_EQ(window->getWindowStart(), 2);
  // The window's function ID leads back to the view's session, which is how answers addressed to
  // that function find their view.
  EXPECT_EQ(w.mother.findSession4FuncID(kFirstWindowFktID), w.mother.getSession(view));
  // The method shadows were made by the device on demand and are done.
  auto* create = dynamic_cast<CZvLogFuncCreateArrayWindow*>(
      w.logDev.findFunction(ZvArrayWindow::kFktIDCreate));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->pendingRequests(), 0u);
  EXPECT_EQ(create->sessionCount(), 0u);
}

TEST(LogFuncWindow, MoveTakesTheWindowWhereTheModeSays) {
  // Every case starts a new world with the window at tags 3 to 6, that is start 2. The n = 11
  // lines are tags 1 to 10 plus the end line.
  struct Case {
    const char* name;
    uint8_t mode;
    uint16_t number;
    uint16_t tag;
    uint8_t opType;
    std::vector<uint16_t> shown;
  };
  // 10 records and the end line: n = 11, windows of 4 from tag 3 on.
  const Case cases[] = {
      {"to first", ZvArrayWindow::kMoveToFirst, 0, 0, kStartResultAck, {1, 2, 3, 4, E}},
      {"forward", ZvArrayWindow::kMoveForward, 2, 0, kStartResultAck, {5, 6, 7, 8, E}},
      {"back past the start", ZvArrayWindow::kMoveBack, 9, 0, kStartResultAck, {1, 2, 3, 4, E}},
      {"to tag", ZvArrayWindow::kMoveToTag, 0, 7, kStartResultAck, {7, 8, 9, 10, E}},
      {"to last, unacknowledged", ZvArrayWindow::kMoveToLast, 0, 0, kStartAck, {8, 9, 10, E}},
      {"unknown mode moves nothing",
       ZvArrayWindow::kLastMovingMode,
       0,
       0,
       kStartResultAck,
       {3, 4, 5, 6, E}},
  };
  // Worked positions: forward 2 from start 2 gives start 4, tags 5 to 8. Back 9 from start 2 stops
  // at start 0. To last gives the last four lines: 8, 9, 10 and E.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowWorld w(10);
    const uint16_t view = w.createView(3, 4);
    w.events.take();
    ASSERT_TRUE(w.mother.moveView(view, c.mode, c.tag, c.number, c.opType));
    w.relay();
    EXPECT_EQ(tagsOf(w.window(view)), c.shown);
    const auto events = w.events.take();
    // A StartAck move still moves the window, but the application hears nothing. An unknown mode
    // leaves the lines as they were, yet still reports the move.
    if (c.opType == kStartResultAck) {
      ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ARRAYWINDOW_MOVE});
      EXPECT_EQ(events[0].senderHandle, view);
    } else {
      EXPECT_TRUE(events.empty());
    }
    auto* move =
        dynamic_cast<CZvLogFuncMoveArrayWindow*>(w.logDev.findFunction(ZvArrayWindow::kFktIDMove));
    ASSERT_NE(move, nullptr);
    // With either op type, the Move shadow keeps no session once the answer has arrived.
    EXPECT_EQ(move->sessionCount(), 0u);
  }
}

TEST(LogFuncWindow, SearchMovesToTheMatchOrReportsTheMiss) {
  WindowWorld w(10);
  // A window of three from tag 1. The search below looks for the name in element 2, at PosY 3.
  const uint16_t view = w.createView(1, 3);
  w.events.take();
  ASSERT_TRUE(w.mother.searchView(view, kNamePosY, CZvString("n6")));
  w.relay();
  auto events = w.events.take();
  ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ARRAYWINDOW_SEARCH});
  EXPECT_EQ(events[0].senderHandle, view);
  // The window now starts at the matching record, tag 6.
  EXPECT_EQ(tagsOf(w.window(view)), (std::vector<uint16_t>{6, 7, 8, E}));

  // Only the start line matches: that is no match. The retry handling asks
  // again as often as it may, then the miss reaches the application.
  ASSERT_TRUE(w.mother.searchView(view, kNamePosY, CZvString("n6")));
  w.relay();
  events = w.events.take();
  // Each round moves the test clock one not-available timeout ahead so the retry fires. The round
  // limit turns a miss that never arrives into a failed assertion rather than an endless loop.
  for (int retry = 0; events.empty() && retry < kMaxRetryRounds; ++retry) {
    ZvTestClock::advance(CZvMOSTConfig::DEFAULT_PARAM_NOT_AVAILABLE_TIMEOUT);
    w.relay();
    events = w.events.take();
  }
  // After the retries, one plain error carries ERROR_PARAMETER_NOT_AVAILABLE, and the window stays
  // where the first search put it.
  ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ERROR});
  EXPECT_EQ(w.mother.getErrorCode(), ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
  EXPECT_EQ(tagsOf(w.window(view)), (std::vector<uint16_t>{6, 7, 8, E}));
}

TEST(LogFuncWindow, DestroyRemovesTheViewAndItsWindow) {
  // Five records and a single window function ID, which the next view must reuse.
  WindowWorld w(5, 1);
  const uint16_t view = w.createView(1, 2);
  w.events.take();
  ASSERT_TRUE(w.mother.deleteView(view));
  // The view is marked deleting as soon as Destroy is sent, before any answer arrives.
  EXPECT_TRUE(w.mother.getSession(view)->deleting);
  w.relay();
  const auto events = w.events.take();
  ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ARRAYWINDOW_DESTROY});
  EXPECT_EQ(events[0].senderHandle, view);
  EXPECT_TRUE(w.mother.getViews().empty());
  // The Destroy ResultAck also takes the window out of the device, so its function ID is free
  // again.
  EXPECT_EQ(w.logDev.findFunction(kFirstWindowFktID), nullptr);
  // The FBlock's single window function ID serves the next view.
  const uint16_t next = w.createView(2, 2);
  EXPECT_EQ(w.mother.getViewFuncID(next), kFirstWindowFktID);
  EXPECT_EQ(tagsOf(w.window(next)), (std::vector<uint16_t>{2, 3, E}));
}

TEST(LogFuncWindow, RefusedRequestsReachTheApplicationAsErrors) {
  // The one window function ID is taken by the first view, so a second Create must fail on the
  // FBlock side.
  WindowWorld w(5, 1);
  const uint16_t first = w.createView(1, 2);
  w.events.take();
  // The pool is empty: ErrorAck 0x20, no second view.
  const uint16_t second = w.createView(1, 2);
  EXPECT_EQ(reasons(w.events.take()), std::vector<uint32_t>{R::REASON_ERROR});
  EXPECT_EQ(w.mother.getErrorCode(), ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
  EXPECT_EQ(w.mother.getViews(), std::vector<uint16_t>{first});
  EXPECT_EQ(w.mother.getSession(second), nullptr);

  // Unknown views are refused locally.
  const uint16_t unknown = static_cast<uint16_t>(first + 1);
  EXPECT_FALSE(w.mother.deleteView(unknown));
  EXPECT_FALSE(w.mother.moveView(unknown, ZvArrayWindow::kMoveToFirst, 0, 0, kStartResultAck));
  EXPECT_FALSE(w.mother.searchView(unknown, kNamePosY, CZvString("n1")));
  // A window size the protocol cannot carry is not sent.
  EXPECT_EQ(w.mother.addView(1, 0), CZvLogFuncPropMotherArray::kNoView);
  EXPECT_TRUE(w.client.sent.empty());
}

// An ErrorAck to Destroy must not drop the view, because the FBlock may still have the window.
TEST(LogFuncWindow, DestroyErrorAckLeavesTheViewMarkedDeleting) {
  WindowWorld w(5);
  const uint16_t view = w.createView(1, 2);
  w.events.take();
  ASSERT_TRUE(w.mother.deleteView(view));
  // The sender handle of the Destroy just sent, which the ErrorAck below must echo.
  const uint16_t handle = w.lastHandle();
  w.client.sent.clear();  // the FBlock never hears of it
  // The ErrorAck payload is the echoed handle, then the error code.
  w.deliver(ZvArrayWindow::kFktIDDestroy, kErrorAck,
            cat(u16(handle), {ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC}));
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(reasons(w.events.take()), std::vector<uint32_t>{R::REASON_ERROR});
  ASSERT_NE(w.mother.getSession(view), nullptr);
  // The view and its window stay, and the view stays marked deleting.
  EXPECT_TRUE(w.mother.getSession(view)->deleting);
  EXPECT_NE(w.window(view), nullptr);
  // cleanup() passes a view already being deleted by.
  w.mother.cleanup();
  EXPECT_TRUE(w.client.sent.empty());
}

// Tag, PosY, ArraySize, WindowStart: the head of every window Status.
Bytes head(uint16_t tag, uint8_t posY, uint16_t arraySize, uint16_t start) {
  // Seven bytes: two for Tag, one for PosY, two for ArraySize and two for WindowStart.
  return cat(cat(u16(tag), {posY}), cat(u16(arraySize), u16(start)));
}

// Six records and a window of three from tag 2, showing 2, 3, 4 with start 1 and array size 7.
TEST(LogFuncWindow, WindowStatusUpdatesTheShadow) {
  WindowWorld w(6);
  const uint16_t view = w.createView(2, 3);
  NamedWindow* window = w.window(view);
  ASSERT_NE(window, nullptr);
  // Window events are routed into the same queue as the mother's, so take() sees them.
  window->addObserver(&w.events);
  w.events.take();

  // From the FBlock: one changed element of a record the window shows.
  w.list.getParam(3, 1)->setValueUINT16(333);
  // The FBlock sends tag 3 with PosY 2, which is the first value element.
  ASSERT_TRUE(w.list.sendArrayWindowStatus(w.list.getSession(kFirstWindowFktID), 3, 2));
  w.relay();
  EXPECT_EQ(window->value(3), 333);
  auto events = w.events.take();
  ASSERT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_STATUS});
  // posX 1 is tag 3's line in the window (2, 3, 4), and posY 1 comes from wire PosY 2.
  EXPECT_EQ(events[0].posX, 1);
  EXPECT_EQ(events[0].posY, 1);

  // The cases run in order on the same window, so each starts from the lines the previous one
  // left.
  struct Case {
    const char* name;
    Bytes payload;
    std::vector<uint16_t> shown;
    uint16_t start;
  };
  const Case cases[] = {
      {"one record", cat(head(4, 0, 7, 1), rec(4, 44, "x")), {2, 3, 4, E}, 1},
      // A complete window replaces the lines even without the end line.
      {"complete window", cat(head(0, 0, 7, 3), cat(rec(4, 1, "a"), rec(5, 2, "b"))), {4, 5, E}, 3},
      {"complete window at the end",
       cat(head(0, 0, 7, 5), cat(rec(6, 1, "a"), rec(E, 0, ""))),
       {6, E},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.deliver(kFirstWindowFktID, kStatus, c.payload);
    EXPECT_EQ(reasons(w.events.take()), std::vector<uint32_t>{R::REASON_STATUS});
    EXPECT_EQ(tagsOf(window), c.shown);
    EXPECT_EQ(window->getWindowStart(), c.start);
    // Every case carries ArraySize 7, and the shadow takes it over each time.
    EXPECT_EQ(window->getArraySize(), 7);
  }
}

TEST(LogFuncWindow, MalformedWindowStatusIsAnInternalError) {
  struct Case {
    const char* name;
    Bytes payload;
    uint8_t error;
  };
  // "head cut short" is six bytes against head()'s seven. "element missing" has a full head with
  // PosY 2 but no value bytes. "record cut short" carries only a record's tag. Tag 0 is refused as
  // a record inside a window.
  const Case cases[] = {
      {"empty", {}, ZvMOSTTypes::ERROR_INVALID_LENGTH},
      {"head cut short", {0, 3, 2, 0, 7, 0}, ZvMOSTTypes::ERROR_INVALID_LENGTH},
      {"PosY beyond the record", cat(head(3, kElements + 1, 7, 1), u16(1)),
       ZvMOSTTypes::ERROR_PARAMETER_WRONG},
      {"element out of range",
       cat(head(3, 2, 7, 1), u16(static_cast<uint16_t>(motherarraytest::kMaxValue + 1))),
       ZvMOSTTypes::ERROR_PARAMETER_WRONG},
      {"element missing", head(3, 2, 7, 1), ZvMOSTTypes::ERROR_INVALID_LENGTH},
      {"record cut short", cat(head(3, 0, 7, 1), u16(3)), ZvMOSTTypes::ERROR_INVALID_LENGTH},
      {"record of tag 0 in a window", cat(head(0, 0, 7, 1), rec(0, 1, "a")),
       ZvMOSTTypes::ERROR_PARAMETER_WRONG},
  };
  WindowWorld w(6);
  const uint16_t view = w.createView(2, 3);
  NamedWindow* window = w.window(view);
  ASSERT_NE(window, nullptr);
  window->addObserver(&w.events);
  w.events.take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error code is reset first, so the check below reads the code this case raised.
    window->clearErrorSet();
    w.deliver(kFirstWindowFktID, kStatus, c.payload);
    EXPECT_EQ(reasons(w.events.take()), std::vector<uint32_t>{R::REASON_ERROR_INTERNAL});
    EXPECT_EQ(window->getErrorCode(), c.error);
    // No malformed report changes the window's lines.
    EXPECT_EQ(tagsOf(window), (std::vector<uint16_t>{2, 3, 4, E}));
  }
}

// A Create ResultAck must carry a two-byte function ID that fits in 12 bits before a window is
// made.
TEST(LogFuncWindow, CreateResultAckIsCheckedBeforeAWindowIsMade) {
  struct Case {
    const char* name;
    Bytes afterHandle;
    bool made;
  };
  const Case cases[] = {
      {"no function ID", {}, false},
      {"half a function ID", {0x0A}, false},
      {"function ID beyond 12 bits", u16(0xF000), false},
      {"function ID", u16(0x0A05), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowWorld w(3);
    // addView alone only sends the Create, and no relay follows, so the answer below comes from
    // the test.
    const uint16_t view = w.mother.addView(1, 2);
    ASSERT_NE(view, CZvLogFuncPropMotherArray::kNoView);
    w.client.sent.clear();  // answered here instead of by the FBlock
    // The answer echoes the view ID as the sender handle, followed by the case's bytes.
    w.deliver(ZvArrayWindow::kFktIDCreate, kResultAck, cat(u16(view), c.afterHandle));
    const auto events = w.events.take();
    // windowsMade counts the windows the mother made, 0 or 1 here.
    EXPECT_EQ(w.mother.windowsMade, c.made ? 1 : 0);
    if (c.made) {
      EXPECT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ARRAYWINDOW_CREATE});
      EXPECT_EQ(w.mother.getViewFuncID(view), 0x0A05);
    } else {
      EXPECT_EQ(reasons(events), std::vector<uint32_t>{R::REASON_ERROR_INTERNAL});
      EXPECT_EQ(w.mother.getErrorCode(), ZvMOSTTypes::ERROR_PARAMETER_WRONG);
      EXPECT_TRUE(w.mother.getViews().empty());
    }
    // Either way the request is over.
    auto* create = dynamic_cast<CZvLogFuncCreateArrayWindow*>(
        w.logDev.findFunction(ZvArrayWindow::kFktIDCreate));
    ASSERT_NE(create, nullptr);
    // A refused ResultAck still ends the request, so the Create shadow keeps no session.
    EXPECT_EQ(create->sessionCount(), 0u);
  }
}

TEST(LogFuncWindow, AnswersWithoutARequestChangeNothing) {
  WindowWorld w(3);
  const uint16_t view = w.createView(1, 2);
  w.events.take();
  // A handle that no pending request uses.
  const uint16_t stranger = static_cast<uint16_t>(view + 7);
  const std::pair<uint16_t, Bytes> answers[] = {
      {ZvArrayWindow::kFktIDCreate,
       cat(u16(stranger), u16(static_cast<uint16_t>(kFirstWindowFktID + 1)))},
      {ZvArrayWindow::kFktIDDestroy, u16(stranger)},
      {ZvArrayWindow::kFktIDMove, {0x01}},
      {ZvArrayWindow::kFktIDSearch, {}},
  };
  // Both a ResultAck and an ErrorAck are sent for each method, some with payloads too short to
  // parse. None of them may raise an event or touch the view.
  for (const auto& a : answers) {
    w.deliver(a.first, kResultAck, a.second);
    w.deliver(a.first, kErrorAck, a.second);
  }
  EXPECT_TRUE(w.events.take().empty());
  EXPECT_EQ(w.mother.getViews(), std::vector<uint16_t>{view});
  EXPECT_EQ(w.mother.windowsMade, 1);
}

TEST(LogFuncWindow, DisconnectDropsEveryViewWithoutMessages) {
  // Two window function IDs, so both views get a window.
  WindowWorld w(6, 2);
  const uint16_t a = w.createView(1, 2);
  const uint16_t b = w.createView(4, 2);
  ASSERT_NE(w.window(a), nullptr);
  ASSERT_NE(w.window(b), nullptr);
  // An insert through the first window is on its way.
  ASSERT_TRUE(w.window(a)->addTagLine(1, 77));
  ASSERT_TRUE(w.window(a)->sendDynArrayIns());
  // The insert's sender handle, kept to answer it after the disconnect. Clearing the sent list
  // keeps the FBlock from answering first.
  const uint16_t insHandle = w.lastHandle();
  w.client.sent.clear();
  // The device walks its functions while the mother drops its windows.
  w.logDev.disconnected();
  EXPECT_TRUE(w.mother.getViews().empty());
  EXPECT_EQ(w.logDev.findFunction(kFirstWindowFktID), nullptr);
  EXPECT_EQ(w.logDev.findFunction(kFirstWindowFktID + 1), nullptr);
  // Disconnect drops the views without sending any Destroy.
  EXPECT_TRUE(w.client.sent.empty());
  // The insert's answer finds no window to change.
  w.events.take();
  // The late ResultAck matches no live window and raises no event.
  w.deliver(ZvDynArray::kFktIDDynArrayIns, kResultAck, u16(insHandle));
  EXPECT_TRUE(w.events.take().empty());
}

// Answers to a Create whose asking shadow no longer exists.
TEST(LogFuncWindow, AnswersOutliveTheMotherShadow) {
  WindowWorld w(3);
  uint16_t handle = 0;
  {
    // A second mother shadow that lives only in this block, with its own function ID. It sends a
    // Create and is then removed from the device and destroyed.
    NamedMother gone;
    w.logDev.addFunction(&gone);
    gone.setFunctionID(0x401);
    ASSERT_NE(gone.addView(1, 2), CZvLogFuncPropMotherArray::kNoView);
    handle = w.lastHandle();
    w.logDev.removeFunction(&gone);
  }
  w.client.sent.clear();
  w.deliver(ZvArrayWindow::kFktIDCreate, kResultAck, cat(u16(handle), u16(kFirstWindowFktID)));
  w.deliver(ZvArrayWindow::kFktIDCreate, kErrorAck,
            cat(u16(handle), {ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC}));
  // The answers to that Create do not give w.mother, which never asked, a view.
  EXPECT_TRUE(w.mother.getViews().empty());
}

TEST(LogFuncWindow, ViewIDsStillInUseAreNotHandedOutAgain) {
  // Sender handles repeat after a while; a view keeps its ID for as long as
  // it lives, so a new Create passes that handle by.
  WindowWorld w(3, 1);
  // One window function ID, held by this view for the whole test.
  const uint16_t view = w.createView(1, 2);
  auto* create = dynamic_cast<CZvLogFuncCreateArrayWindow*>(
      w.logDev.findFunction(ZvArrayWindow::kFktIDCreate));
  ASSERT_NE(create, nullptr);
  // kLastCounter + 1 requests are enough to wrap the handle counter, so without the skip one of
  // these would get the live view's ID.
  for (int i = 0; i < CZvLogFuncMethod::kLastCounter + 1; ++i) {
    const uint16_t next = w.mother.addView(1, 1);
    ASSERT_NE(next, CZvLogFuncPropMotherArray::kNoView);
    EXPECT_NE(next, view);
    // The pending Create is dropped so it never finishes, which keeps the view list at the one
    // live view.
    create->forget(next);
  }
  w.client.sent.clear();
  EXPECT_EQ(w.mother.getViews(), std::vector<uint16_t>{view});
}

TEST(LogFuncWindow, WindowInsertsAndDeletesGoToTheMotherArray) {
  WindowWorld w(6);
  const uint16_t view = w.createView(3, 3);
  NamedWindow* window = w.window(view);
  ASSERT_NE(window, nullptr);
  // The window shows tags 3, 4, 5 from start 2.
  ASSERT_EQ(window->getWindowStart(), 2);
  // What goes before the first line is only known at the array's start.
  EXPECT_FALSE(window->addTagLine(0, 77));
  ASSERT_TRUE(window->addTagLine(1, 77));
  ASSERT_TRUE(window->sendDynArrayIns());
  Bytes sent = w.client.lastPayload();
  ASSERT_GE(sent.size(), 8u);
  // After the first two bytes, the request carries the mother's function ID, 3 and 1, each
  // big-endian.
  EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 8), cat(cat(u16(kMotherFktID), u16(3)), u16(1)));
  EXPECT_EQ(tagsOf(window), (std::vector<uint16_t>{3, 4, 5, E}));  // back with the ResultAck

  ASSERT_TRUE(window->deleteTagLine(4));
  ASSERT_TRUE(window->sendDynArrayDel());
  sent = w.client.lastPayload();
  ASSERT_EQ(sent.size(), 8u);
  // The delete request is exactly eight bytes: two leading bytes, then the mother's function ID,
  // tag 4 and 1.
  EXPECT_EQ(Bytes(sent.begin() + 2, sent.end()), cat(cat(u16(kMotherFktID), u16(4)), u16(1)));
  w.client.sent.clear();
}

TEST(LogFuncWindow, DeviceMakesTheCollectionMethodsOnDemand) {
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  // A bare device with a capturing client: no collection method exists until asked for.
  CZvLogDevBase logDev(motherarraytest::kFBlock, motherarraytest::kInst, nullptr, &client);
  struct Case {
    uint16_t fktID;
    bool (*isRightKind)(CZvLogFuncBase*);
    uint32_t opTypes;
  };
  const Case cases[] = {
      {ZvDynArray::kFktIDDynArrayIns,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncDynArrayIns*>(f) != nullptr; },
       ZvDynArray::kMethodOPTypes},
      {ZvDynArray::kFktIDDynArrayDel,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncDynArrayDel*>(f) != nullptr; },
       ZvDynArray::kMethodOPTypes},
      {CZvLogFuncMapIns::kFunctionID,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncMapIns*>(f) != nullptr; },
       CZvLogFuncMapMethod::kMapMethodOPTypes},
      {CZvLogFuncMapDel::kFunctionID,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncMapDel*>(f) != nullptr; },
       CZvLogFuncMapMethod::kMapMethodOPTypes},
      {ZvArrayWindow::kFktIDCreate,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncCreateArrayWindow*>(f) != nullptr; },
       ZvDynArray::kMethodOPTypes},
      {ZvArrayWindow::kFktIDDestroy,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncDestroyArrayWindow*>(f) != nullptr; },
       ZvDynArray::kMethodOPTypes},
      // Move is also sent as StartAck.
      {ZvArrayWindow::kFktIDMove,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncMoveArrayWindow*>(f) != nullptr; },
       ZvArrayWindow::kMoveOPTypes},
      {ZvArrayWindow::kFktIDSearch,
       [](CZvLogFuncBase* f) { return dynamic_cast<CZvLogFuncSearchArrayWindow*>(f) != nullptr; },
       ZvDynArray::kMethodOPTypes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fktID);
    // findFunction only looks up, so nothing exists before getFunction.
    EXPECT_EQ(logDev.findFunction(c.fktID), nullptr);
    CZvLogFuncBase* f = logDev.getFunction(c.fktID);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(c.isRightKind(f));
    EXPECT_EQ(f->getFunctionID(), c.fktID);
    EXPECT_EQ(f->getLogDev(), &logDev);
    EXPECT_EQ(f->getAvailableOPTypes(), c.opTypes);
    // A second getFunction returns the same object rather than making another.
    EXPECT_EQ(logDev.getFunction(c.fktID), f);  // made once
  }
  // Neighbouring IDs stay unknown.
  EXPECT_EQ(logDev.getFunction(0x084), nullptr);
  EXPECT_EQ(logDev.getFunction(0x095), nullptr);
}

}  // namespace
}  // namespace windowtest
