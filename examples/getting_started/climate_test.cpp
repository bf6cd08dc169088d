// How an application tests its FBlock without a MOST server: the fake
// client port (zvunit::fbkit_testing) takes the device, commands are
// dispatched through its device admin, and what the FBlock sends is kept in
// port.sent. Here: the guide's Temperature answers Get from the start,
// refuses a Set out of range with an Error, and its handler's answer to a
// Set in range is the Status.
#include <gtest/gtest.h>

#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/fbkit.h"

namespace {

using namespace ZvMOSTTypes;

class CTemperatureHandler : public CZvFunctionHandler {
 public:
  CTemperatureHandler(CZvNumberProperty<uint8_t>& t, CZvMOSTAdapter& a)
      : CZvFunctionHandler(t, a), mT(t) {}
  void onSet(const CZvDeviceInfoEvent&) override { mT.update(mT.received()); }

 private:
  CZvNumberProperty<uint8_t>& mT;
};

// One command from device 0x0101 to FBlock 0x71.01; the answers sent.
std::vector<DSYSMOSTTypes::MessageType> command(CZvFakeMOSTClientPort& port, uint8_t opType,
                                                std::vector<uint8_t> payload) {
  port.clearSent();
  CZvMOSTHeader header(0x0101, 0x71, 0x01, 0x400, opType, static_cast<uint16_t>(payload.size()));
  CZvMOSTMessageData message(
      header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
      DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  message.routingAddress = 0x0101;
  port.getDeviceAdmin().dispatchMOSTMessage(message);
  CZvEventLoop::current().runUntilIdle();  // events reach the handler through the loop
  return port.sent;
}

TEST(ClimateFBlock, TemperatureAnswersGetRefusesOutOfRangeAndTakesASet) {
  CZvFakeMOSTClientPort port;
  CZvMOSTAdapter adapter(&port);
  CZvNumberProperty<uint8_t> temperature(0x400, 21, 16, 30);
  CTemperatureHandler handler(temperature, adapter);
  auto* device = new CZvDeviceBase(0x71, 0x01, nullptr, &port);  // the port's admin owns it
  device->addFunction(&temperature);
  port.getDeviceAdmin().addDevice(device->getFBlockKey(), device);

  auto sent = command(port, OPTYPE_GET, {});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.opType, OPTYPE_STATUS);
  EXPECT_EQ(port.lastPayload(), std::vector<uint8_t>{21});

  sent = command(port, OPTYPE_SET, {31});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.opType, OPTYPE_ERROR);

  sent = command(port, OPTYPE_SET, {26});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.opType, OPTYPE_STATUS);
  EXPECT_EQ(port.lastPayload(), std::vector<uint8_t>{26});
}

}  // namespace
