// The flat API over a server in this process: null handles, the entry
// functions and the verify wrapper.
#include <gtest/gtest.h>

#include <cstring>

#include "framesentry/frame_sentry_watchdog.h"
#include "framesentry/fsn.h"
#include "framesentry/tests/log_capture.h"

namespace framesentry {
namespace {

// Each entry function given a null handle returns its failure value (FSN_INVALID, null or 0) and
// writes nothing through its other pointers, so raw keeps 0xDEAD.
TEST(FsnApiTest, NullHandlesDoNothing) {
  unsigned char pattern[FSN_PATTERN_BYTES] = {};
  uint32_t raw = 0xDEAD;
  EXPECT_EQ(fsnServerVerifyWatchdog(nullptr, nullptr, &raw, pattern), FSN_INVALID);
  EXPECT_EQ(raw, 0xDEADu);
  EXPECT_EQ(fsnServerAddWatchdog(nullptr, 1, 1, 1, 1), nullptr);
  EXPECT_EQ(fsnServerWaitForErrorOnSurface(nullptr, 1), nullptr);
  fsnServerRemoveWatchdog(nullptr, nullptr);
  fsnServerReset(nullptr, nullptr);
  fsnSetGuardCallback(nullptr, nullptr, nullptr);
  fsnServerRegisterWatchdogAddedListener(nullptr, nullptr);
  fsnServerRegisterWatchdogRemovedListener(nullptr, nullptr);
  fsnServerDestroy(nullptr);
  EXPECT_EQ(fsnClientAddWatchdog(nullptr, 1, 1, 1, 1), 0);
  EXPECT_EQ(fsnClientRemoveWatchdog(nullptr, 1), 0);
  EXPECT_EQ(fsnClientAnalyze(nullptr, 1), 0);
  EXPECT_EQ(fsnClientDumpWatchdogs(nullptr), 0);
  EXPECT_EQ(fsnClientHistoryScreenshot(nullptr, 1, "/tmp/x.png"), 0);
  EXPECT_EQ(fsnClientHistoryScreenshotAll(nullptr, "/tmp/x.png"), 0);
  fsnClientRegisterWatchdogOccuredListener(nullptr, nullptr);
  fsnClientRegisterWatchdogDumpListener(nullptr, nullptr);
  fsnClientDestroy(nullptr);
  uint64_t time = 99;
  // A null entry still writes 0 to the time, and a null time pointer is accepted too.
  fsnGetLastCheckTimeUs(nullptr, &time);
  EXPECT_EQ(time, 0u);
  fsnGetLastCheckTimeUs(nullptr, nullptr);
}

TEST(FsnApiTest, EntriesAndVerificationThroughThePlainFunctions) {
  LogCapture log;
  FsnServer* server = fsnServerCreate();
  FsnServer* second = fsnServerCreate();
  // The build date is announced once per process, not per server.
  EXPECT_LE(log.count("[FSN] build date = "), 1u);
  fsnServerDestroy(second);
  FsnWatchdog* entry = fsnServerAddWatchdog(server, 9, 33, 10, 2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(fsnGetId(entry), 9u);
  EXPECT_EQ(fsnGetSurfaceId(entry), 33u);
  EXPECT_EQ(fsnCalcOffset(entry, 2, 1600), 3220u);
  // A new entry starts in FSN_INIT.
  EXPECT_EQ(fsnGetErrorCode(entry), static_cast<uint32_t>(FSN_INIT));
  fsnStart(entry);
  EXPECT_EQ(entry->started, 1u);
  fsnStop(entry);
  EXPECT_EQ(entry->started, 0u);

  unsigned char pattern[FSN_PATTERN_BYTES];
  uint32_t raw = 0xDEAD;
  // The counter sits in bits 2 to 5, so frame << 2 carries counter value |frame|; fourteen frames
  // in a row stay in FSN_INIT.
  for (uint32_t frame = 1; frame <= 14; ++frame) {
    fsnSetCounter(frame << 2, pattern);
    ASSERT_EQ(fsnServerVerifyWatchdog(server, entry, &raw, pattern), FSN_INIT);
    ASSERT_EQ(raw, 0u);  // nothing decoded is passed on before the sync
  }
  fsnSetCounter(15 << 2, pattern);
  // The fifteenth consecutive frame is the first to return FSN_OK.
  EXPECT_EQ(fsnServerVerifyWatchdog(server, entry, &raw, pattern), FSN_OK);
  fsnSetCounter(0, pattern);
  // 15 to 0 is one step across the wrap of the 4-bit counter, so it is progress, and raw now
  // receives the decoded byte 0.
  EXPECT_EQ(fsnServerVerifyWatchdog(server, entry, &raw, pattern), FSN_OK);
  EXPECT_EQ(raw, 0u);
  // The low two bits (3) lie outside the counter, so this is a step from 0 to 1; a null raw
  // pointer is accepted.
  fsnSetCounter(1 << 2 | 3, pattern);
  EXPECT_EQ(fsnServerVerifyWatchdog(server, entry, nullptr, pattern), FSN_OK);
  EXPECT_EQ(fsnServerVerifyWatchdog(server, nullptr, &raw, pattern), FSN_INVALID);
  uint64_t time = 0;
  fsnGetLastCheckTimeUs(entry, &time);
  // The time returned is the entry's lastCheckTimeUs, set by the verifications above.
  EXPECT_EQ(time, entry->lastCheckTimeUs);
  EXPECT_NE(time, 0u);

  fsnSetErrorCode(entry, FSN_FREEZE);
  EXPECT_EQ(fsnGetErrorCode(entry), static_cast<uint32_t>(FSN_FREEZE));
  // The reset acts on the entry alone; a null server does not stop it returning to FSN_INIT.
  fsnServerReset(nullptr, entry);
  EXPECT_EQ(fsnGetErrorCode(entry), static_cast<uint32_t>(FSN_INIT));
  fsnServerRemoveWatchdog(server, entry);
  // A removed entry stays readable, with its surface id set to kFree.
  EXPECT_EQ(fsnGetSurfaceId(entry), FrameSentryWatchdog::kFree);
  fsnServerDestroy(server);
}

}  // namespace
}  // namespace framesentry
