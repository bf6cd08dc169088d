/* producer_client: a program in plain C that uses the frame watchdog
 * through its flat API only. It controls the watchdog server of another
 * process (surface_watch) over the channel and, as the producer of the
 * video, writes the counter pattern into the shared surface frame by frame.
 *
 *   producer_client CHANNEL SURFACE_FILE OUTPUT_DIR
 *
 * The story: watchdogs 1 (surface 100) and 2 (surface 200) see 40 frames
 * whose counters advance; then watchdog 1's picture freezes for 20 frames
 * while watchdog 2 goes on; then watchdog 1 moves again while watchdog 2's
 * counter jumps. A dump, a screenshot of watchdog 1 and one of all follow,
 * and both are removed. Watchdogs 3 (surface 300) and 4 (surface 400) then
 * see a few frames each for two small screenshots. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "examples/framesentry_demo/demo_surface.h"
#include "framesentry/fsn.h"

enum { kWaitMs = 30000 };

static unsigned char* pixels;
static DemoSurfaceHeader* header;
static uint32_t frameNumber;
static int dumpsSeen;

static void sleepUs(long us) {
  struct timespec pause = {us / 1000000L, (us % 1000000L) * 1000L};
  nanosleep(&pause, NULL);
}

static void onDump(const char* text, uint32_t error, uint32_t size) {
  printf("dump (error %u, %u bytes):\n%s", error, size, text);
  fflush(stdout);
  __atomic_add_fetch(&dumpsSeen, 1, __ATOMIC_RELEASE);
}

/* Asks for a dump and waits for it: the server then has acted on every
 * request sent before. */
static int dumpAndWait(FsnClient* client) {
  const int before = __atomic_load_n(&dumpsSeen, __ATOMIC_ACQUIRE);
  if (fsnClientDumpWatchdogs(client) < 0) return 0;
  for (int waited = 0; waited < kWaitMs; ++waited) {
    if (__atomic_load_n(&dumpsSeen, __ATOMIC_ACQUIRE) > before) return 1;
    sleepUs(1000);
  }
  return 0;
}

/* Raw value of a counter: the counter in bits 2 to 5, the other bits set so
 * that every block of the pattern changes colour somewhere. */
static uint32_t rawOf(uint32_t counter) { return ((counter & 15u) << 2) | 0x81u; }

static void drawCounter(uint32_t x, uint32_t y, uint32_t raw) {
  fsnSetCounter(raw, pixels + x * DEMO_BYTES_PER_PIXEL + y * DEMO_STRIDE);
}

/* Publishes the frame drawn so far to the watchdogs of |filter| (0: all)
 * and waits until the watcher has verified it. */
static int publish(uint32_t filter) {
  header->surfaceFilter = filter;
  ++frameNumber;
  __atomic_store_n(&header->frameSeq, frameNumber, __ATOMIC_RELEASE);
  for (int waited = 0; waited < kWaitMs * 2; ++waited) {
    if (__atomic_load_n(&header->ackSeq, __ATOMIC_ACQUIRE) == frameNumber) return 1;
    sleepUs(500);
  }
  fprintf(stderr, "producer_client: frame %u was not verified\n", frameNumber);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("usage: producer_client CHANNEL SURFACE_FILE OUTPUT_DIR\n");
    return 0;
  }
  if (argc != 4) {
    fprintf(stderr,
            "producer_client: takes 3 arguments: CHANNEL SURFACE_FILE OUTPUT_DIR, not %d\n"
            "Try 'producer_client --help' for more information.\n",
            argc - 1);
    return 2;
  }
  const char* outDir = argv[3];
  int fd = open(argv[2], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "producer_client: cannot open surface file '%s': %s\n", argv[2],
            strerror(errno));
    return 1;
  }
  /* Touching a mapping beyond the end of a short file would end in SIGBUS. */
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < (off_t)DEMO_SURFACE_BYTES) {
    fprintf(stderr, "producer_client: surface file '%s' is not a surface of %lu bytes\n", argv[2],
            (unsigned long)DEMO_SURFACE_BYTES);
    close(fd);
    return 1;
  }
  void* mapped = mmap(NULL, DEMO_SURFACE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) {
    perror("mmap");
    return 1;
  }
  header = (DemoSurfaceHeader*)mapped;
  pixels = (unsigned char*)mapped + DEMO_HEADER_BYTES;
  frameNumber = __atomic_load_n(&header->frameSeq, __ATOMIC_ACQUIRE);

  FsnClient* client = fsnClientCreateOn(argv[1]);
  fsnClientRegisterWatchdogDumpListener(client, &onDump);
  fsnClientAddWatchdog(client, 1, 100, 10, 2);
  fsnClientAddWatchdog(client, 2, 200, 10, 40);
  if (!dumpAndWait(client)) return 1;

  uint32_t one = 0, two = 0;
  for (int frame = 1; frame <= 80; ++frame) {
    if (frame == 20 || frame == 22) {
      /* Every good pattern of frames 20 and 21 goes to the server's log. */
      fsnClientAnalyze(client, frame == 20 ? 1 : 0);
      if (!dumpAndWait(client)) return 1;
    }
    if (frame <= 40 || frame > 60) ++one; /* frames 41 to 60: frozen */
    two += frame <= 60 ? 1 : 8;           /* from frame 61: jumps */
    drawCounter(10, 2, rawOf(one));
    drawCounter(10, 40, rawOf(two));
    if (!publish(0)) return 1;
  }
  if (!dumpAndWait(client)) return 1;

  char path[512];
  snprintf(path, sizeof(path), "%s/watchdog1.png", outDir);
  if (fsnClientHistoryScreenshot(client, 1, path) < 0) return 1;
  snprintf(path, sizeof(path), "%s/all.png", outDir);
  if (fsnClientHistoryScreenshotAll(client, path) < 0) return 1;
  fsnClientRemoveWatchdog(client, 1);
  fsnClientRemoveWatchdog(client, 2);
  if (!dumpAndWait(client)) return 1;

  /* Two small histories: 4 frames for surface 400, then 3 for surface 300,
   * whose watchdog sits in the first slot. */
  fsnClientAddWatchdog(client, 3, 300, 100, 200);
  fsnClientAddWatchdog(client, 4, 400, 100, 300);
  if (!dumpAndWait(client)) return 1;
  for (uint32_t i = 1; i <= 4; ++i) {
    drawCounter(100, 300, rawOf(i));
    if (!publish(400)) return 1;
  }
  for (uint32_t i = 1; i <= 3; ++i) {
    drawCounter(100, 200, rawOf(i));
    if (!publish(300)) return 1;
  }
  snprintf(path, sizeof(path), "%s/two_small.png", outDir);
  fsnClientHistoryScreenshotAll(client, path);
  /* The screenshot is taken on the server's communication thread: wait for
   * it before the next frame changes the history. */
  if (!dumpAndWait(client)) return 1;
  for (uint32_t i = 4; i <= 5; ++i) {
    drawCounter(100, 200, rawOf(i));
    if (!publish(300)) return 1;
  }
  snprintf(path, sizeof(path), "%s/five.png", outDir);
  fsnClientHistoryScreenshot(client, 3, path);
  fsnClientRemoveWatchdog(client, 3);
  fsnClientRemoveWatchdog(client, 4);
  if (!dumpAndWait(client)) return 1;

  fsnClientDestroy(client);
  munmap(mapped, DEMO_SURFACE_BYTES);
  return 0;
}
