// The wrapper pair on a fake client: what is forwarded to the remote
// FBlock, how its reports find their way back to the requesters, and the
// busy answers of methods whose session is taken.
#include <gtest/gtest.h>

#include <functional>

#include "fbkit/wrapper/tests/wrapper_test_support.h"

namespace {

using namespace wrapper_test;
using namespace ZvMOSTTypes;

TEST(WrappedFunctionIDsTest,
     SetWrappedFunctionsKeepsRemoteFunctionsAboveTheStandardOnesThatAreNotLocal) {
  WrapperPair w;
  w.connect();
  // After connect the wrapped list holds the remote's kVolume and kSeek.
  EXPECT_EQ(w.device->getWrappedFunctions(), (std::vector<uint16_t>{kVolume, kSeek}));
  // A new list replaces the old one.
  w.report(FKTID_FKTIDS, OPTYPE_STATUS, ZvFktIDs::encode({0x005, 0x006, 0x007}));
  EXPECT_EQ(w.device->getWrappedFunctions(), (std::vector<uint16_t>{0x005, 0x006, 0x007}));
  // Read as the controller side reads it: a range no boundary closes names nothing.
  w.report(FKTID_FKTIDS, OPTYPE_STATUS, {0x00, 0x50, 0x10});
  EXPECT_EQ(w.device->getWrappedFunctions(), (std::vector<uint16_t>{0x003, 0x004}));
}

TEST(WrapperForwardingTest, CommandsGoUnchangedToTheRemoteFBlock) {
  struct Case {
    uint8_t opType;
    Bytes payload;
  };
  // Each case runs on a fresh pair, so sent holds only that one forwarded command.
  const Case cases[] = {
      {OPTYPE_GET, {}},
      {OPTYPE_SET, {0x11}},
      {OPTYPE_STARTRESULT, {0x01, 0x02, 0x03}},
      {OPTYPE_STARTRESULTACK, {0x00, 0x2A, 0x09}},
      {OPTYPE_INCREMENT, {0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.opType));
    WrapperPair w;
    w.connect();
    w.command(kRequesterA, kVolume, c.opType, c.payload);
    // Exactly one message: neither a busy answer nor any other traffic went out.
    ASSERT_EQ(w.port.sent.size(), 1u);
    const auto& out = w.port.sent[0];
    // The header addresses the remote FBlock rather than the wrapper's own, while function, OPType
    // and payload pass through unchanged.
    EXPECT_EQ(out.header.targetAddress, kRemoteNode);
    EXPECT_EQ(out.header.fblockID, kRemoteFBlock);
    EXPECT_EQ(out.header.instID, kRemoteInst);
    EXPECT_EQ(out.header.functionID, kVolume);
    EXPECT_EQ(out.header.opType, c.opType);
    EXPECT_EQ(bytesOf(out), c.payload);
  }
}

TEST(WrapperForwardingTest, OnlyCommandsThatAReportCanAnswerKeepASession) {
  // A Set's or Increment's Status is matched to no session; holding one
  // for each would grow without end.
  WrapperPair w;
  w.connect();
  // Three rounds would leave six sessions if Set and Increment kept one; getSessions must find
  // none.
  for (int i = 0; i < 3; ++i) {
    w.command(kRequesterA, kVolume, OPTYPE_SET, {0x01});
    w.command(kRequesterA, kVolume, OPTYPE_INCREMENT, {0x01});
  }
  CZvDeviceWrapper::SessionList sessions;
  EXPECT_FALSE(w.device->getSessions(kVolume, sessions));
  w.command(kRequesterA, kVolume, OPTYPE_GET);
  // The Get opens exactly one session, so the empty list above was not caused by a missing
  // function.
  ASSERT_TRUE(w.device->getSessions(kVolume, sessions));
  EXPECT_EQ(sessions.size(), 1u);
}

TEST(WrapperForwardingTest, CommandsWithoutAConnectedLogicalDeviceAreDroppedAndLeaveNoSession) {
  WrapperPair unpaired;
  // With no logical device paired, nothing goes out, not even the FktIDs Get.
  unpaired.command(kRequesterA, kVolume, OPTYPE_GET);
  unpaired.command(kRequesterA, FKTID_FKTIDS, OPTYPE_GET);
  EXPECT_TRUE(unpaired.port.sent.empty());

  WrapperPair unconnected;
  // Paired but never connected: the logical device's sendMessage returns false.
  unconnected.pair();
  unconnected.command(kRequesterA, kSeek, OPTYPE_STARTRESULT);
  unconnected.command(kRequesterB, kSeek, OPTYPE_STARTRESULT);
  // The second StartResult gets no busy answer, which shows the first left no session behind.
  EXPECT_TRUE(unconnected.port.sent.empty());  // not even a busy answer
  CZvDeviceWrapper::SessionList sessions;
  EXPECT_FALSE(unconnected.device->getSessions(kSeek, sessions));
}

TEST(WrapperForwardingTest, LocalFunctionsAreServedHereAndNeverForwarded) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, kLocal, OPTYPE_GET);
  // The local handler records each OPType it serves.
  EXPECT_EQ(w.local.commands, (std::vector<uint8_t>{OPTYPE_GET}));
  EXPECT_TRUE(w.sentTo(kRemoteNode).empty());
}

