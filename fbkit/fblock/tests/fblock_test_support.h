// Test doubles of the FBlock side: a function that records what the device
// hands it, a consumer that records its events, and commands as the client
// hands them over. The client side is faked by CZvFakeMOSTClientPort.
#ifndef FBKIT_FBLOCK_TESTS_FBLOCK_TEST_SUPPORT_H
#define FBKIT_FBLOCK_TESTS_FBLOCK_TEST_SUPPORT_H

#include <set>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/function_base.h"
#include "platform/basalt/zv_event_loop.h"

// Provides the test doubles the FBlock tests share. RecordingFunction stores the OpTypes, routings
// and notification controls the device hands it, and counts each reset, timer reset, listener
// clear, netOff and automatic status call. Its isNotifiable comes from the constructor, and
// isInNotificationMatrix answers from a set that the test fills. RecordingConsumer appends each
// device-info event it receives. makeCommand builds a control message as the client delivers it,
// with the sender in the low 16 bits of the routing address and the sender's client ID above them.
class RecordingFunction : public CZvFunctionBase {
 public:
  RecordingFunction(uint16_t id, bool notifiable) : CZvFunctionBase(id), mNotifiable(notifiable) {}
  bool send(uint8_t) override { return true; }
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routing) override {
    commands.push_back(ZvMOSTMessageView::opType(message));
    lastRouting = routing;
    // The device's blocking flag is read during the call, so a test can tell the device's state
    // while it handed the message over. A function with no device keeps the previous value.
    if (getDevice() != nullptr) errorAnswersBlockedAtRead = getDevice()->areErrorAnswersBlocked();
    return true;
  }
  bool readNotification(uint8_t control, uint32_t routing) override {
    notifications.push_back({control, routing});
    return true;
  }
  bool isNotifiable() const override { return mNotifiable; }
  bool isInNotificationMatrix(uint16_t deviceID) const override {
    return matrix.count(deviceID) != 0;
  }
  void resetProtocols() override {}
  void reset() override { ++resets; }
  void resetTimers() override { ++timerResets; }
  void clearListeners() override { ++listenerClears; }
  void netOff(int32_t, uint16_t, uint16_t) override { ++netOffs; }
  void sendAutoStatusToImplicit() override { ++autoStatusSends; }
  // What readFromMessage saw of the device when it was called.
  bool errorAnswersBlockedAtRead = false;

  struct SNotification {
    uint8_t control;
    uint32_t routing;
  };
  std::vector<uint8_t> commands;
  std::vector<SNotification> notifications;
  // Device IDs for which isInNotificationMatrix answers true; the set stays empty unless a test
  // inserts into it.
  std::set<uint16_t> matrix;
  uint32_t lastRouting = 0;
  int resets = 0;
  int timerResets = 0;
  int listenerClears = 0;
  int netOffs = 0;
  int autoStatusSends = 0;

 private:
  bool mNotifiable;
};

class RecordingConsumer : public IZvDeviceInfoConsumer {
 public:
  explicit RecordingConsumer(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvDeviceInfoData> events;
};

inline CZvMOSTMessageData makeCommand(uint16_t sender, uint8_t fblockID, uint8_t instID,
                                      uint16_t fktID, uint8_t opType,
                                      std::vector<uint8_t> payload = {},
                                      int32_t ti = DSYSMOSTTypes::TRANSMISSION_INFO_NONE,
                                      uint16_t senderClient = 7) {
  // The header's length field is the payload size cast to 16 bits.
  CZvMOSTHeader header(sender, fblockID, instID, fktID, opType,
                       static_cast<uint16_t>(payload.size()));
  CZvMOSTMessageData m(header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
                       DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                       static_cast<DSYSMOSTTypes::eTransmissionInfo>(ti));
  // For sender 0x0101 and the default client 7 this gives 0x00070101.
  m.routingAddress = static_cast<uint32_t>(sender) | (static_cast<uint32_t>(senderClient) << 16);
  return m;
}

#endif  // FBKIT_FBLOCK_TESTS_FBLOCK_TEST_SUPPORT_H
