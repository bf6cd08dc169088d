// The floor under every transport between processes: a 45-byte message over
// a Unix stream socket to an echo process and back (two hops), and through
// a relay process to the echo process and back (four hops, the shape of a
// tool -> server -> FBlock process path). Blocking reads, no framing work.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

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

void pingPong(benchmark::State& state, int fd) {
  uint8_t message[zv_bench::kPayloadSize] = {};
  zv_bench::RoundTripTimes times;
  for (auto _ : state) {
    times.start();
    if (!writeFully(fd, message, sizeof message) || !readFully(fd, message, sizeof message)) {
      state.SkipWithError("the peer went away");
      break;
    }
    times.stop();
  }
  times.report(state);
  state.SetItemsProcessed(state.iterations());
}

void BM_UnixSocketRoundTrip(benchmark::State& state) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  pid_t child = spawn([](int fd, int) { echo(fd); }, pair[1], -1, pair[0]);
  ::close(pair[1]);
  pingPong(state, pair[0]);
  ::close(pair[0]);
  finish(child);
}
BENCHMARK(BM_UnixSocketRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_UnixSocketRelayRoundTrip(benchmark::State& state) {
  int toRelay[2];
  int toEcho[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toRelay);
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toEcho);
  pid_t echoer = spawn([](int fd, int) { echo(fd); }, toEcho[1], -1, toEcho[0]);
  ::close(toEcho[1]);
  pid_t relayer = spawn(relay, toRelay[1], toEcho[0], toRelay[0]);
  ::close(toRelay[1]);
  ::close(toEcho[0]);
  pingPong(state, toRelay[0]);
  ::close(toRelay[0]);
  finish(relayer);
  finish(echoer);
}
BENCHMARK(BM_UnixSocketRelayRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
