// Peers that misbehave, played by raw sockets against a stub offered in this
// process (its thread is the test's): silent and half-sent handshakes, bytes
// one at a time, a peer that never reads, too many connections, and many
// connect/disconnect cycles. Time limits are set short and the test waits
// for the event itself, never for a time.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_sanitized.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/control_codec.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/service_types.h"
#include "platform/qrvi/socket_transport.h"
#include "platform/qrvi/stub_base.h"
#include "platform/qrvi/tests/raw_peer.h"

namespace {

enum ProbeId : uint32_t {
  kBurstRequest = 1,   // u32 count: answered with count items
  kItemResponse = 2,   // u32 index within the burst
  kListenRequest = 3,  // makes the requester the reader of the floods
  kFloodRequest = 4,   // u32 count: count items to the reader, numbered on
};

const char kInterface[] = "ZvHostileProbe";
const char kRole[] = "probe";
const SZvServiceInterface kProbeInterface = {kInterface, CZvVersion(1, 0, 0), 1, 1, 0};

class BurstStub : public CZvStubBase {
 public:
  BurstStub() : CZvStubBase(kProbeInterface, kRole) {}

 protected:
  void processRequestFrame(const SZvRequestContext& ctx, const SZvServiceFrame& frame) override {
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t count = 0;
    if (frame.updateID == kListenRequest) {
      mReader = ctx.peer;
      sendItem(SZvStubListener{ctx.peer, 0}, 0, ctx.sequence);
    }
    if (frame.updateID == kFloodRequest && in.readU32(count)) {
      for (uint32_t i = 0; i < count; ++i) sendItem(SZvStubListener{mReader, 0}, mFlooded++, 0);
    }
    if (frame.updateID != kBurstRequest || !in.readU32(count)) return;
    for (uint32_t i = 0; i < count; ++i) sendItem(SZvStubListener{ctx.peer, 0}, i, ctx.sequence);
  }

 private:
  void sendItem(const SZvStubListener& to, uint32_t index, uint32_t sequence) {
    CZvQRVOStream item;
    item.writeU32(index);
    sendToListener(to, ZvServices::RESULT_RESPONSE, kItemResponse, sequence, &item);
  }

  uint64_t mReader = 0;
  uint32_t mFlooded = 0;
};

// Runs the test thread's loop (the stub's) until done, for at most 30 s.
bool pumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    CZvEventLoop::current().runUntilIdle();
  }
  return true;
}

using ZvRawPeer::encode;

std::vector<uint8_t> helloBytes() { return ZvRawPeer::hello(kInterface, kRole); }

std::vector<uint8_t> requestBytes(uint32_t id, uint32_t count) {
  return ZvRawPeer::request(id, {count});
}

std::vector<uint8_t> burstRequestBytes(uint32_t count) {
  return requestBytes(kBurstRequest, count);
}

// A peer on a plain blocking socket that does exactly what the test says.
class RawPeer {
 public:
  RawPeer() { mConnected = ZvRawPeer::connect(kInterface, kRole, mFd); }
  ~RawPeer() { closeNow(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return mConnected; }
  void closeNow() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }
  bool send(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
    count = std::min(count, bytes.size() - from);
    return send(bytes.data() + from, count);
  }
  bool send(const uint8_t* bytes, size_t count) {
    return ::send(mFd, bytes, count, MSG_NOSIGNAL) == static_cast<ssize_t>(count);
  }
  // Waits (pumping the stub's loop) for the next frame; false on the end of
  // the stream or after 30 s.
  bool receive(SZvServiceFrame& frame) {
    bool ended = false;
    bool got = false;
    pumpUntil([&] {
      if (mAssembler.next(frame) == CZvServiceFrameAssembler::FRAME_READY) return got = true;
      return ended = !readSome();
    });
    return got && !ended;
  }
  // Waits for the transport to close this connection.
  bool waitForEnd() {
    bool ended = false;
    pumpUntil([&] { return ended = !readSome(); });
    return ended;
  }
  bool handshake() {
    SZvServiceFrame welcome;
    return send(helloBytes()) && receive(welcome) && welcome.type == ZvServices::FRAME_WELCOME;
  }

 private:
  // False at the end of the stream.
  bool readSome() {
    pollfd p{mFd, POLLIN, 0};
    if (::poll(&p, 1, 1) <= 0) return true;
    uint8_t chunk[65536];
    ssize_t n = ::recv(mFd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) mAssembler.append(chunk, static_cast<uint32_t>(n));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
  }

