// Single and unclassified properties: every command with good and bad
// payloads, automatic Status, listeners, the initial error, manual error
// mode and the failure of a listener's Status.
#include <gtest/gtest.h>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/implicit_filter.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

constexpr uint16_t kVolume = 0x400;
constexpr uint16_t kMute = 0x402;
constexpr uint16_t kBand = 0x410;
constexpr uint16_t kRequester = 0x0101;
constexpr uint16_t kListener = 0x0102;
// Only the tables use 0xFF, as a marker for "no reply expected". It is never compared against a
// real OPType.
constexpr uint8_t kNone = 0xFF;  // "no answer" in the tables below

// Volume: a number from 0 to 40, steps for Increment and Decrement; no SetGet.
class SinglePropertyTest : public ::testing::Test {
 protected:
  // Status 12 in 0..40, a Set value in 0..40, and a step of 1..10 shared by Increment and
  // Decrement. The null SetGet parameter is why SetGet is answered with ERROR_OPTYPE_NOT_AVAILABLE
  // below.
  SinglePropertyTest()
      : status(uint8_t{12}, uint8_t{0}, uint8_t{40}),
        setValue(uint8_t{0}, uint8_t{0}, uint8_t{40}),
        step(uint8_t{1}, uint8_t{1}, uint8_t{10}),
        volume(kVolume, &status, &setValue, nullptr, &step, &step) {
    bench.device->addFunction(&volume);
    volume.addObserver(&bench.observer);
  }
  // The application's answer: the new value as Status.
  void answer(uint8_t value) {
    // The parameter is written first so that the Status goes out carrying the new value. The
    // Status reaches the pending requester, if any, and all listeners.
    ASSERT_TRUE(status.setValueUINT8(value));
    ASSERT_TRUE(volume.send(OPTYPE_STATUS));
  }
  std::vector<SSent> subscribe(uint16_t deviceID) {
    // The payload is the control byte, the device ID high then low, and the function ID high then
    // low. For kListener 0x0102 on 0x400 that is 0x01 0x02 0x04 0x00 after the control byte.
    return bench.command(FKTID_NOTIFICATION, OPTYPE_SET,
                         {NOTIFICATION_SET_FUNCTIONS, static_cast<uint8_t>(deviceID >> 8),
                          static_cast<uint8_t>(deviceID), kVolume >> 8, kVolume & 0xFF});
  }

  CPropertyBench bench;
  CZvParaNumber status;
  CZvParaNumber setValue;
  CZvParaNumber step;
  CZvFunctionPropSingle volume;
};

TEST_F(SinglePropertyTest, EveryCommandGetsItsEventOrItsError) {
  struct Case {
    const char* what;
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;  // kNone: nothing is sent
    Bytes answer;
    int event;  // -1: no event
  };
  // A wrong parameter is reported as the error code, its position (1-based) and the bytes it had.
  // A lone StartAck byte carries no two-byte handle, so 0xFF 0xFF stands in its place in the
  // ErrorAck. A Get before any Status and a Status carrying no failure are both left unanswered
  // and raise no event.
  const Case cases[] = {
      {"Set in range", OPTYPE_SET, {20}, kNone, {}, Reason::REASON_SET},
      {"Set out of range", OPTYPE_SET, {41}, OPTYPE_ERROR, {ERROR_PARAMETER_WRONG, 0x01, 41}, -1},
      {"Set without value", OPTYPE_SET, {}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {"Set with a byte too many", OPTYPE_SET, {20, 1}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {"Get with a payload", OPTYPE_GET, {0}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {"Get before any Status", OPTYPE_GET, {}, kNone, {}, -1},
      {"SetGet without parameter",
       OPTYPE_SETGET,
       {20},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SETGET},
       -1},
      {"Increment", OPTYPE_INCREMENT, {2}, kNone, {}, Reason::REASON_INCREMENT},
      {"Decrement step 0",
       OPTYPE_DECREMENT,
       {0},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 0x01, 0},
       -1},
      {"GetInterface",
       OPTYPE_GETINTERFACE,
       {},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_GETINTERFACE},
       -1},
      {"StartResultAck",
       OPTYPE_STARTRESULTACK,
       {0xAB, 0xCD},
       OPTYPE_ERRORACK,
       {0xAB, 0xCD, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULTACK},
       -1},
      {"StartAck without handle",
       OPTYPE_STARTACK,
       {0x01},
       OPTYPE_ERRORACK,
       {0xFF, 0xFF, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTACK},
       -1},
      {"a report that is no failure", OPTYPE_STATUS, {1}, kNone, {}, -1},
  };
  // A peer's bad command is answered, not warned about: standard error
  // stays quiet unless tracing is switched on.
  CZvTraceCapture warnings("*", ZvTraceLevel::Warning);
  // For each case, the reply (if any) is checked for target, function and payload. Then the events
  // are taken, so that each case starts with an empty queue.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SSent> sent = bench.command(kVolume, c.op, c.payload, kRequester);
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].target, kRequester);
      EXPECT_EQ(sent[0].fktID, kVolume);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
    }
    const std::vector<CZvDeviceInfoData> events = bench.takeEvents();
    if (c.event < 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].reason, c.event);
      // An event carries the routing of the requester, the function ID, and posX −1.
      EXPECT_EQ(events[0].routingAddress, CPropertyBench::routing(kRequester));
      EXPECT_EQ(events[0].functionID, kVolume);
      EXPECT_EQ(events[0].posX, -1);
    }
  }
  // The Set above was read into the set parameter for the application.
  EXPECT_EQ(setValue.getValueUINT8(), 20);
  // Every warning captured during the loop turns into a test failure.
  for (const CZvString& text : warnings.texts()) ADD_FAILURE() << "warning: " << text.c_str();
}

