// The simulated server with real MOST clients in one process: registration,
// activation, the standard functions answered end to end, segmentation, and
// re-registration after a server restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include <unistd.h>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/mostsim/sim_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The key of the fixture's FBlock; the device below is built from its two bytes, 0x52 and 0x01,
// and is added under it.
constexpr uint16_t kKey = 0x5201;

class RecordingSink : public IZvLogDevReportSink {
 public:
  // Keeps a copy of every report in arrival order, so `ask` can read the first one and the tests
  // can count duplicates.
  void onReport(const CZvMOSTMessageData& message) override { reports.push_back(message); }
  std::vector<CZvMOSTMessageData> reports;
};

// A function with a long answer, to be segmented on its way.
class LongAnswer : public RecordingFunction {
 public:
  LongAnswer() : RecordingFunction(0x400, false) {}
  // Answers with 100 bytes, 0 to 99, before the recorded handling. The server's segment size of 45
  // makes the answer travel as 45, 45 and 10 bytes. The low 16 bits of `routing` go out as the
  // address, and the high 16 bits as the last argument.
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routing) override {
    Bytes text(100);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(i);
    CZvByteStream payload(text.data(), static_cast<uint32_t>(text.size()));
    getDevice()->sendMessage(static_cast<uint16_t>(routing), 12, getFunctionID(), 0, 0, payload,
                             routing >> 16);
    return RecordingFunction::readFromMessage(message, routing);
  }
};

// Runs the event loop until idle, up to 200 rounds, checking `done` after each round. The final
// check also counts a condition met in the last round. A false result means it timed out.
bool pumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    CZvEventLoop::current().runUntilIdle();
    if (done()) return true;
  }
  return done();
}

class SimServerTest : public ::testing::Test {
 protected:
  SimServerTest() {
    // A namespace of our own: no server of another test process can answer.
    CZvServiceBroker::setNamespace(("mostsim-server-" + std::to_string(getpid())).c_str());
    startServer();
    fblockClient = std::make_unique<CZvMOSTClientImpl>("MOSTSubSystem");
    device = new CZvDeviceBase(0x52, 0x01, nullptr, fblockClient.get());
    device->setVersionEnabled(true);
    // The version 4, 5, 6 is what the FktID 0x010 queries below expect back.
    device->setVersion(4, 5, 6);
    device->addFunction(&longAnswer);
    fblockClient->getDeviceAdmin().addDevice(kKey, device);
    adapter = std::make_unique<CZvMOSTAdapter>(fblockClient.get());
    consumer = std::make_unique<RecordingConsumer>(*adapter);
    device->registerBaseListener(consumer.get());  // registers the FBlock

    ctrlClient = std::make_unique<CZvMOSTClientImpl>("MOSTSubSystem");
    ctrlClient->getLogDevAdmin().setReportSink(&sink);
    ctrlClient->sendLogDevRegistration(kKey, true);
    // This is EXPECT rather than ASSERT because a constructor cannot return early. A test whose
    // setup timed out still runs, and fails at its own checks.
    EXPECT_TRUE(pumpUntil([this] { return device->isActive() && ctrlClient->isRegistered(); }));
  }
  // The explicit resets fix the teardown order: listener, then clients, then server. The final
  // idle run handles events that the teardown left pending.
  ~SimServerTest() override {
    ctrlClient->getLogDevAdmin().setReportSink(nullptr);
    consumer.reset();
    ctrlClient.reset();
    fblockClient.reset();
    server.reset();
    CZvEventLoop::current().runUntilIdle();
  }

  void startServer() {
    SZvSimConfig config;
    // With the 100-byte answer, 45 forces three segments. The remote node adds FBlock 0x3101 at
    // 0x0200 to the registry.
    config.segmentSize = 45;
    config.remoteNodes.push_back({0x0200, {0x3101}});
    server = std::make_unique<CZvSimServer>("MOSTSubSystem", config);
    // ASSERT inside a void helper only returns from the helper, so the callers check the server's
    // state themselves.
    ASSERT_TRUE(server->start(false));
  }

