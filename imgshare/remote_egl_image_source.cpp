/*
 * Producer of a shared image. init() checks the window's buffer size and creates the shared pixel
 * and metadata objects. createImage() wraps the pixel object in a windowing-system buffer and
 * pixmap, builds the metadata record in the other object and asks for SIGUSR1 on each window
 * update. update() copies the whole window into the shared buffer under the record's buffer lock
 * and queues SIGUSR2 with signalValue_ to the consumer. mutex_ guards the handles and the record,
 * and destroyImage() and destroy() undo the setup, with destroy() also retiring the record and
 * removing both names.
 */
#include "imgshare/remote_egl_image_source.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/communication/comm_log.h"
#include "platform/screen/mem_offset.h"

namespace communication {
namespace {

// Line numbers these log lines have always carried; log readers match them.
constexpr int kDestroyLogLine = 101;
constexpr int kInitLogLine = 66;
constexpr int kPhysicalAddressLogLine = 141;
constexpr int kCreatedLogLine = 171;
constexpr int kCreateFailedLogLine = 201;
constexpr int kReadFailedLogLine = 273;

// The stride assumes four bytes per pixel, whatever format the window reports.
constexpr int kBytesPerPixel = 4;
constexpr int kPixmapUsage = SCREEN_USAGE_DISPLAY | SCREEN_USAGE_READ | SCREEN_USAGE_WRITE;

// Runs one windowing-system call; a failure is printed with its line and
// text and leaves the enclosing sequence.
#define SOURCE_SCREEN_CALL(call)                                                              \
  do {                                                                                        \
    if ((call) != 0) {                                                                        \
      const int error = errno;                                                                \
      printf("[communication::RemoteEGLImageSource:%d], ERROR %d:%s @ %s\n", __LINE__, error, \
             strerror(error), #call);                                                         \
      goto failed;                                                                            \
    }                                                                                         \
  } while (0)

// A name that makeSharedMemPath() rejects removes nothing.
void removeObject(const char* name) {
  char path[kMaxSharedMemNameLength + 2];
  if (makeSharedMemPath(name, path)) shm_unlink(path);
}

}  // namespace

// This test lets an object that was never set up, or was already destroyed, go without another
// destroy().
RemoteEGLImageSource::~RemoteEGLImageSource() {
  if (metaData_ || pixels_.mapping() || meta_.mapping() || buffer_ || pixmap_) destroy();
}

bool RemoteEGLImageSource::init(pid_t consumerPid, int signalValue, screen_context_t screenContext,
                                screen_window_t window, const char* pixelName,
                                const char* metaName) {
  COMM_LOG("[communication::RemoteEGLImageSource::init:%d]", kInitLogLine);
  MutexLocker lock(mutex_);
  consumerPid_ = consumerPid;
  signalValue_ = signalValue;
  screenContext_ = screenContext;
  window_ = window;
  // Rejects sizes whose byte count would not fit an int, because the size and stride are passed as
  // int properties. For example, 1920x1080 passes (INT_MAX/4/1080 is 497102) and gives stride 7680
  // and 8294400 bytes; a width of 600000 at that height fails.
  if (screen_get_window_property_iv(window_, SCREEN_PROPERTY_BUFFER_SIZE, size_) != 0 ||
      size_[0] <= 0 || size_[1] <= 0 || size_[0] > INT_MAX / kBytesPerPixel / size_[1]) {
    const int error = errno;
    printf("[communication::RemoteEGLImageSource:%d], ERROR %d:%s @ %s\n", __LINE__, error,
           strerror(error), "screen_get_window_property_iv(SCREEN_PROPERTY_BUFFER_SIZE)");
    return false;
  }
  stride_ = size_[0] * kBytesPerPixel;
  // Objects left under these names are unlinked first, so open() below does not find ones from an
  // earlier run.
  removeObject(pixelName);
  removeObject(metaName);
  // The pixel object is rows times stride bytes, and the metadata object holds exactly one record.
  if (!pixels_.open(pixelName, static_cast<size_t>(size_[1]) * stride_) ||
      !meta_.open(metaName, sizeof(RemoteImageMetaData))) {
    // A half-made pair leaves no name behind.
    pixels_.destroy();
    meta_.destroy();
    return false;
  }
  return createImage();
}

bool RemoteEGLImageSource::createImage() {
  // destroyImage() takes the lock itself, so it runs before mutex_ is locked here.
  destroyImage();
  mutex_.lock();
  if (!createImageLocked()) return false;  // released and torn down there
  mutex_.unlock();
  // One copy right away gives the consumer a first picture and signal without waiting for a window
  // change.
  update();
  // The window update notification arrives as SIGUSR1 carrying this object's address, so its
  // handler can find the source. A failure here leaves the buffer, pixmap and record in place.
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kWindowUpdateSignal;
  event.sigev_value.sival_ptr = this;
  if (screen_notify(screenContext_, SCREEN_NOTIFY_UPDATE, window_, &event) != 0) {
    const int error = errno;
    printf("[communication::RemoteEGLImageSource:%d], ERROR %d:%s @ %s\n", __LINE__, error,
           strerror(error), "screen_notify(SCREEN_NOTIFY_UPDATE)");
    return false;
  }
  return true;
}

// Runs with mutex_ held. Every local is declared before the first goto, since a jump to failed may
// not skip an initialisation; the physical address gets its own block for the same reason.
bool RemoteEGLImageSource::createImageLocked() {
  int format = 0;
  void* pointer = pixels_.mapping();
  const int size = size_[1] * stride_;
  const int protectedContent = 0;
  const int contiguous = 1;
  off64_t physicalAddress = 0;
  char windowId[SCREEN_ID_STRING_LENGTH] = {};

  if (!pointer || !meta_.mapping()) goto failed;
  SOURCE_SCREEN_CALL(screen_get_window_property_iv(window_, SCREEN_PROPERTY_FORMAT, &format));
  SOURCE_SCREEN_CALL(screen_create_buffer(&buffer_));
  SOURCE_SCREEN_CALL(
      screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_PROTECTED, &protectedContent));
  SOURCE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_FORMAT, &format));
  SOURCE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_BUFFER_SIZE, size_));
  SOURCE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_SIZE, &size));
  SOURCE_SCREEN_CALL(screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_STRIDE, &stride_));
  SOURCE_SCREEN_CALL(screen_set_buffer_property_pv(buffer_, SCREEN_PROPERTY_POINTER, &pointer));
  // The physical address of the pixel mapping goes into both the buffer and the record.
  if (mem_offset64(pointer, NOFD, static_cast<size_t>(size), &physicalAddress, nullptr) != 0) {
    const int error = errno;
    COMM_ERROR("[communication::RemoteEGLImageSource:%d] ERROR: can not get physical address %d:%s",
               kPhysicalAddressLogLine, error, strerror(error));
    goto failed;
  }
  {
    const long long address = physicalAddress;
    SOURCE_SCREEN_CALL(
        screen_set_buffer_property_llv(buffer_, SCREEN_PROPERTY_PHYSICAL_ADDRESS, &address));
  }
  SOURCE_SCREEN_CALL(
      screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_PHYSICALLY_CONTIGUOUS, &contiguous));

  // Builds the record in place in the metadata mapping. Its constructor sets the magic last, so a
  // consumer in waitForMetaData() can accept the record from here on, even though the pixmap is
  // made afterwards.
  metaData_ = new (meta_.mapping())
      RemoteImageMetaData(physicalAddress, format, size_[0], size_[1], stride_);

  SOURCE_SCREEN_CALL(screen_create_pixmap(&pixmap_, screenContext_));
  SOURCE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_FORMAT, &format));
  SOURCE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_BUFFER_SIZE, size_));
  SOURCE_SCREEN_CALL(screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_USAGE, &kPixmapUsage));
  SOURCE_SCREEN_CALL(screen_attach_pixmap_buffer(pixmap_, buffer_));
  COMM_LOG(
      "[communication::RemoteEGLImageSource:%d] image [%dx%d], stride = %d, size = %d @0x%p "
      "=> %llu, sizeof(meta) = %d, window = %p, buffer = %p created",
      kCreatedLogLine, size_[0], size_[1], stride_, size, pointer,
      static_cast<unsigned long long>(physicalAddress), static_cast<int>(image_meta::kRecordSize),
      static_cast<void*>(window_), static_cast<void*>(buffer_));
  return true;

