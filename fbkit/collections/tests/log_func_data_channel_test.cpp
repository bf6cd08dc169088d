// Data channels seen from a controller, both sides in one process: the
// controller asks for a channel, switches it on through the list, receives
// the data the FBlock sends on it and removes it again; refused and
// malformed answers; the mother shadow's local bookkeeping.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "fbkit/collections/log_func_long_array_info.h"
#include "fbkit/collections/tests/data_channel_test_support.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using R = CZvLogDevInfoData;

// kFBlockKey is this FBlock ID in the high byte and this instance in the low byte.
constexpr uint8_t kFBlockID = 0x32;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kFBlockKey = 0x3201;
constexpr uint16_t kMotherID = 0x420;
// The test passes this ID to a second mother shadow so that create requests name a mother the
// FBlock lacks.
constexpr uint16_t kUnknownMotherID = 0x421;
// The FBlock's only free channel IDs; the first open channel gets kPool[0], and after two the pool
// is empty.
constexpr uint16_t kPool[] = {0x900, 0x901};
constexpr uint16_t kFBlockNode = 0x0200;
constexpr uint16_t kControllerNode = 0x0300;
constexpr uint32_t kClientID = 5;
constexpr uint16_t kCreate = ZvDataChannel::kFktIDCreateDataChannel;
constexpr uint16_t kRemove = ZvDataChannel::kFktIDRemoveDataChannel;

Bytes bytesOf(const CZvByteStream& s) { return Bytes(s.getData(), s.getData() + s.getSize()); }

using datachanneltest::ChannelDevice;
using datachanneltest::ChannelLogDev;

class Recorder : public IZvLogDevInfoConsumer {
 public:
  explicit Recorder(CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter) {}
  void processEvent(const CZvLogDevInfoEvent& event) override { events.push_back(event.getData()); }
  // Only the reasons of the recorded events, in the order they came in.
  std::vector<uint32_t> reasons() const {
    std::vector<uint32_t> out;
    for (const auto& e : events) out.push_back(e.reason);
    return out;
  }
  std::vector<CZvLogDevInfoData> events;
};

// The FBlock with a mother data channel and a pool of two channel IDs, and
// a logical device with the shadows, joined by a relay that hands every
// message to the other side until nothing is left to send.
class ChannelWorld : public ::testing::Test {
 protected:
  // The FBlock and the logical device share one capturing client. relay passes each message it
  // sends to the opposite side.
  ChannelWorld()
      : adapter(&client),
        device(new ChannelDevice(kFBlockID, kInstID, &client)),
        logDev(kFBlockID, kInstID, &client),
        events(adapter) {
    client.responseMOSTClient(kClientID, kControllerNode);
    client.getDeviceAdmin().addDevice(kFBlockKey, device);
    for (CZvFunctionBase* f : std::initializer_list<CZvFunctionBase*>{
             &device->create, &device->remove, &device->list, &mother}) {
      device->addFunction(f);
    }
    device->addDynArray(ZvDataChannel::kFktIDDataChannelList, &device->list);
    // The mother is registered under kMotherID, so create requests naming any other ID are
    // refused.
    device->addMotherDataChannel(kMotherID, &mother);
    device->list.iArray();
    // IDs go in pool order, which is why the first channel's sink is expected to be kPool[0].
    for (uint16_t id : kPool) mother.addFreeChannelFktID(id);
    // The controller node is listed as a notification listener, so changes to the channel list are
    // reported to it.
    device->list.addNotificationListener(routingOf(kControllerNode));

    client.getLogDevAdmin().addLogDev(kFBlockKey, &logDev);
    client.informationConnect({{kFBlockNode, kFBlockKey}});
    for (CZvLogFuncBase* f : std::initializer_list<CZvLogFuncBase*>{&logDev.create, &logDev.remove,
                                                                    &logDev.list, &shadow}) {
      logDev.addFunction(f);
      // Every shadow reports to the one recorder, so eventsOf can look across all of them.
      f->addObserver(&events);
    }
    // Setup traffic is carried through and its events thrown away, so each test starts with an
    // empty record.
    relay();
    events.events.clear();
  }
  ~ChannelWorld() override {
    // The logical device is a member and not owned by the admin, so it is taken out of the admin
    // before it is destroyed.
    mother.cleanup();
    client.getLogDevAdmin().removeLogDev(&logDev);
  }

