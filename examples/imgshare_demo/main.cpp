// Shows one process's window in another through libimgshare.
//
//   imgshare_demo [--frames N] [--png FILE]
//
// Runs itself a second time as the producer: a 320 x 200 window with a
// picture that moves on every frame. This process is the consumer: after
// each update signal it draws the external texture with a samplerExternalOES
// shader into a framebuffer, reads it back and compares it with what the
// producer drew. The last picture goes to FILE (default imgshare_demo.png).
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imgshare/remote_egl_image.h"
#include "imgshare/remote_egl_image_source.h"
#include "platform/communication/image.h"
#include "platform/screen/offscreen_gl.h"
#include "platform/screen/screen.h"
#include "tools/common/tool_args.h"

// Passed to posix_spawn so that the producer gets this process's environment.
extern char** environ;

namespace {
const char kTool[] = "imgshare_demo";
constexpr unsigned long kMaxFrames = 100000;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
// 4 bytes per pixel, so a row is 1280 bytes and a whole frame is 1280 * 200 = 256000 bytes.
constexpr int kStride = kWidth * 4;
constexpr int kBoundSeconds = 30;
constexpr int kSignalValue = 1;

// A function rather than a constant, since SIGRTMIN is not a compile-time constant.
int ackSignal() { return SIGRTMIN + 1; }

// A sky-to-sea gradient, a sun that travels with the frame number and a
// bar of frame-count ticks along the bottom.
void paint(unsigned char* pixels, unsigned frame) {
  // Frame 0 puts the sun at x 40, frame 1 at 63; the modulo keeps x between 40 and 279, so the
  // circle of radius 22 stays inside the 320-pixel width. y moves between 40 and 100.
  const double sunX = 40 + (frame * 23) % (kWidth - 80);
  const double sunY = 70 - 30 * std::sin(frame * 0.5);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      unsigned char* pixel = pixels + y * kStride + x * 4;
      const bool sea = y > 130;
      pixel[0] = static_cast<unsigned char>(sea ? 20 : 90 + y / 2);
      pixel[1] = static_cast<unsigned char>(sea ? 60 + (y - 130) : 140 + y / 3);
      pixel[2] = static_cast<unsigned char>(sea ? 140 : 230);
      pixel[3] = 255;
      const double dx = x - sunX, dy = y - sunY;
      if (dx * dx + dy * dy < 22 * 22) {
        pixel[0] = 255;
        pixel[1] = 200;
        pixel[2] = 40;
      }
      // The bottom 10 rows show frame + 1 ticks, each 8 pixels wide in a 12-pixel cell; frame 0
      // shows one tick, and at most 27 cells fit across the width.
      if (y >= kHeight - 10 && x % 12 < 8 && x / 12 < static_cast<int>(frame + 1)) {
        pixel[0] = pixel[1] = pixel[2] = 250;
      }
    }
  }
}

// sigtimedwait only takes a signal that is blocked, so the caller must already have it blocked.
// This returns false after 30 s or when some other result comes back.
bool waitFor(int signal, siginfo_t* info) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  const timespec bound{kBoundSeconds, 0};
  return sigtimedwait(&set, info, &bound) == signal;
}

// Exits with 2 when setup fails and with 3 when an ack or an update is missing. Frame 0 is painted
// before the source exists; each later frame is painted only after the consumer's ack for the one
// before, so the consumer always reads the frame it expects.
int runProducer(pid_t consumer, const char* pixelName, const char* metaName, unsigned frames) {
  screen_context_t context = nullptr;
  screen_window_t window = nullptr;
  screen_buffer_t shown = nullptr;
  void* pixels = nullptr;
  const int size[2] = {kWidth, kHeight};
  if (screen_create_context(&context, 0) != 0 || screen_create_window(&window, context) != 0 ||
      screen_set_window_property_iv(window, SCREEN_PROPERTY_BUFFER_SIZE, size) != 0 ||
      screen_create_window_buffers(window, 1) != 0 ||
      screen_get_window_property_pv(window, SCREEN_PROPERTY_RENDER_BUFFERS,
                                    reinterpret_cast<void**>(&shown)) != 0 ||
      screen_get_buffer_property_pv(shown, SCREEN_PROPERTY_POINTER, &pixels) != 0) {
    return 2;
  }
  paint(static_cast<unsigned char*>(pixels), 0);
  communication::RemoteEGLImageSource source;
  if (!source.init(consumer, kSignalValue, context, window, pixelName, metaName)) return 2;
  siginfo_t info;
  int status = 0;
  // The loop starts at frame 1 because frame 0 was shown at init; this matches the consumer's
  // frames 0..frames-1.
  for (unsigned frame = 1; frame < frames && status == 0; ++frame) {
    if (!waitFor(ackSignal(), &info)) {
      status = 3;
      break;
    }
    paint(static_cast<unsigned char*>(pixels), frame);
    screen_post_window(window, shown, 0, nullptr, 0);
    // The windowing system's notification is what triggers the copy.
    if (!waitFor(communication::RemoteEGLImageSource::kWindowUpdateSignal, &info) ||
        info.si_value.sival_ptr != &source || !source.update()) {
      status = 3;
    }
  }
  // Waits for the ack of the last frame so the source is not destroyed while the consumer is still
  // reading it.
  if (status == 0 && !waitFor(ackSignal(), &info)) status = 3;
  source.destroy();
  screen_destroy_window(window);
  screen_destroy_context(context);
  return status;
}