TEST_F(SinglePropertyTest, ABroadcastCommandIsNeverAnsweredWithAnError) {
  // Even though 99 is out of range, the broadcast Set gets no reply at all.
  EXPECT_TRUE(bench
                  .command(kVolume, OPTYPE_SET, {99}, kRequester,
                           DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST)
                  .empty());
}

TEST_F(SinglePropertyTest, TheApplicationsStatusAnswersTheRequesterAndLaterGetsAutomatically) {
  // The Set makes kRequester the pending requester. Its event is dropped so that later checks see
  // only new events.
  bench.command(kVolume, OPTYPE_SET, {20}, kRequester);
  bench.takeEvents();
  answer(20);
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[0].opType, OPTYPE_STATUS);
  EXPECT_EQ(sent[0].payload, Bytes{20});

  // No requester pending: a second Status reaches no one.
  answer(21);
  EXPECT_TRUE(bench.takeSent().empty());

  // No Set is pending, yet the Get is answered from the last Status (21) and raises no event.
  sent = bench.command(kVolume, OPTYPE_GET, {}, 0x0105);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, 0x0105);
  EXPECT_EQ(sent[0].payload, Bytes{21});
  EXPECT_TRUE(bench.takeEvents().empty());

  // Not automatic: the application answers Gets itself.
  volume.setAutomatic(false);
  // Once automatic is off, the Get is only passed on as REASON_GET, and it is up to the
  // application to answer.
  EXPECT_TRUE(bench.command(kVolume, OPTYPE_GET, {}, 0x0105).empty());
  const auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_GET);
}

TEST_F(SinglePropertyTest, NotificationSetAddsAListenerOnceAndSendsItTheStatusEachTime) {
  // A Status must have been sent before subscribing, so the listener is first sent 12.
  answer(12);
  bench.takeSent();
  // Subscribing the same device twice sends the Status both times but keeps a single entry.
  for (int round = 0; round < 2; ++round) {
    const std::vector<SSent> sent = subscribe(kListener);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, kListener);
    EXPECT_EQ(sent[0].opType, OPTYPE_STATUS);
    EXPECT_EQ(sent[0].payload, Bytes{12});
  }
  EXPECT_EQ(volume.sizeListener(), 1u);
  EXPECT_EQ(volume.getListener(0), CPropertyBench::routing(kListener));
  // An index past the last listener gives −1.
  EXPECT_EQ(volume.getListener(1), -1);
  EXPECT_TRUE(volume.isInNotificationMatrix(kListener));

  // Notification.Get lists the listener's device.
  std::vector<SSent> sent =
      bench.command(FKTID_NOTIFICATION, OPTYPE_GET, {kVolume >> 8, kVolume & 0xFF});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fktID, FKTID_NOTIFICATION);
  EXPECT_EQ(sent[0].payload,
            (Bytes{kVolume >> 8, kVolume & 0xFF, kListener >> 8, kListener & 0xFF}));

  // A changed Status goes to the requester and the listener.
  bench.command(kVolume, OPTYPE_SET, {30}, kRequester);
  answer(30);
  sent = bench.takeSent();
  // The requester is served before the listener.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[1].target, kListener);

  bench.command(FKTID_NOTIFICATION, OPTYPE_SET,
                {NOTIFICATION_CLEAR_FUNCTIONS, kListener >> 8, kListener & 0xFF, kVolume >> 8,
                 kVolume & 0xFF});
  // Clearing with the same device and function removes the only entry.
  EXPECT_EQ(volume.sizeListener(), 0u);
}

