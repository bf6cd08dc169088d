// Controller-side record, array and array-of-record properties: commands
// for a part, Status reports of a part, of the whole value and of a
// column, the actual size they set, typed access by index, and reports of
// every length.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "fbkit/params/para_string.h"

namespace {

using R = CZvLogDevInfoData;
using namespace ZvMOSTTypes;
// kAll marks a whole dimension in positions; kAllCommands makes every command and Status
// available.
constexpr uint16_t kRemote = 0x0200;
constexpr uint16_t kFktID = 0x500;
constexpr int kAll = CZvLogFuncPropPositional::kAll;
constexpr uint16_t kMaxValue = 1000;
constexpr uint32_t kAllCommands = CZvLogFuncProperty::kSetMask | CZvLogFuncProperty::kGetMask |
                                  CZvLogFuncProperty::kSetGetMask |
                                  CZvLogFuncProperty::kIncrementMask |
                                  CZvLogFuncProperty::kDecrementMask | CZvLogFuncBase::kStatusMask;

// count 16-bit numbers from 0 to 1000, each holding value.
struct Numbers {
  // Each number allows 0 to 1000 and starts at value; status lists start at 0 and set lists at 7,
  // so every Set payload below shows 7s.
  Numbers(uint32_t count, uint16_t value) {
    for (uint32_t i = 0; i < count; ++i) {
      values.push_back(std::make_unique<CZvParaNumber>(uint16_t{0}, uint16_t{0}, kMaxValue));
      values.back()->setValueUINT16(value);
    }
  }
  // Adds the numbers by address; the Numbers object stays the owner and must outlive the list.
  void addTo(CZvParameterContainer& list) {
    for (auto& v : values) list.addParameter(v.get());
  }
  uint16_t received(uint32_t i) const { return values[i]->getValueUINT16(); }
  std::vector<std::unique_ptr<CZvParaNumber>> values;
};

class Array : public CZvLogFuncPropArray {
 public:
  // Five numbers back the five positions, matching the maximum array size.
  static constexpr int32_t kSize = 5;
  Array() : CZvLogFuncPropArray(CZvLogFuncBaseConfig()), status(kSize, 0), set(kSize, 7) {
    setFunctionID(kFktID);
    setAvailableOPTypes(kAllCommands);
    setMaxArraySize(kSize);
    status.addTo(mStatusParams);
    set.addTo(mSetParams);
  }
  Numbers status;
  Numbers set;
};

// Four records of two elements; fill() records what it was asked for.
class Table : public CZvLogFuncPropArrayOfRecord {
 public:
  Table()
      : CZvLogFuncPropArrayOfRecord(CZvLogFuncBaseConfig()), status(8, 0), set(8, 7), step(1, 1) {
    setFunctionID(kFktID);
    // Increment and Decrement are left out of the available OPTypes; ArrayOfRecordCommands shows
    // an Increment is still sent.
    setAvailableOPTypes(kAllCommands & ~(kIncrementMask | kDecrementMask));
    setMaxRecords(4);
    setElementsPerRecord(2);
    status.addTo(mStatusParams);
    set.addTo(mSetParams);
    step.addTo(mIncParams);
  }
  // fill is const, so the log it appends to is mutable.
  void fill(uint8_t record) const override { filled.push_back(record); }
  Numbers status;
  Numbers set;
  Numbers step;
  mutable std::vector<uint8_t> filled;
};

class Record : public CZvLogFuncPropRecord {
 public:
  // One record of three elements, with only a Status list.
  Record() : CZvLogFuncPropRecord(CZvLogFuncBaseConfig()), status(3, 0) {
    setFunctionID(kFktID);
    setAvailableOPTypes(kAllCommands);
    setElementsPerRecord(3);
    status.addTo(mStatusParams);
  }
  Numbers status;
};

class PositionalTest : public ::testing::Test {
 protected:
  PositionalTest() : adapter(&client), observer(adapter), dev(0x22, 0x01, nullptr, &client) {
    // Client id 5 and node 0x0100 for this fixture's client.
    client.responseMOSTClient(5, 0x0100);
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    client.informationConnect({{kRemote, 0x2201}});
  }
  void enter(CZvLogFuncBase& f) {
    dev.addFunction(&f);
    f.addObserver(&observer);
  }
  // One Status; the event it raised (reason -1 when none).
  CZvLogDevInfoData status(CZvLogFuncBase& f, const Bytes& payload) {
    // The error and the events are cleared first, so what status() returns and what getErrorCode()
    // reads afterwards belong to this report only.
    f.clearErrorSet();
    observer.events.clear();
    CZvMOSTMessageData m = makeReport(kRemote, 0x22, 0x01, kFktID, OPTYPE_STATUS, payload);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
    EXPECT_LE(observer.events.size(), 1u);
    if (observer.events.empty()) {
      CZvLogDevInfoData none;
      // Every bit set, a value none of the real reasons share, so a test can tell that no event
      // was raised.
      none.reason = static_cast<uint32_t>(-1);
      return none;
    }
    return observer.events[0];
  }
  Bytes errorInfo(const CZvLogFuncBase& f) const {
    const CZvByteStream& s = f.getErrorInfo();
    return Bytes(s.getData(), s.getData() + s.getSize());
  }
  // What a send put on the wire (empty when nothing).
  Bytes sent() {
    // Returns the last payload sent and empties the log, so consecutive calls never see an old
    // send.
    if (client.sent.empty()) return {};
    Bytes out = payloadOf(client.sent.back());
    client.sent.clear();
    return out;
  }

  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer observer;
  CZvLogDevBase dev;
};

// Payload positions are 1-based with 0 meaning all, while event positions are 0-based with kAll
// meaning all: payload position 2 arrives as posX 1.
struct StatusCase {
  const char* what;
  Bytes payload;
  uint32_t reason;
  int posX;
  int posY;
  uint8_t code;  // of REASON_ERROR_INTERNAL
  Bytes info;
};

// Positions are compared only for Status events; code and info only for the rest.
void expectEvent(const CZvLogDevInfoData& e, const StatusCase& c, const Bytes& info, uint8_t code) {
  EXPECT_EQ(e.reason, c.reason);
  if (c.reason == R::REASON_STATUS) {
    EXPECT_EQ(e.posX, c.posX);
    EXPECT_EQ(e.posY, c.posY);
  } else {
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(info, c.info);
  }
}

TEST_F(PositionalTest, ArrayStatusReports) {
  Array array;
  enter(array);
  // Payload: the X and Y position bytes, then big-endian 16-bit values. 0x04, 0x00 is 1024, above
  // the maximum of 1000. A position beyond the array is rejected as function specific, with the
  // whole payload as info.
  const StatusCase cases[] = {
      {"whole array of five",
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5},
       R::REASON_STATUS,
       kAll,
       kAll,
       0,
       {}},
      {"whole array of three", {0, 0, 0, 10, 0, 20, 0, 30}, R::REASON_STATUS, kAll, kAll, 0, {}},
      {"position 2", {2, 0, 0, 99}, R::REASON_STATUS, 1, kAll, 0, {}},
      {"whole array ending inside its second element",
       {0, 0, 0, 1, 0},
       R::REASON_STATUS,
       kAll,
       kAll,
       0,
       {}},
      {"whole array with a value out of range",
       {0, 0, 0, 1, 0x04, 0x00},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_PARAMETER_WRONG,
       {2}},
      {"position 6 of 5",
       {6, 0, 0, 1},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_FUNCTION_SPECIFIC,
       {6, 0, 0, 1}},
      {"position 3 out of range",
       {3, 0, 0x04, 0x00},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_PARAMETER_WRONG,
       {2}},
      {"one byte", {0}, R::REASON_ERROR_INTERNAL, 0, 0, ERROR_INVALID_LENGTH, {}},
  };
  // The actual size after each case. Only a whole array sets it, counting whole elements only: {0,
  // 0, 0, 1, 0} gives 1. A single position or a failed report leaves it as it was.
  const int32_t sizes[] = {5, 3, 3, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(cases[i].what);
    const CZvLogDevInfoData e = status(array, cases[i].payload);
    expectEvent(e, cases[i], errorInfo(array), array.getErrorCode());
    EXPECT_EQ(array.getActualArraySize(), sizes[i]);
  }
  // Positions beyond the last whole array keep their values (the element cut
  // short is not taken); position 2 took its own report.
  const uint16_t expected[] = {1, 99, 30, 4, 5};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(array.status.received(i), expected[i]) << i;
  // The size was set only by reports, never by setActualArraySize.
  EXPECT_FALSE(array.isSizeSetManually());
}

