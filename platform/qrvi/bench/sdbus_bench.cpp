// The peer of the process round trips: an sd-bus method call with a 45-byte
// byte array, echoed by a server process, over a direct connection (a
// socket pair, no daemon) and through a dbus-daemon. scripts/bench.sh starts
// a private daemon and passes its address in ZV_BENCH_DBUS_ADDRESS; without
// it the daemon benchmark is skipped.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/qrvi/bench/peer_pingpong.h"

namespace {

// kService is the name the echo server requests on a daemon; the direct connection has no names
// and sends to a null destination.
const char kPath[] = "/zv/bench";
const char kInterface[] = "zv.bench.Echo";
const char kService[] = "zv.bench.Echo";

// Calls other than Ping return 0, leaving the message unhandled. A Ping's byte array is read and
// echoed back unchanged in the method return. Returning 1 marks the call as handled; the negative
// returns are errno-style failures.
int onCall(sd_bus_message* message, void*, sd_bus_error*) {
  if (!sd_bus_message_is_method_call(message, kInterface, "Ping")) return 0;
  const void* data = nullptr;
  size_t size = 0;
  if (sd_bus_message_read_array(message, 'y', &data, &size) < 0) return -EINVAL;
  sd_bus_message* reply = nullptr;
  if (sd_bus_message_new_method_return(message, &reply) < 0) return -ENOMEM;
  sd_bus_message_append_array(reply, 'y', data, size);
  // A null bus sends the reply on the bus the reply message belongs to.
  sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return 1;
}

// Runs in the forked child. It registers the object, then handles messages until none are pending
// and waits without timeout. The process exits once processing or waiting fails, for example when
// the connection is gone. _exit keeps the child from running the parent's exit handlers.
[[noreturn]] void serve(sd_bus* bus) {
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_object(bus, &slot, kPath, onCall, nullptr) < 0) _exit(1);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) _exit(0);
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) _exit(0);
  }
}

// A peer-to-peer sd-bus over one socket with no daemon. The serving side must be marked as server
// with a random id. On a start failure the bus is released and null is returned.
sd_bus* directBus(int fd, bool server) {
  sd_bus* bus = nullptr;
  sd_bus_new(&bus);
  sd_bus_set_fd(bus, fd, fd);
  if (server) {
    sd_id128_t id;
    sd_id128_randomize(&id);
    sd_bus_set_server(bus, 1, id);
  }
  if (sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// bus_client makes sd_bus_start register with the daemon at the address, so the connection gets a
// unique name and can own or call names.
sd_bus* daemonBus(const char* address) {
  sd_bus* bus = nullptr;
  sd_bus_new(&bus);
  sd_bus_set_address(bus, address);
  sd_bus_set_bus_client(bus, 1);
  if (sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// Each iteration times building the call, the blocking round trip and freeing the messages. On
// failure the loop breaks before stop(), so a failed call is never recorded. The payload is 45
// zero bytes.
void pingPong(benchmark::State& state, sd_bus* bus, const char* destination) {
  uint8_t payload[zv_bench::kPayloadSize] = {};
  zv_bench::RoundTripTimes times;
  for (auto _ : state) {
    times.start();
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message_new_method_call(bus, &call, destination, kPath, kInterface, "Ping");
    sd_bus_message_append_array(call, 'y', payload, sizeof payload);
    // A timeout of 0 makes sd_bus_call use sd-bus's default method call timeout.
    int r = sd_bus_call(bus, call, 0, &error, &reply);
    sd_bus_message_unref(call);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (r < 0) {
      state.SkipWithError("the call failed");
      break;
    }
    times.stop();
  }
  times.report(state);
  state.SetItemsProcessed(state.iterations());
}

// The echo server never returns by itself, so it is killed and then reaped so no zombie remains.
void finish(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void BM_SdBusDirectRoundTrip(benchmark::State& state) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  pid_t child = fork();
  if (child == 0) {
    // PR_SET_PDEATHSIG kills the server if the benchmark process dies. Each side closes the
    // other's end of the socket pair.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(pair[0]);
    sd_bus* bus = directBus(pair[1], true);
    if (bus == nullptr) _exit(1);
    serve(bus);
  }
  ::close(pair[1]);
  sd_bus* bus = directBus(pair[0], false);
  if (bus == nullptr) {
    state.SkipWithError("no direct sd-bus connection");
  } else {
    pingPong(state, bus, nullptr);
    sd_bus_flush_close_unref(bus);
  }
  finish(child);
}
// Real time is used because most of each iteration is spent waiting on the other process, not on
// this thread's CPU.
BENCHMARK(BM_SdBusDirectRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_SdBusDaemonRoundTrip(benchmark::State& state) {
  const char* address = std::getenv("ZV_BENCH_DBUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    state.SkipWithError("ZV_BENCH_DBUS_ADDRESS not set (scripts/bench.sh starts a dbus-daemon)");
    return;
  }
  // The ready pipe keeps the client from calling before the server owns kService. If the child
  // fails before writing, its exit closes the last write end and read() returns 0. This only works
  // because the parent closes its own write end first.
  int ready[2];
  if (pipe(ready) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sd_bus* bus = daemonBus(address);
    if (bus == nullptr || sd_bus_request_name(bus, kService, 0) < 0) _exit(1);
    char one = 1;
    ssize_t ignored = ::write(ready[1], &one, 1);
    (void)ignored;
    serve(bus);
  }
  ::close(ready[1]);
  char byte = 0;
  bool up = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  sd_bus* bus = up ? daemonBus(address) : nullptr;
  if (bus == nullptr) {
    state.SkipWithError("the echo service did not come up on the bus");
  } else {
    pingPong(state, bus, kService);
    sd_bus_flush_close_unref(bus);
  }
  finish(child);
}
BENCHMARK(BM_SdBusDaemonRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

// Provides main(), which runs every registered benchmark.
BENCHMARK_MAIN();
