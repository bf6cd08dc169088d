// The proxy, stub and client base connected within one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "fbkit/client/dsysmost_dummy_impl.h"
#include "fbkit/client/tests/dsysmost_echo_server.h"
#include "fbkit/client/tests/dsysmost_recording_client.h"
#include "fbkit/client/tests/dsysmost_test_util.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_thread.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_reports.h"

using namespace DSYSMOSTServer;
using namespace DSYSMOSTTypes;
using zv_test::EchoServer;
using zv_test::pumpUntil;
using zv_test::RecordingClient;

namespace {

class DSYSMOSTInProcess : public ::testing::Test {
 protected:
  // SetUp gives every test a broker namespace built from the process id (pid 4242 gives
  // "inproc4242"), and it zeroes the report counters that later checks such as invalidAccessCount
  // and notImplementedCount read.
  void SetUp() override {
    // Each test process has its own namespace: no other test's server is seen.
    CZvServiceBroker::setNamespace(("inproc" + std::to_string(getpid())).c_str());
    ZvServices::resetReports();
  }
  // Events still queued on this thread are handled here, so nothing left over from one test is
  // processed during the next.
  void TearDown() override { CZvEventLoop::current().runUntilIdle(); }

  // Waits for the client's connection and registers it for every
  // information.
  static void connectAndRegister(RecordingClient& client) {
    // A failing ASSERT only leaves this helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there.
    ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
    ASSERT_GT(client.registerMOSTClientExt(zv_test::allInformationIds(), "x"), 0);
    // The echo server answers the first registration with client ID 7, which is why later requests
    // in these tests pass 7.
    ASSERT_TRUE(client.waitFor("responseMOSTClient 7 100"));
  }
};

// Starts the client before any server exists. It is refused until the server offers, and then it
// connects, registers and reads the server's version.
TEST_F(DSYSMOSTInProcess, ProxyConnectsWhenTheServerAppearsAndRegisters) {
  RecordingClient client("role");
  ASSERT_NE(client.getProxy(), nullptr);
  // No server yet: requests are dropped and registrations refused.
  CZvEventLoop::current().runUntilIdle();
  EXPECT_FALSE(client.getProxy()->isConnected());
  EXPECT_EQ(client.registerMOSTClientExt(zv_test::allInformationIds(), "app-main"), -1);

  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  // Server and client share one process, so the connection is in-process, not cross-process.
  EXPECT_FALSE(client.getProxy()->isConnectedCrossProcess());
  EXPECT_GT(client.registerMOSTClientExt(zv_test::allInformationIds(), "app-main"), 0);
  EXPECT_TRUE(client.waitFor("responseMOSTClient 7 100"));
  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(server.calls[0], "registerMOSTClientExt app-main");
  // The answer to the registration also sets the data state of responseMOSTClient, which other
  // code can query.
  EXPECT_EQ(client.getProxy()->getDataState(responseMOSTClientId), ZvServices::DATA_VALID);
  CZvVersion version;
  // getServerImplVersion stays false until the version answer has arrived, so the loop is pumped
  // until it succeeds.
  ASSERT_TRUE(pumpUntil([&] { return client.getProxy()->getServerImplVersion(version); }));
  EXPECT_EQ(version, CZvVersion(0, 1, 0));
}

TEST_F(DSYSMOSTInProcess, SecondRegistrationWhileUnansweredGetsBusy) {
  EchoServer server("role", /*autoAnswer=*/false);
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  RecordingClient second("role");  // shares the thread's proxy
  ASSERT_TRUE(pumpUntil([&] { return second.connected == 1; }));
  EXPECT_EQ(second.getProxy(), client.getProxy());

  ASSERT_GT(client.registerMOSTClientExt({}, "first"), 0);
  ASSERT_GT(second.registerMOSTClientExt({}, "second"), 0);
  ASSERT_TRUE(second.waitFor("registerMOSTClientExtFailed 517"));
  EXPECT_EQ(server.calls, std::vector<std::string>{"registerMOSTClientExt first"});
  // The failure event goes only to the second caller's events and never shows up in the first
  // client's.
  EXPECT_TRUE(client.events.empty()) << "the busy answer goes to its caller only";

  // The awaited answer reaches the first caller, and the server is free again.
  server.responseMOSTClient(3, 0x0101);
  // The values appear in hex without a prefix: 0x0101 is recorded as "101".
  EXPECT_TRUE(client.waitFor("responseMOSTClient 3 101"));
  EXPECT_FALSE(second.has("responseMOSTClient 3 101"));
  // Once the pending answer is delivered, a new registration from the second client reaches the
  // server, which now has two calls.
  ASSERT_GT(second.registerMOSTClientExt({}, "second"), 0);
  ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 2; }));
}

