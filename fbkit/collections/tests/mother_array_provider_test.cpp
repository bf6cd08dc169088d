// Mother array providers: window Status built from the data provider's
// cache (or fetched first), the cache's ageing, Set through a window, the
// data provider's answers to moves, searches, inserts and deletes, refused
// and stray answers, and the event's dispatch to the widest on... form.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fbkit/collections/tests/mother_array_provider_test_support.h"

namespace {

using namespace motherarraytest;
using namespace ZvMOSTTypes;

// The loop adds its window IDs from kFirstWindowFktID upward, and the tests look for the replies
// to their first create under this ID.
constexpr uint16_t kWindow = kFirstWindowFktID;
// A session, and with the next line a window ID, that no test creates, so any answer that names
// them matches nothing.
constexpr uint64_t kUnknownSession = 0x4242;
constexpr uint16_t kUnknownWindow = 0x0999;

// A two-byte field as be16 writes it. Tags, sizes, start positions and function IDs in the
// payloads below all have this width.
Bytes u16(uint16_t v) {
  Bytes b;
  be16(b, v);
  return b;
}
// Replies on the array window and DynArray methods begin with the sender handle, so expected
// method answers are built with this prefix.
Bytes handleThen(const Bytes& rest) { return cat(u16(kSenderHandle), rest); }
// The expected Status header is tag (2 bytes), posY (1), array size (2) and window start position
// (2). For example, statusHeader(0, 0, 6, 1) is seven bytes for a whole window over six records
// that starts at position 1.
Bytes statusHeader(uint16_t tag, uint8_t posY, uint16_t size, uint16_t start) {
  Bytes b = u16(tag);
  b.push_back(posY);
  return cat(cat(b, u16(size)), u16(start));
}
// Encodes a store record the way rec does, so expected Status bodies follow what the store holds
// now rather than fixed bytes.
Bytes stored(const SStored& s) { return rec(s.tag, s.value, s.name); }
// Store records [from, to) as a window shows them.
Bytes storedRange(const MemoryProvider& data, size_t from, size_t to) {
  Bytes out;
  // The range is clipped at the store size. Over six records, storedRange(data, 4, 6) yields
  // positions 4 and 5, and a larger 'to' never reads past the store.
  for (size_t i = from; i < to && i < data.store.size(); ++i) out = cat(out, stored(data.store[i]));
  return out;
}
// Keeps the order in which the FBlock sent, so a comparison checks both which replies came and
// their sequence.
std::vector<uint8_t> opTypesOf(const std::vector<SReport>& sent) {
  std::vector<uint8_t> out;
  for (const SReport& r : sent) out.push_back(r.opType);
  return out;
}
// Returns the first Status sent on the window's own function ID, or null when there was none.
// Reports on other function IDs are skipped.
const SReport* statusOf(const std::vector<SReport>& sent) {
  for (const SReport& r : sent) {
    if (r.fktID == kWindow && r.opType == OPTYPE_STATUS) return &r;
  }
  return nullptr;
}

TEST(ProviderWindowStatus, MissingRecordsAreFetchedFirstThenTheStatusGoes) {
  ProviderLoop loop(6);
  // With autoFetch off, readCompleteAW only counts its calls. The window from tag 2 with size 3
  // (positions 1..3) therefore stays unfilled, and the create can answer only with ResultAck.
  loop.data->autoFetch = false;
  auto created = loop.create(2, 3);
  EXPECT_EQ(opTypesOf(created), std::vector<uint8_t>{OPTYPE_RESULTACK});
  EXPECT_EQ(loop.data->completeReads, 1);
  // Caches positions 1 and 2 by hand, acting as an application that fetches later.
  for (uint16_t pos = 1; pos <= 2; ++pos) loop.data->cache(pos);
  // Still one record short.
  ASSERT_TRUE(loop.catalog.acceptAWCreate(kWindow));
  // acceptAWCreate finds position 3 still missing, so it sends nothing and asks for a complete
  // read again, which makes the count 2.
  EXPECT_TRUE(loop.settle().empty());
  EXPECT_EQ(loop.data->completeReads, 2);
  // Positions 1..3 are now all cached, so the next acceptAWCreate sends the Status at once without
  // another read.
  loop.data->cache(3);
  ASSERT_TRUE(loop.catalog.acceptAWCreate(kWindow));
  auto sent = loop.settle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kNodeA);
  // The Status carries size 6, start 1 (tag 2's position) and the records at positions 1, 2 and 3.
  EXPECT_EQ(sent[0].payload, cat(statusHeader(0, 0, 6, 1), storedRange(*loop.data, 1, 4)));
  EXPECT_EQ(loop.data->completeReads, 2);
}

