// Test doubles of the controller side: a consumer that records its events,
// reports as the server would hand them in, and a single property with one
// 8-bit value.
#ifndef FBKIT_CONTROLLER_TESTS_CONTROLLER_TEST_SUPPORT_H
#define FBKIT_CONTROLLER_TESTS_CONTROLLER_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

using Bytes = std::vector<uint8_t>;

// Keeps a copy of each event's data in arrival order. The tests call pumpEvents before reading it,
// because the events reach it through the event loop.
class RecordingLogConsumer : public IZvLogDevInfoConsumer {
 public:
  explicit RecordingLogConsumer(CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter) {}
  void processEvent(const CZvLogDevInfoEvent& event) override { events.push_back(event.getData()); }
  // Keeps only the reason codes, with their order and duplicates, so that a test can compare
  // sequences or count connects and disconnects.
  std::vector<uint32_t> reasons() const {
    std::vector<uint32_t> r;
    for (const auto& e : events) r.push_back(e.reason);
    return r;
  }
  std::vector<CZvLogDevInfoData> events;
};

// Delivers what was posted on this thread.
inline void pumpEvents() { CZvEventLoop::current().runUntilIdle(); }

// Builds a received report: the header's length is the payload size cast to 16 bits, and the
// transmission type is always control. ti defaults to no transmission info; tests pass failure
// codes through it to stand for a failed send.
inline CZvMOSTMessageData makeReport(uint16_t sender, uint8_t fblockID, uint8_t instID,
                                     uint16_t fktID, uint8_t opType, const Bytes& payload = {},
                                     int32_t ti = DSYSMOSTTypes::TRANSMISSION_INFO_NONE) {
  CZvMOSTHeader header(sender, fblockID, instID, fktID, opType,
                       static_cast<uint16_t>(payload.size()));
  return CZvMOSTMessageData(
      header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
      DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, static_cast<DSYSMOSTTypes::eTransmissionInfo>(ti));
}

// Copies the sent payload so that tests can compare it with Bytes literals.
inline Bytes payloadOf(const DSYSMOSTTypes::MessageType& msg) {
  return Bytes(msg.data.getData(), msg.data.getData() + msg.data.getSize());
}

// A notifiable single property with a Status value in 0..100.
class VolumeProperty : public CZvLogFuncPropSingle {
 public:
  static constexpr uint16_t kFktID = 0x400;
  VolumeProperty() : CZvLogFuncPropSingle(CZvLogFuncBaseConfig()) {
    setFunctionID(kFktID);
    // Set, Get, Increment, Status and Error are available; the Error op type is added as a bit
    // shifted by its op type number.
    setAvailableOPTypes(kSetMask | kGetMask | kIncrementMask | kStatusMask |
                        (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    // Status reports are read into status, so tests and handlers can read the last reported value
    // from it.
    mStatusParams.addParameter(&status);
  }
  CZvParaNumber status{uint8_t{0}, uint8_t{0}, uint8_t{100}};
  CZvParaNumber setValue{uint8_t{0}, uint8_t{0}, uint8_t{100}};
};

#endif  // FBKIT_CONTROLLER_TESTS_CONTROLLER_TEST_SUPPORT_H