TEST_F(DSYSMOSTInProcess, AttributesAreCachedAndUnchangedValuesSendNothing) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  server.setDeviceID(0x0101);  // before anybody listens
  RecordingClient client("role");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  // Registry is never set, so subscribing yields no event and its state stays DATA_NOT_AVAILABLE.
  client.notifyOn(RegistryId, true);  // never set: no answer yet
  ASSERT_TRUE(client.waitFor("DeviceID 101 2"));
  EXPECT_EQ(client.getProxy()->getDeviceIDAttribute(), 0x0101);
  EXPECT_EQ(client.getProxy()->getDataState(DeviceIDId), ZvServices::DATA_VALID);
  EXPECT_EQ(client.getProxy()->getDataState(RegistryId), ZvServices::DATA_NOT_AVAILABLE);

  size_t before = client.events.size();
  // Setting the same valid value again must produce no event, so the event count is compared
  // before and after draining the loop.
  server.setDeviceID(0x0101);
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(client.events.size(), before) << "an unchanged valid value is not sent";

  server.setDeviceID(0x0102);
  ASSERT_TRUE(client.waitFor("DeviceID 102 2"));
  // An error on the attribute keeps the last value but sends it with the invalid marker.
  server.error(DeviceIDId);
  ASSERT_TRUE(client.waitFor("DeviceID 102 1"));
  EXPECT_EQ(client.getProxy()->getDataState(DeviceIDId), ZvServices::DATA_INVALID);
  // After an invalid update the same value is sent again: it becomes valid.
  server.setDeviceID(0x0102);
  ASSERT_TRUE(pumpUntil([&] { return client.events.back() == "DeviceID 102 2"; }));

  // A second consumer of the same proxy is answered from the cache.
  RecordingClient other("role");
  ASSERT_TRUE(pumpUntil([&] { return other.connected == 1; }));
  other.notifyOn(DeviceIDId, true);
  EXPECT_TRUE(other.waitFor("DeviceID 102 2"));
  EXPECT_EQ(server.getListenerCount(DeviceIDId), 1u) << "one proxy, one listener at the stub";

  // Each attribute answers with its own value: the registry, too, reaches
  // its listener and then a new consumer from the cache.
  server.setRegistry({{0x0101, 0x2201}, {0x0102, 0x2202}});
  ASSERT_TRUE(client.waitFor("Registry 101:2201 102:2202 2"));
  other.notifyOn(RegistryId, true);
  EXPECT_TRUE(other.waitFor("Registry 101:2201 102:2202 2"));
  // getRegistry is read outside any handler here, and the checked size is 2.
  EXPECT_EQ(client.getProxy()->getRegistry().size(), 2u);
}

// Calls the proxy getters inside a handler, where only the matching ones are
// allowed.
class GetterClient : public RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  void informationConnect(const DeviceInfoVector& d) override {
    RecordingClient::informationConnect(d);
    devicesSeen = getProxy()->getDevices().size();
    validSeen = getProxy()->getValidDevices().size();
  }
  // Starts at 99 so that a 0 after the handler proves the getter ran and returned empty storage.
  size_t devicesSeen = 99;
  size_t validSeen = 0;
};

TEST_F(DSYSMOSTInProcess, GettersOutsideTheirResponseReportInvalidAccess) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  GetterClient client("role");
  ASSERT_NO_FATAL_FAILURE(connectAndRegister(client));
  // Counters are reset after registering, so the single invalid access counted below comes from
  // the handler alone.
  ZvServices::resetReports();
  client.requestRegisterDevCtrls(7, {0x2201, 0x2202});
  ASSERT_TRUE(client.waitFor("informationConnect 101:2201 101:2202"));
  EXPECT_EQ(client.validSeen, 2u);
  EXPECT_EQ(client.devicesSeen, 0u) << "the storage of the current response";
  EXPECT_EQ(ZvServices::invalidAccessCount(), 1u);
  EXPECT_EQ(ZvServices::lastInvalidAccess(), "Devices");

  // A getter called outside any handler is reported under a different name, with the suffix
  // "_NoResponse".
  client.getProxy()->getRegEntries();  // outside any handler
  EXPECT_EQ(ZvServices::lastInvalidAccess(), "RegEntries_NoResponse");
}

