// Data channels on the FBlock side: the pool of channel IDs, the create and
// remove methods with their refusals, the list that follows the channels,
// switching a channel through the list, net-off and sending data.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "fbkit/collections/tests/data_channel_test_support.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<DSYSMOSTTypes::MessageType>;

// kFBlockKey puts kFBlockID in the high byte and kInstID in the low byte, so 0x31 and 0x01 give
// 0x3101; the fixture registers the device in the admin under it.
constexpr uint8_t kFBlockID = 0x31;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kFBlockKey = 0x3101;
constexpr uint16_t kMotherID = 0x410;
// kUnknownMotherID is never registered as a mother data channel of the device, so a create naming
// it is refused; the net-off test gives it to a mother known only as a function.
constexpr uint16_t kUnknownMotherID = 0x411;
// The IDs go into the mother's pool in this order, so the first create on a fresh fixture answers
// 0x900. kNotInPool is never in this mother's pool and serves as a sink handle nobody holds.
constexpr uint16_t kPool[] = {0x900, 0x901, 0x902};
constexpr uint16_t kNotInPool = 0x950;
// The client is told it sits at kOwnNode, and the internal net-off passes it along with the node
// that leaves.
constexpr uint16_t kOwnNode = 0x0100;
constexpr uint16_t kExternalNode = 0x0300;  // a controller on another device
constexpr uint16_t kInternalNode = 0x1100;  // a controller inside the unit
constexpr uint16_t kListenerNode = 0x0400;
constexpr uint32_t kClientID = 5;
constexpr uint16_t kHandle = 0x0A0B;
// kPosYChannelStatus is the PosY of the ChannelStatus element in a Set on the list. kFirstTag is
// the tag the list gives the first channel line, as ChannelIsAFunctionOfTheFBlockWhileItLives
// checks.
constexpr uint8_t kPosYChannelStatus = 4;
constexpr uint16_t kFirstTag = 2;

constexpr uint8_t kStatus = ZvMOSTTypes::OPTYPE_STATUS;
constexpr uint8_t kSet = ZvMOSTTypes::OPTYPE_SET;
constexpr uint8_t kErrorAck = ZvMOSTTypes::OPTYPE_ERRORACK;
constexpr uint8_t kResultAck = ZvMOSTTypes::OPTYPE_RESULTACK;
constexpr uint8_t kStartResultAck = ZvMOSTTypes::OPTYPE_STARTRESULTACK;
constexpr uint16_t kCreate = ZvDataChannel::kFktIDCreateDataChannel;
constexpr uint16_t kRemove = ZvDataChannel::kFktIDRemoveDataChannel;
constexpr uint16_t kList = ZvDataChannel::kFktIDDataChannelList;

// The split is big-endian, the byte order every payload here uses: 0x0A0B becomes {0x0A, 0x0B}.
Bytes be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes bytesOf(const CZvBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }
// The client ID goes in the upper 16 bits and the node in the lower, so routingOf(0x0300) is
// 0x00050300.
uint32_t routingOf(uint16_t node) { return node | (kClientID << 16); }

using datachanneltest::ChannelDevice;

