#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "tools/mostsim/sim_config.h"
#include "tools/mostsim/sim_network.h"

namespace {

struct SSent {
  uint32_t client;
  DSYSMOSTTypes::MessageType msg;
};

class RecordingOutput : public ISimOutput {
 public:
  void sendProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) override {
    messages.push_back({clientID, msg});
  }
  void sendActivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    log.push_back("activate " + std::to_string(clientID) + " " + keysText(keys));
  }
  void sendDeactivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    log.push_back("deactivate " + std::to_string(clientID) + " " + keysText(keys));
  }
  void sendConnect(uint32_t clientID, const DSYSMOSTServer::DeviceInfoVector& devices) override {
    DSYSMOSTTypes::FBlockKeyVector keys;
    for (const auto& d : devices) keys.push_back(d.fblockKey);
    log.push_back("connect " + std::to_string(clientID) + " " + keysText(keys));
  }
  void sendDisconnect(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) override {
    log.push_back("disconnect " + std::to_string(clientID) + " " + keysText(keys));
  }
  void sendCleanUp(uint32_t clientID, DSYSMOSTServer::CleanUpRequest request, uint16_t devCtrl,
                   uint16_t deviceID) override {
    log.push_back("cleanup " + std::to_string(clientID) + " " + std::to_string(request) + " " +
                  std::to_string(devCtrl));
    cleanUpDeviceIDs.push_back(deviceID);
  }
  void publishRegistry(const DSYSMOSTTypes::Registry& registry) override {
    registries.push_back(registry);
  }

  static std::string keysText(const DSYSMOSTTypes::FBlockKeyVector& keys) {
    std::string text;
    for (uint16_t k : keys) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04X", k);
      text += (text.empty() ? "" : ",") + std::string(buf);
    }
    return text;
  }

  std::vector<std::string> log;
  std::vector<SSent> messages;
  std::vector<DSYSMOSTTypes::Registry> registries;
  std::vector<uint16_t> cleanUpDeviceIDs;
};

DSYSMOSTTypes::MessageType command(uint16_t key, uint16_t fkt, uint8_t op,
                                   uint32_t payloadSize = 0) {
  DSYSMOSTTypes::MessageType m;
  m.header.fblockID = static_cast<uint8_t>(key >> 8);
  m.header.instID = static_cast<uint8_t>(key);
  m.header.functionID = fkt;
  m.header.opType = op;
  std::vector<uint8_t> bytes(payloadSize);
  for (uint32_t i = 0; i < payloadSize; ++i) bytes[i] = static_cast<uint8_t>(i);
  m.data = CZvBuffer(bytes.data(), payloadSize);
  return m;
}

class SimNetworkTest : public ::testing::Test {
 protected:
  SimNetworkTest() : net(config(), out) {}
  static SZvSimConfig config() {
    SZvSimConfig c;
    c.segmentSize = 10;
    c.remoteNodes.push_back({0x0200, {0x5201}});
    return c;
  }
  RecordingOutput out;
  CZvSimNetwork net;
};

TEST_F(SimNetworkTest, RegisteredFBlocksAreActivatedListedAndConnected) {
  const uint32_t fblock = net.addClient("app-A");
  const uint32_t ctrl = net.addClient("app-B");
  net.registerDevCtrls(ctrl, {0x2201, 0x5201});  // 0x5201 lives on a remote node
  net.registerDevices(fblock, {0x2201});
  const std::vector<std::string> expected = {"connect 2 5201", "activate 1 2201", "connect 2 2201"};
  EXPECT_EQ(out.log, expected);
  const auto& registry = out.registries.back();
  ASSERT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry[0].fblockKey, 0x2201);
  EXPECT_EQ(registry[0].deviceID, 0x0100);
  EXPECT_EQ(registry[1].deviceID, 0x0200);
  // A second client cannot take a key that is owned.
  net.registerDevices(ctrl, {0x2201});
  EXPECT_EQ(net.ownerOf(0x2201), fblock);
}

