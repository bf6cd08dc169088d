// The DSYSMOSTServer interface between processes: every request, response,
// information and attribute crosses to a server process and back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <thread>

#include "fbkit/client/tests/dsysmost_echo_server.h"
#include "fbkit/client/tests/dsysmost_process.h"
#include "fbkit/client/tests/dsysmost_recording_client.h"
#include "fbkit/client/tests/dsysmost_test_util.h"
#include "platform/basalt/zv_sanitized.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/socket_transport.h"

using namespace DSYSMOSTServer;
using namespace DSYSMOSTTypes;
using zv_test::pumpUntil;
using zv_test::RecordingClient;

namespace {

// SetUp puts each test process in its own broker namespace, named with the pid, so concurrent runs
// don't meet each other's servers. TearDown kills the spawned server and drains this thread's
// event loop.
class DSYSMOSTProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    mNamespace = "proc" + std::to_string(getpid());
    CZvServiceBroker::setNamespace(mNamespace.c_str());
  }
  void TearDown() override {
    zv_test::killServer(mServer);
    CZvEventLoop::current().runUntilIdle();
  }
  void startServer(const char* role) {
    // The server runs as a separate executable inside this test's namespace, so every call crosses
    // a process boundary.
    mServer = zv_test::spawnServer(ZV_DSYSMOST_TEST_SERVER, mNamespace, role);
    ASSERT_GT(mServer, 0);
  }

  std::string mNamespace;
  pid_t mServer = -1;
};

// Starts from the shared sample message and replaces only the function ID and the payload.
MessageType message(uint16_t functionID, std::initializer_list<int> payload) {
  MessageType m = zv_test::sampleMessage();
  m.header.functionID = functionID;
  std::vector<uint8_t> bytes = zv_test::bytes(payload);
  m.data = CZvBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return m;
}

