/*
 * Tests a generic property function on a controller-side logical device: how commands are built
 * from parameter lists, which OPTypes may be sent, the message length limit, shared notification,
 * Status validation, Error reports, failed transmissions, one-shot broadcast and multi-parameter
 * Status. The fixture registers device 0x2201 as connected to kRemote. Each case builds a fresh
 * VolumeProperty that is attached to the device and watched by the fixture's observer. report()
 * plays a message as if it came from the remote and pumps events, so the observer has the
 * resulting reasons before they are checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/client/segment_assembler.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

using R = CZvLogDevInfoData;
constexpr uint16_t kRemote = 0x0200;

class PropertyTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order: the adapter needs the client, the observer needs the
  // adapter and the device needs the client, so the declarations below must keep this order.
  PropertyTest() : adapter(&client), observer(adapter), dev(0x22, 0x01, nullptr, &client) {
    client.responseMOSTClient(5, 0x0100);
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    client.informationConnect({{kRemote, 0x2201}});
  }
  // The caller owns the property; the device and the observer only get its raw pointer, so it must
  // stay alive while reports are dispatched.
  std::unique_ptr<VolumeProperty> makeVolume() {
    auto volume = std::make_unique<VolumeProperty>();
    dev.addFunction(volume.get());
    volume->addObserver(&observer);
    return volume;
  }
  // ti is the transmission info carried by the report; FailedTransmissions passes the failure
  // codes through it.
  void report(uint8_t opType, const Bytes& payload, int32_t ti = 0) {
    CZvMOSTMessageData m =
        makeReport(kRemote, 0x22, 0x01, VolumeProperty::kFktID, opType, payload, ti);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }
  // Copies the function's error info stream into Bytes so it can be compared with the expected
  // bytes.
  Bytes errorInfo(const CZvLogFuncBase& f) const {
    const CZvByteStream& s = f.getErrorInfo();
    return Bytes(s.getData(), s.getData() + s.getSize());
  }

  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer observer;
  CZvLogDevBase dev;
};

TEST_F(PropertyTest, CommandsAreBuiltFromTheirParameterList) {
  struct Case {
    const char* what;
    uint8_t opType;
    bool withMask;
    bool sent;
    Bytes payload;
  };
  // The Set payload is the 42 written into setParams before each send, and Get sends its empty
  // getParams as an empty payload. Clearing an OPType's bit in the available mask, or Decrement
  // not being available, makes send return false and transmit nothing.
  const Case cases[] = {
      {"Set writes setParams", ZvMOSTTypes::OPTYPE_SET, true, true, {42}},
      {"Get with empty getParams", ZvMOSTTypes::OPTYPE_GET, true, true, {}},
      {"Get not available", ZvMOSTTypes::OPTYPE_GET, false, false, {}},
      {"Decrement not available", ZvMOSTTypes::OPTYPE_DECREMENT, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto volume = makeVolume();
    volume->setValue.setValueUINT8(42, volume->getSetParams());
    // Bit (1 << opType) of the available mask marks that OPType; only this case's bit is cleared.
    if (!c.withMask) volume->setAvailableOPTypes(volume->getAvailableOPTypes() & ~(1u << c.opType));
    client.sent.clear();
    EXPECT_EQ(volume->send(c.opType), c.sent);
    ASSERT_EQ(client.sent.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const auto& msg = client.sent[0];
    EXPECT_EQ(payloadOf(msg), c.payload);
    EXPECT_EQ(msg.header.opType, c.opType);
    EXPECT_EQ(msg.header.targetAddress, kRemote);
    EXPECT_EQ(msg.header.fblockID, 0x22);
    EXPECT_EQ(msg.header.instID, 0x01);
    EXPECT_EQ(msg.header.routingAddress, 5u);  // answers come back to this client
  }
}

TEST_F(PropertyTest, WrongOPTypesAndUnconnectedDevicesSendNothing) {
  auto volume = makeVolume();
  ZvAssertStats::reset();
  // GetInterface is refused without an assert, while sending Status fails an assert once. Both
  // failures record REASON_ERROR_INTERNAL with ERROR_OPTYPE_NOT_AVAILABLE.
  EXPECT_FALSE(volume->send(ZvMOSTTypes::OPTYPE_GETINTERFACE));
  EXPECT_EQ(ZvAssertStats::asserts(), 0u);  // a property command, just not one to send
  // Only the first local error of a function is delivered, so the error is cleared here; without
  // this the second failure would add no second REASON_ERROR_INTERNAL.
  volume->clearErrorSet();
  EXPECT_FALSE(volume->send(ZvMOSTTypes::OPTYPE_STATUS));
  EXPECT_EQ(ZvAssertStats::asserts(), 1u);
  // Error events are delivered only when events are pumped, so they are counted after this.
  pumpEvents();
  EXPECT_EQ(observer.reasons(),
            (std::vector<uint32_t>{R::REASON_ERROR_INTERNAL, R::REASON_ERROR_INTERNAL}));
  EXPECT_EQ(volume->getErrorCode(), ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE);

  // Once disconnected, send refuses with a trace line. The 1024 in that line is the function ID
  // 0x400 printed in decimal.
  client.informationDisconnect({0x2201});
  CZvTraceCapture capture("framework_comm_most_CZvLogFuncBase*");
  EXPECT_FALSE(volume->send(ZvMOSTTypes::OPTYPE_GET));
  EXPECT_TRUE(
      capture.contains("logdev isn't connected, message for function: 1024 couldn't be send"));
  EXPECT_TRUE(client.sent.empty());
}

// A command must fit the 16-bit length of a MOST message: a longer one is
// refused here with an error line instead of vanishing on its way.
TEST_F(PropertyTest, CommandsLongerThanAMOSTMessageAreRefused) {
  auto volume = makeVolume();
  CZvTraceCapture capture("framework_comm_most_CZvLogFuncBase*");
  // A payload of exactly kMaxMessageSize bytes is sent whole. One byte more is refused, and the
  // trace line gives the limit as 65535.
  const Bytes longest(CZvMOSTSegmentAssembler::kMaxMessageSize, 1);
  const Bytes tooLong(CZvMOSTSegmentAssembler::kMaxMessageSize + 1, 1);
  EXPECT_TRUE(
      volume->sendMessage(CZvByteStream(longest.data(), static_cast<uint32_t>(longest.size())),
                          ZvMOSTTypes::OPTYPE_SET, false));
  EXPECT_FALSE(
      volume->sendMessage(CZvByteStream(tooLong.data(), static_cast<uint32_t>(tooLong.size())),
                          ZvMOSTTypes::OPTYPE_SET, false));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].data.getSize(), CZvMOSTSegmentAssembler::kMaxMessageSize);
  EXPECT_TRUE(
      capture.contains("function: 0x400, a command of 65536 bytes is longer than 65535, not sent"));
}

// Only the first consumer triggers a message, and a second consumer or the removal of the first
// sends nothing more. Only removing the last consumer sends the second message.
TEST_F(PropertyTest, NotificationIsRequestedOnceAndWithdrawnByTheLastConsumer) {
  auto volume = makeVolume();
  RecordingLogConsumer first(adapter), second(adapter);
  EXPECT_TRUE(volume->setNotification(&first));
  EXPECT_TRUE(volume->setNotification(&second));
  EXPECT_EQ(client.sent.size(), 1u);
  EXPECT_TRUE(volume->deleteNotification(&first));
  EXPECT_EQ(client.sent.size(), 1u);
  EXPECT_TRUE(volume->deleteNotification(&second));
  ASSERT_EQ(client.sent.size(), 2u);
  EXPECT_EQ(payloadOf(client.sent[1]), (Bytes{0x03, 0x01, 0x00, 0x04, 0x00}));

  report(ZvMOSTTypes::OPTYPE_STATUS, {9});  // a consumer that is no observer hears too
  // After this only first is registered for notification, so it records just the Status of 10,
  // while the observer records both Status reports.
  EXPECT_TRUE(volume->setNotification(&first));
  report(ZvMOSTTypes::OPTYPE_STATUS, {10});
  EXPECT_EQ(first.reasons(), std::vector<uint32_t>{R::REASON_STATUS});
  EXPECT_EQ(observer.reasons(), (std::vector<uint32_t>{R::REASON_STATUS, R::REASON_STATUS}));

  // A function that is not notifiable refuses any new consumer.
  volume->setNotifiable(false);
  EXPECT_FALSE(volume->setNotification(&second));
}

TEST_F(PropertyTest, StatusReportsAndTheirValidationErrors) {
  struct Case {
    const char* what;
    bool statusAvailable;
    Bytes payload;
    uint32_t reason;
    uint8_t code;
    Bytes info;
  };
  // Error info names what failed. For a value of 200, outside the volume's range, it is the
  // position of the failing parameter (1). For an unavailable Status it is the OPType itself. An
  // empty payload gives ERROR_INVALID_LENGTH with no info.
  const Case cases[] = {
      {"valid value", true, {50}, R::REASON_STATUS, 0, {}},
      {"empty payload", true, {}, R::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH, {}},
      {"out of range",
       true,
       {200},
       R::REASON_ERROR_INTERNAL,
       ZvMOSTTypes::ERROR_PARAMETER_WRONG,
       {1}},
      {"Status not available",
       false,
       {50},
       R::REASON_ERROR_INTERNAL,
       ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
       {ZvMOSTTypes::OPTYPE_STATUS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto volume = makeVolume();
    if (!c.statusAvailable) {
      // Removing the Status bit turns an incoming Status into a local ERROR_OPTYPE_NOT_AVAILABLE
      // instead of a value.
      volume->setAvailableOPTypes(volume->getAvailableOPTypes() & ~CZvLogFuncBase::kStatusMask);
    }
    observer.events.clear();
    report(ZvMOSTTypes::OPTYPE_STATUS, c.payload);
    ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{c.reason});
    EXPECT_EQ(observer.events[0].fblockKey, 0x2201);
    EXPECT_EQ(observer.events[0].functionID, VolumeProperty::kFktID);
    // posX of -1 is the value checked for a plain property report.
    EXPECT_EQ(observer.events[0].posX, -1);
    if (c.reason == R::REASON_STATUS) {
      EXPECT_EQ(volume->status.getValueUINT8(), 50);
    } else {
      EXPECT_EQ(volume->getErrorCode(), c.code);
      EXPECT_EQ(errorInfo(*volume), c.info);
    }
  }
}

TEST_F(PropertyTest, ErrorReportsAlwaysReachTheApplication) {
  auto volume = makeVolume();
  // The first byte of an Error report becomes the error code and the rest becomes the error info.
  // An empty Error report resets the code to ERROR_NONE with empty info.
  report(ZvMOSTTypes::OPTYPE_ERROR, {ZvMOSTTypes::ERROR_NOT_AVAILABLE, 0xAA});
  EXPECT_EQ(volume->getErrorCode(), ZvMOSTTypes::ERROR_NOT_AVAILABLE);
  EXPECT_EQ(errorInfo(*volume), Bytes{0xAA});
  report(ZvMOSTTypes::OPTYPE_ERROR, {});  // malformed: no code at all
  EXPECT_EQ(volume->getErrorCode(), ZvMOSTTypes::ERROR_NONE);
  EXPECT_TRUE(errorInfo(*volume).empty());
  report(ZvMOSTTypes::OPTYPE_PROCESSING, {1});
  // The three reports leave exactly two REASON_ERROR entries in the observer's list.
  EXPECT_EQ(observer.reasons(), (std::vector<uint32_t>{R::REASON_ERROR, R::REASON_ERROR}));
}

TEST_F(PropertyTest, FailedTransmissions) {
  struct Case {
    const char* what;
    int32_t ti;
    std::vector<uint32_t> reasons;
  };
  // Every failure records REASON_ERROR_TRANSMISSION_CONTROL, but only busy and no receiver also
  // raise a local REASON_ERROR_INTERNAL. Flushed and aborted do not.
  const Case cases[] = {
      {"flushed: not an error",
       DSYSMOSTTypes::TRANSMISSION_FAILED_FLUSHED,
       {R::REASON_ERROR_TRANSMISSION_CONTROL}},
      {"aborted: not an error",
       DSYSMOSTTypes::TRANSMISSION_FAILED_ABORTED,
       {R::REASON_ERROR_TRANSMISSION_CONTROL}},
      {"busy",
       DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY,
       {R::REASON_ERROR_TRANSMISSION_CONTROL, R::REASON_ERROR_INTERNAL}},
      {"no receiver",
       DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER,
       {R::REASON_ERROR_TRANSMISSION_CONTROL, R::REASON_ERROR_INTERNAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto volume = makeVolume();
    observer.events.clear();
    report(ZvMOSTTypes::OPTYPE_GET, {}, c.ti);
    EXPECT_EQ(observer.reasons(), c.reasons);
    // The ti of the last report is kept whatever its code.
    EXPECT_EQ(volume->getLastTransmissionInfo(), c.ti);
  }
  // Only the first local error of a function is delivered.
  auto volume = makeVolume();
  report(ZvMOSTTypes::OPTYPE_GET, {}, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY);
  observer.events.clear();
  // The error from the first busy report was never cleared, so this one gives only the
  // transmission-control event, and the code stays ERROR_LOCAL_TRANSMISSION_FAILURE.
  report(ZvMOSTTypes::OPTYPE_GET, {}, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY);
  EXPECT_EQ(observer.reasons(), std::vector<uint32_t>{R::REASON_ERROR_TRANSMISSION_CONTROL});
  EXPECT_EQ(volume->getErrorCode(), ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE);
}

TEST_F(PropertyTest, BroadcastOnceAddressesTheNextMessageOnly) {
  auto volume = makeVolume();
  // Only the next send goes to kDefaultBroadcastTarget with the broadcast instance; the send after
  // it returns to kRemote and instance 0x01.
  volume->setBroadcastOnce();
  ASSERT_TRUE(volume->send(ZvMOSTTypes::OPTYPE_GET));
  ASSERT_TRUE(volume->send(ZvMOSTTypes::OPTYPE_GET));
  ASSERT_EQ(client.sent.size(), 2u);
  EXPECT_EQ(client.sent[0].header.targetAddress, CZvLogFuncBase::kDefaultBroadcastTarget);
  EXPECT_EQ(client.sent[0].header.instID, ZvMOSTTypes::kInstBroadcast);
  EXPECT_EQ(client.sent[1].header.targetAddress, kRemote);
  EXPECT_EQ(client.sent[1].header.instID, 0x01);
}

// Has the same function ID as VolumeProperty and Status as its only OPType. Its Status parameters
// are read in order: a, a 16-bit number, then b, an 8-bit number whose three constructor arguments
// give a range that admits 3 and rejects 0x30.
class TwoValues : public CZvLogFuncPropUnclassified {
 public:
  TwoValues() : CZvLogFuncPropUnclassified(CZvLogFuncBaseConfig()) {
    setFunctionID(VolumeProperty::kFktID);
    setAvailableOPTypes(kStatusMask);
    mStatusParams.addParameter(&a);
    mStatusParams.addParameter(&b);
  }
  CZvParaNumber a{uint16_t{0}};
  CZvParaNumber b{uint8_t{0}, uint8_t{0}, uint8_t{9}};
};

TEST_F(PropertyTest, UnclassifiedStatusNamesTheFailingPosition) {
  struct Case {
    const char* what;
    Bytes payload;
    uint32_t reason;
    Bytes info;
  };
  // {0x01, 0x02, 0x03} reads as a = 0x0102 big-endian and b = 3. With 0x30, b fails and the info
  // names position 2. A single byte cannot fill a, which gives an error with empty info.
  const Case cases[] = {
      {"both values", {0x01, 0x02, 0x03}, R::REASON_STATUS, {}},
      {"second out of range", {0x01, 0x02, 0x30}, R::REASON_ERROR_INTERNAL, {2}},
      {"first cut short", {0x01}, R::REASON_ERROR_INTERNAL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new function per iteration, registered with the device and the observer afresh, so no
    // value or error carries over between cases.
    TwoValues f;
    dev.addFunction(&f);
    f.addObserver(&observer);
    observer.events.clear();
    report(ZvMOSTTypes::OPTYPE_STATUS, c.payload);
    ASSERT_EQ(observer.reasons(), std::vector<uint32_t>{c.reason});
    if (c.reason == R::REASON_STATUS) {
      EXPECT_EQ(f.a.getValueUINT16(), 0x0102);
      EXPECT_EQ(f.b.getValueUINT8(), 3);
    } else {
      EXPECT_EQ(errorInfo(f), c.info);
    }
  }
}

}  // namespace
