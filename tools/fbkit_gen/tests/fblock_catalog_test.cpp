// The catalog the tools read: messages of described FBlocks printed by
// name with their values, typed commands turned into the payload an FBlock
// accepts, and values the description does not allow refused with a
// message before anything could be sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/fblock_catalog.h"

using namespace ZvMOSTTypes;

namespace {

// Fixture whose single catalog holds two descriptions: Gadget (FBlock 0x5A in the cases below) and
// Climate (0x59). Each case can therefore address either one.
class FBlockCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The loads run in sequence into the same catalog. A failing load stops SetUp through the
    // ASSERT and prints the message the catalog filled in.
    ASSERT_TRUE(catalog.load(ZV_ALL_TYPES_XML, error)) << error;
    ASSERT_TRUE(catalog.load(ZV_CLIMATE_XML, error)) << error;
  }
  // A new catalog is built for each TEST_F, so nothing loaded or encoded in one test carries into
  // the next.
  CZvFBlockCatalog catalog;
};

// describe turns an FBlock ID, FktID, OPType and payload into one line of text. Values the
// description forbids are still printed, with the allowed range noted, instead of being refused.
TEST_F(FBlockCatalogTest, DescribesMessagesByNameWithTheirValues) {
  // One case per message; line is the exact text describe must return.
  const struct {
    uint8_t fblockID;
    uint16_t fktID;
    uint8_t opType;
    std::vector<uint8_t> data;
    const char* line;
  } cases[] = {
      {0x59, 0x200, OPTYPE_STATUS, {21}, "Climate.Temperature.Status 21 °C"},
      {0x59, 0x200, OPTYPE_GET, {}, "Climate.Temperature.Get"},
      {0x59, 0x200, OPTYPE_INCREMENT, {2}, "Climate.Temperature.Increment steps=2"},
      {0x59, 0x200, OPTYPE_SET, {40}, "Climate.Temperature.Set 40 °C (outside 16..30)"},
      {0x59,
       0x200,
       OPTYPE_ERROR,
       {0x06, 0x01, 40},
       "Climate.Temperature.Error code=0x06 info=[01 28]"},
      {0x59, 0x300, OPTYPE_RESULT, {1}, "Climate.Defrost.Result true"},
      {0x59, 0x000, OPTYPE_GET, {}, "Climate.FktIDs.Get"},
      {0x59, 0x2F0, OPTYPE_STATUS, {1, 2}, "Climate.0x2F0.Status"},
      {0x5A, 0x201, OPTYPE_STATUS, {0xFE, 0x0C}, "Gadget.Offset.Status -50.0 mm"},
      {0x5A, 0x203, OPTYPE_SET, {0xFF, 0xFE, 0xEE, 0x90}, "Gadget.Delta.Set -70000"},
      {0x5A, 0x211, OPTYPE_STATUS, {3}, "Gadget.Mode.Status Manual"},
      {0x5A, 0x211, OPTYPE_STATUS, {2}, "Gadget.Mode.Status 2 (no value of the enumeration)"},
      {0x5A, 0x212, OPTYPE_STATUS, {0x00, 0x81}, "Gadget.Flags.Status 0x81 (Front|Rear)"},
      {0x5A, 0x213, OPTYPE_STATUS, {0x02, 'h', 'i', 0x00}, "Gadget.Label.Status \"hi\""},
      {0x5A, 0x214, OPTYPE_STATUS, {1, 2, 3}, "Gadget.Blob.Status [01 02 03]"},
      {0x5A,
       0x215,
       OPTYPE_STATUS,
       {0xFF, 0x9C, 0x00, 0x63, 0x01},
       "Gadget.Position.Status x=-100 y=99 locked=true"},
      {0x5A,
       0x215,
       OPTYPE_STATUS,
       {0xFF, 0x9C},
       "Gadget.Position.Status x=-100 (shorter than the description)"},
      {0x5A,
       0x210,
       OPTYPE_STATUS,
       {1, 7},
       "Gadget.Enabled.Status true (1 bytes more than described)"},
      // Records and arrays: the part the position bytes address.
      {0x5A,
       0x220,
       OPTYPE_STATUS,
       {0, 0, 3, 0x6B, 0x02, 'A', 0},
       "Gadget.Station.Status frequency=875 name=\"A\""},
      {0x5A, 0x220, OPTYPE_SET, {2, 0, 0x02, 'B', 0}, "Gadget.Station.Set name=\"B\""},
      {0x5A,
       0x221,
       OPTYPE_STATUS,
       {0, 0, 0x03, 0x84, 0x02, 'A', 0, 1, 0x03, 0xE8, 0x02, 'B', 0, 2},
       "Gadget.Favourites.Status [1] frequency=900 name=\"A\" band=FM [2] frequency=1000 "
       "name=\"B\" band=AM"},
      {0x5A, 0x221, OPTYPE_STATUS, {2, 2, 0x02, 'Z', 0}, "Gadget.Favourites.Status [2] name=\"Z\""},
      {0x5A, 0x221, OPTYPE_GET, {0, 2}, "Gadget.Favourites.Get [*].name"},
      {0x5A, 0x221, OPTYPE_GET, {0, 0}, "Gadget.Favourites.Get"},
      {0x5A,
       0x221,
       OPTYPE_STATUS,
       {5, 0},
       "Gadget.Favourites.Status (position 5.0 outside the description)"},
      {0x5A, 0x222, OPTYPE_STATUS, {0, 0, 5, 7}, "Gadget.Channels.Status [1] 5 [2] 7"},
      {0x5A, 0x222, OPTYPE_SET, {2, 0, 100}, "Gadget.Channels.Set [2] 100 (outside 1..99)"},
      {0x5A,
       0x302,
       OPTYPE_RESULTACK,
       {0x0A, 0x01, 0x03, 0x84},
       "Gadget.Search.ResultAck handle=0x0A01 900"},
      {0x5A,
       0x302,
       OPTYPE_ERRORACK,
       {0x0A, 0x01, 0x43},
       "Gadget.Search.ErrorAck handle=0x0A01 code=0x43"},
      {0x5A,
       0x300,
       OPTYPE_STARTRESULT,
       {3, 0, 2},
       "Gadget.Calibrate.StartResult target=3 speed=Fast"},
      {0x22, 0x400, OPTYPE_STATUS, {12}, ""},
  };
  // Worked numbers from the cases: Offset FE 0C is -500 as a signed 16-bit value, printed as -50.0
  // mm, and Delta FF FE EE 90 is -70000. An unknown FktID such as 0x2F0 prints its number and no
  // values. FBlock 0x22, which no description names, yields an empty line. Favourites position
  // bytes 5,0 lie beyond its four elements.
  for (const auto& c : cases) {
    // The vector size is cast to the 32-bit length describe takes. An empty vector, as for Get,
    // passes length 0.
    EXPECT_EQ(catalog.describe(c.fblockID, c.fktID, c.opType, c.data.data(),
                               static_cast<uint32_t>(c.data.size())),
              c.line);
  }
}