// Needs the steps in order: the client ID 7 from the registration is reused by later requests, and
// several attributes are checked after earlier steps have changed them.
TEST_F(DSYSMOSTProcess, EveryRequestResponseAndAttributeCrossesTheBoundary) {
  startServer("MOSTSubSystem");
  RecordingClient client("MOSTSubSystem");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  CDSYSMOSTServerProxy* proxy = client.getProxy();
  EXPECT_TRUE(proxy->isConnectedCrossProcess());
  std::vector<CZvString> roles;
  EXPECT_TRUE(CDSYSMOSTServerProxy::getAvailableRoles(roles));
  EXPECT_EQ(roles, std::vector<CZvString>{"MOSTSubSystem"});

  // Attributes set before anyone listened arrive with their data state.
  for (uint32_t id = MOSTCommunicationStateId; id <= ExtDeviceIDId; ++id) client.notifyOn(id, true);
  // requestProcessMessage is subscribed so that its failure event is delivered as well.
  client.notifyOn(requestProcessMessageId, true);  // for its failure
  ASSERT_TRUE(client.waitFor("CommunicationState 1 2"));
  ASSERT_TRUE(client.waitFor("Registry 101:2201 2"));
  ASSERT_TRUE(client.waitFor("DeviceID 100 2"));
  EXPECT_EQ(proxy->getMOSTCommunicationState(), COMMUNICATION_UP);
  EXPECT_EQ(proxy->getRegistry(), (Registry{{0x0101, 0x2201}}));

  // Registers for every information ID; the answer's client ID, 7, is the one passed to all the
  // requests that follow.
  ASSERT_GT(client.registerMOSTClientExt(zv_test::allInformationIds(), "app-main"), 0);
  ASSERT_TRUE(client.waitFor("responseMOSTClient 7 100"));

  // Each step sends one request and waits for the recorded event text. The expected texts follow
  // the same arithmetic as EchoServer: "abc" gives 203 and "" gives 200. The cleanup echoes 77 and
  // 304. Subnet 3 gives 10003. The unregistrations give E0-prefixed device IDs. Mode 7 leaves
  // CommunicationCtrl at value 1 with a different last field.
  struct Step {
    std::function<void()> send;
    const char* expected;
  } steps[] = {
      {[&] {
         client.requestRegisterDevices(7, {0x2201, 0x2202});
       },
       "informationActivate 2201,2202"},
      {[&] { client.requestUnregisterDevices(7, {0x2201}); }, "informationDeactivate 2201"},
      {[&] { client.requestRegisterDevCtrls(7, {0x4001}); }, "informationConnect 101:4001"},
      {[&] {
         client.requestUnregisterDevCtrls(7, {0x4001, 0x4002});
       },
       "informationDisconnect 4001,4002"},
      {[&] {
         client.requestRegisterExtDevices(7, {{0x2203, "abc"}, {0x2204, ""}});
       },
       "informationRegistry 203:2203 200:2204"},
      {[&] { client.requestChangeInstID(7, 0x2201, 5); }, "informationChangeInstID 2201 5"},
      {[&] { client.requestCleanUp(0x77); }, "informationCleanUp 1 77 304"},
      {[&] { client.requestSetRegistryFilter(7, {0x3101}); }, "Registry 101:3101 2"},
      {[&] { client.requestSetRegistryFilter(7, {}); }, "responseInvalid 80000009"},
      {[&] { client.requestSetCommunicationCtrl(COMM_CTRL_STOP); }, "CommunicationCtrl 1 2"},
      {[&] { client.requestSetCommunicationCtrl(static_cast<CommCtrlMode>(7)); },
       "CommunicationCtrl 1 1"},
      {[&] { client.requestEnableNotificationProxy(0x55); }, "ExtDeviceID 55 2"},
      {[&] { client.requestProcessMessage(7, message(0xFFF, {})); },
       "requestProcessMessageFailed 516"},
      {[&] { client.registerMOSTSubnet(3, {}); }, "responseMOSTSubnet 10003"},
      {[&] { client.unregisterMOSTSubnet(); }, "ExtDeviceID E00A 2"},
      {[&] { client.registerMOSTClient({}); }, "responseMOSTClient 8 100"},
      {[&] { client.unregisterMOSTClient(); }, "ExtDeviceID E008 2"},
  };
  for (const Step& step : steps) {
    step.send();
    EXPECT_TRUE(client.waitFor(step.expected)) << step.expected;
  }
  // The rejected mode and the rejected empty filter leave these two IDs reported as DATA_INVALID.
  EXPECT_EQ(proxy->getDataState(CommunicationCtrlId), ZvServices::DATA_INVALID);
  EXPECT_EQ(proxy->getDataState(informationRegistryId), ZvServices::DATA_INVALID);

  // Messages come back with every field and byte as sent, in order.
  MessageType single = message(0x0C2, {1, 2, 3});
  // The three messages test a packet transmission type, a cleared transmission variant with an
  // empty payload, and a 4000-byte payload.
  single.transmissionType = TRANSMISSION_TYPE_PACKET;
  MessageType empty = message(0x001, {});
  empty.transmissionVariant.clear();
  MessageType large = message(0x400, {});
  std::vector<uint8_t> big(4000);
  // The pattern i*7, taken modulo 256, makes almost every neighbouring byte differ, so a shifted,
  // dropped or reordered chunk makes the comparison fail.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  large.data = CZvBuffer(big.data(), static_cast<uint32_t>(big.size()));
  client.requestProcessMessage(7, single);
  client.requestProcessMessageVector(7, {empty, large});
  // One single request and one vector of two must come back as exactly three messages, in the
  // order sent.
  ASSERT_TRUE(pumpUntil([&] { return client.messages.size() == 3; }));
  EXPECT_EQ(client.messages[0], single);
  EXPECT_EQ(client.messages[1], empty);
  EXPECT_EQ(client.messages[2], large);

  client.unregisterMOSTClientExt();
  EXPECT_TRUE(client.waitFor("ExtDeviceID E010 2"));
}

// The client is created before the server exists, so it must connect once the server appears.
TEST_F(DSYSMOSTProcess, KilledServerIsSeenAsDisconnectedAndARestartedOneAsConnected) {
  RecordingClient client("MOSTSubSystem");
  startServer("MOSTSubSystem");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  ASSERT_TRUE(client.waitFor("DeviceID 100 2"));

  zv_test::killServer(mServer);
  // Cleared so that TearDown doesn't kill this pid a second time.
  mServer = -1;
  ASSERT_TRUE(pumpUntil([&] { return client.disconnected == 1; }));
  EXPECT_FALSE(client.getProxy()->isConnected());
  EXPECT_EQ(client.getProxy()->getDataState(DeviceIDId), ZvServices::DATA_INVALID);
  client.requestCleanUp(1);  // dropped without a connection
  // -1 is the return value while there is no connection.
  EXPECT_EQ(client.registerMOSTClient({}), -1);

  client.events.clear();
  startServer("MOSTSubSystem");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 2; }));
  // The subscription from before the kill is renewed on reconnect without another notifyOn; the
  // new server again hands out client ID 7.
  EXPECT_TRUE(client.waitFor("DeviceID 100 2")) << "notifications are renewed";
  ASSERT_GT(client.registerMOSTClientExt({}, "again"), 0);
  EXPECT_TRUE(client.waitFor("responseMOSTClient 7 100"));
}

