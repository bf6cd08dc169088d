// A DSYSMOSTServer implementation for tests: it records the requests and
// answers each with a response, information or attribute update that carries
// the request's values back, so a client can check what arrived. It keeps
// the first kKeptCalls requests and counts all of them, so that a test that
// floods it does not make it grow without bound.
#ifndef FBKIT_CLIENT_TESTS_DSYSMOST_ECHO_SERVER_H
#define FBKIT_CLIENT_TESTS_DSYSMOST_ECHO_SERVER_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "fbkit/client/dsysmost_stub.h"

namespace zv_test {

// Each override first records a text form of the request and then answers through the stub.
// Registrations answer with responseMOSTClient or responseMOSTSubnet. Device and message requests
// answer with the matching information call. Unregistrations and the notification proxy answer by
// setting the ExtDeviceID attribute. A few inputs answer with error() instead.
class EchoServer : public CDSYSMOSTServerStub {
 public:
  // Registrations are answered at once unless autoAnswer is false.
  explicit EchoServer(const CZvString& role, bool autoAnswer = true)
      : CDSYSMOSTServerStub(role), mAutoAnswer(autoAnswer) {}

  // Caps the length of calls only; callCount() keeps counting past it, so a flood test compares
  // callCount() with the number of frames sent rather than calls.size().
  static constexpr size_t kKeptCalls = 64;

  // The first kKeptCalls requests, in the order they came.
  std::vector<std::string> calls;
  // Handed out by each answered client registration and then incremented, so two auto-answered
  // registrations get 7 and then 8; a registration left unanswered with autoAnswer false uses up
  // no ID.
  uint32_t nextClientID = 7;

  // Every request so far, kept or not.
  size_t callCount() const { return mCallCount; }