TEST(WrapperForwardingTest, AFailedTransmissionOfAForwardedReportIsNotSentToTheRemoteFBlock) {
  WrapperPair w;
  w.connect();
  // A Status from the wrapper's own FBlock whose transmission failed is an undelivered answer to a
  // requester, not a report of the remote FBlock.
  CZvMOSTMessageData failed =
      makeCommand(kRequesterA, kWrapperFBlock, kWrapperInst, kVolume, OPTYPE_STATUS, {0x05},
                  DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
  w.device->processMOSTMessage(failed);
  EXPECT_TRUE(w.port.sent.empty());
}

TEST(WrapperSessionTest, SecondStartResultIsBusyUntilTheFirstIsAnswered) {
  const uint8_t finishers[] = {OPTYPE_RESULT, OPTYPE_ERROR};
  // Result and Error must both free the method.
  for (uint8_t finisher : finishers) {
    SCOPED_TRACE(static_cast<int>(finisher));
    WrapperPair w;
    w.connect();
    w.command(kRequesterA, kSeek, OPTYPE_STARTRESULT, {0x01});
    // B is answered by the wrapper's FBlock with Error busy; only A's command reaches the remote.
    w.command(kRequesterB, kSeek, OPTYPE_STARTRESULT, {0x02});
    ASSERT_EQ(w.sentTo(kRemoteNode).size(), 1u);
    ASSERT_EQ(w.sentTo(kRequesterB).size(), 1u);
    EXPECT_EQ(w.sentTo(kRequesterB)[0].header.opType, OPTYPE_ERROR);
    EXPECT_EQ(w.sentTo(kRequesterB)[0].header.fblockID, kWrapperFBlock);
    EXPECT_EQ(bytesOf(w.sentTo(kRequesterB)[0]), (Bytes{ERROR_BUSY}));

    // Processing leaves the session in place: still busy.
    w.report(kSeek, OPTYPE_PROCESSING);
    w.command(kRequesterB, kSeek, OPTYPE_STARTRESULT, {0x02});
    EXPECT_EQ(w.sentTo(kRequesterB).size(), 2u);
    ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
    EXPECT_EQ(w.sentTo(kRequesterA)[0].header.opType, OPTYPE_PROCESSING);

    // After the finisher reaches A, B's StartResult is forwarded, making two messages at the
    // remote.
    w.report(kSeek, finisher, {0x07});
    ASSERT_EQ(w.sentTo(kRequesterA).size(), 2u);
    EXPECT_EQ(w.sentTo(kRequesterA)[1].header.opType, finisher);
    EXPECT_EQ(bytesOf(w.sentTo(kRequesterA)[1]), (Bytes{0x07}));
    w.command(kRequesterB, kSeek, OPTYPE_STARTRESULT, {0x02});
    EXPECT_EQ(w.sentTo(kRemoteNode).size(), 2u);
  }
}

TEST(WrapperSessionTest, AMethodsAbortKeepsNoSessionThatItsResultCouldMatch) {
  using Kind = CZvDeviceWrapper::FunctionKind;
  const struct {
    const char* how;
    std::function<void(WrapperPair&)> tell;    // before the StartResult
    std::function<void(WrapperPair&)> during;  // between StartResult and Abort
  } kCases[] = {
      {"told by the application",
       [](WrapperPair& w) { w.device->setFunctionKind(kSeek, Kind::METHOD); }, [](WrapperPair&) {}},
      {"learned from an acknowledged command",
       [](WrapperPair& w) {
         // B's acknowledged StartResultAck and its ResultAck teach that kSeek is a method and
         // leave no session of B behind.
         w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A});
         w.report(kSeek, OPTYPE_RESULTACK, {0x00, 0x2A});
       },
       [](WrapperPair&) {}},
      {"learned from Processing", [](WrapperPair&) {},
       [](WrapperPair& w) { w.report(kSeek, OPTYPE_PROCESSING); }},
      {"learned after the Abort", [](WrapperPair&) {}, [](WrapperPair&) {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    WrapperPair w;
    w.connect();
    c.tell(w);
    const size_t toA = w.sentTo(kRequesterA).size();
    w.command(kRequesterA, kSeek, OPTYPE_STARTRESULT, {0x01});
    c.during(w);
    w.command(kRequesterB, kSeek, OPTYPE_ABORT);
    // When the kind is still unknown after the Abort, a Processing report teaches it: the fourth
    // case.
    if (w.device->getFunctionKind(kSeek) != Kind::METHOD) w.report(kSeek, OPTYPE_PROCESSING);
    const size_t toB = w.sentTo(kRequesterB).size();
    // Each Result must reach A and free the function so A's next StartResult is forwarded; a
    // session kept for the Abort would catch a Result instead.
    for (int round = 0; round < 3; ++round) {
      w.report(kSeek, OPTYPE_RESULT, {0x07});
      ASSERT_EQ(w.sentTo(kRequesterA).back().header.opType, OPTYPE_RESULT) << round;
      w.command(kRequesterA, kSeek, OPTYPE_STARTRESULT, {0x01});  // not busy: the next one goes out
      ASSERT_EQ(w.sentTo(kRemoteNode).back().header.opType, OPTYPE_STARTRESULT) << round;
    }
    EXPECT_EQ(w.sentTo(kRequesterB).size(), toB);  // the Abort's sender gets no Result
    EXPECT_GT(w.sentTo(kRequesterA).size(), toA + 2);
    CZvDeviceWrapper::SessionList sessions;
    ASSERT_TRUE(w.device->getSessions(kSeek, sessions));
    // Three Results answered three StartResults, so only the StartResult of the last round
    // remains.
    EXPECT_EQ(sessions.size(), 1u);  // the last StartResult, nothing else
    EXPECT_EQ(sessions.front().opType, OPTYPE_STARTRESULT);
  }
  // A property's Get still opens its session.
  WrapperPair w;
  w.connect();
  // The Increment keeps no session, so the Get's session is the one the Status matches.
  w.command(kRequesterA, kVolume, OPTYPE_INCREMENT, {0x01});
  w.command(kRequesterA, kVolume, OPTYPE_GET);
  EXPECT_EQ(w.device->getFunctionKind(kVolume), Kind::PROPERTY);
  w.report(kVolume, OPTYPE_STATUS, {0x05});
  ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
  EXPECT_EQ(w.sentTo(kRequesterA)[0].header.opType, OPTYPE_STATUS);
}

TEST(WrapperSessionTest, StartResultAckIsBusyOnlyForASenderHandleAlreadyPending) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A});
  // The first two payload bytes are the sender handle: 0x2A and 0x2B are both pending and both go
  // out.
  w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2B});
  EXPECT_EQ(w.sentTo(kRemoteNode).size(), 2u);
  // Reusing pending handle 0x2A is busy even from another requester, and the ErrorAck echoes that
  // handle before ERROR_BUSY.
  w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A, 0x01});
  EXPECT_EQ(w.sentTo(kRemoteNode).size(), 2u);
  ASSERT_EQ(w.sentTo(kRequesterB).size(), 1u);
  EXPECT_EQ(w.sentTo(kRequesterB)[0].header.opType, OPTYPE_ERRORACK);
  EXPECT_EQ(bytesOf(w.sentTo(kRequesterB)[0]), (Bytes{0x00, 0x2A, ERROR_BUSY}));
}