TEST_F(PositionalTest, ArrayCommands) {
  Array array;
  enter(array);
  client.sent.clear();
  EXPECT_TRUE(array.send(OPTYPE_GET));
  EXPECT_EQ(sent(), (Bytes{0, 0}));
  EXPECT_TRUE(array.send(OPTYPE_GET, 2));
  // Index 2 goes on the wire as position 3.
  EXPECT_EQ(sent(), (Bytes{3, 0}));
  // The whole array carries the actual size; one position its value.
  EXPECT_FALSE(array.setActualArraySize(6));
  // The actual size must stay within 0 to the maximum of 5.
  EXPECT_FALSE(array.setActualArraySize(-1));
  ASSERT_TRUE(array.setActualArraySize(2));
  EXPECT_TRUE(array.send(OPTYPE_SET));
  // The whole array sends only the actual size, two values.
  EXPECT_EQ(sent(), (Bytes{0, 0, 0, 7, 0, 7}));
  EXPECT_TRUE(array.send(OPTYPE_SET, 4));
  // A single position sends its value even beyond the actual size.
  EXPECT_EQ(sent(), (Bytes{5, 0, 0, 7}));
  // A position one byte cannot carry does not wrap around to the whole array.
  EXPECT_FALSE(array.send(OPTYPE_SET, 255));
  EXPECT_TRUE(sent().empty());

  EXPECT_TRUE(array.checkParamsForSend(array.getSetParams(), OPTYPE_SET, kAll));
  EXPECT_FALSE(
      array.checkParamsForSend(array.getSetParams(), OPTYPE_SET, 2));  // beyond the actual size
  // Set beyond the actual size fails, but Increment at index 4 does not.
  EXPECT_TRUE(array.checkParamsForSend(array.getSetParams(), OPTYPE_INCREMENT, 4));
}

