// The server's threads: parties waiting for an error on a surface, the
// guard thread, and the command channel with clients in this process.
// Every wait is for the event itself, bounded generously.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framesentry/frame_sentry_client.h"
#include "framesentry/frame_sentry_server.h"
#include "framesentry/fsn.h"
#include "framesentry/tests/log_capture.h"
#include "framesentry/tests/server_test_support.h"
#include "platform/communication/resource_manager.h"
#include "platform/communication/resource_manager_client.h"

namespace framesentry {
namespace {

using FSN = FrameSentryServer::FSN;
constexpr auto kBound = std::chrono::seconds(30);

// Waits until |done| holds, polling; false after the bound.
template <typename Predicate>
bool waitUntil(Predicate done) {
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(WaitForErrorTest, WaitersGetTheFailingEntryOrNullOnRemoval) {
  LogCapture log;
  FrameSentryServer server(false, false, "fsn-unused");
  FSN* frozen = server.addWatchdog(1, 100, 0, 0);
  FSN* removed = server.addWatchdog(2, 200, 0, 0);
  // Sync first, so that the waiters below are not woken by the sync.
  const uint32_t last = sync(server, *frozen);
  sync(server, *removed);

  auto onFrozen = std::async(std::launch::async, [&] { return server.waitForErrorOnSurface(100); });
  auto onFrozenToo =
      std::async(std::launch::async, [&] { return server.waitForErrorOnSurface(100); });
  auto onRemoved =
      std::async(std::launch::async, [&] { return server.waitForErrorOnSurface(200); });

  // The frozen frames go on until both waiters have heard of the freeze:
  // a waiter that took its slot late hears of the next bad frame.
  while (onFrozen.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
         onFrozenToo.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    feed(server, *frozen, rawOf(last));
  }
  EXPECT_EQ(onFrozen.get(), frozen);
  EXPECT_EQ(onFrozenToo.get(), frozen);
  EXPECT_EQ(frozen->verifier.state, static_cast<uint32_t>(FSN_FREEZE));

  // Removal lets the waiter go without a result; keep removing (by id and
  // by entry) until it has taken its slot and heard it.
  for (uint32_t round = 0;
       onRemoved.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++round) {
    if (round % 2) {
      server.removeWatchdog(2);
    } else {
      server.removeWatchdog(*server.addWatchdog(2, 200, 0, 0));
    }
    server.addWatchdog(2, 200, 0, 0);
  }
  EXPECT_EQ(onRemoved.get(), nullptr);

  // A stream that never shows a readable pattern is an error too: its
  // waiter hears of it once the sync has failed, not before.
  FSN* blind = server.addWatchdog(3, 300, 0, 0);
  auto onBlind = std::async(std::launch::async, [&] { return server.waitForErrorOnSurface(300); });
  ASSERT_TRUE(waitUntil([&] { return server.getWaitingCount() == 1; }));
  for (uint32_t frame = 1; frame < FrameSentryServer::kSyncFailedFrame; ++frame) {
    feedUnreadable(server, *blind);
  }
  EXPECT_EQ(onBlind.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(feedUnreadable(server, *blind), static_cast<uint32_t>(FSN_SYNC_FAILED));
  EXPECT_EQ(onBlind.get(), blind);
}

TEST(WaitForErrorTest, AThirtyThirdWaiterIsRefusedAtOnceAndDestructionLetsWaitersGo) {
  LogCapture log;
  auto server = std::make_unique<FrameSentryServer>(false, false, "fsn-unused");
  FrameSentryServer* raw = server.get();
  std::atomic<int> returned{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 32; ++i) {
    waiters.emplace_back([&returned, raw] {
      EXPECT_EQ(raw->waitForErrorOnSurface(77), nullptr);
      ++returned;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return raw->getWaitingCount() == 32; }));
  EXPECT_EQ(server->waitForErrorOnSurface(77), nullptr);
  EXPECT_EQ(returned.load(), 0);
  server.reset();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(returned.load(), 32);
}

std::atomic<int> guardHits{0};
void countGuard(void*) { ++guardHits; }

TEST(GuardThreadTest, ReportsAWatchdogThatStopsBeingCheckedOnce) {
  LogCapture log;
  guardHits = 0;
  FrameSentryServer server;
  server.setGuardCallback(&countGuard, nullptr);
  FSN* entry = server.addWatchdog(1, 10, 0, 0);
  feed(server, *entry, rawOf(1));
  ASSERT_TRUE(waitUntil([] { return guardHits.load() > 0; }));
  ASSERT_TRUE(waitUntil([&] { return log.count("[FSN] guard thread started") == 1; }));
  // Further passes leave it alone; a direct pass shows it without waiting.
  server.runGuardPass();
  server.runGuardPass();
  EXPECT_EQ(guardHits.load(), 1);
  EXPECT_EQ(log.count("[FSN] ERROR: watchdog 1 not checked for at least 200ms"), 1u);
}

// --- the channel, with server and client in this process

struct DumpSeen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> errors;
};
DumpSeen* dumpSeen;
void onDump(const char* text, uint32_t error, uint32_t size) {
  std::lock_guard<std::mutex> lock(dumpSeen->mutex);
  dumpSeen->texts.emplace_back(text);
  dumpSeen->sizes.push_back(size);
  dumpSeen->errors.push_back(error);
  dumpSeen->changed.notify_all();
}

std::atomic<int> occurred{0};
std::atomic<uint32_t> occurredId{0};
void onOccurred(uint32_t id, uint32_t, uint32_t) {
  occurredId = id;
  ++occurred;
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dumpSeen = &seen;
    ASSERT_TRUE(server.startServer());
  }
  size_t dumps() {
    std::lock_guard<std::mutex> lock(seen.mutex);
    return seen.texts.size();
  }
  bool waitForDumps(size_t count) {
    std::unique_lock<std::mutex> lock(seen.mutex);
    return seen.changed.wait_for(lock, kBound, [&] { return seen.texts.size() >= count; });
  }

  LogCapture log;
  DumpSeen seen;
  std::string channel = uniqueChannel("channel");
  FrameSentryServer server{false, false, channel.c_str()};
};

TEST_F(ChannelTest, ClientAddsDumpsShootsAndRemoves) {
  FrameSentryClient client(channel.c_str());
  client.setDumpListener(&onDump);
  EXPECT_EQ(log.count("[FSN] pid = " + std::to_string(getpid()) + " watchdog client started"), 1u);
  EXPECT_EQ(client.addWatchdog(1, 100, 10, 2), 284);
  EXPECT_EQ(client.addWatchdog(2, 200, 20, 4), 284);
  EXPECT_EQ(client.analyze(1), 284);
  EXPECT_EQ(client.dumpWatchdogs(), 284);
  ASSERT_TRUE(waitForDumps(1));
  const std::string expected =
      "watchdog count: 2\n"
      "watchdog id | surface id |   x   |   y   | state\n"
      " 1          | 100        | 10    | 2     | FSN_INIT(1)\n"
      " 2          | 200        | 20    | 4     | FSN_INIT(1)\n";
  {
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.texts[0], expected);
    EXPECT_EQ(seen.sizes[0], expected.size() + 1);
    EXPECT_EQ(seen.errors[0], 0u);
  }
  EXPECT_EQ(server.dumpMode(), 1u);  // handled in order before the dump
  EXPECT_EQ(client.lastSize(), expected.size() + 1);