failed:
  // mutex_ is released first because destroy() takes it; the window id is read afterwards only for
  // the message.
  mutex_.unlock();
  destroy();
  screen_get_window_property_cv(window_, SCREEN_PROPERTY_ID_STRING, sizeof(windowId), windowId);
  COMM_ERROR(
      "[communication::RemoteEGLImageSource:%d] ERROR: can not create shared buffer for window %s",
      kCreateFailedLogLine, windowId);
  return false;
}

bool RemoteEGLImageSource::update() {
  // Holds mutex_ for the whole copy, so the handles cannot change under it.
  MutexLocker lock(mutex_);
  if (!buffer_ || !metaData_) return false;
  const int whole[4] = {0, 0, size_[0], size_[1]};
  // The consumer's refresh() takes the same lock, so it never reads half a copy; a record that is
  // no longer intact gives no lock, but the copy still runs.
  const bool locked = metaData_->lockBuffer();
  const int result = screen_read_window(window_, buffer_, 1, whole, 0);
  if (locked) metaData_->unlockBuffer();
  if (result != 0) {
    char windowId[SCREEN_ID_STRING_LENGTH] = {};
    int windowSize[2] = {0, 0};
    screen_get_window_property_cv(window_, SCREEN_PROPERTY_ID_STRING, sizeof(windowId), windowId);
    // Puts the window's current size beside the size fixed at init, because the shared buffer is
    // not resized with the window.
    screen_get_window_property_iv(window_, SCREEN_PROPERTY_BUFFER_SIZE, windowSize);
    COMM_ERROR(
        "[communication::RemoteEGLImageSource:%d] ERROR: can not read window %s: window "
        "buffer = [%dx%d], shared buffer = [%dx%d]",
        kReadFailedLogLine, windowId, windowSize[0], windowSize[1], size_[0], size_[1]);
    return false;
  }
  // A pid of 0 or less means no signal; a failed sigqueue() is not reported and the call still
  // returns true.
  if (consumerPid_ > 0) {
    sigval value{};
    value.sival_int = signalValue_;
    sigqueue(consumerPid_, kImageUpdateSignal, value);
  }
  return true;
}

