// The long array information: the rows it builds from the windows of
// several mother arrays, when it republishes them, its Get of a part, the
// requests it refuses, net-off and reset, and the controller's shadow
// reading its Status.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/collections/log_func_long_array_info.h"
#include "fbkit/collections/tests/mother_array_test_support.h"
#include "fbkit/controller/tests/controller_test_support.h"

namespace {

using namespace motherarraytest;

// The second mother array on the same FBlock, with its own pool of window IDs from
// kSecondFirstWindowFktID on.
constexpr uint16_t kSecondMotherFktID = 0x401;
constexpr uint16_t kSecondFirstWindowFktID = 0xB00;
constexpr uint16_t kInternalNode = 0x1100;  // a controller inside the unit
// The node the long array info is told to notify; the infoTo checks look for Status reports
// addressed to it.
constexpr uint16_t kListenerNode = 0x1200;
constexpr uint16_t kInfo = ZvLongArrayInfo::kFktID;
constexpr uint8_t kStatus = ZvMOSTTypes::OPTYPE_STATUS;
constexpr uint8_t kGet = ZvMOSTTypes::OPTYPE_GET;
constexpr uint8_t kError = ZvMOSTTypes::OPTYPE_ERROR;
// Each mother array is filled with this many records, so windows of size 2 from tag 1 always fit.
constexpr uint16_t kLines = 4;

// One row of the info as published: the mother ID, window ID and controller node, each big-endian.
// For example, row(0x400, 0xA00, n) starts 04 00 0A 00.
Bytes row(uint16_t mother, uint16_t window, uint16_t node) {
  Bytes b;
  be16(b, mother);
  be16(b, window);
  be16(b, node);
  return b;
}

class SecondMother : public NamedList {
 public:
  // Reassigns the NamedList to the second mother ID, so both mothers share the same record layout.
  SecondMother() { reassign(kSecondMotherFktID); }
};

class InfoDevice : public WindowDevice {
 public:
  using WindowDevice::WindowDevice;
  // Handing the device the info function lets window creation and destruction on either mother
  // update it.
  CZvFunctionBase* getLongArrayInfoPtr() override { return &info; }
  CZvFunctionLongArrayInfo info;
};

// An FBlock with two mother arrays (0x400 with windows from 0xA00 on, 0x401
// with windows from 0xB00 on) and the long array information, whose
// notified listener is kListenerNode.
class LongArrayInfoTest : public ::testing::Test {
 protected:
  LongArrayInfoTest() : adapter(&port), device(new InfoDevice(&port)) {
    port.clientID = kClient;
    // The admin takes the device under its own FBlock key.
    port.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
    for (CZvFunctionBase* f :
         {static_cast<CZvFunctionBase*>(&device->create),
          static_cast<CZvFunctionBase*>(&device->destroy),
          static_cast<CZvFunctionBase*>(&device->info), static_cast<CZvFunctionBase*>(&first),
          static_cast<CZvFunctionBase*>(&second)}) {
      device->addFunction(f);
    }
    device->addMotherArrayMap(kMotherFktID, &first);
    device->addMotherArrayMap(kSecondMotherFktID, &second);
    for (NamedList* mother : {static_cast<NamedList*>(&first), static_cast<NamedList*>(&second)}) {
      mother->iArray();
      mother->fill(kLines);
    }
    for (uint16_t i = 0; i < 3; ++i) {
      first.addWindowFktID(static_cast<uint16_t>(kFirstWindowFktID + i));
      second.addWindowFktID(static_cast<uint16_t>(kSecondFirstWindowFktID + i));
    }
    // The listener is registered before activation, so the activation Status already reaches it.
    device->info.addNotificationListener(routingOf(kListenerNode));
    device->activate();
    // Keeps what activation sent for the test that checks the empty list, and leaves the port
    // empty for the first send.
    activation = collect();
  }
  ~LongArrayInfoTest() override {
    // Both mothers are cleaned up while the device that maps them still exists.
    first.cleanupAll();
    second.cleanupAll();
  }