  char dir[] = "/tmp/fsn-chan-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  FSN* entry = server.getWatchdog(1);
  for (uint32_t frame = 1; frame <= 3; ++frame) feed(server, *entry, rawOf(frame));
  const std::string one = std::string(dir) + "/one.png";
  const std::string all = std::string(dir) + "/all.png";
  EXPECT_EQ(client.historyScreenshot(1, one.c_str()), 284);
  EXPECT_EQ(client.historyScreenshot(all.c_str()), 284);
  // 255 characters go out; longer paths are not sent and give their length.
  const std::string longest =
      std::string(dir) + "/" + std::string(255 - strlen(dir) - 5, 'n') + ".png";
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(client.historyScreenshot(longest.c_str()), 284);
  EXPECT_EQ(client.historyScreenshot(1, (longest + "x").c_str()), 256);
  EXPECT_EQ(client.historyScreenshot(1, (longest + std::string(45, 'x')).c_str()), 300);
  EXPECT_EQ(client.historyScreenshot((longest + std::string(1000, 'x')).c_str()), 1255);
  EXPECT_EQ(client.removeWatchdog(2), 284);
  // A dump after the others proves they were all handled.
  EXPECT_EQ(client.dumpWatchdogs(), 284);
  ASSERT_TRUE(waitForDumps(2));
  EXPECT_EQ(server.getWatchdogCount(), 1u);
  EXPECT_EQ(log.count("[FSN] do screenshot of 1 to " + one), 1u);
  EXPECT_EQ(log.count("[FSN] do screenshot to " + all), 1u);
  EXPECT_EQ(log.count("[FSN] do screenshot to " + longest), 1u);
  EXPECT_EQ(log.count("nnnnx"), 0u);
  for (const std::string& path : {one, all, longest}) {
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file) fclose(file);
    remove(path.c_str());
  }
  rmdir(dir);
  client.close();
  EXPECT_EQ(client.dumpWatchdogs(), -1);  // closed: the failed write status
}

