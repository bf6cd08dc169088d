// mostcall's exit statuses against the demo FBlock, each status from the
// answer that causes it, and its JSON lines read by an independent JSON
// parser (python3). mostsim, the demo FBlock and mostcall run as real
// processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

class MostcallExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "tools-exit-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {}));
    ASSERT_TRUE(server.waitForText("mostsim: serving role")) << server.output();
    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}));
    ASSERT_TRUE(fblock.waitForText("FBlock 2201 active")) << fblock.output();
  }
  void TearDown() override {
    fblock.stop();
    server.stop();
  }
  // Runs mostcall with a time-out no test may wait for: every status here
  // comes from an answer or a bounce, never from the time running out.
  static SZvProgramRun mostcall(std::vector<std::string> args) {
    args.insert(args.begin(), {"--timeout", "600000"});
    return ZvRunProgram(ZV_MOSTCALL_BINARY, args);
  }
  CZvChildProcess server;
  CZvChildProcess fblock;
};

TEST_F(MostcallExitStatusTest, EachOutcomeHasItsOwnStatus) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {"Status", {"0x2201", "0x400", "Get"}, 0, "Fkt 400 Status len 1"},
      {"Error", {"0x2201", "0x123", "Get"}, 3, "errorCode=03 errorName=\"FktIDNotAvailable\""},
      {"ErrorAck",
       {"--sender-handle", "0x0A02", "0x2201", "0x430", "AbortAck"},
       3,
       "senderHandle=0A02 errorCode=43 errorName=\"MethodAborted\""},
      {"command not delivered",
       {"0x3101", "0x000", "Get"},
       4,
       "TX_FAILED [0100->0100] TI 7 NoReceiver"},
      // A report sent by mostcall itself bounces to the FBlock side of its
      // client; mostcall notices it instead of waiting out its time-out.
      {"own report not delivered", {"0x2201", "0x400", "12", "5"}, 4, "TX_FAILED"},
  };
  for (const auto& c : cases) {
    const SZvProgramRun run = mostcall(c.args);
    ASSERT_TRUE(run.exited) << c.what;
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.what << "\n" << run.out;
  }
}

TEST_F(MostcallExitStatusTest, JsonLinesParseAndCarryTheDecodedAnswer) {
  const SZvProgramRun run = mostcall({"--json", "0x2201", "0x000", "Get"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Every line one object with the documented fields; the FktIDs answer
  // lists the demo's Volume (0x400) among its functions.
  const char* check =
      "import json, sys\n"
      "lines = [json.loads(l) for l in sys.argv[1].splitlines()]\n"
      "keys = {'time', 'direction', 'transmissionInfo', 'client', 'clientName', 'source', "
      "'target',\n"
      "        'fblock', 'instance', 'fktID', 'opType', 'opTypeName', 'length', 'payload',\n"
      "        'decoded', 'malformed'}\n"
      "assert all(keys <= set(l) for l in lines), lines\n"
      "tx, rx = lines\n"
      "assert (tx['direction'], tx['opTypeName'], tx['fblock'], tx['instance']) == ('TX', 'Get', "
      "0x22, 1), tx\n"
      "assert (rx['direction'], rx['function'], rx['opTypeName']) == ('RX', 'FktIDs', 'Status'), "
      "rx\n"
      "assert 0x400 in rx['decoded']['functions'] and rx['length'] * 2 == len(rx['payload']), rx\n"
      "print('ok')\n";
  const SZvProgramRun parsed = ZvRunProgram("/usr/bin/env", {"python3", "-c", check, run.out});
  EXPECT_EQ(parsed.out, "ok\n") << parsed.err << run.out;
}

// The trace commands of a running mostsim through zvtrace: a missing
// argument is wrong usage, a command that reports failure fails, and a
// dump shows its lines to the caller.
TEST_F(MostcallExitStatusTest, ZvtraceFailsOnFailedCommandsAndMissingArguments) {
  const std::string socket = "/tmp/zv-exit-" + std::to_string(getpid()) + ".sock";
  setenv("ZV_TRACE_SOCKET", socket.c_str(), 1);
  CZvChildProcess traced(ZV_MOSTSIM_BINARY, {"--role", "Traced"});
  unsetenv("ZV_TRACE_SOCKET");
  ASSERT_TRUE(traced.waitForText("mostsim: serving role")) << traced.output();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"call", "ZvDebug_addQRVFilter"}, 2, "", "needs the argument servicename"},
      {{"call", "ZvDebug_addQRVFilter", "*.DSYSMOSTServer", "REQ"},
       2,
       "",
       "needs the argument mode"},
      {{"call", "ZvDebug_addQRVFilter", "no-dot", "REQ", "i"},
       1,
       "",
       "failed\n  Invalid Service Name"},
      {{"call", "ZvDebug_addQRVFilter", "*.DSYSMOSTServer", "REQ", "i", "x"},
       2,
       "",
       "takes 3 arguments, not 4"},
      {{"call", "ZvDebug_addQRVFilter", "*.DSYSMOSTServer", "REQ", "i"}, 0, "Filter added\n", ""},
      {{"call", "ZvDebug_dumpQRVFilters"}, 0, "QRV Filters:\n", ""},
      {{"call", "NoSuchCommand"}, 1, "", "unknown command"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{socket};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const SZvProgramRun run = ZvRunProgram(ZV_ZVTRACE_BINARY, args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << "\n" << run.out << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  traced.stop();
  ::unlink(socket.c_str());
}

}  // namespace