TEST_F(SimNetworkTest, CommandsReachTheOwnerAndReportsTheControllers) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t ctrl = net.addClient("ctrl");
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(ctrl, {0x2201});

  net.processMessage(ctrl, command(0x2201, ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_GET));
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].client, fblock);
  EXPECT_EQ(out.messages[0].msg.header.sourceAddress, 0x0100);
  EXPECT_EQ(out.messages[0].msg.header.routingAddress, 0x0100u);  // the external node alone
  EXPECT_EQ(out.messages[0].msg.transmissionVariant.getTransmissionInfo(), 0);

  auto status = command(0x2201, ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_STATUS);
  status.header.targetAddress = 0x0100;  // the requester's node
  net.processMessage(fblock, status);
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[1].client, ctrl);
}

TEST_F(SimNetworkTest, MessagesToAbsentTargetsComeBackAsFailedTransmissions) {
  const uint32_t ctrl = net.addClient("ctrl");
  const auto sent = command(0x3301, 0x200, ZvMOSTTypes::OPTYPE_GET);
  net.processMessage(ctrl, sent);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].client, ctrl);
  EXPECT_EQ(out.messages[0].msg.header, sent.header);  // its own header
  EXPECT_EQ(out.messages[0].msg.transmissionVariant.getTransmissionInfo(),
            CZvSimNetwork::kTargetNotReached);
}

TEST_F(SimNetworkTest, AReportToAGoneClientComesBackFromThatClientAsNoReceiver) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t subscriber = net.addClient("subscriber");
  const uint32_t ctrl = net.addClient("ctrl");
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(ctrl, {0x2201});
  net.removeClient(subscriber);  // its process died
  out.messages.clear();

  auto status = command(0x2201, 0x100, ZvMOSTTypes::OPTYPE_STATUS);
  status.header.targetAddress = 0x0100;
  status.header.routingAddress = subscriber;  // the FBlock names its listener
  net.processMessage(fblock, status);
  ASSERT_EQ(out.messages.size(), 1u);
  const DSYSMOSTTypes::MessageType& failed = out.messages[0].msg;
  EXPECT_EQ(out.messages[0].client, fblock);
  EXPECT_EQ(failed.transmissionVariant.getTransmissionInfo(),
            DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
  // From the lost listener: its device, and its client in the routing address.
  EXPECT_EQ(failed.header.sourceAddress, 0x0100);
  EXPECT_EQ(failed.header.routingAddress >> 16, subscriber);
  EXPECT_EQ(failed.header.opType, ZvMOSTTypes::OPTYPE_STATUS);

  // Naming itself (an FBlock answering an external requester) is no failure.
  out.messages.clear();
  status.header.routingAddress = fblock;
  net.processMessage(fblock, status);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].client, ctrl);
}

// Two controllers and the FBlock on one node with an external address: the
// FBlock hears both as the node, its one report to the node reaches each
// controller once, and what the node subscribed stays while one of them
// still controls the FBlock.
TEST_F(SimNetworkTest, ControllersOfOneNodeShareItsAddressUntilTheLastOfThemLeaves) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t first = net.addClient("ctrl-1");
  const uint32_t second = net.addClient("ctrl-2");
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(first, {0x2201});
  net.registerDevCtrls(second, {0x2201});
  for (uint32_t ctrl : {first, second}) {
    out.messages.clear();
    net.processMessage(ctrl,
                       command(0x2201, ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::OPTYPE_SET));
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].client, fblock);
    EXPECT_EQ(out.messages[0].msg.header.routingAddress, 0x0100u) << "from client " << ctrl;
  }
  out.messages.clear();
  auto status = command(0x2201, 0x400, ZvMOSTTypes::OPTYPE_STATUS);
  status.header.targetAddress = 0x0100;
  status.header.routingAddress = fblock;  // an external listener: the FBlock names itself
  net.processMessage(fblock, status);
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[0].client, first);
  EXPECT_EQ(out.messages[1].client, second);

  out.log.clear();
  net.removeClient(first);
  EXPECT_EQ(out.log, std::vector<std::string>{});
  net.removeClient(second);
  EXPECT_EQ(out.log, std::vector<std::string>{"cleanup 1 0 8705"});  // devCtrl 0x2201
}