TEST_F(PositionalTest, TypedAccessStopsAtTheDeclaredSize) {
  Array array;
  CZvParameterContainer& list = array.getStatusParams();
  // Index 4 is the last of five; index 5 is refused, and the getters return 0, the dummy string
  // and an empty stream.
  EXPECT_TRUE(array.setParamNumberUInt16(list, 4, 44));
  EXPECT_FALSE(array.setParamNumberUInt16(list, 5, 55));
  EXPECT_EQ(array.getParamNumberUInt16(list, 5), 0);
  EXPECT_EQ(array.getParamString(list, 5), CZvParaString::getDummy());
  EXPECT_EQ(array.getParamStream(list, 9).getSize(), 0u);

  Table table;
  CZvParameterContainer column;
  CZvParaNumber first(uint8_t{3});
  column.addParameter(&first);
  // Reading index 0 of a column asks fill for record 1, 1-based as on the wire.
  table.getParamNumberUInt8(column, 0);
  EXPECT_EQ(table.filled, (std::vector<uint8_t>{1}));
  // Index 4 would be a fifth record, so it yields 0 and fill is not called.
  EXPECT_EQ(table.getParamNumberUInt8(column, 4), 0);  // beyond four records
  EXPECT_EQ(table.filled.size(), 1u);
}