TEST(WrapperSessionTest, ProcessingAckIsSentOnAndTheResultAckThatFollowsFinishesTheSession) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A});
  w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2B});
  w.report(kSeek, OPTYPE_PROCESSINGACK, {0x00, 0x2A});
  // Both ProcessingAcks reach A and keep the session, so A has two messages.
  w.report(kSeek, OPTYPE_PROCESSINGACK, {0x00, 0x2A});
  EXPECT_EQ(w.sentTo(kRequesterA).size(), 2u);
  w.report(kSeek, OPTYPE_RESULTACK, {0x00, 0x2A, 0x05});
  ASSERT_EQ(w.sentTo(kRequesterA).size(), 3u);
  EXPECT_EQ(w.sentTo(kRequesterA)[2].header.opType, OPTYPE_RESULTACK);
  EXPECT_EQ(bytesOf(w.sentTo(kRequesterA)[2]), (Bytes{0x00, 0x2A, 0x05}));
  // Finished: a second ResultAck of that handle reaches nobody, and the
  // other handle's session is untouched.
  w.report(kSeek, OPTYPE_RESULTACK, {0x00, 0x2A, 0x05});
  EXPECT_EQ(w.sentTo(kRequesterA).size(), 3u);
  w.report(kSeek, OPTYPE_ERRORACK, {0x00, 0x2B, ERROR_METHOD_ABORTED});
  ASSERT_EQ(w.sentTo(kRequesterB).size(), 1u);
  EXPECT_EQ(w.sentTo(kRequesterB)[0].header.opType, OPTYPE_ERRORACK);
}

