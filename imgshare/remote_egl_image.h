// Consumer side of a shared image: maps the producer's pixel buffer, wraps
// it in a pixmap, makes an EGL image of it and binds that to an external
// texture.
//
// A RemoteEGLImage belongs to the thread that calls init(), on which its
// EGL context is current; debug builds check it. The static signal helpers
// serve whichever thread waits for updates.
#ifndef IMGSHARE_REMOTE_EGL_IMAGE_H
#define IMGSHARE_REMOTE_EGL_IMAGE_H

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <pthread.h>
#include <signal.h>

#include <string>

#include "imgshare/remote_image_meta_data.h"
#include "imgshare/shared_mem.h"
#include "platform/screen/screen.h"

namespace communication {

class RemoteEGLImage {
 public:
  // The texture name before one exists.
  static constexpr unsigned kNoTexture = static_cast<unsigned>(-1);
  // How often shareMem() looks for the producer's buffer.
  static constexpr int kPollIntervalMs = 10;
  // How long createImage() gives a producer that has made its buffer to
  // finish the metadata.
  static constexpr int kMetaDataWaitMs = 10000;

  RemoteEGLImage() = default;
  ~RemoteEGLImage();
  RemoteEGLImage(const RemoteEGLImage&) = delete;
  RemoteEGLImage& operator=(const RemoteEGLImage&) = delete;

  // Empties sm_waitset, adds SIGUSR2 and blocks it in the calling thread.
  static void initSignals();
  // Waits for a signal of sm_waitset; true when one came.
  static bool waitForUpdate();
  // The same with a bound; false (and logged) when none came in time.
  static bool waitForUpdate(int timeoutMs);

  // Shows the producer's buffer |pixelPath| ("/" + name; must outlive this
  // object) of |height| rows of |stride| bytes, described by the metadata
  // |metaName|. Waits until the buffer exists. False on any failure.
  bool init(screen_context_t screenContext, EGLDisplay eglDisplay, const char* pixelPath,
            const char* metaName, unsigned long stride, unsigned long height);
  bool shareMem();
  void unshareMem();
  bool createImage();
  void destroyImage();

  // Makes the texture show what the shared buffer holds now, under the
  // buffer lock so that no copy of the producer is seen half done. Call it
  // after each update, before drawing. False without an image.
  bool refresh();

  // The external texture (GL_TEXTURE_EXTERNAL_OES), or kNoTexture.
  unsigned texture() const { return texture_; }
  bool hasImage() const { return image_ != EGL_NO_IMAGE_KHR; }
  RemoteImageMetaData* metaData() const { return metaData_; }

  static sigset_t sm_waitset;

 private:
  bool waitForMetaData();
  void checkThread();

  PlainSharedMem meta_;
  screen_context_t screenContext_ = nullptr;
  EGLDisplay eglDisplay_ = EGL_NO_DISPLAY;
  const char* pixelPath_ = nullptr;
  unsigned long stride_ = 0;
  unsigned long height_ = 0;
  int fd_ = -1;
  void* mapping_ = nullptr;
  size_t length_ = 0;
  screen_buffer_t buffer_ = nullptr;
  screen_pixmap_t pixmap_ = nullptr;
  EGLImageKHR image_ = EGL_NO_IMAGE_KHR;
  unsigned texture_ = kNoTexture;
  RemoteImageMetaData* metaData_ = nullptr;
  pthread_t owner_{};
  bool hasOwner_ = false;
};

}  // namespace communication

#endif  // IMGSHARE_REMOTE_EGL_IMAGE_H
