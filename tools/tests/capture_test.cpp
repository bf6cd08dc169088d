// A capture of the demo's traffic: mostsim --monitor --json --pcap, the demo
// FBlock and mostcall run as real processes; tshark (Debian) reads the
// capture with the installed Lua dissector, and every field of every packet
// must come out as the monitor printed the message it routed
// (capture_check.py compares them). Skipped only when tshark is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

const char kTshark[] = "/usr/bin/tshark";

TEST(CaptureTest, TsharkShowsTheFieldsAsTheyWereRouted) {
  if (::access(kTshark, X_OK) != 0) GTEST_SKIP() << "tshark is not installed";
  const std::string ns = "tools-capture-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  const std::string base = ::testing::TempDir() + "zv-capture-" + std::to_string(getpid());
  const std::string capture = base + ".pcapng";
  const std::string monitorLog = base + ".json";

  CZvChildProcess server(ZV_MOSTSIM_BINARY, {"--monitor", "--json", "--pcap", capture});
  ASSERT_TRUE(server.waitForText("mostsim: serving role")) << server.output();
  CZvChildProcess fblock(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"});
  ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();
  // The standard functions, a Set and its Status, an Error, a method's
  // acknowledged answer and a bounce.
  const std::vector<std::vector<std::string>> calls = {
      {"0x2201", "0x000", "Get"},
      {"0x2201", "0x010", "Get"},
      {"0x2201", "0x002", "Get", "1", "0"},
      {"0x2201", "0x400", "Set", "20"},
      {"0x2201", "0x123", "Get"},
      {"--sender-handle", "0x0A02", "0x2201", "0x430", "AbortAck"},
      {"0x3101", "0x000", "Get"},
  };
  for (std::vector<std::string> args : calls) {
    args.insert(args.begin(), {"--timeout", "60000"});
    const SZvProgramRun run = ZvRunProgram(ZV_MOSTCALL_BINARY, args);
    ASSERT_TRUE(run.exited) << run.out << run.err;
  }
  fblock.stop();
  server.stop();
  {
    std::ofstream out(monitorLog);
    out << server.output();
  }
  const SZvProgramRun check = ZvRunProgram(
      "/usr/bin/env", {"python3", ZV_CAPTURE_CHECK, kTshark, ZV_DISSECTOR, capture, monitorLog});
  EXPECT_EQ(check.out, "ok\n") << check.err << server.output();
  std::remove(capture.c_str());
  std::remove(monitorLog.c_str());
}

}  // namespace
