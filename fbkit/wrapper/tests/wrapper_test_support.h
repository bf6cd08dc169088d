// A device wrapper paired with its logical device on a fake client port:
// the remote FBlock 0x2201 lives on node 0x0200 and offers, among others,
// function 0x300, which the wrapper 0x5001 implements itself. Commands come
// from requesters on other nodes; what the pair sends is in port.sent.
#ifndef FBKIT_WRAPPER_TESTS_WRAPPER_TEST_SUPPORT_H
#define FBKIT_WRAPPER_TESTS_WRAPPER_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "fbkit/wrapper/device_wrapper.h"
#include "fbkit/wrapper/log_dev_wrapper.h"

using Bytes = std::vector<uint8_t>;

namespace wrapper_test {

constexpr uint8_t kWrapperFBlock = 0x50;
constexpr uint8_t kWrapperInst = 0x01;
constexpr uint8_t kRemoteFBlock = 0x22;
constexpr uint8_t kRemoteInst = 0x01;
constexpr uint16_t kOwnNode = 0x0100;
constexpr uint16_t kRemoteNode = 0x0200;
constexpr uint16_t kRequesterA = 0x0300;
constexpr uint16_t kRequesterB = 0x0301;
constexpr uint16_t kRequesterClient = 7;  // the client part makeCommand gives
constexpr uint16_t kLocal = 0x300;        // implemented here and offered remotely
constexpr uint16_t kVolume = 0x400;       // wrapped property
constexpr uint16_t kSeek = 0x420;         // wrapped method
constexpr uint16_t kUnknown = 0x7FF;      // neither here nor there

inline uint32_t routingOf(uint16_t node) {
  return ZvMOSTTypes::createRoutingAddress(node, kRequesterClient);
}

inline Bytes bytesOf(const DSYSMOSTTypes::MessageType& msg) {
  return Bytes(msg.data.getData(), msg.data.getData() + msg.data.getSize());
}

inline CZvByteStream streamOf(const Bytes& b) {
  return CZvByteStream(b.data(), static_cast<uint32_t>(b.size()));
}

// A report of the remote FBlock as the logical-device admin hands it over.
inline CZvMOSTMessageData remoteReport(uint16_t fktID, uint8_t opType, Bytes payload = {},
                                       int32_t ti = DSYSMOSTTypes::TRANSMISSION_INFO_NONE) {
  return makeCommand(kRemoteNode, kRemoteFBlock, kRemoteInst, fktID, opType, std::move(payload), ti,
                     kRequesterClient);
}

class WrapperPair {
 public:
  WrapperPair() {
    port.ownDeviceID = kOwnNode;
    device = std::make_unique<CZvDeviceWrapper>(kWrapperFBlock, kWrapperInst, nullptr, &port);
    logDev = std::make_unique<CZvLogDevWrapper>(kRemoteFBlock, kRemoteInst, nullptr, &port);
    device->addFunction(&local);
  }

  void pair() {
    device->setLogDev(logDev.get());
    logDev->setDevice(device.get());
  }
  // Paired, connected, active, and told the remote FBlock's functions.
  void connect() {
    pair();
    logDev->connected(kRemoteNode);
    device->activate();
    CZvMOSTMessageData fktIDs = remoteReport(
        ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_STATUS,
        ZvFktIDs::encode({ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::FKTID_NOTIFICATIONCHECK,
                          kLocal, kVolume, kSeek}));
    logDev->processMOSTMessage(fktIDs);
    port.clearSent();
  }

  void command(uint16_t from, uint16_t fktID, uint8_t opType, Bytes payload = {}) {
    CZvMOSTMessageData m =
        makeCommand(from, kWrapperFBlock, kWrapperInst, fktID, opType, std::move(payload));
    device->processMOSTMessage(m);
  }
  void report(uint16_t fktID, uint8_t opType, Bytes payload = {}) {
    CZvMOSTMessageData m = remoteReport(fktID, opType, std::move(payload));
    logDev->processMOSTMessage(m);
  }

  // The messages sent to one node, in order.
  std::vector<DSYSMOSTTypes::MessageType> sentTo(uint16_t node) const {
    std::vector<DSYSMOSTTypes::MessageType> out;
    for (const auto& m : port.sent) {
      if (m.header.targetAddress == node) out.push_back(m);
    }
    return out;
  }

  CZvFakeMOSTClientPort port;
  RecordingFunction local{kLocal, true};
  std::unique_ptr<CZvDeviceWrapper> device;
  std::unique_ptr<CZvLogDevWrapper> logDev;
};

}  // namespace wrapper_test

#endif  // FBKIT_WRAPPER_TESTS_WRAPPER_TEST_SUPPORT_H
