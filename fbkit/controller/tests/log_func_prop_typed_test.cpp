// The ready-made controller-side shadows: commands carry the value in the
// range written once (nothing is sent for a value outside it), and a Status
// outside the range leaves the last value.
#include <gtest/gtest.h>

#include <functional>

#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_prop_typed.h"
#include "fbkit/controller/tests/controller_test_support.h"

namespace {

using namespace ZvMOSTTypes;
// Node address the devices are connected to; every Status in these tests is dispatched as if it
// came from this address.
constexpr uint16_t kRemote = 0x0200;

class TypedShadowTest : public ::testing::Test {
 protected:
  // Both functions are added before the device is registered under key 0x7101 and connected to
  // kRemote; sent is cleared last so each test counts only the commands it issues itself.
  TypedShadowTest() : dev(0x71, 0x01, nullptr, &client) {
    client.responseMOSTClient(5, 0x0100);
    dev.addFunction(&temperature);
    dev.addFunction(&fan);
    client.getLogDevAdmin().addLogDev(0x7101, &dev);
    client.informationConnect({{kRemote, 0x7101}});
    client.sent.clear();
  }
  // Builds a Status from kRemote for FBlock 0x71 instance 0x01, dispatches it through the admin
  // and pumps events so the shadow has taken the value before the test checks it.
  void status(uint16_t fktID, const Bytes& payload) {
    CZvMOSTMessageData m = makeReport(kRemote, 0x71, 0x01, fktID, OPTYPE_STATUS, payload);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }

  CZvCapturingMOSTClient client;
  // Accepts -40 to 85 inclusive, so set(86) and a Status of 86 are both outside the range.
  CZvLogNumberProperty<int16_t> temperature{0x400, -40, 85};
  CZvLogBoolProperty fan{0x401};
  CZvLogDevBase dev;
};

TEST_F(TypedShadowTest, CommandsCarryTheirValueWithinTheRange) {
  struct Case {
    const char* what;
    std::function<bool()> send;
    bool sent;
    uint8_t opType;
    Bytes payload;
  };
  // Numbers go out as two big-endian bytes: -12 is 0xFFF4, so Set sends {0xFF, 0xF4}. step(+1, 5)
  // sends Increment with 5, and step(-1) without a size sends Decrement with 1.
  const Case cases[] = {
      {"Set -12", [&] { return temperature.set(-12); }, true, OPTYPE_SET, {0xFF, 0xF4}},
      {"Set above the range", [&] { return temperature.set(86); }, false, 0, {}},
      {"Increment by 5",
       [&] { return temperature.step(+1, 5); },
       true,
       OPTYPE_INCREMENT,
       {0x00, 0x05}},
      {"Decrement by 1",
       [&] { return temperature.step(-1); },
       true,
       OPTYPE_DECREMENT,
       {0x00, 0x01}},
      {"Get", [&] { return temperature.get(); }, true, OPTYPE_GET, {}},
      {"fan on", [&] { return fan.set(true); }, true, OPTYPE_SET, {0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.sent.clear();
    // The return value must agree with whether a message really left.
    EXPECT_EQ(c.send(), c.sent);
    // ASSERT rather than EXPECT, so sent[0] is never read when nothing was sent.
    ASSERT_EQ(client.sent.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    EXPECT_EQ(client.sent[0].header.opType, c.opType);
    EXPECT_EQ(payloadOf(client.sent[0]), c.payload);
  }
}

TEST_F(TypedShadowTest, StatusOutsideTheRangeKeepsTheLastValue) {
  EXPECT_FALSE(temperature.hasValue());
  status(0x400, {0xFF, 0xE2});  // -30
  EXPECT_TRUE(temperature.hasValue());
  EXPECT_EQ(temperature.value(), -30);
  // 86 is one above the maximum 85, so the shadow keeps -30 and reports no new value.
  status(0x400, {0x00, 0x56});  // 86
  EXPECT_EQ(temperature.value(), -30);
  // A single byte 0x01 becomes true for the bool shadow.
  status(0x401, {0x01});
  EXPECT_TRUE(fan.value());
}

}  // namespace
