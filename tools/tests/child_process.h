// A program started for a test as a real process, its stdout and stderr read
// through a pipe as they come, so that a test waits for what the program
// says (a line, its end) instead of for a time. The process dies with the
// test process at the latest and is stopped when the object goes. A program
// that is only run to its end is run by ZvRunProgram, its outputs apart.
//
// Each object belongs to the thread that starts it; its reader thread only
// appends to the output under the object's lock.
#ifndef TOOLS_TESTS_CHILD_PROCESS_H
#define TOOLS_TESTS_CHILD_PROCESS_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

class CZvChildProcess {
 public:
  // Generous: the machines that run the tests are loaded.
  static constexpr int kDefaultWaitMs = 60000;

  CZvChildProcess() = default;
  CZvChildProcess(const std::string& path, const std::vector<std::string>& args) {
    start(path, args);
  }
  ~CZvChildProcess();
  CZvChildProcess(const CZvChildProcess&) = delete;
  CZvChildProcess& operator=(const CZvChildProcess&) = delete;

  // Starts path with args (stdin /dev/null); false when one is still
  // running or the process cannot be made. The output of an earlier run is
  // forgotten.
  bool start(const std::string& path, const std::vector<std::string>& args);
  pid_t pid() const { return mPid; }
  bool running() const { return mPid > 0; }

  // Waits until the output holds text at least count times in all; false
  // when the time is up or the output ended before.
  bool waitForText(const std::string& text, size_t count = 1, int timeoutMs = kDefaultWaitMs);
  size_t countText(const std::string& text) const;
  std::string output() const;

  // Sends sig and waits for the end (SIGKILL after kDefaultWaitMs); the
  // status as waitpid gives it, -1 when nothing runs.
  int kill(int sig);
  int stop();  // SIGTERM
  // Waits for the process to end by itself; false when the time is up.
  bool waitForExit(int& status, int timeoutMs = kDefaultWaitMs);

 private:
  void readOutput(int fd);
  void reap();

  pid_t mPid = -1;
  std::thread mReader;
  mutable std::mutex mLock;
  std::condition_variable mGrown;
  std::string mOutput;        // guarded by mLock
  bool mOutputEnded = false;  // guarded by mLock
};

// A run of a program to its end.
struct SZvProgramRun {
  bool exited = false;  // false when a signal ended it
  int status = -1;      // exit status when exited
  std::string out;
  std::string err;
};

// Runs path with args to its end (stdin /dev/null), its stdout and stderr
// kept apart; like a CZvChildProcess, it dies with the test process.
SZvProgramRun ZvRunProgram(const std::string& path, const std::vector<std::string>& args);

// The open descriptors of a process (/proc/<pid>/fd), -1 when unreadable.
int ZvOpenDescriptorCount(pid_t pid);

#endif  // TOOLS_TESTS_CHILD_PROCESS_H