  // Node in the low 16 bits, client in the high: 0x0300 with client 5 gives 0x00050300.
  static uint32_t routingOf(uint16_t node) { return node | (kClientID << 16); }

  // Hands over everything sent so far, and what that causes, until quiet.
  void relay() {
    // Stops when a round finds nothing sent, or after kMaxRounds; the last runUntilIdle handles
    // whatever the final deliveries queued.
    for (int round = 0; round < kMaxRounds; ++round) {
      CZvEventLoop::current().runUntilIdle();
      if (client.sent.empty()) break;
      std::vector<DSYSMOSTTypes::MessageType> batch;
      // The swap leaves client.sent empty, so messages sent during delivery collect there for the
      // next round.
      batch.swap(client.sent);
      for (const auto& msg : batch) deliver(msg);
    }
    CZvEventLoop::current().runUntilIdle();
  }
  void deliver(const DSYSMOSTTypes::MessageType& msg) {
    datachanneltest::deliverToOtherSide(client, msg, kControllerNode, kFBlockNode, kClientID);
  }
  // A report as the FBlock would send it, straight to the controller.
  void report(uint16_t fktID, uint8_t opType, const Bytes& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = kFBlockID;
    msg.header.instID = kInstID;
    msg.header.functionID = fktID;
    msg.header.opType = opType;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    deliver(msg);
    // Answers or follow-up messages caused by the report are carried through before returning.
    relay();
  }
  // A channel from the shadow; its view ID.
  uint16_t openChannel() {
    // The view ID comes back at once; the relay then carries the create request and its answer to
    // the end.
    const uint16_t view = shadow.addView();
    relay();
    return view;
  }
  std::vector<CZvLogDevInfoData> eventsOf(uint32_t reason) const {
    std::vector<CZvLogDevInfoData> out;
    for (const auto& e : events.events) {
      if (e.reason == reason) out.push_back(e);
    }
    return out;
  }

  static constexpr int kMaxRounds = 64;
  // Declared first, so it is destroyed last, after every member that may use the clock.
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  ChannelDevice* device;  // owned by the client's admin
  CZvFunctionMotherDataChannel mother{kMotherID};
  ChannelLogDev logDev;
  CZvLogFuncMotherDataChannel shadow{CZvLogFuncBaseConfig(), kMotherID};
  Recorder events;
};

