// The frame pattern: encoding, sample thresholds, block summaries and
// errors, the readable form; and the verifier's state machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framesentry/frame_sentry_pattern.h"
#include "framesentry/frame_sentry_verifier.h"
#include "framesentry/fsn.h"
#include "framesentry/tests/log_capture.h"

namespace framesentry {
namespace {

// Offsets within a block of the five sample bytes that the tests set; all other bytes stay 0.
constexpr unsigned char kSampleOffsets[] = {5, 7, 9, 11, 13};

// A readable pattern of all-low blocks, with the five samples of |block|
// set to |samples|.
void setSamples(PatternBytes& bytes, unsigned block, const std::vector<unsigned char>& samples) {
  // Only as many samples as given are written; the rest of the block and every other block keep
  // their values, 0 in these tests, which read as low.
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[block * kPatternBlockBytes + kSampleOffsets[i]] = samples[i];
  }
}

TEST(FrameSentryPatternTest, Encodes0x53BlockByBlockAndDecodesItBack) {
  FrameSentryCounter counter;
  counter.raw = 0x53;
  PatternBytes bytes;
  // Block 0 carries the most significant bit (see the shift in ClassifiesSamplesAndBlocks): 0x53
  // is 01010011, so blocks 1, 3, 6 and 7 are filled with 0xFF and the rest with 0x00.
  FrameSentryPattern::encode(counter, bytes);
  const unsigned char expectedFill[kPatternBlocks] = {0x00, 0xFF, 0x00, 0xFF,
                                                      0x00, 0x00, 0xFF, 0xFF};
  for (unsigned block = 0; block < kPatternBlocks; ++block) {
    for (unsigned i = 0; i < kPatternBlockBytes; ++i) {
      ASSERT_EQ(bytes[block * kPatternBlockBytes + i], expectedFill[block]) << block << ":" << i;
    }
  }
  FrameSentryPattern pattern;
  const FrameSentryCounter decoded = pattern.decode(bytes);
  EXPECT_EQ(decoded.raw, 0x53u);
  EXPECT_EQ(decoded.error, 0u);
  // The counter is bits 2 to 5 of raw: 0x53 >> 2 = 0x14, and 0x14 & 15 = 4.
  EXPECT_EQ(decoded.counter(), (0x53u >> 2) & 15u);
  const unsigned char expectedSummaries[kPatternBlocks] = {0x05, 0x50, 0x05, 0x50,
                                                           0x05, 0x05, 0x50, 0x50};
  EXPECT_EQ(0, memcmp(pattern.summaries, expectedSummaries, kPatternBlocks));

  // The flat API writes the same bytes and uses only the low 8 bits.
  unsigned char flat[FSN_PATTERN_BYTES];
  // 0x1253 and 0x53 share their low byte, so the bytes match.
  fsnSetCounter(0x1253, flat);
  EXPECT_EQ(0, memcmp(flat, bytes, kPatternBytes));
}

TEST(FrameSentryPatternTest, EveryByteValueSurvivesTheRoundTrip) {
  // Each of the 256 values of the byte decodes back to itself with no error.
  for (uint32_t raw = 0; raw < 256; ++raw) {
    PatternBytes bytes;
    FrameSentryPattern::encode(FrameSentryCounter{raw, 0}, bytes);
    FrameSentryPattern pattern;
    const FrameSentryCounter decoded = pattern.decode(bytes);
    ASSERT_EQ(decoded.raw, raw);
    ASSERT_EQ(decoded.error, 0u);
  }
}

struct BlockCase {
  const char* name;
  unsigned block;
  std::vector<unsigned char> samples;
  unsigned char summary;
  uint32_t bit;
  uint32_t error;
};

TEST(FrameSentryPatternTest, ClassifiesSamplesAndBlocks) {
  // The counter occupies bits 2 to 5, which are blocks 2 to 5; an undecided block outside them (0,
  // 1, 6 or 7) leaves the error at 0, while a conflict is reported even in block 0.
  const BlockCase cases[] = {
      // 111 is the highest low sample, 144 the lowest high one.
      {"low edge", 3, {111, 111, 111, 111, 111}, 0x05, 0, 0},
      {"high edge", 3, {144, 144, 144, 144, 144}, 0x50, 1, 0},
      {"112 undecided", 3, {112, 112, 0, 0, 0}, 0xFF, 0, kPatternUnreadable},
      {"143 undecided", 3, {143, 143, 255, 255, 255}, 0xFF, 0, kPatternUnreadable},
      {"one undecided is tolerated", 3, {143, 255, 255, 255, 255}, 0x40, 1, 0},
      {"one stray low sample", 3, {0, 255, 255, 255, 255}, 0x41, 1, 0},
      {"one stray high sample", 3, {0, 0, 255, 0, 0}, 0x14, 0, 0},
      {"conflict", 3, {0, 0, 255, 255, 255}, 0xB2, 0, kPatternUnreadable},
      {"conflict outside the counter", 0, {0, 0, 255, 255, 255}, 0xB2, 0, kPatternUnreadable},
      {"undecided block 0", 0, {128, 128, 128, 128, 128}, 0xFF, 0, 0},
      {"undecided block 1", 1, {128, 128, 128, 128, 128}, 0xFF, 0, 0},
      {"undecided block 6", 6, {128, 128, 128, 128, 128}, 0xFF, 0, 0},
      {"undecided block 7", 7, {128, 128, 128, 128, 128}, 0xFF, 0, 0},
      {"undecided block 2", 2, {128, 128, 128, 128, 128}, 0xFF, 0, kPatternUnreadable},
      {"undecided block 5", 5, {128, 128, 128, 128, 128}, 0xFF, 0, kPatternUnreadable},
  };
  // Each case starts from an all-zero pattern, so only the chosen block differs from all-low
  // blocks.
  for (const BlockCase& c : cases) {
    PatternBytes bytes = {};
    setSamples(bytes, c.block, c.samples);
    FrameSentryPattern pattern;
    const FrameSentryCounter decoded = pattern.decode(bytes);
    EXPECT_EQ(pattern.summaries[c.block], c.summary) << c.name;
    // Block b carries bit 7 - b of raw, so block 0 is the most significant bit.
    EXPECT_EQ((decoded.raw >> (kPatternBlocks - 1 - c.block)) & 1u, c.bit) << c.name;
    EXPECT_EQ(decoded.error, c.error) << c.name;
    // The other blocks are still decoded.
    for (unsigned other = 0; other < kPatternBlocks; ++other) {
      if (other != c.block) {
        EXPECT_EQ(pattern.summaries[other], 0x05) << c.name << " " << other;
      }
    }
  }
}

TEST(FrameSentryPatternTest, ReadableFormShowsCounterSummariesAndBytes) {
  PatternBytes bytes;
  FrameSentryPattern::encode(FrameSentryCounter{0x53, 0}, bytes);
  FrameSentryPattern pattern;
  const FrameSentryCounter counter = pattern.decode(bytes);
  TextBuffer text;
  // The text is appended after what the buffer already holds, which the leading ">" shows.
  text.append(">");
  pattern.toString(counter, bytes, text);

  // ctr 4 is (0x53 >> 2) & 15 and raw prints in hex; the sixteen digits are the eight block
  // summaries in order.
  std::string expected = ">ctr: 4 [raw:53] <= 0550055005055050 <= ";
  const char* fills[] = {"00", "FF", "00", "FF", "00", "00", "FF", "FF"};
  const char* summaries[] = {"05", "50", "05", "50", "05", "05", "50", "50"};
  for (unsigned block = 0; block < kPatternBlocks; ++block) {
    for (unsigned i = 0; i < kPatternBlockBytes; ++i) {
      expected += fills[block];
      // Within a block, a space follows every fourth byte.
      if (i == 3 || i == 7 || i == 11 || i == 15) expected += " ";
    }
    expected += std::string("[") + summaries[block] + "] ";
  }
  EXPECT_EQ(std::string(text.start()), expected);
}

TEST(FrameSentryPatternTest, ConstructorLogsPositionAndStateNamesAreExported) {
  LogCapture log;
  FrameSentryPattern pattern(7, 3, 10, 20);
  // The constructor logs its first argument as the id, the third and fourth in brackets, and the
  // 72 by 1 size it sets.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[FSN] id = 7, [10/20] [72x1]"});
  EXPECT_EQ(pattern.width, 72u);
  EXPECT_EQ(pattern.height, 1u);
  const char* expected[] = {"FSN_OK(0)",         "FSN_INIT(1)",        "FSN_FREEZE(2)",
                            "FSN_OUT_OF_SEQ(3)", "FSN_SYNC_FAILED(4)", "FSN_INVALID(5)"};
  // Each state from FSN_OK to FSN_INVALID is named with its value in parentheses, both in the
  // exported table and by stateName(); FSN_STATE_COUNT, one past the last, gives FSN_UNKNOWN.
  for (unsigned state = 0; state < FSN_STATE_COUNT; ++state) {
    EXPECT_STREQ(FSN_STATE_NAME[state], expected[state]);
    EXPECT_STREQ(stateName(state), expected[state]);
  }
  EXPECT_STREQ(stateName(FSN_STATE_COUNT), "FSN_UNKNOWN");
}

// --- verifier

FrameSentryCounter counterOf(uint32_t value) {
  // Bits outside the counter travel along and are not examined.
  return FrameSentryCounter{((value & 15u) << 2) | 0x81u, 0};
}

// A pattern the decoder could not read: raw 0 with the kPatternUnreadable error.
const FrameSentryCounter kUnreadable{0, kPatternUnreadable};

struct StepCase {
  uint32_t from;
  uint32_t to;
  uint32_t returned;
  uint32_t state;
  uint32_t errorCount;
  uint32_t lastCounter;
};

TEST(FrameSentryVerifierTest, ProgressFreezeAndJumpFromAKnownCounter) {
  // Steps are taken modulo 16 from the last counter: here steps of 1, 4 and 6 count as progress
  // and steps of 7 and 15 (backwards by one) as jumps, which return FSN_OK but set the state to
  // FSN_INVALID. From errorCount 2, progress takes off two (to 0), and a standstill or a jump adds
  // one (to 3). For example, 14 -> 2 is (2 - 14 + 16) = 4.
  const StepCase cases[] = {
      {3, 4, FSN_OK, FSN_OK, 0, 4},
      {3, 9, FSN_OK, FSN_OK, 0, 9},         // step 6 still counts as progress
      {3, 10, FSN_OK, FSN_INVALID, 3, 10},  // step 7 is a jump
      {14, 2, FSN_OK, FSN_OK, 0, 2},        // step 4 across the wrap
      {3, 3, FSN_OK, FSN_OK, 3, 3},         // standing still costs one
      {3, 2, FSN_OK, FSN_INVALID, 3, 2},    // backwards is a jump
  };
  for (const StepCase& c : cases) {
    FrameSentryVerifier verifier;
    // The fields are set directly, so each case starts from a known counter with two errors
    // already counted.
    verifier.lastCounter = c.from;
    verifier.errorCount = 2;
    const uint32_t returned = verifier.verify(counterOf(c.to));
    EXPECT_EQ(returned, c.returned) << c.from << "->" << c.to;
    EXPECT_EQ(verifier.state, c.state) << c.from << "->" << c.to;
    EXPECT_EQ(verifier.errorCount, c.errorCount) << c.from << "->" << c.to;
    EXPECT_EQ(verifier.lastCounter, c.lastCounter) << c.from << "->" << c.to;
  }
}

TEST(FrameSentryVerifierTest, SixteenFrozenFramesAfterProgressRaiseFreeze) {
  FrameSentryVerifier verifier;
  ASSERT_EQ(verifier.verify(counterOf(1)), static_cast<uint32_t>(FSN_OK));
  ASSERT_EQ(verifier.errorCount, 0u);
  // Each unchanged frame adds one: fifteen still frames bring the count to 15 and stay FSN_OK, and
  // the sixteenth reaches 16 and returns FSN_FREEZE.
  for (int frame = 1; frame <= 15; ++frame) {
    ASSERT_EQ(verifier.verify(counterOf(1)), static_cast<uint32_t>(FSN_OK)) << frame;
  }
  EXPECT_EQ(verifier.verify(counterOf(1)), static_cast<uint32_t>(FSN_FREEZE));
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_FREEZE));
  // Each good frame pays back two.
  EXPECT_EQ(verifier.verify(counterOf(2)), static_cast<uint32_t>(FSN_OK));
  // The count falls from 16 to 14.
  EXPECT_EQ(verifier.errorCount, 14u);
}

