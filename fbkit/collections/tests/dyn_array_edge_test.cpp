// The FBlock side and the shadow at their edges: addressing, session
// completion, refused and malformed requests.
#include <gtest/gtest.h>

#include <string>

#include "fbkit/collections/tests/dyn_array_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace dyntest {
namespace {

constexpr uint8_t kStatus = ZvMOSTTypes::OPTYPE_STATUS;
constexpr uint8_t kError = ZvMOSTTypes::OPTYPE_ERROR;
constexpr uint8_t kErrorAck = ZvMOSTTypes::OPTYPE_ERRORACK;
constexpr uint8_t kResultAck = ZvMOSTTypes::OPTYPE_RESULTACK;
constexpr uint8_t kStartResultAck = ZvMOSTTypes::OPTYPE_STARTRESULTACK;
// Sender handle of every request; each ResultAck and ErrorAck below must echo it as its first two
// bytes.
constexpr uint16_t kHandle = 0x0A0B;
constexpr uint8_t kInvalidLength = ZvMOSTTypes::ERROR_INVALID_LENGTH;
constexpr uint8_t kParamWrong = ZvMOSTTypes::ERROR_PARAMETER_WRONG;
constexpr uint8_t kParamNotAvailable = ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE;

// High byte first: be16(0x0A0B) gives {0x0A, 0x0B}, which is the byte order of every 16-bit field
// below.
Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// Joins the parts in the given order, so a payload reads left to right as it goes on the wire.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One record on the wire: tag, code, rating.
Bytes rec(uint16_t tag, uint8_t rating, uint16_t code = 0) {
  // Five bytes per record (2 + 2 + 1): rec(10, 1) gives {0x00, 0x0A, 0x00, 0x00, 0x01}, with code
  // 0 unless given.
  return cat({be16(tag), be16(code), {rating}});
}
// The end line as a Status carries it, with zero code and rating; every complete Status of the
// array ends with it.
const Bytes kEndLine = rec(ZvDynArray::kTagEndLine, 0);

Bytes insRequest(uint16_t startTag, uint16_t quantity, const Bytes& records,
                 uint16_t fktID = kTrackListFktID) {
  // Layout: handle, FktID, start tag, quantity, records; the quantity is passed apart from the
  // records, so the two need not agree.
  return cat({be16(kHandle), be16(fktID), be16(startTag), be16(quantity), records});
}
Bytes delRequest(uint16_t tag, uint16_t quantity, uint16_t fktID = kTrackListFktID) {
  // Same head as an insert but without records: handle, FktID, tag to start from, quantity.
  return cat({be16(kHandle), be16(fktID), be16(tag), be16(quantity)});
}

// The only message of opType among msgs (asserted), as bytes.
Bytes only(const std::vector<DSYSMOSTTypes::MessageType>& msgs, uint8_t opType) {
  // Keeps the last match; the count check makes zero or several matches fail the test, and zero
  // returns empty bytes.
  Bytes found;
  int count = 0;
  for (const auto& m : msgs) {
    if (m.header.opType != opType) continue;
    found = bytesOf(m.data);
    ++count;
  }
  EXPECT_EQ(count, 1) << "messages of OPType " << int(opType);
  return found;
}

// Each test gets a fresh TrackWorld, whose constructor has already relayed the empty array to the
// shadow.
class DynArrayEdge : public ::testing::Test {
 protected:
  // Inserts the records through DynArrayIns, accepted, and publishes them.
  void insert(uint16_t startTag, const Bytes& records, uint16_t quantity = 1) {
    // Goes through w.command, so TrackApp accepts and sends both Status messages, and the relay
    // brings the shadow up to date.
    w.command(ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
              insRequest(startTag, quantity, records));
  }
  std::vector<uint16_t> tags() const { return w.list.getTags(); }
  std::vector<uint16_t> shadowTags() const { return w.shadow.getTags(); }