TEST_F(ChannelWorld, ControllerCreatesSwitchesReceivesAndRemovesAChannel) {
  const uint16_t view = openChannel();
  ASSERT_NE(view, CZvLogFuncMotherDataChannel::kNoView);
  // Exactly one creation event, sent by the mother shadow for this view.
  const std::vector<CZvLogDevInfoData> created = eventsOf(R::REASON_DATAWINDOW_CREATE);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].senderHandle, view);
  EXPECT_EQ(created[0].functionID, kMotherID);
  const uint16_t sink = shadow.getSinkHandle(view);
  EXPECT_EQ(sink, kPool[0]);
  // The sink handle maps back to the same view.
  EXPECT_EQ(shadow.findSession4FuncID(sink), view);
  CZvLogFuncDataChannel* channel = shadow.getDataChannel(view);
  ASSERT_NE(channel, nullptr);
  // The channel shadow is registered on the logical device under the sink ID as its function ID.
  EXPECT_EQ(logDev.findFunction(sink), channel);
  // The create method keeps no request or session once the answer has been handled.
  EXPECT_EQ(logDev.create.pendingRequests(), 0u);
  EXPECT_EQ(logDev.create.sessionCount(), 0u);

  // The list told the controller about the channel; it switches it on.
  const uint16_t tag = logDev.list.getTagForSinkHandle(sink);
  ASSERT_NE(tag, ZvDataChannel::kNoTag);
  EXPECT_EQ(logDev.list.getFktIDMotherDataChannel(tag), kMotherID);
  EXPECT_EQ(logDev.list.getDeviceIDApp(tag), kControllerNode);
  EXPECT_FALSE(logDev.list.getChannelStatus(tag));
  // The status is only recorded locally; sendRecordedSet sends it, and only after the relay is the
  // FBlock's window active.
  ASSERT_TRUE(logDev.list.setChannelStatus(tag, true));
  ASSERT_TRUE(logDev.list.sendRecordedSet());
  relay();
  EXPECT_TRUE(mother.getDataWindow(sink)->isActive());
  EXPECT_TRUE(logDev.list.getChannelStatus(tag));

  // Data on the channel arrive as its Status.
  channel->addObserver(&events);
  const Bytes data{0x10, 0x20, 0x30};
  ASSERT_TRUE(mother.send(sink, CZvByteStream(data.data(), static_cast<uint32_t>(data.size()))));
  relay();
  const std::vector<CZvLogDevInfoData> statuses = eventsOf(R::REASON_STATUS);
  // back() takes the newest status, which is the one carrying these bytes.
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().functionID, sink);
  EXPECT_EQ(bytesOf(channel->getData()), data);

  // Removal goes through the FBlock; after the relay the view, the function, the FBlock's window
  // and the list line are all gone.
  ASSERT_TRUE(shadow.removeView(view));
  relay();
  const std::vector<CZvLogDevInfoData> destroyed = eventsOf(R::REASON_DATAWINDOW_DESTROY);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].senderHandle, view);
  EXPECT_EQ(shadow.sizeViews(), 0u);
  EXPECT_EQ(logDev.findFunction(sink), nullptr);
  EXPECT_FALSE(mother.hasDataWindow(sink));
  EXPECT_EQ(logDev.list.getTagForSinkHandle(sink), ZvDataChannel::kNoTag);
  EXPECT_EQ(logDev.remove.pendingRequests(), 0u);
}

