// The frame counter pattern: how a counter byte becomes 144 bytes of packed
// 4:2:2 YUV pixels (U, Y0, V, Y1) in a producer's frame, and how the watchdog
// reads it back from the displayed surface.
//
// The 144 bytes are 8 blocks of 18 bytes (9 pixels); block 0 carries the
// most significant bit. A block is all 0xFF for a 1 and all 0x00 for a 0;
// the decoder looks at five luma samples in its middle, so scaling,
// filtering and a blurred edge do not change the result.
#ifndef FRAMESENTRY_FRAME_SENTRY_PATTERN_H
#define FRAMESENTRY_FRAME_SENTRY_PATTERN_H

#include <cstdint>

#include "framesentry/fsn_states.h"
#include "framesentry/support/static_buffer.h"

namespace framesentry {

constexpr unsigned kPatternBytes = 144;
constexpr unsigned kPatternBlocks = 8;
constexpr unsigned kPatternBlockBytes = kPatternBytes / kPatternBlocks;
constexpr unsigned kPatternWidth = 72;  // pixels of 2 bytes
constexpr unsigned kPatternHeight = 1;

// Luma at or above this is a high sample, at or below kLowSample a low one.
constexpr unsigned char kHighSample = 144;
constexpr unsigned char kLowSample = 111;

// Error of a counter whose pattern could not be read.
constexpr uint32_t kPatternUnreadable = 5;

// Summary byte of a block whose samples decided nothing.
constexpr unsigned char kSummaryUndecided = 0xFF;
// Added to the summary of a block with both high and low samples.
constexpr unsigned char kSummaryConflict = 0x80;

using PatternBytes = unsigned char[kPatternBytes];
using TextBuffer = communication::StaticBuffer<1024>;

// The text of a state value; states outside the table read "FSN_UNKNOWN".
const char* stateName(uint32_t state);

struct FrameSentryCounter {
  uint32_t raw = 0;    // the 8 decoded bits
  uint32_t error = 0;  // 0, or kPatternUnreadable

  // The 4-bit counter that advances from frame to frame (bits 2 to 5).
  uint32_t counter() const { return (raw >> 2) & 15u; }
};

// A watchdog's position on its surface and the block summaries of the last
// decode. A plain value; its owner serialises access.
class FrameSentryPattern {
 public:
  // Zeroes id, surface and position.
  FrameSentryPattern() = default;
  // Logs the watchdog's position.
  FrameSentryPattern(uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y);

  // Writes the pattern of |counter|'s raw value; independent of this object.
  static void encode(FrameSentryCounter counter, PatternBytes& out);
  // Reads the counter back and keeps the 8 block summaries.
  FrameSentryCounter decode(const PatternBytes& in);
  // Appends the readable form of |counter| and |bytes| with this object's
  // summaries to |text|.
  void toString(FrameSentryCounter counter, const PatternBytes& bytes, TextBuffer& text) const;

  uint32_t id = 0;
  uint32_t surfaceId = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = kPatternWidth;
  uint32_t height = kPatternHeight;
  unsigned char summaries[kPatternBlocks] = {};
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_PATTERN_H