TEST(ProviderWindowStatus, AWindowAtTheEndShowsTheRecordsThereAre) {
  ProviderLoop loop(6);
  const SReport* status = nullptr;
  // Tag 5 is at position 4 and the window asks for four records, but only positions 4 and 5 exist.
  // The Status keeps size 6 and start 4 and carries just those two records.
  auto sent = loop.create(5, 4);
  status = statusOf(sent);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->payload, cat(statusHeader(0, 0, 6, 4), storedRange(*loop.data, 4, 6)));
}

TEST(ProviderWindowStatus, RecordsAndElementsByTagAreAnsweredFromTheCache) {
  ProviderLoop loop(6);
  loop.catalog.setAutomatic(true);
  loop.create(2, 3);
  struct Case {
    uint16_t tag;
    uint8_t posY;
    Bytes data;
  };
  // Tags 2..4 are in the window and were cached by create. PosY 0 asks for the whole record and a
  // nonzero posY for one element. Tag 6 lies outside the window, so readRecord caches position 5
  // and answers through onAwGet.
  const Case cases[] = {
      {3, 0, rec(3, 30, "n3")},
      {3, 2, u16(30)},
      {6, 0, rec(6, 60, "n6")},  // not cached yet: fetched, then answered
  };
  for (const Case& c : cases) {
    // The trace value combines tag and posY; tag 3 with posY 2 shows as 50.
    SCOPED_TRACE(c.tag * 16 + c.posY);
    Bytes get = u16(c.tag);
    get.push_back(c.posY);
    auto sent = loop.command(kWindow, OPTYPE_GET, get);
    const SReport* status = statusOf(sent);
    ASSERT_NE(status, nullptr);
    // The Status start is the position of the asked record itself, as getPosForTag gives it, not
    // the window's start.
    const int32_t pos = loop.data->getPosForTag(c.tag);
    EXPECT_EQ(status->payload,
              cat(statusHeader(c.tag, c.posY, 6, static_cast<uint16_t>(pos)), c.data));
  }
}

TEST(ProviderCache, ARecordNoneOfTheLastTenStatusMessagesCarriedIsEvicted) {
  ProviderLoop loop(20);
  // Positions 0 and 1 belong to the window, so every Status carries them. Position 10 (tag 11) is
  // cached, but no Status carries it.
  loop.create(1, 2);  // caches positions 0 and 1
  loop.data->cache(10);
  // Each of nine updates sends a Status without position 10, so it survives. The tenth makes ten
  // Status messages in a row without it and evicts it.
  for (int i = 0; i < 9; ++i) {
    loop.catalog.updateArrayWindows();
    loop.settle();
  }
  EXPECT_NE(loop.data->getParam(10, 0), nullptr);
  loop.catalog.updateArrayWindows();
  loop.settle();
  EXPECT_EQ(loop.data->getParam(10, 0), nullptr);
  // Eviction also drops the tag-to-position mapping, so tag 11 is unknown again.
  EXPECT_EQ(loop.data->getPosForTag(11), -1);
  // The window's own records were in every Status.
  EXPECT_NE(loop.data->getParam(0, 0), nullptr);
  EXPECT_NE(loop.data->getParam(1, 0), nullptr);
}

