// The windowing system's calls that the unit's libraries use: a context,
// windows with one pixel buffer each, buffers over caller memory, pixmaps,
// reading a window into a buffer and a signal when a window is posted.
//
// Everything lives in the calling process. A window's pixels are plain
// memory that the application draws into and then posts; posting sends the
// update notification registered with screen_notify(). Functions return 0 on
// success and -1 with errno set on failure, like the system's own.
#ifndef PLATFORM_SCREEN_SCREEN_H
#define PLATFORM_SCREEN_SCREEN_H

#include <signal.h>

typedef struct screen_context* screen_context_t;
typedef struct screen_window* screen_window_t;
typedef struct screen_buffer* screen_buffer_t;
typedef struct screen_pixmap* screen_pixmap_t;

// Property names.
enum {
  SCREEN_PROPERTY_BUFFER_SIZE = 5,              // int[2]: width, height in pixels
  SCREEN_PROPERTY_FORMAT = 14,                  // int: one of SCREEN_FORMAT_*
  SCREEN_PROPERTY_ID_STRING = 20,               // char[]: name of a window
  SCREEN_PROPERTY_PHYSICAL_ADDRESS = 33,        // long long: of a buffer's memory
  SCREEN_PROPERTY_POINTER = 34,                 // void*: a buffer's memory
  SCREEN_PROPERTY_PROTECTED = 36,               // int: content protection, 0 or 1
  SCREEN_PROPERTY_RENDER_BUFFERS = 37,          // screen_buffer_t[]: a window's buffers
  SCREEN_PROPERTY_SIZE = 40,                    // int: bytes of a buffer's memory
  SCREEN_PROPERTY_STRIDE = 44,                  // int: bytes from one row to the next
  SCREEN_PROPERTY_USAGE = 48,                   // int: SCREEN_USAGE_* bits
  SCREEN_PROPERTY_PHYSICALLY_CONTIGUOUS = 104,  // int: 0 or 1
};

// Pixel formats: four bytes a pixel, stored in the order of the name.
enum {
  SCREEN_FORMAT_RGBX8888 = 7,
  SCREEN_FORMAT_RGBA8888 = 8,
};

// Usage bits of windows and pixmaps.
enum {
  SCREEN_USAGE_DISPLAY = 1 << 1,
  SCREEN_USAGE_READ = 1 << 2,
  SCREEN_USAGE_WRITE = 1 << 3,
  SCREEN_USAGE_NATIVE = 1 << 5,
  SCREEN_USAGE_OPENGL_ES2 = 1 << 4,
};

// Notification types of screen_notify().
enum {
  SCREEN_NOTIFY_UPDATE = 1,  // a window was posted
};

// Length of a window's ID string, terminating NUL included.
enum { SCREEN_ID_STRING_LENGTH = 64 };

int screen_create_context(screen_context_t* context, int flags);
int screen_destroy_context(screen_context_t context);

// A window has no buffer until screen_create_window_buffers(); its buffer
// size and format must be set first (default format SCREEN_FORMAT_RGBA8888).
int screen_create_window(screen_window_t* window, screen_context_t context);
int screen_destroy_window(screen_window_t window);
int screen_create_window_buffers(screen_window_t window, int count);
int screen_set_window_property_iv(screen_window_t window, int name, const int* value);
int screen_get_window_property_iv(screen_window_t window, int name, int* value);
int screen_set_window_property_cv(screen_window_t window, int name, int length, const char* value);
int screen_get_window_property_cv(screen_window_t window, int name, int length, char* value);
int screen_get_window_property_pv(screen_window_t window, int name, void** value);
// Shows what was drawn into |buffer| and sends the window's update
// notification, if one is registered. |count| dirty rectangles (x, y, w, h)
// may be given; the whole window counts as changed either way.
int screen_post_window(screen_window_t window, screen_buffer_t buffer, int count,
                       const int* dirtyRects, int flags);

// A buffer over memory the caller gives with SCREEN_PROPERTY_POINTER.
int screen_create_buffer(screen_buffer_t* buffer);
int screen_destroy_buffer(screen_buffer_t buffer);
int screen_set_buffer_property_iv(screen_buffer_t buffer, int name, const int* value);
int screen_get_buffer_property_iv(screen_buffer_t buffer, int name, int* value);
int screen_set_buffer_property_pv(screen_buffer_t buffer, int name, void** value);
int screen_get_buffer_property_pv(screen_buffer_t buffer, int name, void** value);
int screen_set_buffer_property_llv(screen_buffer_t buffer, int name, const long long* value);
int screen_get_buffer_property_llv(screen_buffer_t buffer, int name, long long* value);

// A pixmap shows an attached buffer; its format and buffer size must match
// the buffer's.
int screen_create_pixmap(screen_pixmap_t* pixmap, screen_context_t context);
int screen_destroy_pixmap(screen_pixmap_t pixmap);
int screen_set_pixmap_property_iv(screen_pixmap_t pixmap, int name, const int* value);
int screen_get_pixmap_property_iv(screen_pixmap_t pixmap, int name, int* value);
int screen_attach_pixmap_buffer(screen_pixmap_t pixmap, screen_buffer_t buffer);

// Copies the window's pixels inside |count| rectangles (x, y, w, h) into
// |buffer| at the same positions. Fails with EINVAL when a rectangle is
// outside the window or the buffer, or the formats differ.
int screen_read_window(screen_window_t window, screen_buffer_t buffer, int count,
                       const int* readRects, int flags);

// Registers |event| (a signal with its value) to be sent when |object| (a
// window) is posted; a null |event| cancels the registration.
int screen_notify(screen_context_t context, int type, void* object, const struct sigevent* event);

#endif  // PLATFORM_SCREEN_SCREEN_H