  // Sends a command from the controller client and waits for one report.
  const CZvMOSTMessageData* ask(uint16_t key, uint16_t fkt, uint8_t op, Bytes payload = {}) {
    sink.reports.clear();
    DSYSMOSTTypes::MessageType msg;
    msg.header.targetAddress = 0x0100;
    msg.header.fblockID = static_cast<uint8_t>(key >> 8);
    msg.header.instID = static_cast<uint8_t>(key);
    msg.header.functionID = fkt;
    msg.header.opType = op;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    ctrlClient->requestServerProcessMessage(msg, false);
    if (!pumpUntil([this] { return !sink.reports.empty(); })) return nullptr;
    return &sink.reports.front();
  }

  std::unique_ptr<CZvSimServer> server;
  LongAnswer longAnswer;
  std::unique_ptr<CZvMOSTClientImpl> fblockClient;
  std::unique_ptr<CZvMOSTAdapter> adapter;
  std::unique_ptr<RecordingConsumer> consumer;
  std::unique_ptr<CZvMOSTClientImpl> ctrlClient;
  RecordingSink sink;
  CZvDeviceBase* device = nullptr;
};

Bytes bytesOf(const CZvMOSTMessageData& m) {
  return Bytes(m.data.getData(), m.data.getData() + m.data.getSize());
}

TEST_F(SimServerTest, StandardFunctionsAreAnsweredThroughTheServer) {
  EXPECT_EQ(server->network().ownerOf(kKey), fblockClient->getClientID());
  EXPECT_EQ(fblockClient->getOwnDeviceID(), 0x0100);

  const CZvMOSTMessageData* r = ask(kKey, 0x000, 1);
  ASSERT_NE(r, nullptr);
  // Op type 1 is sent as the request, and the answer comes back with op type 12.
  EXPECT_EQ(r->header.getOpType(), 12);
  // FktIDs 0x001, 0x002, 0x010 and 0x400.
  EXPECT_EQ(bytesOf(*r), (Bytes{0x00, 0x30, 0x10, 0x01, 0x14, 0x00, 0x40, 0x10}));

  r = ask(kKey, 0x010, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{4, 5, 6}));

  r = ask(kKey, 0x002, 1, {0x01, 0x00});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{0x01, 0x00}));

  r = ask(kKey, 0x123, 1);
  ASSERT_NE(r, nullptr);
  // A function the device does not offer is answered with op type 15 rather than 12.
  EXPECT_EQ(r->header.getOpType(), 15);
  EXPECT_EQ(bytesOf(*r), (Bytes{0x03}));
}

TEST_F(SimServerTest, LongAnswersArriveReassembled) {
  const CZvMOSTMessageData* r = ask(kKey, 0x400, 1);
  ASSERT_NE(r, nullptr);
  // One report of all 100 bytes, with transmission info 0, shows the three segments were put back
  // together before delivery.
  ASSERT_EQ(r->data.getSize(), 100u);
  EXPECT_EQ(r->data.getData()[99], 99);
  EXPECT_EQ(r->transmissionInfo, 0);
  EXPECT_EQ(sink.reports.size(), 1u);
}

TEST_F(SimServerTest, CommandsToAbsentFBlocksComeBackAsFailures) {
  const CZvMOSTMessageData* r = ask(0x7701, 0x000, 1);
  ASSERT_NE(r, nullptr);
  // A command to an unregistered key bounces to its sender and keeps its own FBlock key.
  EXPECT_EQ(r->transmissionInfo, CZvSimNetwork::kTargetNotReached);
  EXPECT_EQ(r->header.getFBlockKey(), 0x7701);
}

TEST_F(SimServerTest, ARestartedServerSeesEveryFBlockRegisteredAgain) {
  // Each wait depends on the step before it. The client must see the old server go, the new server
  // must hear the FBlock again, and the controller must re-register before it can ask.
  server.reset();
  ASSERT_TRUE(pumpUntil([this] { return !fblockClient->isRegistered(); }));
  startServer();
  ASSERT_TRUE(pumpUntil([this] { return server->network().ownerOf(kKey) != 0; }));
  EXPECT_EQ(server->network().ownerOf(kKey), fblockClient->getClientID());
  ASSERT_TRUE(pumpUntil([this] { return ctrlClient->isRegistered(); }));
  const CZvMOSTMessageData* r = ask(kKey, 0x010, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bytesOf(*r), (Bytes{4, 5, 6}));
}