TEST_F(SimNetworkTest, LongPayloadsTravelInSegments) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t ctrl = net.addClient("ctrl");
  net.registerDevices(fblock, {0x2201});
  net.processMessage(ctrl, command(0x2201, 0x200, ZvMOSTTypes::OPTYPE_SET, 25));
  ASSERT_EQ(out.messages.size(), 3u);
  const int32_t expectedTI[] = {19, 20, 21};
  const uint32_t expectedSize[] = {10, 10, 5};
  for (size_t i = 0; i < 3; ++i) {
    const auto& m = out.messages[i].msg;
    EXPECT_EQ(m.transmissionVariant.getTransmissionInfo(), expectedTI[i]);
    EXPECT_EQ(m.transmissionType, DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET);
    EXPECT_EQ(m.data.getSize(), expectedSize[i]);
  }
  EXPECT_EQ(out.messages[2].msg.data.getData()[4], 24);
}

// One routed copy of a report goes to every controller in turn: each gets it
// whole with its own target address and no transmission info, or in the
// full set of segments, whatever the one before it got.
TEST_F(SimNetworkTest, AReportForSeveralControllersReachesEachOfThemWhole) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t ctrlA = net.addClient("ctrl-A");
  const uint32_t ctrlB = net.addClient("ctrl-B");
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(ctrlA, {0x2201});
  net.registerDevCtrls(ctrlB, {0x2201});
  struct Case {
    uint32_t payloadSize;
    std::vector<int32_t> transmissionInfos;  // per controller
  };
  const Case cases[] = {
      {4, {DSYSMOSTTypes::TRANSMISSION_INFO_NONE}},
      {25,
       {DSYSMOSTTypes::SEGMENT_FIRST, DSYSMOSTTypes::SEGMENT_MIDDLE, DSYSMOSTTypes::SEGMENT_LAST}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payloadSize);
    out.messages.clear();
    auto status = command(0x2201, 0x200, ZvMOSTTypes::OPTYPE_STATUS, c.payloadSize);
    status.header.targetAddress = 0x0100;
    status.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
    net.processMessage(fblock, status);
    const size_t perController = c.transmissionInfos.size();
    ASSERT_EQ(out.messages.size(), 2 * perController);
    for (size_t i = 0; i < out.messages.size(); ++i) {
      const auto& m = out.messages[i].msg;
      EXPECT_EQ(out.messages[i].client, i < perController ? ctrlA : ctrlB);
      EXPECT_EQ(m.header.targetAddress, 0x0100);
      // From the FBlock's node, whose external address carries no client ID.
      EXPECT_EQ(m.header.routingAddress, 0x0100u);
      EXPECT_EQ(m.transmissionVariant.getTransmissionInfo(),
                c.transmissionInfos[i % perController]);
      EXPECT_EQ(m.data.getData()[0], (i % perController) * 10);  // where it starts
    }
  }
}

