#include "sockweave/tests/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace sockweave_test {

namespace {
// Shared by the handler and the interrupter thread, which compares it before and after each
// signal.
std::atomic<int> gDelivered{0};
void onSignal(int) { gDelivered.fetch_add(1); }

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
}  // namespace

// On a bind or listen failure the constructor returns with port still 0; the destructor closes fd
// either way.
Listener::Listener(int backlog) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    return;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // getsockname reports the port the kernel picked for the port-0 bind.
  port = ntohs(address.sin_port);
}

Listener::~Listener() {
  if (fd >= 0) ::close(fd);
}

int acceptOne(int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

// The listener is destroyed on return, but the accepted descriptor in fds[1] stays open.
bool tcpPair(int fds[2]) {
  Listener listener;
  fds[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(listener.port);
  if (::connect(fds[0], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  fds[1] = acceptOne(listener.fd);
  return fds[1] >= 0;
}

// The port is released when listener goes out of scope, so it is free only at that moment.
uint16_t freePort() {
  Listener listener;
  return listener.port;
}

InterruptingSignal::InterruptingSignal() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocked calls come back with EINTR
  sigaction(SIGUSR1, &action, &mPrevious);
}

InterruptingSignal::~InterruptingSignal() { sigaction(SIGUSR1, &mPrevious, nullptr); }

int InterruptingSignal::delivered() { return gDelivered.load(); }

SignalStorm::SignalStorm(pthread_t target, int count, int intervalMs, std::function<void()> after)
    : mThread([this, target, count, intervalMs, after] {
        // A negative count means signals continue until stop(); mStop is checked again after the
        // sleep so a destroyed storm sends no extra signal.
        for (int i = 0; (count < 0 || i < count) && !mStop; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
          if (mStop) break;
          pthread_kill(target, SIGUSR1);
          ++mSent;
        }
        if (after && !mStop) after();
      }) {}

// Joining can take up to one interval while the thread finishes its current sleep.
SignalStorm::~SignalStorm() {
  mStop = true;
  mThread.join();
}

long blockedSyscall(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(tid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char text[32] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  // "running", or the call number followed by its arguments.
  if (!read || text[0] < '0' || text[0] > '9') return -1;
  // strtol stops at the first space, so "7 0x..." gives 7.
  return std::strtol(text, nullptr, 10);
}

namespace {
// Polls cond every millisecond for up to a minute: a bound far beyond any
// load, so that a broken test ends instead of hanging.
template <typename Cond>
bool waitFor(const std::atomic<bool>& stop, Cond cond) {
  // 60000 rounds of 1 ms bound the wait to about a minute.
  for (int i = 0; i < 60000 && !stop; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
}  // namespace

BlockedCallInterrupter::BlockedCallInterrupter(pid_t targetTid, long syscallNumber, int count,
                                               std::function<void()> after)
    : mThread([this, targetTid, syscallNumber, count, after] {
        for (int i = 0; i < count; ++i) {
          if (!waitFor(mStop, [&] { return blockedSyscall(targetTid) == syscallNumber; })) return;
          const int before = gDelivered.load();
          // tgkill aims the signal at that one thread of this process rather than at any thread of
          // the process.
          if (::syscall(SYS_tgkill, ::getpid(), targetTid, SIGUSR1) != 0) return;
          if (!waitFor(mStop, [&] { return gDelivered.load() != before; })) return;
          ++mInterrupted;
        }
        if (after && !mStop) after();
      }) {}

BlockedCallInterrupter::~BlockedCallInterrupter() {
  mStop = true;
  mThread.join();
}

// Running through /bin/sh -c lets commands use pipes and redirection; a failed spawn leaves mPid
// at -1, so wait returns -1.
Peer::Peer(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  if (posix_spawn(&mPid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    mPid = -1;
  }
}

// After wait() has reaped the child, mPid is -1 and no signal is sent.
Peer::~Peer() {
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    wait();
  }
}

int Peer::wait() {
  if (mPid <= 0) return -1;
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(mPid, &status, 0);
  } while (rc < 0 && errno == EINTR);
  mPid = -1;
  // A child ended by a signal, such as the destructor's SIGTERM, yields -1 rather than a status.
  return (rc > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

}  // namespace sockweave_test