// encode maps an FBlock name, function name, OPType name and value words to the instance, FktID,
// OPType and payload an FBlock accepts.
TEST_F(FBlockCatalogTest, TypedCommandsBecomeThePayloadTheFBlockTakes) {
  // fblock is NAME or NAME.INSTANCE; the last four fields are the command encode must produce.
  const struct {
    const char* fblock;
    const char* function;
    const char* opType;
    std::vector<std::string> values;
    uint8_t instID;
    uint16_t fktID;
    uint8_t op;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"Climate.1", "Temperature", "Set", {"21"}, 1, 0x200, OPTYPE_SET, {21}},
      {"Climate", "Temperature", "Get", {}, 0, 0x200, OPTYPE_GET, {}},
      {"Climate.0x02", "Temperature", "Increment", {}, 2, 0x200, OPTYPE_INCREMENT, {1}},
      {"Climate.1", "Temperature", "Decrement", {"3"}, 1, 0x200, OPTYPE_DECREMENT, {3}},
      {"Climate.1", "Defrost", "StartResult", {"15"}, 1, 0x300, OPTYPE_STARTRESULT, {15}},
      {"Gadget.1", "Offset", "SetGet", {"-20.5"}, 1, 0x201, OPTYPE_SETGET, {0xFF, 0x33}},
      {"Gadget.1", "Mode", "Set", {"Manual"}, 1, 0x211, OPTYPE_SET, {3}},
      {"Gadget.1", "Flags", "Set", {"0x81"}, 1, 0x212, OPTYPE_SET, {0xFF, 0x81}},
      {"Gadget.1", "Label", "Set", {"hi"}, 1, 0x213, OPTYPE_SET, {0x02, 'h', 'i', 0x00}},
      {"Gadget.1", "Blob", "Set", {"01a2ff"}, 1, 0x214, OPTYPE_SET, {0x01, 0xA2, 0xFF}},
      {"Gadget.1",
       "Position",
       "Set",
       {"-1", "2", "true"},
       1,
       0x215,
       OPTYPE_SET,
       {0xFF, 0xFF, 0x00, 0x02, 0x01}},
      {"Gadget.1",
       "Search",
       "StartResultAck",
       {"900", "DAB"},
       1,
       0x302,
       OPTYPE_STARTRESULTACK,
       {0x03, 0x84, 4}},
  };
  // Worked examples: "Climate" without a dot gives instance 0, and "Climate.0x02" reads the
  // instance as hex, 2. Increment with no word sends one step, {1}. Offset -20.5 in tenths is
  // -205, sent as FF 33. Position -1, 2, true becomes FF FF, 00 02, 01.
  for (const auto& c : cases) {
    // command and error are new for each case, so a field encode leaves unset cannot carry a value
    // over from the previous case.
    CZvFBlockCatalog::SCommand command;
    std::string error;
    // ASSERT stops at the first case encode refuses and prints its message.
    ASSERT_TRUE(catalog.encode(c.fblock, c.function, c.opType, c.values, command, error)) << error;
    // The function name is streamed so a mismatch shows which case failed.
    EXPECT_EQ(command.instID, c.instID) << c.function;
    EXPECT_EQ(command.fktID, c.fktID) << c.function;
    EXPECT_EQ(command.opType, c.op) << c.function;
    EXPECT_EQ(command.payload, c.payload) << c.function;
  }
}