TEST(ProviderWindowSet, SetsReachTheStoreThroughTheApplicationAndTheWindowFollows) {
  struct Case {
    const char* name;
    uint8_t opType;
    Bytes payload;
    CZvDeviceInfoData::Reason reason;
    int32_t posX;
    int32_t posY;
    std::vector<uint16_t> tags;
    std::vector<SStored> after;  // store records 0..2
  };
  // Payloads begin with a two-byte tag and a posY byte. Tag 0 with posY 0 addresses the whole
  // window, which is why the third case checks tags 1 and 2 and expects posX 0. In the other cases
  // posX is the position of the set tag.
  const Case cases[] = {
      {"one record",
       OPTYPE_SET,
       cat({0, 2, 0}, rec(2, 222, "x")),
       CZvDeviceInfoData::REASON_SET,
       1,
       -1,
       {2},
       {{1, 10, "n1"}, {2, 222, "x"}, {3, 30, "n3"}}},
      {"one element",
       OPTYPE_SETGET,
       cat({0, 3, 2}, u16(333)),
       CZvDeviceInfoData::REASON_SETGET,
       2,
       1,
       {3},
       {{1, 10, "n1"}, {2, 20, "n2"}, {3, 333, "n3"}}},
      {"the window",
       OPTYPE_SET,
       cat(cat(Bytes{0, 0, 0}, rec(1, 111, "a")), rec(2, 222, "b")),
       CZvDeviceInfoData::REASON_SET,
       0,
       -1,
       {1, 2},
       {{1, 111, "a"}, {2, 222, "b"}, {3, 30, "n3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderLoop loop(5);
    // The window starts at tag 1 with three records out of five, so it covers positions 0..2.
    loop.create(1, 3);
    // Drops the creation event so that only the Set's event is counted below.
    loop.takeEvents();
    // The Set gets no reply yet, because it waits for onCheckTags and for the application's part.
    EXPECT_TRUE(loop.command(kWindow, c.opType, c.payload).empty());
    EXPECT_EQ(loop.data->checkedTags, c.tags);
    auto events = loop.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, c.reason);
    EXPECT_EQ(events[0].functionID, kMotherFktID);
    EXPECT_EQ(events[0].routingAddress, routingOf(kNodeA));
    EXPECT_EQ(events[0].posX, c.posX);
    EXPECT_EQ(events[0].posY, c.posY);
    // The application takes the data over and reports it changed.
    loop.data->setElement = c.posY < 0 ? -1 : c.posY;
    const uint16_t tag = c.tags.front();
    // Marks element 1 of the first checked tag in the Set session as changed. The checks after
    // settle expect the store updated and the session cleaned up.
    loop.catalog.markChanged(loop.catalog.getParamSession(events[0].session, tag, 1), tag);
    ASSERT_TRUE(loop.catalog.send(OPTYPE_STATUS));
    auto sent = loop.settle();
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(loop.data->store[i].value, c.after[i].value) << i;
      EXPECT_EQ(loop.data->store[i].name, c.after[i].name) << i;
    }
    EXPECT_EQ(loop.catalog.sizeSetSessions(), 0u);
    const SReport* status = statusOf(sent);
    ASSERT_NE(status, nullptr);
    // After the Set, the Status shows the whole window again: positions 0..2 of the changed store.
    EXPECT_EQ(status->payload, cat(statusHeader(0, 0, 5, 0), storedRange(*loop.data, 0, 3)));
  }
}

// Each case: a window of three from tag 1 over five records, one command,
// and the refusal it brings (a refused Set also repeats the window's
// Status, so that the controller sees what is still there).
TEST(ProviderRefusals, RefusedRequestsGetTheErrorsOfTheirKind) {
  // A value one above the largest allowed, used for the out-of-range refusal.
  const Bytes tooLarge = cat({0, 2, 0}, rec(2, kMaxValue + 1, "x"));
  struct Case {
    const char* name;
    uint16_t fktID;
    uint8_t opType;
    Bytes payload;
    uint16_t replyFktID;
    uint8_t replyOpType;
    Bytes reply;
  };
  // Each refusal is an error code followed by its info bytes, and method refusals come as ErrorAck
  // after the sender handle. The unknown tag 9 is refused in onCheckTags through rejectSetSession.
  // The move is refused because MemoryProvider::onAwMove accepts only kMoveToTag and writes
  // kInfoWindowTag as info.
  const Case cases[] = {
      {"Set of a tag the data provider does not know",
       kWindow,
       OPTYPE_SET,
       cat({0, 9, 0}, rec(9, 1, "z")),
       kWindow,
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, 0x00, 0x00, 0x09}},
      {"window Set whose second record is not the window's second",
       kWindow,
       OPTYPE_SET,
       cat(cat(Bytes{0, 0, 0}, rec(1, 1, "a")), rec(3, 3, "c")),
       kWindow,
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, ZvDynArray::kPositionFirstData + kElements, 0x00, 0x03}},
      {"element past the record",
       kWindow,
       OPTYPE_SET,
       cat({0, 2, kElements + 1}, u16(1)),
       kWindow,
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, ZvArrayWindow::kInfoPosY}},
      {"Set cut inside the address",
       kWindow,
       OPTYPE_SET,
       {0x00, 0x02},
       kWindow,
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH}},
      {"value out of range", kWindow, OPTYPE_SET, tooLarge, kWindow, OPTYPE_ERROR,
       cat({ERROR_PARAMETER_WRONG, ZvDynArray::kPositionFirstData + 1}, u16(kMaxValue + 1))},
      {"search without a match", ZvArrayWindow::kFktIDSearch, OPTYPE_STARTRESULTACK,
       handleThen(cat(cat(u16(kWindow), {3}), nameBytes("zz"))), ZvArrayWindow::kFktIDSearch,
       OPTYPE_ERRORACK, handleThen({ERROR_PARAMETER_NOT_AVAILABLE})},
      {"move the data provider refuses", ZvArrayWindow::kFktIDMove, OPTYPE_STARTRESULTACK,
       handleThen(cat(cat(cat(u16(kWindow), {ZvArrayWindow::kMoveToFirst}), u16(0)), u16(0))),
       ZvArrayWindow::kFktIDMove, OPTYPE_ERRORACK,
       handleThen({ERROR_PARAMETER_WRONG, ZvArrayWindow::kInfoWindowTag})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderLoop loop(5);
    loop.create(1, 3);
    // The reply is looked up by function ID and OPType, since it need not be the first report
    // sent.
    auto sent = loop.command(c.fktID, c.opType, c.payload);
    auto reply = std::find_if(sent.begin(), sent.end(), [&](const SReport& r) {
      return r.fktID == c.replyFktID && r.opType == c.replyOpType;
    });
    ASSERT_NE(reply, sent.end());
    EXPECT_EQ(reply->payload, c.reply);
    // No refusal leaves a Set session behind, including a refusal made after onCheckTags was
    // reached.
    EXPECT_EQ(loop.catalog.sizeSetSessions(), 0u);
  }
}

