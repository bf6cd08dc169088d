// Methods: every command OPType with good and bad payloads, sessions keyed
// by the sender handle and requester, holdSession, AbortAck, Processing,
// Result to the right requester and net-off of sessions.
#include <gtest/gtest.h>

#include <functional>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_config.h"
#include "fbkit/fblock/function_method_trigger.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

// kSeek hosts the fixture's method, and kEject is kept for the tests that add a second function.
constexpr uint16_t kSeek = 0x500;
constexpr uint16_t kEject = 0x501;
constexpr uint16_t kRequester = 0x0101;  // external
constexpr uint16_t kOther = 0x0102;      // external
constexpr uint16_t kInternal = 0x1001;
// kNone is a sentinel for the answerOp columns and is never compared with a real reply.
constexpr uint8_t kNone = 0xFF;  // "no answer" in the tables below

// Seek: Start and StartResult take a station number 0..40; the sessions of
// StartResultAck take one as well, owned by the session.
class SeekMethod : public CZvFunctionMethodUnclassified {
 public:
  // The mask defaults to every method OPType. station (0..40) receives the value of Start and
  // StartResult, and found (0..40) is what a Result carries.
  SeekMethod(uint32_t mask = kAllMethodOPTypes)
      : CZvFunctionMethodUnclassified(kSeek, mask),
        station(uint8_t{0}, uint8_t{0}, uint8_t{40}),
        found(uint8_t{0}, uint8_t{0}, uint8_t{40}) {
    // The same station object is registered in both lists, so a Start and a StartResult write to
    // one shared value.
    getStartParams().addParameter(&station);
    getStartResultParams().addParameter(&station);
    getResultParams().addParameter(&found);
  }
  CZvParaNumber station;
  CZvParaNumber found;
  CZvParaNumber* lastSessionStation = nullptr;

 protected:
  // Each new session gets its own number, owned by ownedParams and listed for both StartResultAck
  // and ResultAck. The incoming value is therefore read into it, and a ResultAck sends it back.
  // lastSessionStation points at the most recently created session's value and is valid only while
  // that session exists.
  void InitializeSession(tSession& session) override {
    auto* value = new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{40});
    session.ownedParams.addParameter(value);
    session.startResultAckParams.addParameter(value);
    session.resultAckParams.addParameter(value);
    lastSessionStation = value;
  }
};

class MethodTest : public ::testing::Test {
 protected:
  // Registering bench.observer as the method's observer is what makes the method's events appear
  // in bench.takeEvents().
  MethodTest() {
    bench.device->addFunction(&seek);
    seek.addObserver(&bench.observer);
  }
  // The requester defaults to kRequester with client 7. Routing depends on both, so another client
  // of the same device counts as another requester.
  std::vector<SSent> command(uint8_t op, const Bytes& payload, uint16_t sender = kRequester,
                             uint16_t senderClient = 7) {
    return bench.command(kSeek, op, payload, sender, 0, senderClient);
  }
  // Opens a StartResultAck session and returns its handle.
  uint64_t open(uint16_t sender, uint8_t hi, uint8_t lo, uint8_t value = 5) {
    EXPECT_TRUE(command(OPTYPE_STARTRESULTACK, {hi, lo, value}, sender).empty());
    auto events = bench.takeEvents();
    EXPECT_EQ(events.size(), 1u);
    // Returning kNoSession instead of reading events[0] keeps a failed open from indexing an empty
    // vector. Later checks on the handle then fail instead.
    if (events.size() != 1) return CZvFunctionMethod::kNoSession;
    EXPECT_EQ(events[0].reason, Reason::REASON_STARTRESULTACK);
    return events[0].session;
  }

  CPropertyBench bench;
  SeekMethod seek;
};

