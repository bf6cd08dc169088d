// The sampling loop of memgauge, driven through plugin_cb_main with exact
// measurements.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "memgauge/plugin_interface.h"
#include "memgauge/tests/test_host.h"

namespace zv_memgauge_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test runs the tool on the calling thread against a fake source; TearDown removes the fake
// so no later test reads through a pointer to this destroyed fixture.
class ToolLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_cb_set_start_delay(0);
    host.install();
    zv_memgauge::setMeasurementSourceForTesting(&source);
  }
  void TearDown() override { zv_memgauge::setMeasurementSourceForTesting(nullptr); }

  TestHost& host = TestHost::instance();
  FakeMeasurementSource source;
};

// With the fake's defaults the run sleeps three times at the default 1000 ms. The first cycle
// after the start-up reading prints nothing, so two reports follow, both for tool id 7. The host
// records status 2 and then 0 twice.
TEST_F(ToolLoopTest, FirstCycleIsSilentAndEveryLaterCycleReports) {
  EXPECT_EQ(host.runTool({}), ZV_TOOL_STATUS_FINISHED);
  EXPECT_THAT(host.outputs(), ElementsAre("   4000 free [kB],    4000 min [kB],  60.00% CPU idle",
                                          "   4000 free [kB],    4000 min [kB],  60.00% CPU idle"));
  EXPECT_THAT(host.outputToolIds(), ElementsAre(7, 7));
  EXPECT_THAT(host.statuses(), ElementsAre(2, 0, 0));
  EXPECT_THAT(host.errors(), IsEmpty());
  EXPECT_THAT(source.sleeps, ElementsAre(1000, 1000, 1000));
}

