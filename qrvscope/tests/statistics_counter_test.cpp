// Counting per client and update ID, both dumps and the dumper's filter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_test_clock.h"
#include "qrvscope/qrv_statistics_counter.h"
#include "qrvscope/tests/qrv_test_support.h"

using namespace ZvDebug;

namespace {

// The middleware names an interface by role and service, as the filters do.
const SQRVInterfaceInformation kMost{"MOSTSubSystem.DSYSMOSTServer", 4, 5};
// The tests expect this interface to be counted only when SELF_VARIABLE is set.
const SQRVInterfaceInformation kSelf{"Unit.QRVStatistics", 1, 0};
// The dumps print the second member first: this client shows as <100.7>.
const SPartyID kClientA{7, 100};
const SPartyID kClientB{3, 200};
const SPartyID kServer{1, 1};

// Ignores the party and always answers kMost, so a count without information is attributed to the
// MOST server.
bool lookupMost(const SPartyID&, SQRVInterfaceInformation& information) {
  information = kMost;
  return true;
}

// One object serves as both dumpers. `dumpClient` returns `this`, so each client's update lines
// land in the same list right after its "client" line.
class RecordingDumper : public CQRVStatisticsDumper, public CQRVInterfaceDumper {
 public:
  CQRVInterfaceDumper* dumpClient(const SPartyID& client,
                                  const SQRVInterfaceInformation* information) override {
    // Prints the second member before the first, matching the text dump's <100.7> form.
    lines.push_back("client " + std::to_string(client.second) + "." + std::to_string(client.first) +
                    " " + information->name.toStdString());
    return this;
  }
  void beginDump(uint64_t start, uint64_t now) override {
    began = true;
    // ResetEmptiesAndRestartsTheClock expects 250000000 here after `ZvTestClock::advance(250)`.
    elapsed = now - start;
  }
  void dumpUpdate(uint32_t updateId, uint32_t count, uint32_t bytes) override {
    lines.push_back(std::to_string(updateId) + " " + std::to_string(count) + " " +
                    std::to_string(bytes));
  }
  std::vector<std::string> lines;
  bool began = false;
  uint64_t elapsed = 0;
};

class StatisticsTest : public QRVFilterTest {
 protected:
  // The counter is a process-wide instance, so each test deactivates it and clears both
  // environment variables. Without that, activation and forcing would leak into the next test.
  void SetUp() override {
    QRVFilterTest::SetUp();
    unsetenv(CQRVStatisticsCounter::FORCE_VARIABLE);
    unsetenv(CQRVStatisticsCounter::SELF_VARIABLE);
    counter().deactivateForTest();
  }
  void TearDown() override {
    counter().deactivateForTest();
    unsetenv(CQRVStatisticsCounter::FORCE_VARIABLE);
    unsetenv(CQRVStatisticsCounter::SELF_VARIABLE);
    QRVFilterTest::TearDown();
  }
  static CQRVStatisticsCounter& counter() { return CQRVStatisticsCounter::getInstance(); }
  static std::string textDump() {
    CZvOTextStream out;
    counter().dump(out);
    return out.getText().toStdString();
  }
};

// Before activation the start time is NOT_ACTIVATED, counts are dropped, the text dump is empty
// and `beginDump` is never called.
TEST_F(StatisticsTest, NothingBeforeActivation) {
  EXPECT_EQ(CQRVStatisticsCounter::NOT_ACTIVATED, counter().getStartTime());
  counter().count(kClientA, kServer, 1, 10, &kMost);
  EXPECT_EQ("", textDump());
  RecordingDumper dumper;
  counter().dump("", dumper);
  EXPECT_FALSE(dumper.began);
}

TEST_F(StatisticsTest, CountsOnlyWhatTheFiltersAskFor) {
  ASSERT_TRUE(counter().activate(&lookupMost));
  // A second activation is refused.
  EXPECT_FALSE(counter().activate(&lookupMost));
  // A filter without the statistics bit selects nothing, so the dump shows only its header.
  addQRVFilter("*.*", QRV_ID_ALL, QRV_FLAG_INPUT);  // no statistics bit
  counter().count(kClientA, kServer, 1, 10, &kMost);
  EXPECT_EQ("QRV statistics dump:\n\n", textDump());

  addQRVFilter("*.DSYSMOSTServer", QRV_ID_REQUESTS, QRV_FLAG_STATISTICS);
  counter().count(kClientA, kServer, 1, 10, &kMost);
  // 10 and 30 from two requests give update 0x1 a count of 2 and a total of 40.
  counter().count(kClientA, kServer, 1, 30, nullptr);          // information from the lookup
  counter().count(kClientA, kServer, 0x80000001u, 5, &kMost);  // a response: not selected
  counter().count(kClientB, kServer, 0x11, 0xFFFFFFFFu, &kMost);
  // 0xFFFFFFFF + 2 wraps the 32-bit total to 1.
  counter().count(kClientB, kServer, 0x11, 2, &kMost);  // the total wraps
  EXPECT_EQ(
      "QRV statistics dump:\n\n"
      "ClientId: <100.7> (MOSTSubSystem.DSYSMOSTServer:4.5):\n   0x1 2 40\n\n"
      "ClientId: <200.3> (MOSTSubSystem.DSYSMOSTServer:4.5):\n   0x11 2 1\n\n",
      textDump());
}

TEST_F(StatisticsTest, ForceCountsEverythingButTheStatisticsThemselves) {
  // Only the presence of the variable matters here: an empty value still counts every message
  // without any filter.
  setenv(CQRVStatisticsCounter::FORCE_VARIABLE, "", 1);
  ASSERT_TRUE(counter().activate(nullptr));
  counter().count(kClientA, kServer, 0xC0000000u, 4, &kMost);
  // The statistics interface itself is not counted, so only the first message appears in the dump.
  counter().count(kClientA, kServer, 1, 4, &kSelf);
  EXPECT_EQ(
      "QRV statistics dump:\n\nClientId: <100.7> (MOSTSubSystem.DSYSMOSTServer:4.5):\n   "
      "0xC0000000 1 4\n\n",
      textDump());

  // Without a lookup function a message without information cannot be counted.
  const unsigned before = ZvAssertStats::cheapAsserts();
  // With no lookup function and no information, the count is dropped and raises exactly one cheap
  // assert.
  counter().count(kClientB, kServer, 1, 4, nullptr);
  EXPECT_EQ(before + 1, ZvAssertStats::cheapAsserts());
}

TEST_F(StatisticsTest, SelfStatisticsWhenEnabled) {
  // Both variables set to "0" still enable counting.
  setenv(CQRVStatisticsCounter::FORCE_VARIABLE, "0", 1);
  setenv(CQRVStatisticsCounter::SELF_VARIABLE, "0", 1);
  ASSERT_TRUE(counter().activate(nullptr));
  counter().count(kClientA, kServer, 1, 4, &kSelf);
  EXPECT_EQ("QRV statistics dump:\n\nClientId: <100.7> (Unit.QRVStatistics:1.0):\n   0x1 1 4\n\n",
            textDump());
}

// Empty and "*" select every interface, a star matches any prefix or suffix, and a name without a
// star must match exactly: "abc" does not select "abcdef".
TEST_F(StatisticsTest, DumperFilterSelectsInterfaceNames) {
  setenv(CQRVStatisticsCounter::FORCE_VARIABLE, "1", 1);
  ASSERT_TRUE(counter().activate(nullptr));
  const SQRVInterfaceInformation abcdef{"abcdef", 1, 0};
  const SQRVInterfaceInformation abc{"abc", 1, 0};
  counter().count(SPartyID{1, 1}, kServer, 1, 1, &abcdef);
  counter().count(SPartyID{2, 1}, kServer, 1, 1, &abc);
  const struct {
    const char* filter;
    std::vector<std::string> clients;
  } kCases[] = {
      {"", {"client 1.1 abcdef", "client 1.2 abc"}},
      {"*", {"client 1.1 abcdef", "client 1.2 abc"}},
      {"abc*", {"client 1.1 abcdef", "client 1.2 abc"}},
      {"*def", {"client 1.1 abcdef"}},
      {"abc", {"client 1.2 abc"}},
      {"abcdef", {"client 1.1 abcdef"}},
      {"xyz*", {}},
  };
  for (const auto& c : kCases) {
    RecordingDumper dumper;
    counter().dump(c.filter, dumper);
    // `beginDump` is called even when no client matches, as with "xyz*".
    EXPECT_TRUE(dumper.began);
    std::vector<std::string> clients;
    for (const std::string& line : dumper.lines) {
      // Keeps only the per-client lines and drops the update lines.
      if (line.rfind("client", 0) == 0) clients.push_back(line);
    }
    EXPECT_EQ(c.clients, clients) << c.filter;
  }
}

TEST_F(StatisticsTest, ResetEmptiesAndRestartsTheClock) {
  // The virtual clock makes `ZvTestClock::advance` the only source of elapsed time.
  CZvVirtualClockScope clock;
  setenv(CQRVStatisticsCounter::FORCE_VARIABLE, "1", 1);
  ASSERT_TRUE(counter().activate(nullptr));
  const uint64_t started = counter().getStartTime();
  counter().count(kClientA, kServer, 1, 1, &kMost);
  ZvTestClock::advance(250);
  RecordingDumper dumper;
  counter().dump("*", dumper);
  EXPECT_EQ(250000000u, dumper.elapsed);
  EXPECT_EQ((std::vector<std::string>{"client 100.7 MOSTSubSystem.DSYSMOSTServer", "1 1 1"}),
            dumper.lines);
  counter().reset();
  // `reset` moves the start time to the current virtual time and empties all counts.
  EXPECT_EQ(started + 250000000u, counter().getStartTime());
  EXPECT_EQ("QRV statistics dump:\n\n", textDump());
}

TEST_F(StatisticsTest, ThreadsCountIntoOneCounter) {
  setenv(CQRVStatisticsCounter::FORCE_VARIABLE, "1", 1);
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([] {
      // Both threads activate; the second activation is only refused. Their counts go into one
      // counter: 2 × 2000 messages of 2 bytes make 4000 and 8000.
      CQRVStatisticsCounter::getInstance().activate(nullptr);
      for (int i = 0; i < kPerThread; ++i)
        CQRVStatisticsCounter::getInstance().count(kClientA, kServer, 1, 2, &kMost);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(
      "QRV statistics dump:\n\nClientId: <100.7> (MOSTSubSystem.DSYSMOSTServer:4.5):\n   0x1 4000 "
      "8000\n\n",
      textDump());
}

}  // namespace
