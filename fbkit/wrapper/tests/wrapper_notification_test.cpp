// Notification listeners of wrapped functions: they are held by the
// wrapper, the remote FBlock learns this node once, and its Status reports
// reach every listener; FktIDs and NotificationCheck answer for the local
// and the wrapped functions together.
#include <gtest/gtest.h>

#include "fbkit/wrapper/tests/wrapper_test_support.h"

namespace {

using namespace wrapper_test;
using namespace ZvMOSTTypes;

// Builds a Notification Set payload: the control byte, then the node and each function ID, all
// big-endian. For example, node 0x0300 with {0x400} gives {control, 0x03, 0x00, 0x04, 0x00}.
Bytes notificationSet(uint8_t control, uint16_t node, std::vector<uint16_t> ids) {
  Bytes b{control, static_cast<uint8_t>(node >> 8), static_cast<uint8_t>(node)};
  for (uint16_t id : ids) {
    b.push_back(static_cast<uint8_t>(id >> 8));
    b.push_back(static_cast<uint8_t>(id));
  }
  return b;
}

// Big-endian bytes of a 16-bit value: 0x07FF becomes {0x07, 0xFF}. This is the form in which the
// error cases echo kUnknown.
Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

TEST(WrapperNotificationTest, ListenersAreHeldHereAndTheRemoteIsToldOnceTheLastOneLeaves) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_SET_FUNCTIONS, kRequesterA, {kVolume}));
  w.command(kRequesterB, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_SET_FUNCTIONS, kRequesterB, {kVolume}));
  w.command(kRequesterB, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_SET_FUNCTIONS, kRequesterB, {kVolume}));
  // The Set forwarded to the remote names this node, kOwnNode, not the requester. The remote
  // notifies the wrapper, and the wrapper passes the reports on to its own listeners.
  const Bytes setRemote = notificationSet(NOTIFICATION_SET_FUNCTIONS, kOwnNode, {kVolume});
  ASSERT_EQ(w.sentTo(kRemoteNode).size(), 2u);  // once per new listener, not for the repeat
  EXPECT_EQ(w.sentTo(kRemoteNode)[0].header.functionID, FKTID_NOTIFICATION);
  EXPECT_EQ(w.sentTo(kRemoteNode)[0].header.opType, OPTYPE_SET);
  EXPECT_EQ(bytesOf(w.sentTo(kRemoteNode)[0]), setRemote);
  // Listeners are kept as routing addresses in the order they registered. B appears once even
  // though it registered twice.
  EXPECT_EQ(w.device->getNotified(kVolume),
            (std::vector<uint32_t>{routingOf(kRequesterA), routingOf(kRequesterB)}));
  EXPECT_TRUE(w.sentTo(kRequesterA).empty());  // no error

  // Clearing the first leaves the remote notifying; clearing the last stops it.
  w.command(kRequesterA, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_CLEAR_FUNCTIONS, kRequesterA, {kVolume}));
  // A's Clear is not forwarded, because B still listens.
  EXPECT_EQ(w.sentTo(kRemoteNode).size(), 2u);
  w.command(kRequesterB, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_CLEAR_FUNCTIONS, kRequesterB, {kVolume}));
  // The third message to the remote is the Clear for this node, sent once no listener is left.
  ASSERT_EQ(w.sentTo(kRemoteNode).size(), 3u);
  EXPECT_EQ(bytesOf(w.sentTo(kRemoteNode)[2]),
            notificationSet(NOTIFICATION_CLEAR_FUNCTIONS, kOwnNode, {kVolume}));
  EXPECT_TRUE(w.device->getNotified(kVolume).empty());
}

