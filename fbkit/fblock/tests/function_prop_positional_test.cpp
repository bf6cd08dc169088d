// Record, array and array-of-record properties: commands addressed by
// position with good and bad payloads, the automatic Status of a part, the
// Status the application sends for a part, notifyOnChangeOnly per part,
// and payloads of every length.
#include <gtest/gtest.h>

#include <memory>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/fblock/function_prop_array.h"
#include "fbkit/fblock/function_prop_array_of_record.h"
#include "fbkit/fblock/function_prop_record.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_number.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

// These tests drive array, record and array-of-record function properties through a bench that
// feeds them commands and collects what they send and what events they raise. A command payload
// starts with one or two position bytes, followed by the element values. Each table of Case rows
// is run through check(), which compares the single answer or its absence and the single observer
// event or its absence. The fixtures join each property's Set, Status, Increment and Decrement
// parameter lists to locally owned parameters and register the property with the bench device
// before any command is fed.
constexpr uint16_t kArray = 0x500;
constexpr uint16_t kRecord = 0x501;
constexpr uint16_t kTable = 0x502;
constexpr uint16_t kRequester = 0x0101;
constexpr uint16_t kListener = 0x0102;
constexpr uint8_t kNone = 0xFF;  // "no answer" in the tables below
constexpr int kNoEvent = -100;   // "no event" in the tables below
// Events report positions as zero-based indexes, or kAll for "every position"; the payloads use
// one-based wire positions, so position 2 on the wire shows up as posX 1.
constexpr int kAll = CZvFunctionPropPositional::kAll;
// The upper bound of every Numbers element, so a value of 0x03E9 (1001) or 0x0400 (1024) in a
// payload must be refused as out of range.
constexpr uint16_t kMaxValue = 1000;

// One 16-bit number from 0 to 1000 per position.
struct Numbers {
  // Each element starts at 0 with bounds 0 to kMaxValue. The unique_ptrs keep the parameters at
  // fixed addresses, since containers hold raw pointers to them.
  explicit Numbers(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      values.push_back(std::make_unique<CZvParaNumber>(uint16_t{0}, uint16_t{0}, kMaxValue));
    }
  }
  // Adds the elements in index order, so element i of the container is values[i]. Adding the same
  // Numbers to several lists makes those lists share values.
  void addTo(CZvParameterContainer& list) {
    for (auto& v : values) list.addParameter(v.get());
  }
  CZvParaNumber& at(uint32_t i) { return *values[i]; }
  std::vector<std::unique_ptr<CZvParaNumber>> values;
};

// One row of a command table: the OPType and payload fed in, the expected answer OPType and bytes,
// and the expected event reason with its zero-based positions. posX and posY are only compared
// when reason is not kNoEvent.
struct Case {
  const char* what;
  uint8_t op;
  Bytes payload;
  uint8_t answerOp;  // kNone: nothing is sent
  Bytes answer;
  int reason;  // kNoEvent: no event
  int posX;
  int posY;
};

class PositionalTest : public ::testing::Test {
 protected:
  // Feeds one case and checks the answer and the event.
  void check(uint16_t fktID, const Case& c) {
    // Names the failing row in every assertion below, because the tables are run in loops.
    SCOPED_TRACE(c.what);
    // command() returns only what was sent in reply to this command, so every answer is expected
    // to target the requester.
    const std::vector<SSent> sent = bench.command(fktID, c.op, c.payload, kRequester);
    if (c.answerOp == kNone) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].target, kRequester);
      EXPECT_EQ(sent[0].opType, c.answerOp);
      EXPECT_EQ(sent[0].payload, c.answer);
    }
    // takeEvents() drains the queue, so every check starts with no events left over from the
    // previous case.
    const std::vector<CZvDeviceInfoData> events = bench.takeEvents();
    if (c.reason == kNoEvent) {
      EXPECT_TRUE(events.empty());
      return;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(static_cast<int>(events[0].reason), c.reason);
    EXPECT_EQ(events[0].posX, c.posX);
    EXPECT_EQ(events[0].posY, c.posY);
  }
  // Registers deviceID as a listener for fktID through the notification function. Both IDs are
  // split big-endian into high and low bytes. The returned messages are what the property sends to
  // the new listener.
  std::vector<SSent> subscribe(uint16_t fktID, uint16_t deviceID) {
    return bench.command(FKTID_NOTIFICATION, OPTYPE_SET,
                         {NOTIFICATION_SET_FUNCTIONS, static_cast<uint8_t>(deviceID >> 8),
                          static_cast<uint8_t>(deviceID), static_cast<uint8_t>(fktID >> 8),
                          static_cast<uint8_t>(fktID)});
  }

  // Owns the device, the observer and the send log that every fixture and test uses.
  CPropertyBench bench;
};