TEST_F(DSYSMOSTInProcess, UnimplementedHandlersAreReported) {
  // Bare overrides only the connect and disconnect callbacks. Every response or update it receives
  // falls to the base class handlers, which raise notImplementedCount.
  class Bare : public CDSYSMOSTServerClientBase {
   public:
    using CDSYSMOSTServerClientBase::CDSYSMOSTServerClientBase;
    void componentConnected(CZvProxyBase*) override { ++connected; }
    void componentDisconnected(CZvProxyBase*) override {}
    int connected = 0;
  };
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  Bare client("role");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  // Registering for all information IDs makes the three answers below reach Bare's unimplemented
  // handlers.
  ASSERT_GT(client.registerMOSTClientExt(zv_test::allInformationIds(), "x"), 0);
  client.requestSetRegistryFilter(1, {});  // the server answers responseInvalid
  client.notifyOn(ExtDeviceIDId, true);
  client.requestEnableNotificationProxy(0x55);
  // responseMOSTClient, responseInvalid and the ExtDeviceID update.
  EXPECT_TRUE(pumpUntil([] { return ZvServices::notImplementedCount() == 3; }));
}

TEST_F(DSYSMOSTInProcess, ServerGoingAwayDisconnectsAndANewOneReconnects) {
  RecordingClient client("role");
  // Held by pointer so the server can be destroyed and replaced while the client lives on.
  auto server = std::make_unique<EchoServer>("role");
  ASSERT_TRUE(server->offer(false));
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  server->setDeviceID(0x0101);
  ASSERT_TRUE(client.waitFor("DeviceID 101 2"));

  // Destroying the server disconnects the client. The cached DeviceID keeps its place but becomes
  // DATA_INVALID.
  server.reset();
  ASSERT_TRUE(pumpUntil([&] { return client.disconnected == 1; }));
  EXPECT_FALSE(client.getProxy()->isConnected());
  EXPECT_EQ(client.getProxy()->getDataState(DeviceIDId), ZvServices::DATA_INVALID);

  // A new server under the same name reconnects the same proxy. The client never calls notifyOn
  // again, yet it receives the next update.
  server = std::make_unique<EchoServer>("role");
  ASSERT_TRUE(server->offer(false));
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 2; }));
  server->setDeviceID(0x0203);  // the notification was renewed by the proxy
  EXPECT_TRUE(client.waitFor("DeviceID 203 2"));
}

TEST_F(DSYSMOSTInProcess, UnregistrationAndClientEndCloseTheSession) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  {
    RecordingClient client("role");
    ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
    ASSERT_GT(client.registerMOSTClientExt({}, "a"), 0);
    ASSERT_TRUE(client.waitFor("responseMOSTClient 7 100"));
    client.unregisterMOSTClientExt();
    ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 2; }));
    EXPECT_EQ(server.calls[1], "unregisterMOSTClientExt 1");
    // A plain registration after unregistering opens session 2 and is answered with client ID 8.
    ASSERT_GT(client.registerMOSTClient({}), 0);
    ASSERT_TRUE(client.waitFor("responseMOSTClient 8 100"));
  }
  // The client (and with it the proxy) is gone: its open registration closes.
  ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 4; }));
  EXPECT_EQ(server.calls[3], "unregisterMOSTClient 2");
  EXPECT_EQ(server.getPeerCount(), 0u);
}

