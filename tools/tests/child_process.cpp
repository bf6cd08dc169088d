#include "tools/tests/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

size_t occurrences(const std::string& haystack, const std::string& text) {
  if (text.empty()) return 0;
  size_t count = 0;
  for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

}  // namespace

CZvChildProcess::~CZvChildProcess() {
  if (running()) stop();
  if (mReader.joinable()) mReader.join();
}

bool CZvChildProcess::start(const std::string& path, const std::vector<std::string>& args) {
  if (running()) return false;
  if (mReader.joinable()) mReader.join();
  {
    std::lock_guard<std::mutex> lock(mLock);
    mOutput.clear();
    mOutputEnded = false;
  }
  // Built before fork(): the child may only make async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test died before prctl
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  mPid = pid;
  mReader = std::thread([this, fd = out[0]] { readOutput(fd); });
  return true;
}

void CZvChildProcess::readOutput(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> lock(mLock);
    if (n <= 0) {
      mOutputEnded = true;
      mGrown.notify_all();
      break;
    }
    mOutput.append(buffer, static_cast<size_t>(n));
    mGrown.notify_all();
  }
  close(fd);
}

bool CZvChildProcess::waitForText(const std::string& text, size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mLock);
  return mGrown.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return occurrences(mOutput, text) >= count || mOutputEnded;
  }) && occurrences(mOutput, text) >= count;
}

size_t CZvChildProcess::countText(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mLock);
  return occurrences(mOutput, text);
}

std::string CZvChildProcess::output() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mOutput;
}

void CZvChildProcess::reap() {
  mPid = -1;
  // Whatever the process wrote before its end is read to the last byte.
  if (mReader.joinable()) mReader.join();
}

int CZvChildProcess::kill(int sig) {
  if (!running()) return -1;
  ::kill(mPid, sig);
  // A process that does not end on its signal in time is killed, so that a
  // test never hangs on it.
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDefaultWaitMs);
  pid_t ended = 0;
  while ((ended = waitpid(mPid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended == 0) {
    ::kill(mPid, SIGKILL);
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reap();
  return status;
}

int CZvChildProcess::stop() { return kill(SIGTERM); }

bool CZvChildProcess::waitForExit(int& status, int timeoutMs) {
  if (!running()) return false;
  // The output ends when the process (and every child holding the pipe)
  // has gone; then waitpid does not block.
  {
    std::unique_lock<std::mutex> lock(mLock);
    if (!mGrown.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mOutputEnded; })) {
      return false;
    }
  }
  while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
  reap();
  return true;
}

int ZvOpenDescriptorCount(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}
