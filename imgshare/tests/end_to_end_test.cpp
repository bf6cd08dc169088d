// Producer and consumer in separate processes: the producer is
// imgshare_test_producer, the consumer is this test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imgshare/remote_egl_image.h"
#include "imgshare/remote_egl_image_source.h"
#include "imgshare/tests/log_capture.h"
#include "imgshare/tests/producer_protocol.h"
#include "imgshare/tests/test_picture.h"
#include "platform/screen/offscreen_gl.h"
#include "platform/screen/screen.h"

// Passed to posix_spawn so the producer inherits this process's environment.
extern char** environ;

namespace communication {
namespace {

using imgshare_test::LogCapture;

// SIGUSR2 must be blocked before any thread exists (Mesa starts its own),
// or an update could end the process instead of waking the consumer.
const bool gSignalsBlocked = [] {
  RemoteEGLImage::initSignals();
  return true;
}();

constexpr int kWidth = 96;
constexpr int kHeight = 48;
constexpr unsigned long kStride = kWidth * imgshare_test::kBytesPerPixel;
// Every wait on the producer is bounded by this many milliseconds.
constexpr int kBoundMs = imgshare_test::kBoundSeconds * 1000;

// True once thread |tid| of this process sleeps in a (clock_)nanosleep.
bool sleepsInNanosleep(pid_t tid) {
  // The first field of this proc file is the number of the system call the thread is blocked in.
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
  return number == SYS_nanosleep || number == SYS_clock_nanosleep;
}

// Takes every pending update, so that one test's signals never reach the
// next test in the same process.
void drainUpdates() {
  siginfo_t info;
  const timespec now{0, 0};
  // A zero timeout makes sigtimedwait poll: each pending signal of the wait set is taken, and the
  // loop ends at the first call that finds none.
  while (sigtimedwait(&RemoteEGLImage::sm_waitset, &info, &now) > 0) {
  }
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gSignalsBlocked);
    drainUpdates();
    ASSERT_TRUE(gl_.init()) << gl_.error();
    ASSERT_EQ(0, screen_create_context(&context_, 0));
    // The counter gives each test in this process new names even when an earlier test left objects
    // behind.
    static int counter = 0;
    const std::string base =
        "imgshare_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    pixelName_ = base + "_pixels";
    metaName_ = base + "_meta";
    pixelPath_ = "/" + pixelName_;
  }
  void TearDown() override {
    // A producer still running is killed and reaped, so it can neither signal the next test nor
    // linger as a zombie.
    if (producer_ > 0) {
      kill(producer_, SIGKILL);
      waitpid(producer_, nullptr, 0);
    }
    drainUpdates();
    shm_unlink(pixelPath_.c_str());
    shm_unlink(("/" + metaName_).c_str());
    // The image goes before the context it was made with.
    image_.reset();
    if (context_) screen_destroy_context(context_);
  }

