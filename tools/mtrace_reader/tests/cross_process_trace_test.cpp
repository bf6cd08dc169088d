// The tracing of the middleware across real processes: the simulated MOST
// server and the demo FBlock run, zvtrace switches the tracing of the
// DSYSMOSTServer service on at run time, requests appear in the server's
// trace, the statistics count them per client and update ID, the binary
// records decode with mtrace_reader, the filters survive a restart, and a
// text filter file given with -qrvtp seeds them.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper bound, in milliseconds, for each waitFor poll, so that a process that never gets there
// fails the test instead of hanging it.
constexpr int kWaitMs = 30000;

// A file that is missing or not yet written reads as an empty string, so the polls that call this
// simply keep waiting.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until done() holds; the other processes work in real time.
bool waitFor(const std::function<bool()>& done) {
  // Polls every 10 ms until the 30 s deadline.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the deadline, so a condition that turns true just as time runs out still
  // counts.
  return done();
}

// Each test gets its own temporary directory holding the shared trace file navi/M, a persistence
// directory and the per-process output, trace and socket files, plus an environment that points
// every started process at them.
class CrossProcessTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the created
    // directory's name.
    char pattern[] = "/tmp/qrvtraceXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    mDir = pattern;
    ::mkdir((mDir + "/navi").c_str(), 0755);
    ::close(::open((mDir + "/navi/M").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                   0644));  // the writers only open it
    ::mkdir((mDir + "/persist").c_str(), 0755);
    // The pid in the namespace value keeps concurrent runs of the test binary apart, and both
    // paths lie inside mDir, so everything the children write is removed in TearDown.
    mEnvironment = {"ZV_QRVI_NAMESPACE=qrvtrace-" + std::to_string(getpid()),
                    "MULTICORE_PATH=" + mDir, "ZV_TRACE_PERSISTENCE_DIR=" + mDir + "/persist"};
  }
  // Kills and reaps each child that was started, then deletes the whole temporary tree.
  void TearDown() override {
    for (pid_t pid : mChildren) stop(pid);
    std::system(("rm -rf '" + mDir + "'").c_str());
  }

  // Starts a program with the test's environment and its own, output to
  // <name>.out, trace to <name>.trace, commands on <name>.sock.
  pid_t start(const std::string& name, const char* path,
              const std::vector<std::string>& args = {}) {
    const std::string base = mDir + "/" + name;
    // The child sets its environment and redirects stdout before exec, so the program inherits
    // both.
    const pid_t pid = fork();
    if (pid == 0) {
      // putenv keeps a pointer to the string rather than a copy, which holds here because
      // mEnvironment outlives the child's exec.
      for (const std::string& e : mEnvironment) putenv(const_cast<char*>(e.c_str()));
      setenv("ZV_TRACE_SOCKET", (base + ".sock").c_str(), 1);
      setenv("ZV_TRACE_FILE", (base + ".trace").c_str(), 1);
      // Opened for appending, so a restarted process under the same name adds to the earlier
      // output.
      freopen((base + ".out").c_str(), "a", stdout);
      std::vector<char*> argv{const_cast<char*>(path)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path, argv.data());
      // Reached only if execv fails; _exit skips the parent's exit handlers, including the test
      // framework's, in the forked copy.
      _exit(127);
    }
    // Remembered so that TearDown stops it even when a test fails first.
    mChildren.push_back(pid);
    return pid;
  }
  // SIGTERM, then wait for the exit; setting pid to -1 makes a second stop on the same variable a
  // no-op.
  void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  // Runs a command line with the test's environment; its standard output.
  std::string run(const std::string& command) {
    // Each assignment is quoted and passed through env, and stderr is merged into the captured
    // output; if popen fails the result is simply empty.
    std::string line;
    for (const std::string& e : mEnvironment) line += "'" + e + "' ";
    FILE* pipe = popen(("env " + line + command + " 2>&1").c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
    if (pipe != nullptr) pclose(pipe);
    return out;
  }
  std::string zvtrace(const std::string& name, const std::string& args) {
    return run(std::string(ZV_ZVTRACE_BINARY) + " " + mDir + "/" + name + ".sock " + args);
  }
  // Waits until the process serves its trace commands.
  bool serving(const std::string& name) {
    // A process counts as serving once its command list over the socket includes the filter
    // command.
    return waitFor(
        [&] { return zvtrace(name, "list").find("ZvDebug_addQRVFilter") != std::string::npos; });
  }
  bool outputContains(const std::string& name, const char* text) {
    return waitFor(
        [&] { return readFile(mDir + "/" + name + ".out").find(text) != std::string::npos; });
  }

  std::string mDir;
  std::vector<std::string> mEnvironment;
  std::vector<pid_t> mChildren;
};

