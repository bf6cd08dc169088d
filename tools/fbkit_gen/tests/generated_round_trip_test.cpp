// Generated code across processes: the skeleton generated from
// all_types.xml serves the FBlock Gadget, mostsim routes, and the proxy
// generated from the same description runs in this process. Every property's
// Set, Get and notification, every method's result, the values the
// framework refuses with Error 0x06 and the connect/disconnect callbacks,
// with the typed values each callback is given.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "all_types_proxy.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/fblock/device_info_data.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/qrvi/service_broker.h"
#include "tools/tests/child_process.h"
#include "tools/tests/loop_wait.h"

namespace {

using GadgetTypes::ECalibrateSpeed;
using GadgetTypes::EFavouritesBand;
using GadgetTypes::EMode;
using GadgetTypes::ESearchBand;
using GadgetTypes::SFavourite;
using GadgetTypes::SStation;

constexpr int kWaitMs = CZvChildProcess::kDefaultWaitMs;

// Runs this thread's loop until done() holds; the other processes answer
// through sockets, so this waits in real time, for the event itself.
bool pumpUntil(const std::function<bool()>& done) { return ZvRunLoopUntil(done, kWaitMs); }

// The controller's client; it also keeps every Error report and can send
// commands as raw bytes, which the typed proxy would refuse to send.
class CClient : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  CClient() : CZvMOSTClientImpl("MOSTSubSystem") { getLogDevAdmin().setReportSink(this); }
  ~CClient() override { getLogDevAdmin().setReportSink(nullptr); }
  void onReport(const CZvMOSTMessageData& m) override {
    const uint8_t op = m.header.getOpType();
    if (op != ZvMOSTTypes::OPTYPE_ERROR && op != ZvMOSTTypes::OPTYPE_ERRORACK) return;
    errors.push_back({m.header.getFunctionID(),
                      std::vector<uint8_t>(m.data.getData(), m.data.getData() + m.data.getSize())});
  }
  void sendRaw(uint16_t target, uint16_t fktID, uint8_t opType,
               const std::vector<uint8_t>& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = GadgetTypes::kFBlockID;
    msg.header.instID = 1;
    msg.header.functionID = fktID;
    msg.header.opType = opType;
    msg.header.targetAddress = target;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    requestServerProcessMessage(msg, false);
  }
  struct SError {
    uint16_t fktID;
    std::vector<uint8_t> payload;
  };
  std::vector<SError> errors;
};

class GeneratedRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "fbkit-gen-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CZvServiceBroker::setNamespace(ns.c_str());
    // The monitor shows what each side sent.
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--monitor"}));
    ASSERT_TRUE(server.waitForText("serving role")) << server.output();
    startFBlock();
  }
  void TearDown() override {
    fblock.stop();
    server.stop();
  }
  void startFBlock() {
    ASSERT_TRUE(fblock.start(ZV_GADGET_FBLOCK_BINARY, {}));
    ASSERT_TRUE(fblock.waitForText("FBlock 5A01 active")) << fblock.output();
  }

  CZvChildProcess server;
  CZvChildProcess fblock;
};

// The latest value a callback was given.
template <typename T>
struct SHeard {
  std::optional<T> value;
  int count = 0;
  std::function<void(T)> callback() {
    return [this](T v) {
      value = v;
      ++count;
    };
  }
  // Waits for a callback after the count'th with the value wanted.
  bool waitFor(const T& wanted) {
    return pumpUntil([&] { return value.has_value() && *value == wanted; });
  }
};

// The controller side of a test: its client, the proxy, and the errors the
// proxy reported.
struct SController {
  SController() {
    gadget.onError([this](uint16_t fktID, uint8_t code) { failures.push_back({fktID, code}); });
  }
  CClient client;
  CZvMOSTAdapter adapter{&client};
  CGadgetProxy gadget{client, adapter};
  std::vector<std::pair<uint16_t, uint8_t>> failures;
};