// A sent Status has told every change: the status parameters are no longer
// modified afterwards.
TEST_F(SinglePropertyTest, AStatusClearsTheStatusParametersModification) {
  ASSERT_TRUE(status.setValueUINT8(20));
  // Writing the parameter marks it modified. Sending the Status clears that mark.
  EXPECT_TRUE(volume.areParametersModified(volume.getStatusParams()));
  ASSERT_TRUE(volume.send(OPTYPE_STATUS));
  EXPECT_FALSE(volume.areParametersModified(volume.getStatusParams()));
}

TEST_F(SinglePropertyTest, AStatusThatCannotBeWrittenIsTracedAndNotSent) {
  status.invalidateData();  // no value for sending
  CZvTraceCapture capture("framework_comm_most_CZvFunctionProperty*", ZvTraceLevel::Warning);
  // With a target already set, the send fails only because the invalidated value cannot be
  // written.
  volume.setRoutingAddress(CPropertyBench::routing(kRequester));
  EXPECT_FALSE(volume.send(OPTYPE_STATUS));
  EXPECT_TRUE(capture.contains("error writing to stream"));
  EXPECT_TRUE(bench.takeSent().empty());
}

TEST_F(SinglePropertyTest, NotifyOnChangeOnlyAnswersOnlyTheRequesterWhenNothingChanged) {
  volume.setNotifyOnChangeOnly(true);
  // 12 is the value already held. Subscribing and taking the sends leave one listener and a clean
  // queue.
  answer(12);
  subscribe(kListener);
  bench.takeSent();

  bench.command(kVolume, OPTYPE_SET, {12}, kRequester);
  // An unchanged value still answers the requester, but it skips the listener.
  answer(12);
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kRequester);

  // The same value set twice before the answer is still a change.
  bench.command(kVolume, OPTYPE_SET, {13}, kRequester);
  // The value is written twice as 13 before the answer. Compared with the 12 last sent, it still
  // counts as changed, so the listener gets it.
  ASSERT_TRUE(status.setValueUINT8(13));
  answer(13);
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].target, kListener);
  EXPECT_EQ(sent[1].payload, Bytes{13});
}

TEST_F(SinglePropertyTest, TheInitialErrorAnswersGetsAndNewListenersUntilTheFirstStatus) {
  // Until a Status is sent, each Get is answered with this error code.
  volume.initWithErrorCode(ERROR_NOT_AVAILABLE);
  for (int round = 0; round < 2; ++round) {
    const std::vector<SSent> sent = bench.command(kVolume, OPTYPE_GET, {}, kRequester);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_ERROR);
    EXPECT_EQ(sent[0].payload, Bytes{ERROR_NOT_AVAILABLE});
  }
  // A peer's malformed command does not end the initial error.
  bench.command(kVolume, OPTYPE_SET, {99}, kRequester);
  // A new listener is first sent the initial error, not a value.
  std::vector<SSent> sent = subscribe(kListener);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kListener);
  EXPECT_EQ(sent[0].payload, Bytes{ERROR_NOT_AVAILABLE});

  // The malformed Set was already answered with an error, so this first Status reaches only the
  // listener. Afterwards, Get answers with 15.
  answer(15);
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);  // the listener
  EXPECT_EQ(sent[0].payload, Bytes{15});
  sent = bench.command(kVolume, OPTYPE_GET, {}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_STATUS);
  EXPECT_EQ(sent[0].payload, Bytes{15});
}

