// How the cost of the desk network grows with it, across processes: the
// simulated server and the demo FBlock run as their own processes.
//
// BM_RoutingAmongClients/clients:N  FktIDs round trips while N clients are
//   registered at mostsim, each holding an FBlock (the demo FBlock, this
//   controller and N - 2 fillers of this process). Counters: mostsim's
//   processor time per round trip, the processor time mostsim spent on
//   registering one of the first fifty and one of the last fifty fillers
//   (client and FBlock, the mean of each fifty: one registration takes one
//   or two turns of mostsim's loop as the scheduler interleaves the two
//   processes, so single ones differ by 2x), and mostsim's resident memory.
// BM_FanOut/listeners:N  one Volume Set whose Status reaches N listeners,
//   each a process of its own (this program, started with --listen), all on
//   a node of their own: the setter and the FBlock sit on the server's node,
//   so the Set's answer goes to the setter alone and the notification once
//   to the listeners' node, which hands it to each of them.
//   Counters: processor time of mostsim, the FBlock and the listeners per
//   delivered Status, and the median time from the Set until the last
//   listener has the Status.
// BM_RawFanOut/listeners:N  the floor under it: one message written to N
//   Unix stream sockets, each read by a process of its own that waits in
//   epoll_wait() as ours do; the median time until the last has read it.
//
// Processor times come from the kernel's scheduler statistics of every
// thread of the processes (nanoseconds), so they hold on a shared machine
// where the wall clock does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/bench/counted_section.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/loom/process_info.h"
#include "platform/qrvi/service_broker.h"

namespace {

constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint8_t kFillerFBlockID = 0x40;
const char* gSelf = nullptr;
constexpr int kMostListeners = 100;
// mostsim places clients by the process name they register with.
constexpr const char* kListenerName = "fanout-listener";
constexpr const char* kListenerNode = "0x0200";

uint64_t nowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Processor time of every thread of pid, in nanoseconds.
uint64_t cpuNs(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (tasks == nullptr) return 0;
  uint64_t sum = 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    FILE* f = std::fopen((dir + "/" + entry->d_name + "/schedstat").c_str(), "r");
    if (f == nullptr) continue;
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) sum += ns;
    std::fclose(f);
  }
  closedir(tasks);
  return sum;
}

uint64_t cpuNs(const std::vector<pid_t>& pids) {
  uint64_t sum = 0;
  for (pid_t pid : pids) sum += cpuNs(pid);
  return sum;
}

long rssKiB(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// Under callgrind (scripts/count-scaling.sh sets ZV_CALLGRIND_CONTROL) the
// other processes' counts are zeroed before a counted part and dumped after
// it under the part's name ("measured", "register_first", "register_last"),
// so that a dump holds that part alone.
void controlCounts(const std::vector<pid_t>& pids, const char* option) {
  if (std::getenv("ZV_CALLGRIND_CONTROL") == nullptr) return;
  for (pid_t pid : pids) {
    const std::string command =
        std::string("callgrind_control ") + option + " " + std::to_string(pid) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "callgrind_control %s %d failed\n", option, pid);
  }
}

// |wrapper|, when given, is a command the child runs under (its words split
// at spaces, the first an absolute path), such as a valgrind tool. The
// command line is built before the fork: the child only execs.
pid_t spawn(const char* path, std::vector<const char*> args, bool quiet,
            const char* wrapper = nullptr) {
  std::string words = wrapper != nullptr ? wrapper : "";
  std::vector<const char*> argv;
  for (char* word = std::strtok(&words[0], " "); word != nullptr; word = std::strtok(nullptr, " "))
    argv.push_back(word);
  const char* program = argv.empty() ? path : argv.front();
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
    }
    execv(program, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return pid;
}

void stop(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGTERM);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Runs the loop until done() or a generous bound; false on the bound.
template <typename Done>
bool runUntil(Done&& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  CZvEventLoop& loop = CZvEventLoop::current();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.runUntilIdle();
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

DSYSMOSTTypes::MessageType messageTo(uint16_t fktID, uint8_t opType) {
  DSYSMOSTTypes::MessageType msg;
  msg.header.fblockID = kKey >> 8;
  msg.header.instID = kKey & 0xFF;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  return msg;
}

// A controller of the demo FBlock; counts what comes back.
class Controller : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  Controller() : CZvMOSTClientImpl("MOSTSubSystem") {
    getLogDevAdmin().setReportSink(this);
    sendLogDevRegistration(kKey, true);
  }
  ~Controller() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& message) override {
    ++reports;
    if (ZvMOSTMessageView::functionID(message) == kVolume) {
      const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
      onVolume(payload.getSize() > 0 ? payload.getData()[0] : 0);
    }
    if (quitOnReport) CZvEventLoop::current().quit();
  }
  void informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) override {
    CZvMOSTClientImpl::informationConnect(devices);
    connected = true;
  }
  virtual void onVolume(uint8_t) {}
  uint64_t reports = 0;
  bool connected = false;
  bool quitOnReport = true;
};

