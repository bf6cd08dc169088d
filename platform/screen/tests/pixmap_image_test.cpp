/*
 * Exercises pixmap images through screen_egl_get_proc_address. A 7x5 RGBA pixmap over test-owned,
 * row-padded memory becomes an EGL image. That image is bound to an external texture, drawn by
 * OffscreenGl and read back. After the memory is repainted, screen_refresh_pixmap_images must make
 * the next draw match again. The fixture builds context, buffer and pixmap in SetUp and releases
 * them in reverse order. A second test checks that images are refused for a pixmap without memory
 * and for an address that is no pixmap.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/screen/offscreen_gl.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_egl.h"

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;
// Each row is 4 bytes wider than its pixels (7 * 4 + 4 = 32), so the image path must follow the
// stride rather than assume packed rows.
constexpr int kStride = kWidth * 4 + 4;

class PixmapImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GL context must be current before any image is made, because each image's texture
    // belongs to the context current at creation.
    ASSERT_TRUE(gl_.init()) << gl_.error();
    createImage_ = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(
        screen_egl_get_proc_address("eglCreateImageKHR"));
    destroyImage_ = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(
        screen_egl_get_proc_address("eglDestroyImageKHR"));
    targetTexture_ = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
        screen_egl_get_proc_address("glEGLImageTargetTexture2DOES"));
    ASSERT_TRUE(createImage_ && destroyImage_ && targetTexture_);
    ASSERT_EQ(0, screen_create_context(&context_, 0));
    memory_.assign(static_cast<size_t>(kStride) * kHeight, 0);
    // Painted before the buffer is attached, so the first image already holds known pixels (seed
    // 1).
    paint(1);

    ASSERT_EQ(0, screen_create_buffer(&buffer_));
    const int size[2] = {kWidth, kHeight};
    const int bytes = static_cast<int>(memory_.size());
    const int stride = kStride;
    const int format = SCREEN_FORMAT_RGBA8888;
    void* pointer = memory_.data();
    ASSERT_EQ(0, screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_FORMAT, &format));
    ASSERT_EQ(0, screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_BUFFER_SIZE, size));
    ASSERT_EQ(0, screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_SIZE, &bytes));
    ASSERT_EQ(0, screen_set_buffer_property_iv(buffer_, SCREEN_PROPERTY_STRIDE, &stride));
    // The buffer points into memory_, so memory_ must stay alive and unresized while the buffer
    // and pixmap exist.
    ASSERT_EQ(0, screen_set_buffer_property_pv(buffer_, SCREEN_PROPERTY_POINTER, &pointer));
    ASSERT_EQ(0, screen_create_pixmap(&pixmap_, context_));
    ASSERT_EQ(0, screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_FORMAT, &format));
    ASSERT_EQ(0, screen_set_pixmap_property_iv(pixmap_, SCREEN_PROPERTY_BUFFER_SIZE, size));
    ASSERT_EQ(0, screen_attach_pixmap_buffer(pixmap_, buffer_));
  }
  void TearDown() override {
    // Released in reverse order of creation: texture, pixmap, the buffer it attached, then the
    // context.
    if (texture_) glDeleteTextures(1, &texture_);
    if (pixmap_) screen_destroy_pixmap(pixmap_);
    if (buffer_) screen_destroy_buffer(buffer_);
    if (context_) screen_destroy_context(context_);
  }

  void paint(int seed) {
    for (int row = 0; row < kHeight; ++row) {
      for (int byte = 0; byte < kWidth * 4; ++byte) {
        // Every byte depends on seed, row and column, so a new seed changes every pixel byte. For
        // example, row 0, byte 0 is 31 for seed 1 and 62 for seed 2. Padding bytes stay 0.
        memory_[row * kStride + byte] = static_cast<unsigned char>(seed * 31 + row * 17 + byte * 3);
      }
    }
  }
  // The memory without its row padding, as the read-back has it.
  std::vector<unsigned char> packed() const {
    std::vector<unsigned char> rows;
    for (int row = 0; row < kHeight; ++row) {
      rows.insert(rows.end(), memory_.begin() + row * kStride,
                  memory_.begin() + row * kStride + kWidth * 4);
    }
    return rows;
  }
  std::vector<unsigned char> drawn() {
    std::vector<unsigned char> pixels;
    // The read-back comes as kWidth * kHeight tightly packed pixels, which is why the tests
    // compare it with packed() rather than memory_.
    EXPECT_TRUE(gl_.drawExternalTexture(texture_, kWidth, kHeight, &pixels)) << gl_.error();
    return pixels;
  }
  void bindExternal(EGLImageKHR image) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture_);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The texture is tied to the image here once; after a refresh the test draws again without
    // rebinding, so new pixels must show through this same texture.
    targetTexture_(GL_TEXTURE_EXTERNAL_OES, image);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  }

  OffscreenGl gl_;
  PFNEGLCREATEIMAGEKHRPROC createImage_ = nullptr;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage_ = nullptr;
  PFNGLEGLIMAGETARGETTEXTURE2DOESPROC targetTexture_ = nullptr;
  screen_context_t context_ = nullptr;
  screen_buffer_t buffer_ = nullptr;
  screen_pixmap_t pixmap_ = nullptr;
  GLuint texture_ = 0;
  std::vector<unsigned char> memory_;
};

TEST_F(PixmapImageTest, ExternalTextureShowsThePixmapMemoryAfterEachRefresh) {
  // The pixmap handle goes in as the client buffer, with no context and no attribute list.
  EGLImageKHR image = createImage_(gl_.display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR,
                                   static_cast<EGLClientBuffer>(pixmap_), nullptr);
  ASSERT_NE(EGL_NO_IMAGE_KHR, image) << std::hex << eglGetError();
  bindExternal(image);
  EXPECT_EQ(packed(), drawn());

  paint(2);
  // Without this call the image would keep seed 1's pixels, and the next comparison would fail.
  ASSERT_EQ(0, screen_refresh_pixmap_images(pixmap_));
  EXPECT_EQ(packed(), drawn());
  // Destroying the image also releases the texture the image was made from.
  EXPECT_EQ(EGL_TRUE, destroyImage_(gl_.display(), image));
}

TEST_F(PixmapImageTest, ImageOfAPixmapWithoutUsableMemoryIsRefused) {
  // Creation then fails with EGL_BAD_PARAMETER, because the pixmap has no memory to fill a texture
  // from.
  screen_destroy_buffer(buffer_);  // the pixmap forgets it
  buffer_ = nullptr;
  EXPECT_EQ(EGL_NO_IMAGE_KHR, createImage_(gl_.display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR,
                                           static_cast<EGLClientBuffer>(pixmap_), nullptr));
  EXPECT_EQ(EGL_BAD_PARAMETER, eglGetError());
  int notAPixmap = 0;
  // Only the result is checked here; the EGL error left by this call is not.
  EXPECT_EQ(EGL_NO_IMAGE_KHR, createImage_(gl_.display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR,
                                           static_cast<EGLClientBuffer>(&notAPixmap), nullptr));
  // Both creations failed, so the pixmap has neither memory nor images, and refresh reports -1.
  EXPECT_EQ(-1, screen_refresh_pixmap_images(pixmap_));
}

}  // namespace