void RemoteEGLImageSource::destroyImage() {
  MutexLocker lock(mutex_);
  // The buffer lock keeps a consumer from refreshing while the pixmap and buffer are destroyed.
  const bool locked = metaData_ && metaData_->lockBuffer();
  // A null event replaces the update notification that createImage() asked for.
  if (window_ && screenContext_)
    screen_notify(screenContext_, SCREEN_NOTIFY_UPDATE, window_, nullptr);
  if (pixmap_) screen_destroy_pixmap(pixmap_);
  if (buffer_) screen_destroy_buffer(buffer_);
  pixmap_ = nullptr;
  buffer_ = nullptr;
  if (locked) metaData_->unlockBuffer();
}

void RemoteEGLImageSource::destroy() {
  COMM_LOG("[communication::RemoteEGLImageSource::destroy:%d]", kDestroyLogLine);
  // The handles go first, then the record, whose destructor wakes waiters and destroys the shared
  // locks, then the objects and their names.
  MutexLocker lock(mutex_);
  destroyImage();
  if (metaData_) metaData_->~RemoteImageMetaData();
  metaData_ = nullptr;
  pixels_.destroy();
  meta_.destroy();
  // Cleared so that no consumer is left from this setup.
  consumerPid_ = 0;
  signalValue_ = 0;
}

}  // namespace communication
