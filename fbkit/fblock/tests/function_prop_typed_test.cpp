// The ready-made number, boolean and enumeration properties: the range
// written once guards Set and the first Status, the step is held within the
// range, and update() answers with the Status.
#include <gtest/gtest.h>

#include "fbkit/fblock/function_prop_typed.h"
#include "fbkit/fblock/tests/property_test_support.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

constexpr uint16_t kTemperature = 0x400;
constexpr uint16_t kRequester = 0x0101;

TEST(NumberProperty, AnswersGetFromTheStartAndRefusesSetsOutsideItsRange) {
  CPropertyBench bench;
  // The arguments are the function ID, the initial value 21, the range 16 to 30 and the largest
  // step 3. The test bears this out: Get answers 21, a Set of 15 or 31 is refused, and an
  // Increment of 4 is refused.
  CZvNumberProperty<uint8_t> temperature(kTemperature, 21, 16, 30, 3);
  bench.device->addFunction(&temperature);
  temperature.addObserver(&bench.observer);

  // Get is answered at once with a Status carrying the initial value, before any update() has run.
  std::vector<SSent> sent = bench.command(kTemperature, OPTYPE_GET, {}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_STATUS);
  EXPECT_EQ(sent[0].payload, Bytes{21});

  struct Case {
    const char* what;
    uint8_t op;
    Bytes payload;
  };
  const Case refused[] = {
      {"Set below the range", OPTYPE_SET, {15}},
      {"Set above the range", OPTYPE_SET, {31}},
      {"Increment step 0", OPTYPE_INCREMENT, {0}},
      {"Increment above the largest step", OPTYPE_INCREMENT, {4}},
      {"SetGet, not offered", OPTYPE_SETGET, {20}},
  };
  // Each refused command gets exactly one Error reply and raises no event for the observer.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    sent = bench.command(kTemperature, c.op, c.payload, kRequester);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_ERROR);
    EXPECT_TRUE(bench.takeEvents().empty());
  }

  // An in-range Set is not answered. It raises one event, and only received() holds the new value.
  EXPECT_TRUE(bench.command(kTemperature, OPTYPE_SET, {29}, kRequester).empty());
  ASSERT_EQ(bench.takeEvents().size(), 1u);
  EXPECT_EQ(temperature.received(), 29);
  EXPECT_EQ(temperature.value(), 21) << "the application decides what a Set does";
  // update() writes the value and sends it as Status, so the client's last payload is the 29 just
  // accepted.
  ASSERT_TRUE(temperature.update(temperature.received()));
  ASSERT_FALSE(bench.client.sent.empty());
  EXPECT_EQ(bench.client.lastPayload(), Bytes{29});

  // A step past either end stops at the end.
  bench.command(kTemperature, OPTYPE_INCREMENT, {3}, kRequester);
  // 29 + 3 = 32 is held at the upper end, 30. After update(16), 16 − 2 = 14 is held at the lower
  // end, 16.
  EXPECT_EQ(temperature.stepped(+1), 30);
  ASSERT_TRUE(temperature.update(16));
  bench.command(kTemperature, OPTYPE_DECREMENT, {2}, kRequester);
  EXPECT_EQ(temperature.stepped(-1), 16);
  // 31 is outside 16..30, so update() fails and the value stays 16.
  EXPECT_FALSE(temperature.update(31));
  EXPECT_EQ(temperature.value(), 16);
}

TEST(NumberProperty, SignedRangeAndInitialValueOutsideIt) {
  // The initial −500 lies below −100, so it is held at −100. The largest step is 10.
  CZvNumberProperty<int16_t> offset(0x401, -500, -100, 100, 10);
  EXPECT_EQ(offset.value(), -100) << "the first Status is held within the range";
  CPropertyBench bench;
  bench.device->addFunction(&offset);
  // The step arrives as two bytes, high byte first, to match int16_t: 0x00 0x0A is 10.
  bench.command(0x401, OPTYPE_DECREMENT, {0x00, 0x0A}, kRequester);
  EXPECT_EQ(offset.step(), 10);
  EXPECT_EQ(offset.stepped(-1), -100);
  EXPECT_EQ(offset.stepped(+1), -90);
}

TEST(BoolAndEnumProperty, SetCarriesTheirValues) {
  CPropertyBench bench;
  // A true initial value is sent as the single byte 1 in the Get reply below.
  CZvBoolProperty fan(0x402, true);
  // With 3 given, a Set of 3 is refused while a Set of 2 is accepted.
  CZvEnumProperty mode(0x403, 1, 3);
  bench.device->addFunction(&fan);
  bench.device->addFunction(&mode);

  std::vector<SSent> sent = bench.command(0x402, OPTYPE_GET, {}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes{1});
  EXPECT_TRUE(bench.command(0x402, OPTYPE_SET, {0}, kRequester).empty());
  EXPECT_FALSE(fan.received());
  EXPECT_TRUE(fan.update(fan.received()));
  EXPECT_FALSE(fan.value());

  sent = bench.command(0x403, OPTYPE_SET, {3}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERROR);
  sent = bench.command(0x403, OPTYPE_INCREMENT, {1}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERROR) << "an enumeration does not step";
  EXPECT_TRUE(bench.command(0x403, OPTYPE_SET, {2}, kRequester).empty());
  EXPECT_EQ(mode.received(), 2);
}

}  // namespace