  TrackWorld w;
};

// Every tag list from getTags ends with this tag, so the expectations below end with E.
constexpr uint16_t E = ZvDynArray::kTagEndLine;

TEST_F(DynArrayEdge, EmptyArrayStatusIsTheEndLineAlone) {
  // Cleared so that only what this send produces is looked at.
  w.client.sent.clear();
  ASSERT_TRUE(w.list.send(kStatus));
  // The three zero bytes are tag 0 and PosY 0, addressing the whole array; with no records only
  // the end line follows.
  EXPECT_EQ(only(w.client.sent, kStatus), cat({{0, 0, 0}, kEndLine}));
  w.relay();
  EXPECT_EQ(shadowTags(), std::vector<uint16_t>{E});
}

TEST_F(DynArrayEdge, InsertsGoToTheFrontOrBehindTheirStartTag) {
  // Trace: {10}; then 20 and 21 go to the front in their given order, giving {20, 21, 10}; then 30
  // goes behind 20.
  insert(0, rec(10, 1));
  insert(0, cat({rec(20, 2), rec(21, 3)}), 2);
  EXPECT_EQ(tags(), (std::vector<uint16_t>{20, 21, 10, E}));
  insert(20, rec(30, 4));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{20, 30, 21, 10, E}));
  // A record whose tag exists replaces that line; the others keep their order.
  insert(10, cat({rec(21, 9), rec(40, 5)}), 2);
  // Tag 21 already had a line: it leaves its old place and lands behind start tag 10 with its new
  // data, and 40 follows it.
  EXPECT_EQ(tags(), (std::vector<uint16_t>{20, 30, 10, 21, 40, E}));
  // Position 3 of {20, 30, 10, 21, 40} is tag 21, now carrying rating 9.
  EXPECT_EQ(encode(*w.list.getRecord(3)), rec(21, 9));
  EXPECT_EQ(shadowTags(), tags());
}

TEST_F(DynArrayEdge, AnAcceptedInsertIsAnsweredThenPublished) {
  const auto answers = w.command(ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
                                 insRequest(0, 3, cat({rec(1, 1), rec(2, 2), rec(3, 3)})));
  // The ResultAck carries nothing but the handle.
  EXPECT_EQ(only(answers, kResultAck), be16(kHandle));
  // One Status carries the whole array: the whole-array address, all three records in order, then
  // the end line.
  EXPECT_EQ(only(answers, kStatus), cat({{0, 0, 0}, rec(1, 1), rec(2, 2), rec(3, 3), kEndLine}));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 2, 3, E}));
  EXPECT_EQ(shadowTags(), tags());
}

TEST_F(DynArrayEdge, ResultAckShowsOneRecordUntilTheNextStatus) {
  // With autoAnswer off the session stays open, so the test decides it itself.
  w.app.autoAnswer = false;
  // 3 * 5 is three records of five bytes; the shadow's DynArrayIns builds the request, and a
  // non-null result means it was taken.
  ASSERT_NE(w.logDev.ins.add(&w.shadow, kTrackListFktID, 0, 3,
                             CZvByteStream(cat({rec(1, 1), rec(2, 2), rec(3, 3)}).data(), 3 * 5)),
            nullptr);
  w.relay();
  // TrackApp records the event even when it does not answer, so the session ID can be read from
  // it.
  ASSERT_EQ(w.app.events.back().reason, CZvDeviceInfoData::REASON_DYNARRAY_INS);
  const uint64_t session = w.app.events.back().session;
  // The data can be inspected before the decision.
  EXPECT_EQ(w.list.getTag(session, 2), 3);
  EXPECT_EQ(w.list.getParamSession(session, 1, kRating)->getValueUINT8(), 2);
  ASSERT_TRUE(w.list.finishInsertSession(session, true));
  // A second completion waits until the first one's reply has gone.
  const uint64_t internal = w.list.createInsertSession(0);
  ASSERT_TRUE(w.list.addLineToInsert(internal, 50));
  // Refused because the first completion's reply has not gone out yet; the array stays {1, 2, 3}.
  EXPECT_FALSE(w.list.finishInsertSession(internal, true));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 2, 3, E}));
  // This send carries the first completion's ResultAck, not a Status of the array.
  ASSERT_TRUE(w.list.send(kStatus));  // the ResultAck
  w.relay();
  // After that reply alone the shadow holds only the first record and the end line; the full
  // content needs the next Status.
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{1, E}));
  // Now accepted, since the earlier reply has gone.
  ASSERT_TRUE(w.list.finishInsertSession(internal, true));
  ASSERT_TRUE(w.list.send(kStatus));
  w.relay();
  // Position 0 put tag 50 behind the line at position 0, between 1 and 2.
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{1, 50, 2, 3, E}));
}

