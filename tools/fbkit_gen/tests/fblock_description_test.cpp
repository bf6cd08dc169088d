// The description reader: a description of every parameter type reads into
// the values the generator needs, and each kind of malformed or
// inconsistent description is refused with its line and a message that
// names the fault.
#include <gtest/gtest.h>

#include <string>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/fblock_description.h"

using namespace ZvMOSTTypes;

namespace {

// ZvLoadFBlockDescription reads a file into SZvFBlockDescription. The checks use find both by name
// and by FktID, and cover each parameter kind.
TEST(FBlockDescriptionTest, ReadsEveryParameterTypeAndBothKinds) {
  SZvFBlockDescription d;
  SZvDescError error;
  // error.text() gives "file:line: message", the same form the malformed cases check.
  ASSERT_TRUE(ZvLoadFBlockDescription(ZV_ALL_TYPES_XML, d, error)) << error.text();
  EXPECT_EQ(d.name, "Gadget");
  EXPECT_EQ(d.fblockID, 0x5A);
  // This is an ASSERT because the lookups below dereference find results without a null check.
  ASSERT_EQ(d.functions.size(), 19u);

  const SZvDescFunction* level = d.find("Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->fktID, 0x200);
  // notifiable and has() are separate flags: Level offers Increment but not SetGet.
  EXPECT_TRUE(level->notifiable);
  EXPECT_TRUE(level->has(OPTYPE_INCREMENT));
  EXPECT_FALSE(level->has(OPTYPE_SETGET));
  const SZvDescParam& l = level->params.at(0);
  // Level is an unsigned 8-bit number limited to 10..90 in steps of 5. mostcall refuses 95 against
  // this range.
  EXPECT_EQ(l.width, 8u);
  EXPECT_FALSE(l.isSigned);
  EXPECT_EQ(l.min, 10);
  EXPECT_EQ(l.max, 90);
  EXPECT_EQ(l.step, 5);
  EXPECT_EQ(l.initial, 20);
  EXPECT_EQ(l.unit, "%");
  // Offset reads 255, the top of the 1..255 range the reader enforces for maxsteps.
  EXPECT_EQ(level->maxSteps, 20u);
  EXPECT_EQ(d.find("Offset")->maxSteps, 255u);

  // Defaults: the type's whole range, an initial value inside the range.
  const SZvDescParam& counter = d.find("Counter")->params.at(0);
  EXPECT_EQ(counter.min, 0);
  EXPECT_EQ(counter.max, 100000);
  EXPECT_FALSE(d.find("Counter")->notifiable);
  EXPECT_EQ(d.find("Wide")->params.at(0).initial, 1500);
  // find by FktID 0x215 reaches Position, whose first parameter x starts at 0; the catalog decodes
  // x as a signed 16-bit value.
  EXPECT_EQ(d.find(0x215)->params.at(0).initial, 0);
  // An exponent of -1 makes Offset a count of tenths: the catalog sends -20.5 as -205.
  EXPECT_EQ(d.find("Offset")->params.at(0).exponent, -1);

  // The range spans 0..3 while only three values are named. Value 2 is the unnamed one, since the
  // catalog prints Mode 2 as no value of the enumeration and encodes Manual as 3.
  const SZvDescParam& mode = d.find("Mode")->params.at(0);
  EXPECT_EQ(mode.type, EZvDescType::Enum);
  EXPECT_EQ(mode.min, 0);
  EXPECT_EQ(mode.max, 3);
  EXPECT_EQ(mode.initial, 1);
  ASSERT_EQ(mode.values.size(), 3u);
  EXPECT_EQ(mode.values[2].name, "Manual");

  // Bit values are positions: the catalog prints Flags 0x81, bits 0 and 7, as Front|Rear, which
  // matches 7 for the second bit here.
  const SZvDescParam& flags = d.find("Flags")->params.at(0);
  EXPECT_EQ(flags.bits, 8u);
  EXPECT_EQ(flags.values.at(1).value, 7);

  EXPECT_EQ(d.find("Label")->params.at(0).maxLength, 20u);
  EXPECT_EQ(d.find("Label")->params.at(0).initialText, "none");
  // Favourites is an array of at most four records with three fields each. This is the shape the
  // catalog's [N].FIELD addressing works on.
  const SZvDescParam& favourites = d.find("Favourites")->params.at(0);
  EXPECT_EQ(favourites.type, EZvDescType::Array);
  EXPECT_EQ(favourites.maxCount, 4u);
  EXPECT_EQ(favourites.elements.at(0).type, EZvDescType::Record);
  EXPECT_EQ(favourites.elements.at(0).elements.size(), 3u);

  // 0x300 is a method whose parameters and result are separate lists: the StartResult parameters
  // and the values of its Result.
  const SZvDescFunction* calibrate = d.find(0x300);
  ASSERT_NE(calibrate, nullptr);
  EXPECT_EQ(calibrate->kind, SZvDescFunction::Method);
  EXPECT_TRUE(calibrate->has(OPTYPE_STARTRESULT));
  EXPECT_TRUE(calibrate->has(OPTYPE_ABORT));
  EXPECT_EQ(calibrate->params.size(), 2u);
  EXPECT_EQ(calibrate->params[1].width, 16u);
  EXPECT_EQ(calibrate->result.size(), 2u);
  // Reset takes no parameters, so its list is empty; an unused FktID such as 0x123 gives null.
  EXPECT_TRUE(d.find("Reset")->params.empty());
  EXPECT_EQ(d.find(0x123), nullptr);
}

// A description around one function, the function on line 3.
std::string withFunction(const std::string& function) {
  return "<?xml version=\"1.0\"?>\n<fblock name=\"Climate\" id=\"0x59\">\n" + function +
         "\n</fblock>\n";
}

// One refusal case: what names it in failures, text is the whole document, and line and message
// are what the error must report.
struct SMalformed {
  const char* what;
  std::string text;
  int line;
  const char* message;
};

// ZvReadFBlockDescription parses text held in memory under a given file name, so no case needs a
// file on disk.
TEST(FBlockDescriptionTest, RefusesMalformedDescriptionsWithLineAndMessage) {
  // A valid three-line property, reused as the first function wherever a case needs a second
  // function to clash with it.
  const std::string temperature =
      "<property name=\"Temperature\" fktid=\"0x200\" optypes=\"Set Get\">\n"
      "  <number name=\"celsius\" min=\"16\" max=\"30\"/>\n</property>";
  const SMalformed cases[] = {
      {"not XML", "<fblock name=\"A\" id=\"1\">\n<property>\n</fblock>", 3,
       "not well-formed XML: mismatched tag"},
      {"empty file", "", 1, "not well-formed XML: no element found"},
      {"entities", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>\n<fblock/>", 1,
       "document type declarations are not accepted"},
      {"wrong root", "<catalog/>", 1, "the root element must be <fblock>, not <catalog>"},
      {"no FBlock ID", "<fblock name=\"A\">\n</fblock>", 1, "<fblock> needs the attribute id"},
      {"reserved FBlock ID", "<fblock name=\"A\" id=\"0xF2\"/>", 1, "FBlock ID 0xF2 is reserved"},
      {"no functions", "<fblock name=\"A\" id=\"0x59\"/>", 1, "<fblock> has no functions"},
      {"name not an identifier", "<fblock name=\"2 x\" id=\"1\"/>", 1,
       "name '2 x' is not a name (a letter, then letters, digits, _)"},
      {"unknown element", withFunction("<event name=\"E\"/>"), 3,
       "unknown element <event> in <fblock> (expected <property> or <method>)"},
      {"unknown attribute",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\" colour=\"red\"/>"), 3,
       "unknown attribute 'colour' of <property>"},
      {"duplicate FktID",
       withFunction(temperature + "\n" +
                    "<property name=\"Fan\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "  <boolean name=\"on\"/>\n</property>"),
       6, "FktID 0x200 used twice"},
      {"duplicate function name",
       withFunction(temperature + "\n" +
                    "<method name=\"Temperature\" fktid=\"0x300\" optypes=\"Start\"/>"),
       6, "function name 'Temperature' used twice"},
      {"reserved FktID", withFunction("<method name=\"M\" fktid=\"0x010\" optypes=\"Start\"/>"), 3,
       "FktID 0x10 is reserved for the FBlock-wide functions"},
      {"FktID beyond 12 bits",
       withFunction("<method name=\"M\" fktid=\"0x1000\" optypes=\"Start\"/>"), 3,
       "fktid 0x1000 is outside 0..4095"},
      {"method OPType on a property",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get StartResult\">\n<boolean "
                    "name=\"b\"/>\n"
                    "</property>"),
       3, "'StartResult' is not a command OPType of a property"},
      {"report as a command",
       withFunction("<method name=\"M\" fktid=\"0x300\" optypes=\"Result\"/>"), 3,
       "'Result' is not a command OPType of a method"},
      {"property without Get",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Set\">\n<boolean "
                    "name=\"b\"/>\n</property>"),
       3, "a property offers Get"},
      {"AbortAck without an acknowledged start",
       withFunction("<method name=\"M\" fktid=\"0x300\" optypes=\"Start AbortAck\"/>"), 3,
       "AbortAck without StartAck or StartResultAck"},
      {"min above max",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "  <number name=\"celsius\" min=\"30\" max=\"16\"/>\n</property>"),
       4, "min 30 is above max 16"},
      {"max beyond the type",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "  <number name=\"celsius\" type=\"int8\" max=\"200\"/>\n</property>"),
       4, "max 200 is outside -128..127"},
      {"initial outside the range",
       withFunction(
           "<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
           "  <number name=\"celsius\" min=\"16\" max=\"30\" initial=\"12\"/>\n</property>"),
       4, "initial 12 is outside 16..30"},
      {"not a number",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "  <number name=\"celsius\" max=\"3O\"/>\n</property>"),
       4, "max '3O' is not a number"},
      {"unknown number type",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "  <number name=\"celsius\" type=\"float\"/>\n</property>"),
       4, "type 'float' is not a type of <number>"},
      {"record in a method",
       withFunction("<method name=\"M\" fktid=\"0x300\" optypes=\"StartResult\">\n<start>\n"
                    "  <record name=\"r\"><boolean name=\"b\"/></record>\n</start>\n</method>"),
       5, "<record> cannot be carried here (records and arrays are property values)"},
      {"record beside another parameter",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<boolean name=\"b\"/>\n"
                    "<record name=\"r\"><boolean name=\"c\"/></record>\n</property>"),
       5, "a record must be its property's only parameter"},
      {"Increment of a boolean",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get Increment\">\n<boolean "
                    "name=\"b\"/>\n"
                    "</property>"),
       3, "Increment and Decrement need a property of one number"},
      {"duplicate parameter name",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<boolean name=\"b\"/>\n"
                    "<number name=\"b\"/>\n</property>"),
       5, "parameter name 'b' used twice"},
      {"enum value named twice",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<enum name=\"e\">\n"
                    "<value name=\"A\" value=\"1\"/>\n<value name=\"B\" "
                    "value=\"1\"/>\n</enum>\n</property>"),
       6, "value 1 named twice"},
      {"enum initial unknown",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<enum name=\"e\" "
                    "initial=\"C\">\n"
                    "<value name=\"A\" value=\"1\"/>\n</enum>\n</property>"),
       4, "initial 'C' is none of the enum's values"},
      {"bit beyond the field",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<bitfield name=\"f\" "
                    "bits=\"4\">\n"
                    "<bit name=\"A\" position=\"4\"/>\n</bitfield>\n</property>"),
       5, "position 4 is outside 0..3"},
      {"unknown string encoding",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n"
                    "<string name=\"s\" encoding=\"latin1\"/>\n</property>"),
       4, "encoding 'latin1' is none of utf8, iso8859-15, utf16"},
      {"array of two elements",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get\">\n<array name=\"a\" "
                    "maxcount=\"3\">\n"
                    "<boolean name=\"b\"/><boolean name=\"c\"/>\n</array>\n</property>"),
       4, "<array> 'a' repeats exactly one record or parameter"},
      {"result given twice",
       withFunction("<method name=\"M\" fktid=\"0x300\" optypes=\"StartResult\">\n<result><boolean "
                    "name=\"a\"/>"
                    "</result>\n<result><boolean name=\"b\"/></result>\n</method>"),
       5, "<result> given twice"},
      {"maxsteps beyond a byte",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get Increment\" "
                    "maxsteps=\"256\">\n<number name=\"n\"/>\n</property>"),
       3, "maxsteps 256 is outside 1..255"},
      {"maxsteps without steps",
       withFunction("<property name=\"T\" fktid=\"0x200\" optypes=\"Get Set\" "
                    "maxsteps=\"10\">\n<number name=\"n\"/>\n</property>"),
       3, "maxsteps without Increment or Decrement"},
  };
  // Each case starts from a new description and error, so nothing read earlier affects the result.
  for (const SMalformed& c : cases) {
    SZvFBlockDescription d;
    SZvDescError error;
    EXPECT_FALSE(ZvReadFBlockDescription(c.text, "climate.xml", d, error)) << c.what;
    // The expected text joins "climate.xml", the line and the message, so the file name given to
    // the reader is the one it must report.
    EXPECT_EQ(error.text(), "climate.xml:" + std::to_string(c.line) + ": " + c.message) << c.what;
  }
}

// The example descriptions must keep passing every rule checked above.
TEST(FBlockDescriptionTest, ExampleDescriptionsAreAccepted) {
  for (const char* path : {ZV_CLIMATE_XML, ZV_DEMO_XML}) {
    SZvFBlockDescription d;
    SZvDescError error;
    EXPECT_TRUE(ZvLoadFBlockDescription(path, d, error)) << error.text();
  }
}

TEST(FBlockDescriptionTest, MissingFileIsNamed) {
  SZvFBlockDescription d;
  SZvDescError error;
  EXPECT_FALSE(ZvLoadFBlockDescription("/nonexistent/climate.xml", d, error));
  EXPECT_EQ(error.text(), "/nonexistent/climate.xml:0: cannot be read");
}

}  // namespace