TEST_F(SimServerTest, CommunicationStateAndControlArePublished) {
  EXPECT_TRUE(pumpUntil([this] { return fblockClient->isCommunicationOk(); }));
  consumer->events.clear();
  // Stopping communication is expected to reach the FBlock's listener as a disable event, and
  // communicating again as an enable event.
  fblockClient->requestSetCommunicationCtrl(DSYSMOSTServer::COMM_CTRL_STOP);
  ASSERT_TRUE(pumpUntil([this] {
    for (const auto& e : consumer->events) {
      if (e.reason == CZvDeviceInfoData::REASON_COMMCTRL_DISABLE) return true;
    }
    return false;
  }));
  fblockClient->requestSetCommunicationCtrl(DSYSMOSTServer::COMM_CTRL_COMMUNICATE);
  ASSERT_TRUE(pumpUntil([this] {
    return !consumer->events.empty() &&
           consumer->events.back().reason == CZvDeviceInfoData::REASON_COMMCTRL_ENABLE;
  }));
}

// The clients of one thread share a proxy, and so one connection; the
// server tells them apart by their sessions. On the server's external node
// a report goes to every controller of its FBlock there: each of them gets
// it once, also after another client of the connection has left.
TEST_F(SimServerTest, EveryClientOfASharedConnectionGetsEachReportOnce) {
  struct SController {
    // Each controller is a separate client registered for `kKey`, with its own sink so its reports
    // can be counted apart.
    SController() : client("MOSTSubSystem") {
      client.getLogDevAdmin().setReportSink(&sink);
      client.sendLogDevRegistration(kKey, true);
    }
    ~SController() { client.getLogDevAdmin().setReportSink(nullptr); }
    CZvMOSTClientImpl client;
    RecordingSink sink;
  };
  auto first = std::make_unique<SController>();
  auto second = std::make_unique<SController>();
  ASSERT_TRUE(
      pumpUntil([&] { return first->client.isRegistered() && second->client.isRegistered(); }));
  // Asks from the second controller; how many reports each controller has.
  auto reportsPerController = [&](std::vector<RecordingSink*> sinks) {
    for (RecordingSink* s : sinks) s->reports.clear();
    DSYSMOSTTypes::MessageType get;
    get.header.targetAddress = 0x0100;
    get.header.fblockID = kKey >> 8;
    get.header.instID = kKey & 0xFF;
    get.header.functionID = ZvMOSTTypes::FKTID_VERSION;
    get.header.opType = ZvMOSTTypes::OPTYPE_GET;
    second->client.requestServerProcessMessage(get, false);
    // Waits until every sink has a report. The extra idle run then lets any duplicate arrive
    // before the counts are taken.
    EXPECT_TRUE(pumpUntil([&] {
      for (RecordingSink* s : sinks) {
        if (s->reports.empty()) return false;
      }
      return true;
    }));
    CZvEventLoop::current().runUntilIdle();
    std::vector<size_t> counts;
    for (RecordingSink* s : sinks) counts.push_back(s->reports.size());
    return counts;
  };
  EXPECT_EQ(reportsPerController({&sink, &first->sink, &second->sink}),
            (std::vector<size_t>{1, 1, 1}));
  first.reset();
  // Three clients are left: the FBlock client, the fixture's controller and the second controller.
  ASSERT_TRUE(pumpUntil([this] { return server->network().clientCount() == 3; }));
  EXPECT_EQ(reportsPerController({&sink, &second->sink}), (std::vector<size_t>{1, 1}));
}

TEST_F(SimServerTest, AClientThatLeavesIsCleanedUpAfter) {
  const size_t before = server->network().getRegistry().size();
  // The FBlock's entry leaves the registry, so the registry shrinks by exactly one.
  consumer.reset();  // releasing the last listener deregisters the FBlock
  ASSERT_TRUE(pumpUntil([this] { return server->network().ownerOf(kKey) == 0; }));
  EXPECT_EQ(server->network().getRegistry().size(), before - 1);
  ctrlClient->getLogDevAdmin().setReportSink(nullptr);
  ctrlClient.reset();
  // Only the FBlock client is still connected.
  ASSERT_TRUE(pumpUntil([this] { return server->network().clientCount() == 1; }));
  // Recreated because the fixture's destructor calls through `ctrlClient` and would otherwise
  // dereference null.
  ctrlClient = std::make_unique<CZvMOSTClientImpl>("MOSTSubSystem");  // for the fixture's end
}

}  // namespace
