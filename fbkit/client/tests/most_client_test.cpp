/*
 * Drives CZvCapturingMOSTClient directly, without a server, by calling the information and
 * response entry points a server would call and watching where each message ends up. In the
 * fixture, FBlock 0x2201 with one PayloadFunction (0x100) receives commands. RecordingSink
 * receives what the log-device admin passes to the controller side: reports, registry changes and
 * connection changes. The tests cover segment reassembly and size limits, dispatch by operation
 * type and transmission result, publication to error handlers, registry comparison, clean-ups
 * after a lost server, registration lists and trace texts. Two tests use a real CZvMOSTClientImpl
 * instead of the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fbkit/client/most_config.h"
#include "fbkit/controller/most_error_handler.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace ZvMOSTTypes;
using namespace DSYSMOSTTypes;
using Bytes = std::vector<uint8_t>;
using Keys = std::vector<uint16_t>;

// Keeps a copy of every report and every change pair so tests can inspect them after the call
// returns; each pair holds added/removed or valid/invalid keys in the order given.
class RecordingSink : public IZvLogDevReportSink {
 public:
  void onReport(const CZvMOSTMessageData& message) override { reports.push_back(message); }
  void onRegistryChange(const Keys& added, const Keys& removed) override {
    registryChanges.push_back({added, removed});
  }
  void onConnectionChange(const Keys& valids, const Keys& invalids) override {
    connectionChanges.push_back({valids, invalids});
  }
  std::vector<CZvMOSTMessageData> reports;
  std::vector<std::pair<Keys, Keys>> registryChanges;
  std::vector<std::pair<Keys, Keys>> connectionChanges;
};

// A function that keeps the commands it receives.
class PayloadFunction : public RecordingFunction {
 public:
  explicit PayloadFunction(uint16_t id) : RecordingFunction(id, false) {}
  // Keeps a copy of each message that reaches the function, then lets the base class handle it as
  // usual, so dispatch tests can count received entries.
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routing) override {
    received.push_back(message);
    return RecordingFunction::readFromMessage(message, routing);
  }
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override {
    netOffs.push_back({request, devCtrl, devID});
  }
  std::vector<CZvMOSTMessageData> received;
  // Every net-off clean-up the function took part in: request, devCtrl, devID.
  std::vector<std::tuple<int32_t, uint16_t, uint16_t>> netOffs;
};

// Builds a message as the server delivers it. The key splits into FBlock ID (high byte) and
// instance (low byte), so 0x2201 gives 0x22 and 0x01. The routing address puts 0x0007 in the upper
// half and the source in the lower, so source 0x0101 gives 0x00070101.
DSYSMOSTTypes::MessageType serverMessage(uint16_t source, uint16_t key, uint16_t fkt, uint8_t op,
                                         Bytes payload, int32_t ti,
                                         int32_t type = TRANSMISSION_TYPE_CONTROL) {
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(type);
  msg.transmissionVariant.setTransmissionInfo(static_cast<DSYSMOSTTypes::eTransmissionInfo>(ti));
  msg.header.sourceAddress = source;
  msg.header.fblockID = static_cast<uint8_t>(key >> 8);
  msg.header.instID = static_cast<uint8_t>(key);
  msg.header.functionID = fkt;
  msg.header.opType = op;
  msg.header.routingAddress = 0x00070000u | source;
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return msg;
}

// One piece of a segmented Set to function 0x100 of FBlock 0x2201.
DSYSMOSTTypes::MessageType segment(uint16_t source, Bytes payload, eTransmissionInfo ti) {
  // Segments travel as packet-type messages, and the pieces within one test differ only in source,
  // payload and position.
  return serverMessage(source, 0x2201, 0x100, OPTYPE_SET, std::move(payload), ti,
                       TRANSMISSION_TYPE_PACKET);
}

// Copies getSize bytes starting at getData, so payloads compare with == against expected vectors.
Bytes bytesOf(const CZvMOSTMessageData& m) {
  return Bytes(m.data.getData(), m.data.getData() + m.data.getSize());
}

class MOSTClientTest : public ::testing::Test {
 protected:
  // Wires FBlock 0x2201 and its function 0x100 into the client's device admin and routes
  // log-device output to sink. function is declared before client, so it outlives the client that
  // refers to it.
  MOSTClientTest() : function(0x100) {
    device = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    device->addFunction(&function);
    client.getDeviceAdmin().addDevice(0x2201, device);
    client.getLogDevAdmin().setReportSink(&sink);
  }
  // sink is declared after client and is destroyed first, so the admin must drop its address
  // before any member goes away.
  ~MOSTClientTest() override { client.getLogDevAdmin().setReportSink(nullptr); }

  PayloadFunction function;
  CZvCapturingMOSTClient client;
  RecordingSink sink;
  CZvDeviceBase* device;
};

// Pieces from one source are joined in arrival order: 2 + 1 + 2 + 1 bytes give one 6-byte Set. It
// is delivered only at SEGMENT_LAST, marked as unsegmented, and no partial message stays behind.
TEST_F(MOSTClientTest, SegmentsAreReassembledInArrivalOrder) {
  client.informationProcessMessage(segment(0x0101, {1, 2}, SEGMENT_FIRST));
  client.informationProcessMessage(segment(0x0101, {3}, SEGMENT_MIDDLE));
  client.informationProcessMessage(segment(0x0101, {4, 5}, SEGMENT_MIDDLE));
  EXPECT_TRUE(function.received.empty());
  client.informationProcessMessage(segment(0x0101, {6}, SEGMENT_LAST));
  ASSERT_EQ(function.received.size(), 1u);
  EXPECT_EQ(bytesOf(function.received[0]), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(function.received[0].transmissionInfo, TRANSMISSION_INFO_NONE);
  EXPECT_EQ(function.received[0].header.getLength(), 6);
  EXPECT_EQ(client.partialSegmentCount(), 0u);
}

TEST_F(MOSTClientTest, ANewFirstSegmentDiscardsThePartialMessage) {
  client.informationProcessMessage(segment(0x0101, {1, 2}, SEGMENT_FIRST));
  // The second first segment starts over, so {1, 2} is lost and the result is {9} followed by {8}.
  client.informationProcessMessage(segment(0x0101, {9}, SEGMENT_FIRST));
  client.informationProcessMessage(segment(0x0101, {8}, SEGMENT_LAST));
  ASSERT_EQ(function.received.size(), 1u);
  EXPECT_EQ(bytesOf(function.received[0]), (Bytes{9, 8}));
}

TEST_F(MOSTClientTest, SegmentsWithoutTheirFirstAreDropped) {
  // Middle and last pieces with no open partial message are discarded.
  client.informationProcessMessage(segment(0x0101, {3}, SEGMENT_MIDDLE));
  client.informationProcessMessage(segment(0x0101, {4}, SEGMENT_LAST));
  // Another header (other sender) does not complete the first one either.
  client.informationProcessMessage(segment(0x0101, {1}, SEGMENT_FIRST));
  client.informationProcessMessage(segment(0x0102, {2}, SEGMENT_LAST));
  EXPECT_TRUE(function.received.empty());
  // The first segment from 0x0101 stays open, because the last segment came from 0x0102.
  EXPECT_EQ(client.partialSegmentCount(), 1u);
}

TEST_F(MOSTClientTest, OversizedReassemblyIsDropped) {
  CZvTraceCapture capture("framework_comm_most_CZvMOSTClientImpl*");
  // 40000 + 40000 bytes exceed 65535, so the whole partial message is dropped, with a trace naming
  // the sender, FBlock, function and operation.
  client.informationProcessMessage(segment(0x0101, Bytes(40000, 1), SEGMENT_FIRST));
  client.informationProcessMessage(segment(0x0101, Bytes(40000, 2), SEGMENT_LAST));
  EXPECT_TRUE(function.received.empty());
  EXPECT_EQ(client.partialSegmentCount(), 0u);
  EXPECT_TRUE(capture.contains(
      "segmented message from 0x0101 for FBlock 0x22 function 0x100 OPType 0 grows beyond 65535 "
      "bytes, dropped"));
}

// Whatever sends through the client (an FBlock's answer, a tool), a message
// longer than the 16-bit MOST length leaves nowhere; one byte less does.
TEST(MOSTClientSendTest, MessagesLongerThanAMOSTMessageAreNotSent) {
  CZvTraceCapture capture("framework_comm_most_CZvMOSTClientImpl*");
  CZvMOSTClientImpl client("NoServerOffersThisRole");  // unconnected: it keeps what it takes
  // A payload of exactly kMaxMessageSize is kept pending, while kMaxMessageSize + 1 (65536) is
  // refused with a trace, which leaves one pending message.
  for (uint32_t size :
       {CZvMOSTSegmentAssembler::kMaxMessageSize, CZvMOSTSegmentAssembler::kMaxMessageSize + 1}) {
    const Bytes payload(size, 7);
    client.requestServerProcessMessage(serverMessage(0, 0x2201, 0x100, OPTYPE_SET, payload, 0),
                                       false);
  }
  EXPECT_EQ(client.pendingMessageCount(), 1u);
  EXPECT_TRUE(capture.contains(
      "  MOSTClient 0: message for FBlock 0x22 function 0x100 OPType 0 has 65536 bytes, more than "
      "65535: not sent"));
}

TEST_F(MOSTClientTest, DispatchFollowsOpTypeAndSwapsRolesForFailedTransmissions) {
  struct Case {
    const char* what;
    uint16_t source;
    uint8_t op;
    Bytes payload;
    int32_t ti;
    bool toFBlock;
  };
  // Commands go to the FBlock and reports to the sink. A failed transmission came from this node,
  // so the roles swap: a failed Status returns to the FBlock and a failed Get goes to the
  // controller side. A segmentation error reaches the FBlock when its sender is 0x0101 and the
  // sink when it is 0x1101.
  const Case cases[] = {
      {"command", 0x0101, OPTYPE_GET, {}, TRANSMISSION_INFO_NONE, true},
      {"report", 0x0101, OPTYPE_STATUS, {1}, TRANSMISSION_INFO_NONE, false},
      {"own report failed", 0x0101, OPTYPE_STATUS, {1}, TRANSMISSION_FAILED_NO_RECEIVER, true},
      {"own command failed", 0x0101, OPTYPE_GET, {}, TRANSMISSION_FAILED_BUSY, false},
      {"segmentation error from an external sender",
       0x0101,
       OPTYPE_ERROR,
       {ERROR_SEGMENTATION},
       TRANSMISSION_INFO_NONE,
       true},
      {"segmentation error from an internal sender",
       0x1101,
       OPTYPE_ERROR,
       {ERROR_SEGMENTATION},
       TRANSMISSION_INFO_NONE,
       false},
      {"other error", 0x0101, OPTYPE_ERROR, {ERROR_NOT_AVAILABLE}, TRANSMISSION_INFO_NONE, false},
  };
  // The recorders are cleared for each case so a row counts only its own message, which must land
  // in exactly one of the two.
  for (const Case& c : cases) {
    function.received.clear();
    sink.reports.clear();
    client.informationProcessMessage(serverMessage(c.source, 0x2201, 0x100, c.op, c.payload, c.ti));
    EXPECT_EQ(function.received.size(), c.toFBlock ? 1u : 0u) << c.what;
    EXPECT_EQ(sink.reports.size(), c.toFBlock ? 0u : 1u) << c.what;
  }
}

TEST_F(MOSTClientTest, ReportsArePublishedToErrorHandlers) {
  // Records the key and then the code, so one error report adds two values.
  struct Handler : CZvMOSTErrorHandler {
    void onErrorReport(uint16_t key, uint16_t, uint8_t code, const CZvByteStream&) override {
      seen.push_back(key);
      seen.push_back(code);
    }
    void onErrorAckReport(uint16_t, uint16_t, uint16_t, uint8_t, const CZvByteStream&) override {}
    void onLogDevEvent(const CZvLogDevInfoData&, int32_t) override {}
    void onTransmissionError(uint16_t, uint16_t, int32_t) override {}
    std::vector<uint16_t> seen;
  } handler;
  ZvSystemConfig::getMOSTConfig().addErrorHandler(&handler);
  // FBlock 0x3101 is not on this client, yet its error is still published. The Get that follows
  // goes to the FBlock and adds nothing to seen.
  client.informationProcessMessage(serverMessage(0x0101, 0x3101, 0x100, OPTYPE_ERROR,
                                                 {ERROR_NOT_AVAILABLE}, TRANSMISSION_INFO_NONE));
  client.informationProcessMessage(
      serverMessage(0x0101, 0x2201, 0x100, OPTYPE_GET, {}, TRANSMISSION_INFO_NONE));  // a command
  // The handler is a local, so it leaves the process-wide configuration before it goes out of
  // scope.
  ZvSystemConfig::getMOSTConfig().removeErrorHandler(&handler);
  EXPECT_EQ(handler.seen, (std::vector<uint16_t>{0x3101, ERROR_NOT_AVAILABLE}));
}

TEST_F(MOSTClientTest, MessageWithoutTransmissionInfoIsStillDispatched) {
  DSYSMOSTTypes::MessageType msg =
      serverMessage(0x0101, 0x2201, 0x100, OPTYPE_GET, {}, TRANSMISSION_INFO_NONE);
  // With the variant cleared the message has no transmission info; the client treats it as
  // TRANSMISSION_INFO_NONE and still dispatches the Get.
  msg.transmissionVariant.clear();
  client.informationProcessMessage(msg);
  ASSERT_EQ(function.received.size(), 1u);
  EXPECT_EQ(function.received[0].transmissionInfo, TRANSMISSION_INFO_NONE);
}

// Reports whole, one after another and one inside another: a report that
// comes in while a handler still has the last one must leave that one as it
// was, and a shorter payload must not show what a longer one left behind.
TEST_F(MOSTClientTest, EachReportIsWholeAfterLongerOnesAndInsideAnother) {
  // On the first report after inner is set, it processes inner from inside onReport and then
  // copies the outer message. inner is cleared before that call, so nesting stops at one level,
  // and afterInner shows whether the inner report altered the outer one.
  struct NestingSink : RecordingSink {
    void onReport(const CZvMOSTMessageData& message) override {
      RecordingSink::onReport(message);
      if (inner == nullptr) return;
      const DSYSMOSTTypes::MessageType* next = inner;
      inner = nullptr;
      client->informationProcessMessage(*next);
      afterInner = message;
    }
    CZvCapturingMOSTClient* client = nullptr;
    const DSYSMOSTTypes::MessageType* inner = nullptr;
    CZvMOSTMessageData afterInner;
  } nesting;
  nesting.client = &client;
  client.getLogDevAdmin().setReportSink(&nesting);
  auto report = [](uint16_t fkt, Bytes payload) {
    return serverMessage(0x0101, 0x2201, fkt, OPTYPE_STATUS, std::move(payload),
                         TRANSMISSION_INFO_NONE);
  };
  // Payload sizes shrink from 5 to 1 to 0 bytes, so each report must carry only its own bytes and
  // length.
  client.informationProcessMessage(report(0x101, {1, 2, 3, 4, 5}));
  client.informationProcessMessage(report(0x102, {9}));
  client.informationProcessMessage(report(0x103, {}));
  const DSYSMOSTTypes::MessageType inner = report(0x105, {7, 7, 7});
  nesting.inner = &inner;
  // 0x104 is recorded before 0x105 because the base onReport runs before the nested call.
  client.informationProcessMessage(report(0x104, {4}));
  // nesting is a local, so the fixture sink is put back before nesting is destroyed.
  client.getLogDevAdmin().setReportSink(&sink);

  const std::vector<std::pair<uint16_t, Bytes>> expected = {
      {0x101, {1, 2, 3, 4, 5}}, {0x102, {9}}, {0x103, {}}, {0x104, {4}}, {0x105, {7, 7, 7}}};
  ASSERT_EQ(nesting.reports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const CZvMOSTMessageData& got = nesting.reports[i];
    EXPECT_EQ(got.header.getFunctionID(), expected[i].first) << i;
    EXPECT_EQ(bytesOf(got), expected[i].second) << i;
    EXPECT_EQ(got.header.getLength(), expected[i].second.size()) << i;
    // Every report reaches the sink with its read position at the payload's start.
    EXPECT_EQ(got.data.getReadPosition(), 0u) << i;
  }
  EXPECT_EQ(nesting.afterInner.header.getFunctionID(), 0x104);
  EXPECT_EQ(bytesOf(nesting.afterInner), Bytes{4});
}

// One registry update: the keys sent, and the added and removed keys expected against the previous
// step.
struct SRegistryStep {
  Keys registry;
  Keys added;
  Keys removed;
};

TEST_F(MOSTClientTest, RegistryComparisonReportsAddedAndRemovedKeys) {
  // The steps build on each other. {0x1101, 0x3101, 0x5201} against {0x2201, 0x3101} adds 0x1101
  // and 0x5201 and removes 0x2201. An unchanged registry still yields one change report with both
  // lists empty, and the current registry comes back sorted.
  const SRegistryStep steps[] = {
      {{0x2201, 0x3101}, {0x2201, 0x3101}, {}},
      {{0x2201, 0x3101}, {}, {}},
      {{0x1101, 0x3101, 0x5201}, {0x1101, 0x5201}, {0x2201}},
      {{0x0101}, {0x0101}, {0x1101, 0x3101, 0x5201}},
      {{}, {}, {0x0101}},
  };
  for (const SRegistryStep& step : steps) {
    DSYSMOSTTypes::Registry entries;
    // Unordered on purpose: the comparison works on the sorted keys.
    for (auto it = step.registry.rbegin(); it != step.registry.rend(); ++it) {
      entries.push_back({0x0100, *it});
    }
    sink.registryChanges.clear();
    client.onRegistryUpdate(entries, ZvServices::DATA_STATE_VALID);
    ASSERT_EQ(sink.registryChanges.size(), 1u);
    EXPECT_EQ(sink.registryChanges[0].first, step.added);
    EXPECT_EQ(sink.registryChanges[0].second, step.removed);
    EXPECT_EQ(client.getCurrentRegistry(), step.registry);
  }
  // A key on two devices counts once.
  client.onRegistryUpdate({{0x0200, 0x4401}, {0x0100, 0x2201}, {0x0100, 0x4401}},
                          ZvServices::DATA_STATE_VALID);
  EXPECT_EQ(client.getCurrentRegistry(), (std::vector<uint16_t>{0x2201, 0x4401}));
  // Invalid data changes nothing.
  sink.registryChanges.clear();
  client.onRegistryUpdate({{0x0100, 0x7701}}, ZvServices::DATA_STATE_INVALID);
  EXPECT_TRUE(sink.registryChanges.empty());
}

TEST_F(MOSTClientTest, DisconnectReportsEveryKnownFBlockAsGone) {
  client.onRegistryUpdate({{0x0100, 0x2201}, {0x0100, 0x3101}}, ZvServices::DATA_STATE_VALID);
  sink.registryChanges.clear();
  // Losing the server reports every key of the current registry as removed in a single change, and
  // the client stops counting as registered.
  client.componentDisconnected(nullptr);
  ASSERT_EQ(sink.registryChanges.size(), 1u);
  EXPECT_EQ(sink.registryChanges[0].second, (Keys{0x2201, 0x3101}));
  EXPECT_FALSE(client.isRegistered());
}

// The next server numbers its clients anew: what the FBlocks kept of the
// lost one (listeners, method requesters) would name other clients.
TEST_F(MOSTClientTest, ALostServerTakesTheAddressesItGaveWithIt) {
  using Calls = std::vector<std::tuple<int32_t, uint16_t, uint16_t>>;
  constexpr int32_t kExternal = DSYSMOSTServer::CLEANUP_EXTERNAL;
  constexpr int32_t kInternal = DSYSMOSTServer::CLEANUP_INTERNAL;
  // The clean-ups are expected as netOff calls on function 0x100. An internal own ID such as
  // 0x1100 brings an external clean-up plus an internal one for 0x2201 with that ID. An external
  // own ID such as 0x0100 brings only the external one.
  const struct {
    const char* what;
    bool registered;
    uint16_t ownDeviceID;
    Calls expected;
  } cases[] = {
      {"never registered: nothing to forget", false, 0x1100, {}},
      {"internal address: every external one and those of this node",
       true,
       0x1100,
       {{kExternal, 0, 0x1100}, {kInternal, 0x2201, 0x1100}}},
      {"external address: the external clean-up covers this node",
       true,
       0x0100,
       {{kExternal, 0, 0x0100}}},
  };
  for (const auto& c : cases) {
    // Each server activates the FBlock anew; losing it deactivates it.
    client.informationActivate({0x2201});
    function.netOffs.clear();
    // responseMOSTClient(7, id) registers the client as ID 7 with the given own device ID; without
    // it the disconnect triggers no clean-up.
    if (c.registered) client.responseMOSTClient(7, c.ownDeviceID);
    client.componentDisconnected(nullptr);
    EXPECT_EQ(function.netOffs, c.expected) << c.what;
  }
}

TEST_F(MOSTClientTest, ConnectAndDisconnectReachTheControllerSide) {
  // An empty list of device controllers reports no connection change.
  client.informationConnect({});
  EXPECT_TRUE(sink.connectionChanges.empty());
  DSYSMOSTServer::DeviceInfo a, b;
  a.deviceID = 0x0100;
  a.fblockKey = 0x2201;
  b.deviceID = 0x0200;
  b.fblockKey = 0x3101;
  client.informationConnect({a, b});
  ASSERT_EQ(sink.connectionChanges.size(), 1u);
  EXPECT_EQ(sink.connectionChanges[0].first, (Keys{0x3101, 0x2201}));  // last to first
  // getBroadcastLogDevs finds connected keys by FBlock ID, so 0x31 matches 0x3101; after the
  // disconnect nothing matches.
  EXPECT_EQ(client.getBroadcastLogDevs(0x31), (Keys{0x3101}));
  client.informationDisconnect({0x3101});
  EXPECT_EQ(sink.connectionChanges.back().second, (Keys{0x3101}));
  EXPECT_TRUE(client.getBroadcastLogDevs(0x31).empty());
}

TEST_F(MOSTClientTest, QueriesWithoutAValidRegistry) {
  // Before any valid registry update the device ID is unknown and the lookups return false.
  EXPECT_EQ(client.getDeviceID(0x2201), kUnknownDeviceID);
  DSYSMOSTTypes::Registry entries;
  EXPECT_FALSE(client.getAvailableDevices(entries));
  std::vector<uint8_t> insts;
  EXPECT_FALSE(client.getAvailableInstIDs(0x22, insts));
  EXPECT_FALSE(client.isCommunicationOk());
}

TEST_F(MOSTClientTest, FlushWithAnEmptyBatchEndsBatchMode) {
  // Starting and then flushing with nothing queued still ends batch mode.
  client.startMOSTMessages();
  EXPECT_TRUE(client.isBatchMode());
  client.flushMOSTMessages();
  EXPECT_FALSE(client.isBatchMode());
}

TEST_F(MOSTClientTest, RegistrationListsFollowRegistrations) {
  // A registration with an empty name goes to the plain list and a named one to the named list, so
  // 0x3201 is absent from getDevicesToRegister.
  client.sendRegistration(0x3101, true, "");
  client.sendRegistration(0x3201, true, "Amplifier");
  client.sendLogDevRegistration(0x4401, true);
  EXPECT_EQ(client.getDevicesToRegister(), (Keys{0x3101}));
  ASSERT_EQ(client.getNamedDevicesToRegister().size(), 1u);
  EXPECT_EQ(client.getDevCtrlsToRegister(), (Keys{0x4401}));
  // Ending a registration removes it from the lists sent after a reconnection,
  // named registrations included.
  client.sendRegistration(0x3101, false, "");
  client.sendRegistration(0x3201, false, "Amplifier");
  client.sendLogDevRegistration(0x4401, false);
  EXPECT_TRUE(client.getDevicesToRegister().empty());
  EXPECT_TRUE(client.getNamedDevicesToRegister().empty());
  EXPECT_TRUE(client.getDevCtrlsToRegister().empty());
}

TEST_F(MOSTClientTest, TraceTextsNameTheClientAndWhatHappened) {
  // Texts are matched whole, leading spaces included. One key sent to an empty registry reads
  // cur:0 new:1. The clean-up text prints the client ID as 0x00 where the others print 0, and the
  // responseCleanUp text shows that the internal clean-up was answered.
  CZvTraceCapture capture("framework_comm_most_CZvMOSTClientImpl*");
  client.onRegistryUpdate({{0x0100, 0x2201}}, ZvServices::DATA_STATE_VALID);
  client.informationConnect({});
  client.informationActivate({0x2201});
  client.informationCleanUp(DSYSMOSTServer::CLEANUP_INTERNAL, 0x2201, 0x0100);
  client.sendRegistration(0x3101, true, "Amp");
  EXPECT_TRUE(capture.contains("  MOSTClient 0 processNewRegistry cur:0 new:1"));
  EXPECT_TRUE(capture.contains(" MOSTClient 0 informationConnect with empty devCtrl list !"));
  EXPECT_TRUE(capture.contains(" MOSTClient 0 activate fbKey 2201"));
  EXPECT_TRUE(
      capture.contains("  MOSTClient 0x00 (ownDeviceId: 0x0000) informationCleanUp internal: "
                       "devCtrl 0x2201 devID 100 "));
  EXPECT_TRUE(capture.contains("  MOSTClient 0 sendRegistration fBlockKey 3101(Amp) 1"));
  EXPECT_TRUE(capture.contains("  MOSTClient 0 responseCleanUp"));
}

TEST(MOSTClientThreadTest, EachThreadFindsItsOwnClient) {
  // getRealMOSTClientImpl gives the calling thread's client and returns the same one on a second
  // call, and peekMOSTClientImpl returns it without creating one. After delete, peek returns null,
  // so destroying the client clears the thread's entry.
  CZvMOSTClientImpl* mine = CZvMOSTClientImpl::getRealMOSTClientImpl();
  EXPECT_EQ(CZvMOSTClientImpl::getRealMOSTClientImpl(), mine);
  EXPECT_EQ(CZvMOSTClientImpl::peekMOSTClientImpl(), mine);
  delete mine;
  EXPECT_EQ(CZvMOSTClientImpl::peekMOSTClientImpl(), nullptr);
}

}  // namespace
