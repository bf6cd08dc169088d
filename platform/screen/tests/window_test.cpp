/*
 * Tests the window calls of the screen layer on a 5x3 window with one render buffer. SetUp fills
 * that buffer's bytes with i * 7. The tests cover screen_read_window copying into caller buffers
 * that have their own stride, and its refusal of rectangles or buffers that don't fit. They also
 * cover update notifications, delivered as a signal on each post until cancelled with a null
 * event.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/screen/screen.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, screen_create_context(&context_, 0));
    ASSERT_EQ(0, screen_create_window(&window_, context_));
    const int size[2] = {kWidth, kHeight};
    ASSERT_EQ(0, screen_set_window_property_iv(window_, SCREEN_PROPERTY_BUFFER_SIZE, size));
    // Exactly one buffer is made, so the render-buffers query yields that single handle into
    // shown_.
    ASSERT_EQ(0, screen_create_window_buffers(window_, 1));
    ASSERT_EQ(0, screen_get_window_property_pv(window_, SCREEN_PROPERTY_RENDER_BUFFERS,
                                               reinterpret_cast<void**>(&shown_)));
    void* pointer = nullptr;
    ASSERT_EQ(0, screen_get_buffer_property_pv(shown_, SCREEN_PROPERTY_POINTER, &pointer));
    pixels_ = static_cast<unsigned char*>(pointer);
    // The test treats the window buffer as packed rows of kWidth * 4 bytes; byte i holds i * 7 mod
    // 256, e.g. byte 40 holds 280 - 256 = 24.
    for (int i = 0; i < kWidth * kHeight * 4; ++i) pixels_[i] = static_cast<unsigned char>(i * 7);
  }
  void TearDown() override {
    screen_destroy_window(window_);
    screen_destroy_context(context_);
  }

  // A buffer over |memory| as width x height pixels with |stride|.
  screen_buffer_t bufferOver(std::vector<unsigned char>* memory, int width, int height,
                             int stride) {
    screen_buffer_t buffer = nullptr;
    EXPECT_EQ(0, screen_create_buffer(&buffer));
    const int size[2] = {width, height};
    // The byte size given here is what lets the layer notice a buffer that claims more rows than
    // its memory holds, as the refusal test shows.
    const int bytes = static_cast<int>(memory->size());
    void* pointer = memory->data();
    EXPECT_EQ(0, screen_set_buffer_property_iv(buffer, SCREEN_PROPERTY_BUFFER_SIZE, size));
    EXPECT_EQ(0, screen_set_buffer_property_iv(buffer, SCREEN_PROPERTY_SIZE, &bytes));
    EXPECT_EQ(0, screen_set_buffer_property_iv(buffer, SCREEN_PROPERTY_STRIDE, &stride));
    EXPECT_EQ(0, screen_set_buffer_property_pv(buffer, SCREEN_PROPERTY_POINTER, &pointer));
    return buffer;
  }

  static constexpr int kWidth = 5;
  static constexpr int kHeight = 3;
  screen_context_t context_ = nullptr;
  screen_window_t window_ = nullptr;
  screen_buffer_t shown_ = nullptr;
  unsigned char* pixels_ = nullptr;
};

TEST_F(WindowTest, ReadWindowCopiesRowsIntoAPaddedBuffer) {
  // Eight spare bytes per row are preset to 0xEE, so any write past the kWidth * 4 pixel bytes
  // would show.
  const int stride = kWidth * 4 + 8;
  std::vector<unsigned char> memory(static_cast<size_t>(stride) * kHeight, 0xEE);
  screen_buffer_t buffer = bufferOver(&memory, kWidth, kHeight, stride);
  const int whole[4] = {0, 0, kWidth, kHeight};
  // One rectangle, given as {x, y, width, height}, with no flags.
  ASSERT_EQ(0, screen_read_window(window_, buffer, 1, whole, 0));
  for (int row = 0; row < kHeight; ++row) {
    EXPECT_EQ(0, memcmp(&memory[row * stride], pixels_ + row * kWidth * 4, kWidth * 4));
    EXPECT_EQ(0xEE, memory[row * stride + kWidth * 4]) << "padding untouched";
  }
  screen_destroy_buffer(buffer);
}

TEST_F(WindowTest, ReadWindowRefusesRectanglesOutsideWindowOrBuffer) {
  // This buffer has 2 rows, while the rectangle asks for all 3 window rows.
  std::vector<unsigned char> small(static_cast<size_t>(kWidth) * 4 * (kHeight - 1));
  screen_buffer_t shortBuffer = bufferOver(&small, kWidth, kHeight - 1, kWidth * 4);
  const int whole[4] = {0, 0, kWidth, kHeight};
  errno = 0;
  EXPECT_EQ(-1, screen_read_window(window_, shortBuffer, 1, whole, 0));
  EXPECT_EQ(EINVAL, errno);
  std::vector<unsigned char> big(static_cast<size_t>(kWidth + 1) * 4 * kHeight);
  screen_buffer_t wide = bufferOver(&big, kWidth + 1, kHeight, (kWidth + 1) * 4);
  // The buffer can hold 6 columns, but the window is only 5 wide, so the rectangle leaves the
  // window.
  const int tooWide[4] = {0, 0, kWidth + 1, kHeight};
  EXPECT_EQ(-1, screen_read_window(window_, wide, 1, tooWide, 0));
  // A buffer that claims more rows than its memory holds is never written.
  std::vector<unsigned char> lying(16);
  // The memory is only 16 bytes, while 3 rows of stride 20 need 60.
  screen_buffer_t liar = bufferOver(&lying, kWidth, kHeight, kWidth * 4);
  EXPECT_EQ(-1, screen_read_window(window_, liar, 1, whole, 0));
  screen_destroy_buffer(shortBuffer);
  screen_destroy_buffer(wide);
  screen_destroy_buffer(liar);
}

TEST_F(WindowTest, PostingSendsTheRegisteredSignalWithItsValueUntilCancelled) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  // SIGUSR1 is blocked first so a delivery stays pending for sigtimedwait instead of taking the
  // default action, which ends the process.
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &set, nullptr));
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGUSR1;
  // The fixture's address serves as a value that must arrive unchanged in the signal's si_value.
  event.sigev_value.sival_ptr = this;
  ASSERT_EQ(0, screen_notify(context_, SCREEN_NOTIFY_UPDATE, window_, &event));
  ASSERT_EQ(0, screen_post_window(window_, shown_, 0, nullptr, 0));
  siginfo_t info{};
  const timespec bound{30, 0};
  // Waits at most 30 seconds, so a missing signal fails the test instead of hanging it.
  ASSERT_EQ(SIGUSR1, sigtimedwait(&set, &info, &bound));
  EXPECT_EQ(this, info.si_value.sival_ptr);

  // A null event cancels this window's update registration.
  ASSERT_EQ(0, screen_notify(context_, SCREEN_NOTIFY_UPDATE, window_, nullptr));
  ASSERT_EQ(0, screen_post_window(window_, shown_, 0, nullptr, 0));
  sigset_t pending;
  sigpending(&pending);
  // sigtimedwait consumed the first signal, and SIGUSR1 is still blocked, so any signal from the
  // second post would show up here as pending.
  EXPECT_FALSE(sigismember(&pending, SIGUSR1));
}

}  // namespace
