// A data channel across processes: the simulated server, the FBlock half of
// data_channel_demo and its controller half, all real processes. The
// controller asks for a channel, switches it on through the list, receives
// the frames the FBlock sends with its mother's send() and removes the
// channel; a second controller gets the next ID of the pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/tests/child_process.h"

namespace {

// Where text occurs in output after from; npos when not.
size_t after(const std::string& output, const std::string& text, size_t from) {
  return from == std::string::npos ? std::string::npos : output.find(text, from);
}

class DataChannelAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "mostsim-channel-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    server.start(ZV_MOSTSIM_BINARY, {});
    fblock.start(ZV_DATA_CHANNEL_DEMO_BINARY, {"--fblock", "--frames", "3"});
    ASSERT_TRUE(fblock.waitForText("FBlock 2301 active")) << fblock.output();
  }
  // Runs the controller half to its end; its output.
  std::string runController() {
    CZvChildProcess controller(ZV_DATA_CHANNEL_DEMO_BINARY, {"--controller", "--frames", "3"});
    int status = -1;
    EXPECT_TRUE(controller.waitForExit(status)) << controller.output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                               << controller.output();
    return controller.output();
  }
  CZvChildProcess server;
  CZvChildProcess fblock;
};

TEST_F(DataChannelAcrossProcesses, ControllerReceivesTheFramesOfItsChannelAndRemovesIt) {
  const std::string first = runController();
  // In this order, each once.
  size_t at = 0;
  for (const char* line : {"channel 0900 created", "channel 0900 switched on",
                           "channel 0900 received 'frame 1'", "channel 0900 received 'frame 2'",
                           "channel 0900 received 'frame 3'", "channel 0900 removed"}) {
    at = after(first, line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << first;
  }
  EXPECT_EQ(first.find("frame 4"), std::string::npos);
  ASSERT_TRUE(fblock.waitForText("channel 0900 removed")) << fblock.output();
  EXPECT_EQ(fblock.countText("channel 0900 switched on"), 1u) << fblock.output();

  // The removed ID queues behind the spare ones.
  const std::string second = runController();
  EXPECT_NE(second.find("channel 0901 received 'frame 3'"), std::string::npos) << second;
  ASSERT_TRUE(fblock.waitForText("channel 0901 removed")) << fblock.output();
}

}  // namespace