// ---- array --------------------------------------------------------------------------

class ArrayTest : public PositionalTest {
 protected:
  // Declared capacity. Positions beyond it are refused outright, whereas positions beyond the
  // actual size are treated as missing.
  static constexpr int32_t kDeclared = 10;
  // Set and Status get separate Numbers, so a Set does not change what a Get answers until
  // answerWholeSet() copies the values over. Increment and Decrement share one step parameter
  // ranging from 1 to 5.
  ArrayTest()
      : setValues(kDeclared),
        status(kDeclared),
        step(uint8_t{1}, uint8_t{1}, uint8_t{5}),
        array(kArray, kDeclared) {
    setValues.addTo(array.getSetParams());
    status.addTo(array.getStatusParams());
    array.getIncParams().addParameter(&step);
    array.getDecParams().addParameter(&step);
    bench.device->addFunction(&array);
    array.addObserver(&bench.observer);
  }
  // The application's answer to a whole Set: what it received becomes the Status.
  void answerWholeSet() {
    // Only the first getActualSize() elements are copied; elements past the size a Set gave the
    // array are left as they are.
    for (int32_t i = 0; i < array.getActualSize(); ++i) {
      ASSERT_TRUE(status.at(i).setValueUINT16(setValues.at(i).getValueUINT16()));
    }
    // Without this Status, automatic Gets have nothing to answer.
    ASSERT_TRUE(array.send(OPTYPE_STATUS));
  }

  Numbers setValues;
  Numbers status;
  CZvParaNumber step;
  CZvFunctionPropArray array;
};

// Every bad payload must leave the values and the size as they were. Only the accepted cases
// change them, as the checks after the loop confirm.
TEST_F(ArrayTest, CommandsByPosition) {
  // In the error answers, the number after ERROR_PARAMETER_WRONG counts the two position bytes as
  // parameters 1 and 2. For example, the second element of a whole array is parameter 2 + 2 = 4,
  // followed by its two bytes.
  const Case cases[] = {
      {"whole array of three",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3},
       kNone,
       {},
       Reason::REASON_SET,
       kAll,
       kAll},
      {"whole array ending inside its third element",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"whole array with a value out of range",
       OPTYPE_SET,
       {0, 0, 0, 1, 0x03, 0xE9},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 4, 0x03, 0xE9},
       kNoEvent,
       0,
       0},
      {"whole array longer than declared",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"position 2", OPTYPE_SET, {2, 0, 0, 7}, kNone, {}, Reason::REASON_SET, 1, kAll},
      {"position 2 out of range",
       OPTYPE_SET,
       {2, 0, 0x04, 0x00},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 3, 0x04, 0x00},
       kNoEvent,
       0,
       0},
      {"position 2 with a byte too many",
       OPTYPE_SET,
       {2, 0, 0, 7, 1},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"position 2 cut short",
       OPTYPE_SET,
       {2, 0, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"position beyond the declared size",
       OPTYPE_SET,
       {11, 0, 0, 7},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0},
       kNoEvent,
       0,
       0},
      {"only one position byte",
       OPTYPE_SET,
       {0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"SetGet not taken",
       OPTYPE_SETGET,
       {2, 0, 0, 7},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SETGET},
       kNoEvent,
       0,
       0},
      {"Increment of position 3",
       OPTYPE_INCREMENT,
       {3, 0, 2},
       kNone,
       {},
       Reason::REASON_INCREMENT,
       2,
       kAll},
      {"Decrement with a step out of range",
       OPTYPE_DECREMENT,
       {3, 0, 9},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 3, 9},
       kNoEvent,
       0,
       0},
      {"Decrement without step",
       OPTYPE_DECREMENT,
       {3},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"Get with three bytes",
       OPTYPE_GET,
       {1, 0, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"an empty whole array", OPTYPE_SET, {0, 0}, kNone, {}, Reason::REASON_SET, kAll, kAll},
  };
  // Removing SetGet makes the "SetGet not taken" case expect ERROR_OPTYPE_NOT_AVAILABLE with the
  // refused OPType echoed.
  array.setAvailableOPTypes(array.getAvailableOPTypes() & ~opTypeBit(OPTYPE_SETGET));
  // Run once alone so that the size and value it sets can be checked before the loop runs it again
  // with the rest.
  check(kArray, cases[0]);
  EXPECT_EQ(array.getActualSize(), 3);
  EXPECT_EQ(setValues.at(2).getValueUINT16(), 3);
  // The cases run in order and later ones depend on earlier ones. "position 2" writes 7 into index
  // 1, "Increment of position 3" leaves the step at 2, and the final empty Set brings the size to
  // 0.
  for (const Case& c : cases) {
    check(kArray, c);
  }
  EXPECT_EQ(setValues.at(1).getValueUINT16(), 7);
  EXPECT_EQ(step.getValueUINT8(), 2);
  EXPECT_EQ(array.getActualSize(), 0);
}

