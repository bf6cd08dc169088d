// The monitor mode on the routing core: what it prints for a command, its
// answer and a bounce, a long payload printed whole once, and its filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_protocol.h"
#include "tools/mostsim/sim_monitor.h"
#include "tools/mostsim/sim_network.h"

namespace {

// The only FBlock the fixture registers, owned by client owner; it prints as 22 01.
constexpr uint16_t kOwnedKey = 0x2201;
// No client registers this key, so a command to it bounces back to its sender.
constexpr uint16_t kNobodysKey = 0x3101;
constexpr uint16_t kFktIDs = 0x000;
constexpr uint16_t kVolume = 0x400;
// Small enough that the nine-byte payload below has to be segmented.
constexpr uint32_t kSegmentSize = 4;

// Drops every answer, so the tests see the network only through the monitor's tap.
class SilentOutput : public ISimOutput {
 public:
  void sendProcessMessage(uint32_t, const DSYSMOSTTypes::MessageType&) override {}
  void sendActivate(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendDeactivate(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendConnect(uint32_t, const DSYSMOSTServer::DeviceInfoVector&) override {}
  void sendDisconnect(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) override {}
  void sendCleanUp(uint32_t, DSYSMOSTServer::CleanUpRequest, uint16_t, uint16_t) override {}
  void publishRegistry(const DSYSMOSTTypes::Registry&) override {}
};

// Splits key into its high byte as FBlock ID and its low byte as InstID: 0x2201 gives 0x22 and
// 0x01.
DSYSMOSTTypes::MessageType message(uint16_t key, uint16_t fkt, uint8_t op,
                                   std::vector<uint8_t> payload = {}) {
  DSYSMOSTTypes::MessageType m;
  m.header.fblockID = static_cast<uint8_t>(key >> 8);
  m.header.instID = static_cast<uint8_t>(key);
  m.header.functionID = fkt;
  m.header.opType = op;
  m.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return m;
}

// A network with an FBlock owner (client 1) and a controller (client 2),
// tapped by a monitor that writes into a memory stream.
class SimMonitorTest : public ::testing::Test {
 protected:
  // The tap is set last, so the two client registrations and the owner's device registration print
  // nothing.
  SimMonitorTest() : net(config(), output) {
    stream = open_memstream(&buffer, &size);
    monitor = std::make_unique<CZvSimMonitor>(stream);
    owner = net.addClient("owner");
    controller = net.addClient("controller");
    net.registerDevices(owner, {kOwnedKey});
    net.setTap(monitor.get());
  }
  // fclose comes first: it flushes the stream and leaves the buffer to be freed.
  ~SimMonitorTest() override {
    std::fclose(stream);
    std::free(buffer);
  }
  static SZvSimConfig config() {
    SZvSimConfig c;
    c.segmentSize = kSegmentSize;
    return c;
  }
  // fflush brings buffer and size up to date with everything written so far.
  std::string printed() {
    std::fflush(stream);
    return std::string(buffer, size);
  }
  // A Get from the controller, then the owner's Status with the one byte 0x12, routed back by
  // giving the controller's ID as its routing address.
  void askAndAnswer(uint16_t fkt) {
    net.processMessage(controller, message(kOwnedKey, fkt, ZvMOSTTypes::OPTYPE_GET));
    DSYSMOSTTypes::MessageType answer = message(kOwnedKey, fkt, ZvMOSTTypes::OPTYPE_STATUS, {0x12});
    answer.header.routingAddress = controller;
    net.processMessage(owner, answer);
  }

  SilentOutput output;
  CZvSimNetwork net;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = nullptr;
  std::unique_ptr<CZvSimMonitor> monitor;
  uint32_t owner = 0;
  uint32_t controller = 0;
};

// Each message prints once as sent and once as received; the bracketed number is the client on
// that side, 2 for the controller and 1 for the owner.
TEST_F(SimMonitorTest, PrintsSenderAndReceiverOfCommandAndAnswerAndTheBounce) {
  askAndAnswer(kFktIDs);
  net.processMessage(controller, message(kNobodysKey, kFktIDs, ZvMOSTTypes::OPTYPE_GET));
  // The bounce shows the message as its sender gets it back, with the
  // addresses it gave.
  EXPECT_EQ(printed(),
            "[0100->0100] 22 01 0000 01 0000 [2] [TX]\n"
            "[0100->0100] 22 01 0000 01 0000 [1] [RX]\n"
            "[0100->0100] 22 01 0000 0C 0001 [1] [TX]\n"
            "       Data: 12\n"
            "[0100->0100] 22 01 0000 0C 0001 [2] [RX]\n"
            "       Data: 12\n"
            "[0100->0100] 31 01 0000 01 0000 [2] [TX]\n"
            "[0000->0000] 31 01 0000 01 0000 [2] [TX FAILED TI 7]\n");
}

// Nine bytes against a segment size of 4, yet each side prints one line with all nine bytes, not
// one per segment.
TEST_F(SimMonitorTest, SegmentedPayloadIsPrintedWholeOncePerReceiver) {
  const std::vector<uint8_t> longPayload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_GT(longPayload.size(), kSegmentSize);
  net.processMessage(controller, message(kOwnedKey, kVolume, ZvMOSTTypes::OPTYPE_GET, longPayload));
  EXPECT_EQ(printed(),
            "[0100->0100] 22 01 0400 01 0009 [2] [TX]\n"
            "       Data: 01 02 03 04 05 06 07 08 09\n"
            "[0100->0100] 22 01 0400 01 0009 [1] [RX]\n"
            "       Data: 01 02 03 04 05 06 07 08 09\n");
}

TEST_F(SimMonitorTest, FiltersByFBlockAndFunction) {
  struct SCase {
    const char* name;
    std::vector<uint8_t> fblockIDs;
    std::vector<uint16_t> functionIDs;
    bool showsFktIDs;
    bool showsVolume;
    bool showsBounce;
  };
  // The cases show how filters combine: several FBlock IDs widen the match, while an FBlock and a
  // function filter must both match. For FBlocks 0x22 or 0x31 with function 0x000, FktIDs (0x22,
  // 0x000) and the bounce (0x31, 0x000) print and Volume (0x400) does not.
  const SCase cases[] = {
      {"no filter", {}, {}, true, true, true},
      {"FBlock 0x22", {0x22}, {}, true, true, false},
      {"FBlock 0x31", {0x31}, {}, false, false, true},
      {"function 0x400", {}, {kVolume}, false, true, false},
      {"FBlock 0x22 and function 0x000", {0x22}, {kFktIDs}, true, false, false},
      {"FBlocks 0x22 or 0x31, function 0x000", {0x22, 0x31}, {kFktIDs}, true, false, true},
  };
  // Each case gets its own stream and monitor, swapped in as the tap in place of the fixture's.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    CZvSimMonitor filtered(out);
    for (uint8_t id : c.fblockIDs) filtered.addFBlockID(id);
    for (uint16_t id : c.functionIDs) filtered.addFunctionID(id);
    net.setTap(&filtered);
    askAndAnswer(kFktIDs);
    askAndAnswer(kVolume);
    net.processMessage(controller, message(kNobodysKey, kFktIDs, ZvMOSTTypes::OPTYPE_GET));
    // The tap is cleared before filtered goes out of scope at the end of the iteration, and the
    // stream is closed before its text is read.
    net.setTap(nullptr);
    std::fclose(out);
    const std::string printedText(text, length);
    std::free(text);
    EXPECT_EQ(printedText.find("22 01 0000") != std::string::npos, c.showsFktIDs) << printedText;
    EXPECT_EQ(printedText.find("22 01 0400") != std::string::npos, c.showsVolume) << printedText;
    EXPECT_EQ(printedText.find("31 01") != std::string::npos, c.showsBounce) << printedText;
  }
}

}  // namespace
