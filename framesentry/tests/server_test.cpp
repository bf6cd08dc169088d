// The watchdog server on the caller's thread: table, synchronisation,
// errors logged once, the guard pass, the dump, commands of any content.
// No channel is served and no guard thread runs; the guard pass is driven
// directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framesentry/frame_sentry_server.h"
#include "framesentry/tests/log_capture.h"
#include "framesentry/tests/server_test_support.h"

namespace framesentry {
namespace {

using FSN = FrameSentryServer::FSN;

class ServerTest : public ::testing::Test {
 protected:
  // Declared before the server so that the capture exists while the server is built and outlives
  // it, as members are built in declaration order and destroyed in reverse.
  LogCapture log;
  FrameSentryServer server{false, false, "fsn-unused"};
  // Matches the "[FSN] pid = " prefix that the server puts in its add, replace and remove log
  // lines.
  std::string pid = std::to_string(getpid());
};

TEST_F(ServerTest, SixteenWatchdogsFitTheSeventeenthFailsAndReplacingKeepsHistory) {
  // Each id gets its own surface (100 + id) and coordinates (id, 2 * id), so all 16 entries are
  // distinct and fill the table.
  for (uint32_t id = 1; id <= 16; ++id)
    ASSERT_NE(server.addWatchdog(id, 100 + id, id, 2 * id), nullptr);
  EXPECT_EQ(server.getWatchdogCount(), 16u);
  EXPECT_EQ(log.count("added (new) watchdog"), 16u);
  // The table is full, so the 17th add is refused with a null result and logs one error with all
  // of its arguments.
  EXPECT_EQ(server.addWatchdog(17, 117, 3, 4), nullptr);
  EXPECT_EQ(log.errors().back(), "[FSN] pid = " + pid +
                                     ", ERROR: add failed: watchdog [id = 17, surface = 117, x "
                                     "= 3, y = 4]");

  FSN* entry = server.getWatchdog(5);
  ASSERT_NE(entry, nullptr);
  // sync feeds 15 advancing frames, so the frame count must be 15 afterwards.
  sync(server, *entry);
  ASSERT_EQ(entry->frameCount, 15u);
  // Marked as reported so that the replace below can be seen to clear it.
  entry->reported = 1;
  // Adding an id that already has a slot reuses that slot in place instead of taking a new one.
  FSN* replaced = server.addWatchdog(5, 555, 7, 8);
  EXPECT_EQ(replaced, entry);
  EXPECT_EQ(log.count("[FSN] pid = " + pid +
                      ", added (replace) watchdog [id = 5, surface = 555, x = 7, y = 8], lst = "),
            1u);
  // Replacing takes the new surface and clears the frame count and the reported flag, but keeps
  // the sync flag and the 15 history entries; the verifier goes back to FSN_INIT.
  EXPECT_EQ(entry->surfaceId(), 555u);
  EXPECT_EQ(entry->frameCount, 0u);
  EXPECT_EQ(entry->reported, 0u);
  EXPECT_EQ(entry->synced, 1u);
  EXPECT_EQ(entry->history->size(), 15u);
  EXPECT_EQ(entry->verifier.state, static_cast<uint32_t>(FSN_INIT));

  // A removed slot takes the next new watchdog, which starts without the
  // removed one's frames.
  EXPECT_TRUE(server.removeWatchdog(5));
  EXPECT_EQ(log.count("[FSN] pid = " + pid + ", remove watchdog [id = 5]"), 1u);
  EXPECT_EQ(server.getWatchdog(5), nullptr);
  EXPECT_EQ(server.getWatchdogCount(), 15u);
  // Slot 5 is the only free slot, so the new id 40 lands in the same entry, with an empty history
  // and the sync flag cleared.
  EXPECT_EQ(server.addWatchdog(40, 400, 0, 0), entry);
  EXPECT_EQ(entry->history->size(), 0u);
  EXPECT_EQ(entry->synced, 0u);
  // A surface id that marks free slots is refused.
  server.removeWatchdog(40);
  // Slot 40 is free again here, so the refusal is due to the kFree surface and not to a full
  // table.
  EXPECT_EQ(server.addWatchdog(41, FSN::kFree, 0, 0), nullptr);
  // Removing an id that has no slot reports false.
  EXPECT_FALSE(server.removeWatchdog(99));
}

// Globals, because the listeners are plain function pointers with no user data argument.
FrameSentryServer* listenedServer;
std::vector<std::string> heard;
void onAdded(FrameSentryServer* server, FSN* entry) {
  heard.push_back("added " + std::to_string(entry->id()));
  // The added listener runs without the server's mutex and may use it.
  EXPECT_EQ(server, listenedServer);
  // The lookup would not work here if the server still held its mutex while calling this listener.
  EXPECT_EQ(server->getWatchdog(entry->id()), entry);
}
void onRemoved(FrameSentryServer*, FSN* entry) {
  heard.push_back("removed " + std::to_string(entry->id()));
}

TEST_F(ServerTest, ListenersHearAddsAndRemovalsById) {
  listenedServer = &server;
  heard.clear();
  server.setWatchdogAddedListener(&onAdded);
  server.setWatchdogRemovedListener(&onRemoved);
  FSN* one = server.addWatchdog(1, 10, 0, 0);
  server.addWatchdog(2, 20, 0, 0);
  server.removeWatchdog(2);
  server.removeWatchdog(*one);  // the entry form does not call the listener
  // The listeners run in the order of the calls, and removing the entry of id 1 directly adds no
  // "removed 1".
  EXPECT_EQ(heard, (std::vector<std::string>{"added 1", "added 2", "removed 2"}));
  EXPECT_EQ(server.getWatchdogCount(), 0u);
}

TEST_F(ServerTest, ReadableAdvancingFramesSyncAtFrameFifteen) {
  FSN* entry = server.addWatchdog(1, 10, 0, 0);
  for (uint32_t frame = 1; frame <= 14; ++frame) {
    // 0xEE is a marker: it shows that out is left alone until the watchdog has synced.
    FrameSentryCounter out{0xEE, 0xEE};
    ASSERT_EQ(feed(server, *entry, rawOf(frame), &out), static_cast<uint32_t>(FSN_INIT)) << frame;
    ASSERT_EQ(out.raw, 0xEEu);  // nothing is passed on before the sync
  }
  FrameSentryCounter out;
  // The 15th advancing frame is the one that syncs, and it returns FSN_OK.
  EXPECT_EQ(feed(server, *entry, rawOf(15), &out), static_cast<uint32_t>(FSN_OK));
  EXPECT_EQ(entry->synced, 1u);
  EXPECT_EQ(feed(server, *entry, rawOf(16), &out), static_cast<uint32_t>(FSN_OK));
  // Once synced, the decoded counter is written to out, matching the raw value that was fed.
  EXPECT_EQ(out.raw, rawOf(16));
  // Every call is counted, the 15 before the sync included, so 16 calls give 16 checks.
  EXPECT_EQ(entry->checks, 16u);
  EXPECT_NE(entry->lastCheckTimeUs, 0u);
  EXPECT_TRUE(log.errors().empty());
  // A free slot is not verified.
  server.removeWatchdog(*entry);
  // Once its slot is freed, an entry returns 0 and no frame is counted.
  EXPECT_EQ(feed(server, *entry, rawOf(1)), 0u);
  EXPECT_EQ(entry->frameCount, 0u);
}

TEST_F(ServerTest, NeverReadablePatternsFailToSyncFromFrameThirty) {
  FSN* entry = server.addWatchdog(3, 30, 0, 0);
  for (uint32_t frame = 1; frame <= 29; ++frame) {
    ASSERT_EQ(feedUnreadable(server, *entry), static_cast<uint32_t>(FSN_INIT)) << frame;
  }
  // Each unreadable frame before the failure logs an INVALID PATTERN line with its frame number,
  // the 29th included.
  EXPECT_EQ(log.count("[FSN][3] INVALID PATTERN frame:    29 | err: 0 | ctr: 0 [raw:00] <= "
                      "FFFFFFFFFFFFFFFF <= 80808080 "),
            1u);
  EXPECT_EQ(log.count("ERROR: FSN_SYNC_FAILED"), 0u);
  // From frame 30 on, every unreadable frame returns FSN_SYNC_FAILED and logs an error naming its
  // own frame number.
  for (uint32_t frame = 30; frame <= 32; ++frame) {
    ASSERT_EQ(feedUnreadable(server, *entry), static_cast<uint32_t>(FSN_SYNC_FAILED)) << frame;
    EXPECT_EQ(
        log.count("[FSN] ERROR: FSN_SYNC_FAILED(4), COUNTER = 0, FRAME = " + std::to_string(frame)),
        1u);
  }
  // Each failing frame logs its pattern and the whole history.
  EXPECT_EQ(log.count("[FSN] PATTERN = ctr: 0 [raw:00]"), 3u);
  EXPECT_EQ(log.count("[FSN] HISTORY[3]:"), 3u);
  // Each failing frame logs every history entry; the history holds 30, 31 and 32 entries at frames
  // 30, 31 and 32, so 93 lines in all.
  EXPECT_EQ(log.count("[FSN] err: 0 | ctr: 0 [raw:00] <= FFFFFFFFFFFFFFFF"), 30u + 31u + 32u);
}

TEST_F(ServerTest, AFreezeIsLoggedOnceUntilTheWatchdogIsSetAgain) {
  FSN* entry = server.addWatchdog(4, 40, 0, 0);
  const uint32_t last = sync(server, *entry);
  // After the sync, 15 repeats of the last counter are still accepted as FSN_OK; the 16th repeat
  // is the first freeze.
  for (int frame = 1; frame <= 15; ++frame) {
    ASSERT_EQ(feed(server, *entry, rawOf(last)), static_cast<uint32_t>(FSN_OK)) << frame;
  }
  EXPECT_EQ(feed(server, *entry, rawOf(last)), static_cast<uint32_t>(FSN_FREEZE));
  const std::string errorLine =
      "[FSN] ERROR: FSN_FREEZE(2), COUNTER = " + std::to_string(rawOf(last)) + ", FRAME = 31";
  EXPECT_EQ(log.count(errorLine), 1u);
  EXPECT_EQ(log.count("[FSN] HISTORY[4]:"), 1u);
  // The history holds the last 32 frames: 15 of the sync and 16 frozen.
  EXPECT_EQ(entry->history->size(), 31u);
  // Line count at the first report, used to show that later frozen frames log nothing more.
  const size_t linesAfterReport = log.lines().size();
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_EQ(feed(server, *entry, rawOf(last)), static_cast<uint32_t>(FSN_FREEZE));
  }
  EXPECT_EQ(log.lines().size(), linesAfterReport);
  // Five more frames take the history to 32 and no further.
  EXPECT_EQ(entry->history->size(), 32u);
  // The newest entry records 20 errors before it, one fewer than the 21 repeated frames fed since
  // the sync.
  EXPECT_EQ(entry->history->at(31).errorCountBefore, 20u);