TEST(ProviderMoves, AcceptedMovesAndSearchesAnswerAndShowTheNewStart) {
  struct Case {
    const char* name;
    uint16_t fktID;
    uint8_t opType;
    Bytes body;
    std::vector<uint8_t> replies;
  };
  // A move body is the window ID, the mode, a two-byte number and a two-byte tag. A search body is
  // the window ID, one byte and the name. Every case takes the window from tag 1 to tag 4, which
  // is at position 3.
  const Case cases[] = {
      {"move to a tag",
       ZvArrayWindow::kFktIDMove,
       OPTYPE_STARTRESULTACK,
       cat(cat(cat(u16(kWindow), {ZvArrayWindow::kMoveToTag}), u16(0)), u16(4)),
       {OPTYPE_RESULTACK, OPTYPE_STATUS}},
      {"move without result",
       ZvArrayWindow::kFktIDMove,
       OPTYPE_STARTACK,
       cat(cat(cat(u16(kWindow), {ZvArrayWindow::kMoveToTag}), u16(0)), u16(4)),
       {OPTYPE_STATUS}},
      {"search",
       ZvArrayWindow::kFktIDSearch,
       OPTYPE_STARTRESULTACK,
       cat(cat(u16(kWindow), {3}), nameBytes("n4")),
       {OPTYPE_RESULTACK, OPTYPE_STATUS}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderLoop loop(8);
    loop.create(1, 3);
    // StartResultAck brings a ResultAck before the Status, while StartAck brings only the Status.
    auto sent = loop.method(c.fktID, c.body, kNodeA, c.opType);
    EXPECT_EQ(opTypesOf(sent), c.replies);
    const SReport* status = statusOf(sent);
    ASSERT_NE(status, nullptr);
    // Size 8, start 3 and positions 3..5 show that the window now starts at the accepted tag.
    EXPECT_EQ(status->payload, cat(statusHeader(0, 0, 8, 3), storedRange(*loop.data, 3, 6)));
    EXPECT_EQ(loop.catalog.getSession(kWindow)->mStartingTag, 4);
  }
}

TEST(ProviderInsertDelete, CompletionsReachTheDataProviderAndItsAnswerTheController) {
  struct Case {
    const char* name;
    uint16_t method;
    Bytes body;
    bool accept;
    std::vector<uint8_t> replies;
    std::vector<uint16_t> tagsAfter;
  };
  // An insert body is the mother's function ID, the tag, a two-byte field and the new record.
  // onDynArrayInsert places records after the given tag, so tag 9 lands between 1 and 2. A delete
  // body is the mother's function ID, tag 2 and quantity 1.
  const Case cases[] = {
      {"insert accepted",
       ZvDynArray::kFktIDDynArrayIns,
       cat(cat(cat(u16(kMotherFktID), u16(1)), u16(1)), rec(9, 90, "n9")),
       true,
       {OPTYPE_RESULTACK, OPTYPE_STATUS},
       {1, 9, 2, 3}},
      {"insert refused",
       ZvDynArray::kFktIDDynArrayIns,
       cat(cat(cat(u16(kMotherFktID), u16(1)), u16(1)), rec(9, 90, "n9")),
       false,
       {OPTYPE_ERRORACK},
       {1, 2, 3}},
      {"delete accepted",
       ZvDynArray::kFktIDDynArrayDel,
       cat(cat(u16(kMotherFktID), u16(2)), u16(1)),
       true,
       {OPTYPE_RESULTACK, OPTYPE_STATUS},
       {1, 3}},
      {"delete refused",
       ZvDynArray::kFktIDDynArrayDel,
       cat(cat(u16(kMotherFktID), u16(2)), u16(1)),
       false,
       {OPTYPE_ERRORACK},
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderLoop loop(3);
    // The window of five is larger than the store of three, so each Status shows the whole store
    // from position 0.
    loop.create(1, 5);
    loop.takeEvents();
    // The method gets no answer at once; the application first gets one event carrying a session
    // to finish.
    EXPECT_TRUE(loop.method(c.method, c.body).empty());
    auto events = loop.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].functionID, kMotherFktID);
    const bool insert = c.method == ZvDynArray::kFktIDDynArrayIns;
    // The finish accepts or refuses. The data provider's change and the controller's answer appear
    // once the Status send has been settled.
    ASSERT_TRUE(insert ? loop.catalog.finishInsertSession(events[0].session, c.accept)
                       : loop.catalog.finishDeleteSession(events[0].session, c.accept));
    ASSERT_TRUE(loop.catalog.send(OPTYPE_STATUS));
    auto sent = loop.settle();
    EXPECT_EQ(opTypesOf(sent), c.replies);
    EXPECT_EQ(sent[0].fktID, c.method);
    // On a refusal the controller gets ERROR_FUNCTION_SPECIFIC after the handle, and the store
    // keeps all three records.
    if (!c.accept) {
      EXPECT_EQ(sent[0].payload, handleThen({ERROR_FUNCTION_SPECIFIC}));
    }
    std::vector<uint16_t> tags;
    for (const SStored& s : loop.data->store) tags.push_back(s.tag);
    EXPECT_EQ(tags, c.tagsAfter);
    // Only accepted cases send a Status. Its size follows the store after the change: 4 after the
    // insert and 2 after the delete.
    if (const SReport* status = statusOf(sent)) {
      EXPECT_EQ(status->payload, cat(statusHeader(0, 0, static_cast<uint16_t>(tags.size()), 0),
                                     storedRange(*loop.data, 0, tags.size())));
    }
    // A session ends once it is finished, whether it was accepted or refused.
    EXPECT_EQ(loop.catalog.insertSessionCount() + loop.catalog.deleteSessionCount(), 0u);
  }
}

