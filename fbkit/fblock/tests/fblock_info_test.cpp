// FBlockInfo on the FBlock side: the device that makes it, the answers to
// every kind of Get, the string encodings and the manual error mode.
#include <gtest/gtest.h>

#include <memory>

#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/most_config.h"
#include "fbkit/fblock/function_fblock_info.h"
#include "fbkit/fblock/tests/property_test_support.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

// Tests CZvFunctionFBlockInfo as the device builds it when the installed configuration reports the
// MOST version that has FBlockInfo. Gets are sent through CPropertyBench, and each answer's
// target, function, OpType and payload are compared. The fixture fills every description string
// and adds one function with a known maturity, so both string IDs and function IDs have a known
// answer. ScopedFBlockInfoVersion must be declared before the bench, because members are built in
// order and the device only has an FBlockInfo if the configuration is in place when it is made.
// kRequester sends every Get and receives every answer.
constexpr uint16_t kRequester = 0x0101;
// The two bytes of kRatedFunction, high byte first, are the Get payload that asks for its
// maturity. kRatedMaturity is the third byte expected back.
constexpr uint16_t kRatedFunction = 0x123;
constexpr uint8_t kRatedMaturity = 2;

// A configuration of the MOST version whose FBlocks have FBlockInfo,
// installed while it lives.
class ScopedFBlockInfoVersion {
 public:
  ScopedFBlockInfoVersion() { ZvSystemConfig::setMOSTConfig(&mConfig); }
  ~ScopedFBlockInfoVersion() { ZvSystemConfig::setMOSTConfig(nullptr); }

 private:
  class Config : public CZvMOSTPrjConfig {
   public:
    // Only the spec version is overridden; every other setting comes from CZvMOSTPrjConfig.
    int32_t getMOSTSpecVersion() const override { return ZvFBlockInfo::kMOSTVersionWithFBlockInfo; }
  };
  Config mConfig;
};

// The bus form of ASCII text with the default encoding: 0x01, the
// characters, the terminator.
Bytes ascii(const char* text) {
  // For "Amp" the result is 0x01, 'A', 'm', 'p', 0x00: five bytes.
  Bytes out{0x01};
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  out.push_back(0x00);
  return out;
}

// Joins byte vectors in the order given, to build an expected answer from its ID bytes and string
// parts.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class FBlockInfoTest : public ::testing::Test {
 protected:
  // The static_cast relies on the device having made an FBlockInfo, which the version member
  // ensures. rated is added so function-ID Gets have a maturity to report. The observer receives
  // the events that takeEvents returns.
  FBlockInfoTest() : rated(kRatedFunction, false) {
    info = static_cast<CZvFunctionFBlockInfo*>(bench.device->getFblockInfo());
    rated.setMaturity(kRatedMaturity);
    bench.device->addFunction(&rated);
    info->addObserver(&bench.observer);
    info->setFBlockName("Amp");
    info->setSupplierVersion("S1");
    info->setFBlockVersion("2.0");
    info->setMostVersion("3.0");
    info->setSystemIntegrator("OEM");
    info->setFBlockType("Audio");
  }
  std::vector<SSent> get(const Bytes& payload) {
    return bench.command(FKTID_FBLOCKINFO, OPTYPE_GET, payload, kRequester);
  }

  ScopedFBlockInfoVersion version;
  CPropertyBench bench;
  RecordingFunction rated;
  CZvFunctionFBlockInfo* info = nullptr;
};

TEST_F(FBlockInfoTest, EachIDIsAnsweredWithItsDescriptionOrError) {
  // Info of an earlier error of the application must not ride along with
  // the errors of FBlockInfo.
  CZvByteStream stale;
  stale.writeU8(0xAA);
  info->setErrorInfo(stale);
  struct Case {
    const char* what;
    Bytes payload;
    uint8_t answerOp;
    Bytes answer;
  };
  // Each payload is the 16-bit ID asked for. 0xF0 0x00 brings every string in the order name,
  // supplier version, FBlock version, MOST version, integrator and type. A refused ID comes back
  // as code, parameter position and the ID itself. Any length other than two bytes gives
  // ERROR_INVALID_LENGTH alone, without the stale 0xAA.
  const Case cases[] = {
      {"all strings",
       {0xF0, 0x00},
       OPTYPE_STATUS,
       concat({{0xF0, 0x00},
               ascii("Amp"),
               ascii("S1"),
               ascii("2.0"),
               ascii("3.0"),
               ascii("OEM"),
               ascii("Audio")})},
      {"FBlock name", {0xF0, 0x01}, OPTYPE_STATUS, concat({{0xF0, 0x01}, ascii("Amp")})},
      {"MOST version", {0xF0, 0x04}, OPTYPE_STATUS, concat({{0xF0, 0x04}, ascii("3.0")})},
      {"FBlock type", {0xF0, 0x06}, OPTYPE_STATUS, concat({{0xF0, 0x06}, ascii("Audio")})},
      {"maturity of a function", {0x01, 0x23}, OPTYPE_STATUS, {0x01, 0x23, kRatedMaturity}},
      {"function the device lacks",
       {0x01, 0x24},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, kFirstParameterPosition, 0x01, 0x24}},
      {"unknown string ID",
       {0xF0, 0x07},
       OPTYPE_ERROR,
       {ERROR_PARAMETER_NOT_AVAILABLE, kFirstParameterPosition, 0xF0, 0x07}},
      {"three payload bytes", {0xF0, 0x01, 0x00}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
      {"one payload byte", {0xF0}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
      {"no ID", {}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SSent> sent = get(c.payload);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, kRequester);
    EXPECT_EQ(sent[0].fktID, FKTID_FBLOCKINFO);
    EXPECT_EQ(sent[0].opType, c.answerOp);
    EXPECT_EQ(sent[0].payload, c.answer);
  }
  // The application is not asked: FBlockInfo answers on its own.
  EXPECT_TRUE(bench.takeEvents().empty());
}

// A Set is refused with the OpType named. A name one character over kMaxStringLength is rejected
// and leaves the cached name unchanged, while a name of exactly the limit is accepted.
TEST_F(FBlockInfoTest, OnlyGetIsTakenAndStringsKeepTheirLimit) {
  std::vector<SSent> sent = bench.command(FKTID_FBLOCKINFO, OPTYPE_SET, {0xF0, 0x01}, kRequester);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SET}));

  EXPECT_EQ(info->maxFBlockName(), ZvFBlockInfo::kMaxStringLength);
  EXPECT_FALSE(
      info->setFBlockName(CZvString(std::string(ZvFBlockInfo::kMaxStringLength + 1, 'x'))));
  EXPECT_EQ(info->getCacheFBlockName(), CZvString("Amp"));
  EXPECT_TRUE(info->setFBlockName(CZvString(std::string(ZvFBlockInfo::kMaxStringLength, 'x'))));
}

