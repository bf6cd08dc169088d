/*
 * Emulates EGL images of native pixmaps: the wrapped eglCreateImageKHR copies the pixmap's
 * attached buffer into a new GL 2D texture in the current context and returns an EGL image made
 * from that texture, recording it in the pixmap's image list. screen_egl_get_proc_address hands
 * out the wrappers in place of the driver's entry points, and the image lists are guarded by the
 * pixmap registry mutex. Textures are freed by the wrapped eglDestroyImageKHR or by
 * releasePixmapImages, and screen_refresh_pixmap_images copies new buffer contents into them.
 */
#include "platform/screen/screen_egl.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/screen/screen_internal.h"

namespace {

// Looked up once and cached; the wrappers reach the driver through these, never through
// screen_egl_get_proc_address.
PFNEGLCREATEIMAGEKHRPROC realCreateImage() {
  static auto function =
      reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  return function;
}

PFNEGLDESTROYIMAGEKHRPROC realDestroyImage() {
  static auto function =
      reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
  return function;
}

// Keeps the caller's texture binding and unpack state across our uploads.
class SavedUnpackState {
 public:
  SavedUnpackState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    // A bound unpack buffer would turn the buffer pointer into an offset into it, so none is bound
    // while uploading.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  ~SavedUnpackState() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
  }

 private:
  GLint texture_ = 0;
  GLint rowLength_ = 0;
  GLint alignment_ = 4;
  GLint unpackBuffer_ = 0;
};

// The pixmap's buffer, when it can be read as width x height pixels.
const screen_buffer* readableBuffer(screen_pixmap_t pixmap) {
  const screen_buffer* buffer = pixmap->buffer;
  // Stride must be a whole number of pixels because GL_UNPACK_ROW_LENGTH counts pixels: with four
  // bytes a pixel, stride 2562 is rejected and 2576 gives a row length of 644.
  if (!buffer || !buffer->pointer || buffer->width != pixmap->width ||
      buffer->height != pixmap->height || buffer->stride % screen_internal::kBytesPerPixel != 0 ||
      buffer->stride < buffer->width * screen_internal::kBytesPerPixel ||
      static_cast<long long>(buffer->stride) * buffer->height > buffer->size) {
    return nullptr;
  }
  return buffer;
}

void upload(const screen_buffer& buffer, bool allocate) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Row length skips each row's padding: stride 2576 for 640-pixel rows reads 640 pixels, then
  // steps 644.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, buffer.stride / screen_internal::kBytesPerPixel);
  // Refreshes use glTexSubImage2D to write into the existing storage, so the EGL image made from
  // the texture sees the new pixels.
  if (allocate) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, buffer.width, buffer.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, buffer.pointer);
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buffer.width, buffer.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    buffer.pointer);
  }
}

// Callers hold pixmapRegistryMutex(); a handle not in the registry is never dereferenced.
bool isLivePixmap(screen_pixmap_t candidate) {
  const auto& pixmaps = screen_internal::livePixmaps();
  return std::find(pixmaps.begin(), pixmaps.end(), candidate) != pixmaps.end();
}

// Leaves an EGL error behind for the caller's eglGetError(): Mesa refuses a
// native pixmap target on this platform with EGL_BAD_PARAMETER.
EGLImageKHR refuse(EGLDisplay display) {
  return realCreateImage()(display, EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR, nullptr, nullptr);
}