TEST(ProviderInsertDelete, ADeleteWithoutResultIsAnsweredWithoutASession) {
  ProviderLoop loop(4);
  loop.create(1, 5);
  constexpr uint64_t kSession = 0x77;
  // Deletes two records from tag 2 out of four, with no result wanted, which leaves tags 1 and 4.
  ASSERT_TRUE(loop.catalog.dynArrayDel(kSession, 2, 2, false));
  ASSERT_TRUE(loop.catalog.finishDeleteSession(kSession, true));
  ASSERT_TRUE(loop.catalog.send(OPTYPE_STATUS));
  // The data provider is told no session and answers with none.
  auto sent = loop.settle();
  // No ResultAck comes because no result was asked for, but the Status still goes out.
  EXPECT_EQ(opTypesOf(sent), std::vector<uint8_t>{OPTYPE_STATUS});
  ASSERT_EQ(loop.data->store.size(), 2u);
  EXPECT_EQ(loop.data->store[1].tag, 4);
  EXPECT_EQ(loop.catalog.deleteSessionCount(), 0u);
}

TEST(ProviderInsertDelete, AFinishWaitsUntilTheCompletionBeforeItWasHandedOver) {
  ProviderLoop loop(4);
  loop.create(1, 5);
  constexpr uint64_t kFirst = 0x77;
  constexpr uint64_t kSecond = 0x78;
  // Two deletes are open. Finishing the first hands it to the data provider, which acts on the
  // next settle.
  ASSERT_TRUE(loop.catalog.dynArrayDel(kFirst, 2, 1, true));
  ASSERT_TRUE(loop.catalog.dynArrayDel(kSecond, 3, 1, true));
  ASSERT_TRUE(loop.catalog.finishDeleteSession(kFirst, true));
  // Neither an accept nor a refusal may take the pending slot, and the
  // refused session is not dropped.
  EXPECT_FALSE(loop.catalog.finishDeleteSession(kSecond, true));
  EXPECT_FALSE(loop.catalog.finishDeleteSession(kSecond, false));
  EXPECT_FALSE(loop.catalog.finishInsertSession(kSecond, true));
  EXPECT_EQ(loop.catalog.deleteSessionCount(), 2u);
  // Settling completes the first delete and frees the slot for the second.
  ASSERT_TRUE(loop.catalog.send(OPTYPE_STATUS));
  loop.settle();
  EXPECT_EQ(loop.catalog.deleteSessionCount(), 1u);
  // Once the slot is free, the refusal is taken and ends the second session.
  EXPECT_TRUE(loop.catalog.finishDeleteSession(kSecond, false));
  EXPECT_EQ(loop.catalog.deleteSessionCount(), 0u);
}