TEST_F(DSYSMOSTInProcess, StubOnAnotherThread) {
  // These values cross threads: the flags are written on one thread and read on the other, hence
  // the atomics.
  std::atomic<bool> stop{false};
  std::atomic<bool> offered{false};
  std::atomic<CZvEventLoop*> serverLoop{nullptr};
  // The server is created, offered and pumped on its own thread and event loop. Every call from
  // the client therefore crosses threads.
  std::thread serverThread([&] {
    EchoServer server("threaded");
    offered = server.offer(false);
    serverLoop = &CZvEventLoop::current();
    // The server loop is polled with 100 microsecond pauses until stop is set. The server is
    // destroyed on its own thread when the lambda returns.
    while (!stop) {
      CZvEventLoop::current().runUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  // The client is created only once the other thread reports a successful offer.
  ASSERT_TRUE(pumpUntil([&] { return offered.load(); }));
  RecordingClient client("threaded");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  ASSERT_GT(client.registerMOSTClientExt(zv_test::allInformationIds(), "t"), 0);
  ASSERT_TRUE(client.waitFor("responseMOSTClient 7 100"));
  MessageType m = zv_test::sampleMessage();
  for (int i = 0; i < 100; ++i) {
    m.header.functionID = static_cast<uint16_t>(i);
    client.requestProcessMessage(7, m);
  }
  ASSERT_TRUE(pumpUntil([&] { return client.messages.size() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(client.messages[i].header.functionID, i) << "in order";
  stop = true;
  serverThread.join();
  // Joining the thread destroyed the server, so the client must see its first disconnect.
  EXPECT_TRUE(pumpUntil([&] { return client.disconnected == 1; }));
}

TEST_F(DSYSMOSTInProcess, DummyImplementationAcceptsEverything) {
  // The dummy implementation is offered like a real server. It takes the message and the
  // registration without any test-specific code.
  CDSYSMOSTServerDummyImpl dummy("dummy");
  ASSERT_TRUE(dummy.offer(false));
  RecordingClient client("dummy");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.requestProcessMessage(1, zv_test::sampleMessage());
  EXPECT_GT(client.registerMOSTClient({}), 0);
  CZvVersion version;
  ASSERT_TRUE(pumpUntil([&] { return client.getProxy()->getServerImplVersion(version); }));
  // The dummy reports 4.2.0 as its implementation version, while proxy and stub both declare
  // 4.5.0.
  EXPECT_EQ(version, CZvVersion(4, 2, 0));
  EXPECT_EQ(CDSYSMOSTServerProxy::sVersion, CZvVersion(4, 5, 0));
  EXPECT_EQ(CDSYSMOSTServerStub::sVersion, CZvVersion(4, 5, 0));
}

TEST_F(DSYSMOSTInProcess, ResponseEventForAnotherProxyIsRefused) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  // The event is addressed to a different proxy. Processing it through the client's proxy must
  // fail one cheap assert and deliver nothing.
  CDSYSMOSTServerProxy other("elsewhere");
  CDSYSMOSTServerResponseEvent event(&other, ZvServices::RESULT_UPDATE, DeviceIDId);
  event.getResponse().deviceID = 0x0999;
  std::unique_ptr<CDSYSMOSTServerResponseEvent> mine(event.clone(client.getProxy()));
  // Stats are reset just before, so the count of 1 belongs to the single processEvent call that
  // follows.
  ZvAssertStats::reset();
  client.getProxy()->processEvent(event);
  EXPECT_EQ(ZvAssertStats::cheapAsserts(), 1u);
  EXPECT_FALSE(client.has("DeviceID 999 2"));
  client.getProxy()->processEvent(*mine);
  EXPECT_TRUE(client.has("DeviceID 999 2"));
}

}  // namespace

namespace {

// A consumer that lives on another thread than the proxy: it gets its own
// event through its thread's loop, and reads the response that event carries
// even when newer responses have arrived meanwhile.
class ForeignConsumer : public IDSYSMOSTServerNotificationConsumer {
 public:
  // Runs on the consumer's own thread. getDevices is read through the event's proxy while the
  // informationActivate event is being handled, and keys turns the result into a comma-joined
  // string such as "2202,2203".
  void processEvent(const CDSYSMOSTServerNotificationEvent& event) override {
    if (event.getUpdateID() == informationActivateId) {
      seen.push_back(zv_test::keys(event.getProxy()->getDevices()));
    }
  }
  std::vector<std::string> seen;
};

TEST_F(DSYSMOSTInProcess, ConsumerOnAnotherThreadReadsItsOwnResponse) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_NO_FATAL_FAILURE(connectAndRegister(client));

  // The consumer lives on the other thread, so its address is published through an atomic and the
  // main thread waits for it.
  std::atomic<ForeignConsumer*> foreign{nullptr};
  std::atomic<bool> stop{false};
  // The main thread polls this count, since the seen vector itself is written only on the other
  // thread.
  std::atomic<size_t> seenCount{0};
  std::vector<std::string> seen;
  std::thread other([&] {
    ForeignConsumer consumer;
    foreign = &consumer;
    while (!stop) {
      CZvEventLoop::current().runUntilIdle();
      seenCount = consumer.seen.size();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // A final drain, then a copy into the outer vector. That vector is read only after join, so no
    // lock is needed.
    CZvEventLoop::current().runUntilIdle();
    seen = consumer.seen;
  });
  ASSERT_TRUE(pumpUntil([&] { return foreign.load() != nullptr; }));
  client.getProxy()->setNotification(informationActivateId, foreign.load());
  client.requestRegisterDevices(7, {0x2201});
  client.requestRegisterDevices(7, {0x2202, 0x2203});
  ASSERT_TRUE(pumpUntil([&] { return seenCount.load() == 2; }));
  // Cleared before stopping, so the proxy no longer targets the consumer that is destroyed when
  // the thread ends.
  client.getProxy()->clearNotification(informationActivateId, foreign.load());
  stop = true;
  other.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"2201", "2202,2203"}));
}

// A consumer of the proxy's own thread that keeps every message it is
// handed. The proxy reuses the storage of a message for the next one only
// when nobody holds it any more: what a consumer keeps stays as it was.
class MessageKeeper : public IDSYSMOSTServerNotificationConsumer {
 public:
  void processEvent(const CDSYSMOSTServerNotificationEvent& event) override {
    // Holding the shared_ptr keeps that response alive, so the proxy cannot reuse its storage for
    // the next message.
    if (event.getUpdateID() == informationProcessMessageId) kept.push_back(event.getResponse());
  }
  std::vector<std::shared_ptr<const CDSYSMOSTServerResponse>> kept;
};

TEST_F(DSYSMOSTInProcess, AMessageAConsumerKeepsIsNotOverwrittenByTheNext) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_NO_FATAL_FAILURE(connectAndRegister(client));
  MessageKeeper keeper;
  client.getProxy()->setNotification(informationProcessMessageId, &keeper);
  MessageType first = zv_test::sampleMessage();
  first.header.functionID = 0x101;
  MessageType second = zv_test::sampleMessage();
  second.header.functionID = 0x102;
  const uint8_t payload[] = {0x01, 0x02, 0x03};
  second.data = CZvBuffer(payload, sizeof payload);
  // The first and the third go by while nobody keeps them, so the storage
  // of one serves the next.
  client.requestProcessMessage(7, first);
  ASSERT_TRUE(pumpUntil([&] { return keeper.kept.size() == 1; }));
  // Dropping the only kept pointer releases the first response, so the next message may be decoded
  // into its storage.
  keeper.kept.clear();
  client.requestProcessMessage(7, first);
  client.requestProcessMessage(7, second);
  ASSERT_TRUE(pumpUntil([&] { return keeper.kept.size() == 2; }));
  client.requestProcessMessage(7, first);
  ASSERT_TRUE(pumpUntil([&] { return keeper.kept.size() == 3; }));
  client.getProxy()->clearNotification(informationProcessMessageId, &keeper);
  EXPECT_EQ(keeper.kept[0]->processMessage.msg.header.functionID, 0x101);
  EXPECT_EQ(keeper.kept[1]->processMessage.msg.header.functionID, 0x102);
  EXPECT_EQ(keeper.kept[1]->processMessage.msg.data, second.data);
  EXPECT_EQ(keeper.kept[2]->processMessage.msg.header.functionID, 0x101);
  // The kept responses must be distinct objects. Storage still held by the keeper is not handed to
  // the next message.
  EXPECT_NE(keeper.kept[0].get(), keeper.kept[1].get());
  EXPECT_NE(keeper.kept[1].get(), keeper.kept[2].get());
}

// Copies the payload of each message it is handed and lets the value go, so
// that the next message is decoded into the same storage.
class PayloadCopier : public IDSYSMOSTServerNotificationConsumer {
 public:
  void processEvent(const CDSYSMOSTServerNotificationEvent& event) override {
    if (event.getUpdateID() == informationProcessMessageId) {
      // Only the payload buffer is stored, and no pointer to the response. The response storage is
      // therefore free for the next message.
      payloads.push_back(event.getResponse()->processMessage.msg.data);
    }
  }
  std::vector<CZvBuffer> payloads;
};

TEST_F(DSYSMOSTInProcess, AMessageDecodedIntoReusedStorageShowsNothingOfTheOneBefore) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_NO_FATAL_FAILURE(connectAndRegister(client));
  PayloadCopier copier;
  client.getProxy()->setNotification(informationProcessMessageId, &copier);
  // Lengths run 6, 1, 0, 2. A shorter payload decoded into storage that held a longer one would
  // show any left-over tail bytes, for example the 2 after the single 9.
  const std::vector<std::vector<uint8_t>> payloads = {{1, 2, 3, 4, 5, 6}, {9}, {}, {4, 5}};
  for (const std::vector<uint8_t>& bytes : payloads) {
    MessageType m = zv_test::sampleMessage();
    m.data = CZvBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    client.requestProcessMessage(7, m);
  }
  ASSERT_TRUE(pumpUntil([&] { return copier.payloads.size() == payloads.size(); }));
  client.getProxy()->clearNotification(informationProcessMessageId, &copier);
  for (size_t i = 0; i < payloads.size(); ++i) {
    const std::vector<uint8_t>& bytes = payloads[i];
    EXPECT_EQ(copier.payloads[i], CZvBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())))
        << i;
  }
}