TEST(FrameSentryVerifierTest, JumpsMarkTheStateUntilProgressAndRaiseOutOfSequenceAtSixteen) {
  FrameSentryVerifier verifier;
  verifier.verify(counterOf(1));
  // 1 -> 9 is a step of 8, a jump: verify still returns FSN_OK, but the state shows FSN_INVALID
  // until the next progress, 9 -> 10.
  EXPECT_EQ(verifier.verify(counterOf(9)), static_cast<uint32_t>(FSN_OK));
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_INVALID));
  EXPECT_EQ(verifier.verify(counterOf(10)), static_cast<uint32_t>(FSN_OK));
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_OK));

  verifier.reset();
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_INIT));
  uint32_t value = 0;
  // Each value is 8 above the last, so every step modulo 16 is 8, a jump; fifteen are tolerated,
  // and the sixteenth returns FSN_OUT_OF_SEQ.
  for (int jump = 1; jump <= 15; ++jump) {
    value += 8;
    ASSERT_EQ(verifier.verify(counterOf(value)), static_cast<uint32_t>(FSN_OK)) << jump;
  }
  EXPECT_EQ(verifier.verify(counterOf(value + 8)), static_cast<uint32_t>(FSN_OUT_OF_SEQ));
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_OUT_OF_SEQ));
}