// Each row gives the command, its payload, the expected reply (kNone for none) and the expected
// event (-1 for none). The two accepted acknowledged rows, StartAck 0x1234 and StartResultAck
// 0xABCD, are what leave exactly two sessions at the end. AbortAck of 0x0F01 finds no session and
// is answered with ERROR_METHOD_ABORTED.
TEST_F(MethodTest, EveryCommandGetsItsEventOrItsError) {
  struct Case {
    const char* what;
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
    int event;
  };
  // A refused acknowledged command's ErrorAck echoes the sender handle. When fewer than two bytes
  // arrive, as with {0x12} or {}, it carries 0x00 0x00 instead.
  const Case cases[] = {
      {"Start in range", OPTYPE_START, {20}, kNone, {}, Reason::REASON_START},
      {"Start out of range",
       OPTYPE_START,
       {41},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 0x01, 41},
       -1},
      {"Start without value", OPTYPE_START, {}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {"Start with a byte too many",
       OPTYPE_START,
       {20, 1},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       -1},
      {"Abort without parameters", OPTYPE_ABORT, {}, kNone, {}, Reason::REASON_ABORT},
      {"Abort with a byte", OPTYPE_ABORT, {1}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {"StartResult", OPTYPE_STARTRESULT, {7}, kNone, {}, Reason::REASON_STARTRESULT},
      {"StartResult out of range",
       OPTYPE_STARTRESULT,
       {99},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 0x01, 99},
       -1},
      {"a property OPType",
       OPTYPE_INCREMENT,
       {},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_INCREMENT},
       -1},
      {"StartAck with half a sender handle",
       OPTYPE_STARTACK,
       {0x12},
       OPTYPE_ERRORACK,
       {0x00, 0x00, ERROR_INVALID_LENGTH},
       -1},
      {"StartAck", OPTYPE_STARTACK, {0x12, 0x34}, kNone, {}, Reason::REASON_STARTACK},
      {"StartAck with a byte too many",
       OPTYPE_STARTACK,
       {0x12, 0x34, 1},
       OPTYPE_ERRORACK,
       {0x12, 0x34, ERROR_INVALID_LENGTH},
       -1},
      {"StartResultAck",
       OPTYPE_STARTRESULTACK,
       {0xAB, 0xCD, 20},
       kNone,
       {},
       Reason::REASON_STARTRESULTACK},
      {"StartResultAck out of range",
       OPTYPE_STARTRESULTACK,
       {0xAB, 0xCD, 41},
       OPTYPE_ERRORACK,
       {0xAB, 0xCD, ERROR_PARAMETER_WRONG, 0x01, 41},
       -1},
      {"StartResultAck without value",
       OPTYPE_STARTRESULTACK,
       {0xAB, 0xCD},
       OPTYPE_ERRORACK,
       {0xAB, 0xCD, ERROR_INVALID_LENGTH},
       -1},
      {"StartResultAck without sender handle",
       OPTYPE_STARTRESULTACK,
       {},
       OPTYPE_ERRORACK,
       {0x00, 0x00, ERROR_INVALID_LENGTH},
       -1},
      {"AbortAck of no session",
       OPTYPE_ABORTACK,
       {0x0F, 0x01},
       OPTYPE_ERRORACK,
       {0x0F, 0x01, ERROR_METHOD_ABORTED},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sent = command(c.op, c.payload);
    const auto events = bench.takeEvents();
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
      // Every refusal in the table goes back to the requester that sent the command.
      EXPECT_EQ(sent[0].target, kRequester);
    }
    if (c.event < 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].reason, static_cast<Reason>(c.event));
      EXPECT_EQ(events[0].routingAddress, CPropertyBench::routing(kRequester));
      // Acknowledged commands carry a session handle in their event, and the unacknowledged ones
      // carry kNoSession.
      const bool acknowledged = isAckCommand(c.op);
      EXPECT_EQ(events[0].session == CZvFunctionMethod::kNoSession, !acknowledged);
    }
  }
  // Refused acknowledged commands leave no session behind; accepted ones stay.
  EXPECT_EQ(seek.getSessionCount(), 2u);
}

TEST_F(MethodTest, OPTypesNotOfferedAreRefusedWithTheirOPType) {
  // bare offers only Result and is moved to kEject, so it does not share an identifier with seek.
  // Each refusal names the refused OPType. The acknowledged forms prefix the two sender-handle
  // bytes, and StartResultAck's third byte goes unread.
  SeekMethod bare(opTypeBit(OPTYPE_RESULT));
  bare.reassign(kEject);
  bench.device->addFunction(&bare);
  bare.addObserver(&bench.observer);
  const struct {
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
  } cases[] = {
      {OPTYPE_START, {1}, OPTYPE_ERROR, {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_START}},
      {OPTYPE_STARTRESULT, {1}, OPTYPE_ERROR, {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULT}},
      {OPTYPE_ABORT, {}, OPTYPE_ERROR, {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_ABORT}},
      {OPTYPE_STARTACK,
       {1, 2},
       OPTYPE_ERRORACK,
       {1, 2, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTACK}},
      {OPTYPE_STARTRESULTACK,
       {1, 2, 3},
       OPTYPE_ERRORACK,
       {1, 2, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULTACK}},
      {OPTYPE_ABORTACK,
       {1, 2},
       OPTYPE_ERRORACK,
       {1, 2, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_ABORTACK}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const auto sent = bench.command(kEject, c.op, c.payload);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, c.answerOp);
    EXPECT_EQ(sent[0].payload, c.answer);
  }
  // Refusing an OPType that is not offered raises no event and opens no session.
  EXPECT_TRUE(bench.takeEvents().empty());
  EXPECT_EQ(bare.getSessionCount(), 0u);
}

TEST_F(MethodTest, StartResultWithoutApplicationIsNotAvailable) {
  // With its only observer removed, the method has no application to take a StartResult, and both
  // forms are refused with ERROR_NOT_AVAILABLE. The ErrorAck echoes the sender handle 0x00 0x09,
  // and no session is opened.
  seek.deleteObserver(&bench.observer);
  auto sent = command(OPTYPE_STARTRESULT, {7});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERROR);
  EXPECT_EQ(sent[0].payload[0], ERROR_NOT_AVAILABLE);
  sent = command(OPTYPE_STARTRESULTACK, {0, 9, 7});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 9, ERROR_NOT_AVAILABLE}));
  EXPECT_EQ(seek.getSessionCount(), 0u);
}

TEST_F(MethodTest, ResultGoesToTheRequesterOnce) {
  // A StartResult from kRequester makes it the pending requester, which send(OPTYPE_RESULT)
  // answers with found's value.
  command(OPTYPE_STARTRESULT, {7});
  bench.takeEvents();
  ASSERT_TRUE(seek.found.setValueUINT8(9));
  ASSERT_TRUE(seek.send(OPTYPE_RESULT));
  auto sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_RESULT);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[0].payload, Bytes{9});
  // The request is answered: a second Result has nobody to go to.
  EXPECT_TRUE(seek.send(OPTYPE_RESULT));
  EXPECT_TRUE(bench.takeSent().empty());
  // An Error needs a pending requester too.
  seek.setErrorCode(ERROR_BUSY);
  EXPECT_FALSE(seek.send(OPTYPE_ERROR));
  // A plain Start from kOther also sets the pending requester, so the Error goes to kOther.
  command(OPTYPE_START, {3}, kOther);
  EXPECT_TRUE(seek.send(OPTYPE_ERROR));
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kOther);
  EXPECT_EQ(sent[0].payload, Bytes{ERROR_BUSY});
}