TEST(ProviderStrayAnswers, AnswersForUnknownOrEndedSessionsAreRefusedQuietly) {
  ProviderLoop loop(5);
  loop.create(1, 3);
  Catalog& m = loop.catalog;
  // Empty info for the reject calls, none of which reaches a session.
  const CZvByteStream info;
  // Each answer names a session or window the provider does not have. rejectAWSearch pairs the
  // real window with an unknown session, and the kNoSession delete accept comes with no
  // session-less delete pending.
  const std::pair<const char*, std::function<bool()>> answers[] = {
      {"acceptAWCreate", [&] { return m.acceptAWCreate(kUnknownWindow); }},
      {"acceptAWMove", [&] { return m.acceptAWMove(kUnknownSession, kUnknownWindow, 1); }},
      {"rejectAWMove", [&] { return m.rejectAWMove(kUnknownSession, ERROR_BUSY, info); }},
      {"acceptAWSearch", [&] { return m.acceptAWSearch(kUnknownSession, kUnknownWindow, 1); }},
      {"rejectAWSearch", [&] { return m.rejectAWSearch(kUnknownSession, kWindow); }},
      {"acceptDynArrayIns", [&] { return m.acceptDynArrayIns(kUnknownSession); }},
      {"rejectDynArrayIns", [&] { return m.rejectDynArrayIns(kUnknownSession, ERROR_BUSY, info); }},
      {"acceptDynArrayDel", [&] { return m.acceptDynArrayDel(kUnknownSession); }},
      {"acceptDynArrayDel without session",
       [&] { return m.acceptDynArrayDel(Catalog::kNoSession); }},
      {"rejectDynArrayDel", [&] { return m.rejectDynArrayDel(kUnknownSession, ERROR_BUSY, info); }},
      {"acceptTagsForSettingData",
       [&] {
         return m.acceptTagsForSettingData(kUnknownSession, {{1, 0}});
       }},
      {"rejectSetSession", [&] { return m.rejectSetSession(kUnknownSession, 1); }},
      {"finishInsertSession", [&] { return m.finishInsertSession(kUnknownSession, true); }},
      {"finishDeleteSession", [&] { return m.finishDeleteSession(kUnknownSession, true); }},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.first);
    EXPECT_FALSE(answer.second());
    // A refused answer also sends nothing to any controller.
    EXPECT_TRUE(loop.settle().empty());
  }
  EXPECT_EQ(m.getParamSession(kUnknownSession, 1, 1), nullptr);
  EXPECT_EQ(m.getTagForPos(0), Catalog::kNoTag);
  EXPECT_FALSE(m.send(OPTYPE_STATUS));  // nothing changed, nothing pending
}

