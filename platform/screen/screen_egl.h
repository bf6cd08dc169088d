// EGL as the windowing system offers it to its applications: images of
// native pixmaps.
//
// On the unit an EGL image of a pixmap is a view of the pixmap's memory.
// Here Mesa's EGL has no native pixmaps, so the image is made the Linux way:
// a GL texture of the current context is filled from the pixmap's memory and
// becomes an EGL image through EGL_KHR_gl_texture_2D_image. Such an image
// holds the pixels of its creation; screen_refresh_pixmap_images() brings it
// up to what the memory holds now, and is the one call an application of
// this layer makes that the unit's would not need.
#ifndef PLATFORM_SCREEN_SCREEN_EGL_H
#define PLATFORM_SCREEN_SCREEN_EGL_H

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/screen/screen.h"

// Like eglGetProcAddress(), except that "eglCreateImageKHR" accepts the
// target EGL_NATIVE_PIXMAP_KHR with a screen_pixmap_t (a GL ES context must
// be current; the image's texture belongs to it) and "eglDestroyImageKHR"
// also releases such an image's texture.
__eglMustCastToProperFunctionPointerType screen_egl_get_proc_address(const char* name);

// Fills every EGL image of |pixmap| that belongs to the current context from
// the pixmap's memory again. 0 on success, -1 with errno otherwise.
int screen_refresh_pixmap_images(screen_pixmap_t pixmap);

#endif  // PLATFORM_SCREEN_SCREEN_EGL_H
