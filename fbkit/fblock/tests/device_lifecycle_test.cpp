// Device life cycle against a fake client: functions that leave, instance
// changes, listeners, deactivation and net-off, the communication state, the
// configuration's unwanted functions, and what a device must never answer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/collections/function_data_channel.h"
#include "fbkit//client/dsysmost_server_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// A map without records: only its registration matters here.
class EmptyMap : public CZvFunctionPropMap {
 public:
  // Tests a CZvDeviceBase that is registered in the device admin of a fake client port. Commands
  // go through the admin's dispatch and notification calls, and each test then reads back what the
  // fake client recorded as sent or registered. The fixture builds one device under kKey.
  // activate() puts that device into the active state and clears the recorded registrations.
  // dispatch() clears the sent list first, so each check sees only the answers to that one
  // command. RecordingFunction and ErrorAnsweringFunction stand in for functions and count each
  // call the device makes on them. The tests that install a project configuration set it back to
  // null at their end, so the global setting does not carry over to later tests.
  explicit EmptyMap(uint16_t fktID) : CZvFunctionPropMap(fktID) {}
  tRecord createNewRecord(uint16_t) override { return {}; }
};

using namespace ZvMOSTTypes;
using Bytes = std::vector<uint8_t>;

// FBlock ID used by the fixture's device, by every command and by UnwantedConfig. The keys in
// these tests put it in the high byte and the instance in the low byte, as 0x2201, 0x2203 and
// 0x2205 show.
constexpr uint8_t kFB = 0x22;
constexpr uint16_t kKey = 0x2201;
// Sender of every command. makeCommand puts it in the low 16 bits of the routing address, so
// answers are addressed back to it.
constexpr uint16_t kRequester = 0x0101;

// client is a member that is built before the constructor body runs, so &client is valid when the
// device is created there. The fixture keeps only a raw pointer to the device.
class DeviceLifecycleTest : public ::testing::Test {
 protected:
  DeviceLifecycleTest() {
    // instIDOf(kKey) takes the instance from the key, so the device's own instance matches the key
    // it is added under on the next line.
    device = new CZvDeviceBase(kFB, instIDOf(kKey), nullptr, &client, true);
    client.getDeviceAdmin().addDevice(kKey, device);
  }

  // Registers the device and then reports its key as valid, which makes the device active. A
  // failing ASSERT here ends only this helper, not the test. Clearing the registrations afterwards
  // leaves only those a test triggers itself, which the instance-change and release tests count.
  void activate() {
    device->sendRegistration(true);
    client.getDeviceAdmin().notifyValids({device->getFBlockKey()});
    ASSERT_TRUE(device->isActive());
    client.registrations.clear();
  }
  // Addresses the command to the device's current instance, so it follows instance changes. It
  // hands the command to the admin rather than to the device, so the admin lookup is part of every
  // path. ti lets a test mark the message as a failed transmission coming back.
  void dispatch(uint16_t fktID, uint8_t opType, Bytes payload = {},
                int32_t ti = DSYSMOSTTypes::TRANSMISSION_INFO_NONE) {
    client.clearSent();
    CZvMOSTMessageData m =
        makeCommand(kRequester, kFB, device->getInstID(), fktID, opType, payload, ti);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
  }

  CZvFakeMOSTClientPort client;
  CZvDeviceBase* device;
};

// The functions, the map, the mother array and the mother data channel added inside the block are
// destroyed before the checks. Every table must have dropped them, and keeper, which lives outside
// the block, must still be reached.
TEST_F(DeviceLifecycleTest, ADestroyedFunctionLeavesEveryTable) {
  RecordingFunction keeper(0x300, true);
  device->addFunction(&keeper);
  {
    RecordingFunction array(0x100, true);
    device->addFunction(&array);
    EmptyMap map(0x102);
    device->addMap(0x102, &map);
    device->addMotherArray(0x100, &array);
    CZvFunctionMotherDataChannel channel(0x101);
    device->addMotherDataChannel(0x101, &channel);  // registered only as a collection
  }
  EXPECT_EQ(device->getFunction(0x100), nullptr);
  EXPECT_EQ(device->getMapPtr(0x102), nullptr);
  EXPECT_EQ(device->getMotherArray(0x100), nullptr);
  EXPECT_EQ(device->getMotherDataChannel(uint16_t{0x101}), nullptr);
  EXPECT_EQ(device->sizeMotherArrays(), 0u);
  EXPECT_EQ(device->sizeMotherDataChannel(), 0u);
  // Both walk the tables; neither may reach the freed functions.
  device->deactivate();
  device->netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  // A count of 1 each shows that keeper was reset once by deactivate and sent netOff once.
  EXPECT_EQ(keeper.resets, 1);
  EXPECT_EQ(keeper.netOffs, 1);
}