  int mFd = -1;
  bool mConnected = false;
  CZvServiceFrameAssembler mAssembler;
};

// The resident set of this process, in KiB.
size_t residentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  char text[256];
  size_t kb = 0;
  while (status != nullptr && std::fgets(text, sizeof text, status) != nullptr) {
    if (std::sscanf(text, "VmRSS: %zu kB", &kb) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  return kb;
}

// A frame header that announces body bytes of the given type; no body.
std::vector<uint8_t> headerAnnouncing(uint16_t type, uint32_t body) {
  SZvServiceFrame frame;
  frame.type = type;
  std::vector<uint8_t> bytes = encode(frame);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(body >> (8 * i));
  return bytes;
}

size_t openDescriptors() {
  size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

class HostilePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CZvServiceBroker::setNamespace(("hostile" + std::to_string(getpid())).c_str());
    ASSERT_TRUE(mStub.offer(true));
  }
  void TearDown() override {
    mStub.withdraw();
    CZvSocketTransport::setHandshakeTimeout(0);
    CZvSocketTransport::setSendBacklogLimit(0);
    CZvSocketTransport::setMaxConnectionsPerServer(0);
    CZvSocketTransport::setMaxPendingHandshakes(0);
    CZvEventLoop::current().runUntilIdle();
  }
  static std::string line(const char* what) {
    return std::string(kInterface) + "/" + kRole + ": " + what;
  }
  CZvTraceCapture mTrace{"sys_qrvi_*"};
  BurstStub mStub;
};

TEST_F(HostilePeerTest, HandshakeTimeoutClosesSilentAndHalfSentPeers) {
  constexpr uint32_t kTimeoutMs = 100;
  CZvSocketTransport::setHandshakeTimeout(kTimeoutMs);
  RawPeer silent;
  RawPeer halfHello;
  ASSERT_TRUE(silent.connected() && halfHello.connected());
  const std::vector<uint8_t> hello = helloBytes();
  ASSERT_TRUE(halfHello.send(hello, 0, hello.size() / 2));
  EXPECT_TRUE(silent.waitForEnd());
  EXPECT_TRUE(halfHello.waitForEnd());
  const std::string expected = line("no handshake within 100 ms, closing");
  EXPECT_EQ(mTrace.count(expected.c_str()), 2u);
  // A peer that completes its handshake stays past the limit: one more
  // silent peer, connected after it, times out first, and the good one is
  // still answered after that.
  RawPeer good;
  ASSERT_TRUE(good.handshake());
  RawPeer later;
  EXPECT_TRUE(later.waitForEnd());
  EXPECT_EQ(mTrace.count(expected.c_str()), 3u);
  SZvServiceFrame item;
  ASSERT_TRUE(good.send(burstRequestBytes(1)));
  ASSERT_TRUE(good.receive(item));
  EXPECT_EQ(item.updateID, kItemResponse);
}

TEST_F(HostilePeerTest, ByteByByteSenderIsUnderstoodAndHalfFrameHoldsOnlyItsConnection) {
  // One peer sends half a request after its handshake and stops.
  RawPeer stalled;
  ASSERT_TRUE(stalled.handshake());
  const std::vector<uint8_t> request = burstRequestBytes(3);
  ASSERT_TRUE(stalled.send(request, 0, ZvServices::kFrameHeaderSize / 2));

  // Another sends everything one byte at a time, letting the stub's loop
  // run between the bytes.
  RawPeer slow;
  std::vector<uint8_t> bytes = helloBytes();
  bytes.insert(bytes.end(), request.begin(), request.end());
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_TRUE(slow.send(bytes, i, 1));
    CZvEventLoop::current().runUntilIdle();
  }
  SZvServiceFrame frame;
  ASSERT_TRUE(slow.receive(frame));
  EXPECT_EQ(frame.type, ZvServices::FRAME_WELCOME);
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(slow.receive(frame));
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t index = 0;
    ASSERT_TRUE(in.readU32(index));
    EXPECT_EQ(index, i);
  }
  // The stalled peer is still connected; the rest of its frame completes it.
  EXPECT_EQ(mStub.getPeerCount(), 2u);
  ASSERT_TRUE(stalled.send(request, ZvServices::kFrameHeaderSize / 2));
  ASSERT_TRUE(stalled.receive(frame));
  EXPECT_EQ(frame.updateID, kItemResponse);
}