TEST_F(PositionalTest, ArrayOfRecordStatusReports) {
  Table table;
  enter(table);
  struct Case {
    StatusCase c;
    int actualRecords;
  };
  // Actual records come from whole-array reports, cut at whole records. A single record's Status
  // extends the count only when it directly follows the last record: record 3 leaves 0 as it is
  // but turns 2 into 3. A cut-short list, a damaged record or an element past the second leaves
  // the count unchanged.
  const Case cases[] = {
      {{"record 3 before records 1 and 2", {3, 0, 0, 5, 0, 6}, R::REASON_STATUS, 2, kAll, 0, {}},
       0},
      {{"exactly two records", {0, 0, 0, 1, 0, 2, 0, 3, 0, 4}, R::REASON_STATUS, kAll, kAll, 0, {}},
       2},
      {{"two and a half records",
        {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5},
        R::REASON_ERROR_INTERNAL,
        0,
        0,
        ERROR_INVALID_LENGTH,
        {}},
       2},
      {{"record 3 after records 1 and 2", {3, 0, 0, 5, 0, 6}, R::REASON_STATUS, 2, kAll, 0, {}}, 3},
      {{"a damaged record 4",
        {4, 0, 0, 5, 0x04, 0x00},
        R::REASON_ERROR_INTERNAL,
        0,
        0,
        ERROR_PARAMETER_WRONG,
        {7}},
       3},
      {{"record 1 keeps the size", {1, 0, 0, 8, 0, 9}, R::REASON_STATUS, 0, kAll, 0, {}}, 3},
      {{"record 2, element 2", {2, 2, 0, 11}, R::REASON_STATUS, 1, 1, 0, {}}, 3},
      {{"record 2, element 3 of 2",
        {2, 3, 0, 11},
        R::REASON_ERROR_INTERNAL,
        0,
        0,
        ERROR_PARAMETER_WRONG,
        {2}},
       3},
      {{"record 5 of 4",
        {5, 0, 0, 1, 0, 1},
        R::REASON_ERROR_INTERNAL,
        0,
        0,
        ERROR_FUNCTION_SPECIFIC,
        {5, 0, 0, 1, 0, 1}},
       3},
      {{"element 2 of every record, three there",
        {0, 2, 0, 21, 0, 22, 0, 23},
        R::REASON_STATUS,
        kAll,
        1,
        0,
        {}},
       3},
      {{"element 3 of every record",
        {0, 3, 0, 1},
        R::REASON_ERROR_INTERNAL,
        0,
        0,
        ERROR_FUNCTION_SPECIFIC,
        {0, 3, 0, 1}},
       3},
      {{"a column ending inside its second element",
        {0, 1, 0, 1, 0},
        R::REASON_STATUS,
        kAll,
        0,
        0,
        {}},
       3},
      {{"no records at all", {0, 0}, R::REASON_STATUS, kAll, kAll, 0, {}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c.what);
    const CZvLogDevInfoData e = status(table, c.c.payload);
    expectEvent(e, c.c, errorInfo(table), table.getErrorCode());
    EXPECT_EQ(table.getActualRecords(), c.actualRecords);
  }
  // Record 1 is 1 from the cut-short column and 21 from element 2 of every record. Records 2 and 3
  // keep 3 and 5 and took 22 and 23. Record 4 stays 0 because its damaged report was refused.
  const uint16_t expected[] = {1, 21, 3, 22, 5, 23, 0, 0};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(table.status.received(i), expected[i]) << i;

  // Trimming: a record's Status makes the array end there.
  table.setTrimOnRecordStatus(true);
  // Two position bytes plus three records of four bytes each: actual records become 3.
  status(table, {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
  EXPECT_EQ(table.getActualRecords(), 3);
  // With trimming, record 2's Status cuts the array down to 2.
  status(table, {2, 0, 0, 1, 0, 2});
  EXPECT_EQ(table.getActualRecords(), 2);
  // A list shorter than the declared records cannot take a whole array.
  table.setMaxRecords(5);
  // The list backs four records, so a whole array cannot take five declared records.
  EXPECT_EQ(status(table, {0, 0, 0, 1, 0, 2}).reason, R::REASON_ERROR_INTERNAL);
  EXPECT_EQ(table.getErrorCode(), ERROR_FUNCTION_SPECIFIC);
}

TEST_F(PositionalTest, ArrayOfRecordCommands) {
  Table table;
  enter(table);
  client.sent.clear();
  struct Case {
    const char* what;
    uint8_t op;
    int posX;
    int posY;
    bool ok;
    Bytes payload;
  };
  // A position beyond the actual list sends only the position bytes. Increment carries step's 1
  // for record 1, element 2. Position 300 fits in no byte, so nothing is sent.
  const Case cases[] = {
      {"all records: none yet", OPTYPE_SET, kAll, kAll, true, {0, 0}},
      {"record 2", OPTYPE_SET, 1, kAll, true, {2, 0, 0, 7, 0, 7}},
      {"record 2, element 1", OPTYPE_SET, 1, 0, true, {2, 1, 0, 7}},
      {"record 5, element 1: beyond the list", OPTYPE_SET, 4, 0, true, {5, 1}},
      {"Increment regardless of availableOPTypes", OPTYPE_INCREMENT, 0, 1, true, {1, 2, 0, 1}},
      {"Get", OPTYPE_GET, 2, 1, true, {3, 2}},
      {"a position no byte can carry", OPTYPE_GET, 300, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table.send(c.op, c.posX, c.posY), c.ok);
    EXPECT_EQ(sent(), c.payload);
  }
  // One initial record makes a whole Set carry one record even though no Status set the size.
  table.setInitialRecords(1);
  EXPECT_TRUE(table.send(OPTYPE_SET));
  EXPECT_EQ(sent(), (Bytes{0, 0, 0, 7, 0, 7}));
  ASSERT_TRUE(table.setActualArraySize(2));
  EXPECT_TRUE(table.send(OPTYPE_SET, kAll, 1));
  // A column of every record sends element 2 of each of the two records.
  EXPECT_EQ(sent(), (Bytes{0, 2, 0, 7, 0, 7}));
  // Five exceeds the four records, so the size stays 2.
  EXPECT_FALSE(table.setActualArraySize(5));
  EXPECT_EQ(table.getActualRecords(), 2);
}

TEST_F(PositionalTest, RecordReportsAndCommands) {
  Record record;
  enter(record);
  // A record's element positions travel in the first byte and arrive as posY, with posX kAll.
  const StatusCase cases[] = {
      {"whole record", {0, 0, 0, 1, 0, 2, 0, 3}, R::REASON_STATUS, kAll, kAll, 0, {}},
      {"element 2", {2, 0, 0, 9}, R::REASON_STATUS, kAll, 1, 0, {}},
      {"element 4 of 3",
       {4, 0, 0, 9},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_FUNCTION_SPECIFIC,
       {4, 0, 0, 9}},
      {"whole record cut short",
       {0, 0, 0, 1, 0, 2},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_INVALID_LENGTH,
       {}},
      {"element 3 out of range",
       {3, 0, 0x04, 0x00},
       R::REASON_ERROR_INTERNAL,
       0,
       0,
       ERROR_PARAMETER_WRONG,
       {2}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CZvLogDevInfoData e = status(record, c.payload);
    expectEvent(e, c, errorInfo(record), record.getErrorCode());
  }
  // Element 2 holds 9 from its own Status; element 3 still holds 3, since the 1024 was refused.
  EXPECT_EQ(record.status.received(1), 9);
  EXPECT_EQ(record.status.received(2), 3);

  client.sent.clear();
  record.status.values[1]->update(record.getSetParams());
  ASSERT_TRUE(record.status.values[2]->setValueUINT16(77, record.getSetParams()));
  EXPECT_TRUE(record.send(OPTYPE_SET, 1));
  // Element 2 goes out as position 2, carrying 77.
  EXPECT_EQ(sent(), (Bytes{2, 0, 0, 77}));
  EXPECT_TRUE(record.send(OPTYPE_SET, 5));  // no such element: only the position bytes
  EXPECT_EQ(sent(), (Bytes{6, 0}));
}

// Reports of every length from 0 to 30 (bytes counting up from position
// bytes 0 to 2) raise exactly one event each; ASan sees every read.
TEST_F(PositionalTest, EveryReportRaisesOneEvent) {
  // Each kind gets 3 × 3 × 31 = 279 reports. After the position bytes the values alternate 0 and
  // 1, so each whole pair reads as 1, within range.
  Array array;
  Table table;
  Record record;
  CZvLogFuncPropPositional* kinds[] = {&array, &table, &record};
  for (CZvLogFuncPropPositional* f : kinds) {
    enter(*f);
    for (uint8_t x = 0; x < 3; ++x) {
      for (uint8_t y = 0; y < 3; ++y) {
        for (uint8_t length = 0; length <= 30; ++length) {
          Bytes payload;
          for (uint8_t i = 0; i < length; ++i)
            payload.push_back(i == 0 ? x : i == 1 ? y : static_cast<uint8_t>(i & 1));
          SCOPED_TRACE(testing::Message() << "kind "
                                          << (f == &array   ? "array"
                                              : f == &table ? "table"
                                                            : "record")
                                          << " length " << int(length));
          EXPECT_NE(status(*f, payload).reason, static_cast<uint32_t>(-1));
        }
      }
    }
    // Each kind is taken off the device before the next one is added, so only one function with
    // kFktID receives the reports.
    dev.removeFunction(f);
  }
}

}  // namespace
