// The transport between processes with a small probe interface: a stub in a
// forked child answers one request with a burst of responses from a single
// dispatch, in order, even when its handler then runs the loop itself to
// wait for the proxy's acknowledgement of the last one; the request it is
// handling stays intact while that acknowledgement is dispatched inside. A
// burst for several connections, interleaved, reaches each in order.
// Requests that arrive together are answered in order, also when a handler
// among them waits for an answer to what it sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/proxy_base.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/stub_base.h"
#include "platform/qrvi/tests/raw_peer.h"

namespace {

// Request IDs, then response IDs, as the interface numbers them.
enum ProbeId : uint32_t {
  kBurstRequest = 1,  // u32 count, u32 mode (kPlain, kWaitForAck, kToEveryPeer)
  kAckRequest = 2,    // the proxy got the whole burst
  kItemResponse = 3,  // u32 index within the burst
};

// How a burst goes out: to its requester, to its requester with a wait for
// the acknowledgement, or to every peer that asked for one, interleaved.
enum BurstMode : uint32_t { kPlain = 0, kWaitForAck = 1, kToEveryPeer = 2 };

const SZvServiceInterface kProbeInterface = {"ZvTransportProbe", CZvVersion(1, 0, 0), 2, 1, 0};

class ProbeStub : public CZvStubBase {
 public:
  explicit ProbeStub(const char* role) : CZvStubBase(kProbeInterface, role) {}

 protected:
  void processRequestFrame(const SZvRequestContext& ctx, const SZvServiceFrame& frame) override {
    if (frame.updateID == kAckRequest) {
      CZvEventLoop::current().quit();  // ends the nested run below
      return;
    }
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t count = 0;
    uint32_t mode = 0;
    if (frame.updateID != kBurstRequest || !in.readU32(count) || !in.readU32(mode)) return;
    SZvStubListener sender{ctx.peer, 0};
    if (std::find(mPeers.begin(), mPeers.end(), ctx.peer) == mPeers.end())
      mPeers.push_back(ctx.peer);
    for (uint32_t i = 0; i < count; ++i) {
      CZvQRVOStream item;
      item.writeU32(i);
      if (mode != kToEveryPeer) {
        sendToListener(sender, ZvServices::RESULT_RESPONSE, kItemResponse, ctx.sequence, &item);
        continue;
      }
      for (uint64_t peer : mPeers) {
        sendToListener(SZvStubListener{peer, 0}, ZvServices::RESULT_RESPONSE, kItemResponse,
                       ctx.sequence, &item);
      }
    }
    // A handler that waits for the answer to what it just sent: the loop
    // must send what the dispatch still holds back before it sleeps.
    if (mode != kWaitForAck) return;
    CZvEventLoop::current().run();
    // The acknowledgement came on the same connection while this frame was
    // being handled: it must not have taken this frame's place.
    CZvQRVIStream again(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t countAgain = 0;
    const bool intact = frame.updateID == kBurstRequest && again.readU32(countAgain);
    CZvQRVOStream echo;
    echo.writeU32(intact ? countAgain : kNotIntact);
    sendToListener(sender, ZvServices::RESULT_RESPONSE, kItemResponse, ctx.sequence, &echo);
  }
  static constexpr uint32_t kNotIntact = 0xFFFFFFFFu;

 private:
  // Every peer that asked for a burst, in the order they first did.
  std::vector<uint64_t> mPeers;
};

class ProbeProxy : public CZvProxyBase {
 public:
  explicit ProbeProxy(const char* role) : CZvProxyBase(kProbeInterface, role, nullptr, 0) {}
  uint32_t requestBurst(uint32_t count, bool waitForAck) {
    return requestBurst(count, waitForAck ? kWaitForAck : kPlain);
  }
  uint32_t requestBurst(uint32_t count, uint32_t mode) {
    CZvQRVOStream params;
    params.writeU32(count);
    params.writeU32(mode);
    return sendRequest(kBurstRequest, params);
  }
  void acknowledge() { sendRequest(kAckRequest, CZvQRVOStream()); }
  std::vector<uint32_t> items;

 protected:
  int32_t updateIdIndex(uint32_t) const override { return -1; }
  bool isAttributeId(uint32_t) const override { return false; }
  void deliverNotification(IZvEventConsumer&, uint32_t, uint32_t, uint32_t) override {}
  void processResponseFrame(const SZvServiceFrame& frame) override {
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t index = 0;
    if (frame.updateID == kItemResponse && in.readU32(index)) items.push_back(index);
  }
};

bool pumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    CZvEventLoop::current().runUntilIdle();
  }
  return true;
}

// A client on a plain socket, so that several requests can leave in one
// write and reach the stub together.
class RawClient {
 public:
  RawClient() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ZvRawPeer::connect(kProbeInterface.name, "probe", mFd) &&
           std::chrono::steady_clock::now() < deadline) {
      ::poll(nullptr, 0, 10);  // the stub's process is still starting
    }
  }
  ~RawClient() { ::close(mFd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // HELLO and then the given requests, in one write.
  bool helloAnd(const std::vector<std::vector<uint8_t>>& requests) {
    std::vector<uint8_t> bytes = ZvRawPeer::hello(kProbeInterface.name, "probe");
    for (const std::vector<uint8_t>& r : requests) bytes.insert(bytes.end(), r.begin(), r.end());
    return send(bytes);
  }
  bool send(const std::vector<uint8_t>& bytes) {
    return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // The index an item response carries; false on the end of the stream or
  // after 30 s without one.
  bool nextItem(uint32_t& index) {
    SZvServiceFrame frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (mAssembler.next(frame) == CZvServiceFrameAssembler::FRAME_READY) {
        if (frame.updateID != kItemResponse) continue;  // the WELCOME
        CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
        return in.readU32(index);
      }
      pollfd ready{mFd, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      mAssembler.append(chunk, static_cast<uint32_t>(n));
    }
    return false;
  }

 private:
  int mFd = -1;
  CZvServiceFrameAssembler mAssembler;
};

class SocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#endif
#endif
    CZvServiceBroker::setNamespace(("transport" + std::to_string(getpid())).c_str());
    mServer = fork();
    if (mServer == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      ProbeStub stub("probe");
      if (!stub.offer(true)) _exit(3);
      CZvEventLoop::current().run();
      _exit(0);
    }
  }
  void TearDown() override {
    if (mServer > 0) {
      kill(mServer, SIGKILL);
      waitpid(mServer, nullptr, 0);
    }
    CZvEventLoop::current().runUntilIdle();
  }
  pid_t mServer = -1;
};