// A raw peer that speaks the framing directly.
class RawPeer {
 public:
  // Retries up to 500 times, 10 ms apart (about five seconds), because the server may not have
  // bound its socket yet.
  explicit RawPeer(const char* role) {
    sockaddr_un address;
    socklen_t length = 0;
    CZvSocketTransport::makeAddress("DSYSMOSTServer", role, address, length);
    mFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int i = 0; i < 500 && connect(mFd, reinterpret_cast<sockaddr*>(&address), length) != 0;
         ++i) {
      usleep(10000);
    }
  }
  ~RawPeer() { close(mFd); }
  void send(const SZvServiceFrame& frame) {
    std::vector<uint8_t> bytes;
    ZvEncodeServiceFrame(frame, bytes);
    sendBytes(bytes);
  }
  void sendBytes(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE in
    // the test process.
    ASSERT_EQ(::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads the next frame; false on end of stream or after two seconds.
  bool receive(SZvServiceFrame& frame) {
    for (;;) {
      // A frame already assembled is returned before polling, because one recv can bring in
      // several frames.
      if (mAssembler.next(frame) == CZvServiceFrameAssembler::FRAME_READY) return true;
      pollfd p{mFd, POLLIN, 0};
      // Waits at most 2000 ms; a timeout or poll error yields false, and so does recv returning 0
      // at end of stream.
      if (poll(&p, 1, 2000) <= 0) return false;
      uint8_t chunk[4096];
      ssize_t n = recv(mFd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      mAssembler.append(chunk, static_cast<uint32_t>(n));
    }
  }
  void hello(const char* role) {
    SZvServiceFrame f;
    f.type = ZvServices::FRAME_HELLO;
    CZvQRVOStream body;
    // The interface name comes first with its explicit length (14 characters), followed by the
    // role.
    body.writeString("DSYSMOSTServer", 14);
    body.writeString(role, static_cast<uint32_t>(strlen(role)));
    f.body = body.bytes();
    send(f);
  }
  static SZvServiceFrame request(uint32_t kind, uint32_t id, std::vector<uint8_t> body) {
    SZvServiceFrame f;
    f.type = ZvServices::FRAME_REQUEST;
    f.kind = kind;
    f.updateID = id;
    // The sequence is fixed at 1; kind 256 sends a request and 257 subscribes, as used below.
    f.sequence = 1;
    f.body = std::move(body);
    return f;
  }

 private:
  int mFd = -1;
  CZvServiceFrameAssembler mAssembler;
};

TEST_F(DSYSMOSTProcess, ServerDropsBadFramesAndClosesOnGarbledStreams) {
  startServer("raw");
  RawPeer peer("raw");
  peer.hello("raw");
  SZvServiceFrame answer;
  ASSERT_TRUE(peer.receive(answer));
  EXPECT_EQ(answer.type, ZvServices::FRAME_WELCOME);

  // Bad requests are dropped one by one; the connection stays usable.
  peer.send(RawPeer::request(256, 99, {}));                              // unknown ID
  // Five bad frames follow: an unknown ID, a truncated block, a count of 0x0FFFFFFF with four
  // bytes left, a name with no terminator, and an unknown kind 999. None may produce an answer, so
  // the next frame received must be the answer to the good subscription.
  peer.send(RawPeer::request(256, requestProcessMessageId, {5, 0, 0}));  // truncated
  peer.send(RawPeer::request(256, requestRegisterDevicesId, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F}));
  peer.send(RawPeer::request(256, registerMOSTClientExtId, {2, 0, 0, 0, 'a', 'b'}));
  peer.send(RawPeer::request(999, 0, {}));           // unknown kind
  peer.send(RawPeer::request(257, DeviceIDId, {}));  // good: subscribe
  ASSERT_TRUE(peer.receive(answer));
  EXPECT_EQ(answer.type, ZvServices::FRAME_RESPONSE);
  EXPECT_EQ(answer.kind, ZvServices::RESULT_UPDATE);
  EXPECT_EQ(answer.updateID, DeviceIDId);
  // The update is DeviceID 0x0100 as two little-endian bytes.
  EXPECT_EQ(answer.body, zv_test::bytes({0x00, 0x01}));

  // A frame with a broken header ends the connection.
  peer.sendBytes(zv_test::bytes({'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', 0, 0, 0, 0, 0, 0,
                                 0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0}));
  // After the garbled header the server closes the connection, so receive sees end of stream
  // rather than a frame.
  EXPECT_FALSE(peer.receive(answer));

  // The server still serves everybody else.
  RecordingClient client("raw");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  EXPECT_TRUE(client.waitFor("DeviceID 100 2"));
}

// A hello naming another interface gets no welcome; the connection ends instead.
TEST_F(DSYSMOSTProcess, HandshakeForAnotherInterfaceIsRefused) {
  startServer("raw");
  RawPeer peer("raw");
  SZvServiceFrame hello;
  hello.type = ZvServices::FRAME_HELLO;
  CZvQRVOStream body;
  body.writeString("OtherIface", 10);
  body.writeString("raw", 3);
  hello.body = body.bytes();
  peer.send(hello);
  SZvServiceFrame answer;
  EXPECT_FALSE(peer.receive(answer));
}

// A fake server in this process that answers the handshake and then sends
// what a broken peer might send.
TEST_F(DSYSMOSTProcess, ProxyDropsMalformedResponses) {
  // The fake server binds the address a client uses for role "fake", so RecordingClient("fake")
  // connects to this thread.
  sockaddr_un address;
  socklen_t length = 0;
  CZvSocketTransport::makeAddress("DSYSMOSTServer", "fake", address, length);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::thread fake([listener] {
    int fd = accept(listener, nullptr, nullptr);
    CZvServiceFrameAssembler assembler;
    SZvServiceFrame frame;
    // Reads until one whole frame, the hello, has arrived; its content is not checked.
    while (assembler.next(frame) != CZvServiceFrameAssembler::FRAME_READY) {
      uint8_t chunk[512];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      assembler.append(chunk, static_cast<uint32_t>(n));
    }
    std::vector<uint8_t> out;
    SZvServiceFrame f;
    f.type = ZvServices::FRAME_WELCOME;
    ZvEncodeServiceFrame(f, out);
    f.type = ZvServices::FRAME_RESPONSE;
    f.kind = ZvServices::RESULT_UPDATE;
    f.updateID = DeviceIDId;
    // Three malformed updates (a one-byte DeviceID, an unknown attribute ID, a Registry count
    // beyond the bytes) are sent in one write, ahead of the good DeviceID 0x1234.
    f.body = {0x01};  // truncated value
    ZvEncodeServiceFrame(f, out);
    f.updateID = 0xC0000077;  // unknown attribute
    f.body = {0x01, 0x00};
    ZvEncodeServiceFrame(f, out);
    f.updateID = RegistryId;  // count beyond the bytes
    f.body = {0xFF, 0xFF, 0, 0, 1, 1, 1, 0x22};
    ZvEncodeServiceFrame(f, out);
    f.updateID = DeviceIDId;  // good
    f.body = {0x34, 0x12};
    ZvEncodeServiceFrame(f, out);
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    char rest[256];
    // Keeps the socket open until the client closes it, so the client has time to handle every
    // frame.
    while (recv(fd, rest, sizeof rest, 0) > 0) {
    }
    close(fd);
  });
  {
    // The scope destroys the client before the listener is closed, which ends the fake thread's
    // read loop and lets join return.
    RecordingClient client("fake");
    client.notifyOn(DeviceIDId, true);
    client.notifyOn(RegistryId, true);
    ASSERT_TRUE(client.waitFor("DeviceID 1234 2"));
    // Only the good update may be recorded: the three bad frames must neither produce events nor
    // end the connection.
    EXPECT_EQ(client.events, std::vector<std::string>{"DeviceID 1234 2"});
  }
  close(listener);
  fake.join();
}

}  // namespace