TEST_F(GeneratedRoundTripTest, EveryPropertyAndMethodRoundTripsWithTypedValues) {
  SController controller;
  CGadgetProxy& gadget = controller.gadget;
  std::vector<bool> connections;
  gadget.onConnection([&](bool on) { connections.push_back(on); });
  // The callback comes as an event of its own, after the device connected.
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected() && !connections.empty(); }));
  EXPECT_EQ(connections, std::vector<bool>{true});

  // Notification: the first Status is the description's initial value.
  SHeard<uint8_t> level;
  ASSERT_TRUE(gadget.subscribeLevel(level.callback()));
  ASSERT_TRUE(level.waitFor(20));
  ASSERT_TRUE(gadget.setLevel(35));
  ASSERT_TRUE(level.waitFor(35));
  EXPECT_EQ(gadget.level(), 35);
  // Steps of 5, kept within 10..90 by the skeleton.
  ASSERT_TRUE(gadget.incrementLevel(2));
  ASSERT_TRUE(level.waitFor(45));
  ASSERT_TRUE(gadget.decrementLevel(20));
  ASSERT_TRUE(level.waitFor(10));
  // Out of the description's range: refused before anything is sent.
  EXPECT_FALSE(gadget.setLevel(91));
  EXPECT_FALSE(gadget.setLevel(9));

  SHeard<int16_t> offset;
  gadget.onOffset(offset.callback());
  ASSERT_TRUE(gadget.getOffset());
  ASSERT_TRUE(offset.waitFor(0));
  ASSERT_TRUE(gadget.setGetOffset(-500));
  ASSERT_TRUE(offset.waitFor(-500));

  SHeard<uint32_t> counter;
  gadget.onCounter(counter.callback());
  ASSERT_TRUE(gadget.setCounter(100000));
  ASSERT_TRUE(counter.waitFor(100000));
  SHeard<int32_t> delta;
  gadget.onDelta(delta.callback());
  ASSERT_TRUE(gadget.setDelta(-70000));
  ASSERT_TRUE(delta.waitFor(-70000));
  SHeard<int8_t> small;
  gadget.onSmall(small.callback());
  ASSERT_TRUE(gadget.setSmall(-5));
  ASSERT_TRUE(small.waitFor(-5));
  SHeard<uint16_t> wide;
  gadget.onWide(wide.callback());
  ASSERT_TRUE(gadget.getWide());
  ASSERT_TRUE(wide.waitFor(1500));

  SHeard<bool> enabled;
  ASSERT_TRUE(gadget.subscribeEnabled(enabled.callback()));
  ASSERT_TRUE(enabled.waitFor(true));
  ASSERT_TRUE(gadget.setEnabled(false));
  ASSERT_TRUE(enabled.waitFor(false));

  SHeard<EMode> mode;
  ASSERT_TRUE(gadget.subscribeMode(mode.callback()));
  ASSERT_TRUE(mode.waitFor(EMode::Auto));
  ASSERT_TRUE(gadget.setMode(EMode::Manual));
  ASSERT_TRUE(mode.waitFor(EMode::Manual));
  EXPECT_FALSE(gadget.setMode(static_cast<EMode>(2)));

  SHeard<uint32_t> flags;
  gadget.onFlags(flags.callback());
  ASSERT_TRUE(gadget.setFlags(0x81));
  ASSERT_TRUE(flags.waitFor(0x81));
  EXPECT_FALSE(gadget.setFlags(0x100));

  SHeard<std::string> label;
  ASSERT_TRUE(gadget.subscribeLabel(label.callback()));
  ASSERT_TRUE(label.waitFor("none"));
  ASSERT_TRUE(gadget.setLabel("Grüße"));
  ASSERT_TRUE(label.waitFor("Grüße"));

  SHeard<std::vector<uint8_t>> blob;
  gadget.onBlob(blob.callback());
  ASSERT_TRUE(gadget.setBlob({1, 2, 0, 255}));
  ASSERT_TRUE(blob.waitFor({1, 2, 0, 255}));

  bool positionHeard = false;
  ASSERT_TRUE(gadget.subscribePosition(
      [&](int16_t x, int16_t y, bool locked) { positionHeard = x == -100 && y == 99 && locked; }));
  ASSERT_TRUE(gadget.setPosition(-100, 99, true));
  ASSERT_TRUE(pumpUntil([&] { return positionHeard; }));
  EXPECT_EQ(gadget.positionY(), 99);
  EXPECT_FALSE(gadget.setPosition(0, 101, false));

  // Methods: the skeleton answers with the result's initial values.
  std::optional<std::pair<uint8_t, std::string>> calibrated;
  ASSERT_TRUE(gadget.calibrateStartResult(3, ECalibrateSpeed::Fast,
                                          [&](uint8_t reached, const std::string& report) {
                                            calibrated = std::make_pair(reached, report);
                                          }));
  ASSERT_TRUE(pumpUntil([&] { return calibrated.has_value(); }));
  EXPECT_EQ(calibrated->first, 0);
  EXPECT_EQ(calibrated->second, "");
  EXPECT_FALSE(gadget.calibrateStartResult(10, ECalibrateSpeed::Slow, nullptr));

  ASSERT_TRUE(gadget.resetStart());
  ASSERT_TRUE(fblock.waitForText("Reset.Start")) << fblock.output();

  std::optional<uint16_t> found;
  const uint16_t session =
      gadget.searchStartResultAck(1000, ESearchBand::DAB, [&](uint16_t f) { found = f; });
  ASSERT_NE(session, CGadgetProxy::kNoSession);
  ASSERT_TRUE(pumpUntil([&] { return found.has_value(); }));
  EXPECT_EQ(*found, 875);
  EXPECT_EQ(gadget.searchStartResultAck(874, ESearchBand::FM, nullptr), CGadgetProxy::kNoSession);
  EXPECT_TRUE(controller.failures.empty());
}