// Each case must make encode return false with exactly this message. Here encode refuses, whereas
// describe prints an out-of-range value with a note.
TEST_F(FBlockCatalogTest, RefusesWhatTheDescriptionDoesNotAllow) {
  const struct {
    const char* fblock;
    const char* function;
    const char* opType;
    std::vector<std::string> values;
    const char* error;
  } cases[] = {
      {"Climate.1",
       "Temperature",
       "Set",
       {"40"},
       "Temperature: celsius '40' is outside 16 °C..30 °C"},
      {"Climate.1",
       "Temperature",
       "Set",
       {"-1"},
       "Temperature: celsius '-1' is not a number of the description"},
      {"Climate.1", "Temperature", "Set", {}, "Climate.Temperature.Set takes 1 value: celsius"},
      {"Climate.1", "Temperature", "Start", {}, "Climate.Temperature does not take Start"},
      {"Climate.1", "AirCon", "Increment", {}, "Climate.AirCon does not take Increment"},
      {"Climate.1", "AirCon", "Set", {"yes"}, "AirCon: on 'yes' is neither true nor false"},
      {"Climate.1",
       "Temperature",
       "Increment",
       {"0"},
       "Temperature: steps '0' is not a number from 1 to 255"},
      {"Climate.1", "Fan", "Get", {}, "Climate has no function 'Fan'"},
      {"Heater.1", "Temperature", "Get", {}, "no description names the FBlock 'Heater'"},
      {"Climate.x",
       "Temperature",
       "Get",
       {},
       "'Climate.x': the instance after the dot is a number from 0 to 0xFF"},
      {"Gadget.1",
       "Offset",
       "Set",
       {"-50.5"},
       "Offset: offset '-50.5' is outside -50.0 mm..50.0 mm"},
      {"Gadget.1",
       "Offset",
       "Set",
       {"-20.55"},
       "Offset: offset '-20.55' is not a number of the description"},
      {"Gadget.1", "Mode", "Set", {"Eco"}, "Mode: mode 'Eco' is none of Off, Auto, Manual"},
      {"Gadget.1", "Flags", "Set", {"0x100"}, "Flags: flags '0x100' is not a number of 8 bits"},
      {"Gadget.1",
       "Label",
       "Set",
       {"abcdefghijklmnopqrstu"},
       "Label: label 'abcdefghijklmnopqrstu' is longer than 20 characters"},
      {"Gadget.1", "Blob", "Set", {"0g"}, "Blob: blob '0g' is not bytes in hex (01a2ff)"},
  };
  // The cases cover an unknown FBlock, function and OPType, a wrong value count and a malformed
  // instance. They also cover checks per type: range, scale (-20.55 has one decimal more than
  // Offset's tenths), enumeration names, bitfield width (0x100 needs nine bits), string length and
  // hex bytes.
  for (const auto& c : cases) {
    CZvFBlockCatalog::SCommand command;
    std::string error;
    // The expected message is streamed so a case that was wrongly accepted can be identified.
    EXPECT_FALSE(catalog.encode(c.fblock, c.function, c.opType, c.values, command, error))
        << c.error;
    // The message is compared whole, so this test fixes the wording of each refusal.
    EXPECT_EQ(error, c.error);
  }
}

