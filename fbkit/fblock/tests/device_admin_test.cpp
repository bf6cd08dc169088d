/*
 * Checks that the device admin hands one command to exactly the devices its instance rules pick,
 * in the expected order and with the InstAny and broadcast flags set, and that each device reads
 * the payload from its start. Each table case sets the global MOST configuration, registers
 * recording devices in a fake client's admin, dispatches one Get and compares the shared log. A
 * second test checks that changing a device's instance moves it to the new key but never onto a
 * key another device holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbkit/client/most_config.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/tests/fblock_test_support.h"

namespace {

// The configuration with a chosen InstID 0 handling.
class InstAnyConfig : public CZvMOSTPrjConfig {
 public:
  // Fixes the InstID 0 handling that the admin reads from the global configuration, so one case
  // can pick the highest instance and another instance zero.
  explicit InstAnyConfig(int32_t handling) : mHandling(handling) {}
  int32_t getInstAnyHandling() const override { return mHandling; }

 private:
  int32_t mHandling;
};

struct SDelivery {
  uint16_t key;
  bool instAny;
  bool broadcast;
  uint32_t readPosition;  // where the payload stood when the device got it
};

// A device that records every command it receives and reads it to its end.
class RecordingDevice : public CZvDeviceBase {
 public:
  // The key splits into its two bytes: 0x2203 gives FBlockID 0x22 and InstID 0x03, so the device's
  // own key matches the key it is registered under.
  RecordingDevice(uint16_t key, IZvMOSTClientPort* client, std::vector<SDelivery>& log)
      : CZvDeviceBase(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key), nullptr, client),
        mLog(log) {}
  // The flags are read while the command is being handled; skipping the rest of the payload means
  // a later device in the same dispatch shows position 0 only if the admin gives it the payload
  // from the start again.
  void processMOSTMessage(CZvMOSTMessageData& message) override {
    mLog.push_back({getFBlockKey(), getInstAnyReceived(), getReceivedAsBroadcast(),
                    message.data.getReadPosition()});
    message.data.skip(message.data.getRemaining());
  }

 private:
  std::vector<SDelivery>& mLog;
};

// One row of the rule table: the configuration, the keys present, the command's address and
// transmission info, and the deliveries expected in order.
struct SRuleCase {
  const char* name;
  int32_t instAnyHandling;
  std::vector<uint16_t> devices;
  uint8_t fblockID;
  uint8_t instID;
  int32_t transmissionInfo;
  std::vector<SDelivery> expected;  // readPosition expected 0 for every delivery
};

class InstanceRulesTest : public ::testing::TestWithParam<SRuleCase> {
 protected:
  // The configuration lives on the test's stack, so the global pointer is cleared before it goes
  // out of scope and later tests fall back to the built-in configuration.
  void TearDown() override { ZvSystemConfig::setMOSTConfig(nullptr); }
};

TEST_P(InstanceRulesTest, CommandReachesExactlyTheRuleTargets) {
  const SRuleCase& c = GetParam();
  InstAnyConfig config(c.instAnyHandling);
  ZvSystemConfig::setMOSTConfig(&config);
  CZvFakeMOSTClientPort client;
  std::vector<SDelivery> log;
  // Devices are added in the order listed; several cases expect a different order, so the order
  // checked comes from the admin's rules and not from insertion.
  for (uint16_t key : c.devices) {
    client.getDeviceAdmin().addDevice(key, new RecordingDevice(key, &client, log));
  }
  // Requester 0x0101 sends a Get to function 0x200 with three payload bytes; only the FBlockID,
  // InstID and transmission info vary between cases.
  CZvMOSTMessageData m = makeCommand(0x0101, c.fblockID, c.instID, 0x200, ZvMOSTTypes::OPTYPE_GET,
                                     {1, 2, 3}, c.transmissionInfo);
  client.getDeviceAdmin().dispatchMOSTMessage(m);

  // Asserting the count first keeps the loop below from indexing past the shorter list.
  ASSERT_EQ(log.size(), c.expected.size()) << c.name;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].key, c.expected[i].key) << c.name << " #" << i;
    EXPECT_EQ(log[i].instAny, c.expected[i].instAny) << c.name << " #" << i;
    EXPECT_EQ(log[i].broadcast, c.expected[i].broadcast) << c.name << " #" << i;
    EXPECT_EQ(log[i].readPosition, 0u) << c.name << " #" << i;  // each reads from the start
  }
}

constexpr uint16_t kCatchAll = ZvMOSTTypes::kCatchAllFBlockKey;
// Two instances of FBlock 0x22, one of 0x31, one in the 0xF0 to 0xFE FBlock range and the
// catch-all key; most cases run against this set.
const std::vector<uint16_t> kRing = {0x2201, 0x2203, 0x3102, 0xF101, kCatchAll};
constexpr int32_t kHighest = ZvMOSTTypes::INSTANY_HIGHEST_INSTANCE;
constexpr int32_t kZero = ZvMOSTTypes::INSTANY_INSTANCE_ZERO;
constexpr int32_t kNone = DSYSMOSTTypes::TRANSMISSION_INFO_NONE;
constexpr int32_t kBroadcast = DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST;
using ZvMOSTTypes::kFBlockBroadcast;
using ZvMOSTTypes::kInstAny;
using ZvMOSTTypes::kInstBroadcast;

// In these rows an instance broadcast on one FBlock goes from the highest instance down and ends
// at the catch-all, while FBlock and instance broadcast together start at the catch-all and go up
// by key, leaving out 0xF101. FBlock broadcast with InstID 0 picks the lowest instance of each
// FBlock, so 0x2201 and not 0x2203, and marks it both InstAny and broadcast even with no broadcast
// transmission info.
INSTANTIATE_TEST_SUITE_P(
    Table, InstanceRulesTest,
    ::testing::Values(
        SRuleCase{
            "exact instance", kHighest, kRing, 0x22, 0x03, kNone, {{0x2203, false, false, 0}}},
        SRuleCase{"inst 0 takes the highest instance",
                  kHighest,
                  kRing,
                  0x22,
                  kInstAny,
                  kNone,
                  {{0x2203, true, false, 0}}},
        SRuleCase{"inst 0 with handling 1 takes instance 0",
                  kZero,
                  {0x2200, 0x2201, 0x2203},
                  0x22,
                  kInstAny,
                  kNone,
                  {{0x2200, true, false, 0}}},
        SRuleCase{"inst 0 with handling 1 and no instance 0",
                  kZero,
                  {0x2201, 0x2203},
                  0x22,
                  kInstAny,
                  kNone,
                  {{0x2203, true, false, 0}}},
        SRuleCase{
            "inst 0xFF reaches every instance, then the catch-all",
            kHighest,
            kRing,
            0x22,
            kInstBroadcast,
            kNone,
            {{0x2203, false, false, 0}, {0x2201, false, false, 0}, {kCatchAll, false, false, 0}}},
        SRuleCase{"unknown instance goes to the catch-all",
                  kHighest,
                  kRing,
                  0x22,
                  0x09,
                  kNone,
                  {{kCatchAll, false, false, 0}}},
        SRuleCase{"unknown instance without catch-all reaches no one",
                  kHighest,
                  {0x2201},
                  0x22,
                  0x09,
                  kNone,
                  {}},
        SRuleCase{"broadcast transmission info marks the command",
                  kHighest,
                  kRing,
                  0x31,
                  0x02,
                  kBroadcast,
                  {{0x3102, false, true, 0}}},
        SRuleCase{"FBlock 0xFF inst 0xFF skips 0xF0 to 0xFE",
                  kHighest,
                  kRing,
                  kFBlockBroadcast,
                  kInstBroadcast,
                  kNone,
                  {{kCatchAll, false, false, 0},
                   {0x2201, false, false, 0},
                   {0x2203, false, false, 0},
                   {0x3102, false, false, 0}}},
        // Six FBlock 0xFF devices are reached by the instance rule, then the
        // broadcast FBlock rule names each of them again: still once each.
        SRuleCase{"FBlock 0xFF inst 0xFF reaches many 0xFF devices once",
                  kHighest,
                  {0xFF01, 0xFF02, 0xFF03, 0xFF04, 0xFF05, kCatchAll},
                  kFBlockBroadcast,
                  kInstBroadcast,
                  kNone,
                  {{kCatchAll, false, false, 0},
                   {0xFF05, false, false, 0},
                   {0xFF04, false, false, 0},
                   {0xFF03, false, false, 0},
                   {0xFF02, false, false, 0},
                   {0xFF01, false, false, 0}}},
        SRuleCase{"FBlock 0xFF inst 0 reaches the first instance of each FBlock",
                  kHighest,
                  {0x2201, 0x2203, 0x3102, 0xF101},
                  kFBlockBroadcast,
                  kInstAny,
                  kNone,
                  {{0x2201, true, true, 0}, {0x3102, true, true, 0}}},
        SRuleCase{"FBlock 0xFF with an instance reaches that instance everywhere",
                  kHighest,
                  {0x2201, 0x2203, 0x3101, 0xF101},
                  kFBlockBroadcast,
                  0x01,
                  kNone,
                  {{0x2201, false, true, 0}, {0x3101, false, true, 0}}}),
    [](const ::testing::TestParamInfo<SRuleCase>& info) {
      // Test names may hold only letters, digits and underscores, so the index names each case and
      // the description is printed with each failure instead.
      return "case" + std::to_string(info.index);
    });

TEST(DeviceAdminTest, ChangeFBlockKeyMovesTheDeviceButNeverOntoAnother) {
  CZvFakeMOSTClientPort client;
  std::vector<SDelivery> log;
  CZvDeviceAdmin& admin = client.getDeviceAdmin();
  auto* a = new RecordingDevice(0x2201, &client, log);
  auto* b = new RecordingDevice(0x2203, &client, log);
  ASSERT_TRUE(admin.addDevice(0x2201, a));
  ASSERT_TRUE(admin.addDevice(0x2203, b));
  EXPECT_FALSE(admin.addDevice(0x2203, a));  // key taken
  // The key given is the current one and the byte is the new InstID: 0x2201 with 0x05 becomes
  // 0x2205, keeping FBlock 0x22, and the device's own InstID follows.
  EXPECT_TRUE(admin.changeFBlockKey(0x2201, 0x05));
  EXPECT_EQ(admin.getDevice(0x2205), a);
  EXPECT_EQ(a->getInstID(), 0x05);
  // The old key is left empty rather than kept as a second entry for the same device.
  EXPECT_EQ(admin.getDevice(0x2201), nullptr);
  EXPECT_FALSE(admin.changeFBlockKey(0x2205, 0x03));  // would replace b
  EXPECT_EQ(admin.getDevice(0x2203), b);
  EXPECT_FALSE(admin.changeFBlockKey(0x4401, 0x02));  // no such device
}

}  // namespace
