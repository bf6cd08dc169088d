// The test picture a producer draws for frame |frame|: every pixel and
// every frame differ, so a stale or shifted image never matches.
#ifndef IMGSHARE_TESTS_TEST_PICTURE_H
#define IMGSHARE_TESTS_TEST_PICTURE_H

#include <vector>

namespace imgshare_test {

constexpr int kBytesPerPixel = 4;

inline void paintTestPicture(unsigned char* pixels, int width, int height, int stride,
                             unsigned frame) {
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels + y * stride;
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<unsigned char>(x * 7 + frame * 13);
      row[x * 4 + 1] = static_cast<unsigned char>(y * 5 + frame * 29);
      row[x * 4 + 2] = static_cast<unsigned char>((x ^ y) + frame * 71);
      row[x * 4 + 3] = static_cast<unsigned char>(255 - frame * 3);
    }
  }
}

inline std::vector<unsigned char> testPicture(int width, int height, unsigned frame) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * kBytesPerPixel);
  paintTestPicture(pixels.data(), width, height, width * kBytesPerPixel, frame);
  return pixels;
}

}  // namespace imgshare_test

#endif  // IMGSHARE_TESTS_TEST_PICTURE_H
