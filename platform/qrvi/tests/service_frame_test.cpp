/*
 * Checks the wire form of a service frame and the two helpers around it. The encoder writes a
 * fixed little-endian header followed by the body. The assembler takes bytes in chunks of any size
 * and hands out whole frames. An outgoing frame is a per-thread frame that is lent out and reset
 * for each use. A malformed header leaves the assembler refusing everything it is given
 * afterwards.
 */
#include "platform/qrvi/service_frame.h"

#include <gtest/gtest.h>

namespace {

// Every header field gets a distinct non-zero value so that each one can be found in the encoded
// bytes; the high bit of the update ID shows that its most significant byte goes last.
SZvServiceFrame sampleFrame() {
  SZvServiceFrame f;
  f.type = ZvServices::FRAME_REQUEST;
  f.kind = 256;
  f.updateID = 0x80000001;
  f.sequence = 7;
  f.registration = 3;
  f.body = {1, 2, 3};
  return f;
}

TEST(ServiceFrame, HeaderIsLittleEndianFieldByField) {
  std::vector<uint8_t> out;
  ZvEncodeServiceFrame(sampleFrame(), out);
  // The type sits at offset 8 and the flags at offset 10, which the malformed-header cases below
  // rely on; the three body bytes follow the header directly.
  const std::vector<uint8_t> expected = {0x5A, 0x56, 0x51, 0x52,  // magic
                                         3,    0,    0,    0,     // body length
                                         3,    0,    0,    0,     // type, flags
                                         0,    1,    0,    0,     // kind 256
                                         1,    0,    0,    0x80,  // update ID
                                         7,    0,    0,    0,
                                         3,    0,    0,    0,  // sequence, registration
                                         1,    2,    3};
  EXPECT_EQ(out, expected);
}

TEST(ServiceFrame, AssemblerCutsFramesFromAnyChunking) {
  std::vector<uint8_t> stream;
  ZvEncodeServiceFrame(sampleFrame(), stream);
  // An empty body checks that a frame made of only a header is still cut out.
  SZvServiceFrame second = sampleFrame();
  second.body.clear();
  second.sequence = 8;
  ZvEncodeServiceFrame(second, stream);
  // Byte by byte: each frame appears exactly when its last byte arrives.
  CZvServiceFrameAssembler assembler;
  std::vector<SZvServiceFrame> frames;
  for (uint8_t byte : stream) {
    assembler.append(&byte, 1);
    SZvServiceFrame f;
    while (assembler.next(f) == CZvServiceFrameAssembler::FRAME_READY) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].body, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(frames[0].updateID, 0x80000001u);
  EXPECT_EQ(frames[1].sequence, 8u);
  EXPECT_TRUE(frames[1].body.empty());
  // Nothing may stay buffered once both frames have come out.
  EXPECT_EQ(assembler.buffered(), 0u);
}

// A lent frame starts empty however the last sender left it, and a send
// made while it is lent does not share it.
TEST(ServiceFrame, OutgoingFramesStartEmptyAndNestedOnesAreTheirOwn) {
  SZvServiceFrame* first = nullptr;
  {
    CZvOutgoingFrame outer;
    // The address is kept so that the next lend can be shown to reuse the same frame.
    first = &*outer;
    *outer = sampleFrame();
    // A frame lent while another is still out must be separate, or a nested send would overwrite
    // the outer one.
    CZvOutgoingFrame nested;
    EXPECT_NE(&*nested, first);
    EXPECT_TRUE(nested->body.empty());
    nested->body = {9};
    EXPECT_EQ(outer->body, (std::vector<uint8_t>{1, 2, 3}));
  }
  CZvOutgoingFrame again;
  // Once both lends have ended, the next lend gets the outer frame back, with every field cleared
  // even though it was filled from sampleFrame().
  EXPECT_EQ(&*again, first);  // the thread's frame, lent once more
  EXPECT_EQ(again->type, 0);
  EXPECT_EQ(again->kind, 0u);
  EXPECT_EQ(again->updateID, 0u);
  EXPECT_EQ(again->sequence, 0u);
  EXPECT_EQ(again->registration, 0u);
  EXPECT_TRUE(again->body.empty());
}

TEST(ServiceFrame, MalformedHeadersAreFinal) {
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"bad magic", 0, 0x00},
      {"unknown type", 8, 9},
      {"flags set", 10, 1},
      {"body length beyond the limit", 7, 0x10},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    ZvEncodeServiceFrame(sampleFrame(), bytes);
    bytes[c.offset] = c.value;
    CZvServiceFrameAssembler assembler;
    assembler.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SZvServiceFrame f;
    EXPECT_EQ(assembler.next(f), CZvServiceFrameAssembler::MALFORMED) << c.what;
    std::vector<uint8_t> good;
    ZvEncodeServiceFrame(sampleFrame(), good);
    // A well-formed frame appended after the bad one is still refused, so a stream cannot recover
    // from a malformed header.
    assembler.append(good.data(), static_cast<uint32_t>(good.size()));
    EXPECT_EQ(assembler.next(f), CZvServiceFrameAssembler::MALFORMED) << c.what;
  }
}

}  // namespace