// The last Status of a record or array property and the part it covered.
template <typename T>
struct SHeardPart {
  std::optional<T> value;
  int32_t index = -2;
  int32_t element = -2;
  std::function<void(const T&, int32_t, int32_t)> callback() {
    return [this](const T& v, int32_t i, int32_t e) {
      value = v;
      index = i;
      element = e;
    };
  }
  bool waitFor(const T& wanted, int32_t wantedIndex, int32_t wantedElement) {
    return pumpUntil([&] {
      return value.has_value() && *value == wanted && index == wantedIndex &&
             element == wantedElement;
    });
  }
};

TEST_F(GeneratedRoundTripTest, RecordsAndArraysRoundTripWholeAndByPart) {
  SController controller;
  CGadgetProxy& gadget = controller.gadget;
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected(); }));
  constexpr int32_t kAll = CGadgetProxy::kAll;

  // A record: its first Status holds the initial values; one element can be
  // set alone, and the Status of that element answers.
  SHeardPart<SStation> station;
  ASSERT_TRUE(gadget.subscribeStation(
      [&](const SStation& s, int32_t element) { station.callback()(s, kAll, element); }));
  ASSERT_TRUE(station.waitFor(SStation{875, ""}, kAll, kAll));
  ASSERT_TRUE(gadget.setStation({1000, "Jazz"}));
  ASSERT_TRUE(station.waitFor(SStation{1000, "Jazz"}, kAll, kAll));
  ASSERT_TRUE(gadget.setStationName("Rock"));
  ASSERT_TRUE(station.waitFor(SStation{1000, "Rock"}, kAll, 1));
  EXPECT_FALSE(gadget.setStation({874, "x"}));
  EXPECT_FALSE(gadget.setStationFrequency(1081));

  // An array of records: empty at first, set whole, one record, one element.
  SHeardPart<std::vector<SFavourite>> favourites;
  ASSERT_TRUE(gadget.subscribeFavourites(favourites.callback()));
  ASSERT_TRUE(favourites.waitFor({}, kAll, kAll));
  std::vector<SFavourite> wanted = {{900, "A", EFavouritesBand::FM},
                                    {1000, "B", EFavouritesBand::AM}};
  ASSERT_TRUE(gadget.setFavourites(wanted));
  ASSERT_TRUE(favourites.waitFor(wanted, kAll, kAll));
  wanted.push_back({950, "C", EFavouritesBand::FM});
  ASSERT_TRUE(gadget.setFavouritesAt(2, wanted[2]));
  ASSERT_TRUE(favourites.waitFor(wanted, 2, kAll));
  wanted[0].name = "Z";
  ASSERT_TRUE(gadget.setFavouritesName(0, "Z"));
  ASSERT_TRUE(favourites.waitFor(wanted, 0, 1));
  // A shorter whole array ends the longer one.
  wanted.resize(1);
  ASSERT_TRUE(gadget.setFavourites(wanted));
  ASSERT_TRUE(favourites.waitFor(wanted, kAll, kAll));
  EXPECT_EQ(gadget.favourites(), wanted);
  // Refused before anything is sent: too many records, a position beyond
  // the array, an element outside its range, an enumeration value unnamed.
  EXPECT_FALSE(gadget.setFavourites(std::vector<SFavourite>(5)));
  EXPECT_FALSE(gadget.setFavouritesAt(4, SFavourite{}));
  EXPECT_FALSE(gadget.setFavouritesFrequency(0, 1081));
  EXPECT_FALSE(gadget.setFavouritesBand(0, static_cast<EFavouritesBand>(3)));

  // An array of numbers, whole and at one position, read back by Get.
  SHeardPart<std::vector<uint8_t>> channels;
  gadget.onChannels(
      [&](const std::vector<uint8_t>& c, int32_t index) { channels.callback()(c, index, kAll); });
  ASSERT_TRUE(gadget.setChannels({5, 7}));
  ASSERT_TRUE(channels.waitFor({5, 7}, kAll, kAll));
  ASSERT_TRUE(gadget.setChannelsAt(1, 9));
  ASSERT_TRUE(channels.waitFor({5, 9}, 1, kAll));
  ASSERT_TRUE(gadget.getChannels());
  ASSERT_TRUE(channels.waitFor({5, 9}, kAll, kAll));
  EXPECT_FALSE(gadget.setChannels({0}));
  EXPECT_FALSE(gadget.setChannels({1, 2, 3, 4}));
  EXPECT_TRUE(controller.failures.empty());
}