TEST_F(DynArrayEdge, DeletesKeepTheEndLine) {
  insert(0, cat({rec(1, 1), rec(2, 2), rec(3, 3), rec(4, 4)}), 4);
  // The cases run in order on one array, each starting from the previous case's result.
  struct Case {
    const char* name;
    uint16_t tag;
    uint16_t quantity;
    std::vector<uint16_t> after;
  };
  // Trace: quantity 0 removes nothing; then tag 2 goes; then 3 and 4 go, since the quantity is
  // capped at what remains; then everything; a delete from the end line removes nothing but is
  // still acknowledged.
  const Case cases[] = {
      {"nothing", 2, 0, {1, 2, 3, 4, E}},
      {"one", 2, 1, {1, 3, 4, E}},
      {"more than there are", 3, 50, {1, E}},
      {"everything from tag 0", 0, ZvDynArray::kQuantityToEnd, {E}},
      {"from the end line", E, ZvDynArray::kQuantityToEnd, {E}},
  };
  for (const Case& c : cases) {
    const auto answers =
        w.command(ZvDynArray::kFktIDDynArrayDel, kStartResultAck, delRequest(c.tag, c.quantity));
    EXPECT_EQ(only(answers, kResultAck), be16(kHandle)) << c.name;
    EXPECT_EQ(tags(), c.after) << c.name;
    w.relay();
    EXPECT_EQ(shadowTags(), c.after) << c.name;
  }
}

TEST_F(DynArrayEdge, TwoInternalDeletesShareOneStatus) {
  insert(0, cat({rec(1, 1), rec(2, 2), rec(3, 3)}), 3);
  // Both sessions are made before either is finished, against {1, 2, 3}.
  const uint64_t first = w.list.createDeleteSession(0, 1);
  const uint64_t second = w.list.createDeleteSession(2, 1);
  ASSERT_TRUE(w.list.finishDeleteSession(first, true));
  ASSERT_TRUE(w.list.finishDeleteSession(second, true));
  w.client.sent.clear();
  ASSERT_TRUE(w.list.send(kStatus));
  // One Status after both completions shows both deletes: only tag 2 is left.
  EXPECT_EQ(only(w.client.sent, kStatus), cat({{0, 0, 0}, rec(2, 2), kEndLine}));
  w.relay();
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{2, E}));
  // That single Status settled both completions.
  EXPECT_FALSE(w.list.isCompletionPending());
}

// An internal completion waiting for its Status must not take a
// controller's completion along: the controller's reply would go out
// through the other method.
TEST_F(DynArrayEdge, AControllersCompletionWaitsForAPendingInternalOne) {
  insert(0, rec(1, 1));
  w.app.autoAnswer = false;
  // The delete's session stays open, because autoAnswer is off.
  w.command(ZvDynArray::kFktIDDynArrayDel, kStartResultAck, delRequest(1, 1));
  const uint64_t external = w.app.events.back().session;
  const uint64_t internal = w.list.createInsertSession(0);
  ASSERT_TRUE(w.list.addLineToInsert(internal, 7));
  // The internal insert is finished first and now waits for its Status.
  ASSERT_TRUE(w.list.finishInsertSession(internal, true));
  // Refused while the internal completion waits, so the two replies cannot travel together.
  EXPECT_FALSE(w.list.finishDeleteSession(external, true));
  w.client.sent.clear();
  ASSERT_TRUE(w.list.send(kStatus));
  // This send brought out only the array's Status and no DynArrayDel answer.
  EXPECT_EQ(w.client.sent.size(), 1u);
  EXPECT_EQ(w.client.sent[0].header.functionID, kTrackListFktID);
  // Accepted now that the internal completion's Status has gone.
  ASSERT_TRUE(w.list.finishDeleteSession(external, true));
  w.client.sent.clear();
  ASSERT_TRUE(w.list.send(kStatus));
  ASSERT_EQ(w.client.sent.size(), 1u);
  // The next send brings out the controller's reply on DynArrayDel as a ResultAck, not a Status of
  // the array.
  EXPECT_EQ(w.client.sent[0].header.functionID, ZvDynArray::kFktIDDynArrayDel);
  EXPECT_EQ(w.client.sent[0].header.opType, kResultAck);
}

TEST_F(DynArrayEdge, FreshTagsSkipZeroWhenTheyWrap) {
  // From 0xFFFE the next fresh tag wraps round to 1; zero is never handed out.
  w.list.setLastTag(0xFFFE);
  EXPECT_EQ(w.list.calculateTagValue(), 1);
  insert(0, rec(2, 2));
  // Tag 2 now belongs to a record, so 3 is handed out.
  EXPECT_EQ(w.list.calculateTagValue(), 3);
}