TEST_F(MethodTest, SessionsOfOneSenderHandleCountUpAndAbortTogether) {
  // Two sessions of one requester with sender handle 0x0007 get counters 0 and 1. The handle
  // carries the sender handle, counter and routing, which the static accessors read back.
  const uint64_t first = open(kRequester, 0x00, 0x07);
  const uint64_t second = open(kRequester, 0x00, 0x07);
  EXPECT_EQ(CZvFunctionMethod::senderHandleOf(first), 0x0007);
  EXPECT_EQ(CZvFunctionMethod::counterOf(first), 0);
  EXPECT_EQ(CZvFunctionMethod::counterOf(second), 1);
  EXPECT_EQ(CZvFunctionMethod::routingOf(second), CPropertyBench::routing(kRequester));
  // Another requester with the same sender handle is a session of its own.
  const uint64_t foreign = open(kOther, 0x00, 0x07);
  EXPECT_EQ(CZvFunctionMethod::counterOf(foreign), 0);

  // The AbortAck sends nothing itself. It reports each matching session of kRequester in creation
  // order and leaves the session in place.
  EXPECT_TRUE(command(OPTYPE_ABORTACK, {0x00, 0x07}).empty());
  const auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) EXPECT_EQ(e.reason, Reason::REASON_ABORTACK);
  EXPECT_EQ(events[0].session, first);
  EXPECT_EQ(events[1].session, second);
  // The application ends the aborted sessions.
  EXPECT_TRUE(seek.abortSession(first));
  EXPECT_TRUE(seek.abortSession(second));
  EXPECT_FALSE(seek.abortSession(second));
  EXPECT_EQ(seek.getSessionCount(), 1u);
  EXPECT_NE(seek.getSession(foreign), nullptr);
}

// Both ends of the 16-bit sender-handle space, with the largest device and client numbers, still
// count 0 then 1, and their routing reads back unchanged.
TEST_F(MethodTest, SessionsCountUpAtBothEndsOfTheHandleSpace) {
  const struct {
    uint16_t senderHandle;
    uint16_t device;
    uint16_t client;
  } cases[] = {{0x0000, 0x0001, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.senderHandle);
    // The sender handle goes on the wire high byte first, so 0xFFFF becomes {0xFF, 0xFF}.
    const Bytes handleBytes{static_cast<uint8_t>(c.senderHandle >> 8),
                            static_cast<uint8_t>(c.senderHandle)};
    for (uint16_t counter : {0, 1}) {
      Bytes payload = handleBytes;
      payload.push_back(5);
      EXPECT_TRUE(command(OPTYPE_STARTRESULTACK, payload, c.device, c.client).empty());
      const auto events = bench.takeEvents();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(CZvFunctionMethod::counterOf(events[0].session), counter);
      EXPECT_EQ(CZvFunctionMethod::routingOf(events[0].session),
                CPropertyBench::routing(c.device, c.client));
    }
    // One AbortAck reports both sessions opened under that handle.
    EXPECT_TRUE(command(OPTYPE_ABORTACK, handleBytes, c.device, c.client).empty());
    EXPECT_EQ(bench.takeEvents().size(), 2u);
  }
}

TEST_F(MethodTest, AbortAckFromAnotherAddressFindsTheSessionBySenderHandle) {
  const uint64_t handle = open(kRequester, 0x00, 0x07);
  // Same device, another client: no session of that requester matches.
  const auto sent = command(OPTYPE_ABORTACK, {0x00, 0x07}, kRequester, 8);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_ERRORACK);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x07, ERROR_METHOD_ABORTED}));
  const auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_ABORTACK);
  EXPECT_EQ(events[0].session, handle);
}

TEST_F(MethodTest, ResultAckGoesToItsSessionsRequesterWithItsSenderHandle) {
  // mine is opened with 4 and station keeps its number. The open of theirs then moves
  // lastSessionStation to theirs, and station still reading 4 shows that each session has its own
  // value.
  const uint64_t mine = open(kRequester, 0x11, 0x22, 4);
  CZvParaNumber* station = seek.lastSessionStation;
  const uint64_t theirs = open(kOther, 0x33, 0x44, 6);
  ASSERT_NE(station, nullptr);
  EXPECT_EQ(station->getValueUINT8(), 4);
  // The answer carries the session's own value, as the application sets it.
  ASSERT_TRUE(seek.lastSessionStation->setValueUINT8(6));

  // The ResultAck goes to theirs' requester with its sender handle 0x3344 and its value. Without
  // holdSession the answered session is removed.
  ASSERT_TRUE(seek.sendAck(theirs, OPTYPE_RESULTACK));
  auto sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_RESULTACK);
  EXPECT_EQ(sent[0].target, kOther);
  EXPECT_EQ(sent[0].payload, (Bytes{0x33, 0x44, 6}));
  EXPECT_EQ(seek.getSession(theirs), nullptr);

  // An answered session is gone: a second answer is refused and reported.
  EXPECT_FALSE(seek.sendAck(theirs, OPTYPE_RESULTACK));
  EXPECT_TRUE(bench.takeSent().empty());
  auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_INVALID_SESSION);

  // The recorded session error is sent after the sender handle 0x1122. The ErrorAck also ends
  // mine, leaving no session.
  seek.setErrorCode(mine, CZvFunctionMethod::ERROR_SESSION_PENDING);
  ASSERT_TRUE(seek.sendAck(mine, OPTYPE_ERRORACK));
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[0].payload, (Bytes{0x11, 0x22, CZvFunctionMethod::ERROR_SESSION_PENDING}));
  EXPECT_EQ(seek.getSessionCount(), 0u);
  // ErrorAck without a recorded error is nothing to send.
  EXPECT_FALSE(seek.sendAck(mine, OPTYPE_ERRORACK));
}