// reassign changes the ID a function is filed under. The device must move the function in the
// function table and in the mother-array table together.
TEST_F(DeviceLifecycleTest, ReassignMovesTheFunctionInEveryTableItIsIn) {
  RecordingFunction array(0x100, true);
  device->addFunction(&array);
  device->addMotherArray(0x100, &array);
  array.reassign(0x110);
  EXPECT_EQ(device->getFunction(0x110), &array);
  EXPECT_EQ(device->getFunction(0x100), nullptr);
  EXPECT_EQ(device->getMotherArray(0x110), &array);
  EXPECT_EQ(device->getMotherArray(0x100), nullptr);

  // A function that was replaced under its ID leaves its successor there.
  RecordingFunction successor(0x110, true);
  device->addFunction(&successor);
  // The function table entry under 0x110 now points at successor, not at array. Moving array away
  // must therefore leave that entry alone and file array under 0x120.
  array.reassign(0x120);
  EXPECT_EQ(device->getFunction(0x110), &successor);
  EXPECT_EQ(device->getFunction(0x120), &array);
}

// The listener is registered before activation so the deactivation event has a receiver. The
// functions are added after activate(), so the counts cover only what the invalid notification
// does.
TEST_F(DeviceLifecycleTest, DeactivateResetsEachFunctionOnceAndEndsTheActivation) {
  CZvMOSTAdapter adapter(&client);
  RecordingConsumer consumer(adapter);
  device->registerBaseListener(&consumer);
  activate();
  RecordingFunction plain(0x100, true), array(0x200, true);
  device->addFunction(&plain);
  device->addFunction(&array);
  device->addMotherArray(0x200, &array);

  // Reporting kKey as invalid is what deactivates the device here. The state check and all the
  // counts below follow from this one call.
  client.getDeviceAdmin().notifyInvalids({kKey});
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_UNREGISTERED);
  EXPECT_EQ(array.resets, 1);  // a mother array is reset once, not twice
  EXPECT_EQ(plain.resets, 1);
  EXPECT_EQ(plain.timerResets, 1);
  EXPECT_EQ(plain.listenerClears, 1);
  // Pending work of the event loop is run before the events are read. The last recorded event must
  // name deactivation as its reason.
  CZvEventLoop::current().runUntilIdle();
  ASSERT_FALSE(consumer.events.empty());
  EXPECT_EQ(consumer.events.back().reason, CZvDeviceInfoData::REASON_DEVICE_DEACTIVATED);
}

TEST_F(DeviceLifecycleTest, RefusedInstanceChangeLeavesKeyAndRegistrationAlone) {
  // Files a second device under 0x2203, the key this device would get with instance 0x03.
  auto* other = new CZvDeviceBase(kFB, 0x03, nullptr, &client, true);
  client.getDeviceAdmin().addDevice(0x2203, other);
  activate();

  EXPECT_FALSE(device->requestChangeInstId(0x03));  // 0x2203 is taken
  EXPECT_EQ(device->getFBlockKey(), kKey);
  EXPECT_TRUE(device->isActive());
  EXPECT_TRUE(client.registrations.empty());
  EXPECT_EQ(client.getDeviceAdmin().getDevice(0x2203), other);

  // Instance 0x05 is free, so the change succeeds and the key becomes 0x2205: kFB in the high byte
  // and the new instance in the low byte.
  EXPECT_TRUE(device->requestChangeInstId(0x05));
  EXPECT_EQ(device->getFBlockKey(), 0x2205);
  ASSERT_EQ(client.registrations.size(), 2u);  // off under the old key, on under the new
  EXPECT_EQ(client.registrations[0].fblockKey, kKey);
  EXPECT_FALSE(client.registrations[0].on);
  EXPECT_EQ(client.registrations[1].fblockKey, 0x2205);
  EXPECT_TRUE(client.registrations[1].on);
}