// With every record tag taken, no tag a line has may be handed out: an
// insert under it would silently replace that line's record.
TEST_F(DynArrayEdge, AFullArrayHandsOutNoTagAndKeepsEveryRecord) {
  for (uint32_t tag = 1; tag < ZvDynArray::kTagEndLine; ++tag) {
    // Both sides are filled directly, with no messages, so they hold the same tags without a
    // relay.
    ASSERT_TRUE(w.list.insertNewRecord(makeTrackRecord(static_cast<uint16_t>(tag)), -1));
    ASSERT_TRUE(w.shadow.insertNewRecord(makeTrackRecord(static_cast<uint16_t>(tag)), -1));
  }
  const uint16_t fullSize = w.list.getActualDynArraySize();
  // Not next to a value that is no record tag, which a search running past
  // every tag would stop at by chance.
  w.list.setLastTag(0x4000);
  w.shadow.setLastTag(0x4000);
  EXPECT_EQ(w.list.calculateTagValue(), ZvDynArray::kNoFreeTag);
  const uint64_t session = w.list.createInsertSession(0);
  // The no-free-tag value is refused as a line tag, so the insert session gets no line.
  EXPECT_FALSE(w.list.addLineToInsert(session, w.list.calculateTagValue()));
  // Finishing with false drops the session, and the array keeps its full size.
  EXPECT_TRUE(w.list.finishInsertSession(session, false));
  EXPECT_EQ(w.list.getActualDynArraySize(), fullSize);
  EXPECT_EQ(w.shadow.calculateTagValue(), ZvDynArray::kNoFreeTag);
  // The shadow hands out no tag either and refuses the line.
  EXPECT_FALSE(w.shadow.addTagLine(0, w.shadow.calculateTagValue()));

  // A tag is handed out again once its record is gone.
  const uint16_t freed = 0x1234;
  // getPos4Tag finds the line of the freed tag; the delete is finished without a message.
  const uint64_t del = w.list.createDeleteSession(w.list.getPos4Tag(freed), 1);
  ASSERT_TRUE(w.list.finishDeleteSessionInternalOnly(del, true));
  // -1 is what getPos4Tag gives for a tag without a line.
  EXPECT_EQ(w.list.getPos4Tag(freed), -1);
  // The freed tag is now the only free one, so it is the one handed out.
  EXPECT_EQ(w.list.calculateTagValue(), freed);
}

// Each row: a command, and the answer it must get (nothing when empty).
struct BadCommand {
  const char* name;
  uint16_t fktID;
  uint8_t opType;
  Bytes payload;
  uint8_t answerOpType;
  Bytes answer;
};