// Get errors differ by position. Beyond the actual size gives ERROR_PARAMETER_NOT_AVAILABLE, and
// beyond the declared size gives ERROR_PARAMETER_WRONG, both naming parameter 1 and its value.
TEST_F(ArrayTest, AutomaticGetAnswersThePartOrTheErrorOfAMissingPosition) {
  // Before any Status nothing can be answered.
  EXPECT_TRUE(bench.command(kArray, OPTYPE_GET, {1, 0}, kRequester).empty());
  // A whole Set of three elements fixes the actual size at 3, so position 5 counts as missing
  // below.
  bench.command(kArray, OPTYPE_SET, {0, 0, 0, 1, 0, 2, 0, 3}, kRequester);
  // Drops whatever events the Get and the Set raised, so the first check() starts with an empty
  // queue.
  bench.takeEvents();
  // The Status carries the three received values. With no listener subscribed, the test expects
  // exactly one message.
  answerWholeSet();
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 1, 0, 2, 0, 3}));

  const Case cases[] = {
      {"the whole array",
       OPTYPE_GET,
       {0, 0},
       OPTYPE_STATUS,
       {0, 0, 0, 1, 0, 2, 0, 3},
       kNoEvent,
       0,
       0},
      {"position 2, byte 1 passed through",
       OPTYPE_GET,
       {2, 9},
       OPTYPE_STATUS,
       {2, 9, 0, 2},
       kNoEvent,
       0,
       0},
      {"position 5, beyond the actual size",
       OPTYPE_GET,
       {5, 0},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, 1, 5},
       kNoEvent,
       0,
       0},
      {"position 11, beyond the declared size",
       OPTYPE_GET,
       {11, 0},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 1, 11},
       kNoEvent,
       0,
       0},
  };
  // In "position 2", byte 1 is echoed unchanged in the Status, and the value 2 is index 1 of the
  // copied Set values.
  for (const Case& c : cases) check(kArray, c);
  // A missing position is told even to a broadcast Get; a bad payload is not.
  sent = bench.command(kArray, OPTYPE_GET, {5, 0}, kRequester,
                       DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST);
  // A broadcast Get for a missing position still gets its error. The one-byte payload on the next
  // line gets no answer at all when broadcast.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{ERROR_PARAMETER_NOT_AVAILABLE, 1, 5}));
  EXPECT_TRUE(
      bench.command(kArray, OPTYPE_GET, {5}, kRequester, DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST)
          .empty());

  // The application answers Gets itself when the array is not automatic.
  array.setAutomatic(false);
  // Valid Gets now become REASON_GET events for the application instead of automatic Status
  // messages. A position beyond the actual size is still refused automatically.
  const Case manual[] = {
      {"manual position 2", OPTYPE_GET, {2, 0}, kNone, {}, Reason::REASON_GET, 1, kAll},
      {"manual whole array", OPTYPE_GET, {0, 0}, kNone, {}, Reason::REASON_GET, kAll, kAll},
      {"manual position 5",
       OPTYPE_GET,
       {5, 0},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, 1, 5},
       kNoEvent,
       0,
       0},
  };
  for (const Case& c : manual) check(kArray, c);
}

