// The protocol decoder as the tools print it: what each kind of message
// decodes to (as the text line shows the fields), payloads that do not fit,
// the OPType names by kind of function, the hook for names from a
// description, and JSON that stays valid whatever the text holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "tools/common/message_printer.h"
#include "tools/common/most_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every test message shares this header: 0x0100 to 0x0100, FBlock 0x22, instance 1, client 3,
// stamped 12345678 us. m.data points into payload, so payload must outlive the message.
SZvMostMessage message(uint16_t fkt, uint8_t opType, const Bytes& payload) {
  SZvMostMessage m;
  m.timeUs = 12345678;
  m.source = 0x0100;
  m.target = 0x0100;
  m.fblockID = 0x22;
  m.instID = 0x01;
  m.functionID = fkt;
  m.opType = opType;
  m.data = payload.data();
  m.size = static_cast<uint32_t>(payload.size());
  m.clientID = 3;
  return m;
}

// The decoded fields as the text output shows them ("" when none).
std::string fields(uint16_t fkt, uint8_t opType, const Bytes& payload) {
  // Decodes without a namer, as a tool does without a description, and renders through the text
  // printer.
  const SZvMostMessage m = message(fkt, opType, payload);
  const std::string text = CZvMessagePrinter::text(m, ZvMostDecoder::decode(m, nullptr));
  // Takes the last line that starts with six spaces. If that line is the Data line, the message
  // had no fields and the result is empty. Otherwise the newline, the seven-space indent and the
  // final line break are cut off.
  const size_t last = text.rfind("\n      ");
  if (last == std::string::npos || text.compare(last, 14, "\n       Data: ") == 0) return "";
  return text.substr(last + 8, text.size() - last - 9);
}

// One row holds the function ID, the OPType, the payload and the fields line expected from it;
// what names the row when it fails.
struct SCase {
  const char* what;
  uint16_t fkt;
  uint8_t opType;
  Bytes payload;
  const char* expected;
};