TEST_F(DynArrayEdge, BadCommandsGetTheirErrorsAndChangeNothing) {
  insert(0, cat({rec(1, 1), rec(2, 2)}), 2);
  // Kept so every case can check that the first record was not touched.
  const Bytes before = encode(*w.list.getRecord(0));
  const uint8_t kSet = ZvMOSTTypes::OPTYPE_SET, kGet = ZvMOSTTypes::OPTYPE_GET;
  // Deletes are sent as StartResultAck, like inserts.
  const uint8_t kDel = kStartResultAck;
  // In the property errors the info counts parameters from 1: 1 is the tag, 2 is PosY, 3 onward
  // the element data. A whole-array set adds kElements per record, so the second record's tag is
  // at 0x03 + kElements and its rating at 0x03 + kElements + 2.
  const BadCommand cases[] = {
      {"get unknown tag",
       kTrackListFktID,
       kGet,
       {0, 9, 0},
       kError,
       {kParamWrong, 0x01, 0x00, 0x09}},
      {"get posY at the record size",
       kTrackListFktID,
       kGet,
       {0, 1, kElements},
       kError,
       {kParamWrong, 0x02, kElements}},
      {"get too long", kTrackListFktID, kGet, {0, 1, 0, 0}, kError, {kInvalidLength}},
      {"set tag 0 posY 3", kTrackListFktID, kSet, {0, 0, 3, 1}, 0, {}},
      {"set posY beyond the record",
       kTrackListFktID,
       kSet,
       {0, 1, kElements + 1, 1},
       kError,
       {kParamWrong, 0x02}},
      {"set element of unknown tag",
       kTrackListFktID,
       kSet,
       {0, 9, 3, 1},
       kError,
       {kParamNotAvailable, 0x01, 0x00, 0x09}},
      {"set element out of range",
       kTrackListFktID,
       kSet,
       {0, 1, 3, 200},
       kError,
       {kParamWrong, 0x03, 200}},
      {"set element with extra bytes",
       kTrackListFktID,
       kSet,
       {0, 1, 3, 1, 1},
       kError,
       {kInvalidLength}},
      {"set record of unknown tag",
       kTrackListFktID,
       kSet,
       cat({{0, 1, 0}, rec(9, 1)}),
       kError,
       {kParamNotAvailable, 0x03, 0x00, 0x09}},
      {"set record cut short", kTrackListFktID, kSet, {0, 1, 0, 0, 1, 0}, kError, {kInvalidLength}},
      {"set array with unknown tag",
       kTrackListFktID,
       kSet,
       cat({{0, 0, 0}, rec(1, 1), rec(9, 1)}),
       kError,
       {kParamNotAvailable, 0x03 + kElements, 0x00, 0x09}},
      {"set array out of range",
       kTrackListFktID,
       kSet,
       cat({{0, 0, 0}, rec(1, 1), rec(2, 150)}),
       kError,
       {kParamWrong, 0x03 + kElements + 2, 150}},
      {"set without address", kTrackListFktID, kSet, {0, 1}, kError, {kInvalidLength}},
      {"increment unknown tag",
       kTrackListFktID,
       ZvMOSTTypes::OPTYPE_INCREMENT,
       {0, 9, 2, 1},
       kError,
       {kParamNotAvailable, 0x01, 0x00, 0x09}},
      {"decrement unknown tag",
       kTrackListFktID,
       ZvMOSTTypes::OPTYPE_DECREMENT,
       {0, 9, 2, 1},
       kError,
       {kParamNotAvailable, 0x01, 0x00, 0x09}},
      {"insert behind unknown tag", ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
       insRequest(9, 1, rec(5, 5)), kErrorAck,
       cat({be16(kHandle), {kParamWrong, 0x03, 0x00, 0x09}})},
      {"insert the end line's tag", ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
       insRequest(0, 1, rec(E, 5)), kErrorAck, cat({be16(kHandle), {kParamWrong, 0x05}})},
      {"insert tag 0", ZvDynArray::kFktIDDynArrayIns, kStartResultAck, insRequest(0, 1, rec(0, 5)),
       kErrorAck, cat({be16(kHandle), {kParamWrong, 0x05}})},
      {"insert out of range", ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
       insRequest(0, 1, rec(5, 150)), kErrorAck, cat({be16(kHandle), {kParamWrong, 0x05}})},
      {"insert cut short", ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
       insRequest(0, 1, {0, 5, 0}), kErrorAck, cat({be16(kHandle), {kParamWrong, 0x05}})},
      {"insert into no array", ZvDynArray::kFktIDDynArrayIns, kStartResultAck,
       insRequest(0, 1, rec(5, 5), 0x451), kErrorAck,
       cat({be16(kHandle), {kParamWrong, 0x02, 0x04, 0x51}})},
      {"insert without parameters", ZvDynArray::kFktIDDynArrayIns, kStartResultAck, be16(kHandle),
       kErrorAck, cat({be16(kHandle), {kInvalidLength}})},
      {"delete unknown tag", ZvDynArray::kFktIDDynArrayDel, kDel, delRequest(9, 1), kErrorAck,
       cat({be16(kHandle), {0x20}})},
      {"delete from no array", ZvDynArray::kFktIDDynArrayDel, kDel, delRequest(1, 1, 0x451),
       kErrorAck, cat({be16(kHandle), {kParamWrong, 0x02, 0x04, 0x51}})},
      {"delete with an FktID beyond 12 bits", ZvDynArray::kFktIDDynArrayDel, kDel,
       delRequest(1, 1, 0x1000), kErrorAck, cat({be16(kHandle), {kParamWrong, 0x01, 0x10, 0x00}})},
      {"delete as StartAck", ZvDynArray::kFktIDDynArrayDel, ZvMOSTTypes::OPTYPE_STARTACK,
       delRequest(1, 1), kErrorAck, cat({be16(kHandle), {0x04, ZvMOSTTypes::OPTYPE_STARTACK}})},
  };
  for (const BadCommand& c : cases) {
    // Each command goes through the relay, but only the FBlock's direct answers are checked.
    const auto answers = w.command(c.fktID, c.opType, c.payload);
    if (c.answerOpType == 0) {
      EXPECT_TRUE(answers.empty()) << c.name;
    } else {
      ASSERT_EQ(answers.size(), 1u) << c.name;
      EXPECT_EQ(answers[0].header.opType, c.answerOpType) << c.name;
      EXPECT_EQ(bytesOf(answers[0].data), c.answer) << c.name;
    }
    // No bad command may change the tags or the first record.
    EXPECT_EQ(tags(), (std::vector<uint16_t>{1, 2, E})) << c.name;
    EXPECT_EQ(encode(*w.list.getRecord(0)), before) << c.name;
  }
  // A refused request leaves no session behind on either method.
  EXPECT_EQ(w.device->ins.getSessionCount(), 0u);
  EXPECT_EQ(w.device->del.getSessionCount(), 0u);
}