// Status is filled as i * 10, so each answered value shows which index was sent.
TEST_F(ArrayTest, TheApplicationsSizeAndPartStatus) {
  for (int32_t i = 0; i < kDeclared; ++i)
    status.at(i).setValueUINT16(static_cast<uint16_t>(i * 10));
  // Both -1 and one more than the capacity are rejected, and the check that follows confirms a
  // rejected size leaves it at 0.
  for (int32_t size : {-1, kDeclared + 1}) {
    EXPECT_FALSE(array.setActualArraySize(size)) << size;
  }
  EXPECT_EQ(array.getActualSize(), 0);
  ASSERT_TRUE(array.setActualArraySize(2));
  EXPECT_TRUE(array.isSizeSetManually());

  // Wire position 4 is inside the declared size, so it is accepted even though the actual size is
  // only 2. The command supplies the target of the part Status below.
  bench.command(kArray, OPTYPE_SET, {4, 0, 0, 7}, kRequester);
  bench.takeEvents();
  // Index 3 goes out as wire position 4 with status[3], which is 30.
  ASSERT_TRUE(array.send(OPTYPE_STATUS, 3));
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{4, 0, 0, 30}));
  // A position one byte cannot carry is refused, not sent for another one.
  array.setRoutingAddress(CPropertyBench::routing(kRequester));
  // Index 255 would need wire position 256. send() returns false and nothing goes out.
  EXPECT_FALSE(array.send(OPTYPE_STATUS, 255));
  EXPECT_TRUE(bench.takeSent().empty());
  ASSERT_TRUE(array.send(OPTYPE_STATUS));
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // A whole Status carries only the actual size of 2: elements 0 and 10.
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0, 0, 10}));
}

// With notifyOnChangeOnly, a part Status reaches a listener only if a value in that part differs
// from what that listener was last sent. Intermediate values set in between do not count.
TEST_F(ArrayTest, ListenersHearAPartOnlyWhenItDiffersFromWhatTheyWereTold) {
  for (int32_t i = 0; i < kDeclared; ++i) status.at(i).setValueUINT16(static_cast<uint16_t>(i));
  array.setActualArraySize(3);
  array.setNotifyOnChangeOnly(true);
  // Sent before anyone subscribes. The subscription below then tells the listener the current
  // three values.
  ASSERT_TRUE(array.send(OPTYPE_STATUS));
  std::vector<SSent> sent = subscribe(kArray, kListener);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0, 0, 1, 0, 2}));

  // Each step writes a value twice before sending, so a change that is undone before the Status is
  // expected to be silent.
  struct Step {
    const char* what;
    uint16_t first;   // set before the answer
    uint16_t second;  // set again before the answer
    int32_t pos;
    bool heard;
  };
  // The steps build on each other: the whole-array step sends index 2 at 9, which the previous
  // step already told.
  const Step steps[] = {
      {"position 2 unchanged", 1, 1, 1, false},
      {"position 2 changed", 5, 5, 1, true},
      {"position 2 changed and set back to what listeners know", 6, 5, 1, false},
      {"position 3 changed and set twice to its new value", 9, 9, 2, true},
      {"the whole array after its parts were told", 9, 9, kAll, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // For the whole-array step, index 2 is the element whose value is rewritten.
    const uint32_t index = s.pos == kAll ? 2 : static_cast<uint32_t>(s.pos);
    ASSERT_TRUE(status.at(index).setValueUINT16(s.first));
    ASSERT_TRUE(status.at(index).setValueUINT16(s.second));
    // The Status goes only to listeners, so a heard step produces exactly one message aimed at
    // kListener.
    ASSERT_TRUE(array.send(OPTYPE_STATUS, s.pos));
    sent = bench.takeSent();
    ASSERT_EQ(sent.size(), s.heard ? 1u : 0u);
    if (s.heard) {
      EXPECT_EQ(sent[0].target, kListener);
    }
  }
  // A smaller array is news even though no element changed.
  array.setActualArraySize(2);
  // The payload holds index 0 unchanged at 0 and index 1 at 5, which the "position 2 changed" step
  // left behind.
  ASSERT_TRUE(array.send(OPTYPE_STATUS));
  sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0, 0, 5}));
}

// ---- record -------------------------------------------------------------------------