TEST(ProviderStrayAnswers, ASetWhoseWindowWentMeanwhileEndsWithoutAReply) {
  const struct {
    const char* how;
    std::function<void(ProviderLoop&)> gone;
  } kCases[] = {
      {"destroyed",
       [](ProviderLoop& loop) { loop.method(ZvArrayWindow::kFktIDDestroy, u16(kWindow)); }},
      {"its controller left and another one got the window ID",
       [](ProviderLoop& loop) {
         loop.catalog.netOff(0, kNodeA, kNodeA);
         loop.create(1, 3, kNodeB);
         loop.settle();
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    ProviderLoop loop(5);
    // With answerTags off, onCheckTags only records the session, so the Set stays open while it
    // waits for the tag answer.
    loop.data->answerTags = false;
    loop.create(1, 3);
    loop.takeEvents();
    // Sets tag 2 to 222, which must never reach the store.
    loop.command(kWindow, OPTYPE_SET, cat({0, 2, 0}, rec(2, 222, "x")));
    ASSERT_EQ(loop.catalog.sizeSetSessions(), 1u);
    const uint64_t session = loop.data->lastCheckSession;
    // Either way of losing the window must drop its pending Set session.
    c.gone(loop);
    EXPECT_EQ(loop.catalog.sizeSetSessions(), 0u);
    // The late tag answer for that session is refused.
    EXPECT_FALSE(loop.catalog.acceptTagsForSettingData(session, {{2, 1}}));
    EXPECT_TRUE(loop.settle().empty());
    for (const auto& event : loop.takeEvents()) {
      EXPECT_NE(event.reason, CZvDeviceInfoData::REASON_SET);  // nobody's Set is carried out
    }
    // Tag 2 keeps its initial value of 10*2.
    EXPECT_EQ(loop.data->store[1].value, 20);
  }
}

TEST(ProviderOwnAccess, TheMothersOwnPropertyCommandsAreRefusedWithTheirOPType) {
  ProviderLoop loop(3);
  for (uint8_t opType :
       {OPTYPE_SET, OPTYPE_GET, OPTYPE_SETGET, OPTYPE_INCREMENT, OPTYPE_DECREMENT}) {
    SCOPED_TRACE(opType);
    // Each OPType on the mother's own function ID is refused with ERROR_OPTYPE_NOT_AVAILABLE, with
    // the OPType itself as info, whatever the payload holds.
    auto sent = loop.command(kMotherFktID, opType, {0, 0, 0, 0});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opType, OPTYPE_ERROR);
    EXPECT_EQ(sent[0].payload, (Bytes{ERROR_OPTYPE_NOT_AVAILABLE, opType}));
  }
}

TEST(ProviderWithoutData, WindowsWorkButNothingIsAskedOrStored) {
  // Passing withData as false creates no MemoryProvider, so nothing fills a cache, the array size
  // stays 0 and no Status follows the create.
  ProviderLoop loop(3, 2, false);
  EXPECT_EQ(opTypesOf(loop.create(1, 3)), std::vector<uint8_t>{OPTYPE_RESULTACK});
  EXPECT_EQ(loop.catalog.getActualDynArraySize(), 0);
  // With no data provider to check tags, the Set is dropped without a reply and opens no session.
  EXPECT_TRUE(loop.command(kWindow, OPTYPE_SET, cat({0, 2, 0}, rec(2, 222, "x"))).empty());
  EXPECT_EQ(loop.catalog.sizeSetSessions(), 0u);
}

TEST(ProviderWindows, CreationAndDestructionAreAnnouncedOnceToTheApplication) {
  // Runs once with creation answered at once, and once with it held until confirmAWCreation.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed creation" : "immediate creation");
    ProviderLoop loop(3);
    loop.catalog.setConfirmCreation(confirm);
    auto sent = loop.create(2, 2);
    auto events = loop.takeEvents();
    // In either mode there is exactly one creation event, carrying the window ID as session plus
    // the requested tag and quantity.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, CZvDeviceInfoData::REASON_CREATE_ARRAYWINDOW);
    EXPECT_EQ(events[0].session, kWindow);
    EXPECT_EQ(events[0].tag, 2);
    EXPECT_EQ(events[0].quantity, 2);
    if (confirm) {
      EXPECT_TRUE(sent.empty());
      // Confirming releases the held ResultAck and Status but raises no second event.
      ASSERT_TRUE(loop.catalog.confirmAWCreation(kWindow));
      sent = loop.settle();
      EXPECT_TRUE(loop.takeEvents().empty());
    }
    EXPECT_EQ(opTypesOf(sent), (std::vector<uint8_t>{OPTYPE_RESULTACK, OPTYPE_STATUS}));
    loop.method(ZvArrayWindow::kFktIDDestroy, u16(kWindow));
    events = loop.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, CZvDeviceInfoData::REASON_DESTROY_ARRAYWINDOW);
    EXPECT_EQ(events[0].session, kWindow);
  }
}

