// surface_watch: the process that reads frames back. It serves the frame
// watchdog's channel, so clients in other processes add and remove
// watchdogs; for every frame the producer publishes on the shared surface it
// verifies the pattern of every watchdog, and a waiting party per surface
// reports the first error on it.
//
//   surface_watch --surface FILE [--channel NAME] [--no-guard]
//
// One line per verified frame goes to standard output:
//   frame <n> watchdog <id> <state> raw 0x<raw>
// and the library's log to standard error. SIGTERM or SIGINT end it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "examples/framesentry_demo/demo_surface.h"
#include "framesentry/frame_sentry_server.h"
#include "framesentry/fsn.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "surface_watch";

volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// Watchdogs the server has, as its listeners report them. The frame loop
// copies the list and verifies outside this lock: the removed listener runs
// under the server's mutex, which verification takes too.
std::mutex watchedMutex;
std::vector<FsnWatchdog*> watched;
std::vector<std::thread> waitingParties;

// Surfaces whose waiting party has not yet reported. The party reads the
// failed watchdog's state when it wakes; the frame loop holds the producer
// (by not acknowledging the frame) until the party has printed, so the state
// it prints is the one that woke it, however late its thread runs.
std::mutex partiesMutex;
std::condition_variable partyReported;
std::multiset<uint32_t> unreportedSurfaces;

void partyDone(uint32_t surface) {
  {
    std::lock_guard<std::mutex> lock(partiesMutex);
    auto it = unreportedSurfaces.find(surface);
    if (it != unreportedSurfaces.end()) unreportedSurfaces.erase(it);
  }
  partyReported.notify_all();
}

// After the first error on a surface: waits (a minute at most) until no
// party of that surface is still to report.
void awaitParties(uint32_t surface) {
  std::unique_lock<std::mutex> lock(partiesMutex);
  partyReported.wait_for(lock, std::chrono::seconds(60),
                         [surface] { return unreportedSurfaces.count(surface) == 0; });
}

void waitForError(FsnServer* server, uint32_t surface) {
  FsnWatchdog* failed = fsnServerWaitForErrorOnSurface(server, surface);
  if (failed) {
    printf("waiting party: surface %u -> watchdog %u %s\n", surface, fsnGetId(failed),
           FSN_STATE_NAME[fsnGetErrorCode(failed) < FSN_STATE_COUNT ? fsnGetErrorCode(failed) : 0]);
  } else {
    printf("waiting party: surface %u -> no error, watchdog gone\n", surface);
  }
  fflush(stdout);
  partyDone(surface);
}

void onAdded(FsnServer* server, FsnWatchdog* entry) {
  std::lock_guard<std::mutex> lock(watchedMutex);
  bool known = false;
  for (FsnWatchdog* w : watched) known = known || w == entry;
  if (!known) watched.push_back(entry);
  // The party is waiting before the first frame of the new watchdog, so it
  // cannot miss an error.
  const size_t before = server->getWaitingCount();
  {
    std::lock_guard<std::mutex> partiesLock(partiesMutex);
    unreportedSurfaces.insert(fsnGetSurfaceId(entry));
  }
  waitingParties.emplace_back(&waitForError, server, fsnGetSurfaceId(entry));
  for (int i = 0; i < 30000 && server->getWaitingCount() <= before; ++i) usleep(1000);
}

void onRemoved(FsnServer*, FsnWatchdog* entry) {
  std::lock_guard<std::mutex> lock(watchedMutex);
  for (size_t i = 0; i < watched.size(); ++i) {
    if (watched[i] == entry) {
      watched.erase(watched.begin() + static_cast<long>(i));
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* surfacePath = nullptr;
  const char* channel = framesentry::kChannelName;
  bool guard = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ZvToolArgs::isHelp(arg)) {
      printf("usage: surface_watch --surface FILE [--channel NAME] [--no-guard]\n");
      return 0;
    }
    if (strcmp(arg, "--no-guard") == 0) {
      guard = false;
      continue;
    }
    if (strcmp(arg, "--surface") != 0 && strcmp(arg, "--channel") != 0) {
      return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", arg);
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      return ZvToolArgs::badArgument(kTool, "%s needs a value", arg);
    }
    (strcmp(arg, "--surface") == 0 ? surfacePath : channel) = argv[++i];
  }
  if (!surfacePath) return ZvToolArgs::badArgument(kTool, "missing --surface FILE");
  const int fd = open(surfacePath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, DEMO_SURFACE_BYTES) != 0) {
    fprintf(stderr, "surface_watch: cannot use surface file '%s': %s\n", surfacePath,
            strerror(errno));
    if (fd >= 0) close(fd);
    return 1;
  }
  void* mapped = mmap(nullptr, DEMO_SURFACE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) {
    perror("mmap");
    return 1;
  }
  unsigned char* surface = static_cast<unsigned char*>(mapped);
  DemoSurfaceHeader* header = static_cast<DemoSurfaceHeader*>(mapped);
  unsigned char* pixels = surface + DEMO_HEADER_BYTES;

  signal(SIGTERM, &onSignal);
  signal(SIGINT, &onSignal);
  // The server lives in this process; the flat API's entry functions work
  // on its watchdogs.
  auto* server = new framesentry::FrameSentryServer(false, guard, channel);
  server->setWatchdogAddedListener(&onAdded);
  server->setWatchdogRemovedListener(&onRemoved);
  if (!server->startServer()) {
    fprintf(stderr, "surface_watch: can not serve channel %s\n", channel);
    return 1;
  }
  printf("serving %s\n", channel);
  fflush(stdout);

  while (!stopRequested) {
    const uint32_t frame = __atomic_load_n(&header->frameSeq, __ATOMIC_ACQUIRE);
    if (frame == __atomic_load_n(&header->ackSeq, __ATOMIC_RELAXED)) {
      usleep(500);
      continue;
    }
    const uint32_t filter = header->surfaceFilter;
    std::vector<FsnWatchdog*> entries;
    {
      std::lock_guard<std::mutex> lock(watchedMutex);
      entries = watched;
    }
    for (FsnWatchdog* entry : entries) {
      if (filter != 0 && fsnGetSurfaceId(entry) != filter) continue;
      const uint32_t offset = fsnCalcOffset(entry, DEMO_BYTES_PER_PIXEL, DEMO_STRIDE);
      if (offset + FSN_PATTERN_BYTES > DEMO_STRIDE * DEMO_SURFACE_HEIGHT) continue;
      uint32_t raw = 0;
      const int32_t state = fsnServerVerifyWatchdog(server, entry, &raw, pixels + offset);
      printf("frame %u watchdog %u %s raw 0x%02X\n", frame, fsnGetId(entry), FSN_STATE_NAME[state],
             raw);
      if (state > FSN_INIT) {
        fflush(stdout);
        awaitParties(fsnGetSurfaceId(entry));
      }
    }
    fflush(stdout);
    __atomic_store_n(&header->ackSeq, frame, __ATOMIC_RELEASE);
  }
  // Destroying the server lets the waiting parties still blocked go.
  delete server;
  for (std::thread& party : waitingParties) party.join();
  munmap(mapped, DEMO_SURFACE_BYTES);
  return 0;
}