// Keeps the messages it is handed; the first consumer to get the first one
// runs the loop until the next has been delivered inside that call.
class NestingKeeper : public IDSYSMOSTServerNotificationConsumer {
 public:
  // The flag is shared by both keepers, so only one nested pump happens across the whole test.
  explicit NestingKeeper(bool* nested) : mNested(nested) {}
  void processEvent(const CDSYSMOSTServerNotificationEvent& event) override {
    if (event.getUpdateID() != informationProcessMessageId) return;
    kept.push_back(event.getResponse());
    // The first keeper to get a message sets the flag and re-enters the loop from inside this
    // call. It waits until one more message has been delivered to itself, while the outer delivery
    // is still unfinished.
    if (!*mNested) {
      *mNested = true;
      const size_t before = kept.size();
      EXPECT_TRUE(pumpUntil([&] { return kept.size() > before; }));
    }
  }
  std::vector<std::shared_ptr<const CDSYSMOSTServerResponse>> kept;

 private:
  bool* mNested;
};

TEST_F(DSYSMOSTInProcess, EveryConsumerGetsItsMessageWhenAnotherDeliveryRunsInsideOne) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_NO_FATAL_FAILURE(connectAndRegister(client));
  bool nested = false;
  NestingKeeper a(&nested);
  NestingKeeper b(&nested);
  // Both keepers subscribe to the same ID, so each message is delivered twice, once per consumer.
  client.getProxy()->setNotification(informationProcessMessageId, &a);
  client.getProxy()->setNotification(informationProcessMessageId, &b);
  MessageType first = zv_test::sampleMessage();
  first.header.functionID = 0x101;
  MessageType second = zv_test::sampleMessage();
  second.header.functionID = 0x102;
  const uint8_t payload[] = {0x01, 0x02, 0x03};
  second.data = CZvBuffer(payload, sizeof payload);
  client.requestProcessMessage(7, first);
  client.requestProcessMessage(7, second);
  ASSERT_TRUE(pumpUntil([&] { return a.kept.size() == 2 && b.kept.size() == 2; }));
  client.getProxy()->clearNotification(informationProcessMessageId, &a);
  client.getProxy()->clearNotification(informationProcessMessageId, &b);
  ASSERT_TRUE(nested);
  // Responses are indexed by functionID because the nested delivery can change the order in which
  // a keeper receives the two messages.
  for (const NestingKeeper* keeper : {&a, &b}) {
    std::map<uint16_t, CZvBuffer> got;
    for (const auto& response : keeper->kept) {
      ASSERT_EQ(response->getId(), informationProcessMessageId);
      got[response->processMessage.msg.header.functionID] = response->processMessage.msg.data;
    }
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0x101], first.data);
    EXPECT_EQ(got[0x102], second.data);
  }
}

}  // namespace

