// The monitor mode across processes: mostsim --monitor with a filter, the demo
// FBlock application and mostcall as real processes. A command sent through
// mostcall and its answer appear in the monitor's output (--raw: in the spy
// format scripts read; by default decoded, with the clients' names); a
// command to another FBlock, routed before it, does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "tools-monitor-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  }
  void TearDown() override {
    fblock.stop();
    server.stop();
  }
  CZvChildProcess server;
  CZvChildProcess fblock;
};

TEST_F(MonitorTest, CommandThroughMostcallAppearsAndOtherFBlockIsFilteredOut) {
  ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--monitor", "--raw", "--fblock", "0x22"}));
  ASSERT_TRUE(server.waitForText("mostsim: serving role")) << server.output();
  ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
  ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();

  // The server routes (and would print) each command before it answers, so
  // once mostcall has its answer the monitor has seen the message.
  const SZvProgramRun elsewhere =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--raw", "--timeout", "60000", "0x3101", "0x000", "Get"});
  EXPECT_EQ(elsewhere.status, 4) << elsewhere.out << elsewhere.err;
  EXPECT_NE(elsewhere.out.find("[TX FAILED TI 7]"), std::string::npos) << elsewhere.out;
  const SZvProgramRun call =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--timeout", "60000", "0x2201", "0x000", "Get"});
  ASSERT_EQ(call.status, 0) << call.out << call.err;

  // Command and answer, each as it left its sender and as it reached its
  // receiver; the FktIDs answer carries its payload underneath.
  ASSERT_TRUE(server.waitForText("22 01 0000 0C 001A")) << server.output();
  const std::string log = server.output();
  EXPECT_NE(log.find("] 22 01 0000 01 0000 ["), std::string::npos) << log;
  EXPECT_NE(log.find("] [TX]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [RX]\n       Data: "), std::string::npos) << log;
  EXPECT_EQ(log.find(" 31 01 "), std::string::npos) << log;
}

TEST_F(MonitorTest, DecodedLinesNameClientsFunctionsAndOpTypes) {
  ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--monitor", "--function", "0x000"}));
  ASSERT_TRUE(server.waitForText("mostsim: serving role")) << server.output();
  ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
  ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();
  const SZvProgramRun call =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--timeout", "60000", "0x2201", "0x000", "Get"});
  ASSERT_EQ(call.status, 0) << call.out << call.err;
  ASSERT_TRUE(server.waitForText(" functions=000-")) << server.output();
  const std::string log = server.output();
  // The FktIDs Status as the demo FBlock sent it, under its registration name.
  EXPECT_NE(log.find(" TX [0100->0100] client "), std::string::npos) << log;
  EXPECT_NE(log.find("(demo_fblock"), std::string::npos) << log;
  EXPECT_NE(log.find("FBlock 22.01 Fkt 000 FktIDs Status len "), std::string::npos) << log;
  EXPECT_NE(log.find("FBlock 22.01 Fkt 000 FktIDs Get len 0\n"), std::string::npos) << log;
}

}  // namespace
