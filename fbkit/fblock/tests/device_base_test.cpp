/*
 * Exercises the device base: how it answers the standard functions FktIDs, Version, Notification
 * and NotificationCheck, how its function lookup and its kept FktIDs answer follow changes, which
 * errors it sends and when it stays silent, and how registration, instance changes, activation and
 * net-off reach listeners. The fixture puts one device at key 0x2201 into a fake client's admin;
 * commands go in through the admin's dispatch and answers are read from the messages the fake
 * client records. Listener events are queued, so tests that check them run the event loop until
 * idle first. The last tests drive the implementation base's event dispatch directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_impl_base.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/fblock/tests/fblock_test_support.h"

namespace {

using namespace ZvMOSTTypes;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFB = 0x22;
constexpr uint8_t kInst = 0x01;
constexpr uint16_t kRequester = 0x0101;

class DeviceBaseTest : public ::testing::Test {
 protected:
  // The final true builds the device without automatic registration, which the registration test
  // relies on when its first listener registers nothing.
  DeviceBaseTest() : adapter(&client), consumer(adapter) {
    device = new CZvDeviceBase(kFB, kInst, nullptr, &client, true);
    // Registered under its own key so commands addressed to FBlock 0x22, instance 0x01 reach it.
    client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  }

  // Sends one command to the device through the admin; returns what the
  // device answered (the last message sent), or nothing.
  void command(uint16_t fktID, uint8_t opType, Bytes payload = {},
               int32_t ti = DSYSMOSTTypes::TRANSMISSION_INFO_NONE) {
    // Cleared first so the checks see only what this command sent.
    client.sent.clear();
    CZvMOSTMessageData m = makeCommand(kRequester, kFB, kInst, fktID, opType, payload, ti);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
  }
  // Expects exactly one message; a second answer or none fails here.
  void expectAnswer(uint8_t opType, const Bytes& payload) {
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].header.opType, opType);
    EXPECT_EQ(client.lastPayload(), payload);
  }

  // Declared in this order because the initializer list builds the adapter from the client and the
  // consumer from the adapter, and members are built in declaration order.
  CZvFakeMOSTClientPort client;
  CZvMOSTAdapter adapter;
  RecordingConsumer consumer;
  CZvDeviceBase* device;
};

TEST(FktIDsCodecTest, BoundaryListsPackTwelveBitValues) {
  // Five IDs in two runs pack into five bytes; the device test below expects these same bytes.
  EXPECT_EQ(ZvFktIDs::encode({0x001, 0x002, 0x005, 0x006, 0x007}),
            (Bytes{0x00, 0x30, 0x05, 0x00, 0x80}));
  // Even an empty list gives two bytes, which a device with nothing to report answers.
  EXPECT_EQ(ZvFktIDs::encode({}), (Bytes{0x00, 0x10}));
  EXPECT_EQ(ZvFktIDs::toBoundaries({0x001, 0xFFF}), (std::vector<uint16_t>{0x002, 0xFFF}));
  // Two twelve-bit values fill three bytes nibble after nibble: 0xABC and 0x123 give 0xAB, 0xC1,
  // 0x23.
  EXPECT_EQ(ZvFktIDs::pack({0xABC, 0x123}), (Bytes{0xAB, 0xC1, 0x23}));
  EXPECT_EQ(ZvFktIDs::encode({0x001, 0xFFF}), (Bytes{0x00, 0x2F, 0xFF}));  // even, no closing one
  // encode() packs the boundaries as it finds them: the same bytes as the
  // two steps one after the other, whatever the count.
  const std::vector<std::vector<uint16_t>> lists = {{},
                                                    {ZvMOSTTypes::FKTID_FKTIDS},
                                                    {0x001},
                                                    {0x000, 0x001, 0x002, 0x010, 0x200, 0x201},
                                                    {0x005, 0xFFE, 0xFFF},
                                                    {0x001, 0x003, 0x005, 0x007}};
  // The size is printed on a mismatch so the failing list can be told apart.
  for (const auto& ids : lists) {
    EXPECT_EQ(ZvFktIDs::encode(ids), ZvFktIDs::pack(ZvFktIDs::toBoundaries(ids))) << ids.size();
  }
}

TEST_F(DeviceBaseTest, FktIDsListsFunctionsAndStandardFunctions) {
  RecordingFunction f5(0x005, false), f6(0x006, false), f7(0x007, false), high(0xF10, false);
  // The answer matches the codec test's bytes for 0x001, 0x002, 0x005, 0x006 and 0x007, so the two
  // standard IDs are reported beside the three added ones.
  for (auto* f : {&f5, &f6, &f7, &high}) device->addFunction(f);
  command(FKTID_FKTIDS, OPTYPE_GET);
  expectAnswer(OPTYPE_STATUS, {0x00, 0x30, 0x05, 0x00, 0x80});  // 0xF10 is left out

  CZvDeviceBase* bare = new CZvDeviceBase(0x31, 0x01, nullptr, &client, true);
  client.getDeviceAdmin().addDevice(0x3101, bare);
  // With notification blocked the standard IDs drop out, so this device answers the two bytes the
  // codec test gives for an empty list.
  bare->setBlockNotification(true);
  client.sent.clear();
  CZvMOSTMessageData m = makeCommand(kRequester, 0x31, 0x01, FKTID_FKTIDS, OPTYPE_GET);
  client.getDeviceAdmin().dispatchMOSTMessage(m);
  expectAnswer(OPTYPE_STATUS, {0x00, 0x10});
}

// A configuration whose unwanted functions change while the device runs.
class ChangingUnwantedConfig : public CZvMOSTPrjConfig {
 public:
  // Only FBlock 0x22 is affected, and the set is read on each call, so editing it changes the
  // answer without telling the device.
  bool isUnwantedFunktion(uint8_t fblockID, uint16_t functionID) const override {
    return fblockID == kFB && unwanted.count(functionID) != 0;
  }
  std::set<uint16_t> unwanted;
};

// The FktIDs answer is kept between Gets; every change of what it reports
// must show in the next one, and each answer goes to its own requester.
TEST_F(DeviceBaseTest, FktIDsAnswerFollowsEveryChangeOfWhatItReports) {
  ChangingUnwantedConfig config;
  ZvSystemConfig::setMOSTConfig(&config);
  // Each call sends a Get from the given requester and expects one Status addressed back to it,
  // carrying exactly the encoding of the given IDs.
  auto expectFktIDs = [&](const char* after, std::vector<uint16_t> ids,
                          uint16_t requester = kRequester) {
    client.sent.clear();
    CZvMOSTMessageData m = makeCommand(requester, kFB, kInst, FKTID_FKTIDS, OPTYPE_GET);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    ASSERT_EQ(client.sent.size(), 1u) << after;
    EXPECT_EQ(client.sent[0].header.opType, OPTYPE_STATUS) << after;
    EXPECT_EQ(client.sent[0].header.targetAddress, requester) << after;
    EXPECT_EQ(client.lastPayload(), ZvFktIDs::encode(ids)) << after;
  };
  RecordingFunction f5(0x005, false), f6(0x006, false);
  device->addFunction(&f5);
  // The two standard IDs 0x001 and 0x002 are reported from the start, alongside the added 0x005.
  expectFktIDs("the first Get", {0x001, 0x002, 0x005});
  expectFktIDs("a second Get from another requester", {0x001, 0x002, 0x005}, 0x0202);
  device->addFunction(&f6);
  expectFktIDs("addFunction", {0x001, 0x002, 0x005, 0x006});
  // Moving a function to a new ID must replace its old ID in the answer, not add to it.
  f6.reassign(0x008);
  expectFktIDs("reassign", {0x001, 0x002, 0x005, 0x008});
  device->removeFunction(&f5);
  expectFktIDs("removeFunction", {0x001, 0x002, 0x008});
  {
    RecordingFunction gone(0x007, false);
    device->addFunction(&gone);
    expectFktIDs("a function added for a while", {0x001, 0x002, 0x007, 0x008});
  }
  expectFktIDs("that function destroyed", {0x001, 0x002, 0x008});
  device->setVersionEnabled(true);
  expectFktIDs("Version enabled", {0x001, 0x002, 0x008, FKTID_VERSION});
  device->setBlockNotification(true);
  // Blocking notification removes 0x001 and 0x002 but leaves Version.
  expectFktIDs("Notification blocked", {0x008, FKTID_VERSION});
  // Only the configuration changes here, so an answer kept from the last Get would be stale.
  config.unwanted.insert(0x008);
  expectFktIDs("a function made unwanted", {FKTID_VERSION});
  config.unwanted.clear();
  expectFktIDs("no function unwanted again", {0x008, FKTID_VERSION});
  ChangingUnwantedConfig other;
  other.unwanted.insert(FKTID_VERSION);
  // A different configuration object, installed while the device runs, must be consulted on the
  // next Get.
  ZvSystemConfig::setMOSTConfig(&other);
  expectFktIDs("another configuration", {0x008});
  // With no configuration set, Version is reported again.
  ZvSystemConfig::setMOSTConfig(nullptr);
  expectFktIDs("the built-in configuration again", {0x008, FKTID_VERSION});
}

// Commands find their function through an index beside the table; after
// every kind of change both must agree for every ID, those beyond twelve
// bits too.
TEST_F(DeviceBaseTest, FunctionLookupFollowsEveryChangeOfTheTable) {
  // Compares getFunction against the table for every ID up to 0x1001, so the IDs past twelve bits
  // are checked as well as the twelve-bit range.
  auto expectAgreement = [&](const char* after) {
    const std::map<uint16_t, CZvFunctionBase*>& table = device->getFunctions();
    for (uint32_t id = 0; id <= 0x1001; ++id) {
      const auto it = table.find(static_cast<uint16_t>(id));
      CZvFunctionBase* const expected = it == table.end() ? nullptr : it->second;
      ASSERT_EQ(device->getFunction(static_cast<uint16_t>(id)), expected)
          << after << ", function 0x" << std::hex << id;
    }
  };
  // 0x03F and 0x040 sit side by side, 0xFFF is the last twelve-bit ID and 0x1000 the first beyond
  // it; replacing shares 0x040 with high.
  RecordingFunction low(0x03F, false), high(0x040, false), last(0xFFF, false),
      beyond(0x1000, false), replacing(0x040, false);
  for (RecordingFunction* f : {&low, &high, &last, &beyond}) device->addFunction(f);
  expectAgreement("adding");
  EXPECT_EQ(device->getFunction(0x040), &high);
  // A second function under an ID already used displaces the first in both table and lookup.
  device->addFunction(&replacing);
  expectAgreement("another function under the same ID");
  EXPECT_EQ(device->getFunction(0x040), &replacing);
  // Both functions move to lower IDs, one from beyond twelve bits, so each old slot must empty and
  // each new one fill.
  last.reassign(0x123);
  beyond.reassign(0x0FF);
  expectAgreement("reassign");
  EXPECT_EQ(device->getFunction(0x0FF), &beyond);
  device->removeFunction(&replacing);
  device->removeFunction(&low);
  expectAgreement("removeFunction");
  {
    RecordingFunction gone(0x500, false);
    device->addFunction(&gone);
    expectAgreement("a function added for a while");
  }
  expectAgreement("that function destroyed");
  EXPECT_EQ(device->getFunction(0x500), nullptr);
  // A function registered as FktIDs is dropped when FktIDs is asked for.
  RecordingFunction fktIDs(FKTID_FKTIDS, false);
  device->addFunction(&fktIDs);
  // Getting FktIDs is what takes such a function back out of the table and the lookup.
  command(FKTID_FKTIDS, OPTYPE_GET);
  expectAgreement("FktIDs taken back");
  EXPECT_EQ(device->getFunction(FKTID_FKTIDS), nullptr);
}

// A client that hands a command to the device while an answer is being
// handed over, as a loop dispatching in place would.
class ReenteringClientPort : public CZvFakeMOSTClientPort {
 public:
  // The answer is recorded first, then reenter runs once; it is moved out and cleared before the
  // call, so the inner answer's hand-over finds nothing to run and returns.
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool batchable) override {
    CZvFakeMOSTClientPort::requestServerProcessMessage(msg, batchable);
    if (!reenter) return;
    // Once: the inner answer is handed over without re-entering again.
    const std::function<void()> inner = std::move(reenter);
    reenter = nullptr;
    inner();
    // The message handed over is unchanged by what happened inside.
    afterReentry = msg;
  }
  std::function<void()> reenter;
  DSYSMOSTTypes::MessageType afterReentry;
};

TEST(DeviceBaseReentryTest, FktIDsGetInsideTheHandoverOfAnAnswerGetsItsOwn) {
  ReenteringClientPort client;
  auto* device = new CZvDeviceBase(kFB, kInst, nullptr, &client, true);
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  RecordingFunction f5(0x005, false), f6(0x006, false);
  device->addFunction(&f5);
  auto get = [&](uint16_t requester) {
    CZvMOSTMessageData m = makeCommand(requester, kFB, kInst, FKTID_FKTIDS, OPTYPE_GET);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
  };
  // While the first answer is handed over, a function is added and a second requester asks again.
  client.reenter = [&] {
    device->addFunction(&f6);
    get(0x0202);
  };
  get(kRequester);
  // The outer answer comes first because the fake records a message before re-entering.
  ASSERT_EQ(client.sent.size(), 2u);
  EXPECT_EQ(client.sent[0].header.targetAddress, kRequester);
  const Bytes first(client.sent[0].data.getData(),
                    client.sent[0].data.getData() + client.sent[0].data.getSize());
  // The outer answer reflects the table when it was built, without 0x006.
  EXPECT_EQ(first, ZvFktIDs::encode({0x001, 0x002, 0x005}));
  EXPECT_EQ(client.sent[1].header.targetAddress, 0x0202);
  const Bytes withF6 = ZvFktIDs::encode({0x001, 0x002, 0x005, 0x006});
  EXPECT_EQ(client.lastPayload(), withF6);
  // Copied after the inner answer was built yet equal to what was recorded before it, so building
  // the inner answer did not write into the outer one.
  EXPECT_EQ(client.afterReentry, client.sent[0]);
  // The next Get sees the function added inside.
  get(kRequester);
  EXPECT_EQ(client.lastPayload(), withF6);
}

TEST_F(DeviceBaseTest, StandardFunctionsAnswerMalformedCommandsWithTheirError) {
  // Version is enabled and set so its Get has a known Status to compare with.
  device->setVersionEnabled(true);
  device->setVersion(1, 2, 3);
  struct Case {
    const char* what;
    uint16_t fkt;
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
  };
  // Plain operations answer Error; StartAck and StartResultAck answer ErrorAck starting with the
  // two handle bytes from the payload, or 0xFF 0xFF when the payload is empty.
  const Case cases[] = {
      {"FktIDs with extra bytes",
       FKTID_FKTIDS,
       OPTYPE_GET,
       {0x01},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"FktIDs Set",
       FKTID_FKTIDS,
       OPTYPE_SET,
       {},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SET}},
      {"FktIDs StartResultAck",
       FKTID_FKTIDS,
       OPTYPE_STARTRESULTACK,
       {0x12, 0x34},
       OPTYPE_ERRORACK,
       {0x12, 0x34, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULTACK}},
      {"FktIDs StartAck without handle",
       FKTID_FKTIDS,
       OPTYPE_STARTACK,
       {},
       OPTYPE_ERRORACK,
       {0xFF, 0xFF, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTACK}},
      {"Version", FKTID_VERSION, OPTYPE_GET, {}, OPTYPE_STATUS, {1, 2, 3}},
      {"Version with payload",
       FKTID_VERSION,
       OPTYPE_GET,
       {0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"NotificationCheck short",
       FKTID_NOTIFICATIONCHECK,
       OPTYPE_GET,
       {0x01},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"Notification.Get short",
       FKTID_NOTIFICATION,
       OPTYPE_GET,
       {0x01},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"Notification.Get unknown function",
       FKTID_NOTIFICATION,
       OPTYPE_GET,
       {0x04, 0x44},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, kFirstParameterPosition, 0x04, 0x44}},
      {"Notification.Set too short",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {NOTIFICATION_SET_FUNCTIONS, 0x01},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"Notification.Set no function",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x01},
       OPTYPE_ERROR,
       {ERROR_NO_FUNCTION_GIVEN}},
      {"Notification.Set two unknown",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x01, 0x04, 0x00, 0x04, 0x01},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, kErrorInfoUnknownFunctions, 0x04, 0x00, 0x04, 0x01}},
      {"Notification.Set dangling byte",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x01, 0x04},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"Notification.Set bad control",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {0x07, 0x01, 0x01},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, kFirstParameterPosition, 0x07}},
      {"Notification.Set all reaches none",
       FKTID_NOTIFICATION,
       OPTYPE_SET,
       {NOTIFICATION_SET_ALL, 0x01, 0x01},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, kErrorInfoNoFunctionReached}},
      {"Notification Increment",
       FKTID_NOTIFICATION,
       OPTYPE_INCREMENT,
       {},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_INCREMENT}},
      {"Unknown function", 0x200, OPTYPE_GET, {}, OPTYPE_ERROR, {ERROR_FKTID_NOT_AVAILABLE}},
      {"Unknown function, acknowledged",
       0x200,
       OPTYPE_STARTACK,
       {0x12, 0x34, 0x99},
       OPTYPE_ERRORACK,
       {0x12, 0x34, ERROR_FKTID_NOT_AVAILABLE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    command(c.fkt, c.op, c.payload);
    expectAnswer(c.answerOp, c.answer);
    // An ASSERT inside expectAnswer only leaves the helper, so without this check the loop would
    // index an empty list.
    if (!client.sent.empty()) {
      const auto& h = client.sent[0].header;
      EXPECT_EQ(h.targetAddress, kRequester);
      EXPECT_EQ(h.fblockID, kFB);
      EXPECT_EQ(h.instID, kInst);
      EXPECT_EQ(h.functionID, c.fkt);
    }
  }
}

// Errors are not answered for a broadcast, any failed-transmission value or a groupcast, yet a
// FktIDs Status still goes out.
TEST_F(DeviceBaseTest, NoErrorAnswersBroadcastsOrOwnFailedTransmissions) {
  command(0x200, OPTYPE_STARTACK, {0x12, 0x34}, DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST);
  EXPECT_TRUE(client.sent.empty());
  // Every value in the failed-transmission range is tried in turn.
  for (int32_t ti = DSYSMOSTTypes::TRANSMISSION_FAILED_FIRST;
       ti <= DSYSMOSTTypes::TRANSMISSION_FAILED_LAST; ++ti) {
    command(0x200, OPTYPE_GET, {}, ti);
    EXPECT_TRUE(client.sent.empty()) << ti;
  }
  // Notification.Set with an error, received as a groupcast.
  command(FKTID_NOTIFICATION, OPTYPE_SET, {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x01},
          DSYSMOSTTypes::TRANSMISSION_INFO_GROUPCAST);
  EXPECT_TRUE(client.sent.empty());
  // A FktIDs Status still goes out for a broadcast.
  command(FKTID_FKTIDS, OPTYPE_GET, {}, DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST);
  EXPECT_EQ(client.sent.size(), 1u);
}

TEST_F(DeviceBaseTest, NotificationAndCheckReachNotifiableFunctions) {
  // The second argument marks the property notifiable; the method is not.
  RecordingFunction prop(0x100, true), method(0x200, false);
  device->addFunction(&prop);
  device->addFunction(&method);
  // Puts 0x0123 into the property's matrix, so NotificationCheck for 0x0123 lists the property
  // below.
  prop.matrix.insert(0x0123);

  // Set one function for device 0x0123.
  command(FKTID_NOTIFICATION, OPTYPE_SET, {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x23, 0x01, 0x00});
  // A Set that succeeds sends no answer.
  EXPECT_TRUE(client.sent.empty());
  ASSERT_EQ(prop.notifications.size(), 1u);
  EXPECT_EQ(prop.notifications[0].control, NOTIFICATION_SET_FUNCTIONS);
  EXPECT_EQ(prop.notifications[0].routing, 0x00070123u);  // requester's client part kept

  // A method is not notifiable.
  command(FKTID_NOTIFICATION, OPTYPE_SET, {NOTIFICATION_SET_FUNCTIONS, 0x01, 0x23, 0x02, 0x00});
  // The method's ID comes back as unknown, since only notifiable functions are reached.
  expectAnswer(OPTYPE_ERROR, {ERROR_FUNCTION_SPECIFIC, kErrorInfoUnknownFunctions, 0x02, 0x00});

  command(FKTID_NOTIFICATION, OPTYPE_SET, {NOTIFICATION_CLEAR_ALL, 0x01, 0x23});
  EXPECT_TRUE(client.sent.empty());
  EXPECT_EQ(prop.notifications.back().control, NOTIFICATION_CLEAR_ALL);

  // The answer repeats the asked address and then lists 0x100 as two bytes; an address with no
  // entry gets the address alone.
  command(FKTID_NOTIFICATIONCHECK, OPTYPE_GET, {0x01, 0x23});
  expectAnswer(OPTYPE_STATUS, {0x01, 0x23, 0x01, 0x00});
  command(FKTID_NOTIFICATIONCHECK, OPTYPE_GET, {0x04, 0x56});
  expectAnswer(OPTYPE_STATUS, {0x04, 0x56});

  // A command to a registered function reaches it with its OpType, and its routing carries the
  // same upper part as the notification above.
  command(0x100, OPTYPE_SETGET, {});
  EXPECT_EQ(prop.commands, Bytes{OPTYPE_SETGET});
  EXPECT_EQ(prop.lastRouting, 0x00070101u);
}

TEST_F(DeviceBaseTest, RegistrationFollowsListenersAndTheRegistry) {
  // Built with noAutoRegistration: the first listener does not register.
  device->registerBaseListener(&consumer);
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_UNREGISTERED);
  // sendRegistration returns true only when it moves the state to requested.
  EXPECT_TRUE(device->sendRegistration(true));
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_REGISTRATION_REQUESTED);
  EXPECT_FALSE(device->sendRegistration(true));  // already requested

  // The admin reporting the device's key as valid is what makes it active.
  client.getDeviceAdmin().notifyValids({device->getFBlockKey()});
  EXPECT_TRUE(device->isActive());
  device->releaseDevice(&consumer);  // last listener of an active device
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_DEREGISTRATION_REQUESTED);
}

TEST_F(DeviceBaseTest, InstanceChangeDeregistersMovesAndRegistersAgain) {
  device->registerBaseListener(&consumer);
  device->sendRegistration(true);
  client.getDeviceAdmin().notifyValids({0x2201});
  ASSERT_TRUE(device->isActive());
  // Drains the activation event so only the event of the change is counted below.
  CZvEventLoop::current().runUntilIdle();
  consumer.events.clear();

  // The device re-keys itself in the admin, ends in the requested state again, and listeners get
  // one event carrying the new key.
  EXPECT_TRUE(device->requestChangeInstId(0x04));
  EXPECT_EQ(device->getFBlockKey(), 0x2204);
  EXPECT_EQ(client.getDeviceAdmin().getDevice(0x2204), device);
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_REGISTRATION_REQUESTED);
  CZvEventLoop::current().runUntilIdle();
  ASSERT_EQ(consumer.events.size(), 1u);
  EXPECT_EQ(consumer.events[0].reason, CZvDeviceInfoData::REASON_FBLOCKKEY_CHANGED);
  EXPECT_EQ(consumer.events[0].fblockKey, 0x2204);
}

TEST_F(DeviceBaseTest, CommandActivatesAndNetOffReportsToListeners) {
  device->registerBaseListener(&consumer);
  command(FKTID_FKTIDS, OPTYPE_GET);
  EXPECT_TRUE(device->isActive());  // activated by the incoming command
  // Net-off cleanup reaches listeners after the activation event, carrying the cleanup kind as its
  // detail.
  client.getDeviceAdmin().netOffCleanup(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  CZvEventLoop::current().runUntilIdle();
  ASSERT_EQ(consumer.events.size(), 2u);
  EXPECT_EQ(consumer.events[0].reason, CZvDeviceInfoData::REASON_DEVICE_ACTIVATED);
  EXPECT_EQ(consumer.events[1].reason, CZvDeviceInfoData::REASON_NETOFF);
  EXPECT_EQ(consumer.events[1].detail, static_cast<uint32_t>(DSYSMOSTServer::CLEANUP_EXTERNAL));
}

// An implementation with a two-entry table mapping function IDs to handlers, recording each
// dispatch's result and each call made.
class TableImpl : public CZvDeviceImplBase {
 public:
  explicit TableImpl(CZvMOSTAdapter& adapter) : CZvDeviceImplBase(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    // The two arrays are matched by position, and their length 2 is passed with them.
    static const uint16_t ids[] = {0x100, 0x200};
    static const Handler handlers[] = {static_cast<Handler>(&TableImpl::onVolume),
                                       static_cast<Handler>(&TableImpl::onStart)};
    handled.push_back(dispatch({2, ids, handlers}, event));
  }
  void onDeviceActivated(uint16_t key) override { calls.push_back(key); }
  void onVolume(const CZvDeviceInfoEvent&) { calls.push_back(0x100); }
  void onStart(const CZvDeviceInfoEvent&) { calls.push_back(0x200); }
  std::vector<uint16_t> calls;
  std::vector<bool> handled;
};

TEST(DeviceImplBaseTest, DeviceEventsAndTheFunctionTableAreDispatched) {
  CZvMOSTAdapter adapter(nullptr);
  TableImpl impl(adapter);
  using D = CZvDeviceInfoData;
  // Activation goes to onDeviceActivated with the key, not through the table, yet dispatch still
  // reports it handled.
  impl.processEvent(
      CZvDeviceInfoEvent(D(D::REASON_DEVICE_ACTIVATED, 0x2201, 0, 0, D::kDeviceSession)));
  impl.processEvent(CZvDeviceInfoEvent(D(D::REASON_GET, 0x2201, 0x100, 0, 0)));
  impl.processEvent(CZvDeviceInfoEvent(D(D::REASON_START, 0x2201, 0x200, 0, 0)));
  // 0x300 is not in the table, so no handler runs and dispatch returns false.
  impl.processEvent(CZvDeviceInfoEvent(D(D::REASON_GET, 0x2201, 0x300, 0, 0)));
  EXPECT_EQ(impl.calls, (std::vector<uint16_t>{0x2201, 0x100, 0x200}));
  EXPECT_EQ(impl.handled, (std::vector<bool>{true, true, true, false}));
  const uint32_t reasons[] = {3, 7, 9};
  // searchReason gives the index of a reason, or the count, 3, when it is absent.
  EXPECT_EQ(CZvDeviceImplBase::searchReason(reasons, 3, 7), 1u);
  EXPECT_EQ(CZvDeviceImplBase::searchReason(reasons, 3, 8), 3u);
}

TEST_F(DeviceBaseTest, NotAvailableAnswersTheEventsRequester) {
  CZvFunctionPropUnclassified function(0x200);
  device->addFunction(&function);
  using D = CZvDeviceInfoData;
  // Requester 0x0101 in the low sixteen bits with 7 above gives 0x00070101.
  const uint32_t requester = static_cast<uint32_t>(kRequester) | (uint32_t{7} << 16);
  client.sent.clear();
  // The answer goes to the low sixteen bits of the event's requester and names the function's ID.
  CZvDeviceImplBase::notAvailable(CZvDeviceInfoEvent(D(D::REASON_GET, 0x2201, 0x200, requester, 0)),
                                  function);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].header.targetAddress, kRequester);
  EXPECT_EQ(client.sent[0].header.functionID, 0x200);
  expectAnswer(OPTYPE_ERROR, {ERROR_NOT_AVAILABLE});
}

}  // namespace