namespace {

class HookServer : public EchoServer {
 public:
  using EchoServer::EchoServer;
  // Records the ID of each hook call in hex, in call order.
  void firstNotificationSet(uint32_t id) override { hooks.push_back("first " + zv_test::hex(id)); }
  void lastNotificationCleared(uint32_t id) override {
    hooks.push_back("last " + zv_test::hex(id));
  }
  std::vector<std::string> hooks;
};

TEST_F(DSYSMOSTInProcess, FirstAndLastListenerHooks) {
  HookServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient client("role");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(DeviceIDId) == 1; }));
  client.notifyOn(DeviceIDId, false);
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(DeviceIDId) == 0; }));
  client.notifyOn(RegistryId, true);
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(RegistryId) == 1; }));
  // Clearing the listener list on the server side removes the client's listener without the client
  // unsubscribing. The update below then reaches nobody, and the last-cleared hook fires.
  server.clearListenerList(RegistryId);
  server.setRegistry({{0x0101, 0x2201}});
  CZvEventLoop::current().runUntilIdle();
  EXPECT_FALSE(client.has("Registry 101:2201 2")) << "nobody listens any more";
  // The proxy's own version request counts as a listener too.
  std::vector<std::string> expected = {"first FFFFFFFE", "first C0000002", "last C0000002",
                                       "first C0000001", "last C0000001"};
  // The first hook comes from the proxy's own version request. The pairs that follow match the
  // subscribe and unsubscribe steps above, in that order.
  EXPECT_EQ(server.hooks, expected);
}