TEST_F(MethodTest, OpeningAcknowledgedCommandsTraceWhatTheyRead) {
  const struct {
    uint8_t op;
    Bytes payload;
    const char* text;
  } cases[] = {
      {OPTYPE_STARTRESULTACK, {0x00}, "couldn'r read senderhandle"},
      {OPTYPE_STARTACK, {0x00}, "couldn't read senderhandle"},
      {OPTYPE_STARTRESULTACK, {0x00, 0x01, 5}, "reading data for startresultack message was ok"},
      {OPTYPE_STARTACK, {0x00, 0x02}, "reading data for startack message was ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The capture takes Message-level traces of the unclassified method's channels. A one-byte
    // payload cannot supply a sender handle, and each OPType has its own trace text for that.
    CZvTraceCapture capture("framework_comm_most_CZvFunctionMethodUnclassified*",
                            ZvTraceLevel::Message);
    command(c.op, c.payload);
    EXPECT_TRUE(capture.contains(c.text));
    // Events are drained so the next case's command starts with an empty queue.
    bench.takeEvents();
  }
}

// A handler that holds one of a session's lists finds the session by it.
TEST_F(MethodTest, ASessionIsFoundByOneOfItsLists) {
  // getSessionByOpType looks a session up by one of its own parameter lists and writes that
  // session's handle. handle starts at 0, so the final check shows that a failed lookup writes
  // kNoSession.
  const uint64_t first = open(kRequester, 0x00, 0x01);
  const uint64_t second = open(kOther, 0x00, 0x02);
  uint64_t handle = 0;
  EXPECT_EQ(seek.getSessionByOpType(seek.getSession(second)->resultAckParams, handle),
            seek.getSession(second));
  EXPECT_EQ(handle, second);
  EXPECT_EQ(seek.getSessionByOpType(seek.getSession(first)->startResultAckParams, handle),
            seek.getSession(first));
  EXPECT_EQ(handle, first);
  // The method's Start list belongs to no session, so the lookup fails.
  EXPECT_EQ(seek.getSessionByOpType(seek.getStartParams(), handle), nullptr);
  EXPECT_EQ(handle, CZvFunctionMethod::kNoSession);
}

TEST_F(MethodTest, HeldSessionSurvivesItsAnswerUntilDeleted) {
  // With holdSession an answered session stays. Each ResultAck sends the session's current value,
  // so the second carries 4.
  seek.setHoldSession(true);
  const uint64_t handle = open(kRequester, 0x00, 0x01, 3);
  CZvParaNumber* station = seek.lastSessionStation;
  ASSERT_TRUE(station->setValueUINT8(3));
  ASSERT_TRUE(seek.sendAck(handle, OPTYPE_RESULTACK));
  ASSERT_TRUE(station->setValueUINT8(4));
  ASSERT_TRUE(seek.sendAck(handle, OPTYPE_RESULTACK));
  const auto sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].payload, (Bytes{0x00, 0x01, 4}));
  // Deleting works once. After that, sendAck refuses the handle.
  EXPECT_TRUE(seek.deleteSession(handle));
  EXPECT_FALSE(seek.deleteSession(handle));
  EXPECT_FALSE(seek.sendAck(handle, OPTYPE_RESULTACK));
}

TEST_F(MethodTest, ProcessingReportsTellTheRequesterTheWorkGoesOn) {
  // sendProcessing with no pending requester sends nothing. After a StartResult it sends an empty
  // Processing to the requester.
  seek.sendProcessing();  // no pending requester: nothing
  EXPECT_TRUE(bench.takeSent().empty());
  command(OPTYPE_STARTRESULT, {7});
  bench.takeEvents();
  seek.sendProcessing();
  auto sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_PROCESSING);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_TRUE(sent[0].payload.empty());

  const uint64_t handle = open(kOther, 0xBE, 0xEF);
  // A ProcessingAck carries only the session's sender handle, 0xBEEF, to that session's requester.
  seek.sendProcessingAck(handle);
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_PROCESSINGACK);
  EXPECT_EQ(sent[0].target, kOther);
  EXPECT_EQ(sent[0].payload, (Bytes{0xBE, 0xEF}));
  // The sender handle sits in the low 16 bits, so handle + 1 asks for 0xBEF0, which no session
  // uses.
  seek.sendProcessingAck(handle + 1);  // unknown session: nothing
  EXPECT_TRUE(bench.takeSent().empty());
}

TEST_F(MethodTest, NetOffEndsTheSessionsOfTheRequestersThatLeft) {
  const uint64_t external1 = open(kRequester, 0, 1);
  const uint64_t internal = open(kInternal, 0, 2);
  const uint64_t external2 = open(kOther, 0, 3);
  const uint64_t internal2 = open(kInternal + 1, 0, 4);

  // CLEANUP_INTERNAL with address kInternal + 1 removes only that requester's session, leaving
  // three of four.
  seek.netOff(DSYSMOSTServer::CLEANUP_INTERNAL, 0, kInternal + 1);
  EXPECT_EQ(seek.getSession(internal2), nullptr);
  EXPECT_EQ(seek.getSessionCount(), 3u);

  // A pending external requester is set up first so the external cleanup can be seen to clear it.
  command(OPTYPE_STARTRESULT, {7}, kOther);  // a pending external requester
  bench.takeEvents();
  ASSERT_TRUE(seek.found.setValueUINT8(1));
  // CLEANUP_EXTERNAL removes both external sessions and clears the pending routing; the internal
  // session stays. The later Result then returns true but has nowhere to go.
  seek.netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  EXPECT_EQ(seek.getSession(external1), nullptr);
  EXPECT_EQ(seek.getSession(external2), nullptr);
  EXPECT_NE(seek.getSession(internal), nullptr);
  EXPECT_FALSE(seek.isRoutingSet());
  EXPECT_TRUE(seek.send(OPTYPE_RESULT));
  EXPECT_TRUE(bench.takeSent().empty());
}