  void registerMOSTClient() override {
    record("registerMOSTClient");
    // The second argument is a fixed value that a test can match literally.
    if (mAutoAnswer) responseMOSTClient(nextClientID++, 0x0100);
  }
  void unregisterMOSTClient(uint32_t session) override {
    record("unregisterMOSTClient " + std::to_string(session));
    // An unregistration has no response of its own, so the echo is ExtDeviceID set to 0xE000 OR
    // the request's ID, which tells a test which unregistration arrived; the session value is only
    // recorded.
    setExtDeviceID(0xE000 | DSYSMOSTServer::unregisterMOSTClientId);
  }
  void registerMOSTClientExt(const CZvString& name) override {
    record(std::string("registerMOSTClientExt ") + name.c_str());
    if (mAutoAnswer) responseMOSTClient(nextClientID++, 0x0100);
  }
  void unregisterMOSTClientExt(uint32_t session) override {
    record("unregisterMOSTClientExt " + std::to_string(session));
    setExtDeviceID(0xE000 | DSYSMOSTServer::unregisterMOSTClientExtId);
  }
  void registerMOSTSubnet(uint16_t subnetID) override {
    record("registerMOSTSubnet " + std::to_string(subnetID));
    // The session handed back is 0x10000 plus the subnet ID, so subnet 3 answers 0x10003 and can't
    // be mistaken for the raw subnet ID.
    if (mAutoAnswer) responseMOSTSubnet(0x10000u + subnetID);
  }
  void unregisterMOSTSubnet(uint32_t session) override {
    record("unregisterMOSTSubnet " + std::to_string(session));
    setExtDeviceID(0xE000 | DSYSMOSTServer::unregisterMOSTSubnetId);
  }
  void requestRegisterDevices(uint32_t, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    record("requestRegisterDevices");
    informationActivate(keys);
  }
  void requestUnregisterDevices(uint32_t, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    record("requestUnregisterDevices");
    informationDeactivate(keys);
  }
  void requestRegisterDevCtrls(uint32_t, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    record("requestRegisterDevCtrls");
    DSYSMOSTServer::DeviceInfoVector devices;
    // Each key is paired with the fixed first field 0x0101, so key 0x4001 comes back as {0x0101,
    // 0x4001}.
    for (uint16_t key : keys) devices.push_back({0x0101, key});
    informationConnect(devices);
  }
  void requestUnregisterDevCtrls(uint32_t, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    record("requestUnregisterDevCtrls");
    informationDisconnect(keys);
  }
  void requestRegisterExtDevices(uint32_t,
                                 const DSYSMOSTTypes::FBlockKeyStringVector& devices) override {
    record("requestRegisterExtDevices");
    DSYSMOSTTypes::Registry entries;
    for (const auto& d : devices) {
      // The first field encodes the name's length as 0x0200 plus length, so "abc" gives 0x0203 and
      // "" gives 0x0200; the cast wraps modulo 65536 for very long names.
      entries.push_back({static_cast<uint16_t>(0x0200 + d.name.length()), d.fblockKey});
    }
    informationRegistry(entries);
  }
  void requestProcessMessage(uint32_t, const DSYSMOSTTypes::MessageType& msg) override {
    record("requestProcessMessage");
    // Function ID 0xFFF is the trigger for the failure path: error() reports
    // requestProcessMessageId and nothing is echoed; any other message comes back unchanged.
    if (msg.header.functionID == 0xFFF) {
      error(DSYSMOSTServer::requestProcessMessageId);
      return;
    }
    informationProcessMessage(msg);
  }
  void requestProcessMessageVector(uint32_t, const DSYSMOSTTypes::MessageVector& msgs) override {
    record("requestProcessMessageVector");
    // Each message is echoed by its own information call, in vector order; an empty vector sends
    // nothing.
    for (const auto& msg : msgs) informationProcessMessage(msg);
  }
  void requestChangeInstID(uint32_t, uint16_t fblockKey, uint8_t newInstID) override {
    record("requestChangeInstID");
    informationChangeInstID(fblockKey, newInstID);
  }
  void requestCleanUp(uint32_t clientID) override {
    record("requestCleanUp");
    // The cast keeps only the low 16 bits of the client ID, so 0x10077 would echo as 0x0077; the
    // mode and 0x0304 are fixed.
    informationCleanUp(DSYSMOSTServer::CLEANUP_EXTERNAL, static_cast<uint16_t>(clientID), 0x0304);
  }
  void requestSetRegistryFilter(uint32_t, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    record("requestSetRegistryFilter");
    // An empty filter is rejected with informationRegistryId, not the filter request's own ID, and
    // the Registry attribute is left as it was.
    if (keys.empty()) {
      error(DSYSMOSTServer::informationRegistryId);
      return;
    }
    DSYSMOSTTypes::Registry entries;
    for (uint16_t key : keys) entries.push_back({0x0101, key});
    // Replaces the Registry attribute with one entry per key, each paired with 0x0101.
    setRegistry(entries);
  }
  void requestSetCommunicationCtrl(DSYSMOSTServer::CommCtrlMode mode) override {
    record("requestSetCommunicationCtrl");
    // Relies on the enum order: any mode past COMM_CTRL_STOP is rejected with an error on
    // CommunicationCtrlId and the attribute keeps its old value.
    if (mode > DSYSMOSTServer::COMM_CTRL_STOP) {
      error(DSYSMOSTServer::CommunicationCtrlId);
      return;
    }
    setCommunicationCtrl(mode);
  }
  void requestEnableNotificationProxy(uint32_t clientID) override {
    record("requestEnableNotificationProxy");
    // The client ID is narrowed to 16 bits and echoed as the ExtDeviceID attribute, so 0x55
    // becomes 0x0055.
    setExtDeviceID(static_cast<uint16_t>(clientID));
  }

 private:
  // Counts every call but stores only the first kKeptCalls strings; the string is taken by value
  // so that it can be moved into the vector.
  void record(std::string call) {
    ++mCallCount;
    if (calls.size() < kKeptCalls) calls.push_back(std::move(call));
  }

  bool mAutoAnswer;
  size_t mCallCount = 0;
};

}  // namespace zv_test

#endif  // FBKIT_CLIENT_TESTS_DSYSMOST_ECHO_SERVER_H
