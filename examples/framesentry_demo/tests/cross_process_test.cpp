// The frame watchdog across processes: surface_watch serves the channel and
// verifies the frames; producer_client (plain C, flat API) adds watchdogs,
// switches the dump mode, receives dumps, asks for screenshots, removes
// watchdogs and produces frames whose counters advance, freeze and jump;
// fsnctl pokes the server from a shell. The screenshots are then read by a
// PNG reader written with nothing but zlib.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Upper limit for every wait in these tests: for a child process to end in finish() and for the
// watcher to report that it serves.
constexpr auto kBound = std::chrono::seconds(60);

// A file that does not exist yet reads as an empty string, so the polling loop further down simply
// keeps waiting until the watcher has written something.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The child sends its stdout and stderr to the given files and then runs args[0] as a path, with
// no PATH search. It exits 126 if a redirect fails and 127 if execv returns; the parent gets the
// child's pid.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for |pid| to end; its exit status, or -1 after the bound (then it
// is killed).
int finish(pid_t pid) {
  // Polls with WNOHANG every 5 ms until this deadline, so a hung child costs at most kBound.
  const auto end = std::chrono::steady_clock::now() + kBound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal also yields -1, the same as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For raw below 256 this gives two uppercase digits, for example 0x85 -> "85"; the 8-byte buffer
// leaves room for longer values.
std::string hex(uint32_t raw) {
  char text[8];
  snprintf(text, sizeof(text), "%02X", raw);
  return text;
}

// What the producer draws (see producer_client.c).
uint32_t rawOf(uint32_t counter) { return ((counter & 15u) << 2) | 0x81u; }
// Watchdog 1's counter: frame 40 -> 40, frames 41..60 stay at 40, then frame 61 -> 41, frame 80 ->
// 60.
uint32_t counterOne(uint32_t frame) { return frame <= 40 ? frame : frame <= 60 ? 40 : frame - 20; }
// Watchdog 2's counter climbs by 8 per frame after frame 60: 61 -> 68, 76 -> 188, so rawOf(188) =
// (12 << 2) | 0x81 = 0xB1.
uint32_t counterTwo(uint32_t frame) { return frame <= 60 ? frame : 60 + 8 * (frame - 60); }

class CrossProcessTest : public ::testing::Test {
 protected:
  // mkdtemp gives each test its own directory, and the pid in the channel name keeps test
  // processes running at the same time from sharing a channel.
  void SetUp() override {
    char pattern[] = "/tmp/fsn-cross-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    channel = "fsn-cross-" + std::to_string(getpid());
  }
  // The test sets watcher to -1 once it has ended normally; otherwise, for example after a failed
  // ASSERT, it is killed here so that it does not outlive the test.
  void TearDown() override {
    if (watcher > 0) {
      kill(watcher, SIGKILL);
      waitpid(watcher, nullptr, 0);
    }
    std::system(("rm -rf " + dir).c_str());
  }
  // Puts the binary and --channel in front of the arguments. The output files are rewritten on
  // each call, so out holds only this call's output; the result is fsnctl's exit status, or -1.
  int fsnctl(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {FSN_FSNCTL, "--channel", channel});
    const pid_t pid = spawn(args, dir + "/fsnctl.out", dir + "/fsnctl.err");
    const int status = finish(pid);
    if (out) *out = readFile(dir + "/fsnctl.out");
    return status;
  }
  // Passes the PNG path, the fixed 72, the height and the expected rows to the Python checker;
  // only an exit status of 0 counts as a match.
  bool checkPng(const std::string& file, unsigned height, const std::vector<std::string>& rows) {
    std::string command = std::string("python3 ") + FSN_CHECK_PNG + " " + dir + "/" + file +
                          " 72 " + std::to_string(height);
    for (const std::string& row : rows) command += " " + row;
    return std::system(command.c_str()) == 0;
  }

  std::string dir;
  std::string channel;
  pid_t watcher = -1;
};