// Automatic Processing under virtual time: first interval 1000 ms, then
// every 500 ms, until the answer, an abort or a net-off.
class AutoProcessingTest : public MethodTest {
 protected:
  // Processing is switched on for the method with a first interval of 1000 ms and a repeat
  // interval of 500 ms.
  AutoProcessingTest() {
    seek.setAutoProcessing(true);
    seek.setProcessingIntervals(1000, 500);
  }
  // The reports sent while time moves on by ms.
  std::vector<SSent> after(uint32_t ms) {
    // Advancing the virtual clock fires every timer due within ms, and the reports are then
    // collected.
    ZvTestClock::advance(ms);
    return bench.takeSent();
  }
  CZvVirtualClockScope clock;
};

// Reports come at 1000, 1500 and 2000 ms after the StartResult, none at 999. The Result stops
// them, since 10 s of virtual time then passes without one.
TEST_F(AutoProcessingTest, ProcessingRepeatsUntilTheResult) {
  command(OPTYPE_STARTRESULT, {7});
  bench.takeEvents();
  EXPECT_TRUE(after(999).empty());
  for (int report = 0; report < 3; ++report) {
    SCOPED_TRACE(report);
    const auto sent = after(report == 0 ? 1 : 500);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_PROCESSING);
    EXPECT_EQ(sent[0].target, kRequester);
  }
  ASSERT_TRUE(seek.found.setValueUINT8(1));
  ASSERT_TRUE(seek.send(OPTYPE_RESULT));
  EXPECT_EQ(bench.takeSent().size(), 1u);
  EXPECT_TRUE(after(10000).empty());

  // An Abort ends it as well, and so does a net-off of the requester.
  command(OPTYPE_STARTRESULT, {7});
  // An Abort right after the StartResult ends the exchange before its first report is due.
  command(OPTYPE_ABORT, {});
  EXPECT_TRUE(after(10000).empty());
  command(OPTYPE_STARTRESULT, {7});
  seek.netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  EXPECT_TRUE(after(10000).empty());
  bench.takeEvents();
}

// first opens at 0 ms and second at 600 ms. Reports then fall at 1000 (first), 1500 (first's
// repeat) and 1600 (second's first), each naming its session's sender handle.
TEST_F(AutoProcessingTest, EachSessionGetsItsOwnProcessingAck) {
  const uint64_t first = open(kRequester, 0x00, 0x01);
  ZvTestClock::advance(600);
  const uint64_t second = open(kOther, 0x00, 0x02);
  // Each timer watches its own session.
  EXPECT_EQ(seek.getMethodTimerHandling().getSupervisedSession(first), seek.getSession(first));
  EXPECT_EQ(seek.getMethodTimerHandling().getSupervisedSession(second), seek.getSession(second));
  auto sent = after(400);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_PROCESSINGACK);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x01}));
  sent = after(500);  // the first one's repetition
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kRequester);
  sent = after(100);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kOther);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x02}));

  // The first session is answered, the second aborted: no more reports.
  ASSERT_TRUE(seek.lastSessionStation->setValueUINT8(1));
  ASSERT_TRUE(seek.sendAck(second, OPTYPE_RESULTACK));
  EXPECT_EQ(bench.takeSent().size(), 1u);
  // AbortAck of 0x0001 reports first and keeps the session, but its Processing timer stops.
  EXPECT_TRUE(command(OPTYPE_ABORTACK, {0x00, 0x01}).empty());
  EXPECT_EQ(bench.takeEvents().size(), 1u);
  EXPECT_NE(seek.getSession(first), nullptr);
  EXPECT_FALSE(seek.getMethodTimerHandling().isSessionProcessingRunning(first));
  EXPECT_TRUE(after(10000).empty());
}

TEST_F(AutoProcessingTest, NothingWhileSwitchedOff) {
  // With the method's switch off and no other mode set, neither exchange produces a report.
  seek.setAutoProcessing(false);
  command(OPTYPE_STARTRESULT, {7});
  bench.takeEvents();
  open(kOther, 0x00, 0x02);
  EXPECT_TRUE(after(10000).empty());
}