TEST_F(SinglePropertyTest, ManualErrorModeRecordsTheErrorForTheApplication) {
  // With auto error off, nothing is sent. Each fault raises REASON_ERROR_INTERNAL and records a
  // code and info for the application to read.
  volume.setAutoError(false);
  struct Case {
    const char* what;
    uint8_t op;
    Bytes payload;
    uint8_t recorded;
    Bytes info;
  };
  // Out of range and a missing OPType are both recorded as ERROR_FUNCTION_SPECIFIC, with the
  // OPType (plus the value, if there was one). Too long keeps ERROR_INVALID_LENGTH and records
  // every payload byte.
  const Case cases[] = {
      {"out of range", OPTYPE_SET, {41}, ERROR_FUNCTION_SPECIFIC, {OPTYPE_SET, 41}},
      {"too long", OPTYPE_SET, {1, 2}, ERROR_INVALID_LENGTH, {OPTYPE_SET, 1, 2}},
      {"OPType not available", OPTYPE_SETGET, {1}, ERROR_FUNCTION_SPECIFIC, {OPTYPE_SETGET}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(bench.command(kVolume, c.op, c.payload, kRequester).empty());
    const auto events = bench.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_INTERNAL);
    EXPECT_EQ(events[0].routingAddress, CPropertyBench::routing(kRequester));
    EXPECT_EQ(volume.getRecordedErrorCode(), c.recorded);
    const CZvByteStream& info = volume.getRecordedErrorInfo();
    EXPECT_EQ(Bytes(info.getData(), info.getData() + info.getSize()), c.info);
  }
}

TEST_F(SinglePropertyTest, SendWithAnOpTypeThatIsNoPropertyReportAsserts) {
  ZvAssertStats::reset();
  CZvTraceCapture capture("framework_comm_most_*");
  // ResultAck is no property report, so it asserts once. Interface also fails, but adds no assert.
  EXPECT_FALSE(volume.send(OPTYPE_RESULTACK));
  EXPECT_EQ(ZvAssertStats::asserts(), 1u);
  EXPECT_FALSE(volume.send(OPTYPE_INTERFACE));
  EXPECT_EQ(ZvAssertStats::asserts(), 1u);
  // send(15) needs an error and a requester.
  EXPECT_FALSE(volume.send(OPTYPE_ERROR));
  // The Set provides the requester that the Error is sent to.
  bench.command(kVolume, OPTYPE_SET, {5}, kRequester);
  volume.setErrorCode(ERROR_BUSY);
  EXPECT_TRUE(volume.send(OPTYPE_ERROR));
  const std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, Bytes{ERROR_BUSY});
  // Sending the Error clears it.
  EXPECT_FALSE(volume.isErrorSet());
}

TEST_F(SinglePropertyTest, AListenerWhoseStatusFindsNoReceiverLeavesEveryPropertyOfTheDevice) {
  CZvParaBool muted(false);
  // The same Boolean serves as both the Status and the Set parameter of the mute property.
  CZvFunctionPropSingle mute(kMute, &muted, &muted);
  bench.device->addFunction(&mute);
  ASSERT_TRUE(muted.setValueBool(false));
  ASSERT_TRUE(mute.send(OPTYPE_STATUS));
  answer(12);
  subscribe(kListener);
  // kListener is subscribed to mute as well, while 0x0103 listens only on volume.
  bench.command(
      FKTID_NOTIFICATION, OPTYPE_SET,
      {NOTIFICATION_SET_FUNCTIONS, kListener >> 8, kListener & 0xFF, kMute >> 8, kMute & 0xFF});
  subscribe(0x0103);
  ASSERT_EQ(mute.sizeListener(), 1u);
  ASSERT_EQ(volume.sizeListener(), 2u);
  bench.takeEvents();

  // The Status to the listener comes back: its receiver is gone.
  EXPECT_TRUE(bench
                  .command(kVolume, OPTYPE_STATUS, {12}, kListener,
                           DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER)
                  .empty());
  EXPECT_EQ(mute.sizeListener(), 0u);
  ASSERT_EQ(volume.sizeListener(), 1u);
  EXPECT_EQ(volume.getListener(0), CPropertyBench::routing(0x0103));
  const auto events = bench.takeEvents();
  // First comes transmission control, then the internal error with
  // ERROR_LOCAL_TRANSMISSION_FAILURE recorded.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_TRANSMISSION_CONTROL);
  EXPECT_EQ(events[1].reason, Reason::REASON_ERROR_INTERNAL);
  EXPECT_EQ(volume.getRecordedErrorCode(), ERROR_LOCAL_TRANSMISSION_FAILURE);
}