// Encodings are set per string. Each answer carries the tag byte and character width of its own
// string: "Amp" in UTF16 takes two bytes per character plus a two-byte terminator, while the UTF8
// type takes one byte per character.
TEST_F(FBlockInfoTest, EachStringTravelsInItsOwnEncoding) {
  ASSERT_TRUE(info->setEncodingFBlockName(CZvParaString::STR_UTF16));
  ASSERT_TRUE(info->setEncodingFBlockType(CZvParaString::STR_UTF8));
  std::vector<SSent> sent = get({0xF0, 0x01});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload,
            (Bytes{0xF0, 0x01, 0x00, 0x00, 'A', 0x00, 'm', 0x00, 'p', 0x00, 0x00}));
  sent = get({0xF0, 0x06});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0xF0, 0x06, 0x02, 'A', 'u', 'd', 'i', 'o', 0x00}));
}

// With automatic errors off, a refused Get sends nothing. Instead one REASON_ERROR_INTERNAL event
// reaches the observer, and the recorded info is the OpType followed by the received payload. The
// code depends on the case: three bytes give ERROR_INVALID_LENGTH and one byte gives
// ERROR_FUNCTION_SPECIFIC.
TEST_F(FBlockInfoTest, ManualErrorModeRecordsTheRefusedGet) {
  info->setAutoError(false);
  struct Case {
    const char* what;
    Bytes payload;
    uint8_t recordedCode;
  };
  const Case cases[] = {
      {"three payload bytes", {0xF0, 0x01, 0x00}, ERROR_INVALID_LENGTH},
      {"one payload byte", {0xF0}, ERROR_FUNCTION_SPECIFIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(get(c.payload).empty());
    const auto events = bench.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, Reason::REASON_ERROR_INTERNAL);
    EXPECT_EQ(info->getRecordedErrorCode(), c.recordedCode);
    const CZvByteStream& recorded = info->getRecordedErrorInfo();
    EXPECT_EQ(Bytes(recorded.getData(), recorded.getData() + recorded.getSize()),
              concat({{OPTYPE_GET}, c.payload}));
  }
}

// A Get fills the cache with the ID and description of its answer. reset() must clear those and
// the cached name, and mark the status cache invalid.
TEST_F(FBlockInfoTest, ResetForgetsTheLastAnswer) {
  ASSERT_EQ(get({0xF0, 0x01}).size(), 1u);
  EXPECT_EQ(info->getCacheID(), ZvFBlockInfo::ID_FBLOCK_NAME);
  EXPECT_TRUE(info->isCacheDescriptionInitialized());
  EXPECT_TRUE(info->isStatusCacheValid());
  info->reset();
  EXPECT_FALSE(info->isCacheIDInitialized());
  EXPECT_FALSE(info->isCacheDescriptionInitialized());
  EXPECT_FALSE(info->isCacheFBlockNameInitialized());
  EXPECT_FALSE(info->isStatusCacheValid());
}

// With no configuration installed, the device has no FBlockInfo and a Get of it is refused as an
// unknown function. With the FBlockInfo version installed it exists, belongs to the device and
// offers kAvailableOPTypes.
TEST(FBlockInfoDeviceTest, OnlyDevicesOfTheFBlockInfoVersionHaveOne) {
  {
    CPropertyBench plain;  // the project configuration
    EXPECT_EQ(plain.device->getFblockInfo(), nullptr);
    const std::vector<SSent> sent = plain.command(FKTID_FBLOCKINFO, OPTYPE_GET, {0xF0, 0x01});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, (Bytes{ERROR_FKTID_NOT_AVAILABLE}));
  }
  // Declared before bench, so the configuration is in place when the bench's device is made.
  ScopedFBlockInfoVersion version;
  CPropertyBench bench;
  CZvFunctionBase* info = bench.device->getFblockInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getDevice(), bench.device);
  EXPECT_EQ(info->getAvailableOPTypes(), ZvFBlockInfo::kAvailableOPTypes);
  // FktIDs lists it: 0x000..0x002, then 0x011.
  const std::vector<SSent> sent = bench.command(FKTID_FKTIDS, OPTYPE_GET);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x30, 0x11, 0x01, 0x20}));
}

}  // namespace