// Keeps the data of every device-info event it observes, in arrival order; tests read or clear
// events directly.
class Recorder : public IZvDeviceInfoConsumer {
 public:
  explicit Recorder(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvDeviceInfoData> events;
};

class DataChannelTest : public ::testing::Test {
 protected:
  // device is created with new and handed to the admin by addDevice, so the fixture never deletes
  // it.
  DataChannelTest()
      : adapter(&client), device(new ChannelDevice(kFBlockID, kInstID, &client)), events(adapter) {
    // The client learns its own client ID and node before the device is registered.
    client.responseMOSTClient(kClientID, kOwnNode);
    client.getDeviceAdmin().addDevice(kFBlockKey, device);
    // The create and remove methods, the list and the mother all become functions of the FBlock,
    // so commands to their function IDs reach them.
    for (CZvFunctionBase* f : std::initializer_list<CZvFunctionBase*>{
             &device->create, &device->remove, &device->list, &mother}) {
      device->addFunction(f);
    }
    // The list is registered as a dynamic array under kList. The mother is registered under
    // kMotherID, so getMotherDataChannel(kMotherID) and a create naming kMotherID find it.
    device->addDynArray(kList, &device->list);
    device->addMotherDataChannel(kMotherID, &mother);
    device->list.iArray();
    for (uint16_t id : kPool) mother.addFreeChannelFktID(id);
    // One Recorder observes the mother, the list, create and remove; tests tell the sources apart
    // by functionID.
    mother.addObserver(&events);
    device->list.addObserver(&events);
    // This second subscriber is why a changed list goes out as two Status messages in
    // SettingChannelStatusSwitchesTheChannel.
    device->list.addNotificationListener(routingOf(kListenerNode));
    device->create.addObserver(&events);
    device->remove.addObserver(&events);
  }
  // This runs in the destructor body, so it happens before any member, mother included, is
  // destroyed.
  ~DataChannelTest() override { mother.cleanup(); }