namespace {

// A server started by fork() alone (no exec) runs its own I/O thread and does
// not keep the parent's sockets.
TEST_F(DSYSMOSTProcess, ForkedChildServesWithoutTheParentsSockets) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#endif
#endif
  // The parent's server is offered before the fork, so the child starts with it. After
  // parentServer.reset() the test expects the role's name to refuse connections while the child is
  // still running.
  auto parentServer = std::make_unique<zv_test::EchoServer>("parentRole");
  ASSERT_TRUE(parentServer->offer(true));
  pid_t child = fork();
  if (child == 0) {
    // Kills the child if the test process dies, so no server outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    zv_test::EchoServer server("childRole");
    // A device ID that only the child uses, so "DeviceID C1D" proves the answer came from the
    // child.
    server.setDeviceID(0x0C1D);
    // _exit skips atexit handlers and stdio flushing, so the child doesn't run the test
    // framework's shutdown; exit code 3 marks a failed offer.
    if (!server.offer(true)) _exit(3);
    CZvEventLoop::current().run();
    _exit(0);
  }
  // Recorded so that TearDown kills the child.
  mServer = child;
  RecordingClient client("childRole");
  ASSERT_TRUE(pumpUntil([&] { return client.connected == 1; }));
  client.notifyOn(DeviceIDId, true);
  EXPECT_TRUE(client.waitFor("DeviceID C1D 2"));