// Records and arrays: the position bytes of the part the words address,
// then its elements, each typed like a plain parameter.
TEST_F(FBlockCatalogTest, TypedRecordsAndArraysBecomeThePartTheyAddress) {
  // Only the function, OPType and words vary; every case encodes for Gadget instance 1.
  const struct {
    const char* function;
    const char* opType;
    std::vector<std::string> values;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"Station", "Set", {"1000", "Jazz"}, {0, 0, 0x03, 0xE8, 0x02, 'J', 'a', 'z', 'z', 0}},
      {"Station",
       "Set",
       {"frequency=1000", "name=Jazz"},
       {0, 0, 0x03, 0xE8, 0x02, 'J', 'a', 'z', 'z', 0}},
      // A word names a field only when the part before '=' is one.
      {"Station", "Set", {"1000", "x=y"}, {0, 0, 0x03, 0xE8, 0x02, 'x', '=', 'y', 0}},
      {"Station", "Set", {"name=a=b"}, {2, 0, 0x02, 'a', '=', 'b', 0}},
      {"Station", "Get", {}, {0, 0}},
      {"Station", "Get", {"name"}, {2, 0}},
      {"Favourites", "Set", {}, {0, 0}},
      {"Favourites",
       "Set",
       {"[1]", "900", "A", "FM", "[2]", "frequency=1000", "name=B", "band=AM"},
       {0, 0, 0x03, 0x84, 0x02, 'A', 0, 1, 0x03, 0xE8, 0x02, 'B', 0, 2}},
      {"Favourites", "Set", {"900", "A", "FM"}, {0, 0, 0x03, 0x84, 0x02, 'A', 0, 1}},
      {"Favourites", "Set", {"[4]", "950", "C", "DAB"}, {4, 0, 0x03, 0xB6, 0x02, 'C', 0, 4}},
      {"Favourites", "Set", {"[2].name", "Z"}, {2, 2, 0x02, 'Z', 0}},
      {"Favourites", "Set", {"[2]", "name=Z"}, {2, 2, 0x02, 'Z', 0}},
      {"Favourites", "Set", {"[*].band", "FM", "AM"}, {0, 3, 1, 2}},
      {"Favourites", "Get", {"[*].name"}, {0, 2}},
      {"Favourites", "Get", {"[3]"}, {3, 0}},
      {"Channels", "Set", {"5", "7"}, {0, 0, 5, 7}},
      {"Channels", "Set", {"[1]", "5", "[2]", "7"}, {0, 0, 5, 7}},
      {"Channels", "Set", {"[2]", "9"}, {2, 0, 9}},
      {"Channels", "Get", {"[2]"}, {2, 0}},
  };
  // The first two payload bytes address the part. 0,0 is the whole value, 2,0 the second field of
  // Station or the second element of an array, 2,2 field name of element 2, and 0,2 field name of
  // every element. Fields then follow in order, e.g. frequency 1000 as 03 E8, the string, then
  // band (FM 1, AM 2, DAB 4).
  for (const auto& c : cases) {
    CZvFBlockCatalog::SCommand command;
    std::string error;
    ASSERT_TRUE(catalog.encode("Gadget.1", c.function, c.opType, c.values, command, error))
        << error;
    // PrintToString shows the words on failure, since several cases share a function.
    EXPECT_EQ(command.payload, c.payload)
        << c.function << " " << ::testing::PrintToString(c.values);
  }
}

