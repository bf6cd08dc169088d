/*
 * Consumer of a shared image. shareMem() opens the pixel object another process creates and maps
 * it read-only, polling until the object exists. createImage() waits for the producer's metadata
 * record and checks it against the mapping. It then wraps the mapping in a windowing-system buffer
 * and pixmap, makes an EGL image of the pixmap and binds that image to an external texture.
 * refresh() re-reads the pixmap under the record's cross-process buffer lock, and the static
 * signal helpers let a thread block until the producer queues SIGUSR2. Teardown runs the other
 * way, with destroyImage() before unshareMem(), and the instance methods expect the thread that
 * called init().
 */
#include "imgshare/remote_egl_image.h"

#include <GLES3/gl3.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/communication/comm_log.h"
#include "platform/screen/mem_offset.h"
#include "platform/screen/screen_egl.h"

namespace communication {

// Filled only by initSignals(), which has to run before either waitForUpdate() overload waits on
// it.
sigset_t RemoteEGLImage::sm_waitset;

namespace {

// Line numbers these log lines have always carried; log readers match them.
constexpr int kSizeMismatchLogLine = 132;
constexpr int kPhysicalAddressLogLine = 145;
constexpr int kEglImageLogLine = 200;
constexpr int kCreatedLogLine = 209;
constexpr int kShmOpenLogLine = 247;
constexpr int kMmapLogLine = 260;
constexpr int kMunmapLogLine = 276;

// Read for owner and group; with O_RDONLY and no O_CREAT below, this mode never creates anything.
constexpr mode_t kReadOnlyMode = 0440;
constexpr int kPixmapUsage = SCREEN_USAGE_DISPLAY | SCREEN_USAGE_WRITE | SCREEN_USAGE_NATIVE;

// Runs one windowing-system call; a failure is printed with its line and
// text, and the sequence goes on.
#define IMAGE_SCREEN_CALL(call)                                                         \
  do {                                                                                  \
    if ((call) != 0) {                                                                  \
      const int error = errno;                                                          \
      printf("[communication::RemoteEGLImage:%d], ERROR %d:%s @ %s\n", __LINE__, error, \
             strerror(error), #call);                                                   \
    }                                                                                   \
  } while (0)

// Sleeps the full time even when signals interrupt it: nanosleep leaves the remaining time in
// |pause|, and the next round sleeps that. Any other error ends the wait early.
void sleepMs(int milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

// The image and texture go before the mapping they show, and the metadata object goes last.
RemoteEGLImage::~RemoteEGLImage() {
  destroyImage();
  unshareMem();
  meta_.close();
}

// Blocking SIGUSR2 keeps its default action (ending the process) from running, so the signal stays
// pending until sigwaitinfo() or sigtimedwait() takes it. The mask is per thread: only the caller
// and the threads it creates afterwards inherit the block.
void RemoteEGLImage::initSignals() {
  sigemptyset(&sm_waitset);
  sigaddset(&sm_waitset, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &sm_waitset, nullptr);
}

// Waits with no bound; an interrupted or failed wait is logged and gives false, so callers loop.
bool RemoteEGLImage::waitForUpdate() {
  siginfo_t info;
  if (sigwaitinfo(&sm_waitset, &info) < 0) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImage] error %d = %x:%s\n", error, error, strerror(error));
    return false;
  }
  return true;
}

bool RemoteEGLImage::waitForUpdate(int timeoutMs) {
  siginfo_t info;
  // Splits the bound into seconds and nanoseconds, so 2500 ms gives {2, 500000000}. A timeout also
  // ends up here as a failure and is logged.
  const timespec bound{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  if (sigtimedwait(&sm_waitset, &info, &bound) < 0) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImage] error %d = %x:%s\n", error, error, strerror(error));
    return false;
  }
  return true;
}

// Before init() there is no owner, so nothing is checked; release builds check nothing at all.
void RemoteEGLImage::checkThread() {
#ifndef NDEBUG
  if (hasOwner_ && !pthread_equal(owner_, pthread_self())) {
    COMM_ERROR("[communication::RemoteEGLImage] used on a thread other than its own");
    abort();
  }
#endif
}

// The owner is set first so that the checkThread() calls in shareMem() and createImage() pass on
// this thread. The fields are stored before those calls because both methods read them instead of
// taking parameters.
bool RemoteEGLImage::init(screen_context_t screenContext, EGLDisplay eglDisplay,
                          const char* pixelPath, const char* metaName, unsigned long stride,
                          unsigned long height) {
  owner_ = pthread_self();
  hasOwner_ = true;
  screenContext_ = screenContext;
  eglDisplay_ = eglDisplay;
  pixelPath_ = pixelPath;
  stride_ = stride;
  height_ = height;
  // The pixel object comes first and shareMem() waits for it, so the metadata is opened only once
  // the producer has made its buffer.
  if (!shareMem()) return false;
  if (!meta_.open(metaName, sizeof(RemoteImageMetaData))) return false;
  return createImage();
}

bool RemoteEGLImage::shareMem() {
  checkThread();
  // Starting from nothing lets shareMem() be called again; unshareMem() also destroys any image
  // built on the old mapping.
  unshareMem();
  const char* path = pixelPath_ ? pixelPath_ : "";
  // Refused at once: a name without a leading slash, a name longer than the limit, a zero
  // dimension, or a stride*height product that would overflow size_t.
  if (path[0] != '/' || strlen(path) > kMaxSharedMemNameLength + 1 || stride_ == 0 ||
      height_ == 0 || stride_ > SIZE_MAX / height_) {
    COMM_ERROR("[communication::RemoteEGLImage::shareMem:%d] ERROR: %d:%s can not shm_open %s\n",
               kShmOpenLogLine, EINVAL, strerror(EINVAL), path);
    return false;
  }
  // Polls every kPollIntervalMs, with no upper bound, while the object does not exist (ENOENT);
  // any other error ends the loop and is reported below.
  for (;;) {
    fd_ = shm_open(path, O_RDONLY | O_CLOEXEC, kReadOnlyMode);
    if (fd_ >= 0 || errno != ENOENT) break;
    sleepMs(kPollIntervalMs);  // the producer has not made it yet
  }
  if (fd_ < 0) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImage::shareMem:%d] ERROR: %d:%s can not shm_open %s\n",
               kShmOpenLogLine, error, strerror(error), path);
    return false;
  }
  // Maps the size the caller gave, not the object's size; createImage() checks the two against
  // each other. For example, 1080 rows of 7680 bytes map 8294400 bytes.
  const size_t length = stride_ * height_;
  void* mapping = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImage::shareMem:%d] ERROR: %d:%s can not mmap %s\n",
               kMmapLogLine, error, strerror(error), path);
    // A failed mapping leaves no descriptor open.
    close(fd_);
    fd_ = -1;
    return false;
  }
  mapping_ = mapping;
  length_ = length;
  return true;
}

