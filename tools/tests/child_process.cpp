#include "tools/tests/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

size_t occurrences(const std::string& haystack, const std::string& text) {
  if (text.empty()) return 0;
  size_t count = 0;
  for (size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Starts path with args, stdin /dev/null, stdout into outFd and stderr into
// errFd; the child is killed when the test process ends. -1 when no process
// could be made.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, int outFd, int errFd) {
  // Built before fork(): the child may only make async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test died before prctl
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Reads both pipes until both are closed, so that neither can fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

SZvProgramRun ZvRunProgram(const std::string& path, const std::vector<std::string>& args) {
  SZvProgramRun run;
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  const pid_t pid = spawn(path, args, outPipe[1], errPipe[1]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }
  drain(outPipe[0], errPipe[0], run.out, run.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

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
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t pid = spawn(path, args, out[1], out[1]);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return false;
  }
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
    if (!mGrown.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return mOutputEnded; })) {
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