// Two sessions and a plain listener on one proxy (one peer): closing a
// session takes its own listeners alone, and the last one of an ID goes with
// the last session that listened to it.
TEST_F(DSYSMOSTInProcess, ClosingASessionRemovesItsListenersAlone) {
  HookServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient plain("role");
  RecordingClient first("role");
  RecordingClient second("role");
  ASSERT_TRUE(pumpUntil([&] { return second.connected == 1; }));
  // The plain listener is not tied to any session, so closing sessions below must leave its
  // DeviceID listener in place.
  plain.notifyOn(DeviceIDId, true);
  ASSERT_GT(first.registerMOSTClientExt({informationConnectId}, "first"), 0);
  ASSERT_TRUE(first.waitFor("responseMOSTClient 7 100"));
  ASSERT_GT(second.registerMOSTClientExt({informationConnectId}, "second"), 0);
  ASSERT_TRUE(second.waitFor("responseMOSTClient 8 100"));
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(informationConnectId) == 2; }));
  ASSERT_EQ(server.getListenerCount(DeviceIDId), 1u);

  first.unregisterMOSTClientExt();
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(informationConnectId) == 1; }));
  EXPECT_EQ(server.getListenerCount(DeviceIDId), 1u);
  second.requestRegisterDevCtrls(8, {0x2201});
  ASSERT_TRUE(second.waitFor("informationConnect 101:2201"));
  // After its session is closed, the first client no longer receives informationConnect, while the
  // second still does.
  EXPECT_FALSE(first.has("informationConnect 101:2201"));

  second.unregisterMOSTClientExt();
  ASSERT_TRUE(pumpUntil([&] { return server.getListenerCount(informationConnectId) == 0; }));
  // The last-cleared hook for this ID fires exactly once, when the last session that listened to
  // it closes.
  EXPECT_EQ(std::count(server.hooks.begin(), server.hooks.end(), "last 80000003"), 1);
  EXPECT_EQ(server.getListenerCount(DeviceIDId), 1u);
}

}  // namespace

namespace {

TEST_F(DSYSMOSTInProcess, ClientEndingWhileTheSharedProxyStaysClosesItsRegistration) {
  EchoServer server("role");
  ASSERT_TRUE(server.offer(false));
  RecordingClient stays("role");
  ASSERT_TRUE(pumpUntil([&] { return stays.connected == 1; }));
  {
    RecordingClient leaves("role");
    ASSERT_TRUE(pumpUntil([&] { return leaves.connected == 1; }));
    ASSERT_GT(leaves.registerMOSTClientExt({}, "leaves"), 0);
    ASSERT_TRUE(leaves.waitFor("responseMOSTClient 7 100"));
  }
  // The departing client's session 1 is unregistered even though the proxy stays, held by the
  // remaining client, and the peer count remains 1.
  ASSERT_TRUE(pumpUntil([&] { return server.calls.size() == 2; }));
  EXPECT_EQ(server.calls[1], "unregisterMOSTClientExt 1");
  EXPECT_EQ(server.getPeerCount(), 1u);
}

}  // namespace