TEST_F(SinglePropertyTest, ImplicitListenersGetEveryStatusUnlessTheFilterSaysTheServerDoes) {
  // The filter is static, so it is cleared before and after the test, so that no other test's
  // entries apply.
  CZvMOSTImplicitFilter::clearAll();
  answer(12);
  EXPECT_TRUE(volume.addImplicitListener(0x0200));
  // Adding the same implicit listener a second time is refused.
  EXPECT_FALSE(volume.addImplicitListener(0x0200));
  answer(13);
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, 0x0200);
  EXPECT_TRUE(volume.isInNotificationMatrix(0x0200));
  // When the MOST communication comes up they get the Status unasked.
  bench.client.getDeviceAdmin().notifyMOSTCommunicationState(DSYSMOSTTypes::COMMUNICATION_UP);
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, 0x0200);
  EXPECT_EQ(sent[0].payload, Bytes{13});

  // Once the filter disables it, the implicit listener gets no Status and drops out of the
  // notification matrix.
  CZvMOSTImplicitFilter::disableImplicitNotification(bench.device->getFBlockKey(), kVolume, 0x0200);
  answer(14);
  EXPECT_TRUE(bench.takeSent().empty());
  EXPECT_FALSE(volume.isInNotificationMatrix(0x0200));
  CZvMOSTImplicitFilter::clearAll();
  EXPECT_TRUE(volume.removeImplicitListener(0x0200));
  // Removing it succeeds once. The second removal finds nothing.
  EXPECT_FALSE(volume.removeImplicitListener(0x0200));
}

TEST_F(SinglePropertyTest, ABroadcastStatusGoesToTheBroadcastAddressOncePerControlledInstance) {
  // Of these four keys, only 0x2201, 0x2203 and 0xFFFF lead to a send. 0xFFFF maps to the bench's
  // own instance.
  bench.client.connectedKeys = {0x2201, 0x2203, 0xFFFF, 0x3101};
  ASSERT_TRUE(status.setValueUINT8(7));
  bench.client.communicationOk = false;
  volume.setBroadcastSend(true);
  // While communication is down, the broadcast send fails and nothing is queued.
  EXPECT_FALSE(volume.send(OPTYPE_STATUS));
  EXPECT_TRUE(bench.takeSent().empty());

  bench.client.communicationOk = true;
  ASSERT_TRUE(volume.send(OPTYPE_STATUS));
  ASSERT_EQ(bench.client.sent.size(), 3u);
  const uint8_t instances[] = {0x01, 0x03, CPropertyBench::kInst};  // 0xFFFF: the own instance
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bench.client.sent[i].header.targetAddress, kBroadcastDeviceID);
    EXPECT_EQ(bench.client.sent[i].header.instID, instances[i]);
    EXPECT_EQ(bench.client.sent[i].data.getSize(), 1u);
  }
  // The three broadcast messages are flushed together in a single batch.
  EXPECT_EQ(bench.client.flushedBatches.size(), 1u);  // one bundle
  bench.takeSent();
  // The broadcast is for one send only.
  EXPECT_FALSE(volume.isBroadcastSend());
}

TEST_F(SinglePropertyTest, NetOffDropsExternalListenersOrThoseOfTheLostDevice) {
  answer(12);
  // A Status is answered first so that each subscribe has something to send. Three listeners
  // result.
  for (uint16_t id : {uint16_t{0x0101}, uint16_t{0x1101}, uint16_t{0x1102}}) subscribe(id);
  ASSERT_EQ(volume.sizeListener(), 3u);
  // The internal cleanup with these two addresses removes one listener. The external cleanup then
  // leaves only 0x1101.
  volume.netOff(DSYSMOSTServer::CLEANUP_INTERNAL, 0x3101, 0x1102);
  EXPECT_EQ(volume.sizeListener(), 2u);
  volume.netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  ASSERT_EQ(volume.sizeListener(), 1u);
  EXPECT_EQ(volume.getListener(0), CPropertyBench::routing(0x1101));
}