// A data provider that overrides only the narrow forms still gets every
// question, truncated; one that overrides the wide form gets it whole.
class NarrowProvider : public CZvMotherArrayDataProvider {
 public:
  explicit NarrowProvider(Catalog* mother) : CZvMotherArrayDataProvider(mother) {}
  // The narrow move form gets the window size and the number as uint8_t, and it stores both so the
  // test can see what arrived.
  void onAwMove(uint16_t, uint64_t, uint16_t, uint8_t windowSize, uint16_t, uint8_t number,
                uint32_t) override {
    moved = {windowSize, number};
  }
  // Records the window size of the complete read, passed as uint8_t in this form.
  void readCompleteAW(uint16_t, uint16_t, uint8_t windowSize) override { readSize = windowSize; }
  // The other narrow forms do nothing; this provider only observes moves and complete reads.
  void onAwSetData(uint16_t, uint64_t) override {}
  void onAwSetGetData(uint16_t, uint64_t) override {}
  void onDynArrayDelete(uint64_t, uint16_t, uint8_t) override {}
  void onDynArrayInsert(uint64_t, uint16_t, uint8_t) override {}
  void readRecord(uint16_t, uint16_t, uint8_t) override {}
  std::pair<uint16_t, uint16_t> moved{0, 0};
  uint16_t readSize = 0;
};

TEST(ProviderDispatch, NarrowFormsGetTheQuestionsTruncatedAndTheWideFormWhole) {
  // There is no MemoryProvider, so the narrow provider is the only data provider.
  ProviderLoop loop(3, 2, false);
  NarrowProvider narrow(&loop.catalog);
  // A window of 200 still fits in a uint8_t, so readSize arrives uncut.
  loop.create(1, 200);
  EXPECT_EQ(narrow.readSize, 200);
  // The number is above 0xFF. The narrow form gets only its low byte (0x02), while the wide form
  // gets all of 0x0102.
  constexpr uint16_t kNumber = 0x0102;
  loop.method(ZvArrayWindow::kFktIDMove,
              cat(cat(cat(u16(kWindow), {ZvArrayWindow::kMoveForward}), u16(kNumber)), u16(0)));
  EXPECT_EQ(narrow.moved, (std::pair<uint16_t, uint16_t>{200, kNumber & 0xFF}));
  // Removes the narrow provider so that the wide MemoryProvider below answers the second move
  // alone.
  loop.catalog.unregisterDataProvider(&narrow);

  MemoryProvider wide(&loop.catalog, 3);
  loop.method(ZvArrayWindow::kFktIDMove,
              cat(cat(cat(u16(kWindow), {ZvArrayWindow::kMoveForward}), u16(kNumber)), u16(0)));
  // MemoryProvider records the number before it refuses the kMoveForward mode.
  ASSERT_EQ(wide.moves.size(), 1u);
  EXPECT_EQ(wide.moves[0], kNumber);
}

}  // namespace
