// History screenshots: image sizes, separator rows, the colour conversion
// and the files that cannot be written. The PNGs are read back with libpng's
// reader.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framesentry/frame_sentry_server.h"
#include "framesentry/history_image.h"
#include "framesentry/tests/log_capture.h"
#include "framesentry/tests/server_test_support.h"

namespace framesentry {
namespace {

using FSN = FrameSentryServer::FSN;

struct Png {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgba;
  // RGBA pixels are stored row by row at four bytes each, so (x, y) starts at (y * width + x) * 4.
  const unsigned char* pixel(unsigned x, unsigned y) const { return &rgba[(y * width + x) * 4]; }
};

bool readPng(const std::string& path, Png& out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  // The simplified libpng API reads the header first; setting format afterwards asks libpng to
  // convert whatever is stored into 8-bit RGBA.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  // PNG_IMAGE_SIZE uses the format just set, so the buffer fits the RGBA rows.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// The conversion written out independently of the library's code.
std::vector<unsigned char> expectedPixel(double u, double y, double v) {
  // For y = u = v = 0: luma is about -0.085 and cb = cr is about -0.571, so red and blue fall
  // below 0 and clamp to 0, while green is about 0.602, which scales to 153; hence black below is
  // {0, 153, 0, 255}.
  const double cb = (u - 128) / 224, cr = (v - 128) / 224, luma = (y - 16) * 1.1641 / 219;
  auto channel = [](double value) {
    return static_cast<unsigned char>(std::fmin(1.0, std::fmax(0.0, value)) * 255);
  };
  return {channel(luma + 1.5977 * cr), channel(luma - 0.3906 * cb - 0.8125 * cr),
          channel(luma + 2.0156 * cb), 255};
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six Xs in place and creates the directory, so each test writes into a
    // new directory of its own.
    char pattern[] = "/tmp/fsn-shot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  // Removes the directory with every file the test wrote.
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  LogCapture log;
  FrameSentryServer server{false, false, "fsn-unused"};
  std::string dir;
};

TEST_F(ScreenshotTest, OneWatchdogWithFiveFramesIs72By5) {
  FSN* entry = server.addWatchdog(1, 10, 0, 0);
  // The last of the five frames is fed 0xFF and the others 0x00, which the checks of the first and
  // last pixel below expect as converted black and white.
  for (uint32_t frame = 1; frame <= 5; ++frame) feed(server, *entry, frame == 5 ? 0xFF : 0x00);
  const std::string path = dir + "/one.png";
  ASSERT_TRUE(server.historyScreenshot(1, path.c_str()));
  EXPECT_EQ(log.count("[FSN] do screenshot of 1 to " + path), 1u);
  Png png;
  ASSERT_TRUE(readPng(path, png));
  // One row per frame, each as wide as the 72-pixel pattern.
  EXPECT_EQ(png.width, 72u);
  EXPECT_EQ(png.height, 5u);
  const std::vector<unsigned char> black = expectedPixel(0, 0, 0);
  const std::vector<unsigned char> white = expectedPixel(255, 255, 255);
  EXPECT_EQ(black, (std::vector<unsigned char>{0, 153, 0, 255}));
  EXPECT_EQ(std::vector<unsigned char>(png.pixel(0, 0), png.pixel(0, 0) + 4), black);
  EXPECT_EQ(std::vector<unsigned char>(png.pixel(71, 4), png.pixel(71, 4) + 4), white);
}

TEST_F(ScreenshotTest, TwoWatchdogsWithThreeAndFourFramesAre72By20) {
  FSN* first = server.addWatchdog(1, 10, 0, 0);
  FSN* second = server.addWatchdog(2, 20, 0, 0);
  for (uint32_t frame = 1; frame <= 3; ++frame) feed(server, *first, 0x00);
  for (uint32_t frame = 1; frame <= 4; ++frame) feed(server, *second, 0xFF);
  const std::string path = dir + "/all.png";
  ASSERT_TRUE(server.historyScreenshot(path.c_str()));
  EXPECT_EQ(log.count("[FSN] do screenshot to " + path), 1u);
  Png png;
  ASSERT_TRUE(readPng(path, png));
  ASSERT_EQ(png.width, 72u);
  // 3 + 5 + 3 + 5 + 4 = 20 rows.
  ASSERT_EQ(png.height, 3u + 5 + 3 + 5 + 4);
  // Rows: first block, separator, first block again, separator, second.
  const std::vector<unsigned char> black = expectedPixel(0, 0, 0);
  const std::vector<unsigned char> white = expectedPixel(255, 255, 255);
  const std::vector<unsigned char> clear = {0, 0, 0, 0};
  // A separator is two transparent rows, one opaque line of plain 255 white (unlike the converted
  // white of video data), and two more transparent rows.
  const std::vector<unsigned char> line = {255, 255, 255, 255};
  const std::vector<std::vector<unsigned char>> rows = {
      black, black, black, clear, clear, line,  clear, clear, black, black,
      black, clear, clear, line,  clear, clear, white, white, white, white};
  for (unsigned y = 0; y < png.height; ++y) {
    // Every 13th column, from 0 to 65, is sampled in each row.
    for (unsigned x = 0; x < png.width; x += 13) {
      EXPECT_EQ(std::vector<unsigned char>(png.pixel(x, y), png.pixel(x, y) + 4), rows[y])
          << x << "," << y;
    }
  }
}

TEST_F(ScreenshotTest, ConversionFollowsTheVideoRangeFormula) {
  struct Case {
    unsigned char u, y0, v, y1;
  };
  // Each group of four bytes is u, y0, v, y1: two pixels that share u and v, written out as eight
  // RGBA bytes.
  const Case cases[] = {
      {128, 16, 128, 235}, {0, 100, 255, 200}, {255, 50, 0, 120}, {90, 81, 240, 145}};
  PatternBytes yuv = {};
  for (unsigned i = 0; i < 4; ++i) {
    yuv[i * 4] = cases[i].u;
    yuv[i * 4 + 1] = cases[i].y0;
    yuv[i * 4 + 2] = cases[i].v;
    yuv[i * 4 + 3] = cases[i].y1;
  }
  unsigned char rgba[kImageStride];
  yuvRowToRgba(yuv, rgba);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(std::vector<unsigned char>(rgba + i * 8, rgba + i * 8 + 4),
              expectedPixel(cases[i].u, cases[i].y0, cases[i].v))
        << i;
    EXPECT_EQ(std::vector<unsigned char>(rgba + i * 8 + 4, rgba + i * 8 + 8),
              expectedPixel(cases[i].u, cases[i].y1, cases[i].v))
        << i;
  }
  // Video black (16) is 0; video white (235) scales past 1 and is clamped.
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[4], 255);
}

TEST_F(ScreenshotTest, FilesThatCannotBeWrittenAreLoggedAndLeftAlone) {
  // Nothing to draw: no file at all.
  const std::string nothing = dir + "/nothing.png";
  // With no watchdogs there is nothing to draw, so both forms return false.
  EXPECT_FALSE(server.historyScreenshot(nothing.c_str()));
  EXPECT_FALSE(server.historyScreenshot(7, nothing.c_str()));
  EXPECT_EQ(log.count("[FSN] ERROR: watchdog 7 not found - can not do screenshot"), 1u);

  FSN* entry = server.addWatchdog(7, 70, 0, 0);
  EXPECT_FALSE(server.historyScreenshot(7, nothing.c_str()));  // no frames yet
  feed(server, *entry, 1);
  const std::string text = dir + "/shot.txt";
  // The file type is taken from the name; a .txt name is refused and logged.
  EXPECT_FALSE(server.historyScreenshot(7, text.c_str()));
  EXPECT_EQ(log.count("[FSN] ERROR: can not assign type to file name " + text), 1u);
  const std::string missing = dir + "/no/such/dir.png";
  // A directory that does not exist makes the open fail, and that is logged too.
  EXPECT_FALSE(server.historyScreenshot(missing.c_str()));
  EXPECT_EQ(log.count("[FSN] can not open file " + missing + " for write"), 1u);
  // None of the failed calls created nothing.png.
  FILE* probe = fopen(nothing.c_str(), "rb");
  EXPECT_EQ(probe, nullptr);
  if (probe) fclose(probe);
}

}  // namespace
}  // namespace framesentry
