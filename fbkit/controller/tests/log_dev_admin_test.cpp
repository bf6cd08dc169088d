/*
 * Tests how CZvLogDevAdmin routes server connect and disconnect informations and received reports
 * to the controller's logical devices, and how it notifies registry listeners. LogDevAdminTest
 * uses a capturing client that records every sent message and is told its own node is 0x0100. Each
 * test adds devices by FBlock key, feeds the server's informations to the client by hand,
 * dispatches built reports and checks the sent messages and the recorded events.
 * RegistryListenerTest builds an admin directly over a fake port, with connection and registry
 * tables owned by the fixture, to check the registry subscription and listener notification. Tests
 * that install a project configuration rely on the fixture's destructor to remove it again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/client/most_config.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace {

using R = CZvLogDevInfoData;
// The controller's own node; it shows up in Notification payloads as 0x01, 0x00.
constexpr uint16_t kOwnDevice = 0x0100;
// The node on which the remote FBlocks are connected, unless a test gives another.
constexpr uint16_t kRemote = 0x0200;

// Project configuration that turns on delivery to devices that are not connected; each case
// installs it only when it needs it.
class UnconnectedDeliveryConfig : public CZvMOSTPrjConfig {
 public:
  bool getSendMessageToUnconnectedLogdev() const override { return true; }
};

// A logical device that consumes each report's payload before its
// functions see it, to show that the next device still reads from the start.
class ConsumingLogDev : public CZvLogDevBase {
 public:
  // No consumer, so the only record kept is the payload each report carried.
  ConsumingLogDev(uint8_t fb, uint8_t inst, CZvMOSTClientImpl* client)
      : CZvLogDevBase(fb, inst, nullptr, client) {}
  // Reads every byte left in the stream before the base class handles the message, so each entry
  // in received holds what this device found at its turn.
  void processMOSTMessage(CZvMOSTMessageData& message) override {
    Bytes seen;
    uint8_t b = 0;
    while (message.data.readU8(b)) seen.push_back(b);
    received.push_back(seen);
    CZvLogDevBase::processMOSTMessage(message);
  }
  std::vector<Bytes> received;
};

class LogDevAdminTest : public ::testing::Test {
 protected:
  LogDevAdminTest() : adapter(&client), listener(adapter) {
    // The client learns its own node before any device is added or connected.
    client.responseMOSTClient(5, kOwnDevice);
  }
  // Clears the global MOST configuration so that an UnconnectedDeliveryConfig installed by one
  // case does not outlive its test.
  ~LogDevAdminTest() override { ZvSystemConfig::setMOSTConfig(nullptr); }

  CZvLogDevAdmin& admin() { return client.getLogDevAdmin(); }
  // Stands for the server's connect information: key on node deviceID.
  void connect(uint16_t key, uint16_t deviceID = kRemote) {
    client.informationConnect({{deviceID, key}});
  }

  // Members are built in declaration order, and adapter and listener take the client, so client
  // must stay first.
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer listener;
};

TEST_F(LogDevAdminTest, ServerInformationsConnectAndDisconnectTheDevice) {
  CZvLogDevBase dev(0x22, 0x01, &listener, &client);
  VolumeProperty volume;
  dev.addFunction(&volume);
  admin().addLogDev(0x2201, &dev);
  // Adding a device queues its key for registration as controller; the device stays unconnected
  // until the server reports it.
  EXPECT_EQ(client.getDevCtrlsToRegister(), DSYSMOSTTypes::FBlockKeyVector{0x2201});
  EXPECT_FALSE(dev.isConnected());

  connect(0x2201);
  EXPECT_EQ(dev.getDeviceID(), kRemote);
  // With the device connected, the request goes to the FBlock's node. Its payload holds a control
  // byte, then the own node 0x0100 and FktID 0x400, each high byte first.
  ASSERT_TRUE(volume.setNotification(&listener));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].header.targetAddress, kRemote);
  EXPECT_EQ(client.sent[0].header.functionID, ZvMOSTTypes::FKTID_NOTIFICATION);
  EXPECT_EQ(payloadOf(client.sent[0]), (Bytes{0x01, 0x01, 0x00, 0x04, 0x00}));

  client.informationDisconnect({0x2201});
  EXPECT_FALSE(dev.isConnected());
  // The subscriber stays, and its notification is renewed on the next
  // connection without being asked for again.
  EXPECT_EQ(volume.getNotificationConsumerList()->size(), 1u);
  client.sent.clear();
  // Reconnecting on another node moves the device there, and the renewal is addressed to 0x0300.
  connect(0x2201, 0x0300);
  EXPECT_EQ(dev.getDeviceID(), 0x0300);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].header.targetAddress, 0x0300);
  EXPECT_EQ(payloadOf(client.sent[0]), (Bytes{0x01, 0x01, 0x00, 0x04, 0x00}));
  // Asked again, it reports the notification in force and sends nothing.
  EXPECT_TRUE(volume.setNotification(&listener));
  EXPECT_EQ(client.sent.size(), 1u);
  // Connect and disconnect events are posted, so they reach the listener only here, in the order
  // the informations came.
  pumpEvents();
  EXPECT_EQ(listener.reasons(),
            (std::vector<uint32_t>{R::REASON_LOGDEV_CONNECTED, R::REASON_LOGDEV_DISCONNECTED,
                                   R::REASON_LOGDEV_CONNECTED}));
  EXPECT_EQ(listener.events[0].fblockKey, 0x2201);
  // Events caused by server informations carry no sender handle.
  EXPECT_EQ(listener.events[0].senderHandle, R::kNoSenderHandle);
}

// Only the implicit function is renewed. The single message per connection lists FktID 0x400, not
// plain's 0x401, and goes out with the implicit-notification TX control.
TEST_F(LogDevAdminTest, EveryConnectionRenewsImplicitNotifications) {
  CZvLogDevBase dev(0x22, 0x01, nullptr, &client);
  VolumeProperty implicit, plain;
  plain.setFunctionID(0x401);
  implicit.setUseImplicitNotifications(true);
  dev.addFunction(&implicit);
  dev.addFunction(&plain);
  admin().addLogDev(0x2201, &dev);
  for (int connection = 0; connection < 2; ++connection) {
    client.sent.clear();
    connect(0x2201);
    ASSERT_EQ(client.sent.size(), 1u);
    const auto& msg = client.sent[0];
    EXPECT_EQ(msg.header.functionID, ZvMOSTTypes::FKTID_NOTIFICATION);
    EXPECT_EQ(msg.transmissionVariant.getTXControl(),
              DSYSMOSTTypes::TX_CONTROL_IMPLICIT_NOTIFICATION);
    EXPECT_EQ(payloadOf(msg), (Bytes{0x01, 0x01, 0x00, 0x04, 0x00}));
    // Disconnecting makes the next iteration a fresh connection rather than a repeat.
    client.informationDisconnect({0x2201});
  }
}

TEST_F(LogDevAdminTest, ReportsReachTheDevicesOfTheirInstance) {
  struct Case {
    const char* what;
    uint8_t fb, inst;
    bool unconnectedToo;
    std::vector<int> receivers;  // indexes into devs
  };
  // receivers lists the indexes in devs that must get the report. Index 2 (0x2203) is never
  // connected, so it is reached only when the configuration allows unconnected delivery.
  const Case cases[] = {
      {"one instance", 0x22, 0x01, false, {0}},
      {"InstID 0xFF reaches every connected instance", 0x22, 0xFF, false, {0, 1}},
      {"unconnected instance gets nothing", 0x22, 0x03, false, {}},
      {"unconnected instance when configured", 0x22, 0x03, true, {2}},
      {"InstID 0xFF when configured", 0x22, 0xFF, true, {0, 1, 2}},
      {"other FBlock", 0x31, 0x01, false, {3}},
      {"unknown FBlock", 0x77, 0x01, false, {}},
  };
  UnconnectedDeliveryConfig config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed or removed per case, so cases do not affect one another.
    ZvSystemConfig::setMOSTConfig(c.unconnectedToo ? &config : nullptr);
    // New devices for every case, so received counts start at zero.
    std::vector<std::unique_ptr<ConsumingLogDev>> devs;
    const uint16_t keys[] = {0x2201, 0x2202, 0x2203, 0x3101};
    for (uint16_t key : keys) {
      devs.push_back(std::make_unique<ConsumingLogDev>(key >> 8, key & 0xFF, &client));
      admin().addLogDev(key, devs.back().get());
    }
    // 0x2203 is left out on purpose; it is the unconnected instance.
    client.informationConnect({{kRemote, 0x2201}, {kRemote, 0x2202}, {kRemote, 0x3101}});

    CZvMOSTMessageData report =
        makeReport(kRemote, c.fb, c.inst, 0x400, ZvMOSTTypes::OPTYPE_STATUS, {7, 8});
    admin().dispatchMOSTMessage(report);
    for (size_t i = 0; i < devs.size(); ++i) {
      const bool wanted = std::find(c.receivers.begin(), c.receivers.end(), static_cast<int>(i)) !=
                          c.receivers.end();
      // ASSERT ends the case on a wrong count, so received[0] is read only when it exists.
      ASSERT_EQ(devs[i]->received.size(), wanted ? 1u : 0u) << "device " << i;
      if (wanted) {
        EXPECT_EQ(devs[i]->received[0], (Bytes{7, 8}));
      }
    }
    // Every connected key is disconnected so the next case starts from the same state.
    client.informationDisconnect({0x2201, 0x2202, 0x3101});
  }
}

TEST_F(LogDevAdminTest, CatchAllDeviceSeesReportsOfEveryFBlock) {
  ConsumingLogDev any(0xFF, 0xFF, &client);
  ConsumingLogDev one(0x31, 0x01, &client);
  // The catch-all device has FBlock 0xFF and instance 0xFF and is registered under its own key.
  admin().addLogDev(ZvMOSTTypes::kCatchAllFBlockKey, &any);
  admin().addLogDev(0x3101, &one);
  connect(0x3101);
  CZvMOSTMessageData report =
      makeReport(kRemote, 0x31, 0x01, 0x400, ZvMOSTTypes::OPTYPE_STATUS, {1});
  admin().dispatchMOSTMessage(report);
  CZvMOSTMessageData other =
      makeReport(kRemote, 0x52, 0x01, 0x400, ZvMOSTTypes::OPTYPE_STATUS, {2});
  admin().dispatchMOSTMessage(other);
  // FBlock 0xFF with a plain instance, then the broadcast pair: each once.
  CZvMOSTMessageData broadcastFBlock =
      makeReport(kRemote, 0xFF, 0x03, 0x400, ZvMOSTTypes::OPTYPE_STATUS, {3});
  admin().dispatchMOSTMessage(broadcastFBlock);
  CZvMOSTMessageData broadcast =
      makeReport(kRemote, 0xFF, 0xFF, 0x400, ZvMOSTTypes::OPTYPE_STATUS, {4});
  admin().dispatchMOSTMessage(broadcast);
  // one gets only its own report; the catch-all gets all four, including the 0xFF/0xFF broadcast
  // exactly once.
  EXPECT_EQ(one.received, (std::vector<Bytes>{{1}}));
  EXPECT_EQ(any.received, (std::vector<Bytes>{{1}, {2}, {3}, {4}}));
}

TEST_F(LogDevAdminTest, FktIDsOnConnectDelayTheConnectionUntilTheListArrives) {
  struct Case {
    const char* what;
    uint8_t opType;
    Bytes payload;
    std::vector<uint16_t> fktIDs;
  };
  // Each case gives the op type and payload of the FktIDs answer and the list the device should
  // hold afterwards. An Error or an empty Status leaves the list empty but still completes the
  // connection.
  const Case cases[] = {
      {"boundary list",
       ZvMOSTTypes::OPTYPE_STATUS,
       {0x00, 0x30, 0x05, 0x00, 0x80},
       {0, 1, 2, 5, 6, 7}},
      {"only FktIDs", ZvMOSTTypes::OPTYPE_STATUS, {0x00, 0x10}, {0}},
      {"Error report", ZvMOSTTypes::OPTYPE_ERROR, {ZvMOSTTypes::ERROR_BUSY}, {}},
      {"empty Status", ZvMOSTTypes::OPTYPE_STATUS, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingLogConsumer base(adapter);
    CZvLogDevBase dev(0x22, 0x01, &base, &client);
    // With this set, a connection first sends FktIDs.Get and holds back the connected event.
    dev.setRequestFktsIdsOnConnect(true);
    admin().addLogDev(0x2201, &dev);
    client.sent.clear();
    connect(0x2201);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].header.functionID, ZvMOSTTypes::FKTID_FKTIDS);
    EXPECT_EQ(client.sent[0].header.opType, ZvMOSTTypes::OPTYPE_GET);
    pumpEvents();
    // Nothing is announced yet; the connection waits for the list.
    EXPECT_TRUE(base.events.empty());

    CZvMOSTMessageData report =
        makeReport(kRemote, 0x22, 0x01, ZvMOSTTypes::FKTID_FKTIDS, c.opType, c.payload);
    admin().dispatchMOSTMessage(report);
    pumpEvents();
    // Whatever the answer, exactly one connected event follows it.
    EXPECT_EQ(base.reasons(), std::vector<uint32_t>{R::REASON_LOGDEV_CONNECTED});
    EXPECT_EQ(dev.getFktIds(), c.fktIDs);
    client.informationDisconnect({0x2201});
  }
}

// A resolved device picks among the FBlocks the registry offers, whether
// its FBlock was there before the device was added or appears later; it
// registers as controller of that key only, and follows the FBlock when it
// goes and comes back.
TEST_F(LogDevAdminTest, ResolvedDeviceConnectsToAnFBlockOfTheRegistryAndFollowsIt) {
  // Returns the instance of the first key in registry order whose FBlock is fb, or kUnresolvedInst
  // if there is none. For fb 0x22 in offered, this gives 0x2203, so 0x03.
  auto lowest = [](uint8_t fb, const std::vector<uint16_t>& keys) -> uint8_t {
    for (uint16_t key : keys) {
      if ((key >> 8) == fb) return key & 0xFF;
    }
    return CZvLogDevBase::kUnresolvedInst;
  };
  // Pairs of node and FBlock key, as in informationConnect; without leaves out FBlock 0x22.
  const DSYSMOSTTypes::Registry offered = {{0x0300, 0x2203}, {0x0301, 0x3101}};
  const DSYSMOSTTypes::Registry without = {{0x0301, 0x3101}};
  for (bool fblockFirst : {true, false}) {
    SCOPED_TRACE(fblockFirst ? "FBlock before the device" : "device before the FBlock");
    // A fresh client per iteration, so its registration list and registry start empty.
    CZvCapturingMOSTClient own;
    own.responseMOSTClient(5, kOwnDevice);
    CZvLogDevBase dev(0x22, CZvLogDevBase::kUnresolvedInst, &listener, &own);
    if (fblockFirst) own.onRegistryUpdate(offered, ZvServices::DATA_STATE_VALID);
    own.getLogDevAdmin().addResolvedLogDev(0x22, &dev, lowest);
    if (!fblockFirst) {
      // Before the registry offers FBlock 0x22, nothing is registered.
      EXPECT_TRUE(own.getDevCtrlsToRegister().empty());
      own.onRegistryUpdate(offered, ZvServices::DATA_STATE_VALID);
    }
    // Only the resolved key is registered, not 0x3101 from the same registry.
    EXPECT_EQ(own.getDevCtrlsToRegister(), DSYSMOSTTypes::FBlockKeyVector{0x2203});
    EXPECT_EQ(dev.getInstID(), 0x03);
    own.informationConnect({{0x0300, 0x2203}});
    EXPECT_EQ(dev.getDeviceID(), 0x0300);

    own.informationDisconnect({0x2203});
    // The FBlock leaves the registry; the device stays unconnected until it comes back.
    own.onRegistryUpdate(without, ZvServices::DATA_STATE_VALID);
    EXPECT_FALSE(dev.isConnected());
    own.onRegistryUpdate(offered, ZvServices::DATA_STATE_VALID);
    // The FBlock comes back on another node, and the device follows it to 0x0302.
    own.informationConnect({{0x0302, 0x2203}});
    EXPECT_EQ(dev.getDeviceID(), 0x0302);
    EXPECT_EQ(own.getDevCtrlsToRegister(), DSYSMOSTTypes::FBlockKeyVector{0x2203});
  }
}

class RegistryListenerTest : public ::testing::Test {
 protected:
  // port, adapter, connected and registry are declared before admin, so they exist when it is
  // built from them.
  RegistryListenerTest()
      : adapter(&port), admin(connected, registry, port), a(adapter), b(adapter) {}
  CZvFakeMOSTClientPort port;
  CZvMOSTAdapter adapter;
  CZvLogDevAdmin::ConnectedDevices connected;
  std::vector<uint16_t> registry;
  CZvLogDevAdmin admin;
  RecordingLogConsumer a, b;
};

TEST_F(RegistryListenerTest, SubscriptionFollowsTheFirstAndLastListener) {
  CZvTraceCapture capture("framework_frameworkcomponents_most_CZvLogDevAdmin*");
  admin.registerCentralRegistryListener(&a);
  // The first listener of either kind subscribes the port to the registry.
  EXPECT_TRUE(port.registrySubscribed);
  admin.registerInstChangesListener(0x22, &b);
  // Registering again only traces a warning, which the capture checks.
  admin.registerCentralRegistryListener(&a);
  EXPECT_TRUE(capture.contains("Attempt to register CentralRegistryListener twice"));
  admin.registerInstChangesListener(0x22, &b);
  EXPECT_TRUE(capture.contains("Attempt to register InstChangesListener twice"));
  admin.unregisterCentralRegistryListener(&a);
  // Still subscribed, because b is still registered as an InstChanges listener.
  EXPECT_TRUE(port.registrySubscribed);
  admin.unregisterCentralRegistryListener(&a);
  EXPECT_TRUE(capture.contains("Attempt to unregister unknown CentralRegistryListener"));
  // b is registered for 0x22, so unregistering it for 0x31 is unknown and changes nothing.
  admin.unregisterInstChangesListener(0x31, &b);
  EXPECT_TRUE(capture.contains("Attempt to unregister unknown InstChangesListener"));
  admin.unregisterInstChangesListener(0x22, &b);
  // Removing the last listener ends the subscription.
  EXPECT_FALSE(port.registrySubscribed);
  pumpEvents();
  EXPECT_TRUE(a.events.empty());  // the registry was not known yet
}

TEST_F(RegistryListenerTest, ListenersHearOfTheirFBlockOnly) {
  // With the registry known, a new InstChanges listener is told at once.
  port.registryKnown = true;
  admin.registerInstChangesListener(0x22, &a);
  admin.registerInstChangesListener(0x31, &b);
  admin.registerCentralRegistryListener(&b);
  pumpEvents();
  EXPECT_EQ(a.reasons(), std::vector<uint32_t>{R::REASON_INST_CHANGES});  // known registry: at once
  a.events.clear();
  b.events.clear();

  // a hears each call, one with a key added and one with keys removed, because each touches FBlock
  // 0x22. b's FBlock 0x31 is in neither call.
  admin.notifyInstChangesListeners({0x2202}, {});
  admin.notifyInstChangesListeners({}, {0x2201, 0x5201});
  admin.notifyCentralRegistryListeners();
  pumpEvents();
  ASSERT_EQ(a.reasons(), (std::vector<uint32_t>{R::REASON_INST_CHANGES, R::REASON_INST_CHANGES}));
  // The event names the FBlock with instance 0 (0x2200), not the changed key 0x2202.
  EXPECT_EQ(a.events[0].fblockKey, 0x2200);
  EXPECT_EQ(b.reasons(), std::vector<uint32_t>{R::REASON_CENTRAL_REGISTRY});
}

TEST_F(LogDevAdminTest, DestroyedConsumerLeavesEveryTable) {
  CZvLogDevBase dev(0x22, 0x01, nullptr, &client);
  VolumeProperty volume;
  dev.addFunction(&volume);
  admin().addLogDev(0x2201, &dev);
  connect(0x2201);
  {
    // gone is entered in every table a consumer can be in.
    RecordingLogConsumer gone(adapter);
    dev.registerBaseListener(&gone);
    volume.addObserver(&gone);
    volume.setNotification(&gone);
    admin().registerCentralRegistryListener(&gone);
    admin().registerInstChangesListener(0x22, &gone);
  }
  // Leaving the scope destroyed gone, and it is gone from the device's and the function's tables.
  EXPECT_EQ(dev.sizeBaseListeners(), 0u);
  EXPECT_FALSE(volume.hasObserver());
  EXPECT_TRUE(volume.getNotificationConsumerList()->empty());
  // Notifying and pumping afterwards runs through the admin's tables with gone destroyed.
  admin().notifyCentralRegistryListeners();
  pumpEvents();
}

}  // namespace