// Owners, controllers and the registry are looked up by key rather than by
// walking every client; the lookups must follow every change of the clients
// and keep the order they had: reports reach controllers in client ID order
// whatever order they registered in, the registry lists local FBlocks by
// client and key before the remote nodes' ones.
TEST_F(SimNetworkTest, LookupsFollowEveryChangeOfOwnersAndControllers) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t ctrl1 = net.addClient("ctrl-1");
  const uint32_t ctrl2 = net.addClient("ctrl-2");
  const uint32_t ctrl3 = net.addClient("ctrl-3");
  net.registerDevices(fblock, {0x2201});
  for (uint32_t ctrl : {ctrl3, ctrl1, ctrl2}) net.registerDevCtrls(ctrl, {0x2201});
  auto receiversOfStatus = [&] {
    out.messages.clear();
    auto status = command(0x2201, 0x200, ZvMOSTTypes::OPTYPE_STATUS);
    status.header.targetAddress = 0x0100;
    net.processMessage(fblock, status);
    std::vector<uint32_t> receivers;
    for (const SSent& sent : out.messages) receivers.push_back(sent.client);
    return receivers;
  };
  EXPECT_EQ(receiversOfStatus(), (std::vector<uint32_t>{ctrl1, ctrl2, ctrl3}));
  net.unregisterDevCtrls(ctrl2, {0x2201});
  EXPECT_EQ(receiversOfStatus(), (std::vector<uint32_t>{ctrl1, ctrl3}));
  net.removeClient(ctrl1);
  EXPECT_EQ(receiversOfStatus(), (std::vector<uint32_t>{ctrl3}));

  // Where a command goes: 0 for a bounce back to its sender.
  auto ownerReached = [&](uint16_t key) -> uint32_t {
    out.messages.clear();
    net.processMessage(ctrl3, command(key, 0x200, ZvMOSTTypes::OPTYPE_GET));
    if (out.messages.size() != 1 || out.messages[0].client == ctrl3) return 0;
    return out.messages[0].client;
  };
  net.unregisterDevices(fblock, {0x2201});
  EXPECT_EQ(ownerReached(0x2201), 0u);
  net.registerDevices(ctrl2, {0x2201});
  EXPECT_EQ(ownerReached(0x2201), ctrl2);
  net.changeInstID(ctrl2, 0x2201, 0x03);
  EXPECT_EQ(ownerReached(0x2201), 0u);
  EXPECT_EQ(ownerReached(0x2203), ctrl2);
  EXPECT_EQ(ownerReached(0x2200), ctrl2);  // InstID 0: any instance
  net.registerDevices(fblock, {0x3301, 0x2205});
  EXPECT_EQ(ownerReached(0x2200), fblock);  // the lowest client ID offering one

  const DSYSMOSTTypes::Registry expected = {
      {0x0100, 0x2205}, {0x0100, 0x3301}, {0x0100, 0x2203}, {0x0200, 0x5201}};
  ASSERT_FALSE(out.registries.empty());
  EXPECT_EQ(out.registries.back(), expected);
  EXPECT_EQ(net.getRegistry(), expected);
  net.removeClient(ctrl2);
  EXPECT_EQ(ownerReached(0x2203), 0u);
  const DSYSMOSTTypes::Registry left = {{0x0100, 0x2205}, {0x0100, 0x3301}, {0x0200, 0x5201}};
  EXPECT_EQ(out.registries.back(), left);
}

// Client IDs are 16 bits and handed out in turn; after the wrap an ID that
// is still in use is not given to a second client.
TEST_F(SimNetworkTest, ClientIDsWrapAroundPastThoseStillInUse) {
  const uint32_t stays = net.addClient("stays");
  net.registerDevices(stays, {0x2201});
  uint32_t last = stays;
  while (last != 0xFFFF) {
    last = net.addClient("passing");
    net.removeClient(last);
  }
  const uint32_t next = net.addClient("next");
  EXPECT_NE(next, stays);
  EXPECT_EQ(next, stays + 1);
  EXPECT_EQ(net.ownerOf(0x2201), stays);
  net.removeClient(next);
  EXPECT_EQ(net.ownerOf(0x2201), stays) << "removing the newcomer left the first one alone";
}