TEST(FrameSentryVerifierTest, UnreadablePatternsTurnInvalidAtSixteenAndLeaveStateBefore) {
  FrameSentryVerifier verifier;
  verifier.verify(counterOf(1));
  for (int frame = 1; frame <= 15; ++frame) {
    // Unreadable frames count as errors but leave the state as it was until the count reaches 16.
    ASSERT_EQ(verifier.verify(kUnreadable), static_cast<uint32_t>(FSN_OK)) << frame;
    ASSERT_EQ(verifier.state, static_cast<uint32_t>(FSN_OK));
  }
  EXPECT_EQ(verifier.verify(kUnreadable), static_cast<uint32_t>(FSN_INVALID));
  EXPECT_EQ(verifier.state, static_cast<uint32_t>(FSN_INVALID));
  EXPECT_EQ(verifier.errorCount, 16u);
  // The count stops at 16 and the state stays.
  EXPECT_EQ(verifier.verify(kUnreadable), static_cast<uint32_t>(FSN_INVALID));
  EXPECT_EQ(verifier.errorCount, 16u);
  // The unread frame did not move the counter: 1 -> 2 is progress.
  EXPECT_EQ(verifier.verify(counterOf(2)), static_cast<uint32_t>(FSN_OK));
  EXPECT_EQ(verifier.errorCount, 14u);
}

}  // namespace
}  // namespace framesentry
