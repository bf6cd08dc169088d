// A device with properties on a client whose outgoing messages stay here,
// and helpers that feed it commands and read what it sent.
#ifndef FBKIT_FBLOCK_TESTS_PROPERTY_TEST_SUPPORT_H
#define FBKIT_FBLOCK_TESTS_PROPERTY_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "platform/basalt/zv_event_loop.h"

using Bytes = std::vector<uint8_t>;

struct SSent {
  uint16_t target;
  uint16_t fktID;
  uint8_t opType;
  Bytes payload;
  uint32_t returnAddress;
};

class CPropertyBench {
 public:
  static constexpr uint8_t kFBlock = 0x22;
  static constexpr uint8_t kInst = 0x01;

  CPropertyBench() : adapter(&client), observer(adapter) {
    // Device IDs of 0x0100 and below are external: answers carry this
    // client's own ID as return address.
    client.clientID = 9;
    device = new CZvDeviceBase(kFBlock, kInst, nullptr, &client, true);
    client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  }

  // One command from sender (device ID) through the admin, as the client
  // hands it over; the messages sent in answer are returned.
  std::vector<SSent> command(uint16_t fktID, uint8_t opType, const Bytes& payload = {},
                             uint16_t sender = 0x0101, int32_t ti = 0, uint16_t senderClient = 7) {
    client.sent.clear();
    CZvMOSTMessageData m =
        makeCommand(sender, kFBlock, kInst, fktID, opType, payload, ti, senderClient);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    return takeSent();
  }
  // What was sent since the last look.
  std::vector<SSent> takeSent() {
    std::vector<SSent> out;
    for (const auto& msg : client.sent) {
      out.push_back({msg.header.targetAddress, msg.header.functionID, msg.header.opType,
                     Bytes(msg.data.getData(), msg.data.getData() + msg.data.getSize()),
                     msg.header.routingAddress});
    }
    client.sent.clear();
    return out;
  }
  // Events delivered to the observer since the last look.
  std::vector<CZvDeviceInfoData> takeEvents() {
    CZvEventLoop::current().runUntilIdle();
    std::vector<CZvDeviceInfoData> out;
    out.swap(observer.events);
    return out;
  }
  static uint32_t routing(uint16_t deviceID, uint16_t clientID = 7) {
    return static_cast<uint32_t>(deviceID) | (static_cast<uint32_t>(clientID) << 16);
  }

  CZvFakeMOSTClientPort client;
  CZvMOSTAdapter adapter;
  RecordingConsumer observer;
  CZvDeviceBase* device;
};

#endif  // FBKIT_FBLOCK_TESTS_PROPERTY_TEST_SUPPORT_H