TEST(WrapperNotificationTest, AStatusReachesThePendingGetAndEveryListenerInOneBundle) {
  WrapperPair w;
  w.connect();
  w.device->setNotification(kVolume, routingOf(kRequesterA), false);
  w.device->setNotification(kVolume, routingOf(kRequesterB), false);
  const uint16_t getter = 0x0302;
  w.command(getter, kVolume, OPTYPE_GET);
  // Clearing here means the checks below count only what the Status produces.
  w.port.clearSent();
  w.report(kVolume, OPTYPE_STATUS, {0x11});
  for (uint16_t node : {getter, kRequesterA, kRequesterB}) {
    SCOPED_TRACE(node);
    ASSERT_EQ(w.sentTo(node).size(), 1u);
    EXPECT_EQ(w.sentTo(node)[0].header.opType, OPTYPE_STATUS);
    // The copies carry the wrapper's FBlock ID, 0x50, not the remote FBlock's 0x22.
    EXPECT_EQ(w.sentTo(node)[0].header.fblockID, kWrapperFBlock);
    EXPECT_EQ(bytesOf(w.sentTo(node)[0]), (Bytes{0x11}));
  }
  // One batch of two messages is flushed, and batch mode is switched off again afterwards.
  ASSERT_EQ(w.port.flushedBatches.size(), 1u);
  EXPECT_EQ(w.port.flushedBatches[0].size(), 2u);
  EXPECT_FALSE(w.port.isBatchMode());
  // The Get is answered: the next Status goes to the listeners only.
  w.report(kVolume, OPTYPE_STATUS, {0x12});
  // The getter still has only the first answer, while A now has both Status messages.
  EXPECT_EQ(w.sentTo(getter).size(), 1u);
  EXPECT_EQ(w.sentTo(kRequesterA).size(), 2u);
}

TEST(WrapperNotificationTest, NoListenerIsTakenWhileTheRemoteFBlockIsNotConnected) {
  WrapperPair w;
  w.pair();
  // Without a connected logical device the listener is not stored, and nothing is sent.
  w.device->setNotification(kVolume, routingOf(kRequesterA), true);
  EXPECT_TRUE(w.device->getNotified(kVolume).empty());
  EXPECT_TRUE(w.port.sent.empty());
}

TEST(WrapperNotificationTest, SetAllReachesLocalAndWrappedFunctions) {
  WrapperPair w;
  w.connect();
  w.command(kRequesterA, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_SET_ALL, kRequesterA, {}));
  // The local function receives the SET_ALL control itself, and every wrapped function records A.
  ASSERT_EQ(w.local.notifications.size(), 1u);
  EXPECT_EQ(w.local.notifications[0].control, NOTIFICATION_SET_ALL);
  EXPECT_EQ(w.device->getNotified(kVolume), (std::vector<uint32_t>{routingOf(kRequesterA)}));
  EXPECT_EQ(w.device->getNotified(kSeek), (std::vector<uint32_t>{routingOf(kRequesterA)}));
  w.command(kRequesterA, FKTID_NOTIFICATION, OPTYPE_SET,
            notificationSet(NOTIFICATION_CLEAR_ALL, kRequesterA, {}));
  EXPECT_TRUE(w.device->getNotified(kVolume).empty());
  EXPECT_TRUE(w.device->getNotified(kSeek).empty());
  // Neither SET_ALL nor CLEAR_ALL is answered with an error.
  EXPECT_TRUE(w.sentTo(kRequesterA).empty());
}

