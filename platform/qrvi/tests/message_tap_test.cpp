// Every frame a proxy or stub sends and receives reaches the tracing: the
// filters decide what is traced, counted and written as a binary record.
#include <gtest/gtest.h>

#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/proxy_base.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/stub_base.h"
#include "qrvscope/qrv_statistics_counter.h"
#include "qrvscope/qrv_trace_flags.h"

namespace {

// The answer ID has only the high bit set; this is how it appears as 0x80000000 in the trace line
// the test expects.
constexpr uint32_t kAskId = 0;
constexpr uint32_t kAnswerId = 0x80000000u;
const SZvServiceInterface kEcho = {"Echo", CZvVersion(1, 2, 0), 1, 1, 0};

class CEchoStub : public CZvStubBase {
 public:
  CEchoStub() : CZvStubBase(kEcho, "Role") {}
  // The stub returns the request body unchanged under the request's sequence, so the request and
  // its answer report the same length and sequence.
  void processRequestFrame(const SZvRequestContext& ctx, const SZvServiceFrame& frame) override {
    CZvQRVOStream answer;
    answer.writeRaw(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
    sendToListener(SZvStubListener{ctx.peer, 0}, ZvServices::RESULT_RESPONSE, kAnswerId,
                   ctx.sequence, &answer);
  }
};

class CEchoProxy : public CZvProxyBase {
 public:
  CEchoProxy() : CZvProxyBase(kEcho, "Role", mStates, 2) {}
  void ask(uint32_t value) {
    CZvQRVOStream params;
    params.writeU32(value);
    sendRequest(kAskId, params);
  }
  int answers = 0;

 protected:
  // The ask and answer IDs map to slots 0 and 1 of mStates; any other ID gets -1.
  int32_t updateIdIndex(uint32_t id) const override {
    return id == kAskId ? 0 : id == kAnswerId ? 1 : -1;
  }
  bool isAttributeId(uint32_t) const override { return false; }
  void deliverNotification(IZvEventConsumer&, uint32_t, uint32_t, uint32_t) override {}
  // The test counts answers to confirm that both round trips completed.
  void processResponseFrame(const SZvServiceFrame&) override { ++answers; }

 private:
  ZvServices::DataStateType mStates[2] = {};
};

class MessageTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filters are global, so they are reset before connecting to keep another test's filters from
    // tracing this setup.
    ZvDebug::resetQRVFiltersForTest();
    ASSERT_TRUE(mStub.offer(false));
    mProxy.startConnecting();
    CZvEventLoop::current().runUntilIdle();
    ASSERT_TRUE(mProxy.isConnected());
  }
  void TearDown() override { ZvDebug::resetQRVFiltersForTest(); }
  void roundTrip(uint32_t value) {
    mProxy.ask(value);
    CZvEventLoop::current().runUntilIdle();
  }
  CEchoStub mStub;
  CEchoProxy mProxy;
};

TEST_F(MessageTapTest, FiltersSwitchTheTraceOfEachDirectionAndPayload) {
  CZvTraceCapture capture("sys_qrvi_MessageTrace");
  roundTrip(1);
  // With no filter set, a round trip produces no trace text at all.
  EXPECT_TRUE(capture.texts().empty());

  ZvDebug::addQRVFilter("Role.Echo", ZvDebug::QRV_ID_REQUESTS,
                        ZvDebug::QRV_FLAG_INPUT | ZvDebug::QRV_FLAG_PAYLOAD);
  // The wildcard role also matches "Role"; responses are traced only on output and without their
  // payload.
  ZvDebug::addQRVFilter("*.Echo", ZvDebug::QRV_ID_RESPONSES, ZvDebug::QRV_FLAG_OUTPUT);
  // Written as a little-endian u32, 0x04030201 becomes the payload bytes 01 02 03 04; it is the
  // second request, hence seq 2.
  roundTrip(0x04030201);
  EXPECT_EQ(2, mProxy.answers);
  EXPECT_EQ(
      (std::vector<CZvString>{"Role.Echo in 0x00000000 kind 256 seq 2 reg 0 len 4: 01 02 03 04",
                              "Role.Echo out 0x80000000 kind 512 seq 2 reg 0 len 4"}),
      capture.texts());
}

TEST_F(MessageTapTest, StatisticsCountBothSidesPerClient) {
  ASSERT_TRUE(CQRVStatisticsCounter::getInstance().isActivated());  // the middleware activates it
  // The counter is a process-wide singleton, so it is cleared before counting and again at the
  // end.
  CQRVStatisticsCounter::getInstance().reset();
  ZvDebug::addQRVFilter("Role.Echo", ZvDebug::QRV_ID_ALL, ZvDebug::QRV_FLAG_STATISTICS);
  roundTrip(7);
  roundTrip(8);
  CZvOTextStream text;
  CQRVStatisticsCounter::getInstance().dump(text);
  // The proxy counts as a client of its own; the stub counts its peer.
  const std::string dump = text.getText().toStdString();
  size_t clients = 0;
  // The same block must appear twice, once for the proxy and once for the stub's peer; after each
  // ID come the figures from two round trips with a four-byte body.
  for (size_t at = dump.find("(Role.Echo:1.2):\n   0x0 2 8\n   0x80000000 2 8\n");
       at != std::string::npos;
       at = dump.find("(Role.Echo:1.2):\n   0x0 2 8\n   0x80000000 2 8\n", at + 1)) {
    ++clients;
  }
  EXPECT_EQ(2u, clients) << dump;
  CQRVStatisticsCounter::getInstance().reset();
}

}  // namespace