class RecordTest : public PositionalTest {
 protected:
  // level ranges from 0 to 40 and balance from -10 to 10. The out-of-range cases use 11.
  RecordTest()
      : level(uint8_t{0}, uint8_t{0}, uint8_t{40}),
        balance(int16_t{0}, int16_t{-10}, int16_t{10}),
        loud(false),
        record(kRecord, 3) {
    // The same three parameters serve Set and Status, so an accepted Set also changes what an
    // automatic Get answers.
    for (CZvParameterBase* p :
         {static_cast<CZvParameterBase*>(&level), static_cast<CZvParameterBase*>(&balance),
          static_cast<CZvParameterBase*>(&loud)}) {
      record.getSetParams().addParameter(p);
      record.getStatusParams().addParameter(p);
    }
    bench.device->addFunction(&record);
    record.addObserver(&bench.observer);
  }
  CZvParaNumber level;
  CZvParaNumber balance;
  CZvParaBool loud;
  CZvFunctionPropRecord record;
};

// For a record, the element number is in the first byte but is reported as posY, with posX kAll.
// The record has no Increment list, so Increment is refused as unavailable.
TEST_F(RecordTest, CommandsByElement) {
  // 0xFF, 0xFE is balance -2 as a signed 16-bit value, and the trailing 1 sets loud.
  const Case cases[] = {
      {"whole record",
       OPTYPE_SET,
       {0, 0, 20, 0xFF, 0xFE, 1},
       kNone,
       {},
       Reason::REASON_SET,
       kAll,
       kAll},
      {"whole record missing its last element",
       OPTYPE_SET,
       {0, 0, 20, 0xFF, 0xFE},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"whole record with its second element out of range",
       OPTYPE_SET,
       {0, 0, 20, 0, 11, 1},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 4, 0, 11},
       kNoEvent,
       0,
       0},
      {"whole record with a byte too many",
       OPTYPE_SET,
       {0, 0, 20, 0, 1, 1, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"element 2", OPTYPE_SET, {2, 0, 0, 3}, kNone, {}, Reason::REASON_SET, kAll, 1},
      {"element 4 of 3",
       OPTYPE_SET,
       {4, 0, 1},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0},
       kNoEvent,
       0,
       0},
      {"Get with three bytes",
       OPTYPE_GET,
       {1, 0, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"Get before any Status",
       OPTYPE_GET,
       {1, 0},
       kNone,
       {},
       Reason::REASON_ERROR_AUTOSTATUS,
       kAll,
       kAll},
      {"Increment without step list",
       OPTYPE_INCREMENT,
       {1, 0, 1},
       OPTYPE_ERROR,
       {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_INCREMENT},
       kNoEvent,
       0,
       0},
  };
  for (const Case& c : cases) check(kRecord, c);
  // Only "element 2" and the first whole record are accepted. They leave balance at 3 and loud
  // true.
  EXPECT_EQ(balance.getValueINT16(), 3);
  EXPECT_TRUE(loud.getValueBool());
}

// Unlike the array, a record's element Get answers 0 in byte 1 instead of echoing it, and an
// element past the third is ERROR_PARAMETER_WRONG.
TEST_F(RecordTest, StatusOfAnElementAndAutomaticGets) {
  level.setValueUINT8(7);
  balance.setValueINT16(-2);
  loud.setValueBool(true);
  // An automatic Get needs a Status first; without one, the Get case in CommandsByElement only
  // raised REASON_ERROR_AUTOSTATUS.
  ASSERT_TRUE(record.send(OPTYPE_STATUS));
  const Case cases[] = {
      {"whole record", OPTYPE_GET, {0, 0}, OPTYPE_STATUS, {0, 0, 7, 0xFF, 0xFE, 1}, kNoEvent, 0, 0},
      {"element 2, byte 1 not echoed",
       OPTYPE_GET,
       {2, 7},
       OPTYPE_STATUS,
       {2, 0, 0xFF, 0xFE},
       kNoEvent,
       0,
       0},
      {"element 4 of 3",
       OPTYPE_GET,
       {4, 0},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 1, 4},
       kNoEvent,
       0,
       0},
  };
  for (const Case& c : cases) check(kRecord, c);
  record.setRoutingAddress(CPropertyBench::routing(kRequester));
  // Index 2 is the third element, loud, sent as element 3 with byte 1 at 0 and value 1.
  ASSERT_TRUE(record.send(OPTYPE_STATUS, 2));
  const std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{3, 0, 1}));
}

// ---- array of records -------------------------------------------------------------------