TEST_F(ChannelTest, AClientThatStopsReadingNeverStallsTheServer) {
  // A raw client asks for dumps and never reads the answers.
  communication::ResourceManagerClient mute(channel.c_str());
  ASSERT_TRUE(mute.start());
  FrameSentryCommand command;
  command.type = FrameSentryCommand::kDump;
  unsigned char wire[FrameSentryCommand::kWireSize];
  command.encode(wire);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(mute.write(wire, sizeof(wire)), 284);
  // Another client is still served, after all of those requests.
  FrameSentryClient client(channel.c_str());
  client.setDumpListener(&onDump);
  EXPECT_EQ(client.dumpWatchdogs(), 284);
  ASSERT_TRUE(waitForDumps(1));
  EXPECT_GT(log.count("can not answer dump to client"), 0u);
}

TEST(ClientTest, StaysInStepAfterAnInvalidTypeAndCallsTheRightListeners) {
  LogCapture log;
  const std::string channel = uniqueChannel("fake");
  // A peer that is not the watchdog server sends what it likes.
  communication::ResourceManager fake(channel.c_str());
  ASSERT_TRUE(fake.start());
  DumpSeen seen;
  dumpSeen = &seen;
  occurred = 0;
  FrameSentryClient client(channel.c_str());
  client.setDumpListener(&onDump);
  client.setWatchdogOccurredListener(&onOccurred);
  ASSERT_EQ(client.dumpWatchdogs(), 284);  // lets the fake learn the client's id
  uint64_t peer = 0;
  unsigned char request[FrameSentryCommand::kWireSize];
  communication::IoState state;
  ASSERT_EQ(fake.read(&peer, request, sizeof(request), state), 284);

  auto send = [&](uint32_t type, uint32_t id, const std::string& text) {
    FrameSentryCommand message;
    message.type = type;
    message.id = id;
    message.size = static_cast<uint32_t>(text.size());
    unsigned char wire[FrameSentryCommand::kWireSize];
    message.encode(wire);
    ASSERT_EQ(fake.write(peer, wire, sizeof(wire)), 284);
    if (!text.empty()) {
      ASSERT_EQ(fake.write(peer, text.data(), text.size()), static_cast<long>(text.size()));
    }
  };
  send(11, 1, "junk!");
  send(FrameSentryCommand::kWatchdogOccurred, 42, "");
  send(3, 2, "");
  send(FrameSentryCommand::kDump, 3, std::string("text", 5));
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    ASSERT_TRUE(seen.changed.wait_for(lock, kBound, [&] { return !seen.texts.empty(); }));
    EXPECT_EQ(seen.texts, std::vector<std::string>{"text"});
    EXPECT_EQ(seen.sizes, std::vector<uint32_t>{5});
  }
  EXPECT_EQ(occurred.load(), 1);
  EXPECT_EQ(occurredId.load(), 42u);
  EXPECT_EQ(log.count("[FSN] pid = " + std::to_string(getpid()) +
                      ", ERROR invalid command received: type = 11, error = 0, id = 1, surface = "
                      "0, x = 0, y = 0, size = 5"),
            1u);
  // Listeners switched off: nothing more is called.
  client.setDumpListener(nullptr);
  send(FrameSentryCommand::kDump, 4, "x");
  send(FrameSentryCommand::kWatchdogOccurred, 43, "");
  send(FrameSentryCommand::kAnalyze, 5, "");
  EXPECT_TRUE(waitUntil([&] { return client.lastId() == 5; }));
  EXPECT_EQ(occurred.load(), 2);
}

TEST(ClientTest, WithoutAServerTheClientIsUnconnected) {
  LogCapture log;
  FrameSentryClient client(uniqueChannel("nobody").c_str());
  EXPECT_FALSE(client.open());
  EXPECT_EQ(client.addWatchdog(1, 1, 1, 1), -1);
  EXPECT_EQ(log.count("watchdog client started"), 1u);
}

}  // namespace
}  // namespace framesentry