// A column Set ([*].band) carries one element of as many rows as it likes;
// the rows it does not carry keep the value of the Status, also after a
// column Set that was refused.
TEST_F(GeneratedRoundTripTest, ColumnSetChangesOnlyTheRowsItCarries) {
  SController controller;
  CGadgetProxy& gadget = controller.gadget;
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected(); }));
  const uint16_t target = gadget.device().getDeviceID();
  SHeardPart<std::vector<SFavourite>> favourites;
  ASSERT_TRUE(gadget.subscribeFavourites(favourites.callback()));
  std::vector<SFavourite> wanted = {{900, "A", EFavouritesBand::FM},
                                    {1000, "B", EFavouritesBand::AM},
                                    {950, "C", EFavouritesBand::FM}};
  ASSERT_TRUE(gadget.setFavourites(wanted));
  ASSERT_TRUE(favourites.waitFor(wanted, CGadgetProxy::kAll, CGadgetProxy::kAll));

  // Band 3 of the third row names no value: refused whole.
  const uint8_t kBand = 3;
  controller.client.sendRaw(target, GadgetTypes::kFavourites, ZvMOSTTypes::OPTYPE_SET,
                            {0, kBand, 2, 2, 3});
  ASSERT_TRUE(pumpUntil([&] { return !controller.client.errors.empty(); }));
  // The bands of the first row only.
  controller.client.sendRaw(target, GadgetTypes::kFavourites, ZvMOSTTypes::OPTYPE_SET,
                            {0, kBand, 2});
  wanted[0].band = EFavouritesBand::AM;
  ASSERT_TRUE(favourites.waitFor(wanted, CGadgetProxy::kAll, kBand - 1));
  EXPECT_EQ(controller.client.errors.size(), 1u);
}

// Text goes out in the encoding its description names, from the proxy as
// from the FBlock: UTF-16 here (encoding byte 00, two bytes a character).
TEST_F(GeneratedRoundTripTest, TextIsSentInTheDescribedEncoding) {
  SController controller;
  CGadgetProxy& gadget = controller.gadget;
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected(); }));
  SHeard<std::string> title;
  gadget.onTitle(title.callback());
  ASSERT_TRUE(gadget.setTitle("Grüße"));
  ASSERT_TRUE(title.waitFor("Grüße"));
  const std::string utf16 = " len 13\n       Data: 00 00 47 00 72 00 FC 00 DF 00 65 00 00\n";
  EXPECT_TRUE(server.waitForText("Fkt 223 Set/Start" + utf16)) << server.output();
  EXPECT_TRUE(server.waitForText("Fkt 223 Status/Result" + utf16)) << server.output();
}