// The automatic Status maps share: an array's recorded error of an unknown
// tag names the tag's position and the tag.
TEST_F(DynArrayEdge, InManualErrorModeAGetOfAnUnknownTagRecordsTheTagsPositionAndTag) {
  insert(0, rec(1, 1));
  // In manual mode the array records the error instead of sending it.
  w.list.setAutoError(false);
  // So the Get brings no answer at all.
  EXPECT_TRUE(w.command(kTrackListFktID, ZvMOSTTypes::OPTYPE_GET, {0, 9, 0}).empty());
  EXPECT_EQ(w.list.getRecordedErrorCode(), ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
  const CZvByteStream& info = w.list.getRecordedErrorInfo();
  // Position 0x01 and tag 9, high byte first.
  EXPECT_EQ(Bytes(info.getData(), info.getData() + info.getSize()), (Bytes{0x01, 0x00, 0x09}));
}

TEST_F(DynArrayEdge, AnUnknownTagDeleteLeavesTheReplyOfACompletionThatWaits) {
  insert(0, rec(1, 1));
  const uint64_t internal = w.list.createInsertSession(0);
  ASSERT_TRUE(w.list.addLineToInsert(internal, 50));
  // The internal insert now waits for its Status.
  ASSERT_TRUE(w.list.finishInsertSession(internal, true));
  // Before the internal insert's Status, a delete of a tag nobody has.
  const auto answers = w.command(ZvDynArray::kFktIDDynArrayDel, kStartResultAck, delRequest(9, 1));
  // The delete of an unknown tag is answered at once with an ErrorAck, even while another
  // completion waits.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].header.functionID, ZvDynArray::kFktIDDynArrayDel);
  EXPECT_EQ(answers[0].header.opType, kErrorAck);
  EXPECT_EQ(bytesOf(answers[0].data), cat({be16(kHandle), {0x20}}));
  w.client.sent.clear();
  ASSERT_TRUE(w.list.send(kStatus));
  // The waiting Status still goes out afterwards; tag 50 is a fresh record, so its rating is 0.
  EXPECT_EQ(only(w.client.sent, kStatus), cat({{0, 0, 0}, rec(1, 1), rec(50, 0), kEndLine}));
  w.relay();
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{1, 50, E}));
}

TEST_F(DynArrayEdge, TheTagElementMayBeRepeatedButNeverChanged) {
  insert(0, rec(5, 1));
  // Tag 5, PosY 1 (the tag element), value 9: an attempt to turn tag 5 into 9.
  const auto refused = w.command(kTrackListFktID, ZvMOSTTypes::OPTYPE_SET, {0, 5, 1, 0, 9});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].header.opType, kError);
  // The error names the first data position and the value that was offered.
  EXPECT_EQ(bytesOf(refused[0].data), Bytes({kParamWrong, ZvDynArray::kPositionFirstData, 0, 9}));
  EXPECT_EQ(tags(), (std::vector<uint16_t>{5, E}));
  // Repeated, it is accepted; the application answers with a Status of
  // that element (PosY 1), which the shadow takes.
  w.shadowEvents.events.clear();
  // The same set with the value 5, the tag the record already has.
  const auto repeated = w.command(kTrackListFktID, ZvMOSTTypes::OPTYPE_SET, {0, 5, 1, 0, 5});
  ASSERT_FALSE(repeated.empty());
  EXPECT_EQ(repeated[0].header.opType, kStatus);
  EXPECT_EQ(bytesOf(repeated[0].data), Bytes({0, 5, 1, 0, 5}));
  // The shadow took the resulting Status without an internal error.
  for (const auto& event : w.shadowEvents.events) {
    EXPECT_NE(event.reason, CZvLogDevInfoData::REASON_ERROR_INTERNAL);
  }
  EXPECT_EQ(tags(), (std::vector<uint16_t>{5, E}));
  EXPECT_EQ(shadowTags(), tags());
}