// Every final answer of an exchange ends its Processing reports, an Error as
// a Result does: the application's own, and the framework's refusal of bad
// parameters. With holdSession, a session answered with ErrorAck stays but
// is no longer processing. A plain Start from another device afterwards
// hears nothing either.
TEST_F(AutoProcessingTest, AnErrorAnswerEndsProcessingReports) {
  // holdSession keeps the ErrorAck-answered session alive, so only its Processing has to stop.
  seek.setHoldSession(true);
  // Each exchange returns what was sent in answer.
  const struct {
    const char* name;
    // The lambdas capture this to reach the fixture's command, seek and bench.
    std::function<std::vector<SSent>()> exchange;
  } cases[] = {
      {"StartResult answered with Error",
       [this] {
         command(OPTYPE_STARTRESULT, {7});
         seek.setErrorCode(ERROR_PROCESSING);
         EXPECT_TRUE(seek.send(OPTYPE_ERROR));
         return bench.takeSent();
       }},
      {"StartResult refused", [this] { return command(OPTYPE_STARTRESULT, {99}); }},
      {"session answered with ErrorAck",
       [this] {
         const uint64_t handle = open(kRequester, 0x00, 0x01);
         seek.setErrorCode(handle, ERROR_PROCESSING);
         EXPECT_TRUE(seek.sendAck(handle, OPTYPE_ERRORACK));
         return bench.takeSent();
       }},
      {"session refused",
       [this] {
         return command(OPTYPE_STARTRESULTACK, {0x00, 0x02, 99});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each exchange must produce exactly one reply, and it must be Error or ErrorAck.
    const std::vector<SSent> answer = c.exchange();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer[0].opType == OPTYPE_ERROR || answer[0].opType == OPTYPE_ERRORACK);
    command(OPTYPE_START, {3}, kOther);
    // 10 s spans many 1000/500 ms intervals, so any surviving timer would show a report here.
    EXPECT_TRUE(after(10000).empty());
    bench.takeEvents();
  }
}

TEST_F(AutoProcessingTest, AFailedResultIsRepeatedAndAReturnedErrorReported) {
  // A failed transmission is repeated after 1000 ms, at most twice.
  seek.setTransmissionRetry(1000, 2);
  command(OPTYPE_STARTRESULT, {7});
  bench.takeEvents();
  ASSERT_TRUE(seek.found.setValueUINT8(9));
  ASSERT_TRUE(seek.send(OPTYPE_RESULT));
  bench.takeSent();
  // The Result comes back undelivered (busy): it goes out again later.
  EXPECT_TRUE(
      bench.command(kSeek, OPTYPE_RESULT, {9}, kRequester, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY)
          .empty());
  EXPECT_TRUE(bench.takeEvents().empty());
  const auto sent = after(1000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].opType, OPTYPE_RESULT);
  EXPECT_EQ(sent[0].target, kRequester);
  EXPECT_EQ(sent[0].payload, Bytes{9});

  // An Error of ours that came back is the application's to know, never
  // answered with another Error.
  EXPECT_TRUE(bench
                  .command(kSeek, OPTYPE_ERROR, {ERROR_BUSY}, kRequester,
                           DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER)
                  .empty());
  const auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_TRANSMISSION_CONTROL);
  EXPECT_EQ(events[1].reason, Reason::REASON_ERROR_INTERNAL);
  EXPECT_EQ(seek.getRecordedErrorCode(), ERROR_LOCAL_TRANSMISSION_FAILURE);
}

// The configuration's mode as the only difference to the built-in one.
class ModeConfig : public CZvMOSTPrjConfig {
 public:
  // Only the mode is overridden; the send-processing time-outs stay those of the base
  // configuration.
  explicit ModeConfig(eAutoProcessingMode mode) : mMode(mode) {}
  eAutoProcessingMode getAutoProcessingMode() const override { return mMode; }

 private:
  eAutoProcessingMode mMode;
};

TEST(MethodProcessingModeTest, TheMethodTheDeviceOrTheConfigurationSwitchesProcessingOn) {
  struct Case {
    const char* what;
    bool methodSwitch;
    eAutoProcessingMode deviceMode;
    eAutoProcessingMode configMode;
    bool reports;
  };
  // Reports come when the method's switch is on or when the device or configuration mode includes
  // sending. CHECK alone produces none.
  const Case cases[] = {
      {"all off", false, AUTO_PROCESSING_NONE, AUTO_PROCESSING_NONE, false},
      {"the method's switch", true, AUTO_PROCESSING_NONE, AUTO_PROCESSING_NONE, true},
      {"device sends", false, AUTO_PROCESSING_SEND, AUTO_PROCESSING_NONE, true},
      {"device only checks", false, AUTO_PROCESSING_CHECK, AUTO_PROCESSING_NONE, false},
      {"device sends and checks", false, AUTO_PROCESSING_SEND_AND_CHECK, AUTO_PROCESSING_NONE,
       true},
      {"configuration sends", false, AUTO_PROCESSING_NONE, AUTO_PROCESSING_SEND, true},
      {"configuration only checks", false, AUTO_PROCESSING_NONE, AUTO_PROCESSING_CHECK, false},
      {"configuration sends and checks", false, AUTO_PROCESSING_NONE,
       AUTO_PROCESSING_SEND_AND_CHECK, true},
  };
  // The intervals are read from a reference configuration, so the test follows whatever time-outs
  // the base class defines.
  const ModeConfig reference(AUTO_PROCESSING_NONE);
  const uint32_t first = reference.getSendProcessingTimeOut();
  const uint32_t repeat = reference.getSendProcessing2TimeOut();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ModeConfig config(c.configMode);
    // The installed configuration is a loop-local object. The inner scope destroys the clock,
    // bench and method first, and the pointer is cleared before config goes out of scope.
    ZvSystemConfig::setMOSTConfig(&config);
    {
      CZvVirtualClockScope clock;
      CPropertyBench bench;
      SeekMethod seek;
      bench.device->addFunction(&seek);
      seek.addObserver(&bench.observer);
      bench.device->setAutoProcessingMode(c.deviceMode);
      seek.setAutoProcessing(c.methodSwitch);
      // No intervals of its own: the configuration's send-processing
      // time-outs apply.
      bench.command(kSeek, OPTYPE_STARTRESULT, {7}, kRequester);
      bench.command(kSeek, OPTYPE_STARTRESULTACK, {0x00, 0x09, 7}, kOther);
      bench.takeEvents();
      // Nothing is sent one millisecond before the first time-out. At it, and again after the
      // repeat interval, both reports arrive: Processing to kRequester first, then ProcessingAck
      // with sender handle 0x0009 to kOther.
      ZvTestClock::advance(first - 1);
      EXPECT_TRUE(bench.takeSent().empty());
      for (uint32_t step : {1u, repeat}) {
        ZvTestClock::advance(step);
        const auto sent = bench.takeSent();
        if (!c.reports) {
          EXPECT_TRUE(sent.empty());
          continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].opType, OPTYPE_PROCESSING);
        EXPECT_EQ(sent[0].target, kRequester);
        EXPECT_EQ(sent[1].opType, OPTYPE_PROCESSINGACK);
        EXPECT_EQ(sent[1].target, kOther);
        EXPECT_EQ(sent[1].payload, (Bytes{0x00, 0x09}));
      }
    }
    ZvSystemConfig::setMOSTConfig(nullptr);
  }
}