TEST(MostDecoderTest, DecodesWhatTheProtocolDefines) {
  // The rows are traced through the decoder. For example, the dangling-byte Notification.Set reads
  // control 01 and device 0100, then finds one byte where a two-byte ID should be. It therefore
  // gets no functions field and is marked malformed.
  const SCase cases[] = {
      {"parameter error",
       0x400,
       15,
       {0x06, 0x01, 0x29},
       "errorCode=06 errorName=\"ParameterWrong\" parameter=1 value=\"29\""},
      {"OPType refused",
       0x400,
       15,
       {0x04, 0x03},
       "errorCode=04 errorName=\"OPTypeNotAvailable\" refusedOPType=3"},
      {"error without info", 0x123, 15, {0x03}, "errorCode=03 errorName=\"FktIDNotAvailable\""},
      {"unknown code keeps its info",
       0x400,
       15,
       {0x99, 0x01, 0x02},
       "errorCode=99 errorName=\"Unknown\" errorInfo=\"01 02\""},
      {"ErrorAck",
       0x430,
       9,
       {0x0A, 0x02, 0x43},
       "senderHandle=0A02 errorCode=43 errorName=\"MethodAborted\""},
      {"ResultAck", 0x430, 13, {0x0A, 0x01, 0x05}, "senderHandle=0A01"},
      {"notification refused",
       0x001,
       15,
       {0x20, 0x10, 0x04, 0x00, 0x04, 0x05},
       "errorCode=20 errorName=\"FunctionSpecific\" refusedFunctions=400,405"},
      {"notification reached none",
       0x001,
       15,
       {0x20, 0x20},
       "errorCode=20 errorName=\"FunctionSpecific\" reason=\"no function reached\""},
      {"FktIDs", 0x000, 12, {0x00, 0x30, 0x05, 0x00, 0x80}, "functions=000-002,005-007"},
      {"FktIDs odd last boundary",
       0x000,
       12,
       {0x00, 0x30, 0x10, 0x01, 0x10},
       "functions=000-002,010"},
      {"Notification.Set",
       0x001,
       0,
       {0x01, 0x01, 0x00, 0x04, 0x00, 0x04, 0x02},
       "control=\"SetFunctions\" device=0100 functions=400,402"},
      {"Notification.Get", 0x001, 1, {0x04, 0x00}, "function=400"},
      {"NotificationCheck.Status",
       0x002,
       12,
       {0x11, 0x00, 0x04, 0x00, 0x04, 0x02},
       "device=1100 functions=400,402"},
      {"Version", 0x010, 12, {0x01, 0x02, 0x03}, "version=\"1.2.3\""},
      {"FBlockInfo.Get", 0x011, 1, {0xF0, 0x01}, "id=F001 idName=\"FBlockName\""},
      {"FBlockInfo name in UTF-16",
       0x011,
       12,
       {0xF0, 0x01, 0x00, 0x00, 0x44, 0x00, 0xE9, 0x00, 0x00},
       "id=F001 idName=\"FBlockName\" fblockName=\"D\xC3\xA9\""},
      {"FBlockInfo maturity",
       0x011,
       12,
       {0x04, 0x00, 0x02},
       "id=0400 idName=\"FunctionMaturity\" maturity=2"},
      {"FBlockInfo all strings, Latin-1 and UTF-8",
       0x011,
       12,
       {0xF0, 0x00, 0x02, 'A', 0, 0x01, 0xE9, 0, 0x02, 0, 0x02, 0, 0x02, 0, 0x02, 'T', 0},
       "id=F000 idName=\"AllStrings\" fblockName=\"A\" supplierVersion=\"\xC3\xA9\" "
       "fblockVersion=\"\" "
       "mostVersion=\"\" systemIntegrator=\"\" fblockType=\"T\""},
      {"application function: bytes only", 0x400, 12, {0x11}, ""},
      // Payloads that do not have the shape the protocol gives them.
      {"Error without code", 0x400, 15, {}, "(malformed)"},
      {"ErrorAck cut in the handle", 0x430, 9, {0x0A}, "(malformed)"},
      {"Notification.Set cut short", 0x001, 0, {0x01, 0x01}, "(malformed)"},
      {"Notification.Set with a dangling byte",
       0x001,
       0,
       {0x01, 0x01, 0x00, 0x04},
       "control=\"SetFunctions\" device=0100 (malformed)"},
      {"Version of two bytes", 0x010, 12, {0x01, 0x02}, "(malformed)"},
      {"FktIDs of one byte", 0x000, 12, {0x00}, "functions= (malformed)"},
      {"FBlockInfo string without terminator",
       0x011,
       12,
       {0xF0, 0x01, 0x02, 'A'},
       "id=F001 idName=\"FBlockName\" (malformed)"},
      {"FBlockInfo unknown encoding",
       0x011,
       12,
       {0xF0, 0x01, 0x07, 'A', 0},
       "id=F001 idName=\"FBlockName\" (malformed)"},
      {"FBlockInfo UTF-16 cut in a unit",
       0x011,
       12,
       {0xF0, 0x01, 0x00, 0x00},
       "id=F001 idName=\"FBlockName\" (malformed)"},
  };
  // Each row is checked and reported under its own name, so one failing case does not hide the
  // others.
  for (const SCase& c : cases) {
    EXPECT_EQ(fields(c.fkt, c.opType, c.payload), c.expected) << c.what;
  }
}

TEST(MostDecoderTest, NamesOpTypesByKindOfFunctionAndTransmissionInfos) {
  using ZvMostDecoder::opTypeName;
  EXPECT_STREQ(opTypeName(0, EZvFunctionKind::kProperty), "Set");
  EXPECT_STREQ(opTypeName(0, EZvFunctionKind::kMethod), "Start");
  EXPECT_STREQ(opTypeName(0, EZvFunctionKind::kUnknown), "Set/Start");
  EXPECT_STREQ(opTypeName(12, EZvFunctionKind::kUnknown), "Status/Result");
  EXPECT_STREQ(opTypeName(9, EZvFunctionKind::kUnknown), "ErrorAck");
  // 16 is one past the last row of the name table.
  EXPECT_STREQ(opTypeName(16, EZvFunctionKind::kUnknown), "Invalid");
  // The FBlock-wide functions are properties.
  Bytes none;
  // FktIDs is FBlock-wide, so even without a namer its Status is named Status, not Status/Result.
  EXPECT_STREQ(ZvMostDecoder::decode(message(0x000, 12, none), nullptr).opTypeName, "Status");

  // The text line shows a bounced message as TX_FAILED, followed by the TI number and its name.
  SZvMostMessage bounced = message(0x400, 0, none);
  bounced.direction = SZvMostMessage::kBounced;
  bounced.transmissionInfo = DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER;
  const SZvDecodedMessage d = ZvMostDecoder::decode(bounced, nullptr);
  ASSERT_NE(d.transmissionInfoName, nullptr);
  EXPECT_STREQ(d.transmissionInfoName, "NoReceiver");
  EXPECT_NE(CZvMessagePrinter::text(bounced, d)
                .find("12.345678 TX_FAILED [0100->0100] TI 7 NoReceiver client 3"),
            std::string::npos);
  // A value that no case names gives nullptr, not a placeholder.
  EXPECT_EQ(ZvMostDecoder::transmissionInfoName(3), nullptr);
}