// The list order matters: the notification entry is never matched, and a Status or Error takes the
// StartResult before the later Get.
TEST(WrapperSessionTest, FindSessionMatchesReportsToTheirCommands) {
  using Session = CZvDeviceWrapper::tSession;
  const CZvDeviceWrapper::SessionList sessions = {
      Session{kSeek, CZvDeviceWrapper::kNotificationEntry, routingOf(kRequesterB), 0},
      Session{kSeek, OPTYPE_STARTRESULTACK, routingOf(kRequesterA), 0x002A},
      Session{kSeek, OPTYPE_STARTRESULT, routingOf(kRequesterA), 0},
      Session{kSeek, OPTYPE_GET, routingOf(kRequesterB), 0},
  };
  struct Case {
    uint8_t report;
    Bytes payload;
    int matched;  // index in sessions, -1 for none
    bool keep;
  };
  const Case cases[] = {
      {OPTYPE_ERRORACK, {0x00, 0x2A}, 1, false},
      {OPTYPE_RESULTACK, {0x00, 0x2A, 0x01}, 1, false},
      {OPTYPE_PROCESSINGACK, {0x00, 0x2A}, 1, true},
      {OPTYPE_RESULTACK, {0x00, 0x2B}, -1, false},  // another handle
      {OPTYPE_RESULTACK, {0x00}, -1, false},        // no handle at all
      {OPTYPE_PROCESSING, {}, 2, true},
      {OPTYPE_STATUS, {0x01}, 2, false},  // first of Get or StartResult
      {OPTYPE_ERROR, {ERROR_BUSY}, 2, false},
      {OPTYPE_INTERFACE, {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.report));
    CZvDeviceWrapper::SessionList list = sessions;
    // keep starts as the opposite of the expected value, so a findSession that leaves it unset
    // fails the check.
    bool keep = !c.keep;
    auto it = CZvDeviceWrapper::findSession(list, c.report, streamOf(c.payload), keep);
    const int index = it == list.end() ? -1 : static_cast<int>(std::distance(list.begin(), it));
    EXPECT_EQ(index, c.matched);
    // keep is checked only on a match, because no session is kept when nothing matched.
    if (c.matched >= 0) {
      EXPECT_EQ(keep, c.keep);
    }
  }
}

