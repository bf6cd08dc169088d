/*
 * Tests CZvLogDevBase on the controller side: notification requests for groups and for the whole
 * device, standard functions made on demand, a function map that agrees with its lookup index,
 * late listeners, and thread ownership. The fixture adds device 0x2201 to the admin with six
 * VolumeProperty functions, 0x401 to 0x406, and makes 0x406 unable to notify. connect stands for
 * the server announcing the device on kRemote. Cases in one test share the fixture, so later cases
 * see the state that earlier ones leave.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_assert.h"

namespace {

using R = CZvLogDevInfoData;
constexpr uint16_t kRemote = 0x0200;

class LogDevBaseTest : public ::testing::Test {
 protected:
  // dev is declared last, so it is built after listener and functions, and it is destroyed before
  // them.
  LogDevBaseTest() : adapter(&client), listener(adapter), dev(0x22, 0x01, &listener, &client) {
    // Own node 0x0100: it appears as 0x01, 0x00 in every notification payload.
    client.responseMOSTClient(5, 0x0100);
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    for (uint16_t id = 0x401; id <= 0x406; ++id) {
      functions.push_back(std::make_unique<VolumeProperty>());
      functions.back()->setFunctionID(id);
      dev.addFunction(functions.back().get());
    }
    // 0x406 exists so that group requests can fail on a function that cannot notify.
    functions.back()->setNotifiable(false);  // 0x406
  }
  void connect() { client.informationConnect({{kRemote, 0x2201}}); }

  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingLogConsumer listener;
  std::vector<std::unique_ptr<VolumeProperty>> functions;
  CZvLogDevBase dev;
};

TEST_F(LogDevBaseTest, GroupNotificationsGoOutInGroupsOfFour) {
  struct Case {
    const char* what;
    bool set;
    std::vector<uint16_t> ids;
    bool result;
    std::vector<Bytes> payloads;
  };
  // Cases run in order on one connection. Case four sends 0x401 to 0x404 and then fails on 0x406.
  // So in case five, 0x401 is still waiting for its first notification and only 0x405 goes out.
  const Case cases[] = {
      {"five IDs: four, then one",
       false,
       {0x401, 0x402, 0x403, 0x404, 0x405},
       true,
       {{0x03, 0x01, 0x00, 0x04, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04, 0x04},
        {0x03, 0x01, 0x00, 0x04, 0x05}}},
      {"IDs not in the device are left out",
       false,
       {0x401, 0x777, 0x402},
       true,
       {{0x03, 0x01, 0x00, 0x04, 0x01, 0x04, 0x02}}},
      {"a function that cannot notify stops its group", true, {0x401, 0x406}, false, {}},
      {"and every group after it",
       true,
       {0x401, 0x402, 0x403, 0x404, 0x406, 0x405},
       false,
       {{0x01, 0x01, 0x00, 0x04, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04, 0x04}}},
      {"functions already waiting for their first notification are left out",
       true,
       {0x401, 0x405},
       true,
       {{0x01, 0x01, 0x00, 0x04, 0x05}}},
  };
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client.sent.clear();
    // set selects setGroupNotification, otherwise deleteGroupNotification. Payloads list at most
    // four FktIDs each: five IDs give one message of four and one of one.
    EXPECT_EQ(c.set ? dev.setGroupNotification(c.ids) : dev.deleteGroupNotification(c.ids),
              c.result);
    ASSERT_EQ(client.sent.size(), c.payloads.size());
    for (size_t i = 0; i < c.payloads.size(); ++i) {
      EXPECT_EQ(payloadOf(client.sent[i]), c.payloads[i]);
      EXPECT_EQ(client.sent[i].header.functionID, ZvMOSTTypes::FKTID_NOTIFICATION);
      EXPECT_EQ(client.sent[i].header.opType, ZvMOSTTypes::OPTYPE_SET);
      EXPECT_EQ(client.sent[i].header.targetAddress, kRemote);
    }
  }
}

TEST_F(LogDevBaseTest, WholeDeviceAndFourIDNotificationForms) {
  // Without a connection there is no node to address, so the call fails and sends nothing.
  EXPECT_FALSE(dev.setAllNotification());  // not connected: nothing to address
  EXPECT_TRUE(client.sent.empty());
  connect();
  EXPECT_TRUE(dev.setAllNotification());
  EXPECT_TRUE(dev.deleteAllNotification());
  // kNoFunction slots are skipped, so the payload lists 0x403 and 0x401 only.
  EXPECT_TRUE(dev.setGroupNotification(0x403, CZvLogDevBase::kNoFunction, 0x401,
                                       CZvLogDevBase::kNoFunction));
  // Fails on 0x406 and sends nothing, which is why only three messages were sent.
  EXPECT_FALSE(dev.deleteGroupNotification(0x403, 0x406, CZvLogDevBase::kNoFunction,
                                           CZvLogDevBase::kNoFunction));
  ASSERT_EQ(client.sent.size(), 3u);
  EXPECT_EQ(payloadOf(client.sent[0]), (Bytes{0x00, 0x01, 0x00}));
  EXPECT_EQ(payloadOf(client.sent[1]), (Bytes{0x02, 0x01, 0x00}));
  EXPECT_EQ(payloadOf(client.sent[2]), (Bytes{0x01, 0x01, 0x00, 0x04, 0x03, 0x04, 0x01}));
}

TEST_F(LogDevBaseTest, StandardFunctionsAreMadeOnDemand) {
  // Asking for the standard Version function creates it and attaches it to dev; asking again
  // returns the same object.
  CZvLogFuncBase* version = dev.getFunction(ZvMOSTTypes::FKTID_VERSION);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->getLogDev(), &dev);
  EXPECT_EQ(dev.getFunction(ZvMOSTTypes::FKTID_VERSION), version);
  EXPECT_EQ(dev.getFunction(0x123), nullptr);
  EXPECT_EQ(dev.getFblockInfo(), nullptr);  // the project configuration has no FBlockInfo

  connect();
  // The Status {1, 2, 3} is read into the Version function: major 1, build 3.
  CZvMOSTMessageData status = makeReport(kRemote, 0x22, 0x01, ZvMOSTTypes::FKTID_VERSION,
                                         ZvMOSTTypes::OPTYPE_STATUS, {1, 2, 3});
  client.getLogDevAdmin().dispatchMOSTMessage(status);
  auto* v = static_cast<CZvLogFuncVersion*>(version);
  EXPECT_EQ(v->getMajor(), 1);
  EXPECT_EQ(v->getBuild(), 3);
}

// Reports find their function through an index beside the map; after every
// kind of change both must agree for every ID, those beyond twelve bits too.
TEST_F(LogDevBaseTest, ReassignAndRemoveKeepTheFunctionMapTrue) {
  // Checks every ID from 0 to 0x1001 against the map, so 0x1000 and 0x1001, beyond twelve bits,
  // are covered.
  auto expectAgreement = [&](const char* after) {
    const std::map<uint16_t, CZvLogFuncBase*>& table = dev.getFunctions();
    for (uint32_t id = 0; id <= 0x1001; ++id) {
      const auto it = table.find(static_cast<uint16_t>(id));
      ASSERT_EQ(dev.findFunction(static_cast<uint16_t>(id)),
                it == table.end() ? nullptr : it->second)
          << after << ", function 0x" << std::hex << id;
    }
  };
  VolumeProperty moved, beyond;
  dev.addFunction(&moved);
  beyond.setFunctionID(0x1000);
  dev.addFunction(&beyond);
  expectAgreement("adding");
  // After reassign, 0x480 finds moved and the old 0x400 finds nothing.
  moved.reassign(0x480);
  EXPECT_EQ(dev.findFunction(0x480), &moved);
  EXPECT_EQ(dev.findFunction(VolumeProperty::kFktID), nullptr);
  beyond.reassign(0x0FF);
  expectAgreement("reassign");
  EXPECT_EQ(dev.findFunction(0x0FF), &beyond);
  {
    VolumeProperty shortLived;
    shortLived.setFunctionID(0x490);
    // Destroyed at the end of the block, it must disappear from both the map and the index.
    dev.addFunction(&shortLived);
    expectAgreement("a function added for a while");
  }
  EXPECT_EQ(dev.findFunction(0x490), nullptr);
  dev.removeFunction(functions.front().get());
  expectAgreement("removeFunction");
  EXPECT_EQ(dev.findFunction(0x401), nullptr);
}

TEST_F(LogDevBaseTest, LateBaseListenerHearsOfAnExistingConnection) {
  connect();
  RecordingLogConsumer late(adapter);
  dev.registerBaseListener(&late);
  // The second registration trips one cheap assert and adds no second listener.
  ZvAssertStats::reset();
  dev.registerBaseListener(&late);
  EXPECT_EQ(ZvAssertStats::cheapAsserts(), 1u);
  pumpEvents();
  // The late listener gets exactly one connected event for the connection already in place.
  EXPECT_EQ(late.reasons(), std::vector<uint32_t>{R::REASON_LOGDEV_CONNECTED});
}

}  // namespace

namespace {

#ifndef NDEBUG
using LogDevThreadDeathTest = LogDevBaseTest;

// Debug builds only: processing a report on another thread ends the process with the
// thread-ownership message.
TEST_F(LogDevThreadDeathTest, ReportsFromAnotherThreadAreMisuse) {
  CZvMOSTMessageData report =
      makeReport(kRemote, 0x22, 0x01, 0x401, ZvMOSTTypes::OPTYPE_STATUS, {1});
  EXPECT_DEATH(std::thread([&] { dev.processMOSTMessage(report); }).join(),
               "called on a thread that does not own the object");
}
#endif

}  // namespace
