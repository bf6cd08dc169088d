// The FktIDs payload: what a list of boundaries names, and the way back
// from the encoder.
#include "fbkit/client/fkt_ids_codec.h"

#include <gtest/gtest.h>

#include "fbkit/client/most_protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Ids = std::vector<uint16_t>;

Ids range(uint16_t from, uint16_t to) {  // from .. to - 1
  Ids ids;
  for (uint32_t id = from; id < to; ++id) ids.push_back(static_cast<uint16_t>(id));
  return ids;
}

TEST(FktIDsCodecTest, DecodeReadsTheBoundaryList) {
  const struct {
    const char* what;
    Bytes payload;
    Ids ids;
  } kCases[] = {
      // 0x001, 0x002, 0x005..0x007: boundaries 0x003, 0x005, 0x008; the odd
      // last one travels in two bytes.
      {"ranges", {0x00, 0x30, 0x05, 0x00, 0x80}, {0x000, 0x001, 0x002, 0x005, 0x006, 0x007}},
      {"nothing but 0x000", {0x00, 0x10}, {0x000}},
      {"empty", {}, {}},
      // A present range that no later boundary closes names nothing.
      {"unclosed last range", {0x00, 0x50, 0x10}, range(0x000, 0x005)},
      {"a lone byte is a boundary with its low bits 0", {0x01}, range(0x000, 0x010)},
      {"boundary going back", {0x00, 0x30, 0x05, 0x00, 0x30, 0x06}, {0x000, 0x001, 0x002}},
      {"present range before its start", {0x00, 0x30, 0x02, 0x00, 0x40}, {0x000, 0x001, 0x002}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ZvFktIDs::decode(c.payload.data(), static_cast<uint32_t>(c.payload.size())), c.ids)
        << c.what;
  }
  EXPECT_EQ(ZvFktIDs::decode(nullptr, 3), Ids{});
  // A long hostile list of ranges that start over stays within the 4096
  // function IDs there are.
  Bytes hostile;
  for (int i = 0; i < 1000; ++i) hostile.insert(hostile.end(), {0xFF, 0xF0, 0x00});
  EXPECT_LE(ZvFktIDs::decode(hostile.data(), static_cast<uint32_t>(hostile.size())).size(),
            size_t{ZvMOSTTypes::kLastFktID} + 1);
}

TEST(FktIDsCodecTest, WhatTheEncoderWritesDecodesToTheSameFunctions) {
  const Ids kLists[] = {
      {}, {0x001, 0x002}, {0x005}, {0x001, 0x002, 0x010, 0x200, 0x201, 0x202, 0xEFF}};
  for (const Ids& ids : kLists) {
    Ids expected{ZvMOSTTypes::FKTID_FKTIDS};
    expected.insert(expected.end(), ids.begin(), ids.end());
    const Bytes payload = ZvFktIDs::encode(ids);
    EXPECT_EQ(ZvFktIDs::decode(payload.data(), static_cast<uint32_t>(payload.size())), expected)
        << ids.size();
  }
}

}  // namespace