  void spawnProducer(unsigned frames, bool waitForGo) {
    std::vector<std::string> arguments = {IMGSHARE_TEST_PRODUCER,
                                          std::to_string(getpid()),
                                          pixelName_,
                                          metaName_,
                                          std::to_string(kWidth),
                                          std::to_string(kHeight),
                                          std::to_string(frames)};
    if (waitForGo) arguments.push_back("--wait-for-go");
    std::vector<char*> argv;
    // posix_spawn wants writable char pointers; the strings stay alive in arguments until the
    // spawn returns.
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // The producer starts with the signals it waits for blocked: an
    // acknowledgement that came before it could block them would end it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, imgshare_test::ackSignal());
    sigaddset(&blocked, RemoteEGLImageSource::kWindowUpdateSignal);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    // Without this flag posix_spawn would ignore the mask set just above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    ASSERT_EQ(0, posix_spawn(&producer_, argv[0], nullptr, &attributes, argv.data(), environ));
    posix_spawnattr_destroy(&attributes);
  }
  void acknowledge() {
    sigval value{};
    ASSERT_EQ(0, sigqueue(producer_, imgshare_test::ackSignal(), value));
  }
  // Waits for the producer to end; its exit status.
  int producerStatus() {
    int status = -1;
    EXPECT_EQ(producer_, waitpid(producer_, &status, 0));
    // Zeroed so that TearDown does not kill a pid that is already reaped.
    producer_ = 0;
    // An exit by signal maps to -1, so a crashed producer never reads as status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool initImage(unsigned long stride, unsigned long height) {
    image_ = std::make_unique<RemoteEGLImage>();
    return image_->init(context_, gl_.display(), pixelPath_.c_str(), metaName_.c_str(), stride,
                        height);
  }
  static bool nameExists(const std::string& path) {
    // The name is only probed; any descriptor that opens is closed at once.
    int fd = shm_open(path.c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }

  OffscreenGl gl_;
  screen_context_t context_ = nullptr;
  std::string pixelName_, metaName_, pixelPath_;
  pid_t producer_ = 0;
  std::unique_ptr<RemoteEGLImage> image_;
};

TEST_F(EndToEndTest, ConsumerStartedFirstShowsEveryFrameOfTheWindowPixelForPixel) {
  constexpr unsigned kFrames = 4;
  spawnProducer(kFrames, /*waitForGo=*/true);
  // The producer shares its window only once init() waits for the buffer.
  const pid_t consumerThread = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> released{false};
  // This thread sends the go signal only once the consumer thread sleeps inside init(); after the
  // deadline it sends it anyway, so the producer is never left waiting.
  std::thread go([&] {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(imgshare_test::kBoundSeconds);
    while (!sleepsInNanosleep(consumerThread) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    sigval value{};
    released = sigqueue(producer_, imgshare_test::ackSignal(), value) == 0;
  });
  // Runs on this thread, whose tid the go thread watches.
  const bool initialised = initImage(kStride, kHeight);
  go.join();
  // Checked only after join, so released holds the go thread's final write.
  ASSERT_TRUE(released);
  ASSERT_TRUE(initialised);
  ASSERT_TRUE(image_->hasImage());

  for (unsigned frame = 0; frame < kFrames; ++frame) {
    // Each frame is awaited, refreshed into the texture, drawn and compared with the expected
    // picture, and only then acknowledged.
    ASSERT_TRUE(RemoteEGLImage::waitForUpdate(kBoundMs)) << "frame " << frame;
    ASSERT_TRUE(image_->refresh());
    std::vector<unsigned char> drawn;
    ASSERT_TRUE(gl_.drawExternalTexture(image_->texture(), kWidth, kHeight, &drawn)) << gl_.error();
    // Vector equality compares the sizes and then every byte.
    EXPECT_TRUE(drawn == imgshare_test::testPicture(kWidth, kHeight, frame)) << "frame " << frame;
    acknowledge();
  }
  EXPECT_EQ(0, producerStatus());
  EXPECT_FALSE(nameExists(pixelPath_)) << "destroy() removes the pixel buffer's name";
  EXPECT_FALSE(nameExists("/" + metaName_)) << "and the metadata's";
}

TEST_F(EndToEndTest, ConsumerOfAnotherSizeLogsTheMismatchAndHasNoImage) {
  spawnProducer(1, /*waitForGo=*/false);
  LogCapture log;
  // Four bytes too wide: the producer's stride is 96 times the bytes per pixel, 384 in the log,
  // against 388 here, so the sizes cannot match.
  EXPECT_FALSE(initImage(kStride + 4, kHeight));
  EXPECT_TRUE(
      log.contains("[communication::RemoteEGLImage::createImage:132] ERROR: image size "
                   "mismatch: [h=48, s=388] != [w=96, h=48, s=384]"))
      << log.all();
  EXPECT_FALSE(image_->hasImage());
  EXPECT_EQ(RemoteEGLImage::kNoTexture, image_->texture());
  EXPECT_FALSE(image_->refresh());
  // The single frame is acknowledged as in the first test, after which the producer's exit status
  // is expected to be 0.
  acknowledge();
  EXPECT_EQ(0, producerStatus());
}

TEST_F(EndToEndTest, WaitingForAnUpdateWithoutProducerLogsTheTimeOut) {
  LogCapture log;
  // With nothing pending, a zero timeout fails at once; 11 is EAGAIN on Linux.
  EXPECT_FALSE(RemoteEGLImage::waitForUpdate(0));
  EXPECT_TRUE(log.contains("[communication::RemoteEGLImage] error 11 = b:")) << log.all();
  // A stray SIGUSR2 from anyone is just an update.
  sigval value{};
  // The signal is blocked in every thread, so it stays pending until waitForUpdate takes it.
  ASSERT_EQ(0, sigqueue(getpid(), SIGUSR2, value));
  EXPECT_TRUE(RemoteEGLImage::waitForUpdate(kBoundMs));
}

}  // namespace
}  // namespace communication