// A consumer built and destroyed on an adapter of the same client is enough. Its release applies
// to every device of the client, and a device with no listener is then sent off.
TEST_F(DeviceLifecycleTest, AnyReleaseOfADeviceWithoutListenersDeregistersIt) {
  activate();  // registered by the application, no listener at all
  CZvMOSTAdapter adapter(&client);
  { RecordingConsumer stranger(adapter); }  // dies: leaves every device of the client
  // The state is "deregistration requested", not unregistered, and exactly one registration with
  // on false goes out.
  EXPECT_EQ(device->getRegistrationState(), CZvDeviceBase::STATE_DEREGISTRATION_REQUESTED);
  ASSERT_EQ(client.registrations.size(), 1u);
  EXPECT_FALSE(client.registrations[0].on);
}

// Only the report of COMMUNICATION_UP triggers sendAutoStatusToImplicit, and only on functions
// whose isNotifiable() is true. The DOWN report first shows that a down state sends nothing.
TEST_F(DeviceLifecycleTest, CommunicationUpSendsAutomaticStatusOfNotifiableFunctions) {
  RecordingFunction property(0x100, true), method(0x200, false);
  device->addFunction(&property);
  device->addFunction(&method);
  client.getDeviceAdmin().notifyMOSTCommunicationState(DSYSMOSTTypes::COMMUNICATION_DOWN);
  EXPECT_EQ(property.autoStatusSends, 0);
  client.getDeviceAdmin().notifyMOSTCommunicationState(DSYSMOSTTypes::COMMUNICATION_UP);
  EXPECT_EQ(property.autoStatusSends, 1);
  EXPECT_EQ(method.autoStatusSends, 0);
}

// The configuration with one unwanted function of FBlock kFB.
class UnwantedConfig : public CZvMOSTPrjConfig {
 public:
  // Only function 0x100 of FBlock kFB is unwanted; every other pair of FBlock and function is
  // wanted.
  bool isUnwantedFunktion(uint8_t fblockID, uint16_t functionID) const override {
    return fblockID == kFB && functionID == 0x100;
  }
};

// Installs UnwantedConfig globally. Three commands then check that 0x100 is left out of the FktIDs
// answer, refused with ERROR_FKTID_NOT_AVAILABLE on a direct Get, and skipped by a Notification
// Set of all functions, which 0x101 still receives.
TEST_F(DeviceLifecycleTest, UnwantedFunctionsAreNeitherReportedNorServed) {
  UnwantedConfig config;
  ZvSystemConfig::setMOSTConfig(&config);
  RecordingFunction unwanted(0x100, true), wanted(0x101, true);
  device->addFunction(&unwanted);
  device->addFunction(&wanted);
  device->setBlockNotification(true);

  dispatch(FKTID_FKTIDS, OPTYPE_GET);
  ASSERT_EQ(client.sent.size(), 1u);
  // Boundaries 0x001 (absent from), 0x101 (present from), 0x102 (absent from).
  EXPECT_EQ(client.lastPayload(), (Bytes{0x00, 0x11, 0x01, 0x10, 0x20}));

  dispatch(0x100, OPTYPE_GET);
  EXPECT_TRUE(unwanted.commands.empty());
  EXPECT_EQ(client.lastPayload(), Bytes{ERROR_FKTID_NOT_AVAILABLE});

  // Blocking is switched off before the Notification Set, which wanted must receive.
  device->setBlockNotification(false);
  dispatch(FKTID_NOTIFICATION, OPTYPE_SET, {NOTIFICATION_SET_ALL, 0x01, 0x23});
  EXPECT_TRUE(unwanted.notifications.empty());
  EXPECT_EQ(wanted.notifications.size(), 1u);
  ZvSystemConfig::setMOSTConfig(nullptr);
}

// Version answers are checked with setVersionEnabled(true). Each Get answers three bytes: first
// the set version, then the override 4,0,9 (a zero in the middle byte still counts as an
// override), then the set version again.
TEST_F(DeviceLifecycleTest, VersionOverrideWinsWhenSet) {
  device->setVersionEnabled(true);
  device->setVersion(1, 2, 3);
  dispatch(FKTID_VERSION, OPTYPE_GET);
  EXPECT_EQ(client.lastPayload(), (Bytes{1, 2, 3}));
  device->setVersionOverride(4, 0, 9);
  dispatch(FKTID_VERSION, OPTYPE_GET);
  EXPECT_EQ(client.lastPayload(), (Bytes{4, 0, 9}));
  device->setVersionOverride(0, 7, 7);  // a first byte of 0 means "no override"
  dispatch(FKTID_VERSION, OPTYPE_GET);
  EXPECT_EQ(client.lastPayload(), (Bytes{1, 2, 3}));
}