  std::vector<SReport> send(uint16_t fktID, uint8_t opType, const Bytes& payload, uint16_t node) {
    // Clearing first means the returned reports are only those caused by this one message.
    port.sent.clear();
    dispatchFrom(port, node, fktID, opType, payload);
    return collect();
  }
  std::vector<SReport> collect() { return takeSent(port); }
  // A window of size 2 from tag 1 on mother, for the controller at node;
  // what the FBlock sent.
  std::vector<SReport> createWindow(uint16_t mother, uint16_t node) {
    Bytes payload;
    be16(payload, kSenderHandle);
    be16(payload, mother);
    be16(payload, 1);
    payload.push_back(2);
    return send(ZvArrayWindow::kFktIDCreate, ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, node);
  }
  std::vector<SReport> destroyWindow(uint16_t window, uint16_t node) {
    Bytes payload;
    be16(payload, kSenderHandle);
    be16(payload, window);
    return send(ZvArrayWindow::kFktIDDestroy, ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, node);
  }
  // The Status reports of the list that went to target.
  static std::vector<Bytes> infoTo(const std::vector<SReport>& reports, uint16_t target,
                                   uint8_t opType = kStatus) {
    std::vector<Bytes> out;
    for (const SReport& r : reports) {
      if (r.fktID == kInfo && r.opType == opType && r.target == target) out.push_back(r.payload);
    }
    return out;
  }
  // Windows 0xA00 (node A), 0xB00 (node B), 0xB01 (internal node).
  std::vector<SReport> threeWindows() {
    createWindow(kMotherFktID, kNodeA);
    createWindow(kSecondMotherFktID, kNodeB);
    return createWindow(kSecondMotherFktID, kInternalNode);
  }
  Bytes threeRows() const {
    // The two zero bytes are the row and column positions of a complete list. The rows follow in
    // mother order, then in window order.
    return cat(cat(cat({0, 0}, row(kMotherFktID, kFirstWindowFktID, kNodeA)),
                   row(kSecondMotherFktID, kSecondFirstWindowFktID, kNodeB)),
               row(kSecondMotherFktID, kSecondFirstWindowFktID + 1, kInternalNode));
  }