// The network keeps its routed copy and the receivers of a report from one
// message to the next; an output that routes a message of its own while
// delivering one (as a server answering on the spot would) must not change
// what the rest of the first one's receivers get. Ten controllers: more
// receivers than are kept in place.
TEST(SimNestedRoutingTest, AMessageRoutedDuringADeliveryLeavesTheFirstOneIntact) {
  class ReroutingOutput : public RecordingOutput {
   public:
    void sendProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) override {
      RecordingOutput::sendProcessMessage(clientID, msg);
      if (net == nullptr || rerouted) return;
      rerouted = true;
      net->processMessage(clientID,
                          command(0x2201, ZvMOSTTypes::FKTID_FKTIDS, ZvMOSTTypes::OPTYPE_GET, 3));
    }
    CZvSimNetwork* net = nullptr;
    bool rerouted = false;
  };
  ReroutingOutput out;
  CZvSimNetwork net(SZvSimConfig{}, out);
  const uint32_t fblock = net.addClient("fb");
  net.registerDevices(fblock, {0x2201});
  std::vector<uint32_t> controllers;
  for (int i = 0; i < 10; ++i) {
    controllers.push_back(net.addClient("ctrl-" + std::to_string(i)));
    net.registerDevCtrls(controllers.back(), {0x2201});
  }
  out.net = &net;
  auto status = command(0x2201, 0x200, ZvMOSTTypes::OPTYPE_STATUS, 6);
  status.header.targetAddress = 0x0100;
  net.processMessage(fblock, status);

  // The first controller's delivery routed a command to the FBlock, between
  // the report's first and second delivery.
  ASSERT_EQ(out.messages.size(), controllers.size() + 1);
  EXPECT_EQ(out.messages[1].client, fblock);
  EXPECT_EQ(out.messages[1].msg.header.functionID, ZvMOSTTypes::FKTID_FKTIDS);
  EXPECT_EQ(out.messages[1].msg.data.getSize(), 3u);
  std::vector<uint32_t> reached;
  for (size_t i = 0; i < out.messages.size(); ++i) {
    if (i == 1) continue;
    const auto& m = out.messages[i].msg;
    reached.push_back(out.messages[i].client);
    EXPECT_EQ(m.header.functionID, 0x200);
    EXPECT_EQ(m.header.opType, ZvMOSTTypes::OPTYPE_STATUS);
    EXPECT_EQ(m.header.sourceAddress, 0x0100);
    EXPECT_EQ(m.data, status.data);
  }
  EXPECT_EQ(reached, controllers);
}

TEST_F(SimNetworkTest, ADepartingClientIsCleanedUpAfter) {
  const uint32_t fblock = net.addClient("fb");
  const uint32_t ctrl = net.addClient("ctrl");
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(ctrl, {0x2201});
  out.log.clear();
  net.removeClient(fblock);
  EXPECT_EQ(out.log, std::vector<std::string>{"disconnect 2 2201"});
  EXPECT_EQ(out.registries.back().size(), 1u);  // only the remote FBlock
  out.log.clear();
  net.registerDevices(net.addClient("fb2"), {0x2201});
  net.removeClient(ctrl);
  EXPECT_EQ(out.log.back(), "cleanup 3 0 8705");  // devCtrl 0x2201
}

