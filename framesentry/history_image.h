// History screenshots: the pattern bytes of a watchdog's last frames turned
// into RGBA rows, one row per frame, and written as PNG through the
// communication library's image writer.
#ifndef FRAMESENTRY_HISTORY_IMAGE_H
#define FRAMESENTRY_HISTORY_IMAGE_H

#include <vector>

#include "framesentry/frame_sentry_watchdog.h"

namespace framesentry {

constexpr unsigned kImageBytesPerPixel = 4;
constexpr unsigned kImageStride = kPatternWidth * kImageBytesPerPixel;  // 288
// Rows between two watchdogs' blocks: 2 transparent, 1 white, 2 transparent.
constexpr unsigned kSeparatorRows = 5;

// Converts one row of packed U, Y0, V, Y1 to 72 RGBA pixels (BT.601 video
// range, clamped, truncated to 8 bits, opaque).
void yuvRowToRgba(const PatternBytes& yuv, unsigned char* rgba);

// Appends |history|'s frames, oldest first, as rows to |pixels|.
void appendHistoryRows(const FrameSentryHistory& history, std::vector<unsigned char>& pixels);
// Appends the separator rows.
void appendSeparatorRows(std::vector<unsigned char>& pixels);

// Writes |pixels| (rows of kImageStride bytes) as PNG to |path|, logging why
// it cannot; false when nothing (or not all) was written.
bool writeHistoryPng(const char* path, const std::vector<unsigned char>& pixels);

}  // namespace framesentry

#endif  // FRAMESENTRY_HISTORY_IMAGE_H
