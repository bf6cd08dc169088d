// The monitor mode across processes: mostsim --monitor with a filter, the demo
// FBlock application and mostcall as real processes. A command sent through
// mostcall and its answer appear in the monitor's output; a command to
// another FBlock, routed before it, does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tools/tests/run_program.h"

namespace {

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "tools-monitor-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    char pattern[] = "/tmp/zv-monitor-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    ZvStopProgram(fblock);
    ZvStopProgram(server);
    std::remove((dir + "/server.log").c_str());
    std::remove((dir + "/fblock.log").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
  pid_t server = -1;
  pid_t fblock = -1;
};

TEST_F(MonitorTest, CommandThroughMostcallAppearsAndOtherFBlockIsFilteredOut) {
  const std::string serverLog = dir + "/server.log";
  const std::string fblockLog = dir + "/fblock.log";
  server = ZvStartProgram(ZV_MOSTSIM_BINARY, {"--monitor", "--fblock", "0x22"}, serverLog);
  ASSERT_TRUE(ZvWaitForText(serverLog, "mostsim: serving role")) << ZvReadFile(serverLog);
  fblock = ZvStartProgram(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}, fblockLog);
  ASSERT_TRUE(ZvWaitForText(fblockLog, "FBlock 2201 active")) << ZvReadFile(fblockLog);

  // The server routes (and would print) each command before it answers, so
  // once mostcall has its answer the monitor has seen the message.
  const SZvProgramRun elsewhere =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--timeout", "60000", "0x3101", "0x000", "Get"});
  EXPECT_EQ(elsewhere.status, 1) << elsewhere.out << elsewhere.err;
  EXPECT_NE(elsewhere.out.find("[TX FAILED TI 7]"), std::string::npos) << elsewhere.out;
  const SZvProgramRun call =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--timeout", "60000", "0x2201", "0x000", "Get"});
  ASSERT_EQ(call.status, 0) << call.out << call.err;

  // Command and answer, each as it left its sender and as it reached its
  // receiver; the FktIDs answer carries its payload underneath.
  ASSERT_TRUE(ZvWaitForText(serverLog, "22 01 0000 0C 001A")) << ZvReadFile(serverLog);
  const std::string log = ZvReadFile(serverLog);
  EXPECT_NE(log.find("] 22 01 0000 01 0000 ["), std::string::npos) << log;
  EXPECT_NE(log.find("] [TX]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [RX]\n       Data: "), std::string::npos) << log;
  EXPECT_EQ(log.find(" 31 01 "), std::string::npos) << log;
}

}  // namespace
