// An OpenGL ES 3 context without a display (Mesa's surfaceless platform) and
// the drawing a consumer of shared images does with it: an external texture
// drawn by a samplerExternalOES shader into a framebuffer, read back.
//
// For programs, tests and benchmarks of image consumers. An OffscreenGl
// belongs to the thread that calls init(); its context stays current there.
#ifndef PLATFORM_SCREEN_OFFSCREEN_GL_H
#define PLATFORM_SCREEN_OFFSCREEN_GL_H

#include <EGL/egl.h>

#include <string>
#include <vector>

class OffscreenGl {
 public:
  OffscreenGl() = default;
  ~OffscreenGl();
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  // Opens the display, creates a GL ES 3 context and makes it current on
  // the calling thread. False with error() set on failure.
  bool init();
  EGLDisplay display() const { return display_; }
  const std::string& error() const { return error_; }

  // Draws |externalTexture| (bound as GL_TEXTURE_EXTERNAL_OES) over a
  // width x height RGBA framebuffer and reads it back into |pixels|, rows
  // from the first in memory to the last. False on any GL error.
  bool drawExternalTexture(unsigned externalTexture, int width, int height,
                           std::vector<unsigned char>* pixels);

 private:
  bool buildProgram();
  void releaseTarget();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  unsigned program_ = 0;
  unsigned framebuffer_ = 0;
  unsigned target_ = 0;
  int targetWidth_ = 0;
  int targetHeight_ = 0;
  std::string error_;
};

#endif  // PLATFORM_SCREEN_OFFSCREEN_GL_H
