// Misbehaving local clients against the desk MOST network: the simulated
// server and the demo FBlock run as real processes; this process plays the
// clients that flood, send what no ring carries, or connect and say nothing,
// while a well-behaved client (mostcall) must still be answered and the
// FBlock must never be cut off.
//
// The rounds per test: ZV_HOSTILE_ROUNDS, kDefaultRounds when unset (a round
// of the idle-connection test waits out the grace of the idle ones, about
// 2 s). A developer runs the attacks for longer with, say,
// ZV_HOSTILE_ROUNDS=50 ctest -R hostile_clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/segment_assembler.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_sanitized.h"
#include "platform/qrvi/control_codec.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/socket_transport.h"
#include "tests/faults/fault_test_support.h"
#include "tools/tests/child_process.h"

namespace {

using ZvFaultTest::hex;
using ZvFaultTest::pumpUntil;

constexpr int kDefaultRounds = 2;
constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kUnknownFunction = 0x7F0;  // the FBlock answers Error 03
constexpr uint16_t kServerNode = 0x1100;      // internal: answers name their client
constexpr int kWaitMs = CZvChildProcess::kDefaultWaitMs;
const char kInterface[] = "DSYSMOSTServer";
const char kRole[] = "MOSTSubSystem";

int rounds() { return ZvFaultTest::rounds("ZV_HOSTILE_ROUNDS", kDefaultRounds); }

size_t residentKb(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  char text[256];
  size_t kb = 0;
  while (status != nullptr && std::fgets(text, sizeof text, status) != nullptr) {
    if (std::sscanf(text, "VmRSS: %zu kB", &kb) == 1) break;
  }
  if (status != nullptr) std::fclose(status);
  return kb;
}

// A client that sends what it likes, past the checks of the normal send
// path, and keeps every message that comes back.
class HostileClient : public CZvMOSTClientImpl {
 public:
  HostileClient() : CZvMOSTClientImpl(kRole) {}
  void informationProcessMessage(const DSYSMOSTTypes::MessageType& msg) override {
    received.push_back({msg.header.functionID, msg.header.opType,
                        msg.transmissionVariant.holdsTransmissionInfo()
                            ? static_cast<int32_t>(msg.transmissionVariant.rawValue())
                            : 0});
    CZvMOSTClientImpl::informationProcessMessage(msg);
  }
  void sendRaw(uint16_t functionID, size_t size) {
    requestProcessMessage(getClientID(), message(functionID, size));
  }
  // count messages in one request: the server takes them in one go.
  void sendBurst(uint16_t functionID, size_t size, size_t count) {
    requestProcessMessageVector(getClientID(),
                                DSYSMOSTTypes::MessageVector(count, message(functionID, size)));
  }
  DSYSMOSTTypes::MessageType message(uint16_t functionID, size_t size) const {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = ZvMOSTTypes::fblockIDOf(kKey);
    msg.header.instID = ZvMOSTTypes::instIDOf(kKey);
    msg.header.functionID = functionID;
    msg.header.opType = ZvMOSTTypes::OPTYPE_SET;
    msg.header.targetAddress = kServerNode;
    msg.header.sourceAddress = kServerNode;
    msg.header.routingAddress = getClientID() & 0xFFFF;
    const std::vector<uint8_t> payload(size, 0x5A);
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    return msg;
  }
  struct SReceived {
    uint16_t functionID;
    uint8_t opType;
    int32_t transmissionInfo;
  };
  size_t count(uint16_t functionID, uint8_t opType, int32_t transmissionInfo) const {
    return static_cast<size_t>(
        std::count_if(received.begin(), received.end(), [&](const SReceived& r) {
          return r.functionID == functionID && r.opType == opType &&
                 r.transmissionInfo == transmissionInfo;
        }));
  }
  std::vector<SReceived> received;
};

// A raw connection to the server's socket; hello() completes the handshake
// and says nothing after it.
class RawConnection {
 public:
  RawConnection() {
    sockaddr_un address;
    socklen_t length = 0;
    mFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (CZvSocketTransport::makeAddress(kInterface, kRole, address, length)) {
      mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
  }
  ~RawConnection() { ::close(mFd); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return mConnected; }
  bool send(const std::vector<uint8_t>& bytes) {
    return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  bool hello() {
    SZvServiceFrame frame;
    frame.type = ZvServices::FRAME_HELLO;
    CZvQRVOStream body;
    ZvServices::encodeHello(kInterface, kRole, body);
    frame.body = body.takeBytes();
    std::vector<uint8_t> bytes;
    ZvEncodeServiceFrame(frame, bytes);
    if (!send(bytes)) return false;
    uint8_t welcome[ZvServices::kFrameHeaderSize];
    return ::recv(mFd, welcome, sizeof welcome, MSG_WAITALL) ==
           static_cast<ssize_t>(sizeof welcome);
  }

 private:
  int mFd = -1;
  bool mConnected = false;
};

class HostileClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "hostile-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    char path[] = "/tmp/zv_hostile_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    mConfigPath = path;
    const std::string config = "node-id " + hex(kServerNode) + "\n";
    ASSERT_EQ(write(fd, config.data(), config.size()), static_cast<ssize_t>(config.size()));
    close(fd);
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--config", mConfigPath}));
    ASSERT_TRUE(server.waitForText("serving role")) << server.output();
    ASSERT_TRUE(fblock.start(ZV_DEMO_FBLOCK_BINARY, {"--fblock", hex(kKey)}));
    ASSERT_TRUE(fblock.waitForText("active")) << fblock.output();
  }
  void TearDown() override {
    EXPECT_EQ(fblock.countText("inactive"), 0u) << "the FBlock was cut off:\n" << fblock.output();
    // Ended by SIGTERM: under AddressSanitizer the exit status tells whether
    // what the attacks left (held connections, buffers) leaked.
    for (CZvChildProcess* process : {&fblock, &server}) {
      const int status = process->stop();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "ended with status " << status << ":\n"
          << process->output();
    }
    unlink(mConfigPath.c_str());
  }
  // A Get of the Volume through mostcall: answered with its Status.
  void expectVolumeAnswered() {
    CZvChildProcess mostcall(ZV_MOSTCALL_BINARY, {"--raw", "--timeout", std::to_string(kWaitMs),
                                                  hex(kKey), hex(kVolume), "Get"});
    int status = -1;
    ASSERT_TRUE(mostcall.waitForExit(status)) << mostcall.output();
    EXPECT_NE(mostcall.output().find("[RX]"), std::string::npos) << mostcall.output();
  }