void RemoteEGLImage::unshareMem() {
  // The image shows the mapping; it must not outlive it.
  if (pixmap_ || buffer_ || image_ != EGL_NO_IMAGE_KHR || metaData_) destroyImage();
  // A munmap failure is only logged; the fields are reset anyway, so no later call unmaps again.
  if (mapping_ && munmap(mapping_, length_) != 0) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImage::unshareMem:%d] ERROR: %d:%s cant munmap",
               kMunmapLogLine, error, strerror(error));
  }
  mapping_ = nullptr;
  length_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  meta_.close();
}

bool RemoteEGLImage::waitForMetaData() {
  // A producer makes the pixel buffer before it describes it.
  // Its magic is written last, so a record without one is still being
  // written; any other broken record is refused at once.
  auto* metaData = static_cast<RemoteImageMetaData*>(meta_.mapping());
  // The count grows by kPollIntervalMs per sleep, so the kMetaDataWaitMs limit means about 1000
  // polls of 10 ms; time spent in isIntact() is not counted.
  for (int waited = 0; !metaData->isIntact(); waited += kPollIntervalMs) {
    if (waited >= kMetaDataWaitMs || metaData->fields().magic != 0) {
      COMM_ERROR("[communication::RemoteEGLImage::createImage] ERROR: metadata %s not intact",
                 meta_.path());
      return false;
    }
    sleepMs(kPollIntervalMs);
  }
  // Only an intact record is remembered, and refresh() relies on metaData_ being null otherwise.
  metaData_ = metaData;
  return true;
}