TEST_F(CrossProcessTest, FramesFreezeAndJumpWhileClientsControlTheServer) {
  const std::string surface = dir + "/surface";
  watcher = spawn({FSN_SURFACE_WATCH, "--surface", surface, "--channel", channel, "--no-guard"},
                  dir + "/watch.out", dir + "/watch.err");
  const auto end = std::chrono::steady_clock::now() + kBound;
  // The producer may only start once the channel is served; on a timeout the message shows the
  // watcher's stderr.
  while (readFile(dir + "/watch.out").find("serving") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << readFile(dir + "/watch.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  const pid_t producer = spawn({FSN_PRODUCER_CLIENT, channel, surface, dir}, dir + "/producer.out",
                               dir + "/producer.err");
  // The producer runs to its end before fsnctl is used, so all of its frames, dumps and
  // screenshots are done by then.
  ASSERT_EQ(finish(producer), 0) << readFile(dir + "/producer.err");

  // fsnctl from a shell: add, dump, screenshots, remove.
  std::string dump;
  // Arguments as the dump below shows them: watchdog 7 on surface 70 at x 1, y 1.
  EXPECT_EQ(fsnctl({"add", "7", "70", "1", "1"}), 0);
  EXPECT_EQ(fsnctl({"dump"}, &dump), 0);
  EXPECT_EQ(dump,
            "watchdog count: 1\n"
            "watchdog id | surface id |   x   |   y   | state\n"
            " 7          | 70         | 1     | 1     | FSN_INIT(1)\n");
  EXPECT_EQ(fsnctl({"screenshot", "7", dir + "/none.png"}), 0);  // no frames: no file
  // A file name of 250 'p's plus ".png" must be refused with status 2, unlike the status 1 of an
  // unknown watchdog.
  EXPECT_EQ(fsnctl({"screenshot-all", dir + "/" + std::string(250, 'p') + ".png"}), 2);
  EXPECT_EQ(fsnctl({"remove", "70"}), 1);  // an unknown watchdog fails (70 is the surface)
  EXPECT_EQ(fsnctl({"remove", "7"}), 0);
  EXPECT_EQ(fsnctl({"remove", "7"}), 1);  // gone already
  EXPECT_EQ(fsnctl({"dump"}, &dump), 0);
  EXPECT_EQ(dump.rfind("watchdog count: 0\n", 0), 0u);
  // A malformed add fails with 2, the status for bad arguments.
  EXPECT_EQ(fsnctl({"add", "x"}), 2);

  // SIGTERM lets the watcher leave its loop, delete the server and join its waiting parties, which
  // is why its exit status is 0 and its output is complete.
  kill(watcher, SIGTERM);
  EXPECT_EQ(finish(watcher), 0);
  watcher = -1;
  const std::string out = readFile(dir + "/watch.out");
  const std::string log = readFile(dir + "/watch.err");

  // States frame by frame, as the watcher printed them.
  std::map<std::pair<uint32_t, uint32_t>, std::string> states;  // (frame, id) -> state
  std::istringstream lines(out);
  // Only lines in the per-frame format count; "serving" and waiting-party lines fail the sscanf.
  for (std::string line; std::getline(lines, line);) {
    unsigned frame, id, raw;
    char state[32];
    if (sscanf(line.c_str(), "frame %u watchdog %u %31s raw 0x%x", &frame, &id, state, &raw) == 4) {
      states[{frame, id}] = state;
    }
  }
  // operator[] yields an empty string for any (frame, id) the watcher never printed, so a missing
  // frame fails as well.
  for (uint32_t frame = 1; frame <= 80; ++frame) {
    const char* one = frame < 15                   ? "FSN_INIT(1)"
                      : frame >= 56 && frame <= 60 ? "FSN_FREEZE(2)"
                                                   : "FSN_OK(0)";
    const char* two = frame < 15 ? "FSN_INIT(1)" : frame >= 76 ? "FSN_OUT_OF_SEQ(3)" : "FSN_OK(0)";
    EXPECT_EQ(states[std::make_pair(frame, 1u)], one) << frame;
    EXPECT_EQ(states[std::make_pair(frame, 2u)], two) << frame;
  }
  // Each waiting party reports exactly once; the party of surface 300 is let go without an error
  // because its watchdog is removed.
  EXPECT_EQ(countOf(out, "waiting party: surface 100 -> watchdog 1 FSN_FREEZE(2)"), 1u);
  EXPECT_EQ(countOf(out, "waiting party: surface 200 -> watchdog 2 FSN_OUT_OF_SEQ(3)"), 1u);
  EXPECT_EQ(countOf(out, "waiting party: surface 300 -> no error, watchdog gone"), 1u);

  // Each error is logged once, with its pattern and the history.
  EXPECT_EQ(countOf(log, "[FSN] ERROR: FSN_FREEZE(2), COUNTER = " + std::to_string(rawOf(40)) +
                             ", FRAME = 56"),
            1u);
  EXPECT_EQ(countOf(log, "[FSN] ERROR: FSN_OUT_OF_SEQ(3), COUNTER = " +
                             std::to_string(rawOf(counterTwo(76))) + ", FRAME = 76"),
            1u);
  // Only the two errors above are logged; a third error line would make this count 3.
  EXPECT_EQ(countOf(log, "[FSN] ERROR: FSN_"), 2u);
  EXPECT_EQ(countOf(log, "[FSN] HISTORY[1]:"), 1u);
  EXPECT_EQ(countOf(log, "[FSN] HISTORY[2]:"), 1u);
  // Dump mode for frames 20 and 21 of two watchdogs, and the two errors.
  EXPECT_EQ(countOf(log, "[FSN] PATTERN = "), 4u + 2u);
  EXPECT_EQ(countOf(log, "command 5 received"), 2u);
  EXPECT_EQ(countOf(log, "[FSN] ERROR: no history - can not do screenshot"), 1u);

  // The C client's dumps.
  const std::string produced = readFile(dir + "/producer.out");
  EXPECT_EQ(countOf(produced,
                    " 1          | 100        | 10    | 2     | FSN_OK(0)\n"
                    " 2          | 200        | 10    | 40    | FSN_OUT_OF_SEQ(3)\n"),
            1u);
  // The text of an empty dump must show up in the producer's output twice.
  EXPECT_EQ(countOf(produced, "dump (error 0, 68 bytes):\nwatchdog count: 0\n"), 2u);

  // This skip happens after all the checks above have already run.
  if (std::system("python3 -c 'import zlib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3 with zlib is needed to read the screenshots independently";
  }
  std::vector<std::string> one, two;
  // Frames 49 to 80 give 32 rows, one per frame, which matches the height of 32 for watchdog1.png.
  for (uint32_t frame = 49; frame <= 80; ++frame) {
    one.push_back(hex(rawOf(counterOne(frame))));
    two.push_back(hex(rawOf(counterTwo(frame))));
  }
  // The image of all watchdogs puts five "sep" rows between the parts: 32 + 5 + 32 + 5 + 32 = 106
  // rows.
  const std::vector<std::string> sep(5, "sep");
  EXPECT_TRUE(checkPng("watchdog1.png", 32, one));
  std::vector<std::string> all = one;
  all.insert(all.end(), sep.begin(), sep.end());
  all.insert(all.end(), one.begin(), one.end());
  all.insert(all.end(), sep.begin(), sep.end());
  all.insert(all.end(), two.begin(), two.end());
  EXPECT_TRUE(checkPng("all.png", 32 + 5 + 32 + 5 + 32, all));
  // The patterns for counters 1 to 5; for example rawOf(1) = (1 << 2) | 0x81 = 0x85.
  const std::string r1 = hex(rawOf(1)), r2 = hex(rawOf(2)), r3 = hex(rawOf(3)), r4 = hex(rawOf(4)),
                    r5 = hex(rawOf(5));
  EXPECT_TRUE(
      checkPng("two_small.png", 20, {r1, r2,    r3,    "sep", "sep", "sep", "sep", "sep", r1, r2,
                                     r3, "sep", "sep", "sep", "sep", "sep", r1,    r2,    r3, r4}));
  EXPECT_TRUE(checkPng("five.png", 5, {r1, r2, r3, r4, r5}));
  // Passing a wrong last row must fail, which shows that the checker compares the rows.
  EXPECT_FALSE(checkPng("five.png", 5, {r1, r2, r3, r4, r4}));  // the reader does look
}

// With no server serving the channel, fsnctl exits with 1.
TEST_F(CrossProcessTest, FsnctlWithoutAServerFails) { EXPECT_EQ(fsnctl({"dump"}), 1); }

}  // namespace
