// The floor under every transport between processes: a 45-byte message over
// a Unix stream socket to an echo process and back (two hops), and through
// a relay process to the echo process and back (four hops, the shape of a
// tool -> server -> FBlock process path). Blocking reads, no framing work.
// The Epoll variants wait in epoll_wait() before each read, as every process
// of an event loop does: the floor of that design, one system call more
// per message received.
#include <poll.h>
#include <sys/epoll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "platform/qrvi/bench/peer_pingpong.h"

namespace {

bool readFully(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeFully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void echo(int fd) {
  uint8_t message[zv_bench::kPayloadSize];
  while (readFully(fd, message, sizeof message) && writeFully(fd, message, sizeof message)) {
  }
  _exit(0);
}

// Waits until fd is readable, through epoll as an event loop does.
class EpollWait {
 public:
  explicit EpollWait(int fd) : mEpoll(::epoll_create1(EPOLL_CLOEXEC)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event);
  }
  ~EpollWait() { ::close(mEpoll); }
  EpollWait(const EpollWait&) = delete;
  EpollWait& operator=(const EpollWait&) = delete;
  bool operator()() {
    epoll_event event{};
    return ::epoll_wait(mEpoll, &event, 1, -1) == 1;
  }

 private:
  int mEpoll;
};

[[noreturn]] void epollEcho(int fd) {
  uint8_t message[zv_bench::kPayloadSize];
  EpollWait readable(fd);
  while (readable() && readFully(fd, message, sizeof message) &&
         writeFully(fd, message, sizeof message)) {
  }
  _exit(0);
}

// Forwards whole messages both ways between two sockets.
[[noreturn]] void relay(int client, int server) {
  uint8_t message[zv_bench::kPayloadSize];
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) _exit(1);
    if (fds[0].revents != 0) {
      if (!readFully(client, message, sizeof message) ||
          !writeFully(server, message, sizeof message))
        _exit(0);
    }
    if (fds[1].revents != 0) {
      if (!readFully(server, message, sizeof message) ||
          !writeFully(client, message, sizeof message))
        _exit(0);
    }
  }
}

pid_t spawn(void (*body)(int, int), int a, int b, int closeInChild) {
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (closeInChild >= 0) ::close(closeInChild);
    body(a, b);
    _exit(0);
  }
  return pid;
}

void finish(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void pingPong(benchmark::State& state, int fd, bool epoll) {
  uint8_t message[zv_bench::kPayloadSize] = {};
  zv_bench::RoundTripTimes times;
  // Only the epoll variant puts the socket in an epoll set: a watched socket
  // wakes its reader through epoll's callback, which the blocking floor must
  // not pay.
  std::optional<EpollWait> readable;
  if (epoll) readable.emplace(fd);
  for (auto _ : state) {
    times.start();
    if (!writeFully(fd, message, sizeof message) || (readable && !(*readable)()) ||
        !readFully(fd, message, sizeof message)) {
      state.SkipWithError("the peer went away");
      break;
    }
    times.stop();
  }
  times.report(state);
  state.SetItemsProcessed(state.iterations());
}

// Two hops: to an echo process and back.
void unixSocketRoundTrip(benchmark::State& state, bool epoll) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  pid_t child = epoll ? spawn([](int fd, int) { epollEcho(fd); }, pair[1], -1, pair[0])
                      : spawn([](int fd, int) { echo(fd); }, pair[1], -1, pair[0]);
  ::close(pair[1]);
  pingPong(state, pair[0], epoll);
  ::close(pair[0]);
  finish(child);
}

// Four hops: through a relay process to an echo process and back.
void unixSocketRelayRoundTrip(benchmark::State& state, bool epoll) {
  int toRelay[2];
  int toEcho[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toRelay);
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toEcho);
  pid_t echoer = epoll ? spawn([](int fd, int) { epollEcho(fd); }, toEcho[1], -1, toEcho[0])
                       : spawn([](int fd, int) { echo(fd); }, toEcho[1], -1, toEcho[0]);
  ::close(toEcho[1]);
  pid_t relayer = spawn(relay, toRelay[1], toEcho[0], toRelay[0]);
  ::close(toRelay[1]);
  ::close(toEcho[0]);
  pingPong(state, toRelay[0], epoll);
  ::close(toRelay[0]);
  finish(relayer);
  finish(echoer);
}

void BM_UnixSocketRoundTrip(benchmark::State& state) { unixSocketRoundTrip(state, false); }
void BM_UnixSocketEpollRoundTrip(benchmark::State& state) { unixSocketRoundTrip(state, true); }
void BM_UnixSocketRelayRoundTrip(benchmark::State& state) {
  unixSocketRelayRoundTrip(state, false);
}
void BM_UnixSocketEpollRelayRoundTrip(benchmark::State& state) {
  unixSocketRelayRoundTrip(state, true);
}
BENCHMARK(BM_UnixSocketRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnixSocketEpollRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnixSocketRelayRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_UnixSocketEpollRelayRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