// A description names the application's functions and reads their
// parameters through the hook; the protocol's own functions stay its own.
class CFakeNamer : public IZvMostNamer {
 public:
  // Gives every FBlock the same name. Only function 0x430 gets a name and a kind, and only a
  // one-byte payload fits it.
  const char* fblockName(uint8_t) const override { return "AudioAmplifier"; }
  const char* functionName(uint8_t, uint16_t fkt) const override {
    return fkt == 0x430 ? "Seek" : nullptr;
  }
  EZvFunctionKind functionKind(uint8_t, uint16_t fkt) const override {
    return fkt == 0x430 ? EZvFunctionKind::kMethod : EZvFunctionKind::kUnknown;
  }
  bool decodeParameters(const SZvMostMessage& m, std::vector<SZvDecodedField>& out) const override {
    if (m.size != 1) return false;
    out.push_back(SZvDecodedField::decimal("station", m.data[0]));
    return true;
  }
};

TEST(MostDecoderTest, DescriptionHookNamesFunctionsAndReadsTheirParameters) {
  const CFakeNamer namer;
  const Bytes one{7};
  // OPType 0 of a method is Start, which shows that the namer's kind reached opTypeName.
  const SZvDecodedMessage d = ZvMostDecoder::decode(message(0x430, 0, one), &namer);
  EXPECT_STREQ(d.opTypeName, "Start");
  EXPECT_STREQ(d.functionName, "Seek");
  EXPECT_STREQ(d.fblockName, "AudioAmplifier");
  ASSERT_EQ(d.fields.size(), 1u);
  EXPECT_EQ(d.fields[0].name, "station");
  EXPECT_FALSE(d.malformed);

  const Bytes two{7, 8};
  // The second byte makes decodeParameters return false, and decode turns that into malformed.
  EXPECT_TRUE(ZvMostDecoder::decode(message(0x430, 0, two), &namer).malformed);
  // The protocol decodes an Error; the hook is not asked.
  const Bytes error{0x06, 0x01, 0x29, 0x00};
  // This four-byte payload would fail the namer's one-byte rule, so malformed staying false shows
  // the namer was not asked. The trailing 00 becomes part of value.
  const SZvDecodedMessage e = ZvMostDecoder::decode(message(0x430, 15, error), &namer);
  EXPECT_FALSE(e.malformed);
  // The namer returns nullptr for 0x000, and the protocol's own name is used.
  EXPECT_STREQ(ZvMostDecoder::decode(message(0x000, 1, {}), &namer).functionName, "FktIDs");
}

TEST(MostDecoderTest, JsonLineCarriesHeaderPayloadAndDecodedFields) {
  const Bytes payload{0x00, 0x30, 0x05, 0x00, 0x80};
  SZvMostMessage m = message(0x000, 12, payload);
  // The tab and quotes test how clientName is escaped in JSON.
  m.clientName = "demo\t\"fblock\"";
  const std::string json = CZvMessagePrinter::json(m, ZvMostDecoder::decode(m, nullptr));
  // time is 12345678 us shown in seconds, and addresses and IDs are decimal (0x0100 is 256, 0x22
  // is 34). The functions list is expanded to every ID rather than the ranges the text shows.
  EXPECT_EQ(
      json,
      "{\"time\":12.345678,\"direction\":\"RX\",\"transmissionInfo\":0,\"client\":3,"
      "\"clientName\":\"demo\\t\\\"fblock\\\"\",\"source\":256,\"target\":256,\"fblock\":34,"
      "\"instance\":1,\"fktID\":0,\"function\":\"FktIDs\",\"opType\":12,\"opTypeName\":\"Status\","
      "\"length\":5,\"payload\":\"0030050080\",\"decoded\":{\"functions\":[0,1,2,5,6,7]},"
      "\"malformed\":false}\n");
}

TEST(MostDecoderTest, JsonStringsStayValidUtf8) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"\x01\n", "\"\\u0001\\n\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},                   // well-formed: kept
      {"\xE9", "\"\\uFFFD\""},                        // Latin-1 byte alone
      {"\xC0\xAF", "\"\\uFFFD\\uFFFD\""},             // overlong
      {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},  // surrogate
      {"\xE2\x82", "\"\\uFFFD\\uFFFD\""},             // cut short
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},   // four bytes
  };
  for (const auto& c : cases) EXPECT_EQ(ZvJson::quote(c.in), c.out) << c.in;
}

}  // namespace