  CZvChildProcess server;
  CZvChildProcess fblock;

 private:
  std::string mConfigPath;
};

// Long messages in a burst: the server cuts each into some 1,500 segments
// for the FBlock, in one go far more than its send limit holds. The FBlock
// reads, so it is never cut off: the flooding client is held back instead,
// another client's Get (which comes behind the segments) is answered, and
// every long message arrives.
TEST_F(HostileClientsTest, FloodOfLongMessagesNeitherCutsTheFBlockOffNorLosesAnything) {
  // Under 4 MiB in one request from the flooder; some 8 MiB of segments
  // from the server to the FBlock.
  constexpr size_t kMessages = 60;
  HostileClient flooder;
  ASSERT_TRUE(pumpUntil([&] { return flooder.isRegistered(); }));
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t answered = flooder.count(kUnknownFunction, ZvMOSTTypes::OPTYPE_ERROR, 0);
    flooder.sendBurst(kUnknownFunction, CZvMOSTSegmentAssembler::kMaxMessageSize, kMessages);
    CZvEventLoop::current().runUntilIdle();
    const auto start = std::chrono::steady_clock::now();
    expectVolumeAnswered();
    // Reported, not judged: how long a Get took while the flood went on.
    std::printf("Get during the flood: %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    ASSERT_TRUE(pumpUntil([&] {
      return flooder.count(kUnknownFunction, ZvMOSTTypes::OPTYPE_ERROR, 0) == answered + kMessages;
    }));
  }
  expectVolumeAnswered();
}