// Shared by the setter and its listener processes (a memory file the
// listeners map): the Volume of the Set in flight, how many listeners are to
// hear of it and have, and when the last of them did. The listener that
// completes the count says so through the pipe, so that the setter sleeps
// until then instead of waking for every listener.
struct SFanOutBoard {
  std::atomic<uint32_t> ready;
  std::atomic<uint32_t> initialVolume;
  std::atomic<uint32_t> volume;
  std::atomic<uint32_t> expected;
  std::atomic<uint32_t> heard;
  std::atomic<uint64_t> lastNs;
};

SFanOutBoard* mapBoard(int fd) {
  void* p = mmap(nullptr, sizeof(SFanOutBoard), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<SFanOutBoard*>(p);
}

// A listener process: subscribes to the Volume; the Status that answers the
// subscription says it is ready, each later one counts when it carries the
// Volume of the Set in flight.
class Listener : public Controller {
 public:
  Listener(SFanOutBoard& board, int pipeFd) : mBoard(board), mPipe(pipeFd) { quitOnReport = false; }
  void subscribe() {
    DSYSMOSTTypes::MessageType set =
        messageTo(ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::OPTYPE_SET);
    const uint16_t device = getOwnDeviceID();
    const uint8_t body[] = {ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS,
                            static_cast<uint8_t>(device >> 8), static_cast<uint8_t>(device),
                            static_cast<uint8_t>(kVolume >> 8), static_cast<uint8_t>(kVolume)};
    set.data = CZvBuffer(body, sizeof body);
    requestServerProcessMessage(set, false);
  }
  void onVolume(uint8_t volume) override {
    const uint64_t now = nowNs();
    if (!mReady) {
      mReady = true;
      mBoard.initialVolume.store(volume);
      mBoard.ready.fetch_add(1);
      return;
    }
    // A Status that comes again (a renewed notification) counts once.
    if (volume != mBoard.volume.load() || volume == mHeard) return;
    mHeard = volume;
    ZV_MARK_COUNTED();
    uint64_t last = mBoard.lastNs.load();
    while (last < now && !mBoard.lastNs.compare_exchange_weak(last, now)) {
    }
    if (mBoard.heard.fetch_add(1) + 1 == mBoard.expected.load()) {
      const char done = 1;
      if (write(mPipe, &done, 1) != 1) _exit(1);
    }
  }

 private:
  SFanOutBoard& mBoard;
  int mPipe;
  bool mReady = false;
  int mHeard = -1;
};

int runListener(int boardFd, int pipeFd) {
  SFanOutBoard* board = mapBoard(boardFd);
  if (board == nullptr) return 1;
  ZvApplication::setProcessName(kListenerName);
  Listener listener(*board, pipeFd);
  if (!runUntil([&] { return listener.connected; })) return 1;
  listener.subscribe();
  CZvEventLoop::current().run();  // until SIGTERM ends the process
  return 0;
}

void useNamespace() {
  const std::string ns = "mostsim-scale-" + std::to_string(getpid());
  setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
  CZvServiceBroker::setNamespace(ns.c_str());
}

// A client of this process that holds one FBlock.
class Filler : public CZvMOSTClientImpl {
 public:
  explicit Filler(uint16_t key) : CZvMOSTClientImpl("MOSTSubSystem") {
    sendRegistration(key, true, "");
  }
};

void BM_RoutingAmongClients(benchmark::State& state) {
  useNamespace();
  const int clients = static_cast<int>(state.range(0));
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {}, true);
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}, true);
  {
    Controller controller;
    std::vector<std::unique_ptr<Filler>> fillers;
    bool up = runUntil([&] { return controller.connected; });
    // The first and the last few registrations, each summed.
    constexpr int kAveraged = 50;
    uint64_t firstNs = 0;
    uint64_t lastNs = 0;
    const int fillerCount = clients - 2;
    const bool averaged = fillerCount >= 2 * kAveraged;
    for (int i = 0; up && i < fillerCount; ++i) {
      const uint16_t key = static_cast<uint16_t>((kFillerFBlockID + i / 200) << 8 | (1 + i % 200));
      if (averaged && (i == 0 || i == fillerCount - kAveraged)) controlCounts({server}, "-z");
      const uint64_t before = cpuNs(server);
      fillers.emplace_back(new Filler(key));
      up = runUntil([&] { return !fillers.back()->getActivatedFBlocks().empty(); });
      const uint64_t spent = cpuNs(server) - before;
      if (i < kAveraged) firstNs += spent;
      if (i >= fillerCount - kAveraged) lastNs += spent;
      if (averaged && i == kAveraged - 1) controlCounts({server}, "--dump=register_first");
      if (averaged && i == fillerCount - 1) controlCounts({server}, "--dump=register_last");
    }
    if (!up) {
      state.SkipWithError("mostsim or the FBlock did not come up");
    } else {
      const DSYSMOSTTypes::MessageType get =
          messageTo(ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_GET);
      controlCounts({server}, "-z");
      const uint64_t serverBefore = cpuNs(server);
      for (auto _ : state) {
        const uint64_t before = controller.reports;
        controller.requestServerProcessMessage(get, false);
        while (controller.reports == before) CZvEventLoop::current().run();
      }
      const double trips = static_cast<double>(state.iterations());
      state.counters["mostsim_ns_per_trip"] =
          static_cast<double>(cpuNs(server) - serverBefore) / trips;
      controlCounts({server}, "--dump=measured");
      if (averaged) {
        state.counters["register_first_ns"] = static_cast<double>(firstNs) / kAveraged;
        state.counters["register_last_ns"] = static_cast<double>(lastNs) / kAveraged;
      }
      state.counters["mostsim_rss_kib"] = static_cast<double>(rssKiB(server));
      state.SetItemsProcessed(state.iterations());
    }
    fillers.clear();
  }
  CZvEventLoop::current().runUntilIdle();
  stop({fblock, server});
}

