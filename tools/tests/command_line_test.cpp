// The command lines of the tools, run as real processes: every tool answers
// --help on standard output and --version, and a wrong argument ends with
// status 2 and a message that names it, never with the usage text or a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tests/run_program.h"
#include "zvunit_version.h"

namespace {

struct STool {
  const char* name;
  const char* path;
};

const STool kTools[] = {
    {"mostcall", ZV_MOSTCALL_BINARY},
    {"mostsim", ZV_MOSTSIM_BINARY},
    {"zvtrace", ZV_ZVTRACE_BINARY},
    {"pxm", ZV_PXM_BINARY},
    {"fsnctl", ZV_FSNCTL_BINARY},
};

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

class CommandLineTest : public ::testing::Test {
 protected:
  // A namespace of its own, so that no server of another test or of the
  // desk answers mostcall.
  void SetUp() override {
    const std::string ns = "tools-command-line-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  }
};

TEST_F(CommandLineTest, EveryToolAnswersHelpAndVersion) {
  for (const STool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    for (const char* help : {"--help", "-h"}) {
      const SZvProgramRun run = ZvRunProgram(tool.path, {help});
      EXPECT_TRUE(run.exited);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    }
    const SZvProgramRun run = ZvRunProgram(tool.path, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(tool.name) + " (zvunit) " + ZVUNIT_VERSION_STRING + "\n");
    EXPECT_EQ(run.err, "");
  }
}

struct SBadCase {
  const char* tool;
  std::vector<std::string> args;
  const char* message;  // must appear on standard error
};

const SBadCase kBadCases[] = {
    {ZV_MOSTCALL_BINARY, {"zz", "0x000", "Get"}, "FBLOCKKEY 'zz' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x10000", "0x000", "Get"}, "FBLOCKKEY '0x10000' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x1000", "Get"}, "FKTID '0x1000' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "-1", "Get"}, "FKTID '-1' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000", "Bogus"}, "OPTYPE 'Bogus' is neither"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000", "16"}, "OPTYPE '16' is neither"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x400", "Set", "20", "0x100"}, "BYTE 2 '0x100' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x400", "Set", " 1"}, "BYTE 1 ' 1' is not a number"},
    {ZV_MOSTCALL_BINARY, {"--timeout", "-5", "0x2201", "0x000", "Get"},
     "--timeout needs milliseconds from 1 to 600000, not '-5'"},
    {ZV_MOSTCALL_BINARY, {"--timeout", "0", "0x2201", "0x000", "Get"}, "not '0'"},
    {ZV_MOSTCALL_BINARY, {"--timeout", "99999999999999999999", "0x2201", "0x000", "Get"},
     "not '99999999999999999999'"},
    {ZV_MOSTCALL_BINARY, {"--timeout"}, "--timeout needs a value"},
    {ZV_MOSTCALL_BINARY, {"--role", ""}, "--role needs a name"},
    {ZV_MOSTCALL_BINARY, {"--verbose", "0x2201", "0x000", "Get"}, "unknown option '--verbose'"},
    {ZV_MOSTCALL_BINARY, {}, "missing FBLOCKKEY"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000"}, "missing OPTYPE"},
    {ZV_MOSTCALL_BINARY, {"--count", "3", "0x2201", "0x400", "Get"}, "--count needs --subscribe"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "--count", "0", "0x2201", "0x400"}, "--count needs a number"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201"}, "missing FKTID"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201", "1", "2", "3", "4", "5"}, "at most 4 FKTIDs"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201", "0x400", "Get"}, "FKTID 'Get' is not a number"},
    {ZV_MOSTSIM_BINARY, {"--monitor", "--fblock", "0x100"}, "--fblock '0x100' is not an FBlock ID"},
    {ZV_MOSTSIM_BINARY, {"--monitor", "--function", "zz"}, "--function 'zz' is not a function ID"},
    {ZV_MOSTSIM_BINARY, {"--fblock", "0x22"}, "add --monitor"},
    {ZV_MOSTSIM_BINARY, {"--config", "/nonexistent/mostsim.conf"}, "--config '/nonexistent/mostsim.conf'"},
    {ZV_MOSTSIM_BINARY, {"--role"}, "--role needs a value"},
    {ZV_MOSTSIM_BINARY, {"monitor"}, "unknown argument 'monitor'"},
    {ZV_ZVTRACE_BINARY, {}, "missing SOCKET"},
    {ZV_ZVTRACE_BINARY, {"/tmp/socket"}, "missing the request"},
    {ZV_ZVTRACE_BINARY, {"/tmp/socket", "frob"}, "unknown request 'frob'"},
    {ZV_ZVTRACE_BINARY, {"/tmp/socket", "call"}, "call needs the NAME"},
    {ZV_ZVTRACE_BINARY, {"/tmp/socket", "list", "x"}, "list takes no arguments, not 'x'"},
    {ZV_ZVTRACE_BINARY, {"--list"}, "unknown option '--list'"},
    {ZV_FSNCTL_BINARY, {}, "missing COMMAND"},
    {ZV_FSNCTL_BINARY, {"frob"}, "unknown command 'frob'"},
    {ZV_FSNCTL_BINARY, {"--channel"}, "--channel needs a value"},
    {ZV_FSNCTL_BINARY, {"--quiet", "dump"}, "unknown option '--quiet'"},
    {ZV_FSNCTL_BINARY, {"add", "1", "100", "10"}, "add takes 4 arguments: ID SURFACE X Y, not 3"},
    {ZV_FSNCTL_BINARY, {"add", "1", "100", "ten", "2"}, "X 'ten' is not a number"},
    {ZV_FSNCTL_BINARY, {"remove", "0x100000000"}, "ID '0x100000000' is not a number"},
    {ZV_FSNCTL_BINARY, {"analyze", "-1"}, "MODE '-1' is not a number"},
    {ZV_FSNCTL_BINARY, {"dump", "all"}, "dump takes 0 arguments, not 1"},
    {ZV_FSNCTL_BINARY, {"screenshot", "x.png"}, "screenshot takes 2 arguments: ID FILE.png, not 1"},
    {ZV_PXM_BINARY, {}, "missing PLUGIN"},
    {ZV_PXM_BINARY, {"-q", "plugin.so"}, "invalid option -- 'q'"},
    {ZV_PXM_BINARY, {"--verbose", "plugin.so"}, "unrecognized option '--verbose'"},
    {ZV_PXM_BINARY, {"-D", "soon", "plugin.so"}, "-D needs milliseconds, not 'soon'"},
};

TEST_F(CommandLineTest, WrongArgumentIsNamedWithoutTheUsageText) {
  for (const SBadCase& c : kBadCases) {
    std::string line = c.tool;
    for (const std::string& a : c.args) line += " '" + a + "'";
    SCOPED_TRACE(line);
    const SZvProgramRun run = ZvRunProgram(c.tool, c.args);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, kUsageStatus);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CommandLineTest, MostcallWithoutServerSaysSoInsteadOfWaiting) {
  // The time-out is far longer than any test may take: only the missing
  // server can end this run.
  const SZvProgramRun run =
      ZvRunProgram(ZV_MOSTCALL_BINARY, {"--timeout", "600000", "--role", "Nobody", "0x2201", "0x000", "Get"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, kFailureStatus);
  EXPECT_EQ(run.err, "mostcall: no MOST server serves role 'Nobody'\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
