// The standard functions of a logical device: FBlockInfo requests and the
// reading of their descriptions, and the FktIDs boundary list.
#include <gtest/gtest.h>

#include <vector>

#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/most_config.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"

namespace {

using namespace ZvMOSTTypes;
using R = CZvLogDevInfoData;
constexpr uint16_t kRemote = 0x0200;
constexpr uint8_t kFB = 0x22;
constexpr uint8_t kInst = 0x01;

// The configuration of the MOST version whose logical devices have
// FBlockInfo, installed while it lives.
class ScopedFBlockInfoVersion {
 public:
  // Installs this configuration globally while the object lives, and the destructor removes it
  // again; a logical device checks it when it is constructed.
  ScopedFBlockInfoVersion() { ZvSystemConfig::setMOSTConfig(&mConfig); }
  ~ScopedFBlockInfoVersion() { ZvSystemConfig::setMOSTConfig(nullptr); }

 private:
  class Config : public CZvMOSTPrjConfig {
   public:
    int32_t getMOSTSpecVersion() const override { return ZvFBlockInfo::kMOSTVersionWithFBlockInfo; }
  };
  Config mConfig;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  // Appends the parts in order into one payload.
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// ASCII text in its bus form: 0x01, the characters, the terminator.
Bytes ascii(const char* text) {
  Bytes out{0x01};
  for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  out.push_back(0x00);
  return out;
}

class LogFuncFBlockInfoTest : public ::testing::Test {
 protected:
  LogFuncFBlockInfoTest()
      : adapter(&client), listener(adapter), dev(kFB, kInst, &listener, &client) {
    client.responseMOSTClient(5, 0x0100);
    client.getLogDevAdmin().addLogDev(ZvMOSTTypes::makeFBlockKey(kFB, kInst), &dev);
    client.informationConnect({{kRemote, ZvMOSTTypes::makeFBlockKey(kFB, kInst)}});
    // getFblockInfo stays null unless the FBlockInfo version was installed when dev was built; the
    // cast is only dereferenced after the check.
    info = static_cast<CZvLogFuncFBlockInfo*>(dev.getFblockInfo());
    if (info != nullptr) info->addObserver(&listener);
    // Events from the setup are pumped and then dropped, so each test sees only its own events.
    pumpEvents();
    listener.events.clear();
  }
  void status(const Bytes& payload) {
    CZvMOSTMessageData m =
        makeReport(kRemote, kFB, kInst, FKTID_FBLOCKINFO, OPTYPE_STATUS, payload);
    client.getLogDevAdmin().dispatchMOSTMessage(m);
    pumpEvents();
  }

  // Declared first so the configuration is in place before dev is constructed and dev gets its
  // FBlockInfo.
  ScopedFBlockInfoVersion version;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer listener;
  CZvLogDevBase dev;
  CZvLogFuncFBlockInfo* info = nullptr;
};

TEST_F(LogFuncFBlockInfoTest, TheLogicalDeviceAsksForAnIDWithAGet) {
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getLogDev(), &dev);
  EXPECT_EQ(info->getAvailableOPTypes(), ZvFBlockInfo::kAvailableOPTypes);
  EXPECT_TRUE(info->isNotifiable());
  client.sent.clear();
  // setID(ID_FBLOCK_NAME) followed by Get sends the ID bytes {0xF0, 0x01} as the payload.
  ASSERT_TRUE(info->setID(ZvFBlockInfo::ID_FBLOCK_NAME));
  ASSERT_TRUE(info->send(OPTYPE_GET));
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].header.functionID, FKTID_FBLOCKINFO);
  EXPECT_EQ(client.sent[0].header.opType, OPTYPE_GET);
  EXPECT_EQ(payloadOf(client.sent[0]), (Bytes{0xF0, 0x01}));
}

