/*
 * Implements the screen calls inside the calling process: contexts, windows whose zero-filled
 * buffers are allocated here, buffers over caller memory, pixmaps, window readback and post
 * signals. A window's buffers sit in a vector with the shown one at the front; screen_post_window
 * rotates the posted buffer there, screen_read_window copies from it, and the post sends the
 * sigevent that screen_notify stored in the context's map under the context mutex. Pixmaps are
 * also kept in a process-wide registry under its own mutex so buffer destruction and the EGL
 * wrapper can find and validate them.
 */
#include "platform/screen/screen.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/screen/screen_internal.h"

namespace {

// Keeps errno and the -1 return together on every failure path, so callers read errno right after
// the call.
int fail(int error) {
  errno = error;
  return -1;
}

std::atomic<unsigned> gWindowCount{0};

// True when the rectangle (x, y, w, h) lies inside a width x height area.
bool insideArea(const int* rect, int width, int height) {
  // Widened to long long so x + w cannot overflow int: x = w = 2000000000 sums to 4000000000 and
  // is compared correctly.
  long long x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height;
}

// True when rows up to |height| of a buffer with its stride fit its memory.
bool bufferHolds(const screen_buffer& buffer, int width, int height) {
  // Stride must cover a row and stride times height must fit in size; stride 2560 and height 480
  // need a size of at least 1228800.
  if (!buffer.pointer || buffer.stride < width * screen_internal::kBytesPerPixel) return false;
  return static_cast<long long>(buffer.stride) * height <= buffer.size;
}

}  // namespace

namespace screen_internal {

// Only these two formats pass; both have four-byte pixels, so kBytesPerPixel serves every copy.
bool isKnownFormat(int format) {
  return format == SCREEN_FORMAT_RGBA8888 || format == SCREEN_FORMAT_RGBX8888;
}

// A function-local static is built on first call, so it exists whichever file's code uses it
// first.
std::mutex& pixmapRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Holds each pixmap from screen_create_pixmap until screen_destroy_pixmap; read and changed only
// under pixmapRegistryMutex().
std::vector<screen_pixmap_t>& livePixmaps() {
  static std::vector<screen_pixmap_t> pixmaps;
  return pixmaps;
}

}  // namespace screen_internal

int screen_create_context(screen_context_t* context, int /*flags*/) {
  if (!context) return fail(EINVAL);
  *context = new screen_context;
  return 0;
}

int screen_destroy_context(screen_context_t context) {
  if (!context) return fail(EINVAL);
  delete context;
  return 0;
}

int screen_create_window(screen_window_t* window, screen_context_t context) {
  if (!window || !context) return fail(EINVAL);
  auto* created = new screen_window;
  created->context = context;
  // The first window of process 1234 gets "window-1234-1"; the pre-increment starts numbering at
  // 1.
  created->id = "window-" + std::to_string(getpid()) + "-" + std::to_string(++gWindowCount);
  *window = created;
  return 0;
}

int screen_destroy_window(screen_window_t window) {
  if (!window) return fail(EINVAL);
  // Cancels any registered update signal first, so the context's map keeps no key for a freed
  // window.
  screen_notify(window->context, SCREEN_NOTIFY_UPDATE, window, nullptr);
  delete window;
  return 0;
}

int screen_create_window_buffers(screen_window_t window, int count) {
  if (!window || count < 1 || window->width <= 0 || window->height <= 0) return fail(EINVAL);
  // Earlier buffers are freed here, so handles handed out through SCREEN_PROPERTY_RENDER_BUFFERS
  // before this call no longer refer to live buffers; later size or format changes do not touch
  // buffers already made.
  window->buffers.clear();
  for (int i = 0; i < count; ++i) {
    auto buffer = std::make_unique<screen_buffer>();
    buffer->format = window->format;
    buffer->width = window->width;
    buffer->height = window->height;
    // Rows are packed: with kBytesPerPixel of 4, a 640 x 480 window gets stride 2560 and size
    // 1228800, and the 16384 limit on each side keeps size at most 1073741824, within int.
    buffer->stride = window->width * screen_internal::kBytesPerPixel;
    buffer->size = buffer->stride * window->height;
    // A non-empty owned vector marks a window buffer, which the buffer setters refuse, so its
    // geometry stays true to its memory.
    buffer->owned.assign(static_cast<size_t>(buffer->size), 0);
    buffer->pointer = buffer->owned.data();
    window->buffers.push_back(std::move(buffer));
  }
  return 0;
}