  parentServer.reset();  // the name must be free now: the child holds no copy
  sockaddr_un address;
  socklen_t length = 0;
  CZvSocketTransport::makeAddress("DSYSMOSTServer", "parentRole", address, length);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  close(fd);
}

}  // namespace

namespace {

// A peer that floods a stub whose thread is busy is slowed down by the
// socket instead of filling this process's queues.
TEST_F(DSYSMOSTProcess, FloodingPeerIsHeldBackUntilTheStubCatchesUp) {
  // The stub lives in this process, and its loop runs only inside pumpUntil on this thread.
  zv_test::EchoServer server("flood");
  ASSERT_TRUE(server.offer(true));
  RawPeer peer("flood");
  peer.hello("flood");
  CDSYSMOSTServerRequest cleanUp(requestCleanUpId);
  cleanUp.client.clientID = 1;
  CZvQRVOStream params;
  cleanUp.writeQRV(params);
  std::vector<uint8_t> burst;
  // 100000 identical clean-up frames in one buffer, far more than socket buffers hold.
  const uint32_t kFrames = 100000;
  for (uint32_t i = 0; i < kFrames; ++i) {
    SZvServiceFrame f =
        RawPeer::request(ZvServices::KIND_REQUEST, requestCleanUpId, params.bytes());
    ZvEncodeServiceFrame(f, burst);
  }
  std::atomic<bool> sent{false};
  std::thread writer([&] {
    // Runs on its own thread because the send is expected to block.
    peer.sendBytes(burst);  // blocks while the server holds back
    sent = true;
  });
  // The stub's thread does not run its loop for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The loop has not run for 300 ms, so a send that has already finished means the bytes were
  // taken in without the stub handling them.
  EXPECT_FALSE(sent.load()) << "the whole burst was taken in without the stub handling it";
  // Pumping the loop must let the stub handle every frame (callCount, not calls, which stops at
  // 64) and let the writer finish.
  ASSERT_TRUE(pumpUntil([&] { return server.callCount() == kFrames && sent.load(); }));
  writer.join();
}

}  // namespace

namespace {

// A withdrawn role's socket name is free at once for the next offer.
TEST_F(DSYSMOSTProcess, RoleCanBeOfferedAgainRightAfterItsServerEnds) {
  // Each round's server is destroyed at the end of the iteration, and the next round must be able
  // to offer the same role at once.
  for (int i = 0; i < 20; ++i) {
    zv_test::EchoServer server("again");
    ASSERT_TRUE(server.offer(true)) << "round " << i;
  }
}

}  // namespace

// An application may give the thread of a client a small stack: receiving a
// message must leave it nearly all of it (the receive used to put 64 KiB of
// room on the stack, under every handler the message reached).
TEST(DSYSMOSTProcessSmallStack, AClientOnAThreadWithA64KiBStackReceivesMessages) {
  // This test doesn't use the fixture, so it sets up its own namespace and kills its own server.
  const std::string ns = "small" + std::to_string(getpid());
  CZvServiceBroker::setNamespace(ns.c_str());
  const pid_t server = zv_test::spawnServer(ZV_DSYSMOST_TEST_SERVER, ns, "MOSTSubSystem");
  ASSERT_GT(server, 0);
  struct Outcome {
    bool answered = false;
  } outcome;
  // A lambda with no captures converts to the function pointer that pthread_create needs.
  auto body = [](void* arg) -> void* {
    Outcome& out = *static_cast<Outcome*>(arg);
    {
      // Inner scope: the client is destroyed before the loop is drained, still on the small-stack
      // thread.
      RecordingClient client("MOSTSubSystem");
      if (pumpUntil([&] { return client.connected == 1; }) &&
          client.registerMOSTClientExt(zv_test::allInformationIds(), "small") > 0 &&
          client.waitFor("responseMOSTClient 7 100")) {
        client.requestProcessMessage(7, message(0x101, {1, 2, 3}));
        // Waits for the echo of function 0x101, which is the receive path this test exercises.
        out.answered = client.waitFor("informationProcessMessage 101");
      }
    }
    CZvEventLoop::current().runUntilIdle();
    return nullptr;
  };
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // The sanitizers' instrumentation needs far more stack for the same code.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kZvSanitized ? 1024 * 1024 : 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &outcome), 0);
  // outcome is read only after join, so the thread's write is visible without further
  // synchronisation.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  zv_test::killServer(server);
  EXPECT_TRUE(outcome.answered);
}