// A report comes when the summed idle percentage reaches the -c limit: 2 × 30 = 60 passes 50 and
// 60 but not 61, and 8 × 100 = 800 passes 790.
TEST_F(ToolLoopTest, IdleLimitComparesTheSumOverAllProcessors) {
  struct Case {
    int processors;
    double idle_fraction;
    const char* limit;
    bool reports;
  };
  // Two processors 30 % idle each make 60; eight processors are served too.
  const Case cases[] = {
      {2, 0.3, "50", true}, {2, 0.3, "60", true}, {2, 0.3, "61", false}, {8, 1.0, "790", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-c ") + c.limit + " with " + std::to_string(c.processors) + " cpus");
    // The host is installed again and a fresh fake is used for each case, so the outputs counted
    // belong to this run alone.
    host.install();
    FakeMeasurementSource fake;
    fake.processors = c.processors;
    fake.idle_fraction = c.idle_fraction;
    zv_memgauge::setMeasurementSourceForTesting(&fake);
    EXPECT_EQ(host.runTool({"-c", c.limit}), ZV_TOOL_STATUS_FINISHED);
    EXPECT_EQ(host.outputs().size(), c.reports ? 2u : 0u);
  }
  host.install();
  FakeMeasurementSource eight;
  eight.processors = 8;
  eight.idle_fraction = 1.0;
  // Two sleeps leave room for one report, and that report shows the sum, 800.00%, not a
  // per-processor average.
  eight.stop_after_sleeps = 2;
  zv_memgauge::setMeasurementSourceForTesting(&eight);
  host.runTool({});
  EXPECT_THAT(host.outputs(), ElementsAre("   4000 free [kB],    4000 min [kB], 800.00% CPU idle"));
}

// With -l 2500, cycle 1 (3000 kB) is silent as first cycles are. Cycles 2 and 3 (1000 and 2000 kB)
// are under the limit, and the minimum stays at 1000 after free memory rises. With -l 1500 the
// 2000 kB cycle stays silent.
TEST_F(ToolLoopTest, MemoryLimitAndMinimum) {
  // Start-up reading, then cycles 1 to 3.
  source.free_kb = {3000, 3000, 1000, 2000};
  EXPECT_EQ(host.runTool({"-l", "2500"}), ZV_TOOL_STATUS_FINISHED);
  EXPECT_THAT(host.outputs(), ElementsAre("   1000 free [kB],    1000 min [kB],  60.00% CPU idle",
                                          "   2000 free [kB],    1000 min [kB],  60.00% CPU idle"));

  host.install();
  FakeMeasurementSource strict;
  strict.free_kb = {3000, 3000, 1000, 2000};
  zv_memgauge::setMeasurementSourceForTesting(&strict);
  host.runTool({"-l", "1500"});
  EXPECT_THAT(host.outputs(), ElementsAre("   1000 free [kB],    1000 min [kB],  60.00% CPU idle"));
}

TEST_F(ToolLoopTest, FreeMemoryIsRoundedDownToKilobytes) {
  // 1023 bytes short of 4001 kB still reads as 4000 kB.
  struct OddBytes : FakeMeasurementSource {
    // 4001 × 1024 − 1 = 4097023 bytes, which integer division by 1024 turns into 4000 kB.
    bool readFreeBytes(int64_t* bytes) override {
      *bytes = 4001 * 1024 - 1;
      return true;
    }
  } odd;
  odd.stop_after_sleeps = 2;
  zv_memgauge::setMeasurementSourceForTesting(&odd);
  host.runTool({});
  EXPECT_THAT(host.outputs(), ElementsAre("   4000 free [kB],    4000 min [kB],  60.00% CPU idle"));
}

TEST_F(ToolLoopTest, TimestampsShowTheMonotonicClock) {
  source.stop_after_sleeps = 2;
  // The -d period is also accepted in hex: 0x1f4 is 500 ms.
  host.runTool({"-t", "-d", "0x1f4"});
  // The clock starts at 5000 ms; the report follows one sleep of 500 ms.
  EXPECT_THAT(
      host.outputs(),
      ElementsAre("t=     5500 [msec],    4000 free [kB],    4000 min [kB],  60.00% CPU idle"));
}

// The default 4000 kB lies under 5000 kB, so each of the two reporting cycles adds a report, the
// limit line and the return line after the start-up line, giving 7 outputs. The silent first cycle
// runs nothing, which leaves two "hit" lines in the file.
TEST_F(ToolLoopTest, EmergencyScriptRunsInEveryReportingCycleAtTheLimit) {
  char path[] = "/tmp/memgauge_emergency_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string script = std::string("echo hit >> ") + path;
  EXPECT_EQ(host.runTool({"-e", script + "@5000"}), ZV_TOOL_STATUS_FINISHED);
  std::vector<std::string> outputs = host.outputs();
  ASSERT_EQ(outputs.size(), 7u);
  EXPECT_EQ(outputs[0], "using '" + script + "' as emergency script at 5000KB");
  EXPECT_EQ(outputs[2], "emergency limit of 5000KB RAM reached, executing script '" + script + "'");
  EXPECT_EQ(outputs[3], "'" + script + "' returned '0'");
  std::ifstream written(path);
  std::string all((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "hit\nhit\n");
  unlink(path);

  // Above the limit nothing runs; a failing script reports its exit status.
  host.install();
  FakeMeasurementSource above;
  // Cycle 1 at 6000 kB is silent; cycle 2 at 4000 kB reports and runs "exit 3", whose exit status
  // 3 is printed.
  above.free_kb = {6000, 6000, 4000};
  above.stop_after_sleeps = 2;
  zv_memgauge::setMeasurementSourceForTesting(&above);
  host.runTool({"-e", "exit 3@5000"});
  EXPECT_THAT(host.outputs(),
              ElementsAre("using 'exit 3' as emergency script at 5000KB",
                          "   4000 free [kB],    4000 min [kB],  60.00% CPU idle",
                          "emergency limit of 5000KB RAM reached, executing script 'exit 3'",
                          "'exit 3' returned '3'"));
}

// fail_free_read_at counts free-memory reads, with the start-up read as 0; a negative value in
// cycle 1 also ends the run. Each case records status 2 and then 4, and only the processor and
// negative-memory cases log an error text.
TEST_F(ToolLoopTest, MeasurementFailuresEndWithStatus4) {
  struct Case {
    const char* name;
    int processors;
    std::vector<long long> free_kb;
    int fail_free_read_at;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"start-up reading fails", 2, {4000}, 0, {}},
      {"reading in the loop fails", 2, {4000}, 2, {}},
      {"no processor found", 0, {4000}, -1, {"System with 0 cpu not supported"}},
      {"negative free memory", 2, {4000, -5}, -1, {"aborted due to previous error."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.install();
    FakeMeasurementSource fake;
    fake.processors = c.processors;
    fake.free_kb = c.free_kb;
    fake.fail_free_read_at = c.fail_free_read_at;
    zv_memgauge::setMeasurementSourceForTesting(&fake);
    EXPECT_EQ(host.runTool({}), ZV_TOOL_STATUS_ERROR);
    EXPECT_THAT(host.statuses(), ElementsAre(2, 4));
    EXPECT_EQ(host.errors(), c.errors);
  }
}

// The priority is rejected before the tool reports itself running, so 4 is the only status
// recorded.
TEST_F(ToolLoopTest, PriorityOutsideThePolicyRangeIsAnError) {
  EXPECT_EQ(host.runTool({"-p", "1000"}), ZV_TOOL_STATUS_ERROR);
  EXPECT_THAT(host.errors(), ElementsAre(" priority out of range!"));
  EXPECT_THAT(host.statuses(), ElementsAre(4));
}

TEST_F(ToolLoopTest, TriggerChangesThePeriodFromTheNextSleepOn) {
  // The trigger fires inside the first sleep, so that sleep keeps 1000 ms and only the following
  // two use 250 ms.
  source.on_sleep = [](int index) {
    if (index != 0) return;
    SZvTriggerCommand command{1, ZV_TRIGGER_TYPE_NUMBER, "250"};
    EXPECT_EQ(plugin_cb_trigger(&command), 0);
  };
  host.runTool({});
  EXPECT_THAT(source.sleeps, ElementsAre(1000, 250, 250));
}

// The id is mapped only while runTool runs, so this thread reads 0 once the tool has returned.
TEST_F(ToolLoopTest, ToolThreadIsMappedToItsToolIdWhileRunning) {
  int id_inside = -1;
  host.on_running = [&] { id_inside = get_own_tool_id(); };
  host.runTool({}, 42);
  EXPECT_EQ(id_inside, 42);
  EXPECT_EQ(get_own_tool_id(), 0);
}

}  // namespace
}  // namespace zv_memgauge_test
