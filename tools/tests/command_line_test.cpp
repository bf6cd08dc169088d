// The command lines of the tools and examples, run as real processes: every
// tool answers --help on standard output and --version, a wrong argument ends
// with status 2 and a message that names it, never with the usage text or a
// crash, and a missing, malformed or unreadable file is named too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tools/tests/child_process.h"
#include "zvunit_version.h"

namespace {

// A tool as the tests run it: name is the word that --help must print right after "usage: " and
// that --version must print first; path is the binary that is started.
struct STool {
  const char* name;
  const char* path;
};

// The tools held to --help, -h and --version. The example programs appear only in kBadCases, so
// their help and version output is not checked here.
const STool kTools[] = {
    {"mostcall", ZV_MOSTCALL_BINARY},   {"mostsim", ZV_MOSTSIM_BINARY},
    {"zvtrace", ZV_ZVTRACE_BINARY},     {"pxm", ZV_PXM_BINARY},
    {"fsnctl", ZV_FSNCTL_BINARY},       {"mtrace_reader", ZV_MTRACE_READER_BINARY},
    {"fbkit-gen", ZV_FBKIT_GEN_BINARY},
};

// A wrong argument or a bad config file must end with 2. kFailureStatus (1) is for runs whose
// arguments were accepted but whose work failed, such as an unwritable capture or a missing
// server.
constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

class CommandLineTest : public ::testing::Test {
 protected:
  // A namespace of its own, so that no server of another test or of the
  // desk answers mostcall.
  void SetUp() override {
    // The pid keeps test binaries that run in parallel apart. setenv overwrites any inherited
    // value, and every child started by ZvRunProgram gets this environment through execv.
    const std::string ns = "tools-command-line-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  }
};

// A tool passes only when both help spellings and --version answer with status 0 on standard
// output and leave standard error empty.
TEST_F(CommandLineTest, EveryToolAnswersHelpAndVersion) {
  for (const STool& tool : kTools) {
    // The tool's name is attached to any failure inside the loop, so a failing expectation says
    // which tool broke it.
    SCOPED_TRACE(tool.name);
    for (const char* help : {"--help", "-h"}) {
      const SZvProgramRun run = ZvRunProgram(tool.path, {help});
      EXPECT_TRUE(run.exited);
      EXPECT_EQ(run.status, 0);
      // rfind with start position 0 can only match at 0, so this checks that the output begins
      // with the prefix. For example, "usage: mostcall ..." gives 0, while a banner line before it
      // gives npos.
      EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    }
    const SZvProgramRun run = ZvRunProgram(tool.path, {"--version"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, so the version must be the only line. For example, "mostcall
    // (zvunit) " + ZVUNIT_VERSION_STRING + "\n", with no trailing text.
    EXPECT_EQ(run.out, std::string(tool.name) + " (zvunit) " + ZVUNIT_VERSION_STRING + "\n");
    EXPECT_EQ(run.err, "");
  }
}

// One wrong command line: the binary, its arguments, and a piece of text that standard error must
// contain.
struct SBadCase {
  const char* tool;
  std::vector<std::string> args;
  // The check uses find, so a fragment such as "not '0'" pins only that part of the message and
  // leaves the rest free.
  const char* message;  // must appear on standard error
};

// Each case must end with status 2, name the bad value on standard error, point to --help without
// printing the usage, and write nothing to standard output. Some cases cover limits:
// "99999999999999999999" goes past a 64-bit integer, and "0x10000" is one past four hex digits.
const SBadCase kBadCases[] = {
    {ZV_MOSTCALL_BINARY, {"zz", "0x000", "Get"}, "FBLOCKKEY 'zz' is not four hex digits"},
    {ZV_MOSTCALL_BINARY, {"0x10000", "0x000", "Get"}, "FBLOCKKEY '0x10000' is not four hex digits"},
    // A key shorter than four digits could be the FBlock ID alone or a
    // decimal number: refused rather than guessed at.
    {ZV_MOSTCALL_BINARY, {"22", "0x000", "Get"}, "FBLOCKKEY '22' is not four hex digits"},
    {ZV_MOSTCALL_BINARY, {"0x221", "0x000", "Get"}, "FBLOCKKEY '0x221' is not four hex digits"},
    {ZV_MOSTCALL_BINARY, {"12345", "0x000", "Get"}, "FBLOCKKEY '12345' is not four hex digits"},
    {ZV_MOSTCALL_BINARY,
     {"--raw", "--json", "0x2201", "0x000", "Get"},
     "--raw and --json exclude each other"},
    {ZV_MOSTSIM_BINARY, {"--json"}, "shape the monitor: add --monitor"},
    {ZV_MTRACE_READER_BINARY, {"--follow", "trace"}, "unknown option '--follow'"},
    {ZV_MTRACE_READER_BINARY, {"a", "b"}, "one FILE only, not also 'b'"},
    {ZV_MOSTSIM_BINARY, {"--monitor", "--pcap", ""}, "--pcap needs a file name"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x1000", "Get"}, "FKTID '0x1000' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "-1", "Get"}, "FKTID '-1' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000", "Bogus"}, "OPTYPE 'Bogus' is neither"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000", "16"}, "OPTYPE '16' is neither"},
    {ZV_MOSTCALL_BINARY,
     {"0x2201", "0x400", "Set", "20", "0x100"},
     "BYTE 2 '0x100' is not a number"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x400", "Set", " 1"}, "BYTE 1 ' 1' is not a number"},
    {ZV_MOSTCALL_BINARY,
     {"--timeout", "-5", "0x2201", "0x000", "Get"},
     "--timeout needs milliseconds from 1 to 600000, not '-5'"},
    {ZV_MOSTCALL_BINARY, {"--timeout", "0", "0x2201", "0x000", "Get"}, "not '0'"},
    {ZV_MOSTCALL_BINARY,
     {"--timeout", "99999999999999999999", "0x2201", "0x000", "Get"},
     "not '99999999999999999999'"},
    {ZV_MOSTCALL_BINARY, {"--timeout"}, "--timeout needs a value"},
    {ZV_MOSTCALL_BINARY, {"--role", ""}, "--role needs a name"},
    {ZV_MOSTCALL_BINARY, {"--verbose", "0x2201", "0x000", "Get"}, "unknown option '--verbose'"},
    {ZV_MOSTCALL_BINARY, {}, "missing FBLOCKKEY"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x000"}, "missing OPTYPE"},
    {ZV_MOSTCALL_BINARY, {"--count", "3", "0x2201", "0x400", "Get"}, "--count needs --subscribe"},
    {ZV_MOSTCALL_BINARY,
     {"--subscribe", "--count", "0", "0x2201", "0x400"},
     "--count needs a number"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201"}, "missing FKTID"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201", "1", "2", "3", "4", "5"}, "at most 4 FKTIDs"},
    {ZV_MOSTCALL_BINARY, {"--subscribe", "0x2201", "0x400", "Get"}, "FKTID 'Get' is not a number"},
    {ZV_MOSTCALL_BINARY, {"--sender-handle"}, "--sender-handle needs a value"},
    {ZV_MOSTCALL_BINARY,
     {"--sender-handle", "0x10000", "0x2201", "0x430", "StartResultAck"},
     "--sender-handle needs a number from 0 to 0xFFFF, not '0x10000'"},
    {ZV_MOSTCALL_BINARY, {"--sender-handle", "-1", "0x2201", "0x430", "StartAck"}, "not '-1'"},
    {ZV_MOSTCALL_BINARY,
     {"--sender-handle", "1", "0x2201", "0x430", "StartResult"},
     "--sender-handle goes with StartResultAck, AbortAck or StartAck, not 'StartResult'"},
    {ZV_MOSTCALL_BINARY,
     {"--sender-handle", "1", "--subscribe", "0x2201", "0x400"},
     "not '--subscribe'"},
    {ZV_MOSTCALL_BINARY, {"0x2201", "0x430", "AbortAck"}, "AbortAck needs --sender-handle"},
    {ZV_MOSTSIM_BINARY, {"--monitor", "--fblock", "0x100"}, "--fblock '0x100' is not an FBlock ID"},
    {ZV_MOSTSIM_BINARY, {"--monitor", "--function", "zz"}, "--function 'zz' is not a function ID"},
    {ZV_MOSTSIM_BINARY, {"--fblock", "0x22"}, "add --monitor"},
    {ZV_MOSTSIM_BINARY,
     {"--config", "/nonexistent/mostsim.conf"},
     "--config '/nonexistent/mostsim.conf'"},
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
    {ZV_DEMO_FBLOCK_BINARY, {"--fblock", "zz"}, "--fblock 'zz' is not an FBlock key"},
    {ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x10000"}, "--fblock '0x10000' is not an FBlock key"},
    {ZV_DEMO_FBLOCK_BINARY, {"--role"}, "--role needs a value"},
    {ZV_DEMO_FBLOCK_BINARY, {"--role", ""}, "--role needs a name"},
    {ZV_DEMO_FBLOCK_BINARY, {"--verbose"}, "unknown argument '--verbose'"},
    {ZV_DEMO_FBLOCK_BINARY,
     {"--seek-ms", "soon"},
     "--seek-ms 'soon' is not a number from 0 to 60000"},
    {ZV_DEMO_FBLOCK_BINARY, {"--seek-ms", "60001"}, "--seek-ms '60001' is not a number"},
    {ZV_WRAPPER_FBLOCK_BINARY, {"--remote", "zz"}, "--remote 'zz' is not an FBlock key"},
    {ZV_WRAPPER_FBLOCK_BINARY, {"--fblock", "0x10000"}, "--fblock '0x10000' is not an FBlock key"},
    {ZV_WRAPPER_FBLOCK_BINARY, {"--remote"}, "--remote needs a value"},
    {ZV_WRAPPER_FBLOCK_BINARY, {"--verbose"}, "unknown argument '--verbose'"},
    {ZV_SURFACE_WATCH_BINARY, {}, "missing --surface FILE"},
    {ZV_SURFACE_WATCH_BINARY, {"--surface"}, "--surface needs a value"},
    {ZV_SURFACE_WATCH_BINARY, {"--surface", "s", "--frames", "3"}, "unknown argument '--frames'"},
    {ZV_PRODUCER_CLIENT_BINARY,
     {"channel"},
     "takes 3 arguments: CHANNEL SURFACE_FILE OUTPUT_DIR, not 1"},
    {ZV_PLATFORM_DEMO_BINARY,
     {"--count", "many"},
     "--count 'many' is not a number from 1 to 1000000"},
    {ZV_PLATFORM_DEMO_BINARY, {"--count", "0"}, "--count '0' is not a number from 1"},
    {ZV_PLATFORM_DEMO_BINARY, {"--count"}, "--count needs a number"},
    {ZV_PLATFORM_DEMO_BINARY,
     {"--linger", "99999999999"},
     "--linger '99999999999' is not a number"},
    {ZV_PLATFORM_DEMO_BINARY, {"--serve"}, "--serve needs a PATH"},
    {ZV_IMGSHARE_DEMO_BINARY, {"--frames", "-1"}, "--frames '-1' is not a number from 1 to 100000"},
    {ZV_IMGSHARE_DEMO_BINARY, {"--frames", "0"}, "--frames '0' is not a number"},
    {ZV_IMGSHARE_DEMO_BINARY, {"--png"}, "--png needs a value"},
    {ZV_IMGSHARE_DEMO_BINARY, {"--size", "3"}, "unknown argument '--size'"},
};

TEST_F(CommandLineTest, WrongArgumentIsNamedWithoutTheUsageText) {
  for (const SBadCase& c : kBadCases) {
    std::string line = c.tool;
    // Each argument is quoted in the trace, so empty arguments ("") and ones with spaces (" 1")
    // stay visible when a case fails.
    for (const std::string& a : c.args) line += " '" + a + "'";
    SCOPED_TRACE(line);
    const SZvProgramRun run = ZvRunProgram(c.tool, c.args);
    // This is an ASSERT inside the loop, so a run ended by a signal stops the test and the later
    // cases are not run.
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, kUsageStatus);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The usage text must not appear, yet --help must be named, so a user learns where the full
    // usage is.
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    // The error goes only to standard error; standard output must stay empty even on failure.
    EXPECT_EQ(run.out, "");
  }
}

// Files named on the command line: "{dir}" stands for a fresh folder that
// holds the files of the case.
struct SFileCase {
  // The binary run for this case; its arguments and message may contain "{dir}".
  const char* tool;
  std::vector<std::string> args;
  // Each pair is written as dir + "/" + first with content second, before the run, and removed
  // after it.
  std::vector<std::pair<std::string, std::string>> files;  // name in {dir}, content
  // kUsageStatus for a bad config file, kFailureStatus where the file is used only after the
  // arguments were accepted.
  int status;
  const char* message;  // must appear on standard error, after "{dir}" is replaced
};

// The cases pass a missing path, a folder where a file is expected, malformed or binary content, a
// path under folders that do not exist, and /dev/full, where every write fails with "no space".
const SFileCase kFileCases[] = {
    {ZV_MOSTSIM_BINARY,
     {"--config", "{dir}/missing.conf"},
     {},
     kUsageStatus,
     "--config '{dir}/missing.conf': cannot read {dir}/missing.conf"},
    {ZV_MOSTSIM_BINARY, {"--config", "{dir}"}, {}, kUsageStatus, "{dir} is a directory"},
    {ZV_MOSTSIM_BINARY,
     {"--config", "{dir}/bad.conf"},
     {{"bad.conf", "# ok\nnode-id 0\n"}},
     kUsageStatus,
     "line 2: node-id needs one device ID from 0x0001 to 0xFFFE"},
    {ZV_MOSTSIM_BINARY,
     {"--config", "{dir}/binary.conf"},
     {{"binary.conf", std::string("\x7f\x00\xff\x01", 4)}},
     kUsageStatus,
     "line 1: unknown item"},
    {ZV_MOSTSIM_BINARY,
     {"--config", "{dir}/remote.conf"},
     {{"remote.conf", "remote 0x0101 0x2201 zz\n"}},
     kUsageStatus,
     "line 1: bad FBlock key 'zz'"},
    {ZV_MOSTSIM_BINARY,
     {"--monitor", "--pcap", "{dir}"},
     {},
     kFailureStatus,
     "cannot write the capture '{dir}'"},
    {ZV_MOSTSIM_BINARY,
     {"--monitor", "--pcap", "/dev/full"},
     {},
     kFailureStatus,
     "cannot write the capture '/dev/full'"},
    {ZV_PRODUCER_CLIENT_BINARY,
     {"channel", "{dir}/missing.surface", "{dir}"},
     {},
     kFailureStatus,
     "cannot open surface file '{dir}/missing.surface'"},
    {ZV_PRODUCER_CLIENT_BINARY,
     {"channel", "{dir}", "{dir}"},
     {},
     kFailureStatus,
     "cannot open surface file '{dir}'"},
    {ZV_PRODUCER_CLIENT_BINARY,
     {"channel", "{dir}/short.surface", "{dir}"},
     {{"short.surface", "x"}},
     kFailureStatus,
     "surface file '{dir}/short.surface' is not a surface of"},
    {ZV_SURFACE_WATCH_BINARY,
     {"--surface", "{dir}"},
     {},
     kFailureStatus,
     "cannot use surface file '{dir}'"},
    {ZV_SURFACE_WATCH_BINARY,
     {"--surface", "{dir}/no/such/folder"},
     {},
     kFailureStatus,
     "cannot use surface file '{dir}/no/such/folder'"},
    {ZV_PLATFORM_DEMO_BINARY,
     {"--serve", "{dir}/no/such/socket"},
     {},
     kFailureStatus,
     "cannot serve trace commands on '{dir}/no/such/socket'"},
};

// Replaces every "{dir}" (5 characters) with dir. The next search starts after the inserted text,
// so a dir that itself contains "{dir}" is not expanded again. For example, "--config
// '{dir}/missing.conf'" finds the first one at 10.
std::string withDir(std::string text, const std::string& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos;
       at = text.find("{dir}", at + dir.size())) {
    text.replace(at, 5, dir);
  }
  return text;
}

TEST_F(CommandLineTest, MissingMalformedOrUnreadableFileIsNamed) {
  for (const SFileCase& c : kFileCases) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    // Each case gets a folder of its own.
    char pattern[] = "/tmp/zv-tool-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The folder must exist before the arguments are built, because the file cases name paths
    // inside it.
    const std::string dir = pattern;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(withDir(a, dir));
    std::string line = c.tool;
    for (const std::string& a : args) line += " '" + a + "'";
    SCOPED_TRACE(line);
    // Content is written in binary mode with its exact size, so the zero byte in the binary.conf
    // content reaches the file.
    for (const auto& file : c.files) {
      FILE* out = std::fopen((dir + "/" + file.first).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(file.second.data(), 1, file.second.size(), out);
      std::fclose(out);
    }
    const SZvProgramRun run = ZvRunProgram(c.tool, args);
    // Cleanup runs before the checks, because a failing ASSERT below returns and would leave the
    // folder behind. rmdir removes the folder only when it is empty.
    for (const auto& file : c.files) std::remove((dir + "/" + file.first).c_str());
    ::rmdir(dir.c_str());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, c.status);
    // The expected message is expanded the same way, because the tools print the path they were
    // given.
    EXPECT_NE(run.err.find(withDir(c.message, dir)), std::string::npos) << run.err;
  }
}

TEST_F(CommandLineTest, MostcallReadsFBlockKeysAsHexWithOrWithoutPrefix) {
  // Past the argument check, only the missing server stops these runs.
  for (const char* key : {"2201", "0x2201", "0X22aB", "3001"}) {
    const SZvProgramRun run =
        ZvRunProgram(ZV_MOSTCALL_BINARY, {"--role", "Nobody", key, "0x000", "Get"});
    // Status 1, not 2, shows that the key got past the argument check; a refused key would end
    // with kUsageStatus.
    EXPECT_EQ(run.status, kFailureStatus) << key << ": " << run.err;
  }
}

TEST_F(CommandLineTest, MostcallWithoutServerSaysSoInsteadOfWaiting) {
  // The time-out is far longer than any test may take: only the missing
  // server can end this run.
  const SZvProgramRun run = ZvRunProgram(
      ZV_MOSTCALL_BINARY, {"--timeout", "600000", "--role", "Nobody", "0x2201", "0x000", "Get"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, kFailureStatus);
  // The whole of standard error is compared: exactly this one line, which names the role, with no
  // usage text or other output.
  EXPECT_EQ(run.err, "mostcall: no MOST server serves role 'Nobody'\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