// A function that, like a careless property, answers whatever it does not
// expect with an Error through its device.
// Answers everything with an error, through the device's sendMessage or
// through postMessage, the path the property and method kinds take.
class ErrorAnsweringFunction : public RecordingFunction {
 public:
  // Built as not notifiable. mViaPost chooses which path the error takes.
  ErrorAnsweringFunction(uint16_t id, bool viaPost)
      : RecordingFunction(id, false), mViaPost(viaPost) {}
  // Records the command first, so commands and errorAnswersBlockedAtRead are kept as
  // RecordingFunction sets them. It then answers any message with an Error carrying
  // ERROR_OPTYPE_NOT_AVAILABLE and the received OpType, addressed to the sender found in routing.
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routing) override {
    RecordingFunction::readFromMessage(message, routing);
    const uint8_t op = ZvMOSTMessageView::opType(message);
    const uint8_t error[] = {ERROR_OPTYPE_NOT_AVAILABLE, op};
    if (!mViaPost) {
      // Direct path: the target device and the client ID are both split out of the routing address
      // that the device passed in.
      getDevice()->sendMessage(
          ZvMOSTTypes::getDeviceId(routing), OPTYPE_ERROR, getFunctionID(),
          DSYSMOSTTypes::TX_CONTROL_NONE, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
          CZvByteStream(error, sizeof error), ZvMOSTTypes::getMostClientId(routing));
      return true;
    }
    // Post path: the message is built by hand and keeps the full routing address in its header, so
    // postMessage sees the same routing as the direct path.
    DSYSMOSTTypes::MessageType msg;
    msg.transmissionType = DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL;
    msg.header.targetAddress = ZvMOSTTypes::getDeviceId(routing);
    msg.header.functionID = getFunctionID();
    msg.header.opType = OPTYPE_ERROR;
    msg.header.routingAddress = routing;
    msg.data = CZvBuffer(error, sizeof error);
    getDevice()->postMessage(msg, false);
    return true;
  }

 private:
  bool mViaPost;
};