// destroyImage() runs first so that each call replaces the image rather than adding one; it also
// clears metaData_, which waitForMetaData() sets again.
bool RemoteEGLImage::createImage() {
  COMM_LOG("[communication::RemoteEGLImage::createImage] enter");
  checkThread();
  destroyImage();
  if (!mapping_ || !meta_.mapping() || !waitForMetaData()) return false;

  // One snapshot of the record serves all checks and properties, so later writes by the producer
  // do not mix into this setup.
  const RemoteImageMetaFields fields = metaData_->fields();
  const int format = static_cast<int>(fields.format);
  const int size[2] = {static_cast<int>(fields.width), static_cast<int>(fields.height)};
  const int stride = static_cast<int>(fields.stride);
  // Widened to 64 bits before multiplying, so large values from the shared record cannot wrap. For
  // example, 1080 rows of 7680 bytes give 8294400 on both sides; a record with stride 7424 gives
  // 8017920 and is refused.
  const unsigned long long theirBytes =
      static_cast<unsigned long long>(fields.height) * fields.stride;
  if (static_cast<unsigned long long>(height_) * stride_ != theirBytes) {
    COMM_ERROR(
        "[communication::RemoteEGLImage::createImage:%d] ERROR: image size mismatch: "
        "[h=%lu, s=%lu] != [w=%d, h=%d, s=%d]",
        kSizeMismatchLogLine, height_, stride_, size[0], size[1], stride);
    // Clearing metaData_ keeps refresh() returning false after a failed createImage().
    metaData_ = nullptr;
    return false;
  }
  // The object must really hold what the metadata promises; reading past
  // its end would fault.
  struct stat object {};
  if (fstat(fd_, &object) != 0 || static_cast<unsigned long long>(object.st_size) < theirBytes) {
    COMM_ERROR(
        "[communication::RemoteEGLImage::createImage:%d] ERROR: image size mismatch: "
        "[h=%lu, s=%lu] != [w=%d, h=%d, s=%d]",
        kSizeMismatchLogLine, height_, stride_, size[0], size[1], stride);
    metaData_ = nullptr;
    return false;
  }

  // Asks mem_offset64 for the physical address of the whole mapping. The buffer below describes
  // the same memory by both pointer and physical address, marked contiguous.
  off64_t physicalAddress = 0;
  if (mem_offset64(mapping_, NOFD, length_, &physicalAddress, nullptr) != 0) {
    const int error = errno;
    COMM_ERROR(
        "[communication::RemoteEGLImage::createImage:%d] ERROR: can not get physical "
        "address %d:%s",
        kPhysicalAddressLogLine, error, strerror(error));
    metaData_ = nullptr;
    return false;
  }

  // These are local copies because the property setters take pointers; length_ is narrowed to int
  // because the size property is an int.
  const int bytes = static_cast<int>(length_);
  const int protectedContent = 0;
  const int contiguous = 1;
  const long long address = physicalAddress;
  void* pointer = mapping_;
  // A failed buffer is printed in the same form as IMAGE_SCREEN_CALL, but it skips all buffer and
  // pixmap setup and leaves pixmap_ null.
  if (screen_create_buffer(&buffer_) != 0) {
    const int error = errno;
    printf("[communication::RemoteEGLImage:%d], ERROR %d:%s @ %s\n", __LINE__, error,
           strerror(error), "screen_create_buffer(&buffer_)");
    buffer_ = nullptr;
  } else {
    // A failed property below is only printed and the sequence goes on; the EGL image creation
    // that follows decides whether the attempt succeeds.
    IMAGE_SCREEN_CALL(
        screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_PROTECTED, &protectedContent));
    IMAGE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_FORMAT, &format));
    IMAGE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_BUFFER_SIZE, size));
    IMAGE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_SIZE, &bytes));
    IMAGE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_STRIDE, &stride));
    IMAGE_SCREEN_CALL(
        screen_set_buffer_property_llv(buffer_, SCREEN_PROPERTY_PHYSICAL_ADDRESS, &address));
    IMAGE_SCREEN_CALL(
        screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_PHYSICALLY_CONTIGUOUS, &contiguous));
    IMAGE_SCREEN_CALL(screen_set_buffer_property_pv(buffer_, SCREEN_PROPERTY_POINTER, &pointer));
    IMAGE_SCREEN_CALL(screen_create_pixmap(&pixmap_, screenContext_));
    IMAGE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_FORMAT, &format));
    IMAGE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_BUFFER_SIZE, size));
    IMAGE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_USAGE, &kPixmapUsage));
    IMAGE_SCREEN_CALL(screen_attach_pixmap_buffer(pixmap_, buffer_));
  }

  // Both extension entry points are looked up on each call. The image is made only when both
  // exist, because the texture binding further down needs the second one.
  auto createImageKHR =
      reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(screen_egl_get_proc_address("eglCreateImageKHR"));
  auto imageTargetTexture = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      screen_egl_get_proc_address("glEGLImageTargetTexture2DOES"));
  if (createImageKHR && imageTargetTexture) {
    image_ = createImageKHR(eglDisplay_, EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR,
                            static_cast<EGLClientBuffer>(pixmap_), nullptr);
  }
  if (image_ == EGL_NO_IMAGE_KHR) {
    // The EGL error is read before the cleanup so that the logged code is the one from image
    // creation; destroyImage() then frees the pixmap and buffer made above.
    const EGLint error = eglGetError();
    destroyImage();
    COMM_ERROR(
        "[communication::RemoteEGLImage::createImage:%d] ERROR: egl error=%x, can not "
        "create texture",
        kEglImageLogLine, error);
    return false;
  }

  // Needs the EGL context current on this thread. The external texture is clamped and linearly
  // filtered, and binding the image to it is what makes texture() show the shared pixels.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  texture_ = texture;
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  imageTargetTexture(GL_TEXTURE_EXTERNAL_OES, static_cast<GLeglImageOES>(image_));
  glBindTexture(GL_TEXTURE_2D, 0);
  COMM_LOG(
      "[communication::RemoteEGLImage:%d] image [%dx%d], stride = %d, size = %d @0x%p => "
      "%llu = %llu created",
      kCreatedLogLine, size[0], size[1], stride, bytes, mapping_,
      static_cast<unsigned long long>(physicalAddress),
      static_cast<unsigned long long>(fields.physicalAddress));
  return true;
}