// Four rows of three columns; the first row is there from the start. fill()
// records the rows it was asked for.
class Table : public CZvFunctionPropArrayOfRecord {
 public:
  // The twelve Set and twelve Status parameters are laid out row by row, so row r and column c
  // (one-based) is index (r - 1) * 3 + (c - 1).
  static constexpr uint8_t kRows = 4;
  static constexpr uint8_t kColumns = 3;
  // The last constructor argument gives one initial row, which is what a Status covers before any
  // size is set.
  Table()
      : CZvFunctionPropArrayOfRecord(kTable, kRows, kColumns, 1),
        setValues(kRows * kColumns),
        status(kRows * kColumns) {
    setValues.addTo(getSetParams());
    status.addTo(getStatusParams());
  }
  // Overrides the base hook only to record which rows it was asked for. It fills nothing in.
  void fill(uint8_t row) override { filled.push_back(row); }
  Numbers setValues;
  Numbers status;
  std::vector<uint8_t> filled;
};

class ArrayOfRecordTest : public PositionalTest {
 protected:
  ArrayOfRecordTest() {
    bench.device->addFunction(&table);
    table.addObserver(&bench.observer);
  }
  Table table;
};

// Events report the row as posX and the column as posY, both zero-based. A column Set with a bad
// value gets no answer; instead it raises REASON_ERROR_INTERNAL and records the error.
TEST_F(ArrayOfRecordTest, CommandsByRowAndColumn) {
  // Two complete rows are six 16-bit values. Eight values leave a partial row and seven and a half
  // a partial element, so both are INVALID_LENGTH.
  const Case cases[] = {
      {"two complete records",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6},
       kNone,
       {},
       Reason::REASON_SET,
       kAll,
       kAll},
      {"two and a half records",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"two records and half an element",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"column 2 of three rows",
       OPTYPE_SET,
       {0, 2, 0, 9, 0, 9, 0, 9},
       kNone,
       {},
       Reason::REASON_SET,
       kAll,
       1},
      {"column 2 with a value out of range",
       OPTYPE_SET,
       {0, 2, 0, 9, 0x04, 0x00},
       kNone,
       {},
       Reason::REASON_ERROR_INTERNAL,
       kAll,
       kAll},
      {"row 3", OPTYPE_SET, {3, 0, 0, 1, 0, 2, 0, 3}, kNone, {}, Reason::REASON_SET, 2, kAll},
      {"row 3 missing an element",
       OPTYPE_SET,
       {3, 0, 0, 1, 0, 2},
       OPTYPE_ERROR,
       {ERROR_INVALID_LENGTH},
       kNoEvent,
       0,
       0},
      {"row 2, column 3", OPTYPE_SET, {2, 3, 0, 42}, kNone, {}, Reason::REASON_SET, 1, 2},
      {"row 1, column 4 of 3",
       OPTYPE_SET,
       {1, 4, 0, 42},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0},
       kNoEvent,
       0,
       0},
      {"row 5 of 4",
       OPTYPE_SET,
       {5, 1, 0, 42},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0},
       kNoEvent,
       0,
       0},
      {"Get with one byte", OPTYPE_GET, {1}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}, kNoEvent, 0, 0},
  };
  check(kTable, cases[0]);
  EXPECT_EQ(table.getActualRows(), 2);
  // The size came from a Set, not from setActualArraySize().
  EXPECT_FALSE(table.isSizeSetManually());
  for (const Case& c : cases) {
    check(kTable, c);
    // The recorded info names parameter 4: the second column value plus the two position bytes.
    if (c.reason == Reason::REASON_ERROR_INTERNAL) {
      // The invalid element of the column: the second in the payload.
      EXPECT_EQ(table.getRecordedErrorCode(), ERROR_PARAMETER_WRONG);
      const CZvByteStream& info = table.getRecordedErrorInfo();
      EXPECT_EQ(Bytes(info.getData(), info.getData() + info.getSize()), (Bytes{2 + 2, 0x04, 0x00}));
    }
  }
  // Setting row 3 by position did not grow the array beyond the two rows of the first Set.
  EXPECT_EQ(table.getActualRows(), 2);
  // Index 5 is (2 - 1) * 3 + (3 - 1), the cell written by "row 2, column 3".
  EXPECT_EQ(table.setValues.at(5).getValueUINT16(), 42);  // row 2, column 3
  EXPECT_EQ(table.filled.back(), 2);
}