  // Set again: the verifier starts from 0, so a jump, then freezing again is
  // reported again.
  server.addWatchdog(4, 40, 0, 0);
  EXPECT_EQ(entry->reported, 0u);
  for (int frame = 1; frame <= 16; ++frame) feed(server, *entry, rawOf(last));
  // The freeze after the re-add is logged, so there are two freeze errors in all.
  EXPECT_EQ(log.count("[FSN] ERROR: FSN_FREEZE(2)"), 2u);
}

TEST_F(ServerTest, AJumpingCounterIsReportedOutOfSequence) {
  FSN* entry = server.addWatchdog(6, 60, 0, 0);
  uint32_t value = sync(server, *entry);
  for (int jump = 1; jump <= 15; ++jump) {
    // rawOf keeps only the low four bits, so adding 8 makes the counter alternate between 7 and 15
    // after the sync.
    value += 8;
    ASSERT_EQ(feed(server, *entry, rawOf(value)), static_cast<uint32_t>(FSN_OK));
  }
  // The alternating jump is accepted for 15 frames and reported on the 16th as FSN_OUT_OF_SEQ,
  // which also becomes the verifier's state.
  EXPECT_EQ(feed(server, *entry, rawOf(value + 8)), static_cast<uint32_t>(FSN_OUT_OF_SEQ));
  EXPECT_EQ(log.count("[FSN] ERROR: FSN_OUT_OF_SEQ(3)"), 1u);
  EXPECT_EQ(entry->verifier.state, static_cast<uint32_t>(FSN_OUT_OF_SEQ));
}

TEST_F(ServerTest, DumpModeLogsEveryGoodPattern) {
  FSN* entry = server.addWatchdog(7, 70, 0, 0);
  sync(server, *entry);
  // Without dump mode, good frames log no pattern.
  EXPECT_EQ(log.count("[FSN] PATTERN = "), 0u);
  server.setDumpMode(1);
  feed(server, *entry, rawOf(16));
  feedUnreadable(server, *entry);  // a synced watchdog tolerates it: FSN_OK
  // rawOf(16) is (0 << 2) | 0x81, which appears as ctr 0 with raw 81.
  EXPECT_EQ(log.count("[FSN] PATTERN = ctr: 0 [raw:81] <= "), 1u);
  // The unreadable frame is logged as well, making two pattern lines.
  EXPECT_EQ(log.count("[FSN] PATTERN = "), 2u);
}

int guardCalls = 0;
// Checks that the callback gets back the data pointer given to setGuardCallback, here the counter
// itself.
void onGuard(void* data) {
  ++guardCalls;
  EXPECT_EQ(data, &guardCalls);
}

TEST_F(ServerTest, GuardReportsAWatchdogCheckedTooRarelyOnce) {
  guardCalls = 0;
  server.setGuardCallback(&onGuard, &guardCalls);
  FSN* rare = server.addWatchdog(1, 10, 0, 0);
  FSN* busy = server.addWatchdog(2, 20, 0, 0);
  server.runGuardPass();  // arms both
  EXPECT_EQ(guardCalls, 0);
  // In each period the rare watchdog is checked once and the busy one twice, with a guard pass
  // after each.
  for (int period = 0; period < 3; ++period) {
    feed(server, *rare, rawOf(1));
    feed(server, *busy, rawOf(1));
    feed(server, *busy, rawOf(2));
    server.runGuardPass();
  }
  // Three passes call the callback only once: once reported, the rare watchdog is not reported
  // again.
  EXPECT_EQ(guardCalls, 1);
  EXPECT_EQ(log.count("[FSN] ERROR: watchdog 1 not checked for at least 200ms"), 1u);
  EXPECT_EQ(log.count("[FSN] ERROR: watchdog 2 not checked"), 0u);
  EXPECT_EQ(rare->reported, 1u);

  // A watchdog set again gets a full period before the guard may judge it.
  server.removeWatchdog(2);
  server.addWatchdog(1, 10, 0, 0);
  // The first pass after the re-add only arms the watchdog again, with no call.
  server.runGuardPass();
  EXPECT_EQ(guardCalls, 1);
  // No frame came in during the armed period, so this pass reports watchdog 1 a second time.
  server.runGuardPass();
  EXPECT_EQ(guardCalls, 2);
}

TEST_F(ServerTest, DumpListsEveryUsedSlot) {
  // Even an empty table dumps its count and the column header.
  communication::Buffer empty(FrameSentryServer::kDumpCapacity);
  server.dump(empty);
  EXPECT_STREQ(empty.start(),
               "watchdog count: 0\nwatchdog id | surface id |   x   |   y   | state\n");

  server.addWatchdog(1, 100, 10, 2);
  // Values of up to ten digits widen the columns beyond their padding.
  FSN* second = server.addWatchdog(4294967294u, 7, 65535, 100000);
  server.addWatchdog(3, 300, 0, 0);
  // The removed first slot is left out, and the rest are listed in slot order.
  server.removeWatchdog(1);
  sync(server, *second);
  // The sync plus frame 16 puts the second watchdog at FSN_OK(0), while id 3 was never fed and
  // stays at FSN_INIT(1).
  feed(server, *second, rawOf(16));
  communication::Buffer text(FrameSentryServer::kDumpCapacity);
  server.dump(text);
  EXPECT_STREQ(text.start(),
               "watchdog count: 2\n"
               "watchdog id | surface id |   x   |   y   | state\n"
               " 4294967294 | 7          | 65535 | 100000 | FSN_OK(0)\n"
               " 3          | 300        | 0     | 0     | FSN_INIT(1)\n");
}

TEST_F(ServerTest, CommandsOfAnyContentAreSurvived) {
  struct Case {
    const char* name;
    size_t length;
    uint32_t type;
    uint32_t size;
    bool terminatedPath;
    const char* expectedLog;
  };
  // 284 is the full command size that the server expects, as the first error text shows; shorter
  // messages are ignored whatever they hold.
  const Case cases[] = {
      {"short message", 10, FrameSentryCommand::kAddWatchdog, 0, true,
       "ERROR: command of 10 bytes ignored, 284 expected"},
      {"empty message", 0, 0, 0, true, "ERROR: command of 0 bytes ignored"},
      {"type 11", 284, 11, 0, true, "command 11 received, size = 0"},
      {"type 3", 284, 3, 0, true, "command 3 received"},
      {"type 7", 284, FrameSentryCommand::kWatchdogOccurred, 0, true, "command 7 received"},
      {"size claims more", 284, FrameSentryCommand::kAddWatchdog, 0xFFFFFFFF, true,
       "command 1 received, size = 4294967295"},
      {"path without NUL", 284, FrameSentryCommand::kScreenshotAll, 0, false,
       "ERROR: path without end in command 9 ignored"},
      {"screenshot to a path without PNG type", 284, FrameSentryCommand::kScreenshot, 0, true,
       "ERROR: can not assign type to file name /nonexistent-dir/x.txt"},
  };
  for (const Case& c : cases) {
    log.clear();
    FrameSentryCommand command;
    command.type = c.type;
    command.id = 9;
    command.surfaceId = 99;
    command.size = c.size;
    if (c.terminatedPath) {
      command.setPath("/nonexistent-dir/x.txt");
    } else {
      // Fills the whole path field so that it has no terminating NUL.
      memset(command.path, 'x', sizeof(command.path));
    }
    // Eight spare bytes of 0xAB follow the command, so nothing past the given length is zero;
    // handleCommand only gets c.length.
    std::vector<unsigned char> wire(FrameSentryCommand::kWireSize + 8, 0xAB);
    // The cast gives encode the fixed-size array it takes, inside the larger vector.
    command.encode(*reinterpret_cast<unsigned char(*)[FrameSentryCommand::kWireSize]>(wire.data()));
    server.handleCommand(1, wire.data(), c.length);
    EXPECT_EQ(log.count(c.expectedLog), 1u) << c.name;
  }
  // Only the add with the lying size took effect.
  EXPECT_EQ(server.getWatchdogCount(), 1u);
  EXPECT_NE(server.getWatchdog(9), nullptr);

  // The remaining types act as named.
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kAnalyze;
  command.id = 3;
  unsigned char wire[FrameSentryCommand::kWireSize];
  command.encode(wire);
  server.handleCommand(1, wire, sizeof(wire));
  // An analyze command of id 3 sets the dump mode to 3.
  EXPECT_EQ(server.dumpMode(), 3u);
  command.type = FrameSentryCommand::kRemoveWatchdog;
  command.id = 9;
  command.encode(wire);
  server.handleCommand(1, wire, sizeof(wire));
  EXPECT_EQ(server.getWatchdogCount(), 0u);
  // A dump for a client the channel does not know is logged and dropped.
  log.clear();
  command.type = FrameSentryCommand::kDump;
  command.encode(wire);
  // No client 12345 is known, so the dump text is logged and the answer dropped.
  server.handleCommand(12345, wire, sizeof(wire));
  EXPECT_EQ(log.count("[FSN] watchdog count: 0"), 1u);
  EXPECT_EQ(log.count("can not answer dump to client 12345"), 1u);
}

}  // namespace
}  // namespace framesentry