  // A command from the controller at node; returns what the FBlock sent.
  Messages command(uint16_t node, uint16_t fktID, uint8_t opType, const Bytes& payload) {
    // The header carries the sender node, this FBlock, the function, the op type and the payload
    // length. The routing address adds kClientID to the node.
    CZvByteStream data(payload.data(), static_cast<uint32_t>(payload.size()));
    CZvMOSTHeader header(node, kFBlockID, kInstID, fktID, opType,
                         static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(header, data, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                         DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    m.routingAddress = routingOf(node);
    // client.sent is cleared first so the result holds only what this command caused.
    client.sent.clear();
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    // Anything still queued on the event loop runs before the capture is read.
    CZvEventLoop::current().runUntilIdle();
    return client.sent;
  }
  // CreateDataChannel on the mother; the sink handle of the ResultAck, or
  // 0 when there was none.
  uint16_t create(uint16_t node) {
    // The payload is kHandle followed by kMotherID.
    for (const auto& m :
         command(node, kCreate, kStartResultAck, cat({be16(kHandle), be16(kMotherID)}))) {
      const Bytes b = bytesOf(m.data);
      // A four-byte ResultAck is the sender handle followed by the sink handle, so {0x0A, 0x0B,
      // 0x09, 0x00} gives 0x900. An ErrorAck, or no answer at all, ends the loop and returns 0.
      if (m.header.opType == kResultAck && b.size() == 4)
        return static_cast<uint16_t>(b[2] << 8 | b[3]);
    }
    return 0;
  }
  Messages remove(uint16_t node, uint16_t sinkHandle) {
    return command(node, kRemove, kStartResultAck, cat({be16(kHandle), be16(sinkHandle)}));
  }
  static int countOf(const Messages& msgs, uint16_t fktID, uint8_t opType) {
    int n = 0;
    for (const auto& m : msgs) n += m.header.functionID == fktID && m.header.opType == opType;
    return n;
  }
  // Walks the list's tags in order and keeps the sink handle of each record tag, so the result
  // follows the order of the lines.
  std::vector<uint16_t> sinkHandlesInList() const {
    std::vector<uint16_t> out;
    for (uint16_t tag : device->list.getTags()) {
      if (ZvDynArray::isRecordTag(tag)) out.push_back(device->list.getCacheSinkHandle(tag));
    }
    return out;
  }

  // Members are built in declaration order: the client before the adapter that takes its address,
  // and the adapter before the Recorder built from it. They are destroyed in reverse.
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  ChannelDevice* device;  // owned by the client's admin
  // The mother is a member of the fixture, not owned by the device; the fixture's destructor calls
  // its cleanup.
  CZvFunctionMotherDataChannel mother{kMotherID};
  Recorder events;
};

TEST_F(DataChannelTest, IDsComeFromTheFrontOfThePool) {
  EXPECT_EQ(create(kExternalNode), 0x900);
  EXPECT_EQ(create(kInternalNode), 0x901);
  // A removed ID queues behind the spare ones.
  const Messages removed = remove(kExternalNode, 0x900);
  ASSERT_EQ(countOf(removed, kRemove, kResultAck), 1);
  // After the remove, the free IDs are 0x902 and then 0x900, so the next two creates get them in
  // that order.
  EXPECT_EQ(create(kExternalNode), 0x902);
  EXPECT_EQ(create(kExternalNode), 0x900);
  // The pool is spent: function-specific ErrorAck without info.
  const Messages refused =
      command(kExternalNode, kCreate, kStartResultAck, cat({be16(kHandle), be16(kMotherID)}));
  ASSERT_EQ(countOf(refused, kCreate, kErrorAck), 1);
  // The ErrorAck holds the sender handle and the error code, with no info byte after it.
  EXPECT_EQ(bytesOf(refused[0].data), cat({be16(kHandle), {ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC}}));
  // The internal controller goes away: its ID is handed out next.
  device->netOff(DSYSMOSTServer::CLEANUP_INTERNAL, kOwnNode, kInternalNode);
  EXPECT_EQ(create(kExternalNode), 0x901);
  // The lines follow the creation order of the channels still alive: 0x902, 0x900, then the
  // recreated 0x901.
  EXPECT_EQ(sinkHandlesInList(), (std::vector<uint16_t>{0x902, 0x900, 0x901}));
}

TEST_F(DataChannelTest, ChannelIsAFunctionOfTheFBlockWhileItLives) {
  const uint16_t sink = create(kExternalNode);
  // The new channel can be looked up as a function under its sink handle, and that handle maps
  // back to its mother.
  ASSERT_NE(device->getFunction(sink), nullptr);
  EXPECT_EQ(device->getMotherDataChannel4DataWindow(sink), &mother);
  EXPECT_EQ(device->getMotherDataChannel(kMotherID), &mother);
  // By position too, and nothing past the last.
  EXPECT_EQ(device->getMotherDataChannel(size_t{0}), &mother);
  // sizeMotherDataChannel() is one past the last index, so a lookup there yields nullptr.
  EXPECT_EQ(device->getMotherDataChannel(device->sizeMotherDataChannel()), nullptr);
  EXPECT_EQ(device->list.getTags().front(), kFirstTag);
  // The line records the creator's node and the mother's ID, and a new channel starts inactive.
  EXPECT_EQ(device->list.getCacheDeviceIDApp(kFirstTag), kExternalNode);
  EXPECT_EQ(device->list.getCacheFktIDMotherDataChannel(kFirstTag), kMotherID);
  EXPECT_FALSE(device->list.getCacheChannelStatus(kFirstTag));
  // The answer to remove is not checked here; the lookups below show its effect.
  remove(kExternalNode, sink);
  EXPECT_EQ(device->getFunction(sink), nullptr);
  EXPECT_EQ(device->getMotherDataChannel4DataWindow(sink), nullptr);
  EXPECT_TRUE(sinkHandlesInList().empty());
  std::vector<CZvDeviceInfoData::Reason> reasons;
  // Only events from the mother count: exactly one create and one destroy, both naming the sink
  // handle as their session.
  for (const auto& e : events.events) {
    if (e.functionID == kMotherID) {
      reasons.push_back(e.reason);
      EXPECT_EQ(e.session, sink);
    }
  }
  EXPECT_EQ(reasons,
            (std::vector<CZvDeviceInfoData::Reason>{CZvDeviceInfoData::REASON_CREATE_DATAWINDOW,
                                                    CZvDeviceInfoData::REASON_DESTROY_DATAWINDOW}));
}

TEST_F(DataChannelTest, RefusedAndMalformedRequests) {
  // The existing channel 0x900 must survive every refused case below.
  create(kExternalNode);  // 0x900 exists
  struct Case {
    const char* what;
    uint16_t fktID;
    Bytes payload;
    bool answered;
    Bytes errorAck;  // when answered; empty: any ErrorAck
  };
  // For the unknown mother, the ErrorAck carries the parameter position of the mother ID and
  // echoes the ID. The length errors carry only the code.
  const Case cases[] = {
      {"unknown mother", kCreate, cat({be16(kHandle), be16(kUnknownMotherID)}), true,
       cat({be16(kHandle),
            {ZvMOSTTypes::ERROR_PARAMETER_WRONG, ZvDataChannel::kPositionFktIDMother},
            be16(kUnknownMotherID)})},
      {"create without mother ID", kCreate, be16(kHandle), true,
       cat({be16(kHandle), {ZvMOSTTypes::ERROR_INVALID_LENGTH}})},
      {"create with half a mother ID", kCreate, cat({be16(kHandle), {0x04}}), true,
       cat({be16(kHandle), {ZvMOSTTypes::ERROR_INVALID_LENGTH}})},
      {"create with trailing bytes", kCreate, cat({be16(kHandle), be16(kMotherID), {0x00}}), true,
       cat({be16(kHandle), {ZvMOSTTypes::ERROR_INVALID_LENGTH}})},
      {"remove with trailing bytes", kRemove, cat({be16(kHandle), be16(0x900), {0x00}}), true,
       cat({be16(kHandle), {ZvMOSTTypes::ERROR_INVALID_LENGTH}})},
      // The method layer refuses these before the request is looked at.
      {"create without sender handle", kCreate, {0x0A}, true, {}},
      {"remove without sender handle", kRemove, {}, true, {}},
      {"remove of an unknown sink handle",
       kRemove,
       cat({be16(kHandle), be16(kNotInPool)}),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is sent from the external controller with StartResultAck.
    const Messages sent = command(kExternalNode, c.fktID, kStartResultAck, c.payload);
    if (!c.answered) {
      EXPECT_EQ(countOf(sent, c.fktID, kErrorAck), 0);
      EXPECT_EQ(countOf(sent, c.fktID, kResultAck), 0);
      continue;
    }
    // An answered case must produce exactly one message, and it must be an ErrorAck.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.opType, kErrorAck);
    if (!c.errorAck.empty()) {
      EXPECT_EQ(bytesOf(sent[0].data), c.errorAck);
    }
  }
  // Nothing of it touched the channel that exists, and no session hangs.
  EXPECT_TRUE(mother.hasDataWindow(0x900));
  // Exactly one data window remains, so no refused create left one behind.
  EXPECT_EQ(mother.sizeDataWindows(), 1u);
  // Neither method keeps a session after answering or refusing.
  EXPECT_EQ(device->create.getSessionCount(), 0u);
  EXPECT_EQ(device->remove.getSessionCount(), 0u);
}

TEST_F(DataChannelTest, SettingChannelStatusSwitchesTheChannel) {
  const uint16_t sink = create(kExternalNode);
  // The events are cleared so that only events caused by the Set are counted.
  events.events.clear();
  // Value 1 in the ChannelStatus element of line kFirstTag switches the channel on.
  const Messages sent =
      command(kExternalNode, kList, kSet, cat({be16(kFirstTag), {kPosYChannelStatus, 0x01}}));
  // The answer is the ChannelStatus element of that line.
  ASSERT_EQ(countOf(sent, kList, kStatus), 2);  // the controller and the listener
  // The first Status is checked byte for byte: tag, PosY and the new value.
  EXPECT_EQ(bytesOf(sent[0].data), cat({be16(kFirstTag), {kPosYChannelStatus, 0x01}}));
  // Both the window and the list's cached status follow the Set.
  EXPECT_TRUE(mother.getDataWindow(sink)->isActive());
  EXPECT_TRUE(device->list.getCacheChannelStatus(kFirstTag));
  ASSERT_EQ(events.events.size(), 1u);  // the Set itself reaches nobody
  EXPECT_EQ(events.events[0].reason, CZvDeviceInfoData::REASON_DATAWINDOW_ACTIVATED);
  EXPECT_EQ(events.events[0].session, sink);

  // Value 0 switches the channel off again; only the last event is checked.
  command(kExternalNode, kList, kSet, cat({be16(kFirstTag), {kPosYChannelStatus, 0x00}}));
  EXPECT_FALSE(mother.getDataWindow(sink)->isActive());
  EXPECT_EQ(events.events.back().reason, CZvDeviceInfoData::REASON_DATAWINDOW_DEACTIVATED);
}

TEST_F(DataChannelTest, ExternalNetOffRemovesOnlyExternalControllersChannels) {
  // a and c belong to the external controller and b to the internal one, so they are 0x900, 0x901
  // and 0x902.
  const uint16_t a = create(kExternalNode);
  const uint16_t b = create(kInternalNode);
  const uint16_t c = create(kExternalNode);
  client.sent.clear();
  // The node arguments are 0 here, and only the channels of the external controller go.
  device->netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(sinkHandlesInList(), std::vector<uint16_t>{b});
  EXPECT_FALSE(mother.hasDataWindow(a));
  EXPECT_FALSE(mother.hasDataWindow(c));
  EXPECT_EQ(device->getFunction(a), nullptr);
  EXPECT_EQ(device->getFunction(c), nullptr);
  EXPECT_NE(device->getFunction(b), nullptr);
  // The list went out once per removed channel (the listener is internal to
  // nothing here: it stays subscribed).
  EXPECT_EQ(countOf(client.sent, kList, kStatus), 2);
  // Removal by net-off sends no ResultAck of the remove method, since no controller asked for it.
  EXPECT_EQ(countOf(client.sent, kRemove, kResultAck), 0);
  // Both IDs are back at the front of the pool, last removed first.
  EXPECT_EQ(mother.getFreeChannelFktIDs(), (std::vector<uint16_t>{a, c}));
}

TEST_F(DataChannelTest, NetOffSurvivesAMotherKnownOnlyAsAFunction) {
  // The application made the channel itself; the net-off destroys it while
  // the device walks its functions.
  CZvFunctionMotherDataChannel loose(kUnknownMotherID);
  device->addFunction(&loose);
  loose.addFreeChannelFktID(kNotInPool);
  // No method session asked for this window, and the external routing puts it under the external
  // net-off.
  loose.createDataWindow(CZvFunctionMethod::kNoSession, routingOf(kExternalNode));
  ASSERT_NE(device->getFunction(kNotInPool), nullptr);
  device->netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
  EXPECT_FALSE(loose.hasDataWindow(kNotInPool));
  EXPECT_EQ(device->getFunction(kNotInPool), nullptr);
  // The ID goes back into the loose mother's pool as its only entry.
  EXPECT_EQ(loose.getFreeChannelFktIDs(), std::vector<uint16_t>{kNotInPool});
}

TEST_F(DataChannelTest, SendDeliversTheDataAsStatusToTheCreator) {
  // The channel is created by the internal controller, so the data must go to kInternalNode.
  const uint16_t sink = create(kInternalNode);
  // The sizes cover an empty payload, a single byte and a long one of 1000 bytes.
  for (size_t size : {size_t{0}, size_t{1}, size_t{1000}}) {
    SCOPED_TRACE(size);
    Bytes data(size);
    // Byte i holds i*7 modulo 256, so a byte in the wrong place changes the content.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7);
    client.sent.clear();
    ASSERT_TRUE(mother.send(sink, CZvByteStream(data.data(), static_cast<uint32_t>(data.size()))));
    CZvEventLoop::current().runUntilIdle();
    // Each send yields exactly one Status, whatever its size, and it is addressed under the sink
    // handle as function ID.
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0].header.functionID, sink);
    EXPECT_EQ(client.sent[0].header.opType, kStatus);
    EXPECT_EQ(client.sent[0].header.targetAddress, kInternalNode);
    EXPECT_EQ(bytesOf(client.sent[0].data), data);
  }
  client.sent.clear();
  // A sink handle with no window returns false and sends nothing.
  EXPECT_FALSE(mother.send(kNotInPool, CZvByteStream()));
  EXPECT_TRUE(client.sent.empty());
}

}  // namespace