TEST_F(DynArrayEdge, TheShadowNamesTheFailingRecordFromOne) {
  insert(0, cat({rec(1, 1), rec(2, 2)}), 2);
  DSYSMOSTTypes::MessageType status;
  status.header.fblockID = kFBlockID;
  status.header.instID = kInstID;
  status.header.functionID = kTrackListFktID;
  status.header.opType = kStatus;
  // The second record's rating is kMaxRating + 1, outside 0..99.
  const Bytes payload = cat({{0, 0, 0}, rec(1, 1), rec(2, kMaxRating + 1), kEndLine});
  status.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  // Delivered as a report, so it reaches the shadow as if the FBlock had sent it.
  w.deliver(status);
  w.relay();
  EXPECT_EQ(w.shadow.getErrorCode(), kParamWrong);
  const CZvByteStream& info = w.shadow.getErrorInfo();
  EXPECT_EQ(Bytes(info.getData(), info.getData() + info.getSize()),
            Bytes{2});  // the second record, counted from 1
}

TEST_F(DynArrayEdge, DynArrayDelTracesUnderItsOwnClass) {
  CZvTraceCapture capture("framework_comm_most_CZvFunctionDynArrayDel*");
  // A single byte is too short for the two-byte sender handle.
  w.command(ZvDynArray::kFktIDDynArrayDel, kStartResultAck, {0x0A});
  EXPECT_TRUE(capture.contains("error reading senderhandle"));
}

// PosY counts elements from 1, so PosY kElements is the rating, index kRating; a Get with that
// PosY was refused in the table above.
TEST_F(DynArrayEdge, SetOfTheLastElementIsAcceptedWhereGetIsNot) {
  insert(0, rec(1, 1));
  const auto answers = w.command(kTrackListFktID, ZvMOSTTypes::OPTYPE_SET, {0, 1, kElements, 42});
  ASSERT_FALSE(answers.empty());
  for (const auto& m : answers) {  // to the requester and to the listener
    EXPECT_EQ(m.header.opType, kStatus);
    EXPECT_EQ(bytesOf(m.data), Bytes({0, 1, kElements, 42}));
  }
  EXPECT_EQ(w.shadow.getParam(1, kRating)->getValueUINT8(), 42);
}

TEST_F(DynArrayEdge, ShadowReplacesOnACompleteStatusAndMergesABlock) {
  insert(0, cat({rec(1, 1), rec(2, 2), rec(3, 3)}), 3);
  ASSERT_EQ(shadowTags(), (std::vector<uint16_t>{1, 2, 3, E}));
  auto status = [&](const Bytes& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = kFBlockID;
    msg.header.instID = kInstID;
    msg.header.functionID = kTrackListFktID;
    msg.header.opType = kStatus;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    w.deliver(msg);
    // Runs the loop so that the shadow has handled the report before the checks.
    CZvEventLoop::current().runUntilIdle();
  };
  // Without an end line the block is merged: tag 2 takes rating 7, and the unknown tag 5 is added
  // before the end line.
  status(cat({{0, 0, 0}, rec(2, 7), rec(5, 5)}));  // no end line: merged
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{1, 2, 3, 5, E}));
  EXPECT_EQ(w.shadow.getParam(2, kRating)->getValueUINT8(), 7);
  // With an end line the report is the whole array, and the shadow drops every line it does not
  // name.
  status(cat({{0, 0, 0}, rec(3, 3), kEndLine}));  // complete: replaced
  EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{3, E}));
  // Malformed reports change nothing.
  const Bytes bad[] = {{0},
                       cat({{0, 0, 0}, rec(4, 200), kEndLine}),
                       {0, 3, 0, 0, 3},
                       {0, 3, 4, 1},
                       {0, 3, 1, 0, 9},
                       cat({{0, 0, 0}, rec(0, 1), kEndLine})};
  for (const Bytes& payload : bad) {
    status(payload);
    EXPECT_EQ(shadowTags(), (std::vector<uint16_t>{3, E}));
  }
}

}  // namespace
}  // namespace dyntest