// Waits for the byte that says every listener heard; false when none came
// within a generous bound.
bool waitForLast(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char done = 0;
  return poll(&ready, 1, 60000) == 1 && read(fd, &done, 1) == 1;
}

void BM_FanOut(benchmark::State& state) {
  useNamespace();
  const size_t listeners = static_cast<size_t>(state.range(0));
  const int boardFd = memfd_create("fan-out", 0);
  int pipeFds[2] = {-1, -1};
  SFanOutBoard* board = nullptr;
  if (boardFd < 0 || ftruncate(boardFd, sizeof(SFanOutBoard)) != 0 ||
      (board = mapBoard(boardFd)) == nullptr || pipe(pipeFds) != 0) {
    state.SkipWithError("no shared board");
    return;
  }
  char configPath[] = "/tmp/mostsim-fan-out-XXXXXX";
  const int configFd = mkstemp(configPath);
  const std::string config =
      std::string("client-node ") + kListenerName + " " + kListenerNode + "\n";
  if (configFd < 0 ||
      write(configFd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) {
    state.SkipWithError("no configuration for mostsim");
    return;
  }
  close(configFd);
  const pid_t server = spawn(ZV_MOSTSIM_BINARY, {"--config", configPath}, true);
  const pid_t fblock = spawn(ZV_DEMO_FBLOCK_BINARY, {"--fblock", "0x2201"}, true);
  std::vector<pid_t> children;
  const std::string boardArg = std::to_string(boardFd);
  const std::string pipeArg = std::to_string(pipeFds[1]);
  for (size_t i = 0; i < listeners; ++i) {
    children.push_back(spawn(gSelf, {"--listen", boardArg.c_str(), pipeArg.c_str()}, true,
                             std::getenv("ZV_LISTENER_WRAPPER")));
  }
  {
    Controller setter;
    const bool up =
        runUntil([&] { return setter.connected && board->ready.load() == listeners; }, 120);
    if (!up) {
      state.SkipWithError("the listeners did not come up");
    } else {
      std::vector<pid_t> receivers = children;
      receivers.push_back(server);
      receivers.push_back(fblock);
      std::vector<double> lastMicros;
      DSYSMOSTTypes::MessageType set = messageTo(kVolume, ZvMOSTTypes::OPTYPE_SET);
      // Every Set changes the Volume, or no Status would go out.
      uint8_t volume = static_cast<uint8_t>(board->initialVolume.load());
      board->expected.store(static_cast<uint32_t>(listeners));
      controlCounts(receivers, "-z");
      const uint64_t cpuBefore = cpuNs(receivers);
      const uint64_t serverBefore = cpuNs(server);
      const uint64_t fblockBefore = cpuNs(fblock);
      for (auto _ : state) {
        volume = static_cast<uint8_t>((volume + 1) % 40);
        set.data = CZvBuffer(&volume, 1);
        board->heard.store(0);
        board->lastNs.store(0);
        board->volume.store(volume);
        const uint64_t before = setter.reports;
        const uint64_t sent = nowNs();
        setter.requestServerProcessMessage(set, false);
        if (!waitForLast(pipeFds[0])) {
          state.SkipWithError("a listener went away");
          break;
        }
        lastMicros.push_back(static_cast<double>(board->lastNs.load() - sent) / 1e3);
        while (setter.reports == before) CZvEventLoop::current().run();  // the setter's own Status
      }
      const double delivered =
          static_cast<double>(state.iterations()) * static_cast<double>(listeners);
      state.counters["cpu_ns_per_status"] =
          static_cast<double>(cpuNs(receivers) - cpuBefore) / delivered;
      controlCounts(receivers, "--dump=measured");
      // The same split by process: where the cost of a Status lies.
      state.counters["mostsim_ns_per_status"] =
          static_cast<double>(cpuNs(server) - serverBefore) / delivered;
      state.counters["fblock_ns_per_status"] =
          static_cast<double>(cpuNs(fblock) - fblockBefore) / delivered;
      std::sort(lastMicros.begin(), lastMicros.end());
      if (!lastMicros.empty())
        state.counters["last_listener_us"] = lastMicros[lastMicros.size() / 2];
    }
  }
  CZvEventLoop::current().runUntilIdle();
  stop(children);
  stop({fblock, server});
  unlink(configPath);
  munmap(board, sizeof(SFanOutBoard));
  for (int fd : {boardFd, pipeFds[0], pipeFds[1]}) close(fd);
}

// A raw listener: waits in epoll_wait() on its socket as an event loop
// does, reads what came and marks the board. Only system calls and atomics:
// it is forked from a process that has threads.
[[noreturn]] void rawListen(int fd, SFanOutBoard& board, int pipeFd) {
  const int epoll = epoll_create1(0);
  epoll_event watched{};
  watched.events = EPOLLIN;
  if (epoll < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watched) != 0) _exit(1);
  uint8_t bytes[4096];
  for (;;) {
    epoll_event ready;
    if (epoll_wait(epoll, &ready, 1, -1) != 1) continue;
    if (recv(fd, bytes, sizeof bytes, 0) <= 0) _exit(0);
    const uint64_t now = nowNs();
    uint64_t last = board.lastNs.load();
    while (last < now && !board.lastNs.compare_exchange_weak(last, now)) {
    }
    if (board.heard.fetch_add(1) + 1 == board.expected.load()) {
      const char done = 1;
      if (write(pipeFd, &done, 1) != 1) _exit(1);
    }
  }
}