// Acknowledged answers that come back undelivered go out again to the
// session's requester, up to the function's try maximum; after that the
// application hears of the failure.
TEST_F(AutoProcessingTest, FailedAcknowledgedAnswersAreRepeated) {
  // Processing is off so that only repeats are sent. A failed answer goes out again after 700 ms,
  // up to twice.
  constexpr uint32_t kRetryMs = 700;
  constexpr int32_t kTries = 2;
  seek.setAutoProcessing(false);
  seek.setTransmissionRetry(kRetryMs, kTries);
  struct Case {
    const char* what;
    uint8_t opType;
    Bytes payload;
  };
  const Case cases[] = {
      {"ResultAck", OPTYPE_RESULTACK, {0x12, 0x01, 8}},
      {"ErrorAck", OPTYPE_ERRORACK, {0x12, 0x02, ERROR_BUSY}},
      {"ProcessingAck", OPTYPE_PROCESSINGACK, {0x12, 0x03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sender handles 0x1201, 0x1202 and 0x1203 keep each case's session apart.
    const uint64_t handle = open(kOther, c.payload[0], c.payload[1]);
    if (c.opType == OPTYPE_RESULTACK) {
      ASSERT_TRUE(seek.lastSessionStation->setValueUINT8(c.payload[2]));
      ASSERT_TRUE(seek.sendAck(handle, OPTYPE_RESULTACK));
    } else if (c.opType == OPTYPE_ERRORACK) {
      seek.setErrorCode(handle, ERROR_BUSY);
      ASSERT_TRUE(seek.sendAck(handle, OPTYPE_ERRORACK));
    } else {
      seek.sendProcessingAck(handle);
    }
    auto sent = bench.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, c.payload);
    // Attempts 0 and 1 bounce and are each repeated after 700 ms without an event. The third
    // bounce, attempt 2, is not repeated; the application gets REASON_ERROR_TRANSMISSION_CONTROL
    // instead.
    for (int32_t attempt = 0; attempt <= kTries; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_TRUE(
          bench.command(kSeek, c.opType, c.payload, kOther, DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY)
              .empty());
      const auto events = bench.takeEvents();
      sent = after(kRetryMs);
      if (attempt == kTries) {
        EXPECT_TRUE(sent.empty());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_TRANSMISSION_CONTROL);
        break;
      }
      EXPECT_TRUE(events.empty());
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, c.opType);
      EXPECT_EQ(sent[0].target, kOther);
      EXPECT_EQ(sent[0].payload, c.payload);
    }
    // The return is not checked; the call makes sure no session of this case is left for the next
    // one.
    seek.deleteSession(handle);
  }
}

TEST_F(MethodTest, PayloadsOfAnyLengthAreCheckedNotTrusted) {
  struct Case {
    uint8_t op;
    size_t length;  // bytes after the sender handle of the acknowledged forms
    uint8_t answerOp;
    uint8_t code;
  };
  // Start takes exactly one byte, so 0, 2, 256 and 65535 bytes are refused. For StartResultAck,
  // 65533 bytes after the handle make a 65535-byte payload, and 253 make 255. Every refusal comes
  // without an event.
  const Case cases[] = {
      {OPTYPE_START, 0, OPTYPE_ERROR, ERROR_INVALID_LENGTH},
      {OPTYPE_START, 1, kNone, 0},
      {OPTYPE_START, 2, OPTYPE_ERROR, ERROR_INVALID_LENGTH},
      {OPTYPE_START, 256, OPTYPE_ERROR, ERROR_INVALID_LENGTH},
      {OPTYPE_START, 65535, OPTYPE_ERROR, ERROR_INVALID_LENGTH},
      {OPTYPE_STARTRESULTACK, 1, kNone, 0},
      {OPTYPE_STARTRESULTACK, 253, OPTYPE_ERRORACK, ERROR_INVALID_LENGTH},
      {OPTYPE_STARTRESULTACK, 65533, OPTYPE_ERRORACK, ERROR_INVALID_LENGTH},
      {OPTYPE_STARTACK, 4096, OPTYPE_ERRORACK, ERROR_INVALID_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.op} << " with " << c.length << " bytes");
    Bytes payload;
    // The acknowledged forms get the sender handle 0x0042 in front, and the expected ErrorAck
    // echoes it before the code.
    if (isAckCommand(c.op)) payload = {0x00, 0x42};
    payload.insert(payload.end(), c.length, 5);
    const auto sent = command(c.op, payload);
    const auto events = bench.takeEvents();
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(events.size(), 1u);
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, c.answerOp);
    Bytes expected;
    if (isAckCommand(c.op)) expected = {0x00, 0x42};
    expected.push_back(c.code);
    EXPECT_EQ(sent[0].payload, expected);
    EXPECT_TRUE(events.empty());
  }
  // An AbortAck with bytes its session does not take is refused for that
  // session, which stays.
  const uint64_t handle = open(kRequester, 0x00, 0x43);
  Bytes abort{0x00, 0x43};
  abort.insert(abort.end(), 300, 1);
  const auto sent = command(OPTYPE_ABORTACK, abort);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x43, ERROR_INVALID_LENGTH}));
  EXPECT_TRUE(bench.takeEvents().empty());
  EXPECT_NE(seek.getSession(handle), nullptr);
}