TEST_F(SocketTransportTest, BurstFromOneDispatchArrivesWholeAndInOrder) {
  for (bool waitForAck : {false, true}) {
    SCOPED_TRACE(waitForAck ? "handler waits for the acknowledgement" : "plain burst");
    ProbeProxy proxy("probe");
    proxy.startConnecting();
    ASSERT_TRUE(pumpUntil([&] { return proxy.isConnectedCrossProcess(); }));
    constexpr uint32_t kCount = 500;
    ASSERT_NE(proxy.requestBurst(kCount, waitForAck), 0u);
    ASSERT_TRUE(pumpUntil([&] { return proxy.items.size() == kCount; }))
        << proxy.items.size() << " of " << kCount;
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(proxy.items[i], i);
    proxy.items.clear();
    if (waitForAck) {
      proxy.acknowledge();
      // The handler read its request again after the nested dispatch.
      ASSERT_TRUE(pumpUntil([&] { return proxy.items.size() == 1; }));
      EXPECT_EQ(proxy.items[0], kCount);
      proxy.items.clear();
    }
    // The stub's thread is free again: a second burst gets through too.
    ASSERT_NE(proxy.requestBurst(3, false), 0u);
    ASSERT_TRUE(pumpUntil([&] { return proxy.items.size() == 3; }));
  }
}

// One dispatch that answers several connections, interleaved: the first
// frame to each leaves at once, the rest to each when the dispatch is over;
// each connection gets all of its own, in order.
TEST_F(SocketTransportTest, BurstForSeveralConnectionsReachesEachInOrder) {
  ProbeProxy first("probe");
  ProbeProxy second("probe");
  for (ProbeProxy* proxy : {&first, &second}) proxy->startConnecting();
  ASSERT_TRUE(pumpUntil(
      [&] { return first.isConnectedCrossProcess() && second.isConnectedCrossProcess(); }));
  ASSERT_NE(first.requestBurst(0, kPlain), 0u);  // the stub learns of it
  constexpr uint32_t kCount = 300;
  ASSERT_NE(second.requestBurst(kCount, kToEveryPeer), 0u);
  ASSERT_TRUE(pumpUntil([&] {
    return first.items.size() == kCount && second.items.size() == kCount;
  })) << first.items.size()
      << " and " << second.items.size() << " of " << kCount;
  for (ProbeProxy* proxy : {&first, &second}) {
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(proxy->items[i], i);
  }
}

// Requests that arrive together, the first of whose handlers waits (running
// the loop) for an acknowledgement that the client sends only once it has
// the burst: the burst must not wait for the end of that handler, and the
// requests behind it are dispatched inside the wait, whole and in order.
TEST_F(SocketTransportTest, RequestsThatArriveTogetherAreAnsweredInOrder) {
  RawClient client;
  std::vector<std::vector<uint8_t>> requests = {
      ZvRawPeer::request(kBurstRequest, {3, kWaitForAck})};
  constexpr uint32_t kPlainRequests = 40;
  for (uint32_t i = 0; i < kPlainRequests; ++i) {
    requests.push_back(ZvRawPeer::request(kBurstRequest, {1 + i % 2, kPlain}));
  }
  ASSERT_TRUE(client.helloAnd(requests));
  uint32_t index = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.nextItem(index));
    EXPECT_EQ(index, i);
  }
  ASSERT_TRUE(client.send(ZvRawPeer::request(kAckRequest, {})));
  // The plain requests were dispatched inside the wait or after it, each
  // answer whole and in order; the waiting handler's echo comes among them.
  std::vector<uint32_t> answers;
  while (answers.size() < kPlainRequests + 1 + kPlainRequests / 2) {
    ASSERT_TRUE(client.nextItem(index)) << answers.size() << " answers";
    answers.push_back(index);
  }
  ASSERT_EQ(std::count(answers.begin(), answers.end(), 3u), 1) << "the echo of the count";
  answers.erase(std::find(answers.begin(), answers.end(), 3u));
  const auto expectPlainAnswers = [&] {
    for (uint32_t i = 0, at = 0; i < kPlainRequests; ++i) {
      for (uint32_t item = 0; item < 1 + i % 2; ++item) ASSERT_EQ(answers[at++], item) << i;
    }
  };
  expectPlainAnswers();
  // Nobody waits now: one after the other.
  std::vector<uint8_t> together;
  for (uint32_t i = 1; i < requests.size(); ++i) {
    together.insert(together.end(), requests[i].begin(), requests[i].end());
  }
  ASSERT_TRUE(client.send(together));
  answers.clear();
  while (answers.size() < kPlainRequests + kPlainRequests / 2) {
    ASSERT_TRUE(client.nextItem(index)) << answers.size() << " answers";
    answers.push_back(index);
  }
  expectPlainAnswers();
}

}  // namespace