// Each refusal names the element at fault in path form, such as favourites[2].frequency, and
// encode must return false.
TEST_F(FBlockCatalogTest, RefusesRecordsAndArraysTheDescriptionDoesNotAllowNamingTheElement) {
  const struct {
    const char* function;
    const char* opType;
    std::vector<std::string> values;
    const char* error;
  } cases[] = {
      {"Station", "Set", {"874", "x"}, "Station: station.frequency '874' is outside 875..1080"},
      {"Station",
       "Set",
       {"name=abcdefghijklmnopq"},
       "Station: station.name 'abcdefghijklmnopq' is longer than 16 characters"},
      {"Station",
       "Set",
       {"1000"},
       "Station: takes 2 values: a record takes its fields in order (frequency name) or "
       "FIELD=VALUE"},
      {"Station",
       "Set",
       {"name=x", "frequency=1000"},
       "Station: 'name=x' is not in its place: the fields go in order, frequency name"},
      {"Station", "Get", {"genre"}, "Station: 'genre' is no field of station (frequency name)"},
      {"Favourites",
       "Set",
       {"[2].frequency", "1081"},
       "Favourites: favourites[2].frequency '1081' is outside 875..1080"},
      {"Favourites",
       "Set",
       {"[1]", "900", "A", "Eco"},
       "Favourites: favourites[1].band 'Eco' is none of FM, AM, DAB"},
      {"Favourites",
       "Set",
       {"[*].frequency", "900", "x"},
       "Favourites: favourites[2].frequency 'x' is not a number of the description"},
      {"Favourites",
       "Set",
       {"[5]", "900", "A", "FM"},
       "Favourites: '[5]' is not a position from 1 to 4"},
      {"Favourites",
       "Set",
       {"[0]"},
       "Favourites: '[0]' is not a position ([N], [N].FIELD or [*].FIELD)"},
      {"Favourites",
       "Set",
       {"[2].genre", "x"},
       "Favourites: '[2].genre': favourite has no field genre (frequency name band)"},
      {"Favourites", "Set", {"[2]", "900"}, "Favourites: '[2]' takes frequency name band"},
      {"Favourites",
       "Set",
       {"[1]", "900", "A", "FM", "[3]", "900", "A", "FM"},
       "Favourites: '[3]' in a whole array: its positions go [1], [2], ... (or address one part "
       "alone)"},
      {"Favourites",
       "Set",
       {"900", "A"},
       "Favourites: 2 values: an array of records takes its records' fields in order (at most "
       "4), [N] FIELDS, [N].FIELD VALUE or [*].FIELD VALUES"},
      {"Channels",
       "Set",
       {"5", "[2]", "9"},
       "Channels: values before '[2]': an array takes its elements (at most 3), or [N] VALUE"},
      {"Channels",
       "Set",
       {"1", "2", "3", "4"},
       "Channels: 4 values: an array takes its elements (at most 3), or [N] VALUE"},
      {"Channels", "Set", {"[2]", "100"}, "Channels: channels[2] '100' is outside 1..99"},
      {"Channels", "Set", {"[2]", "9", "10"}, "Channels: '[2]' takes one value"},
      {"Channels",
       "Get",
       {"[2]", "[3]"},
       "Channels: Get takes one address at most: FIELD, [N], [N].FIELD or [*].FIELD"},
  };
  // [*].frequency with 900 then x names favourites[2] because the second word fills the second
  // element. [5] exceeds the four elements Favourites holds, and [0] is not read as a position at
  // all.
  for (const auto& c : cases) {
    CZvFBlockCatalog::SCommand command;
    std::string error;
    // Every case must fail; the message is compared exactly on the next line.
    EXPECT_FALSE(catalog.encode("Gadget.1", c.function, c.opType, c.values, command, error))
        << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// Runs without a fixture. Loading a folder takes each description in it, and a later file
// describing an FBlock ID already loaded is refused with both paths named.
TEST(FBlockCatalogLoadTest, FolderLoadsEveryDescriptionAndRefusesAnFBlockDescribedTwice) {
  CZvFBlockCatalog catalog;
  std::string error;
  // ZV_CLIMATE_DIR holds climate.xml, so FBlock 0x59 can be found afterwards.
  ASSERT_TRUE(catalog.load(ZV_CLIMATE_DIR, error)) << error;
  EXPECT_NE(catalog.find(0x59), nullptr);
  // ZV_CLIMATE_XML describes 0x59 again. The error starts with the new file and ends with the one
  // already loaded.
  EXPECT_FALSE(catalog.load(ZV_CLIMATE_XML, error));
  EXPECT_EQ(error, std::string(ZV_CLIMATE_XML) + ": FBlock ID 0x59 is described by " +
                       ZV_CLIMATE_DIR + "/climate.xml too");
  EXPECT_FALSE(catalog.load("/nonexistent.xml", error));
  EXPECT_EQ(error, "/nonexistent.xml:0: cannot be read");
}

}  // namespace