TEST_F(ChannelWorld, RefusedRequestsReachTheApplicationAsTheMothersError) {
  struct Case {
    const char* what;
    uint16_t motherID;  // the mother the shadow names
    uint16_t freeIDs;   // IDs left in the FBlock's pool
    uint8_t code;
    Bytes info;
  };
  // For the unknown mother, the error info is the position byte, then the mother ID big-endian:
  // 0x421 gives 0x04 then 0x21.
  const Case cases[] = {
      {"unknown mother",
       kUnknownMotherID,
       2,
       ZvMOSTTypes::ERROR_PARAMETER_WRONG,
       {ZvDataChannel::kPositionFktIDMother, kUnknownMotherID >> 8, kUnknownMotherID & 0xFF}},
      {"empty pool", kMotherID, 0, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh shadow for each case, naming the mother under test; it is added here and removed at
    // the end of the iteration.
    CZvLogFuncMotherDataChannel other(CZvLogFuncBaseConfig(), c.motherID);
    logDev.addFunction(&other);
    other.addObserver(&events);
    while (mother.getFreeChannelFktIDs().size() > c.freeIDs) openChannel();
    events.events.clear();
    // addView still returns a view, but getDataChannel finds no channel for it below.
    const uint16_t view = other.addView();
    relay();
    const std::vector<CZvLogDevInfoData> errors = eventsOf(R::REASON_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // The error is raised under the CreateDataChannel function ID, not the mother's.
    EXPECT_EQ(errors[0].functionID, kCreate);
    EXPECT_EQ(other.getErrorCode(), c.code);
    EXPECT_EQ(bytesOf(other.getErrorInfo()), c.info);
    EXPECT_EQ(other.getDataChannel(view), nullptr);
    EXPECT_EQ(logDev.create.pendingRequests(), 0u);
    EXPECT_EQ(logDev.create.sessionCount(), 0u);
    logDev.removeFunction(&other);
  }
}

TEST_F(ChannelWorld, MalformedAndUnaskedAnswersLeaveNoChannel) {
  struct Case {
    const char* what;
    uint8_t opType;
    Bytes afterHandle;
    uint32_t reason;  // raised on the method shadow
  };
  const Case cases[] = {
      {"ResultAck without sink handle",
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {},
       R::REASON_ERROR_INTERNAL},
      {"ResultAck with half a sink handle",
       ZvMOSTTypes::OPTYPE_RESULTACK,
       {0x09},
       R::REASON_ERROR_INTERNAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A request whose answer is made up here.
    client.sent.clear();
    const uint16_t handle = logDev.create.create(&shadow);
    ASSERT_NE(handle, CZvLogFuncMethod::kNoHandle);
    client.sent.clear();
    events.events.clear();
    // The handle is placed big-endian and the case's bytes follow it; {0x09} makes only half of a
    // two-byte sink handle.
    Bytes payload{static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle)};
    payload.insert(payload.end(), c.afterHandle.begin(), c.afterHandle.end());
    report(kCreate, c.opType, payload);
    const std::vector<CZvLogDevInfoData> raised = eventsOf(c.reason);
    ASSERT_EQ(raised.size(), 1u);
    // Both malformed answers count as a wrong parameter on the create method, and no view or
    // session remains.
    EXPECT_EQ(logDev.create.getErrorCode(), ZvMOSTTypes::ERROR_PARAMETER_WRONG);
    EXPECT_EQ(shadow.sizeViews(), 0u);
    EXPECT_EQ(logDev.create.pendingRequests(), 0u);
    EXPECT_EQ(logDev.create.sessionCount(), 0u);
  }
  // Answers for sessions nobody opened are dropped.
  events.events.clear();
  // 0x7F7F is used as a handle for which no create or remove request was made; the last report
  // holds only one byte.
  report(kCreate, ZvMOSTTypes::OPTYPE_RESULTACK, {0x7F, 0x7F, 0x09, 0x00});
  report(kRemove, ZvMOSTTypes::OPTYPE_ERRORACK, {0x7F, 0x7F, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC});
  report(kCreate, ZvMOSTTypes::OPTYPE_RESULTACK, {0x7F});
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(shadow.sizeViews(), 0u);
}

TEST_F(ChannelWorld, RefusedRemovalKeepsTheChannel) {
  const uint16_t view = openChannel();
  const uint16_t handle = logDev.remove.remove(&shadow, shadow.getSinkHandle(view));
  ASSERT_NE(handle, CZvLogFuncMethod::kNoHandle);
  client.sent.clear();  // the FBlock never sees it; its refusal is made up here
  events.events.clear();
  // The handle is placed big-endian, followed by the error code.
  report(kRemove, ZvMOSTTypes::OPTYPE_ERRORACK,
         {static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle),
          ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC});
  const std::vector<CZvLogDevInfoData> errors = eventsOf(R::REASON_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].functionID, kRemove);
  EXPECT_EQ(shadow.getErrorCode(), ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC);
  // After the refusal the channel and its view stay, and no destroy event is raised.
  EXPECT_NE(shadow.getDataChannel(view), nullptr);
  EXPECT_TRUE(eventsOf(R::REASON_DATAWINDOW_DESTROY).empty());
  EXPECT_EQ(logDev.remove.pendingRequests(), 0u);
  EXPECT_EQ(logDev.remove.sessionCount(), 0u);
}

TEST_F(ChannelWorld, AnswerForAMotherThatWentAwayIsDropped) {
  uint16_t handle = 0;
  {
    // The mother shadow lives only in this scope, so it is destroyed while its request is still
    // queued.
    CZvLogFuncMotherDataChannel gone(CZvLogFuncBaseConfig(), kMotherID);
    logDev.addFunction(&gone);
    handle = gone.addView();
    ASSERT_NE(handle, CZvLogFuncMethod::kNoHandle);
    // The request is on its way when the shadow is destroyed.
  }
  // The FBlock handles the request and answers, and the controller drops that answer: nothing is
  // pending and no function sits at kPool[0].
  relay();
  EXPECT_EQ(logDev.create.pendingRequests(), 0u);
  EXPECT_EQ(logDev.findFunction(kPool[0]), nullptr);
}