// Runs this same binary again with --producer, the consumer's pid, both names and the frame count.
// The spawn sets a mask that blocks the ack and update signals, so they are never acted on before
// sigtimedwait can take them. Returns -1 if the spawn fails.
pid_t spawnProducer(const std::string& pixelName, const std::string& metaName, unsigned frames) {
  std::vector<std::string> arguments = {"/proc/self/exe", "--producer", std::to_string(getpid()),
                                        pixelName,        metaName,     std::to_string(frames)};
  std::vector<char*> argv;
  // The strings in arguments outlive posix_spawn, so these pointers stay valid for the call.
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, ackSignal());
  sigaddset(&blocked, communication::RemoteEGLImageSource::kWindowUpdateSignal);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t producer = 0;
  const int error = posix_spawn(&producer, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? producer : -1;
}

int runConsumer(unsigned frames, const char* pngPath) {
  // The pid makes the shared names unique; the pixel name is opened with a leading slash.
  const std::string base = "imgshare_demo_" + std::to_string(getpid());
  const std::string pixelName = base + "_pixels", metaName = base + "_meta";
  const std::string pixelPath = "/" + pixelName;

  OffscreenGl gl;
  if (!gl.init()) {
    fprintf(stderr, "no GL: %s\n", gl.error().c_str());
    return 1;
  }
  // GL is checked before spawning, so a missing GL never leaves a producer behind.
  const pid_t producer = spawnProducer(pixelName, metaName, frames);
  if (producer < 0) return 1;
  printf("consumer %d, producer %d, window %dx%d, %u frames\n", getpid(), producer, kWidth, kHeight,
         frames);

  screen_context_t context = nullptr;
  screen_create_context(&context, 0);
  int result = 0;
  {
    communication::RemoteEGLImage image;
    if (!image.init(context, gl.display(), pixelPath.c_str(), metaName.c_str(), kStride, kHeight)) {
      result = 1;
    }
    std::vector<unsigned char> expected(static_cast<size_t>(kStride) * kHeight);
    std::vector<unsigned char> drawn;
    for (unsigned frame = 0; frame < frames && result == 0; ++frame) {
      // Any failure stops the loop: no update within 30000 ms, a failed refresh or a failed draw.
      if (!communication::RemoteEGLImage::waitForUpdate(kBoundSeconds * 1000) || !image.refresh() ||
          !gl.drawExternalTexture(image.texture(), kWidth, kHeight, &drawn)) {
        result = 1;
        break;
      }
      // The expected picture is painted here exactly as the producer paints it and compared byte
      // for byte with the readback.
      paint(expected.data(), frame);
      const bool same = drawn == expected;
      printf("frame %u: %s\n", frame, same ? "texture equals the producer's window" : "DIFFERS");
      if (!same) result = 1;
      sigval value{};
      // The ack lets the producer paint the next frame; after the last frame it still waits for
      // this ack.
      sigqueue(producer, ackSignal(), value);
    }
    // drawn stays empty if no frame was drawn, and then no PNG is written.
    if (!drawn.empty()) {
      FILE* file = fopen(pngPath, "wb");
      communication::Image picture(kWidth, kHeight, kStride, 4, communication::Image::kRgba8888,
                                   drawn.data());
      if (!file || !picture.savePng(file)) {
        fprintf(stderr, "imgshare_demo: cannot write '%s': %s\n", pngPath,
                file ? "PNG error" : strerror(errno));
        result = 1;
      } else {
        printf("last picture written to %s\n", pngPath);
      }
      if (file) fclose(file);
    }
  }
  int status = 0;
  // On failure the producer is ended first, so waitpid does not have to wait for it to run out its
  // own 30 s waits.
  if (result != 0) kill(producer, SIGTERM);
  waitpid(producer, &status, 0);
  if (result != 0) {
    shm_unlink(pixelPath.c_str());
    shm_unlink(("/" + metaName).c_str());
  }
  screen_destroy_context(context);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) result = 1;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly five arguments after the program name, starting with --producer, select the producer
  // role that spawnProducer starts.
  if (argc == 6 && strcmp(argv[1], "--producer") == 0) {
    return runProducer(static_cast<pid_t>(atol(argv[2])), argv[3], argv[4],
                       static_cast<unsigned>(atoi(argv[5])));
  }
  // Updates must wait for us, not end us: blocked before any thread exists.
  communication::RemoteEGLImage::initSignals();
  unsigned frames = 8;
  const char* png = "imgshare_demo.png";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ZvToolArgs::isHelp(arg)) {
      printf("usage: imgshare_demo [--frames N] [--png FILE]\n");
      return 0;
    }
    if (strcmp(arg, "--frames") != 0 && strcmp(arg, "--png") != 0) {
      return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", arg);
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0')
      return ZvToolArgs::badArgument(kTool, "%s needs a value", arg);
    const char* value = argv[++i];
    if (strcmp(arg, "--png") == 0) {
      png = value;
      continue;
    }
    unsigned long parsed = 0;
    // --frames must be a number from 1 to kMaxFrames.
    if (!ZvToolArgs::parseNumber(value, kMaxFrames, parsed) || parsed == 0) {
      return ZvToolArgs::badArgument(kTool, "--frames '%s' is not a number from 1 to %lu", value,
                                     kMaxFrames);
    }
    frames = static_cast<unsigned>(parsed);
  }
  return runConsumer(frames, png);
}