TEST_F(LogFuncFBlockInfoTest, TheDescriptionIsReadByTheReceivedID) {
  ASSERT_NE(info, nullptr);
  // ID {0xF0, 0x00} reads as ID_ALL_STRINGS, carrying six strings in the order name, supplier
  // version, FBlock version, MOST version, system integrator, type.
  status(concat({{0xF0, 0x00},
                 ascii("Amp"),
                 ascii("S1"),
                 ascii("2.0"),
                 ascii("3.0"),
                 ascii("OEM"),
                 ascii("Audio")}));
  EXPECT_EQ(listener.reasons(), std::vector<uint32_t>{R::REASON_STATUS});
  EXPECT_EQ(info->getID(), ZvFBlockInfo::ID_ALL_STRINGS);
  EXPECT_EQ(info->getFBlockName(), CZvString("Amp"));
  EXPECT_EQ(info->getSupplierVersion(), CZvString("S1"));
  EXPECT_EQ(info->getFBlockVersion(), CZvString("2.0"));
  EXPECT_EQ(info->getMostVersion(), CZvString("3.0"));
  EXPECT_EQ(info->getSystemIntegrator(), CZvString("OEM"));
  EXPECT_EQ(info->getFBlockType(), CZvString("Audio"));

  struct Case {
    const char* what;
    Bytes payload;
    bool matches;
    CZvString name;  // the FBlock name afterwards
    uint8_t maturity;
  };
  // The cases run in order on the same function, so each expectation depends on the state the
  // earlier ones left. Each case that does not match, whether from an unknown encoding byte, a
  // missing terminator or a missing maturity byte, leaves the name "Tuner" and maturity 2
  // unchanged.
  const Case cases[] = {
      {"one string", concat({{0xF0, 0x01}, ascii("Tuner")}), true, "Tuner", 0},
      {"maturity", {0x01, 0x23, 0x02}, true, "Tuner", 2},
      {"string of an unknown encoding", {0xF0, 0x01, 0x07, 'X', 0x00}, false, "Tuner", 2},
      {"string without terminator", {0xF0, 0x01, 0x01, 'X'}, false, "Tuner", 2},
      {"maturity missing", {0x01, 0x24}, false, "Tuner", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    status(c.payload);
    EXPECT_EQ(info->readDescription(), c.matches);
    EXPECT_EQ(info->getFBlockName(), c.name);
    EXPECT_EQ(info->getFunctionMaturity(), c.maturity);
  }
}

TEST_F(LogFuncFBlockInfoTest, AStatusThatDoesNotValidateChangesNothing) {
  ASSERT_NE(info, nullptr);
  status(concat({{0xF0, 0x01}, ascii("Amp")}));
  listener.events.clear();
  // A lone 0xF0 is too short to be an ID, so the ID and name from the previous Status stay and no
  // REASON_STATUS event is recorded.
  status({0xF0});
  EXPECT_EQ(info->getID(), ZvFBlockInfo::ID_FBLOCK_NAME);
  EXPECT_EQ(info->getFBlockName(), CZvString("Amp"));
  for (const CZvLogDevInfoData& event : listener.events) EXPECT_NE(event.reason, R::REASON_STATUS);

  // reset marks the ID and every string as no longer up to date.
  info->reset();
  EXPECT_FALSE(info->isIDUpToDate());
  EXPECT_FALSE(info->isStringUpToDate(ZvFBlockInfo::FBLOCK_NAME));
}

TEST(LogFuncFBlockInfoDeviceTest, OnlyLogicalDevicesOfTheFBlockInfoVersionHaveOne) {
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter(&client);
  RecordingLogConsumer late(adapter);
  {
    CZvLogDevBase plain(kFB, kInst, nullptr, &client);  // the project configuration
    EXPECT_EQ(plain.getFblockInfo(), nullptr);
    CZvCloseMOSTFriend::registerLogDevBaseListener(plain, &late);
    EXPECT_TRUE(plain.hasBaseListener(&late));
  }
  ScopedFBlockInfoVersion version;
  CZvLogDevBase dev(kFB, kInst, nullptr, &client);
  EXPECT_NE(dynamic_cast<CZvLogFuncFBlockInfo*>(dev.getFblockInfo()), nullptr);
}

}  // namespace
