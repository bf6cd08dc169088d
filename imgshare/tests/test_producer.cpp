// A producer process for the end-to-end tests:
//   imgshare_test_producer CONSUMER_PID PIXEL_NAME META_NAME WIDTH HEIGHT FRAMES [--wait-for-go]
// Draws the test picture of frame 0, shares its window, then for each
// further frame waits for the consumer's acknowledgement (ackSignal()),
// draws, posts the window and copies it on the update notification. After
// the last acknowledgement it destroys the source (removing both names).
// With --wait-for-go it waits for kAckSignal once before sharing.
// Exit codes: 0 done, 2 bad arguments or setup, 3 nothing came in time.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgshare/remote_egl_image_source.h"
#include "imgshare/tests/producer_protocol.h"
#include "imgshare/tests/test_picture.h"
#include "platform/screen/screen.h"

namespace {

bool waitFor(int signal, siginfo_t* info) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  const timespec bound{imgshare_test::kBoundSeconds, 0};
  return sigtimedwait(&set, info, &bound) == signal;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: %s PID PIXEL_NAME META_NAME WIDTH HEIGHT FRAMES [--wait-for-go]\n",
            argv[0]);
    return 2;
  }
  const pid_t consumer = static_cast<pid_t>(atol(argv[1]));
  const int width = atoi(argv[4]);
  const int height = atoi(argv[5]);
  const unsigned frames = static_cast<unsigned>(atoi(argv[6]));
  const bool waitForGo = argc > 7 && strcmp(argv[7], "--wait-for-go") == 0;

  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, communication::RemoteEGLImageSource::kWindowUpdateSignal);
  sigaddset(&blocked, imgshare_test::ackSignal());
  // Already blocked when started by the tests; blocked here for other callers.
  sigprocmask(SIG_BLOCK, &blocked, nullptr);

  screen_context_t context = nullptr;
  screen_window_t window = nullptr;
  screen_buffer_t shown = nullptr;
  void* pixels = nullptr;
  const int size[2] = {width, height};
  if (screen_create_context(&context, 0) != 0 || screen_create_window(&window, context) != 0 ||
      screen_set_window_property_iv(window, SCREEN_PROPERTY_BUFFER_SIZE, size) != 0 ||
      screen_create_window_buffers(window, 1) != 0 ||
      screen_get_window_property_pv(window, SCREEN_PROPERTY_RENDER_BUFFERS,
                                    reinterpret_cast<void**>(&shown)) != 0 ||
      screen_get_buffer_property_pv(shown, SCREEN_PROPERTY_POINTER, &pixels) != 0) {
    return 2;
  }
  const int stride = width * imgshare_test::kBytesPerPixel;
  imgshare_test::paintTestPicture(static_cast<unsigned char*>(pixels), width, height, stride, 0);

  siginfo_t info{};
  if (waitForGo && !waitFor(imgshare_test::ackSignal(), &info)) return 3;
  communication::RemoteEGLImageSource source;
  if (!source.init(consumer, imgshare_test::kSignalValue, context, window, argv[2], argv[3])) {
    return 2;
  }
  for (unsigned frame = 1; frame < frames; ++frame) {
    if (!waitFor(imgshare_test::ackSignal(), &info)) return 3;
    imgshare_test::paintTestPicture(static_cast<unsigned char*>(pixels), width, height, stride,
                                    frame);
    if (screen_post_window(window, shown, 0, nullptr, 0) != 0) return 2;
    // The windowing system reports the post; the application copies on it.
    if (!waitFor(communication::RemoteEGLImageSource::kWindowUpdateSignal, &info)) return 3;
    if (info.si_value.sival_ptr != &source || !source.update()) return 2;
  }
  if (!waitFor(imgshare_test::ackSignal(), &info)) return 3;
  source.destroy();
  screen_destroy_window(window);
  screen_destroy_context(context);
  return 0;
}