namespace {

// Another consumer interface; in TwoInterfaces it comes first among the bases.
class IOtherConsumer : public IZvEventConsumer {
 public:
  virtual void other() {}
};

// IOtherConsumer is the first base, so pointers to the two bases of one object differ, which the
// test relies on.
class TwoInterfaces : public IOtherConsumer, public IDSYSMOSTServerNotificationConsumer {
 public:
  void processEvent(const CDSYSMOSTServerNotificationEvent& event) override {
    ids.push_back(event.getUpdateID());
  }
  std::vector<uint32_t> ids;
};

class NoNotificationConsumer : public IOtherConsumer {};

// A notification reaches the notification interface of its target whichever
// base of the target it was addressed to, and nothing else.
TEST(DSYSMOSTNotificationDelivery, ReachesTheNotificationInterfaceThroughAnyBaseOfTheTarget) {
  TwoInterfaces both;
  NoNotificationConsumer neither;
  CDSYSMOSTServerNotification n;
  n.updateID = DeviceIDId;
  // deliveredAfter is cumulative, because both.ids keeps growing across cases: 1, then 2, and
  // still 2 for a target without the notification interface. For that third case, back() is the ID
  // recorded by the second case.
  struct Case {
    const char* what;
    IZvEventConsumer* target;
    size_t deliveredAfter;
  } cases[] = {
      {"through the interface", static_cast<IDSYSMOSTServerNotificationConsumer*>(&both), 1},
      {"through a sibling base", static_cast<IOtherConsumer*>(&both), 2},
      {"not a notification consumer", &neither, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDSYSMOSTServerNotificationEvent event(n);
    // The dispatcher targets the current thread's context, so dispatchSelf delivers at once,
    // within the call.
    CZvEventDispatcher dispatcher(c.target, CZvThread::currentContextID());
    event.dispatchSelf(dispatcher);
    ASSERT_EQ(both.ids.size(), c.deliveredAfter);
    EXPECT_EQ(both.ids.back(), DeviceIDId);
  }
}

// The stub decodes every request into storage it keeps from one request to
// the next. A request handled from within the handler of another (a nested
// dispatch) must leave the outer one's message as it was; a malformed
// request is dropped whatever the kept storage held before; a large payload
// and a small one after it each arrive whole.
TEST(DSYSMOSTStubDecoding, KeptRequestStorageServesOneRequestAtATime) {
  class Stub : public CDSYSMOSTServerDummyImpl {
   public:
    Stub() : CDSYSMOSTServerDummyImpl("decoding") {}
    // Records the message, then, when a nested body is set, handles it from inside this handler.
    // It then records its own msg again, which must still equal the outer message even though the
    // stub decoded the nested one in between.
    void requestProcessMessage(uint32_t clientID, const MessageType& msg) override {
      seen.push_back({clientID, msg});
      if (nested.empty()) return;
      SZvServiceFrame inner = frame(nested);
      // Cleared before handling, so the nested call's own requestProcessMessage returns early
      // instead of recursing.
      nested.clear();
      handle(inner);
      seen.push_back({clientID, msg});  // the outer message once more, after the nested one
    }
    // Sends the frame through the stub's request path with a default-built context.
    void handle(const SZvServiceFrame& f) { processRequestFrame(SZvRequestContext{}, f); }
    static SZvServiceFrame frame(const std::vector<uint8_t>& body) {
      SZvServiceFrame f;
      f.type = ZvServices::FRAME_REQUEST;
      f.kind = ZvServices::KIND_REQUEST;
      f.updateID = requestProcessMessageId;
      f.body = body;
      return f;
    }
    std::vector<uint8_t> nested;
    std::vector<std::pair<uint32_t, MessageType>> seen;
  };
  // Payload byte i is the low byte of i*7+functionID. For 0x200 that gives 0, 7, 14, and so on.
  // Large payloads wrap modulo 256.
  auto encode = [](uint32_t clientID, uint16_t functionID, uint32_t payloadSize) {
    CDSYSMOSTServerRequest r(requestProcessMessageId);
    r.processMessage.clientID = clientID;
    r.processMessage.msg.header.functionID = functionID;
    std::vector<uint8_t> payload(payloadSize);
    for (uint32_t i = 0; i < payloadSize; ++i)
      payload[i] = static_cast<uint8_t>(i * 7 + functionID);
    r.processMessage.msg.data = CZvBuffer(payload.data(), payloadSize);
    CZvQRVOStream s;
    r.writeQRV(s);
    // Returns the encoded bytes together with the message that any correct decode must reproduce.
    return std::make_pair(s.bytes(), r.processMessage.msg);
  };
  const auto outer = encode(1, 0x200, 6);
  const auto inner = encode(2, 0x300, 3);
  const auto large = encode(3, 0x400, 20000);
  const auto small = encode(4, 0x500, 2);
  // Dropping the last byte makes a malformed request. expected has no entry for it, so the stub
  // must drop it rather than hand over what the kept storage held.
  std::vector<uint8_t> truncated = outer.first;
  truncated.pop_back();

  Stub stub;
  stub.nested = inner.first;
  stub.handle(Stub::frame(outer.first));
  stub.handle(Stub::frame(truncated));
  stub.handle(Stub::frame(large.first));
  stub.handle(Stub::frame(small.first));
  // The outer message appears twice, before and after the nested one. It is followed by the
  // 20000-byte payload and the 2-byte payload, each of which must arrive whole.
  const std::vector<std::pair<uint32_t, MessageType>> expected = {{1, outer.second},
                                                                  {2, inner.second},
                                                                  {1, outer.second},
                                                                  {3, large.second},
                                                                  {4, small.second}};
  ASSERT_EQ(stub.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stub.seen[i].first, expected[i].first);
    EXPECT_TRUE(stub.seen[i].second == expected[i].second);
  }
}

}  // namespace