TEST_F(GeneratedRoundTripTest, FrameworkRefusesOutOfRangeAndUnnamedValuesWithError06) {
  SController controller;
  CClient& client = controller.client;
  CGadgetProxy& gadget = controller.gadget;
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected(); }));
  const uint16_t target = gadget.device().getDeviceID();

  // Level takes 10..90; Mode's range 0..3 holds 2, which names no value;
  // Calibrate's target takes 1..9.
  const struct {
    uint16_t fktID;
    uint8_t opType;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> errorPayload;
  } refused[] = {
      {GadgetTypes::kLevel, ZvMOSTTypes::OPTYPE_SET, {5}, {0x06, 0x01, 5}},
      {GadgetTypes::kWide, ZvMOSTTypes::OPTYPE_SET, {0x07, 0xD1}, {0x06, 0x01, 0x07, 0xD1}},
      {GadgetTypes::kMode, ZvMOSTTypes::OPTYPE_SET, {2}, {0x06, 0x01, 2}},
      {GadgetTypes::kCalibrate, ZvMOSTTypes::OPTYPE_STARTRESULT, {10, 0, 1}, {0x06, 0x01, 10}},
      // More steps than the description allows.
      {GadgetTypes::kLevel, ZvMOSTTypes::OPTYPE_INCREMENT, {21}, {0x06, 0x01, 21}},
      // Elements of records and arrays count after the two position bytes.
      {GadgetTypes::kStation,
       ZvMOSTTypes::OPTYPE_SET,
       {0, 0, 0x03, 0x00, 0x01, 'x', 0},
       {0x06, 0x03, 0x03, 0x00}},
      {GadgetTypes::kFavourites,
       ZvMOSTTypes::OPTYPE_SET,
       {1, 1, 0x04, 0x39},
       {0x06, 0x03, 0x04, 0x39}},
      {GadgetTypes::kChannels, ZvMOSTTypes::OPTYPE_SET, {2, 0, 100}, {0x06, 0x03, 100}},
      // A band of 3 lies within FM..DAB but names no value: the element is
      // named by its place in the payload, for all records, one record or
      // one element.
      {GadgetTypes::kFavourites,
       ZvMOSTTypes::OPTYPE_SET,
       {0, 0, 0x03, 0x84, 0x02, 'A', 0, 1, 0x03, 0xE8, 0x02, 'B', 0, 3},
       {0x06, 0x08, 3}},
      {GadgetTypes::kFavourites,
       ZvMOSTTypes::OPTYPE_SET,
       {2, 0, 0x03, 0x84, 0x02, 'A', 0, 3},
       {0x06, 0x05, 3}},
      {GadgetTypes::kFavourites, ZvMOSTTypes::OPTYPE_SET, {1, 3, 3}, {0x06, 0x03, 3}},
      // Acknowledged: ErrorAck with the sender handle; parameters count after it.
      {GadgetTypes::kSearch,
       ZvMOSTTypes::OPTYPE_STARTRESULTACK,
       {0x00, 0x07, 0x03, 0x84, 2},
       {0x00, 0x07, 0x06, 0x02, 2}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.fktID);
    const size_t before = client.errors.size();
    client.sendRaw(target, r.fktID, r.opType, r.payload);
    ASSERT_TRUE(pumpUntil([&] { return client.errors.size() > before; }));
    EXPECT_EQ(client.errors.back().fktID, r.fktID);
    EXPECT_EQ(client.errors.back().payload, r.errorPayload);
  }
  // Nothing changed: the Status is still the initial one.
  SHeard<uint8_t> level;
  gadget.onLevel(level.callback());
  ASSERT_TRUE(gadget.getLevel());
  ASSERT_TRUE(level.waitFor(20));
  EXPECT_EQ(fblock.countText("Level.Set"), 0u) << fblock.output();
  EXPECT_EQ(fblock.countText("Favourites.Set"), 0u) << fblock.output();
}

TEST_F(GeneratedRoundTripTest, ConnectionCallbacksFollowTheFBlockAndSubscriptionsComeBack) {
  CClient client;
  CZvMOSTAdapter adapter(&client);
  CGadgetProxy gadget(client, adapter);
  std::vector<bool> connections;
  gadget.onConnection([&](bool on) { connections.push_back(on); });
  SHeard<uint8_t> level;
  // Subscribed before the FBlock is known: it takes effect on connection.
  ASSERT_TRUE(gadget.subscribeLevel(level.callback()));
  ASSERT_TRUE(pumpUntil([&] { return gadget.isConnected(); }));
  ASSERT_TRUE(level.waitFor(20));
  ASSERT_TRUE(gadget.setLevel(60));
  ASSERT_TRUE(level.waitFor(60));

  fblock.stop();
  ASSERT_TRUE(pumpUntil([&] { return connections.size() == 2; }));
  EXPECT_FALSE(gadget.isConnected());
  startFBlock();
  // The restarted FBlock has its initial value again and notifies it.
  ASSERT_TRUE(level.waitFor(20));
  ASSERT_TRUE(pumpUntil([&] { return connections.size() == 3; }));
  EXPECT_EQ(connections, (std::vector<bool>{true, false, true}));
}

}  // namespace
