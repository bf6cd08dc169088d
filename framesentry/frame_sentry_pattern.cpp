/*
 * Turns an 8-bit counter into eight 18-byte blocks of solid 0xFF or 0x00, and reads it back by
 * voting over five luma samples per block. encode() is static and keeps no state. decode() stores
 * one summary byte per block, which toString() prints beside the counter and the raw bytes, so
 * toString() shows the most recent decode of the same object.
 */
#include "framesentry/frame_sentry_pattern.h"

#include <cstring>

#include "platform/communication/comm_log.h"

// Indexed by state value, so its order must follow the FSN state numbering; stateName() checks the
// index before using it.
extern "C" const char* const FSN_STATE_NAME[FSN_STATE_COUNT] = {
    "FSN_OK(0)",         "FSN_INIT(1)",        "FSN_FREEZE(2)",
    "FSN_OUT_OF_SEQ(3)", "FSN_SYNC_FAILED(4)", "FSN_INVALID(5)"};

namespace framesentry {
namespace {

// Offsets inside a block of the luma bytes of its middle pixels.
constexpr unsigned kSampleOffsets[] = {5, 7, 9, 11, 13};
// Blocks 2 to 5 carry the counter bits; only there does an undecided block
// make the pattern unreadable.
constexpr unsigned kFirstCounterBlock = 2;
constexpr unsigned kLastCounterBlock = 5;

}  // namespace

const char* stateName(uint32_t state) {
  return state < FSN_STATE_COUNT ? FSN_STATE_NAME[state] : "FSN_UNKNOWN";
}

FrameSentryPattern::FrameSentryPattern(uint32_t id, uint32_t surfaceId, uint32_t x, uint32_t y)
    : id(id), surfaceId(surfaceId), x(x), y(y) {
  COMM_LOG("[FSN] id = %lu, [%u/%u] [%ux%u]", static_cast<unsigned long>(id), x, y, kPatternWidth,
           kPatternHeight);
}

void FrameSentryPattern::encode(FrameSentryCounter counter, PatternBytes& out) {
  for (unsigned block = 0; block < kPatternBlocks; ++block) {
    // Block 0 takes bit 7: raw 0x2C (00101100) fills blocks 2, 4 and 5 with 0xFF and the others
    // with 0x00, and counter() of it is 11.
    const unsigned bit = kPatternBlocks - 1 - block;
    const unsigned char fill = ((counter.raw >> bit) & 1u) ? 0xFF : 0x00;
    memset(out + block * kPatternBlockBytes, fill, kPatternBlockBytes);
  }
}

FrameSentryCounter FrameSentryPattern::decode(const PatternBytes& in) {
  FrameSentryCounter result;
  bool unreadable = false;
  for (unsigned block = 0; block < kPatternBlocks; ++block) {
    const unsigned char* samples = in + block * kPatternBlockBytes;
    unsigned high = 0;
    unsigned low = 0;
    unsigned undecided = 0;
    for (unsigned offset : kSampleOffsets) {
      // Every offset is odd, so in U, Y0, V, Y1 order each sample is a luma byte.
      const unsigned char sample = samples[offset];
      if (sample >= kHighSample) {
        ++high;
      } else if (sample <= kLowSample) {
        ++low;
      } else {
        ++undecided;
      }
    }
    unsigned bit = 0;
    // The two tallies are packed as nibbles, so four high and one low samples give 0x41.
    unsigned char summary = static_cast<unsigned char>((high << 4) | low);
    // Two or more undecided samples give bit 0 and summary 0xFF; outside blocks 2 to 5 the counter
    // still counts as readable.
    if (undecided >= 2) {
      summary = kSummaryUndecided;
      if (block >= kFirstCounterBlock && block <= kLastCounterBlock) unreadable = true;
    } else if (high >= 3 && low <= 1) {
      bit = 1;
    } else if (low >= 3 && high <= 1) {
      bit = 0;
    } else {
      // Neither side has three votes with at most one against, for example two high, two low and
      // one undecided: summary 0x22 | 0x80 = 0xA2, bit 0, and the counter is unreadable whichever
      // block this is.
      summary = static_cast<unsigned char>(summary | kSummaryConflict);
      unreadable = true;
    }
    summaries[block] = summary;
    result.raw = (result.raw << 1) | bit;
  }
  result.error = unreadable ? kPatternUnreadable : 0;
  return result;
}

void FrameSentryPattern::toString(FrameSentryCounter counter, const PatternBytes& bytes,
                                  TextBuffer& text) const {
  text.appendFormat("ctr:%2u [raw:%02X]", counter.counter(), counter.raw);
  text.append(" <= ");
  for (unsigned char summary : summaries) text.appendFormat("%02X", summary);
  text.append(" <= ");
  for (unsigned block = 0; block < kPatternBlocks; ++block) {
    for (unsigned i = 0; i < kPatternBlockBytes; ++i) {
      text.appendFormat("%02X", bytes[block * kPatternBlockBytes + i]);
      // A blank after every 4th byte keeps the 18 bytes readable.
      if (i % 4 == 3 && i + 1 < kPatternBlockBytes) text.append(" ");
    }
    text.appendFormat("[%02X] ", summaries[block]);
  }
}

}  // namespace framesentry