// What no ring carries is bounced to its sender as a failed transmission;
// one byte less still reaches the FBlock, which answers it.
TEST_F(HostileClientsTest, MessagesLongerThanTheRingCarriesComeBackToTheirSender) {
  HostileClient sender;
  ASSERT_TRUE(pumpUntil([&] { return sender.isRegistered(); }));
  const struct {
    size_t size;
    uint8_t answer;
    int32_t transmissionInfo;
  } cases[] = {
      {CZvMOSTSegmentAssembler::kMaxMessageSize, ZvMOSTTypes::OPTYPE_ERROR, 0},
      {CZvMOSTSegmentAssembler::kMaxMessageSize + 1, ZvMOSTTypes::OPTYPE_SET,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {4u * 1024u * 1024u, ZvMOSTTypes::OPTYPE_SET, DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
  };
  for (int round = 0; round < rounds(); ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, round " + std::to_string(round));
      const size_t before = sender.count(kUnknownFunction, c.answer, c.transmissionInfo);
      sender.sendRaw(kUnknownFunction, c.size);
      ASSERT_TRUE(pumpUntil(
          [&] { return sender.count(kUnknownFunction, c.answer, c.transmissionInfo) > before; }));
    }
  }
  expectVolumeAnswered();
}

// Commands the demo's collections do not take, or that name a record they
// do not have, are answered instead of left to their caller's time-out.
TEST_F(HostileClientsTest, CollectionCommandsThatCannotBeDoneAreAnswered) {
  const std::vector<std::vector<std::string>> commands = {
      {"0x300", "Increment", "0", "1", "1"},  // phone book: no steps
      {"0x300", "Decrement", "0", "9", "1"},
      {"0x450", "Increment", "0", "2", "1"},    // track list: no steps
      {"0x450", "SetGet", "0", "2", "1", "3"},  // a rating, answered as a Set is
  };
  for (const auto& command : commands) {
    std::vector<std::string> args = {"--raw", "--timeout", std::to_string(kWaitMs), hex(kKey)};
    args.insert(args.end(), command.begin(), command.end());
    CZvChildProcess mostcall(ZV_MOSTCALL_BINARY, args);
    int status = -1;
    ASSERT_TRUE(mostcall.waitForExit(status)) << mostcall.output();
    EXPECT_NE(mostcall.output().find("[RX]"), std::string::npos)
        << command[0] << " " << command[1] << ":\n"
        << mostcall.output();
  }
}

// Connections that never send a HELLO, and more than the server admits
// that send one and then nothing: a well-behaved client still gets in.
TEST_F(HostileClientsTest, SilentAndIdleConnectionsDoNotLockAClientOut) {
  constexpr size_t kSilent = 100;
  constexpr size_t kIdle = CZvSocketTransport::kDefaultMaxConnectionsPerServer + 6;
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (size_t i = 0; i < kIdle; ++i) {
      idle.push_back(std::make_unique<RawConnection>());
      // Beyond the limit a HELLO is refused until the idle ones are old.
      if (idle.back()->connected()) idle.back()->hello();
    }
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (size_t i = 0; i < kSilent; ++i) silent.push_back(std::make_unique<RawConnection>());
    expectVolumeAnswered();
  }
}

// One connection's large frames and oversized handshakes: once they are
// over, the server's resident memory is back within twice its idle figure
// although the connections stay open.
TEST_F(HostileClientsTest, ServerGivesBackWhatLargeFramesTook) {
  if (kZvSanitized) GTEST_SKIP() << "the sanitizers' allocators keep what is freed";
  expectVolumeAnswered();
  const size_t idleKb = residentKb(server.pid());
  for (int round = 0; round < rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 4; ++i) {
      open.push_back(std::make_unique<RawConnection>());
      ASSERT_TRUE(open.back()->hello());
      SZvServiceFrame frame;
      frame.type = ZvServices::FRAME_REQUEST;
      frame.kind = ZvServices::KIND_REQUEST;
      frame.updateID = 0xFFFF;  // no such request: passed over
      frame.body.assign(ZvServices::kMaxFrameBody, 0);
      std::vector<uint8_t> bytes;
      ZvEncodeServiceFrame(frame, bytes);
      ASSERT_TRUE(open.back()->send(bytes));
    }
    for (int i = 0; i < 6; ++i) {
      RawConnection hello;
      SZvServiceFrame frame;
      frame.type = ZvServices::FRAME_HELLO;
      std::vector<uint8_t> bytes;
      ZvEncodeServiceFrame(frame, bytes);
      for (int b = 0; b < 4; ++b)
        bytes[4 + b] = static_cast<uint8_t>(ZvServices::kMaxFrameBody >> (8 * b));
      hello.send(bytes);
    }
    expectVolumeAnswered();
    // Waits for the server to be through with the frames and to give back
    // their memory, not for a time.
    size_t afterKb = 0;
    EXPECT_TRUE(pumpUntil([&] { return (afterKb = residentKb(server.pid())) <= 2 * idleKb; }))
        << afterKb << " KiB resident, " << idleKb << " KiB idle";
    std::printf("mostsim resident: %zu KiB idle, %zu KiB after round %d\n", idleKb, afterKb, round);
  }
}

}  // namespace