TEST_F(HostilePeerTest, PeerThatReadsLateGetsEveryFrameInOrder) {
  // Far more than the socket buffers hold: the rest waits in the backlog,
  // and the stub's thread goes on meanwhile.
  constexpr uint32_t kCount = 40000;
  RawPeer late;
  ASSERT_TRUE(late.handshake());
  ASSERT_TRUE(late.send(burstRequestBytes(kCount)));
  // Both dispatches complete before the peer reads anything.
  RawPeer other;
  ASSERT_TRUE(other.handshake());
  SZvServiceFrame frame;
  ASSERT_TRUE(other.send(burstRequestBytes(1)));
  ASSERT_TRUE(other.receive(frame));
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(late.receive(frame)) << i;
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t index = 0;
    ASSERT_TRUE(in.readU32(index));
    ASSERT_EQ(index, i);
  }
  EXPECT_FALSE(mTrace.containsFragment("peer does not read"));
}

TEST_F(HostilePeerTest, NeverReadingPeerIsDroppedAtTheBacklogLimit) {
  CZvSocketTransport::setSendBacklogLimit(64 * 1024);
  // Each burst is far beyond the socket buffers and the limit: the peer's
  // own requests are no longer read, frames beyond the refusal mark are
  // refused, and a peer that takes nothing above the limit is dropped.
  constexpr uint32_t kCount = 50000;
  RawPeer deaf;
  ASSERT_TRUE(deaf.handshake());
  ASSERT_TRUE(deaf.send(burstRequestBytes(kCount)));
  ASSERT_TRUE(deaf.send(burstRequestBytes(kCount)));
  // The stub's thread stays free: it sees the peer go.
  const std::string dropped = line("peer does not read, ");
  ASSERT_TRUE(pumpUntil([&] { return mTrace.containsFragment(dropped.c_str()); }));
  ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == 0; }));
  // Others are still served.
  RawPeer other;
  ASSERT_TRUE(other.handshake());
  SZvServiceFrame frame;
  ASSERT_TRUE(other.send(burstRequestBytes(1)));
  ASSERT_TRUE(other.receive(frame));
}

TEST_F(HostilePeerTest, WithdrawnStubHandsOverWhatWaitsButNotForever) {
  constexpr uint32_t kCount = 40000;
  RawPeer reader;
  RawPeer deaf;
  ASSERT_TRUE(reader.handshake());
  ASSERT_TRUE(deaf.handshake());
  ASSERT_TRUE(reader.send(burstRequestBytes(kCount)));
  ASSERT_TRUE(deaf.send(burstRequestBytes(kCount)));
  ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == 2; }));
  // Both bursts wait in their backlogs (nobody has read yet) when the offer
  // ends: a peer that reads gets all of it and then the end.
  SZvServiceFrame probe;
  RawPeer last;
  ASSERT_TRUE(last.handshake());
  ASSERT_TRUE(last.send(burstRequestBytes(1)));
  ASSERT_TRUE(last.receive(probe));  // the two bursts were dispatched before
  mStub.withdraw();
  SZvServiceFrame frame;
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(reader.receive(frame)) << i;
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t index = 0;
    ASSERT_TRUE(in.readU32(index));
    ASSERT_EQ(index, i);
  }
  EXPECT_TRUE(reader.waitForEnd());
  // The one that does not read is given up after a while.
  const std::string givenUp = line("peer does not read, closing without the last ");
  EXPECT_TRUE(pumpUntil([&] { return mTrace.containsFragment(givenUp.c_str()); }));
}

TEST_F(HostilePeerTest, ConnectionsBeyondTheLimitAreRefused) {
  constexpr uint32_t kLimit = 3;
  CZvSocketTransport::setMaxConnectionsPerServer(kLimit);
  std::vector<std::unique_ptr<RawPeer>> peers;
  SZvServiceFrame answer;
  for (uint32_t i = 0; i < kLimit; ++i) {
    peers.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(peers.back()->handshake());
    // One that has spoken is never closed to make room.
    ASSERT_TRUE(peers.back()->send(burstRequestBytes(1)));
    ASSERT_TRUE(peers.back()->receive(answer));
  }
  RawPeer refused;
  ASSERT_TRUE(refused.connected());  // the kernel's backlog takes it
  EXPECT_TRUE(refused.waitForEnd());
  EXPECT_EQ(mTrace.count(line("3 connections already, refusing another").c_str()), 1u);
  // One goes; there is room again.
  ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == kLimit; }));
  peers.front()->closeNow();
  ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == kLimit - 1; }));
  RawPeer next;
  EXPECT_TRUE(next.handshake());
}