int screen_set_window_property_iv(screen_window_t window, int name, const int* value) {
  if (!window || !value) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      if (value[0] <= 0 || value[1] <= 0 || value[0] > 16384 || value[1] > 16384)
        return fail(EINVAL);
      window->width = value[0];
      window->height = value[1];
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      if (!screen_internal::isKnownFormat(value[0])) return fail(EINVAL);
      window->format = value[0];
      return 0;
    case SCREEN_PROPERTY_USAGE:
      window->usage = value[0];
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_get_window_property_iv(screen_window_t window, int name, int* value) {
  if (!window || !value) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      value[0] = window->width;
      value[1] = window->height;
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      value[0] = window->format;
      return 0;
    case SCREEN_PROPERTY_USAGE:
      value[0] = window->usage;
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_set_window_property_cv(screen_window_t window, int name, int length, const char* value) {
  if (!window || !value || length < 0 || name != SCREEN_PROPERTY_ID_STRING) return fail(EINVAL);
  // strnlen stops at the first NUL or at length: "abc" with length 5 stores "abc", "abcdefg" with
  // length 5 stores "abcde".
  window->id.assign(value, strnlen(value, static_cast<size_t>(length)));
  return 0;
}

int screen_get_window_property_cv(screen_window_t window, int name, int length, char* value) {
  if (!window || !value || length <= 0 || name != SCREEN_PROPERTY_ID_STRING) return fail(EINVAL);
  // One byte is kept for the NUL: with length 4 the ID "window-1-1" comes back as "win", and
  // length 1 gives an empty string.
  size_t copied = std::min(window->id.size(), static_cast<size_t>(length) - 1);
  memcpy(value, window->id.data(), copied);
  value[copied] = '\0';
  return 0;
}

int screen_get_window_property_pv(screen_window_t window, int name, void** value) {
  if (!window || !value || name != SCREEN_PROPERTY_RENDER_BUFFERS) return fail(EINVAL);
  // Writes one handle per buffer, the shown one first; value needs a slot for each buffer the
  // window has.
  for (size_t i = 0; i < window->buffers.size(); ++i) value[i] = window->buffers[i].get();
  return 0;
}

int screen_post_window(screen_window_t window, screen_buffer_t buffer, int count,
                       const int* dirtyRects, int /*flags*/) {
  if (!window || !buffer || count < 0 || (count > 0 && !dirtyRects)) return fail(EINVAL);
  auto isOwn = [&](const std::unique_ptr<screen_buffer>& own) { return own.get() == buffer; };
  // Only one of the window's own buffers can be posted; any other buffer fails with EINVAL.
  if (std::none_of(window->buffers.begin(), window->buffers.end(), isOwn)) return fail(EINVAL);
  // The posted buffer becomes the one that is shown and read.
  auto posted = std::find_if(window->buffers.begin(), window->buffers.end(), isOwn);
  // Moves the posted buffer to the front and keeps the others' order: posting C of [A, B, C] gives
  // [C, A, B].
  std::rotate(window->buffers.begin(), posted, posted + 1);

  sigevent event{};
  bool notify = false;
  {
    // The event is copied under the context mutex and the signal sent after the lock is released,
    // so sigqueue never runs with the mutex held.
    std::lock_guard<std::mutex> lock(window->context->mutex);
    auto found = window->context->updateNotifications.find(window);
    if (found != window->context->updateNotifications.end()) {
      event = found->second;
      notify = true;
    }
  }
  // The signal goes to this process with the registered value; a failing sigqueue returns -1 with
  // errno as sigqueue left it.
  if (notify && event.sigev_notify == SIGEV_SIGNAL &&
      sigqueue(getpid(), event.sigev_signo, event.sigev_value) != 0) {
    return -1;
  }
  return 0;
}

int screen_create_buffer(screen_buffer_t* buffer) {
  if (!buffer) return fail(EINVAL);
  *buffer = new screen_buffer;
  return 0;
}

int screen_destroy_buffer(screen_buffer_t buffer) {
  if (!buffer) return fail(EINVAL);
  {
    // A pixmap keeps no dangling pointer to a destroyed buffer.
    std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
    for (screen_pixmap_t pixmap : screen_internal::livePixmaps()) {
      if (pixmap->buffer == buffer) pixmap->buffer = nullptr;
    }
  }
  delete buffer;
  return 0;
}

int screen_set_buffer_property_iv(screen_buffer_t buffer, int name, const int* value) {
  // Window buffers are refused; the values are not checked against each other here, which
  // screen_attach_pixmap_buffer and screen_read_window do later.
  if (!buffer || !value || !buffer->owned.empty()) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      if (value[0] <= 0 || value[1] <= 0) return fail(EINVAL);
      buffer->width = value[0];
      buffer->height = value[1];
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      if (!screen_internal::isKnownFormat(value[0])) return fail(EINVAL);
      buffer->format = value[0];
      return 0;
    case SCREEN_PROPERTY_SIZE:
      if (value[0] < 0) return fail(EINVAL);
      buffer->size = value[0];
      return 0;
    case SCREEN_PROPERTY_STRIDE:
      if (value[0] < 0) return fail(EINVAL);
      buffer->stride = value[0];
      return 0;
    case SCREEN_PROPERTY_PROTECTED:
      buffer->isProtected = value[0];
      return 0;
    case SCREEN_PROPERTY_PHYSICALLY_CONTIGUOUS:
      buffer->physicallyContiguous = value[0];
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_get_buffer_property_iv(screen_buffer_t buffer, int name, int* value) {
  if (!buffer || !value) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      value[0] = buffer->width;
      value[1] = buffer->height;
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      value[0] = buffer->format;
      return 0;
    case SCREEN_PROPERTY_SIZE:
      value[0] = buffer->size;
      return 0;
    case SCREEN_PROPERTY_STRIDE:
      value[0] = buffer->stride;
      return 0;
    case SCREEN_PROPERTY_PROTECTED:
      value[0] = buffer->isProtected;
      return 0;
    case SCREEN_PROPERTY_PHYSICALLY_CONTIGUOUS:
      value[0] = buffer->physicallyContiguous;
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_set_buffer_property_pv(screen_buffer_t buffer, int name, void** value) {
  if (!buffer || !value || name != SCREEN_PROPERTY_POINTER || !buffer->owned.empty()) {
    return fail(EINVAL);
  }
  // Only the pointer is kept; the caller owns the memory and must keep it alive while this buffer,
  // or a pixmap attached to it, is used.
  buffer->pointer = *value;
  return 0;
}

int screen_get_buffer_property_pv(screen_buffer_t buffer, int name, void** value) {
  if (!buffer || !value || name != SCREEN_PROPERTY_POINTER) return fail(EINVAL);
  *value = buffer->pointer;
  return 0;
}

int screen_set_buffer_property_llv(screen_buffer_t buffer, int name, const long long* value) {
  if (!buffer || !value || name != SCREEN_PROPERTY_PHYSICAL_ADDRESS) return fail(EINVAL);
  buffer->physicalAddress = *value;
  return 0;
}

int screen_get_buffer_property_llv(screen_buffer_t buffer, int name, long long* value) {
  if (!buffer || !value || name != SCREEN_PROPERTY_PHYSICAL_ADDRESS) return fail(EINVAL);
  *value = buffer->physicalAddress;
  return 0;
}

int screen_create_pixmap(screen_pixmap_t* pixmap, screen_context_t context) {
  if (!pixmap || !context) return fail(EINVAL);
  auto* created = new screen_pixmap;
  created->context = context;
  {
    std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
    // Registering makes the handle recognisable to the EGL wrapper and to screen_destroy_buffer.
    screen_internal::livePixmaps().push_back(created);
  }
  *pixmap = created;
  return 0;
}

int screen_destroy_pixmap(screen_pixmap_t pixmap) {
  if (!pixmap) return fail(EINVAL);
  // Runs before taking the registry lock, since releasePixmapImages locks the same non-recursive
  // mutex itself; it frees the pixmap's EGL images and their textures.
  screen_internal::releasePixmapImages(pixmap);
  {
    std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
    auto& pixmaps = screen_internal::livePixmaps();
    pixmaps.erase(std::remove(pixmaps.begin(), pixmaps.end(), pixmap), pixmaps.end());
  }
  delete pixmap;
  return 0;
}

int screen_set_pixmap_property_iv(screen_pixmap_t pixmap, int name, const int* value) {
  if (!pixmap || !value) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      // Not checked against an attached buffer here; readableBuffer rechecks width and height when
      // images are made or refreshed.
      if (value[0] <= 0 || value[1] <= 0) return fail(EINVAL);
      pixmap->width = value[0];
      pixmap->height = value[1];
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      if (!screen_internal::isKnownFormat(value[0])) return fail(EINVAL);
      pixmap->format = value[0];
      return 0;
    case SCREEN_PROPERTY_USAGE:
      pixmap->usage = value[0];
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_get_pixmap_property_iv(screen_pixmap_t pixmap, int name, int* value) {
  if (!pixmap || !value) return fail(EINVAL);
  switch (name) {
    case SCREEN_PROPERTY_BUFFER_SIZE:
      value[0] = pixmap->width;
      value[1] = pixmap->height;
      return 0;
    case SCREEN_PROPERTY_FORMAT:
      value[0] = pixmap->format;
      return 0;
    case SCREEN_PROPERTY_USAGE:
      value[0] = pixmap->usage;
      return 0;
    default:
      return fail(EINVAL);
  }
}

int screen_attach_pixmap_buffer(screen_pixmap_t pixmap, screen_buffer_t buffer) {
  if (!pixmap || !buffer) return fail(EINVAL);
  // Format, width and height must match the pixmap and the memory must hold stride times height;
  // an earlier buffer is replaced, and existing images keep their pixels until
  // screen_refresh_pixmap_images.
  if (buffer->format != pixmap->format || buffer->width != pixmap->width ||
      buffer->height != pixmap->height || !bufferHolds(*buffer, buffer->width, buffer->height)) {
    return fail(EINVAL);
  }
  pixmap->buffer = buffer;
  return 0;
}

int screen_read_window(screen_window_t window, screen_buffer_t buffer, int count,
                       const int* readRects, int /*flags*/) {
  if (!window || !buffer || count < 1 || !readRects || window->buffers.empty()) {
    return fail(EINVAL);
  }
  const screen_buffer& shown = *window->buffers.front();
  if (buffer->format != shown.format || !bufferHolds(*buffer, buffer->width, buffer->height)) {
    return fail(EINVAL);
  }
  // Every rectangle is checked before any copy, so one bad rectangle leaves the buffer unchanged.
  for (int i = 0; i < count; ++i) {
    const int* rect = readRects + 4 * i;
    if (!insideArea(rect, shown.width, shown.height) ||
        !insideArea(rect, buffer->width, buffer->height)) {
      return fail(EINVAL);
    }
  }
  for (int i = 0; i < count; ++i) {
    const int* rect = readRects + 4 * i;
    // For rect (10, 20, 100, 50) with kBytesPerPixel of 4: rows 20 to 69, 400 bytes each from byte
    // 40 of the row, at the same place in both buffers but with each buffer's own stride.
    const size_t rowBytes = static_cast<size_t>(rect[2]) * screen_internal::kBytesPerPixel;
    const size_t column = static_cast<size_t>(rect[0]) * screen_internal::kBytesPerPixel;
    for (int row = rect[1]; row < rect[1] + rect[3]; ++row) {
      memcpy(static_cast<unsigned char*>(buffer->pointer) +
                 static_cast<size_t>(row) * buffer->stride + column,
             shown.owned.data() + static_cast<size_t>(row) * shown.stride + column, rowBytes);
    }
  }
  return 0;
}

int screen_notify(screen_context_t context, int type, void* object, const struct sigevent* event) {
  if (!context || !object || type != SCREEN_NOTIFY_UPDATE) return fail(EINVAL);
  if (event && event->sigev_notify != SIGEV_SIGNAL) return fail(EINVAL);
  auto* window = static_cast<screen_window_t>(object);
  std::lock_guard<std::mutex> lock(context->mutex);
  if (event) {
    // One registration per window; a new one replaces the old.
    context->updateNotifications[window] = *event;
  } else {
    context->updateNotifications.erase(window);
  }
  return 0;
}