EGLImageKHR EGLAPIENTRY createImage(EGLDisplay display, EGLContext context, EGLenum target,
                                    EGLClientBuffer clientBuffer, const EGLint* attributes) {
  if (target != EGL_NATIVE_PIXMAP_KHR) {
    return realCreateImage()(display, context, target, clientBuffer, attributes);
  }
  auto* pixmap = static_cast<screen_pixmap_t>(static_cast<void*>(clientBuffer));
  // Held through creation so screen_destroy_pixmap or screen_destroy_buffer on another thread
  // cannot free the pixmap or its buffer mid-copy.
  std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
  const EGLContext current = eglGetCurrentContext();
  // The texture is made in the current context, so one must be current; a context argument is
  // refused.
  if (context != EGL_NO_CONTEXT || current == EGL_NO_CONTEXT || !isLivePixmap(pixmap)) {
    return refuse(display);
  }
  const screen_buffer* buffer = readableBuffer(pixmap);
  if (!buffer) return refuse(display);

  screen_pixmap_image made;
  made.display = display;
  made.context = current;
  {
    SavedUnpackState saved;
    glGenTextures(1, &made.texture);
    glBindTexture(GL_TEXTURE_2D, made.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    upload(*buffer, true);
  }
  const EGLint textureAttributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR,
                                      EGL_TRUE, EGL_NONE};
  made.image = realCreateImage()(
      display, current, EGL_GL_TEXTURE_2D_KHR,
      reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(made.texture)), textureAttributes);
  // The texture is deleted on failure; the driver's error stays for eglGetError().
  if (made.image == EGL_NO_IMAGE_KHR) {
    glDeleteTextures(1, &made.texture);
    return EGL_NO_IMAGE_KHR;
  }
  // The record keeps display and context so the texture is later freed only in the context that
  // owns it.
  pixmap->images.push_back(made);
  return made.image;
}

EGLBoolean EGLAPIENTRY destroyImage(EGLDisplay display, EGLImageKHR image) {
  {
    std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
    for (screen_pixmap_t pixmap : screen_internal::livePixmaps()) {
      auto& images = pixmap->images;
      auto found = std::find_if(images.begin(), images.end(), [&](const screen_pixmap_image& each) {
        return each.image == image;
      });
      if (found == images.end()) continue;
      // Texture names belong to a context, so the texture is deleted only when its context is
      // current; otherwise only the record goes.
      if (eglGetCurrentContext() == found->context) glDeleteTextures(1, &found->texture);
      images.erase(found);
      break;
    }
  }
  // Always passed on to the driver, for pixmap images and any other.
  return realDestroyImage()(display, image);
}

}  // namespace

namespace screen_internal {

void releasePixmapImages(screen_pixmap_t pixmap) {
  std::vector<screen_pixmap_image> images;
  {
    std::lock_guard<std::mutex> lock(pixmapRegistryMutex());
    // Taken out under the lock, then destroyed without holding it.
    images.swap(pixmap->images);
  }
  for (const screen_pixmap_image& each : images) {
    if (eglGetCurrentContext() == each.context) glDeleteTextures(1, &each.texture);
    realDestroyImage()(each.display, each.image);
  }
}

}  // namespace screen_internal

__eglMustCastToProperFunctionPointerType screen_egl_get_proc_address(const char* name) {
  if (!name) return nullptr;
  if (strcmp(name, "eglCreateImageKHR") == 0) {
    return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&createImage);
  }
  if (strcmp(name, "eglDestroyImageKHR") == 0) {
    return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&destroyImage);
  }
  // Every other name goes to the driver unchanged.
  return eglGetProcAddress(name);
}

int screen_refresh_pixmap_images(screen_pixmap_t pixmap) {
  std::lock_guard<std::mutex> lock(screen_internal::pixmapRegistryMutex());
  if (!pixmap || !isLivePixmap(pixmap)) {
    errno = EINVAL;
    return -1;
  }
  const screen_buffer* buffer = readableBuffer(pixmap);
  if (!buffer) {
    errno = EINVAL;
    return -1;
  }
  const EGLContext current = eglGetCurrentContext();
  SavedUnpackState saved;
  // Only images of the current context are updated; others keep their old pixels, and 0 is
  // returned even when none matched.
  for (const screen_pixmap_image& each : pixmap->images) {
    if (each.context != current) continue;
    glBindTexture(GL_TEXTURE_2D, each.texture);
    upload(*buffer, false);
  }
  return 0;
}