TEST(WrapperSessionTest, ReportsThatMatchNoSessionAreNotSentOn) {
  WrapperPair w;
  w.connect();
  w.report(kSeek, OPTYPE_RESULT, {0x01});
  w.report(kSeek, OPTYPE_ERROR, {ERROR_BUSY});
  w.report(kSeek, OPTYPE_RESULTACK, {0x00, 0x01});
  EXPECT_TRUE(w.port.sent.empty());
  // finishSession called directly also finds nothing for a Result that no command opened.
  EXPECT_EQ(w.device->finishSession(kSeek, OPTYPE_RESULT, CZvByteStream()),
            CZvDeviceWrapper::kNoSession);
}

TEST(WrapperSessionTest, ACommandNothingWillAnswerLeavesNoMethodBusy) {
  struct Case {
    const char* name;
    void (*lose)(WrapperPair&);
  };
  const Case cases[] = {
      {"the remote FBlock goes away and comes back",
       [](WrapperPair& w) {
         // Disconnecting drops the pending commands; reconnecting only renews notifications,
         // because the device wrapper registered already.
         w.logDev->disconnected();
         w.logDev->connected(kRemoteNode);
       }},
      {"the forwarded command is not delivered",
       [](WrapperPair& w) {
         CZvMOSTMessageData failed = remoteReport(kSeek, OPTYPE_STARTRESULT, {0x01},
                                                  DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
         // A command with a failed transmission makes the logical device abandon the session that
         // its forward opened.
         w.logDev->processMOSTMessage(failed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrapperPair w;
    w.connect();
    w.command(kRequesterA, kSeek, OPTYPE_STARTRESULT, {0x01});
    c.lose(w);
    // Clearing the log leaves only the traffic caused by B's command to be counted.
    w.port.clearSent();
    w.command(kRequesterB, kSeek, OPTYPE_STARTRESULT, {0x02});
    // B's StartResult is forwarded, and no one gets a busy answer or a stray report.
    EXPECT_EQ(w.sentTo(kRemoteNode).size(), 1u);
    EXPECT_TRUE(w.sentTo(kRequesterB).empty());
    EXPECT_TRUE(w.sentTo(kRequesterA).empty());
  }
}

TEST(WrapperSessionTest, AnUndeliveredStartResultAckFreesOnlyItsOwnSenderHandle) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A});
  w.command(kRequesterA, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2B});
  // Only the failed forward of handle 0x2A is reported; 0x2B stays pending.
  CZvMOSTMessageData failed = remoteReport(kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A},
                                           DSYSMOSTTypes::TRANSMISSION_FAILED_TIMEOUT);
  w.logDev->processMOSTMessage(failed);
  w.port.clearSent();
  w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2A});
  w.command(kRequesterB, kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x2B});
  // Handle 0x2A goes out again while 0x2B is still taken, so B gets an ErrorAck busy for 0x2B.
  EXPECT_EQ(w.sentTo(kRemoteNode).size(), 1u);
  ASSERT_EQ(w.sentTo(kRequesterB).size(), 1u);
  EXPECT_EQ(bytesOf(w.sentTo(kRequesterB)[0]), (Bytes{0x00, 0x2B, ERROR_BUSY}));
}

}  // namespace
