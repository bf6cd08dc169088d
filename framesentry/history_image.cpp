/*
 * Converts stored pattern bytes, packed as YUV with two pixels per four bytes, into RGBA rows and
 * saves them as a PNG. Callers build one pixel vector by appending each watchdog's history rows
 * and separator rows, then pass the whole vector to writeHistoryPng, which derives the row count
 * from its size.
 */
#include "framesentry/history_image.h"

#include <cstdio>

#include "platform/communication/comm_log.h"
#include "platform/communication/file_type.h"
#include "platform/communication/image.h"

namespace framesentry {
namespace {

// Clamps to [0, 1] and then truncates, so 0.999 becomes 254 and only exactly 1.0 gives 255.
unsigned char toChannel(double value) {
  if (value < 0.0) value = 0.0;
  if (value > 1.0) value = 1.0;
  return static_cast<unsigned char>(value * 255.0);
}

void putPixel(unsigned char* rgba, double luma, double cb, double cr) {
  rgba[0] = toChannel(luma + 1.5977 * cr);
  rgba[1] = toChannel(luma - 0.3906 * cb - 0.8125 * cr);
  rgba[2] = toChannel(luma + 2.0156 * cb);
  rgba[3] = 255;
}

// Example: Y = 16 gives 0 and Y = 204 gives about 0.999; larger values pass 1.0 and are clamped
// later by toChannel.
double lumaOf(unsigned char y) { return (y - 16.0) * 1.1641 / 219.0; }

}  // namespace

void yuvRowToRgba(const PatternBytes& yuv, unsigned char* rgba) {
  // Both pixels of a group share its chroma pair; group g fills output bytes 8g to 8g + 7.
  for (unsigned group = 0; group < kPatternBytes / 4; ++group) {
    const unsigned char* in = yuv + group * 4;
    const double cb = (in[0] - 128.0) / 224.0;
    const double cr = (in[2] - 128.0) / 224.0;
    putPixel(rgba + group * 8, lumaOf(in[1]), cb, cr);
    putPixel(rgba + group * 8 + 4, lumaOf(in[3]), cb, cr);
  }
}

void appendHistoryRows(const FrameSentryHistory& history, std::vector<unsigned char>& pixels) {
  for (unsigned long i = 0; i < history.size(); ++i) {
    const size_t offset = pixels.size();
    // The vector grows by one stride per frame; resize may move the buffer, so the write pointer
    // is taken after it.
    pixels.resize(offset + kImageStride);
    yuvRowToRgba(history.at(i).bytes, pixels.data() + offset);
  }
}

void appendSeparatorRows(std::vector<unsigned char>& pixels) {
  // Transparent black rows come from the zero fill.
  const size_t offset = pixels.size();
  pixels.resize(offset + kSeparatorRows * kImageStride, 0);
  // Row 2 of the five is white, with every byte, alpha included, set to 255.
  unsigned char* white = pixels.data() + offset + 2 * kImageStride;
  for (unsigned i = 0; i < kImageStride; ++i) white[i] = 255;
}

bool writeHistoryPng(const char* path, const std::vector<unsigned char>& pixels) {
  communication::FileType type;
  // The type comes from the path's name; anything not recognised as PNG is refused before any file
  // is created.
  type = path;
  if (type != communication::FileType::kPng) {
    COMM_ERROR("[FSN] ERROR: can not assign type to file name %s", path ? path : "(null)");
    return false;
  }
  // Integer division drops a trailing partial row; an empty vector gives zero rows and is refused.
  const unsigned rows = static_cast<unsigned>(pixels.size() / kImageStride);
  if (rows == 0) {
    COMM_ERROR("[FSN] ERROR: no history - can not do screenshot to %s", path);
    return false;
  }
  FILE* file = fopen(path, "wb");
  if (!file) {
    COMM_ERROR("[FSN] can not open file %s for write", path);
    return false;
  }
  communication::Image image(kPatternWidth, rows, kImageStride, kImageBytesPerPixel,
                             communication::Image::kRgba8888,
                             const_cast<unsigned char*>(pixels.data()));
  // fclose is checked too, because buffered data may only fail to reach the file on close; either
  // failure makes the result false.
  bool written = image.savePng(file);
  written = fclose(file) == 0 && written;
  if (!written) COMM_ERROR("[FSN] ERROR: can not write screenshot %s", path);
  return written;
}

}  // namespace framesentry