TEST_F(ChannelWorld, ResetAndDeleteViewForgetChannelsLocally) {
  const uint16_t first = openChannel();
  const uint16_t second = openChannel();
  ASSERT_EQ(shadow.sizeViews(), 2u);
  events.events.clear();
  // deleteView forgets the first channel on the controller only; the second channel's function
  // stays registered.
  shadow.deleteView(first);
  EXPECT_EQ(logDev.findFunction(kPool[0]), nullptr);
  EXPECT_NE(logDev.findFunction(kPool[1]), nullptr);
  // reset drops every remaining view locally, with no request to the FBlock and no event.
  shadow.reset();
  EXPECT_EQ(shadow.sizeViews(), 0u);
  EXPECT_EQ(shadow.getDataChannel(second), nullptr);
  EXPECT_EQ(logDev.findFunction(kPool[1]), nullptr);
  EXPECT_TRUE(events.events.empty());  // nothing was asked of the FBlock
  // After reset the view is unknown, so removeView has nothing to ask for.
  EXPECT_FALSE(shadow.removeView(second));
  // Without a CreateDataChannel shadow there is no view to ask for.
  CZvLogFuncMotherDataChannel loose(CZvLogFuncBaseConfig(), kMotherID);
  EXPECT_EQ(loose.addView(), CZvLogFuncMotherDataChannel::kNoView);
}

TEST_F(ChannelWorld, FBlockSideResetsInvalidateTheDataAndTheListButKeepTheLines) {
  openChannel();
  CZvFunctionDataChannel* channel = mother.getDataWindow(kPool[0]);
  ASSERT_NE(channel, nullptr);
  const Bytes data{1, 2};
  // The data on the FBlock side fill the channel's cache, which reset clears again.
  mother.send(kPool[0], CZvByteStream(data.data(), static_cast<uint32_t>(data.size())));
  ASSERT_TRUE(channel->isCacheDataInitialized());
  channel->reset();
  EXPECT_FALSE(channel->isCacheDataInitialized());
  const uint16_t tag = device->list.getTagForSinkHandle(kPool[0]);
  ASSERT_NE(tag, ZvDataChannel::kNoTag);
  // List reset clears the cache flag on every element of the line, from the sink handle up to
  // kElementCount.
  device->list.reset();
  for (uint32_t e = CZvFunctionDataChannelList::kElementSinkHandle;
       e < CZvFunctionDataChannelList::kElementCount; ++e) {
    EXPECT_FALSE(device->list.getParam(tag, e)->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED))
        << e;
  }
  EXPECT_NE(device->list.getTags().size(), 1u);  // the line itself stays
}

TEST_F(ChannelWorld, SinkHandleTakenOnTheControllerLeavesTheOtherFunctionInPlace) {
  // The application already uses the ID the FBlock will hand out.
  CZvLogFuncDataChannel squatter(CZvLogFuncBaseConfig(), kPool[0]);
  logDev.addFunction(&squatter);
  const uint16_t view = openChannel();
  // The mother shadow makes no channel and raises no creation event, and squatter stays registered
  // under that ID.
  EXPECT_EQ(shadow.getDataChannel(view), nullptr);
  EXPECT_TRUE(eventsOf(R::REASON_DATAWINDOW_CREATE).empty());
  EXPECT_EQ(logDev.findFunction(kPool[0]), &squatter);
  logDev.removeFunction(&squatter);
}

TEST_F(ChannelWorld, LogicalDeviceMakesTheShadowsOnDemand) {
  // Nothing is added to this second logical device, yet getFunction yields objects of the expected
  // shadow classes for all four IDs.
  CZvLogDevBase other(kFBlockID, kInstID + 1, nullptr, &client);
  EXPECT_NE(dynamic_cast<CZvLogFuncCreateDataChannel*>(other.getFunction(kCreate)), nullptr);
  EXPECT_NE(dynamic_cast<CZvLogFuncRemoveDataChannel*>(other.getFunction(kRemove)), nullptr);
  EXPECT_NE(dynamic_cast<CZvLogFuncDataChannelList*>(
                other.getFunction(ZvDataChannel::kFktIDDataChannelList)),
            nullptr);
  EXPECT_NE(dynamic_cast<CZvLogFuncLongArrayInfo*>(other.getFunction(ZvLongArrayInfo::kFktID)),
            nullptr);
}

}  // namespace
