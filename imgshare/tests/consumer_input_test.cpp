// A consumer facing shared objects that another process filled with
// anything: it refuses them with a log line and never reads past its
// mapping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>

#include "imgshare/remote_egl_image.h"
#include "imgshare/shared_mem.h"
#include "imgshare/tests/log_capture.h"
#include "imgshare/tests/test_picture.h"
#include "platform/screen/offscreen_gl.h"

namespace communication {
namespace {

using imgshare_test::LogCapture;

// initSignals runs during static initialisation, before SetUp or the GL setup can start threads;
// SetUp asserts the flag.
const bool gSignalsBlocked = [] {
  RemoteEGLImage::initSignals();
  return true;
}();

constexpr int kWidth = 16;
constexpr int kHeight = 8;
// The consistent pixel object for the record is kStride times kHeight bytes, which the cases call
// right.
constexpr int kStride = kWidth * imgshare_test::kBytesPerPixel;

// A null logged means the consumer is expected to accept the objects.
struct HostileCase {
  const char* what;
  size_t pixelBytes;  // size of the pixel object the other process left
  std::function<void(RemoteImageMetaFields&)> edit;
  const char* logged;
};

class ConsumerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gSignalsBlocked);
    ASSERT_TRUE(gl_.init()) << gl_.error();
    ASSERT_EQ(0, screen_create_context(&context_, 0));
    // The pid in the names keeps concurrent runs of this binary from opening each other's objects.
    const std::string base = "imgshare_input_" + std::to_string(getpid());
    pixelName_ = base + "_pixels";
    metaName_ = base + "_meta";
    pixelPath_ = "/" + pixelName_;
  }
  void TearDown() override {
    shm_unlink(pixelPath_.c_str());
    shm_unlink(("/" + metaName_).c_str());
    screen_destroy_context(context_);
  }

  // Plays the other process: a pixel object of |pixelBytes| and a record
  // for kWidth x kHeight, edited by |edit|.
  void leaveObjects(size_t pixelBytes, const std::function<void(RemoteImageMetaFields&)>& edit) {
    // Unlinking first makes both opens below create fresh, zero-filled objects, so no case
    // inherits an earlier case's bytes or size.
    shm_unlink(pixelPath_.c_str());
    shm_unlink(("/" + metaName_).c_str());
    // Both objects are only closed when this function returns, so their names stay for the
    // consumer to open.
    SimpleSharedMem pixels;
    ASSERT_TRUE(pixels.open(pixelName_.c_str(), pixelBytes));
    PlainSharedMem meta;
    ASSERT_TRUE(meta.open(metaName_.c_str(), sizeof(RemoteImageMetaData)));
    // Placement new builds a correct record and its primitives; the decode, edit and encode that
    // follow rewrite only the 72 record bytes.
    new (meta.mapping()) RemoteImageMetaData(0, SCREEN_FORMAT_RGBA8888, kWidth, kHeight, kStride);
    auto* bytes = static_cast<unsigned char*>(meta.mapping());
    RemoteImageMetaFields fields;
    ASSERT_TRUE(decodeRemoteImageMetaFields(bytes, image_meta::kRecordSize, &fields));
    edit(fields);
    encodeRemoteImageMetaFields(fields, bytes);
  }

  OffscreenGl gl_;
  screen_context_t context_ = nullptr;
  std::string pixelName_, metaName_, pixelPath_;
};

TEST_F(ConsumerInputTest, ObjectsOfAnotherProcessAreRefusedWhenTheyDoNotAddUp) {
  const size_t right = static_cast<size_t>(kStride) * kHeight;
  // The edits flip one bit of the pid copy, replace the magic, change the format together with its
  // copy, widen rows past the stride, or reshape the image.
  const HostileCase cases[] = {
      {"wrong magic", right, [](RemoteImageMetaFields& f) { f.magic = 0x12345678; }, "not intact"},
      {"copies differ", right, [](RemoteImageMetaFields& f) { f.pidCopy ^= 0x40; }, "not intact"},
      {"pixel object shorter than the record says", right / 2, [](RemoteImageMetaFields&) {},
       "image size mismatch"},
      {"record of another size", right,
       [](RemoteImageMetaFields& f) {
         // Halving width and stride while doubling height keeps stride times height equal to
         // right, so every size check still adds up.
         f.width = kWidth / 2;
         f.height = kHeight * 2;
         f.stride = kStride / 2;
       },
       nullptr},
      {"rows wider than the stride", right, [](RemoteImageMetaFields& f) { f.width = kWidth * 2; },
       "can not create texture"},
      {"unknown format", right, [](RemoteImageMetaFields& f) { f.format = f.formatCopy = 0x7777; },
       "can not create texture"},
      {"height times stride overflows", right,
       [](RemoteImageMetaFields& f) {
         // 0x80000000 times 2 is 2^32, which wraps to 0 in 32 bits; the consumer must still report
         // a size mismatch.
         f.height = 0x80000000u;
         f.stride = 2;
       },
       "image size mismatch"},
  };
  for (const HostileCase& each : cases) {
    SCOPED_TRACE(each.what);
    // Each case rebuilds the objects, so no case depends on another's edit.
    leaveObjects(each.pixelBytes, each.edit);
    // The capture starts after leaveObjects, so only the consumer's lines are searched.
    LogCapture log;
    RemoteEGLImage image;
    const bool shown = image.init(context_, gl_.display(), pixelPath_.c_str(), metaName_.c_str(),
                                  kStride, kHeight);
    if (each.logged) {
      EXPECT_FALSE(shown);
      EXPECT_FALSE(image.hasImage());
      EXPECT_TRUE(log.contains(each.logged)) << log.all();
    } else {
      // Same number of bytes in another shape is still a consistent image.
      EXPECT_TRUE(shown) << log.all();
    }
  }
}

TEST_F(ConsumerInputTest, BadPathsAndSizesFailBeforeAnythingIsMapped) {
  struct PathCase {
    const char* path;
    // The cases are null, empty and slash-less paths, a zero stride, and a stride whose product
    // with a height of 3 wraps past the top of unsigned long; each must fail at the shm_open
    // stage.
    unsigned long stride, height;
  } cases[] = {{nullptr, kStride, kHeight},
               {"", kStride, kHeight},
               {"no-slash", kStride, kHeight},
               {"/zero", 0, kHeight},
               {"/overflow", ~0UL, 3}};
  for (const PathCase& each : cases) {
    LogCapture log;
    RemoteEGLImage image;
    EXPECT_FALSE(image.init(context_, gl_.display(), each.path, metaName_.c_str(), each.stride,
                            each.height));
    EXPECT_TRUE(log.contains("can not shm_open")) << log.all();
  }
}

}  // namespace
}  // namespace communication