TEST_F(MethodTest, UnknownSessionHandlesChangeNothing) {
  const uint64_t known = open(kRequester, 0x00, 0x21);
  // 1 << 16 is one step of the counter field, so known + counterPart names counter 1 of the same
  // sender handle and requester. Only counter 0 is open. The second case keeps the low 32 bits and
  // puts kOther's routing in the upper 32 bits.
  const uint64_t counterPart = uint64_t{1} << 16;
  const struct {
    const char* what;
    uint64_t handle;
  } cases[] = {
      {"never opened", 0x0000000000000099ull},
      {"same sender handle, another requester",
       (known & 0xFFFFFFFFull) | (uint64_t{CPropertyBench::routing(kOther)} << 32)},
      {"same sender handle and requester, another counter", known + counterPart},
      {"the no-session marker", CZvFunctionMethod::kNoSession},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each session call on an unknown handle changes nothing. Of them, only the refused ResultAck
    // and setAckRoutingAddress report REASON_ERROR_INVALID_SESSION.
    seek.setErrorCode(c.handle, ERROR_BUSY);
    EXPECT_FALSE(seek.sendAck(c.handle, OPTYPE_ERRORACK));
    EXPECT_FALSE(seek.sendAck(c.handle, OPTYPE_RESULTACK));
    seek.sendProcessingAck(c.handle);
    seek.setAckRoutingAddress(c.handle, CPropertyBench::routing(kOther));
    seek.resetAckProtocols(c.handle);
    EXPECT_FALSE(seek.deleteSession(c.handle));
    EXPECT_TRUE(bench.takeSent().empty());
    const auto events = bench.takeEvents();
    ASSERT_EQ(events.size(), 2u);  // the refused ResultAck and routing address
    for (const auto& e : events) EXPECT_EQ(e.reason, Reason::REASON_ERROR_INVALID_SESSION);
    EXPECT_EQ(seek.getSessionCount(), 1u);
    // known's error flag staying clear shows that setErrorCode on a foreign handle did not reach
    // known.
    EXPECT_FALSE(seek.getSession(known)->sessionErrorSet);
  }
}

TEST_F(MethodTest, AUsedUpCounterWrapsAndAnOccupiedHandleOpensNoSession) {
  const uint32_t routing = CPropertyBench::routing(kRequester);
  // The created handle has counter 0xFFFF ORed into bits 16..31, and the session is registered
  // directly under it.
  const uint64_t last = seek.createSessionHandle(0x0007, routing, true) | (uint64_t{0xFFFF} << 16);
  ASSERT_TRUE(seek.addSession(last));
  // The counter space is used up: counting starts again at 0.
  EXPECT_EQ(CZvFunctionMethod::counterOf(open(kRequester, 0x00, 0x07)), 0);
  // Now 0 is taken as well: the command opens nothing, the application
  // hears of it, the requester gets no answer.
  EXPECT_TRUE(command(OPTYPE_STARTRESULTACK, {0x00, 0x07, 5}).empty());
  const auto events = bench.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_SESSION_EXISTS);
  // With both counters taken, the StartResultAck only raises REASON_ERROR_SESSION_EXISTS. Two
  // sessions remain, and a duplicate addSession is refused.
  EXPECT_EQ(seek.getSessionCount(), 2u);
  EXPECT_FALSE(seek.addSession(last));
  // Whatever the refused addSession reported is drained.
  bench.takeEvents();
}

TEST(MethodTriggerTest, TakesNoParameters) {
  CPropertyBench bench;
  // A trigger takes no parameters. Start and StartResult accept only an empty payload, and
  // StartAck only the two sender-handle bytes.
  CZvFunctionMethodTrigger eject(kEject);
  bench.device->addFunction(&eject);
  eject.addObserver(&bench.observer);
  const struct {
    uint8_t op;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
    int event;
  } cases[] = {
      {OPTYPE_START, {}, kNone, {}, Reason::REASON_START},
      {OPTYPE_START, {1}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {OPTYPE_STARTRESULT, {}, kNone, {}, Reason::REASON_STARTRESULT},
      {OPTYPE_STARTRESULT, {0}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, -1},
      {OPTYPE_STARTACK, {0, 1, 2}, OPTYPE_ERRORACK, {0, 1, ERROR_INVALID_LENGTH}, -1},
      {OPTYPE_STARTACK, {0, 1}, kNone, {}, Reason::REASON_STARTACK},
  };
  // Only event-bearing rows overwrite handle, and the last of them is the StartAck, so handle ends
  // as its session.
  uint64_t handle = CZvFunctionMethod::kNoSession;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const auto sent = bench.command(kEject, c.op, c.payload);
    const auto events = bench.takeEvents();
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
    }
    ASSERT_EQ(events.size(), c.event < 0 ? 0u : 1u);
    if (c.event >= 0) {
      EXPECT_EQ(events[0].reason, static_cast<Reason>(c.event));
      handle = events[0].session;
    }
  }
  // The ResultAck carries only the sender handle 0x0001 and ends the session.
  ASSERT_TRUE(eject.sendAck(handle, OPTYPE_RESULTACK));
  const auto sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 1}));
  EXPECT_EQ(eject.getSessionCount(), 0u);
}

}  // namespace