// Can run any number of times: each handle is checked before release and reset after it, and the
// mapping and the metadata object are left alone.
void RemoteEGLImage::destroyImage() {
  checkThread();
  // Cleared first so that refresh() stops at once and unshareMem()'s test finds nothing left.
  metaData_ = nullptr;
  // The image and its texture go with the pixmap, so that a new image per
  // createImage() does not leave the old ones behind.
  if (texture_ != kNoTexture) {
    const GLuint texture = texture_;
    glDeleteTextures(1, &texture);
  }
  texture_ = kNoTexture;
  if (image_ != EGL_NO_IMAGE_KHR) {
    auto destroyImageKHR = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(
        screen_egl_get_proc_address("eglDestroyImageKHR"));
    if (destroyImageKHR) destroyImageKHR(eglDisplay_, image_);
  }
  image_ = EGL_NO_IMAGE_KHR;
  // The pixmap goes before the buffer attached to it.
  if (pixmap_) screen_destroy_pixmap(pixmap_);
  if (buffer_) screen_destroy_buffer(buffer_);
  pixmap_ = nullptr;
  buffer_ = nullptr;
}

bool RemoteEGLImage::refresh() {
  checkThread();
  if (image_ == EGL_NO_IMAGE_KHR || !metaData_) return false;
  // If the lock cannot be taken (the record is no longer intact, or locking fails), the pixmap is
  // still refreshed, just without the lock; the unlock runs only when the lock was taken.
  const bool locked = metaData_->lockBuffer();
  const bool refreshed = screen_refresh_pixmap_images(pixmap_) == 0;
  if (locked) metaData_->unlockBuffer();
  return refreshed;
}

}  // namespace communication
