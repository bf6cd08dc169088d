// The objects behind the handles of screen.h, shared by the window calls and
// the EGL side of this layer. Not for users of the layer.
#ifndef PLATFORM_SCREEN_SCREEN_INTERNAL_H
#define PLATFORM_SCREEN_SCREEN_INTERNAL_H

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen/screen.h"

struct screen_buffer {
  int format = SCREEN_FORMAT_RGBA8888;
  int width = 0;
  int height = 0;
  int size = 0;
  int stride = 0;
  int isProtected = 0;
  int physicallyContiguous = 0;
  long long physicalAddress = 0;
  void* pointer = nullptr;
  // Memory of a window's own buffer; empty for buffers over caller memory.
  std::vector<unsigned char> owned;
};

struct screen_context {
  std::mutex mutex;  // guards |updateNotifications|
  std::map<screen_window_t, sigevent> updateNotifications;
};

struct screen_window {
  screen_context_t context = nullptr;
  int format = SCREEN_FORMAT_RGBA8888;
  int width = 0;
  int height = 0;
  int usage = 0;
  std::string id;
  std::vector<std::unique_ptr<screen_buffer>> buffers;
};

// An EGL image made from a pixmap: a GL texture of the context current at
// creation, filled from the pixmap's memory.
struct screen_pixmap_image {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  unsigned texture = 0;
};

struct screen_pixmap {
  screen_context_t context = nullptr;
  int format = 0;
  int width = 0;
  int height = 0;
  int usage = 0;
  screen_buffer_t buffer = nullptr;  // attached, not owned
  std::vector<screen_pixmap_image> images;
};

namespace screen_internal {

constexpr int kBytesPerPixel = 4;

bool isKnownFormat(int format);

// Images of pixmaps, process-wide: the EGL side finds a pixmap's images
// when an image is destroyed by its EGL handle.
std::mutex& pixmapRegistryMutex();
std::vector<screen_pixmap_t>& livePixmaps();

// Releases the GL side of every image of |pixmap|.
void releasePixmapImages(screen_pixmap_t pixmap);

}  // namespace screen_internal

#endif  // PLATFORM_SCREEN_SCREEN_INTERNAL_H