// Each case is either a message of this device that comes back failed (a transmission info other
// than NONE) or an incoming report OpType. For all of them client.sent must stay empty, whether
// the answer would come from the device itself, from careless through sendMessage, or from posting
// through postMessage.
TEST_F(DeviceLifecycleTest, ReportsAndOwnFailedTransmissionsAreNeverAnsweredWithAnError) {
  ErrorAnsweringFunction careless(0x100, false);
  ErrorAnsweringFunction posting(0x101, true);
  device->addFunction(&careless);
  device->addFunction(&posting);
  device->setVersionEnabled(true);
  struct Case {
    const char* what;
    uint16_t fkt;
    uint8_t op;
    int32_t ti;
  };
  const Case cases[] = {
      // The storm: a Status of FktIDs that nobody took comes back; an Error
      // in answer would fail and come back too, and so on.
      {"returned FktIDs Status", FKTID_FKTIDS, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {"returned FktIDs Error", FKTID_FKTIDS, OPTYPE_ERROR,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {"returned Notification Status", FKTID_NOTIFICATION, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY},
      {"returned NotificationCheck Status", FKTID_NOTIFICATIONCHECK, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_TIMEOUT},
      {"returned Version Status", FKTID_VERSION, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_ACK},
      {"a report from outside", FKTID_FKTIDS, OPTYPE_STATUS, DSYSMOSTTypes::TRANSMISSION_INFO_NONE},
      {"returned ErrorAck of an unknown function", 0x222, OPTYPE_ERRORACK,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {"returned Status of a function", 0x100, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {"report to a function", 0x100, OPTYPE_PROCESSING, DSYSMOSTTypes::TRANSMISSION_INFO_NONE},
      {"returned Status of a posting function", 0x101, OPTYPE_STATUS,
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER},
      {"report to a posting function", 0x101, OPTYPE_RESULT, DSYSMOSTTypes::TRANSMISSION_INFO_NONE},
  };
  // dispatch clears client.sent before each case, so an empty list means this case alone sent
  // nothing. SCOPED_TRACE names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dispatch(c.fkt, c.op, {0x12, 0x34}, c.ti);
    EXPECT_TRUE(client.sent.empty());
  }
  // The function still sees its returned reports (its retries need them).
  EXPECT_EQ(careless.commands, (Bytes{OPTYPE_STATUS, OPTYPE_PROCESSING}));
  // The flag holds what the last call saw, which was the Processing report, so true means blocking
  // was on while the function read that report.
  EXPECT_TRUE(careless.errorAnswersBlockedAtRead);
  // Commands are still answered, errors included.
  dispatch(0x100, OPTYPE_SET);
  EXPECT_EQ(client.sent.size(), 1u);
  // Set is a command, so blocking was off during the read and the Error of careless goes out.
  EXPECT_FALSE(careless.errorAnswersBlockedAtRead);
  dispatch(0x101, OPTYPE_SET);
  // Still one entry because dispatch cleared the list: the posted Error of posting also goes out
  // for a command.
  EXPECT_EQ(client.sent.size(), 1u);
  // The device's own FktIDs function refuses Set and names the refused OpType.
  dispatch(FKTID_FKTIDS, OPTYPE_SET);
  EXPECT_EQ(client.lastPayload(), (Bytes{ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SET}));
}

// An admin entry holding a null device must be skipped when a command looks it up: at least one
// cheap assertion is counted and nothing is sent. The three cases reach the null entry by exact
// key, by InstAny resolved to instance 0 under INSTANY_INSTANCE_ZERO, and through the catch-all
// key for an instance with no entry of its own.
TEST(DeviceAdminNullEntryTest, NullDevicesAreSkippedWithTheCheapAssertion) {
  struct Case {
    const char* what;
    uint16_t nullKey;
    uint8_t inst;
    int32_t instAnyHandling;
  };
  const Case cases[] = {
      {"exact instance", 0x2201, 0x01, INSTANY_HIGHEST_INSTANCE},
      {"instance 0 under InstAny handling 1", 0x2200, kInstAny, INSTANY_INSTANCE_ZERO},
      {"catch-all", kCatchAllFBlockKey, 0x09, INSTANY_HIGHEST_INSTANCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A local configuration that changes only the InstAny handling; a new one is built and
    // installed on each pass.
    class Config : public CZvMOSTPrjConfig {
     public:
      explicit Config(int32_t handling) : mHandling(handling) {}
      int32_t getInstAnyHandling() const override { return mHandling; }

     private:
      int32_t mHandling;
    } config(c.instAnyHandling);
    ZvSystemConfig::setMOSTConfig(&config);
    CZvFakeMOSTClientPort client;
    // addDevice accepts a null pointer, which is what puts the empty entry into the table.
    ASSERT_TRUE(client.getDeviceAdmin().addDevice(c.nullKey, nullptr));
    // The counters are reset after setup, so only assertions raised by the dispatch are counted.
    ZvAssertStats::reset();
    CZvMOSTMessageData m = makeCommand(kRequester, kFB, c.inst, 0x100, OPTYPE_GET);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    EXPECT_GE(ZvAssertStats::cheapAsserts(), 1u);
    EXPECT_TRUE(client.sent.empty());
    ZvSystemConfig::setMOSTConfig(nullptr);
  }
}

TEST_F(DeviceLifecycleTest, AnUnreadablePayloadIsTracedAndStillAnswered) {
  // Captures the traces whose channel matches this pattern while capture lives.
  CZvTraceCapture capture("framework_comm_most_CZvDeviceBase*");
  // A payload that a caller has read already (the admin would rewind it).
  CZvMOSTMessageData m = makeCommand(kRequester, kFB, instIDOf(kKey), FKTID_NOTIFICATIONCHECK,
                                     OPTYPE_GET, {0x01, 0x23});
  // Moves the read position to the end, so no payload byte is left to read.
  m.data.skip(m.data.getRemaining());
  // Calls the device directly and bypasses the admin, so the payload stays exhausted when the
  // device reads it. The device must trace the failed read and still answer with one Status.
  device->processMOSTMessage(m);
  EXPECT_TRUE(capture.contains("error reading data from stream"));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].header.opType, OPTYPE_STATUS);
}

}  // namespace