TEST_F(CrossProcessTraceTest, FilterSwitchedOnAtRunTimeTracesCountsRecordsAndPersists) {
  // Trace-command sequence: start the server, wait for the FBlock, switch tracing on, send a
  // request, then check trace, statistics, decoded records and persistence.
  pid_t server = start("sim", ZV_MOSTSIM_BINARY);
  ASSERT_TRUE(serving("sim"));
  start("fblock", ZV_DEMO_FBLOCK_BINARY);
  ASSERT_TRUE(outputContains("fblock", "FBlock 2201 active"));
  const std::string trace = mDir + "/sim.trace";
  EXPECT_EQ(std::string::npos,
            readFile(trace).find("sys_qrvi_MessageTrace"));  // nothing traced yet

  // The filter is added while the server runs; before this call, nothing of the service was
  // traced.
  EXPECT_EQ("Filter added\n",
            zvtrace("sim", "call ZvDebug_addQRVFilter '*.DSYSMOSTServer' REQ iops"));
  // The request goes to FBlock 2201, and its answer must arrive for the trace below to have
  // something to show.
  EXPECT_NE(std::string::npos,
            run(std::string(ZV_MOSTCALL_BINARY) + " --raw 0x2201 0x000 Get").find("[RX]"));
  ASSERT_TRUE(waitFor([&] {
    return readFile(trace).find(
               "sys_qrvi_MessageTrace: MOSTSubSystem.DSYSMOSTServer in 0x00000001 kind 256") !=
           std::string::npos;
  }));
  EXPECT_EQ(std::string::npos,
            readFile(trace).find("DSYSMOSTServer out 0x8"));  // responses stay untraced

  const std::string statistics = zvtrace("sim", "call ZvQRVI_dumpStatistics");
  EXPECT_EQ(0u, statistics.find("QRV statistics dump:\n")) << statistics;
  EXPECT_NE(std::string::npos, statistics.find("(MOSTSubSystem.DSYSMOSTServer:4.5):\n   0x"))
      << statistics;

  // The same requests, written to the shared binary file navi/M, must decode without any damage
  // reports.
  const std::string records = run(std::string(ZV_MTRACE_READER_BINARY) + " " + mDir + "/navi/M");
  EXPECT_NE(std::string::npos, records.find("(in payload statistics last names) type 0 name "
                                            "\"MOSTSubSystem.DSYSMOSTServer\" (256 "))
      << records;
  EXPECT_EQ(std::string::npos, records.find("malformed")) << records;
  EXPECT_EQ(std::string::npos, records.find("cut short")) << records;

  // The filters are stored, and the restarted server (sim2) reads them from the same persistence
  // directory.
  zvtrace("sim", "call ZvDebug_storeQRVPersistence");
  stop(server);
  start("sim2", ZV_MOSTSIM_BINARY);
  ASSERT_TRUE(serving("sim2"));
  EXPECT_EQ("RetVal 47\n",
            zvtrace("sim2", "call ZvDebug_checkQRVFilter MOSTSubSystem.DSYSMOSTServer 5"));
  EXPECT_EQ("RetVal 00\n",
            zvtrace("sim2", "call ZvDebug_checkQRVFilter MOSTSubSystem.DSYSMOSTServer RES"));
}

TEST_F(CrossProcessTraceTest, HelpIsAnOptionNotAFileName) {
  const std::string help = run(std::string(ZV_MTRACE_READER_BINARY) + " --help");
  // rfind at position 0 is a prefix check: the usage must be the very first line.
  EXPECT_EQ(help.rfind("usage: mtrace_reader [-f] FILE\n", 0), 0u) << help;
  EXPECT_NE(help.find("Exit status:"), std::string::npos) << help;
}

TEST_F(CrossProcessTraceTest, TextFilterFileSeedsTheFilters) {
  // The last line names an invalid service, which must be reported in the trace while the two
  // valid lines still take effect.
  std::ofstream(mDir + "/filters.txt")
      << "[QRVFILTERS]\nMOSTSubSystem.DSYSMOSTServer REQ io\n*.* ATT s\nbad REQ i\n";
  start("probe", ZV_QRV_PROBE_BINARY, {"-qrvtp", mDir + "/filters.txt"});
  ASSERT_TRUE(serving("probe"));
  EXPECT_EQ("RetVal 03\n",
            zvtrace("probe", "call ZvDebug_checkQRVFilter MOSTSubSystem.DSYSMOSTServer 1"));
  EXPECT_EQ("RetVal 40\n", zvtrace("probe", "call ZvDebug_checkQRVFilter x.y 0xC0000000"));
  EXPECT_TRUE(waitFor([&] {
    return readFile(mDir + "/probe.trace").find("QRVFilter: Invalid Service Name: bad") !=
           std::string::npos;
  }));
}

}  // namespace