TEST_F(HostilePeerTest, FloodingSenderIsHeldBackAndItsReaderIsNotCutOff) {
  CZvSocketTransport::setSendBacklogLimit(64 * 1024);
  // Each flood request makes 1000 frames (32 KB) for the reader: far more
  // in all than the socket buffers and the limit hold.
  constexpr uint32_t kRequests = 60;
  constexpr uint32_t kPerRequest = 1000;
  RawPeer reader;
  SZvServiceFrame frame;
  ASSERT_TRUE(reader.handshake());
  ASSERT_TRUE(reader.send(requestBytes(kListenRequest, 0)));
  ASSERT_TRUE(reader.receive(frame));
  RawPeer flooder;
  ASSERT_TRUE(flooder.handshake());
  std::vector<uint8_t> flood;
  for (uint32_t i = 0; i < kRequests; ++i) {
    const std::vector<uint8_t> request = requestBytes(kFloodRequest, kPerRequest);
    flood.insert(flood.end(), request.begin(), request.end());
  }
  ASSERT_TRUE(flooder.send(flood));
  // The stub stops reading the flooder while the reader is behind ...
  ASSERT_TRUE(pumpUntil(
      [&] { return mTrace.containsFragment("not reading a sender until they are taken"); }));
  // ... and goes on serving everybody else.
  RawPeer other;
  ASSERT_TRUE(other.handshake());
  ASSERT_TRUE(other.send(burstRequestBytes(1)));
  ASSERT_TRUE(other.receive(frame));
  // The reader, reading at last, gets every frame of every request in order.
  for (uint32_t i = 0; i < kRequests * kPerRequest; ++i) {
    ASSERT_TRUE(reader.receive(frame)) << i;
    CZvQRVIStream in(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    uint32_t index = 0;
    ASSERT_TRUE(in.readU32(index));
    ASSERT_EQ(index, i);
  }
  EXPECT_FALSE(mTrace.containsFragment("peer does not read"));
  EXPECT_FALSE(mTrace.containsFragment("refusing frames"));
  EXPECT_EQ(mStub.getPeerCount(), 3u);
}

TEST_F(HostilePeerTest, OversizedHandshakeIsRefusedFromItsHeader) {
  // Only the header can end it within the wait: the body never comes.
  CZvSocketTransport::setHandshakeTimeout(10 * 60 * 1000);
  RawPeer big;
  ASSERT_TRUE(big.send(headerAnnouncing(ZvServices::FRAME_HELLO, ZvServices::kMaxFrameBody)));
  EXPECT_TRUE(big.waitForEnd());
  EXPECT_TRUE(mTrace.containsFragment(line("malformed or oversized handshake").c_str()));
  RawPeer good;
  EXPECT_TRUE(good.handshake());
}

TEST_F(HostilePeerTest, SilentConnectionsDoNotKeepAWellBehavedClientOut) {
  // No time-out helps here: the pending limit alone makes room.
  constexpr uint32_t kPending = 4;
  constexpr uint32_t kSilent = 12;
  CZvSocketTransport::setHandshakeTimeout(10 * 60 * 1000);
  CZvSocketTransport::setMaxPendingHandshakes(kPending);
  std::vector<std::unique_ptr<RawPeer>> silent;
  for (uint32_t i = 0; i < kSilent; ++i) {
    silent.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(silent.back()->connected());
  }
  RawPeer good;
  ASSERT_TRUE(good.handshake());
  EXPECT_TRUE(silent.front()->waitForEnd());
  EXPECT_GE(mTrace.count(line("4 handshakes pending, closing the oldest").c_str()),
            kSilent - kPending);
  SZvServiceFrame item;
  ASSERT_TRUE(good.send(burstRequestBytes(1)));
  EXPECT_TRUE(good.receive(item));
}

TEST_F(HostilePeerTest, ConnectionsThatNeverSpeakMakeRoomWhenTheServerIsFull) {
  constexpr uint32_t kLimit = 3;
  CZvSocketTransport::setMaxConnectionsPerServer(kLimit);
  // The grace a quiet connection has before it may be closed for another.
  CZvSocketTransport::setHandshakeTimeout(50);
  SZvServiceFrame answer;
  RawPeer talker;
  ASSERT_TRUE(talker.handshake());
  ASSERT_TRUE(talker.send(burstRequestBytes(1)));
  ASSERT_TRUE(talker.receive(answer));
  RawPeer quiet1;
  RawPeer quiet2;
  ASSERT_TRUE(quiet1.handshake() && quiet2.handshake());
  // Newcomers are refused until the quiet ones are past their grace, then
  // each gets in; like a proxy, this loop tries again after a refusal.
  std::vector<std::unique_ptr<RawPeer>> newcomers;
  ASSERT_TRUE(pumpUntil([&] {
    auto peer = std::make_unique<RawPeer>();
    if (peer->handshake() && peer->send(burstRequestBytes(1)) && peer->receive(answer)) {
      newcomers.push_back(std::move(peer));
    }
    return newcomers.size() == 2;
  }));
  EXPECT_TRUE(quiet1.waitForEnd());
  EXPECT_TRUE(quiet2.waitForEnd());
  EXPECT_EQ(
      mTrace.count(line("3 connections already, closing one that never sent a request").c_str()),
      2u);
  // Everyone left has spoken: the next one is refused, the talker stays.
  RawPeer refused;
  EXPECT_TRUE(refused.waitForEnd());
  ASSERT_TRUE(talker.send(burstRequestBytes(1)));
  EXPECT_TRUE(talker.receive(answer));
}

TEST_F(HostilePeerTest, MemoryTakenByLargeFramesIsGivenBack) {
  if (kZvSanitized) GTEST_SKIP() << "the sanitizers' allocators keep what is freed";
  RawPeer warm;
  SZvServiceFrame answer;
  ASSERT_TRUE(warm.handshake());
  ASSERT_TRUE(warm.send(burstRequestBytes(1)));
  ASSERT_TRUE(warm.receive(answer));
  const size_t idleKb = residentKb();
  // Four connections each send one frame of the largest size there may be
  // and stay open; six announce handshakes of that size. The attackers'
  // bytes are mapped outside the allocator: what is measured is what the
  // stub keeps.
  const std::vector<uint8_t> header = [] {
    std::vector<uint8_t> bytes =
        headerAnnouncing(ZvServices::FRAME_REQUEST, ZvServices::kMaxFrameBody);
    bytes[13] = ZvServices::KIND_REQUEST >> 8;
    bytes[16] = 99;  // a request the stub passes over
    return bytes;
  }();
  const size_t bodySize = ZvServices::kMaxFrameBody;
  void* mapped =
      ::mmap(nullptr, bodySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* body = static_cast<uint8_t*>(mapped);
  std::memset(body, 0xA5, bodySize);
  const std::vector<uint8_t> after = burstRequestBytes(1);
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 4; ++i) {
    peers.push_back(std::make_unique<RawPeer>());
    RawPeer& peer = *peers.back();
    ASSERT_TRUE(peer.handshake());
    // The stub reads on this thread: the frame is sent from another.
    bool sent = false;
    std::thread sender(
        [&] { sent = peer.send(header) && peer.send(body, bodySize) && peer.send(after); });
    ASSERT_TRUE(peer.receive(answer));  // the frame after the large one
    sender.join();
    EXPECT_TRUE(sent);
  }
  ::munmap(mapped, bodySize);
  for (int i = 0; i < 6; ++i) {
    RawPeer hello;
    ASSERT_TRUE(hello.send(headerAnnouncing(ZvServices::FRAME_HELLO, ZvServices::kMaxFrameBody)));
    EXPECT_TRUE(hello.waitForEnd());
  }
  const size_t afterKb = residentKb();
  std::printf("resident: %zu KiB idle, %zu KiB after the attack\n", idleKb, afterKb);
  EXPECT_LE(afterKb, 2 * idleKb);
  EXPECT_EQ(mStub.getPeerCount(), 5u);
}

TEST_F(HostilePeerTest, ConnectDisconnectCyclesLeaveNoDescriptorsBehind) {
  // Each cycle is a full handshake, hand-over and peer-down. Under the
  // sanitizers a cycle costs several times as much: fewer suffice there to
  // show a leak.
  const uint32_t cycles = kZvSanitized ? 1000 : 10000;
  auto cycle = [&](uint32_t i) {
    RawPeer peer;
    ASSERT_TRUE(peer.handshake()) << "cycle " << i;
    ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == 1; }));
    peer.closeNow();
    ASSERT_TRUE(pumpUntil([&] { return mStub.getPeerCount() == 0; }));
  };
  // The first connection makes this thread's loop set up its descriptor
  // watching (an epoll set and its wake-up), kept for the thread's life:
  // count from after it.
  cycle(0);
  const size_t before = openDescriptors();
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 1; i <= cycles; ++i) cycle(i);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%u cycles, %.1f us per connect/disconnect\n", cycles,
              std::chrono::duration<double, std::micro>(elapsed).count() / cycles);
  EXPECT_TRUE(pumpUntil([&] { return openDescriptors() == before; }));
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
