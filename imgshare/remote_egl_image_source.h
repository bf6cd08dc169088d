// Producer side of a shared image: copies a window into a shared pixel
// buffer and tells the consumer process by a queued SIGUSR2.
//
// Any thread may call it; a mutex serialises createImage(), update() and
// destroy().
#ifndef IMGSHARE_REMOTE_EGL_IMAGE_SOURCE_H
#define IMGSHARE_REMOTE_EGL_IMAGE_SOURCE_H

#include <sys/types.h>

#include "imgshare/comm_mutex.h"
#include "imgshare/remote_image_meta_data.h"
#include "imgshare/shared_mem.h"
#include "platform/screen/screen.h"

namespace communication {

class RemoteEGLImageSource {
 public:
  // Signal with which the windowing system reports an update of the window.
  static constexpr int kWindowUpdateSignal = SIGUSR1;
  // Signal queued to the consumer after each copy.
  static constexpr int kImageUpdateSignal = SIGUSR2;

  RemoteEGLImageSource() = default;
  // Runs destroy() when anything is still set up.
  ~RemoteEGLImageSource();
  RemoteEGLImageSource(const RemoteEGLImageSource&) = delete;
  RemoteEGLImageSource& operator=(const RemoteEGLImageSource&) = delete;

  // Shares |window| under |pixelName| and |metaName| (both must outlive this
  // object) with process |consumerPid|, which gets |signalValue| with each
  // update. Removes old objects of both names first. False on any failure.
  bool init(pid_t consumerPid, int signalValue, screen_context_t screenContext,
            screen_window_t window, const char* pixelName, const char* metaName);
  bool createImage();
  // Copies the window into the shared buffer and signals the consumer.
  bool update();
  void destroyImage();
  // Tears everything down and removes both names.
  void destroy();

  RemoteImageMetaData* metaData() const { return metaData_; }

 private:
  bool createImageLocked();

  screen_context_t screenContext_ = nullptr;
  screen_window_t window_ = nullptr;
  int size_[2] = {0, 0};  // the window's buffer size when shared
  int stride_ = 0;
  SimpleSharedMem pixels_;
  PlainSharedMem meta_;
  screen_buffer_t buffer_ = nullptr;
  screen_pixmap_t pixmap_ = nullptr;
  pid_t consumerPid_ = 0;
  int signalValue_ = 0;
  RemoteImageMetaData* metaData_ = nullptr;
  Mutex mutex_;
};

}  // namespace communication

#endif  // IMGSHARE_REMOTE_EGL_IMAGE_SOURCE_H
