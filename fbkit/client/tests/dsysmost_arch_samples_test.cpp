// The DSYSMOSTServer frames and trace records that the 32-bit ARM build
// wrote (armhf_data/) read back here to the same messages, and this build
// writes the same bytes: a client and a server built for different machines
// understand each other, and trace files decode wherever they are read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbkit/client/tests/dsysmost_arch_samples.h"
#include "qrvscope/multicore_record.h"

namespace {

using zv_test::SArchSample;

// A missing or unreadable file gives an empty vector, which both tests then fail on.
std::vector<uint8_t> readKept(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ZV_ARMHF_DATA_DIR is a macro that the compile must define as the folder of the kept files.
const std::string kKept = ZV_ARMHF_DATA_DIR;

TEST(DSYSMOSTArchSamples, ArmhfFramesDecodeToTheSamplesAndEncodeAlike) {
  const std::vector<uint8_t> kept = readKept(kKept + "/frames.bin");
  ASSERT_FALSE(kept.empty());
  const std::vector<SArchSample> samples = zv_test::archSamples();

  std::vector<uint8_t> here;
  // This build's encoding must equal the kept bytes exactly, so frame layout, padding and byte
  // order agree across the two machines.
  for (const SArchSample& s : samples) ZvEncodeServiceFrame(s.frame, here);
  EXPECT_EQ(here, kept);

  CZvServiceFrameAssembler frames;
  // The whole file goes in at once. next() must then yield one ready frame per sample, in the
  // order they were written.
  frames.append(kept.data(), static_cast<uint32_t>(kept.size()));
  for (const SArchSample& s : samples) {
    SZvServiceFrame frame;
    ASSERT_EQ(CZvServiceFrameAssembler::FRAME_READY, frames.next(frame));
    EXPECT_EQ(s.frame.kind, frame.kind);
    EXPECT_EQ(s.frame.sequence, frame.sequence);
    CZvQRVIStream body(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    if (s.fromClient) {
      CDSYSMOSTServerRequest r;
      // updateID selects which message the body is parsed as. It is printed in hex on failure so
      // the failing message can be identified.
      EXPECT_TRUE(r.readQRV(frame.updateID, body)) << std::hex << frame.updateID;
      EXPECT_TRUE(r == s.request) << std::hex << frame.updateID;
    } else {
      CDSYSMOSTServerResponse r;
      EXPECT_TRUE(r.readQRV(frame.updateID, body)) << std::hex << frame.updateID;
      EXPECT_TRUE(r == s.response) << std::hex << frame.updateID;
    }
  }
  // No bytes may remain, so the file holds exactly the samples' frames and nothing after them.
  EXPECT_EQ(0u, frames.buffered());
}

// Offsets of the records in a trace file; empty when one does not decode.
std::vector<size_t> recordStarts(const std::vector<uint8_t>& file) {
  std::vector<size_t> starts;
  size_t at = 0;
  // Advances by the byte count decode reports for each record. One undecodable record discards all
  // offsets, which then shows up as a count mismatch against the samples.
  while (at < file.size()) {
    ZvMulticoreRecord::SRecord record;
    size_t used = 0;
    if (ZvMulticoreRecord::decode(file.data() + at, file.size() - at, record, &used, nullptr) !=
        ZvMulticoreRecord::Result::RECORD) {
      return {};
    }
    starts.push_back(at);
    at += used;
  }
  return starts;
}

// Clears what differs between any two runs: process and thread id, console
// number and time of the open.
void clearRunFields(std::vector<uint8_t>& file, const std::vector<size_t>& starts) {
  using namespace ZvMulticoreRecord;
  for (size_t start : starts) {
    for (size_t field : {OFFSET_PROCESS, OFFSET_THREAD, OFFSET_CONSOLE, OFFSET_TIME}) {
      // Zeroes four bytes at each of these offsets within every record.
      for (size_t i = 0; i < 4; ++i) file[start + field + i] = 0;
    }
  }
}

TEST(DSYSMOSTArchSamples, ArmhfTraceRecordsDecodeAndMatchThisBuildsRecords) {
  std::vector<uint8_t> kept = readKept(kKept + "/navi/M");
  const std::vector<size_t> keptStarts = recordStarts(kept);
  const std::vector<SArchSample> samples = zv_test::archSamples();
  // The samples are not empty, so an equal count also proves every kept record decoded.
  ASSERT_EQ(samples.size(), keptStarts.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    ZvMulticoreRecord::SRecord record;
    ASSERT_EQ(ZvMulticoreRecord::Result::RECORD,
              ZvMulticoreRecord::decode(kept.data() + keptStarts[i], kept.size() - keptStarts[i],
                                        record, nullptr, nullptr));
    EXPECT_EQ("MOSTSubSystem.DSYSMOSTServer", record.name);
    EXPECT_EQ(samples[i].frame.kind, record.first);
    EXPECT_EQ(samples[i].frame.sequence, record.second);
    // Requests were passed to the tap as outgoing and responses as incoming. Only those two flag
    // bits are compared.
    EXPECT_EQ(
        samples[i].fromClient ? ZvMulticoreRecord::FLAG_OUTGOING : ZvMulticoreRecord::FLAG_INCOMING,
        record.flags & (ZvMulticoreRecord::FLAG_OUTGOING | ZvMulticoreRecord::FLAG_INCOMING));
    EXPECT_EQ(samples[i].frame.body,
              std::vector<uint8_t>(record.payload, record.payload + record.payloadSize));
  }

  std::string pattern = ::testing::TempDir() + "archsamplesXXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
  ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
  ASSERT_TRUE(zv_test::writeArchSamples(pattern));
  std::vector<uint8_t> here = readKept(pattern + "/navi/M");
  // The folder is removed before the assertions below, so it is deleted even when they fail.
  std::system(("rm -rf '" + pattern + "'").c_str());
  const std::vector<size_t> hereStarts = recordStarts(here);
  // Equal offsets mean every record has the same length in both builds. Only then can the two
  // files be compared record for record.
  ASSERT_EQ(keptStarts, hereStarts);
  // Only the per-run fields are cleared, so every other byte must match exactly.
  clearRunFields(kept, keptStarts);
  clearRunFields(here, hereStarts);
  EXPECT_EQ(kept, here);
}

}  // namespace