  CZvFakeMOSTClientPort port;
  CZvMOSTAdapter adapter;
  InfoDevice* device;               // owned by the port's admin
  std::vector<SReport> activation;  // what the FBlock sent when it became active
  NamedList first;
  SecondMother second;
};

TEST_F(LongArrayInfoTest, WindowsOfEveryMotherAreListedInMotherOrderAndRepublished) {
  // The windows are made in an order unlike the mothers' on purpose.
  createWindow(kSecondMotherFktID, kNodeB);
  createWindow(kSecondMotherFktID, kInternalNode);
  // Only the third creation's reports are checked. Its republish must already hold all three
  // windows, sorted by mother, even though 0x401's windows were made first.
  const std::vector<SReport> sent = createWindow(kMotherFktID, kNodeA);
  const std::vector<Bytes> toListener = infoTo(sent, kListenerNode);
  ASSERT_EQ(toListener.size(), 1u);
  EXPECT_EQ(toListener[0], threeRows());
  EXPECT_EQ(device->info.getActualRows(), 3);
  // The cache is indexed from 0, so index 2 is the third row, the internal node's window.
  EXPECT_EQ(device->info.getCacheFktIDAW(2), kSecondFirstWindowFktID + 1);
  EXPECT_EQ(device->info.getCacheDeviceIDController(0), kNodeA);
  // Only three rows exist, so the fourth row's mother ID stays uninitialised.
  EXPECT_FALSE(device->info.isCacheFktIDMAInitialized(3));

  // A destroyed window leaves the list at once.
  const std::vector<Bytes> afterDestroy =
      infoTo(destroyWindow(kSecondFirstWindowFktID, kNodeB), kListenerNode);
  ASSERT_EQ(afterDestroy.size(), 1u);
  EXPECT_EQ(afterDestroy[0],
            cat(cat({0, 0}, row(kMotherFktID, kFirstWindowFktID, kNodeA)),
                row(kSecondMotherFktID, kSecondFirstWindowFktID + 1, kInternalNode)));
  // A refused destruction changes nothing and publishes nothing.
  EXPECT_TRUE(infoTo(destroyWindow(kSecondFirstWindowFktID, kNodeB), kListenerNode).empty());
}

TEST_F(LongArrayInfoTest, WithoutWindowsTheListGoesOutEmptyOnActivation) {
  const std::vector<Bytes> toListener = infoTo(activation, kListenerNode);
  ASSERT_EQ(toListener.size(), 1u);
  // With no windows, only the two position bytes are published.
  EXPECT_EQ(toListener[0], (Bytes{0, 0}));
  EXPECT_EQ(device->info.getActualRows(), 0);
  // The last window's end empties it again.
  createWindow(kMotherFktID, kNodeA);
  const std::vector<Bytes> afterDestroy =
      infoTo(destroyWindow(kFirstWindowFktID, kNodeA), kListenerNode);
  ASSERT_EQ(afterDestroy.size(), 1u);
  EXPECT_EQ(afterDestroy[0], (Bytes{0, 0}));
}

TEST_F(LongArrayInfoTest, GetAnswersTheAddressedPartToTheSender) {
  threeWindows();
  // Each case is a Get payload of row and column bytes, counted from 1, where 0 means all. It also
  // gives the expected answer operation type and payload.
  struct Case {
    const char* what;
    Bytes get;
    uint8_t opType;
    Bytes answer;
  };
  // Row 2 with column 0 is the whole second row: the header {2, 0}, then mother, window and node.
  Bytes wholeSecondRow = cat({2, 0}, row(kSecondMotherFktID, kSecondFirstWindowFktID, kNodeB));
  // Column 2 of every row is each row's window ID, in row order.
  Bytes secondColumn{0, 2};
  for (uint16_t w :
       {kFirstWindowFktID, kSecondFirstWindowFktID, uint16_t(kSecondFirstWindowFktID + 1)})
    be16(secondColumn, w);
  Bytes lastDevice{3, 3};
  be16(lastDevice, kInternalNode);
  // Row 2, column 2 is the second row's window ID. In the 0-based getters it is
  // getCacheFktIDAW(1).
  Bytes rowTwoColumnTwo{2, 2};
  be16(rowTwoColumnTwo, kSecondFirstWindowFktID);
  // Rows past the three in use are refused with the row position and the row asked for, up to 255.
  // Any payload that is not exactly two bytes is refused for its length.
  const Case cases[] = {
      {"everything", {0, 0}, kStatus, threeRows()},
      {"row 2, column 2", {2, 2}, kStatus, rowTwoColumnTwo},
      {"row 2", {2, 0}, kStatus, wholeSecondRow},
      {"column 2", {0, 2}, kStatus, secondColumn},
      {"row 3, column 3", {3, 3}, kStatus, lastDevice},
      {"a row without window",
       {4, 0},
       kError,
       {ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, ZvLongArrayInfo::kPositionRow, 4}},
      {"the last row there could be",
       {255, 1},
       kError,
       {ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, ZvLongArrayInfo::kPositionRow, 255}},
      {"no position", {}, kError, {ZvMOSTTypes::ERROR_INVALID_LENGTH}},
      {"one position byte", {1}, kError, {ZvMOSTTypes::ERROR_INVALID_LENGTH}},
      {"three bytes", {1, 1, 1}, kError, {ZvMOSTTypes::ERROR_INVALID_LENGTH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The Get comes from node A, so the answer goes back to node A and not to the listener.
    const std::vector<SReport> sent = send(kInfo, kGet, c.get, kNodeA);
    const std::vector<Bytes> answers = infoTo(sent, kNodeA, c.opType);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.answer);
  }
  // No Get changed the size.
  EXPECT_EQ(device->info.getActualRows(), 3);
}

TEST_F(LongArrayInfoTest, GetOfTheWrongLengthIsAnInternalErrorWhenErrorsStayOffTheBus) {
  // With automatic errors off, the wrong length is not answered on the bus. It is reported to
  // observers and recorded instead.
  device->info.setAutoError(false);
  RecordingConsumer observer(adapter);
  device->info.addObserver(&observer);
  // Nothing is sent, not even an error.
  EXPECT_TRUE(send(kInfo, kGet, {1}, kNodeA).empty());
  CZvEventLoop::current().runUntilIdle();
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].reason, CZvDeviceInfoData::REASON_ERROR_INTERNAL);
  // The recorded error is function-specific, and its info is the single byte kInfoGetLength.
  EXPECT_EQ(device->info.getRecordedErrorCode(), ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
  EXPECT_EQ(bytesOf(device->info.getRecordedErrorInfo()), Bytes{ZvLongArrayInfo::kInfoGetLength});
  // The observer lives on the stack, so it is removed before it goes out of scope.
  device->info.deleteObserver(&observer);
}

TEST_F(LongArrayInfoTest, NetOffRepublishesWithoutTheWindowsOfControllersThatLeft) {
  threeWindows();
  // The external cleanup drops the windows of nodes A and B, which are outside the unit. One
  // republish follows, holding only the internal controller's window.
  device->netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  const std::vector<Bytes> toListener = infoTo(collect(), kListenerNode);
  ASSERT_EQ(toListener.size(), 1u);
  EXPECT_EQ(toListener[0],
            cat({0, 0}, row(kSecondMotherFktID, kSecondFirstWindowFktID + 1, kInternalNode)));
}

TEST_F(LongArrayInfoTest, ResetForgetsEveryValue) {
  threeWindows();
  ASSERT_TRUE(device->info.isCacheFktIDAWInitialized(0));
  device->info.reset();
  // Rows 0 and 2 were filled by threeWindows and lose all three values.
  for (uint32_t r : {0u, 2u}) {
    EXPECT_FALSE(device->info.isCacheFktIDMAInitialized(r));
    EXPECT_FALSE(device->info.isCacheFktIDAWInitialized(r));
    EXPECT_FALSE(device->info.isCacheDeviceIDControllerInitialized(r));
  }
  // Setters outside the rows are refused.
  EXPECT_FALSE(device->info.setFktIDMA(ZvLongArrayInfo::kMaxRows, 1));
  EXPECT_FALSE(device->info.setFktIDAW(ZvLongArrayInfo::kMaxRows, 1));
  EXPECT_FALSE(device->info.setDeviceIDController(ZvLongArrayInfo::kMaxRows, 1));
}

// The controller's shadow reads what the FBlock published.
class LongArrayInfoShadowTest : public LongArrayInfoTest {
 protected:
  // The controller side answers as kListenerNode, so the FBlock's notifications are addressed to
  // it. informationConnect maps the FBlock key to kRemoteNode, which deliver uses as the sender.
  LongArrayInfoShadowTest()
      : controllerAdapter(&client),
        observer(controllerAdapter),
        logDev(kFBlock, kInst, nullptr, &client) {
    client.responseMOSTClient(kClient, kListenerNode);
    client.getLogDevAdmin().addLogDev(device->getFBlockKey(), &logDev);
    client.informationConnect({{kRemoteNode, device->getFBlockKey()}});
    logDev.addFunction(&shadow);
    shadow.addObserver(&observer);
  }
  ~LongArrayInfoShadowTest() override { client.getLogDevAdmin().removeLogDev(&logDev); }
  // Hands a captured Status payload to the shadow as a report from kRemoteNode, then runs events
  // so the observer sees it.
  void deliver(const Bytes& status) {
    CZvMOSTMessageData m = makeReport(kRemoteNode, kFBlock, kInst, kInfo, kStatus, status);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }

  static constexpr uint16_t kRemoteNode = 0x0200;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter controllerAdapter;
  RecordingLogConsumer observer;
  CZvLogDevBase logDev;
  CZvLogFuncLongArrayInfo shadow{CZvLogFuncBaseConfig()};
};

TEST_F(LongArrayInfoShadowTest, ShadowHoldsThePublishedRows) {
  // The last Status to the listener comes from the third creation and holds all three rows.
  const std::vector<Bytes> published = infoTo(threeWindows(), kListenerNode);
  ASSERT_FALSE(published.empty());
  deliver(published.back());
  ASSERT_FALSE(observer.events.empty());
  EXPECT_EQ(observer.events.back().reason, CZvLogDevInfoData::REASON_STATUS);
  EXPECT_EQ(shadow.getFktIDMA(0), kMotherFktID);
  EXPECT_EQ(shadow.getFktIDAW(1), kSecondFirstWindowFktID);
  EXPECT_EQ(shadow.getDeviceIDController(2), kInternalNode);
  EXPECT_TRUE(shadow.isFktIDAWInitialized(2));
  EXPECT_TRUE(shadow.isDeviceIDControllerUpToDate(2));
  EXPECT_FALSE(shadow.isFktIDMAInitialized(3));
  // A row index past the range reads 0 and counts as uninitialised.
  EXPECT_EQ(shadow.getFktIDMA(ZvLongArrayInfo::kMaxRows), 0);
  EXPECT_FALSE(shadow.isFktIDMAInitialized(ZvLongArrayInfo::kMaxRows));
  // The answer to a Get of one element changes only that element.
  const std::vector<Bytes> part = infoTo(send(kInfo, kGet, {2, 2}, kListenerNode), kListenerNode);
  ASSERT_FALSE(part.empty());
  deliver(part.back());
  // The partial Status writes only row 2, column 2, and leaves row 1's mother ID as it was.
  EXPECT_EQ(shadow.getFktIDAW(1), kSecondFirstWindowFktID);
  EXPECT_EQ(shadow.getFktIDMA(0), kMotherFktID);
  // After reset, nothing counts as initialised or up to date.
  shadow.reset();
  EXPECT_FALSE(shadow.isFktIDMAInitialized(0));
  EXPECT_FALSE(shadow.isFktIDAWUpToDate(1));
}

}  // namespace