TEST(WrapperNotificationTest, NotificationErrors) {
  struct Case {
    const char* name;
    uint8_t opType;
    Bytes payload;
    Bytes error;
  };
  // Each case gives its payload and the exact error bytes expected. The unknown ID 0x7FF is echoed
  // as 0x07, 0xFF, and control 0x05 is echoed after the first-parameter position.
  const Case cases[] = {
      {"unknown function",
       OPTYPE_SET,
       notificationSet(NOTIFICATION_SET_FUNCTIONS, kRequesterA, {kUnknown}),
       {ERROR_FUNCTION_SPECIFIC, kErrorInfoUnknownFunctions, 0x07, 0xFF}},
      {"control above 3",
       OPTYPE_SET,
       {0x05, 0x03, 0x00},
       {ERROR_PARAMETER_WRONG, kFirstParameterPosition, 0x05}},
      {"no function given",
       OPTYPE_SET,
       notificationSet(NOTIFICATION_SET_FUNCTIONS, kRequesterA, {}),
       {ERROR_NO_FUNCTION_GIVEN}},
      {"get of an unknown function",
       OPTYPE_GET,
       be16(kUnknown),
       {ERROR_PARAMETER_NOT_AVAILABLE, kFirstParameterPosition, 0x07, 0xFF}},
      {"get of an ID above 0xFFF",
       OPTYPE_GET,
       be16(0x1000),
       {ERROR_PARAMETER_WRONG, kFirstParameterPosition, 0x10, 0x00}},
      {"get without function", OPTYPE_GET, {}, {ERROR_INVALID_LENGTH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh connected pair, so no state carries over from the previous
    // case.
    WrapperPair w;
    w.connect();
    w.command(kRequesterA, FKTID_NOTIFICATION, c.opType, c.payload);
    ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
    EXPECT_EQ(w.sentTo(kRequesterA)[0].header.opType, OPTYPE_ERROR);
    EXPECT_EQ(bytesOf(w.sentTo(kRequesterA)[0]), c.error);
    // None of the rejected requests reaches the remote FBlock.
    EXPECT_TRUE(w.sentTo(kRemoteNode).empty());
  }
}

TEST(WrapperNotificationTest, NotificationGetOfAWrappedFunctionListsItsListenersButThisNode) {
  WrapperPair w;
  w.connect();
  w.device->setNotification(kVolume, routingOf(kRequesterA), false);
  // This node is registered as a listener too, but it must not appear in the answer.
  w.device->setNotification(kVolume, routingOf(kOwnNode), false);
  w.device->setNotification(kVolume, routingOf(kRequesterB), false);
  w.command(kRequesterA, FKTID_NOTIFICATION, OPTYPE_GET, be16(kVolume));
  ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
  const auto status = w.sentTo(kRequesterA)[0];
  EXPECT_EQ(status.header.functionID, FKTID_NOTIFICATION);
  EXPECT_EQ(status.header.opType, OPTYPE_STATUS);
  // The expected answer is the function ID followed by the listening nodes as 16-bit addresses,
  // not as routing addresses.
  Bytes expected = be16(kVolume);
  for (uint16_t node : {kRequesterA, kRequesterB}) {
    const Bytes b = be16(node);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(bytesOf(status), expected);
}

TEST(WrapperNotificationTest, NotificationCheckListsLocalAndWrappedFunctionsOfTheDevice) {
  WrapperPair w;
  w.connect();
  // Putting A into the local function's matrix makes A a listener of kLocal.
  w.local.matrix.insert(kRequesterA);
  w.device->setNotification(kSeek, routingOf(kRequesterA), false);
  w.device->setNotification(kVolume, routingOf(kRequesterB), false);
  // Only the functions A listens to are listed: kLocal and kSeek, but not kVolume, whose only
  // listener is B.
  w.command(kRequesterB, FKTID_NOTIFICATIONCHECK, OPTYPE_GET, be16(kRequesterA));
  ASSERT_EQ(w.sentTo(kRequesterB).size(), 1u);
  Bytes expected = be16(kRequesterA);
  for (uint16_t id : {kLocal, kSeek}) {
    const Bytes b = be16(id);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(bytesOf(w.sentTo(kRequesterB)[0]), expected);
}

TEST(WrapperFktIDsTest, FktIDsAnswersTheStandardLocalAndWrappedFunctions) {
  WrapperPair w;
  w.connect();
  // FktIDs is answered here from the standard, local and wrapped IDs, without asking the remote.
  w.command(kRequesterA, FKTID_FKTIDS, OPTYPE_GET);
  ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
  EXPECT_EQ(w.sentTo(kRequesterA)[0].header.opType, OPTYPE_STATUS);
  EXPECT_EQ(
      bytesOf(w.sentTo(kRequesterA)[0]),
      ZvFktIDs::encode({FKTID_NOTIFICATION, FKTID_NOTIFICATIONCHECK, kLocal, kVolume, kSeek}));
  EXPECT_TRUE(w.sentTo(kRemoteNode).empty());

  struct Case {
    uint8_t opType;
    Bytes payload;
    uint8_t answer;
    Bytes error;
  };
  // A Get that carries a byte has the wrong length, and Set is not an available OPType. For
  // StartResultAck, the two leading payload bytes are echoed in the ErrorAck ahead of the error.
  const Case errors[] = {
      {OPTYPE_GET, {0x01}, OPTYPE_ERROR, {ERROR_INVALID_LENGTH}},
      {OPTYPE_SET, {}, OPTYPE_ERROR, {ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_SET}},
      {OPTYPE_STARTRESULTACK,
       {0x00, 0x09},
       OPTYPE_ERRORACK,
       {0x00, 0x09, ERROR_OPTYPE_NOT_AVAILABLE, OPTYPE_STARTRESULTACK}},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(static_cast<int>(c.opType));
    // Clearing before each case keeps every case's single answer at index 0.
    w.port.clearSent();
    w.command(kRequesterA, FKTID_FKTIDS, c.opType, c.payload);
    ASSERT_EQ(w.sentTo(kRequesterA).size(), 1u);
    EXPECT_EQ(w.sentTo(kRequesterA)[0].header.opType, c.answer);
    EXPECT_EQ(bytesOf(w.sentTo(kRequesterA)[0]), c.error);
  }
}

TEST(WrapperLifecycleTest,
     TheWrapperRegistersOnceItsLogicalDeviceConnectsAndLearnsTheRemoteFunctions) {
  WrapperPair w;
  CZvMOSTAdapter adapter(&w.port);
  RecordingConsumer listener(adapter);
  w.device->registerBaseListener(&listener);
  // Setting up the listener registers nothing; the registration waits for the connection.
  EXPECT_TRUE(w.port.registrations.empty());
  w.pair();
  w.logDev->connected(kRemoteNode);
  // Pairing alone does not register either; only connected() does, and only once.
  ASSERT_EQ(w.port.registrations.size(), 1u);
  EXPECT_EQ(w.port.registrations[0].fblockKey, makeFBlockKey(kWrapperFBlock, kWrapperInst));
  EXPECT_TRUE(w.port.registrations[0].on);

  w.device->activate();
  // Activating the device asks the remote for its FktIDs with an empty Get.
  ASSERT_EQ(w.sentTo(kRemoteNode).size(), 1u);
  EXPECT_EQ(w.sentTo(kRemoteNode)[0].header.functionID, FKTID_FKTIDS);
  EXPECT_EQ(w.sentTo(kRemoteNode)[0].header.opType, OPTYPE_GET);
  EXPECT_TRUE(bytesOf(w.sentTo(kRemoteNode)[0]).empty());

  // A second connection does not register again but renews the remote
  // notifications of the listeners held here.
  w.device->setNotification(kVolume, routingOf(kRequesterA), false);
  w.logDev->disconnected();
  w.port.clearSent();
  // The reconnect does not register again. It sends the remote a Set for the kVolume listener that
  // is still held, naming this node.
  w.logDev->connected(kRemoteNode);
  EXPECT_EQ(w.port.registrations.size(), 1u);
  ASSERT_EQ(w.sentTo(kRemoteNode).size(), 1u);
  EXPECT_EQ(bytesOf(w.sentTo(kRemoteNode)[0]),
            notificationSet(NOTIFICATION_SET_FUNCTIONS, kOwnNode, {kVolume}));
  // The device listener registered above is released before the test ends.
  w.device->releaseDevice(&listener);
}

}  // namespace