TEST_F(SinglePropertyTest, TraceTextsOfAutomaticAnswersAndListeners) {
  answer(12);
  CZvTraceCapture capture("framework_comm_most_*");
  bench.command(kVolume, OPTYPE_GET, {}, kRequester);
  EXPECT_TRUE(
      capture.contains("autostatus is send to device context: 0x70101 for function: 0x400"));
  subscribe(kListener);
  EXPECT_TRUE(
      capture.contains("CZvFunctionProperty::readNotification() reading notification with "
                       "autostatus for function 0x400"));
  answer(13);
  EXPECT_TRUE(
      capture.contains("message to notified is send for function: 0x400, number of consumers: 1"));
  EXPECT_TRUE(capture.contains("message is send to device context:0x70102 for function: 0x400"));
  // 41 lies outside 0..40, so it produces the parameter trace as well as the Error reply.
  bench.command(kVolume, OPTYPE_SET, {41}, kRequester);
  EXPECT_TRUE(capture.contains("function: 0x400, parameter is not valid, reason: 6"));
}

// Band: Set takes a number and a flag; Get takes nothing.
class UnclassifiedPropertyTest : public ::testing::Test {
 protected:
  // Band 1..3 and frequency 8750..10800 form both the Set and Status parameters, in that order.
  // Stereo is used only later, as a Get parameter.
  UnclassifiedPropertyTest()
      : band(uint8_t{1}, uint8_t{1}, uint8_t{3}),
        frequency(uint16_t{8750}, uint16_t{8750}, uint16_t{10800}),
        stereo(true),
        property(kBand) {
    property.getSetParams().addParameter(&band);
    property.getSetParams().addParameter(&frequency);
    property.getStatusParams().addParameter(&band);
    property.getStatusParams().addParameter(&frequency);
    bench.device->addFunction(&property);
    property.addObserver(&bench.observer);
  }
  CPropertyBench bench;
  CZvParaNumber band;
  CZvParaNumber frequency;
  CZvParaBool stereo;
  CZvFunctionPropUnclassified property;
};

TEST_F(UnclassifiedPropertyTest, ParametersAreValidatedInOrderAndErrorsNameTheirPosition) {
  struct Case {
    const char* what;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
  };
  // Frequency is two bytes, high byte first: 0x2710 is 10000, which is in range, and 0x2A31 is
  // 10801, one above the maximum. Errors name the position of the first bad parameter and carry
  // its bytes.
  const Case cases[] = {
      {"valid", {2, 0x27, 0x10}, kNone, {}},
      {"first out of range", {4, 0x27, 0x10}, OPTYPE_ERROR, {ERROR_PARAMETER_WRONG, 0x01, 4}},
      {"second out of range",
       {2, 0x2A, 0x31},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 0x02, 0x2A, 0x31}},
      {"second cut short", {2, 0x27}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
      {"empty", {}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
      {"left over", {2, 0x27, 0x10, 0}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SSent> sent = bench.command(kBand, OPTYPE_SET, c.payload, kRequester);
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
      const auto events = bench.takeEvents();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].reason, Reason::REASON_SET);
      // The valid case writes 10000 into the frequency parameter.
      EXPECT_EQ(frequency.getValueUINT16(), 10000);
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
      EXPECT_TRUE(bench.takeEvents().empty());
    }
  }
}

TEST_F(UnclassifiedPropertyTest, GetIsAutomaticOnlyWithoutGetParameters) {
  ASSERT_TRUE(band.setValueUINT8(2));
  ASSERT_TRUE(frequency.setValueUINT16(9000));
  ASSERT_TRUE(property.send(OPTYPE_STATUS));
  std::vector<SSent> sent = bench.command(kBand, OPTYPE_GET, {}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  // 9000 is sent as 0x23 0x28, after the band byte 2.
  EXPECT_EQ(sent[0].payload, (Bytes{2, 0x23, 0x28}));

  // As soon as a Get parameter exists, Get is no longer answered from the Status. Instead it is
  // validated and passed on as REASON_GET.
  property.getGetParams().addParameter(&stereo);
  EXPECT_TRUE(bench.command(kBand, OPTYPE_GET, {1}, kRequester).empty());
  auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_GET);
  // A Get parameter of 2 is refused, with position 1 and the bad byte.
  sent = bench.command(kBand, OPTYPE_GET, {2}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{ERROR_PARAMETER_WRONG, 0x01, 2}));
  EXPECT_FALSE(property.send(OPTYPE_RESULTACK));
}

}  // namespace