void BM_RawFanOut(benchmark::State& state) {
  const size_t listeners = static_cast<size_t>(state.range(0));
  void* shared = mmap(nullptr, sizeof(SFanOutBoard), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  int pipeFds[2] = {-1, -1};
  if (shared == MAP_FAILED || pipe(pipeFds) != 0) {
    state.SkipWithError("no shared board");
    return;
  }
  SFanOutBoard* board = new (shared) SFanOutBoard{};
  std::vector<int> sockets;
  std::vector<pid_t> children;
  for (size_t i = 0; i < listeners; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      for (int fd : sockets) close(fd);
      close(pair[0]);
      rawListen(pair[1], *board, pipeFds[1]);
    }
    close(pair[1]);
    sockets.push_back(pair[0]);
    children.push_back(pid);
  }
  if (sockets.size() != listeners) state.SkipWithError("no socket pair");
  // As large as a Status frame of ours.
  const uint8_t message[61] = {};
  std::vector<double> lastMicros;
  board->expected.store(static_cast<uint32_t>(listeners));
  for (auto _ : state) {
    if (sockets.size() != listeners) break;
    board->heard.store(0);
    board->lastNs.store(0);
    const uint64_t sent = nowNs();
    for (int fd : sockets) {
      if (send(fd, message, sizeof message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message))
        state.SkipWithError("a listener went away");
    }
    if (!waitForLast(pipeFds[0])) {
      state.SkipWithError("a listener went away");
      break;
    }
    lastMicros.push_back(static_cast<double>(board->lastNs.load() - sent) / 1e3);
  }
  std::sort(lastMicros.begin(), lastMicros.end());
  if (!lastMicros.empty()) state.counters["last_listener_us"] = lastMicros[lastMicros.size() / 2];
  for (int fd : sockets) close(fd);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  munmap(shared, sizeof(SFanOutBoard));
  for (int fd : pipeFds) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  gSelf = argv[0];
  if (argc == 4 && std::strcmp(argv[1], "--listen") == 0) {
    return runListener(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  benchmark::RegisterBenchmark("BM_RoutingAmongClients", BM_RoutingAmongClients)
      ->ArgName("clients")
      ->Arg(2)
      ->Arg(100)
      ->Arg(1000)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2000)
      ->Apply(ZvFixedIterations);
  benchmark::RegisterBenchmark("BM_FanOut", BM_FanOut)
      ->ArgName("listeners")
      ->Arg(1)
      ->Arg(10)
      ->Arg(kMostListeners)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(300)
      ->Apply(ZvFixedIterations);
  benchmark::RegisterBenchmark("BM_RawFanOut", BM_RawFanOut)
      ->ArgName("listeners")
      ->Arg(1)
      ->Arg(kMostListeners)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(300);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