TEST_F(ArrayOfRecordTest, StatusCoversTheInitialRowsUntilTheSizeIsSet) {
  for (uint32_t i = 0; i < table.status.values.size(); ++i)
    table.status.at(i).setValueUINT16(static_cast<uint16_t>(i));
  table.setRoutingAddress(CPropertyBench::routing(kRequester));
  // Status values are their own indexes, 0 through 11, and only the one initial row of three is
  // sent.
  ASSERT_TRUE(table.send(OPTYPE_STATUS));
  std::vector<SSent> sent = bench.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0, 0, 0, 0, 0, 1, 0, 2}));

  // Five exceeds kRows of 4 and is refused.
  EXPECT_FALSE(table.setActualArraySize(5));
  ASSERT_TRUE(table.setActualArraySize(2));
  // Column 3 of two rows is indexes 2 and 5, and row 2 is indexes 3 to 5. Row 3 is within kRows
  // but past the size, so it is reported as not available.
  const Case cases[] = {
      {"all rows",
       OPTYPE_GET,
       {0, 0},
       OPTYPE_STATUS,
       {0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5},
       kNoEvent,
       0,
       0},
      {"column 3", OPTYPE_GET, {0, 3}, OPTYPE_STATUS, {0, 3, 0, 2, 0, 5}, kNoEvent, 0, 0},
      {"row 2", OPTYPE_GET, {2, 0}, OPTYPE_STATUS, {2, 0, 0, 3, 0, 4, 0, 5}, kNoEvent, 0, 0},
      {"row 2, column 1", OPTYPE_GET, {2, 1}, OPTYPE_STATUS, {2, 1, 0, 3}, kNoEvent, 0, 0},
      {"row 3, not there",
       OPTYPE_GET,
       {3, 1},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, 1, 3},
       kNoEvent,
       0,
       0},
      {"row 5 of 4",
       OPTYPE_GET,
       {5, 1},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 1, 5},
       kNoEvent,
       0,
       0},
      {"column 4 of 3",
       OPTYPE_GET,
       {1, 4},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_WRONG, 2, 4},
       kNoEvent,
       0,
       0},
  };
  // The size is not yet told: the Status above covered one row only.
  ASSERT_TRUE(table.send(OPTYPE_STATUS));
  // The Status just sent carries both rows, so the automatic Gets answer from two rows.
  for (const Case& c : cases) check(kTable, c);
}

// A part's Status tells the changes of that part only; the rest stay
// pending until they are sent.
TEST_F(ArrayOfRecordTest, APartsStatusClearsThatPartsModification) {
  // Two rows of equal values, all marked modified by the setters, so every part has a change
  // pending.
  ASSERT_TRUE(table.setActualArraySize(2));
  for (uint32_t i = 0; i < table.status.values.size(); ++i) table.status.at(i).setValueUINT16(7);
  CZvParameterContainer& list = table.getStatusParams();
  ASSERT_TRUE(table.send(OPTYPE_STATUS, 0, -1));  // row 1 only
  // After the row-1 Status, the first query reports nothing pending and the second still reports
  // the other row's change.
  EXPECT_FALSE(table.areParametersModified(list, 1, 0));
  EXPECT_TRUE(table.areParametersModified(list, 2, 0));
  // The whole Status clears what was left, so both the positioned and the plain queries report
  // nothing modified.
  ASSERT_TRUE(table.send(OPTYPE_STATUS));
  EXPECT_FALSE(table.areParametersModified(list, 0, 0));
  EXPECT_FALSE(table.areParametersModified(list));
}