TEST(SimNodesTest, ClientsOnAnotherNodeAreAddressedThere) {
  RecordingOutput out;
  SZvSimConfig config;
  config.clientNodes.push_back({"demo_controller", 0x0200});
  CZvSimNetwork net(config, out);
  const uint32_t fblock = net.addClient("demo_fblock-main");
  const uint32_t ctrl = net.addClient("demo_controller-main");
  EXPECT_EQ(net.deviceOfClient(fblock), 0x0100);
  EXPECT_EQ(net.deviceOfClient(ctrl), 0x0200);
  net.registerDevices(fblock, {0x2201});
  net.registerDevCtrls(ctrl, {0x2201});
  EXPECT_EQ(out.registries.back()[0].deviceID, 0x0100);

  // The command carries the controller's node as source and return address,
  // without the client: no client ID crosses the ring.
  net.processMessage(ctrl, command(0x2201, 0x400, ZvMOSTTypes::OPTYPE_SET));
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].msg.header.sourceAddress, 0x0200);
  EXPECT_EQ(out.messages[0].msg.header.targetAddress, 0x0100);
  EXPECT_EQ(out.messages[0].msg.header.routingAddress, 0x0200u);
  // The answer travels back across the nodes.
  DSYSMOSTTypes::MessageType status = command(0x2201, 0x400, ZvMOSTTypes::OPTYPE_STATUS);
  status.header.targetAddress = 0x0200;
  status.header.routingAddress = fblock;  // an external requester: the FBlock names itself
  net.processMessage(fblock, status);
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[1].client, ctrl);
  EXPECT_EQ(out.messages[1].msg.header.sourceAddress, 0x0100);
  EXPECT_EQ(out.messages[1].msg.header.targetAddress, 0x0200);
  // The controller's node leaves with it: the FBlock sees a net-off.
  out.log.clear();
  net.removeClient(ctrl);
  EXPECT_EQ(out.log, std::vector<std::string>{"cleanup 1 1 0"});
  EXPECT_EQ(out.cleanUpDeviceIDs, std::vector<uint16_t>{0x0200});

  std::string error;
  SZvSimConfig parsed;
  ASSERT_TRUE(ZvSimConfig::parse("client-node demo_controller 0x0200\n", parsed, error)) << error;
  ASSERT_EQ(parsed.clientNodes.size(), 1u);
  EXPECT_EQ(parsed.clientNodes[0].deviceID, 0x0200);
  EXPECT_FALSE(ZvSimConfig::parse("client-node demo_controller\n", parsed, error));
}

// Several simulated nodes: the FBlock and a local controller on the
// server's internal node, one controller on each of two nodes of their own,
// and a client without controllers beside the first of them.
class SimNodesRoutingTest : public ::testing::Test {
 protected:
  SimNodesRoutingTest() : net(config(), out) {
    fblock = net.addClient("fb");
    local = net.addClient("local");
    a = net.addClient("ctrlA");
    b = net.addClient("ctrlB");
    bystander = net.addClient("ctrlA-bystander");
    net.registerDevices(fblock, {kKey});
    for (uint32_t c : {local, a, b}) net.registerDevCtrls(c, {kKey});
    out.log.clear();
    out.messages.clear();
  }
  static SZvSimConfig config() {
    SZvSimConfig c;
    c.nodeDeviceID = 0x1100;
    c.clientNodes.push_back({"ctrlA", 0x0300});
    c.clientNodes.push_back({"ctrlB", 0x0400});
    c.remoteNodes.push_back({0x0200, {0x5201}});
    return c;
  }
  std::vector<uint32_t> receivers() const {
    std::vector<uint32_t> r;
    for (const SSent& m : out.messages) r.push_back(m.client);
    return r;
  }
  static constexpr uint16_t kKey = 0x2201;
  RecordingOutput out;
  CZvSimNetwork net;
  uint32_t fblock = 0, local = 0, a = 0, b = 0, bystander = 0;
};

TEST_F(SimNodesRoutingTest, AReportReachesOnlyWhereItIsAddressed) {
  // (target, return address) -> receivers; an empty list means it bounced.
  const struct {
    const char* what;
    uint16_t target;
    uint32_t named;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"internal address: the named client", 0x1100, local, {local}},
      {"node A: its controller, not its bystander", 0x0300, fblock, {a}},
      {"node B", 0x0400, fblock, {b}},
      {"broadcast: every controller", ZvMOSTTypes::kBroadcastDeviceID, fblock, {local, a, b}},
      {"group naming no node: every controller", 0x0301, fblock, {local, a, b}},
      {"node without clients: bounces", 0x0200, fblock, {fblock}},
  };
  for (const auto& c : cases) {
    out.messages.clear();
    auto status = command(kKey, 0x400, ZvMOSTTypes::OPTYPE_STATUS);
    status.header.targetAddress = c.target;
    status.header.routingAddress = c.named;
    net.processMessage(fblock, status);
    EXPECT_EQ(receivers(), c.expected) << c.what;
    if (c.expected == std::vector<uint32_t>{fblock}) {
      EXPECT_EQ(out.messages[0].msg.transmissionVariant.getTransmissionInfo(),
                CZvSimNetwork::kTargetNotReached);
    } else {
      // Each receiver sees the report addressed to its own node.
      for (const SSent& m : out.messages) {
        EXPECT_EQ(m.msg.header.targetAddress, net.deviceOfClient(m.client)) << c.what;
        EXPECT_EQ(m.msg.header.sourceAddress, 0x1100) << c.what;
      }
    }
  }
}

