// The MOST client against a server in the same process: batches, the batch
// purge of an external clean-up, and server-initiated instance changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/tests/dsysmost_echo_server.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_reports.h"

namespace {

using namespace ZvMOSTTypes;

// Pumps this thread's loop until done() holds; false after a generous bound.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    CZvEventLoop::current().runUntilIdle();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Keeps the target addresses of every message of every request.
class TargetRecordingServer : public zv_test::EchoServer {
 public:
  explicit TargetRecordingServer(const CZvString& role) : EchoServer(role) {}
  void requestProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) override {
    requests.push_back({msg.header.targetAddress});
    EchoServer::requestProcessMessage(clientID, msg);
  }
  void requestProcessMessageVector(uint32_t clientID,
                                   const DSYSMOSTTypes::MessageVector& msgs) override {
    std::vector<uint16_t> targets;
    for (const auto& msg : msgs) targets.push_back(msg.header.targetAddress);
    requests.push_back(targets);
    EchoServer::requestProcessMessageVector(clientID, msgs);
  }
  size_t count(const std::string& call) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c == call ? 1 : 0;
    return n;
  }
  std::vector<std::vector<uint16_t>> requests;  // one entry per request
};

class MOSTClientServerTest : public ::testing::Test {
 protected:
  MOSTClientServerTest() {
    CZvServiceBroker::setNamespace(("clientsrv" + std::to_string(getpid())).c_str());
    ZvServices::resetReports();
    server.reset(new TargetRecordingServer("ClientServerRole"));
    server->offer(false);
    client.reset(new CZvMOSTClientImpl("ClientServerRole"));
  }
  ~MOSTClientServerTest() override {
    client.reset();
    CZvEventLoop::current().runUntilIdle();
    server.reset();
    CZvEventLoop::current().runUntilIdle();
  }
  void SetUp() override {
    ASSERT_TRUE(waitFor([&] { return client->isRegistered(); }));
  }

  // A Status to target, as an FBlock sends it.
  static DSYSMOSTTypes::MessageType statusTo(uint16_t target) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.targetAddress = target;
    msg.header.fblockID = 0x22;
    msg.header.instID = 0x01;
    msg.header.functionID = 0x400;
    msg.header.opType = OPTYPE_STATUS;
    return msg;
  }

  std::unique_ptr<TargetRecordingServer> server;
  std::unique_ptr<CZvMOSTClientImpl> client;
};

TEST_F(MOSTClientServerTest, AFlushSendsTheBatchAsOneRequest) {
  client->startMOSTMessages();
  client->requestServerProcessMessage(statusTo(0x0101), true);
  // One that names this node as its source already waits in the batch too.
  DSYSMOSTTypes::MessageType fromThisNode = statusTo(0x0102);
  fromThisNode.header.sourceAddress = client->getNodeDeviceID();
  client->requestServerProcessMessage(fromThisNode, true);
  client->requestServerProcessMessage(statusTo(0x0103), false);  // not batchable: at once
  client->flushMOSTMessages();
  EXPECT_FALSE(client->isBatchMode());
  ASSERT_TRUE(waitFor([&] { return server->requests.size() == 2; }));
  EXPECT_EQ(server->requests[0], (std::vector<uint16_t>{0x0103}));
  EXPECT_EQ(server->requests[1], (std::vector<uint16_t>{0x0101, 0x0102}));
  EXPECT_EQ(server->count("requestProcessMessageVector"), 1u);
}

TEST_F(MOSTClientServerTest, AnExternalCleanUpDropsBatchedMessagesToExternalDevices) {
  client->startMOSTMessages();
  client->requestServerProcessMessage(statusTo(0x0101), true);  // external
  client->requestServerProcessMessage(statusTo(0x1101), true);  // internal
  client->requestServerProcessMessage(statusTo(0xFFFF), true);  // external too
  client->informationCleanUp(DSYSMOSTServer::CLEANUP_INTERNAL, 0x2201, 0x0100);
  client->informationCleanUp(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  client->flushMOSTMessages();
  ASSERT_TRUE(waitFor([&] { return !server->requests.empty(); }));
  ASSERT_EQ(server->requests.size(), 1u);
  EXPECT_EQ(server->requests[0], (std::vector<uint16_t>{0x1101}));
}

TEST_F(MOSTClientServerTest, ServerInstanceChangeIsConfirmedOnlyWhenTheAdminMovedTheDevice) {
  auto* device = new CZvDeviceBase(0x22, 0x01, nullptr, client.get(), true);
  auto* neighbour = new CZvDeviceBase(0x22, 0x05, nullptr, client.get(), true);
  client->getDeviceAdmin().addDevice(0x2201, device);
  client->getDeviceAdmin().addDevice(0x2205, neighbour);

  // Refused: instance 5 is taken. Nothing is confirmed, nothing moves.
  client->informationChangeInstID(0x2201, 0x05);
  EXPECT_EQ(device->getFBlockKey(), 0x2201);
  EXPECT_EQ(client->getDeviceAdmin().getDevice(0x2205), neighbour);

  client->informationChangeInstID(0x2201, 0x03);
  EXPECT_EQ(device->getFBlockKey(), 0x2203);
  EXPECT_EQ(client->getDeviceAdmin().getDevice(0x2203), device);
  ASSERT_TRUE(waitFor([&] { return server->count("requestChangeInstID") == 1; }));
  // The echo server repeats the change for the old key, which no device
  // holds any more: not confirmed again.
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(server->count("requestChangeInstID"), 1u);
}

}  // namespace