// Rows a derived class has not made yet: a whole row is answered as a
// position the value does not have; one element beyond the list ends the
// command without answer.
TEST_F(PositionalTest, RowsBeyondTheList) {
  Numbers firstRow(2);
  // No initial-rows argument is given, and the Set list holds parameters for the first row only,
  // so row 2 has no parameters.
  CZvFunctionPropArrayOfRecord table(kTable, 2, 2);
  firstRow.addTo(table.getSetParams());
  bench.device->addFunction(&table);
  table.addObserver(&bench.observer);
  // A single element beyond the list is dropped silently with no event, while a whole row beyond
  // it is ERROR_FUNCTION_SPECIFIC. The whole-array Set for two rows repeats its payload after the
  // error code.
  const Case cases[] = {
      {"row 2, column 1", OPTYPE_SET, {2, 1, 0, 1}, kNone, {}, kNoEvent, 0, 0},
      {"row 2",
       OPTYPE_SET,
       {2, 0, 0, 1, 0, 2},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0},
       kNoEvent,
       0,
       0},
      {"all rows, data for two",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2, 0, 3, 0, 4},
       OPTYPE_ERROR,
       {ERROR_FUNCTION_SPECIFIC, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4},
       kNoEvent,
       0,
       0},
      {"all rows, data for one",
       OPTYPE_SET,
       {0, 0, 0, 1, 0, 2},
       kNone,
       {},
       Reason::REASON_SET,
       kAll,
       kAll},
  };
  for (const Case& c : cases) check(kTable, c);
  // The accepted one-row Set leaves one row, and the empty Set below brings it to 0.
  EXPECT_EQ(table.getActualRows(), 1);
  // A whole-array Set without records is an array of none, not an error.
  check(kTable,
        {"all rows, no data", OPTYPE_SET, {0, 0}, kNone, {}, Reason::REASON_SET, kAll, kAll});
  EXPECT_EQ(table.getActualRows(), 0);
}

// ---- payloads of every length -------------------------------------------------------------

// Every command with every payload length from 0 to 40 (bytes counting up
// from a position byte of 0, 1 or 2) gets exactly one answer: an Error, an
// automatic Status or an event. ASan sees every read.
TEST_F(PositionalTest, EveryPayloadIsAnsweredOnce) {
  // Each list holds six values: six array elements or six record elements, and three rows by two
  // columns for the table.
  Numbers arrayValues(6);
  Numbers tableValues(6);
  CZvParaNumber step(uint8_t{1}, uint8_t{1}, uint8_t{5});
  CZvFunctionPropArray array(kArray, 6);
  CZvFunctionPropRecord record(kRecord, 6);
  CZvFunctionPropArrayOfRecord table(kTable, 3, 2, 1);
  CZvFunctionPropPositional* kinds[] = {&array, &record, &table};
  // The array and the record share arrayValues, so a Set on one changes the other's parameters
  // too.
  Numbers* values[] = {&arrayValues, &arrayValues, &tableValues};
  for (int k = 0; k < 3; ++k) {
    CZvFunctionPropPositional& p = *kinds[k];
    values[k]->addTo(p.getSetParams());
    values[k]->addTo(p.getSetGetParams());
    values[k]->addTo(p.getStatusParams());
    p.getIncParams().addParameter(&step);
    p.getDecParams().addParameter(&step);
    // Every value starts at 1, inside the bounds, so that the Status below is valid.
    for (uint32_t i = 0; i < values[k]->values.size(); ++i) values[k]->at(i).setValueUINT16(1);
    bench.device->addFunction(&p);
    p.addObserver(&bench.observer);
  }
  // Gives the array six elements so that position bytes 1 and 2 point at existing elements.
  array.setActualArraySize(6);
  // An automatic Get can answer only after a Status, so each property sends one before the sweep.
  for (CZvFunctionPropPositional* p : kinds) ASSERT_TRUE(p->send(OPTYPE_STATUS));
  for (CZvFunctionPropPositional* p : kinds) {
    for (uint8_t op : {OPTYPE_SET, OPTYPE_GET, OPTYPE_SETGET, OPTYPE_INCREMENT, OPTYPE_DECREMENT}) {
      for (uint8_t first = 0; first < 3; ++first) {
        for (uint8_t length = 0; length <= 40; ++length) {
          Bytes payload;
          // Byte 0 is the position under test, and the bytes after it cycle 0 to 3, keeping values
          // in range so the length alone decides the outcome.
          for (uint8_t i = 0; i < length; ++i)
            payload.push_back(i == 0 ? first : static_cast<uint8_t>(i & 0x03));
          SCOPED_TRACE(testing::Message()
                       << "function 0x" << std::hex << p->getFunctionID() << std::dec << " OPType "
                       << int(op) << " length " << int(length));
          // Exactly one of the two, an answer or an event, must come out for every payload. This
          // covers short payloads that stop inside a position byte or an element.
          const size_t answers = bench.command(p->getFunctionID(), op, payload, kRequester).size();
          const size_t events = bench.takeEvents().size();
          EXPECT_EQ(answers + events, 1u);
        }
      }
    }
  }
}

}  // namespace