TEST_F(SimNodesRoutingTest, ARequesterIsItsNodeUnlessTheNodeIsInternal) {
  const struct {
    uint32_t sender;
    uint32_t routing;  // what the FBlock sees
  } cases[] = {
      {local, 0x1100u | (local << 16)},  // answers name it
      {a, 0x0300},
      {bystander, 0x0300},  // the same requester as the other client of its node
      {b, 0x0400},
  };
  for (const auto& c : cases) {
    out.messages.clear();
    net.processMessage(c.sender, command(kKey, 0x400, ZvMOSTTypes::OPTYPE_GET));
    ASSERT_EQ(receivers(), std::vector<uint32_t>{fblock}) << "client " << c.sender;
    EXPECT_EQ(out.messages[0].msg.header.routingAddress, c.routing) << "client " << c.sender;
  }
}

// Notification.Set from sender for its own node; what reaches the FBlock of
// it: "absorbed" when nothing, else the control and the function IDs.
std::string notificationPassed(CZvSimNetwork& net, RecordingOutput& out, uint32_t sender,
                               uint8_t control, const std::vector<uint16_t>& fktIDs) {
  const uint16_t node = net.deviceOfClient(sender);
  std::vector<uint8_t> payload{control, static_cast<uint8_t>(node >> 8),
                               static_cast<uint8_t>(node)};
  for (uint16_t id : fktIDs) {
    payload.push_back(static_cast<uint8_t>(id >> 8));
    payload.push_back(static_cast<uint8_t>(id));
  }
  auto msg = command(0x2201, ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::OPTYPE_SET);
  msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  out.messages.clear();
  net.processMessage(sender, msg);
  if (out.messages.empty()) return "absorbed";
  const CZvBuffer& got = out.messages.back().msg.data;
  std::string text = std::to_string(got.getData()[0]);
  for (uint32_t i = 3; i + 1 < got.getSize(); i += 2) {
    char id[8];
    std::snprintf(id, sizeof id, " %03X", (got.getData()[i] << 8) | got.getData()[i + 1]);
    text += id;
  }
  return text;
}

TEST_F(SimNodesRoutingTest, AClearingGoesOnOnlyForWhatNoOtherClientOfTheNodeWants) {
  using namespace ZvMOSTTypes;
  const struct {
    uint32_t sender;
    uint8_t control;
    std::vector<uint16_t> fktIDs;
    const char* passed;
  } steps[] = {
      {a, NOTIFICATION_SET_FUNCTIONS, {0x400, 0x401}, "1 400 401"},
      {bystander, NOTIFICATION_SET_FUNCTIONS, {0x400}, "1 400"},
      {a, NOTIFICATION_CLEAR_FUNCTIONS, {0x400, 0x401}, "3 401"},  // 0x400 is the bystander's too
      {a, NOTIFICATION_CLEAR_FUNCTIONS, {0x400}, "absorbed"},
      {a, NOTIFICATION_SET_ALL, {}, "0"},
      {bystander, NOTIFICATION_CLEAR_FUNCTIONS, {0x400}, "absorbed"},  // a asked for all
      {bystander, NOTIFICATION_SET_FUNCTIONS, {0x402}, "1 402"},
      {a, NOTIFICATION_CLEAR_ALL, {}, "absorbed"},
      {bystander, NOTIFICATION_CLEAR_ALL, {}, "2"},
      // Another node, and the internal node where each client is a listener
      // of its own.
      {b, NOTIFICATION_SET_FUNCTIONS, {0x400}, "1 400"},
      {local, NOTIFICATION_SET_FUNCTIONS, {0x400}, "1 400"},
      {local, NOTIFICATION_CLEAR_FUNCTIONS, {0x400}, "3 400"},
      {b, NOTIFICATION_CLEAR_FUNCTIONS, {0x400}, "3 400"},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const auto& step = steps[i];
    EXPECT_EQ(notificationPassed(net, out, step.sender, step.control, step.fktIDs), step.passed)
        << "step " << i;
  }
  // A client that leaves gives up what it asked for.
  notificationPassed(net, out, a, NOTIFICATION_SET_FUNCTIONS, {0x400});
  notificationPassed(net, out, bystander, NOTIFICATION_SET_FUNCTIONS, {0x400});
  net.removeClient(a);
  EXPECT_EQ(notificationPassed(net, out, bystander, NOTIFICATION_CLEAR_FUNCTIONS, {0x400}),
            "3 400");
}

TEST_F(SimNodesRoutingTest, ANodeLeavingWithItsLastClientNetsOffTheOthers) {
  // A client leaving a node that keeps clients cleans up on that node only.
  net.registerDevCtrls(bystander, {0x5201});
  out.log.clear();
  net.removeClient(a);
  EXPECT_EQ(out.log, (std::vector<std::string>{"cleanup 5 0 8705"}));  // devCtrl 0x2201
  EXPECT_EQ(out.cleanUpDeviceIDs, std::vector<uint16_t>{0x0300});

  // Its last client gone, node A leaves the ring: every other client gets
  // the external clean-up; the controller of node B (an external address,
  // whose notifications the clean-up dropped) reconnects to subscribe again,
  // the local one (an internal address, untouched) does not.
  out.log.clear();
  out.cleanUpDeviceIDs.clear();
  net.removeClient(bystander);
  const std::vector<std::string> expected = {"cleanup 1 1 0", "cleanup 2 1 0", "cleanup 4 1 0",
                                             "disconnect 4 2201", "connect 4 2201"};
  EXPECT_EQ(out.log, expected);
  EXPECT_EQ(out.cleanUpDeviceIDs, (std::vector<uint16_t>{0x0300, 0x0300, 0x0300}));

  // Clients of the server's own node come and go without a net-off.
  out.log.clear();
  net.removeClient(local);
  EXPECT_EQ(out.log, std::vector<std::string>{"cleanup 1 0 8705"});
}

TEST(SimConfigTest, ParsesItemsAndRejectsMalformedLines) {
  SZvSimConfig config;
  std::string error;
  ASSERT_TRUE(
      ZvSimConfig::parse("# desk\nnode-id 0x0101\nsegment-size 12\n"
                         "remote 0x0200 0x2201 3101  # two FBlocks\n",
                         config, error))
      << error;
  EXPECT_EQ(config.nodeDeviceID, 0x0101);
  EXPECT_EQ(config.segmentSize, 12u);
  ASSERT_EQ(config.remoteNodes.size(), 1u);
  EXPECT_EQ(config.remoteNodes[0].fblockKeys, (std::vector<uint16_t>{0x2201, 0x3101}));

  const char* bad[] = {"node-id",          "node-id 0x10000", "node-id -1",
                       "segment-size 0",   "remote 0x0200",   "remote 0x0200 0x12345",
                       "remote 0x0200 12", "frobnicate 1",    "node-id 12abc"};
  for (const char* text : bad) {
    SZvSimConfig untouched;
    EXPECT_FALSE(ZvSimConfig::parse(text, untouched, error)) << text;
    EXPECT_EQ(untouched.nodeDeviceID, 0x0100) << text;
  }
}

}  // namespace
