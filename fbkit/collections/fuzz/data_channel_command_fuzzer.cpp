// Feeds an FBlock holding a mother data channel, the CreateDataChannel and
// RemoveDataChannel methods and the channel list arbitrary commands from
// external and internal controllers, mixed with the application's moves
// (sending data, net-offs). A logical device in the same process holds the
// controller's shadows (mother, methods, list); it gets arbitrary reports
// too, and its own requests (asking for and removing channels, switching
// them) are relayed to the FBlock with the answers relayed back. Every byte
// sequence must be handled without a crash or a leak, no channel ID may be
// lost or handed out twice, and every channel the controller holds must be
// reachable through its logical device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/collections/tests/data_channel_test_support.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

using datachanneltest::ChannelDevice;

constexpr uint8_t kFBlockID = 0x31;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kMotherID = 0x410;
constexpr uint16_t kFirstChannelID = 0x900;
constexpr uint16_t kPoolSize = 4;
constexpr uint32_t kClientID = 3;
// Where the FBlock seems to live for the logical device, and the
// controller's own node.
constexpr uint16_t kFBlockNode = 0x0200;
constexpr uint16_t kOwnNode = 0x0100;
// Relay rounds after one step; a request and its answers need a few.
constexpr int kRelayRounds = 8;
// Two external controllers and one inside the unit.
constexpr uint16_t kNodes[] = {0x0101, 0x0300, 0x1100};

// The controller's logical device, with the shadow of the mother.
class LogDev : public datachanneltest::ChannelLogDev {
 public:
  explicit LogDev(CZvMOSTClientImpl* client) : ChannelLogDev(kFBlockID, kInstID, client) {}
  CZvLogFuncMotherDataChannel mother{CZvLogFuncBaseConfig(), kMotherID};
};

// Hands what was sent to the other side until quiet: commands to the
// FBlock as from the controller's node, reports to the logical device.
void relay(CZvCapturingMOSTClient& client) {
  for (int round = 0; round < kRelayRounds && !client.sent.empty(); ++round) {
    std::vector<DSYSMOSTTypes::MessageType> batch;
    batch.swap(client.sent);
    for (const auto& msg : batch)
      datachanneltest::deliverToOtherSide(client, msg, kOwnNode, kFBlockNode, kClientID);
    CZvEventLoop::current().runUntilIdle();
  }
  client.sent.clear();
}

// Every view of the mother shadow has its channel in the logical device.
void checkShadows(const LogDev& logDev, const std::vector<uint16_t>& views) {
  for (uint16_t view : views) {
    CZvLogFuncDataChannel* channel = logDev.mother.getDataChannel(view);
    if (channel != nullptr && logDev.findFunction(channel->getFunctionID()) != channel) abort();
  }
}

// Every ID is either spare or a live channel with a line in the list.
void checkBookkeeping(const CZvFunctionMotherDataChannel& mother, const ChannelDevice& device) {
  if (mother.getFreeChannelFktIDs().size() + mother.sizeDataWindows() != kPoolSize) abort();
  if (device.list.getActualDynArraySize() != mother.sizeDataWindows() + 1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(kClientID, kOwnNode);
  auto* device = new ChannelDevice(kFBlockID, kInstID, &client);
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  LogDev logDev(&client);
  client.getLogDevAdmin().addLogDev(device->getFBlockKey(), &logDev);
  client.informationConnect({{kFBlockNode, device->getFBlockKey()}});
  for (CZvLogFuncBase* f :
       {static_cast<CZvLogFuncBase*>(&logDev.create), static_cast<CZvLogFuncBase*>(&logDev.remove),
        static_cast<CZvLogFuncBase*>(&logDev.list), static_cast<CZvLogFuncBase*>(&logDev.mother)}) {
    logDev.addFunction(f);
  }
  {
    CZvFunctionMotherDataChannel mother(kMotherID);
    device->addFunction(&device->create);
    device->addFunction(&device->remove);
    device->addFunction(&device->list);
    device->addFunction(&mother);
    device->addDynArray(ZvDataChannel::kFktIDDataChannelList, &device->list);
    device->addMotherDataChannel(kMotherID, &mother);
    device->list.iArray();
    device->list.addNotificationListener(kNodes[0] | (kClientID << 16));
    device->list.addNotificationListener(kOwnNode | (kClientID << 16));
    for (uint16_t i = 0; i < kPoolSize; ++i) mother.addFreeChannelFktID(kFirstChannelID + i);
    std::vector<uint16_t> views;

    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      const uint16_t node = kNodes[(what >> 4) % 3];
      switch (what % 7) {
        case 0:
        case 1: {  // a command to a data channel function or a channel
          static const uint16_t kFunctions[] = {ZvDataChannel::kFktIDCreateDataChannel,
                                                ZvDataChannel::kFktIDRemoveDataChannel,
                                                ZvDataChannel::kFktIDDataChannelList,
                                                kMotherID,
                                                kFirstChannelID,
                                                kFirstChannelID + 1};
          const uint16_t fktID = kFunctions[in.u8() % 6];
          const uint8_t opType = in.u8() & 0x0F;
          const CZvByteStream payload = in.stream(in.u8());
          CZvMOSTHeader header(node, kFBlockID, kInstID, fktID, opType,
                               static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          m.routingAddress = node | (kClientID << 16);
          client.getDeviceAdmin().dispatchMOSTMessage(m);
          break;
        }
        case 2: {  // the application sends data on a channel, known or not
          const uint16_t sink = static_cast<uint16_t>(kFirstChannelID + in.u8() % (kPoolSize + 1));
          mother.send(sink, in.stream(in.u8()));
          break;
        }
        case 3: {  // any report to the controller's shadows or its channels
          static const uint16_t kShadows[] = {ZvDataChannel::kFktIDCreateDataChannel,
                                              ZvDataChannel::kFktIDRemoveDataChannel,
                                              ZvDataChannel::kFktIDDataChannelList,
                                              kMotherID,
                                              kFirstChannelID,
                                              kFirstChannelID + 1};
          const uint16_t fktID = kShadows[in.u8() % 6];
          const uint8_t opType = static_cast<uint8_t>(ZvMOSTTypes::OPTYPE_ERRORACK + in.u8() % 7);
          // Sender handles of live requests are worth hitting.
          CZvByteStream payload;
          if ((in.u8() & 1) != 0 && !views.empty())
            payload.writeU16BE(views[in.u8() % views.size()]);
          const CZvByteStream rest = in.stream(in.u8());
          payload.write(rest.getData(), rest.getSize());
          CZvMOSTHeader header(kFBlockNode, kFBlockID, kInstID, fktID, opType,
                               static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          m.routingAddress = kFBlockNode | (kClientID << 16);
          client.getLogDevAdmin().dispatchMOSTMessage(m);
          break;
        }
        case 4: {  // the controller asks for a channel, or removes one
          if ((what & 0x08) != 0 || views.empty()) {
            const uint16_t view = logDev.mother.addView();
            if (view != CZvLogFuncMotherDataChannel::kNoView &&
                view != CZvLogFuncMethod::kNoHandle) {
              views.push_back(view);
            }
          } else {
            logDev.mother.removeView(views[in.u8() % views.size()]);
          }
          break;
        }
        case 5: {  // the controller switches a line of its list copy, or forgets views
          const std::vector<uint16_t>& tags = logDev.list.getTags();
          const uint16_t tag = tags.empty() ? 0 : tags[in.u8() % tags.size()];
          if ((what & 0x08) != 0) {
            if (logDev.list.setChannelStatus(tag, (in.u8() & 1) != 0))
              logDev.list.sendRecordedSet();
          } else if (!views.empty()) {
            logDev.mother.deleteView(views[in.u8() % views.size()]);
          } else {
            logDev.mother.reset();
          }
          break;
        }
        default:  // a controller goes away
          device->netOff((what & 0x08) != 0 ? DSYSMOSTServer::CLEANUP_EXTERNAL
                                            : DSYSMOSTServer::CLEANUP_INTERNAL,
                         kOwnNode, node);
          break;
      }
      CZvEventLoop::current().runUntilIdle();
      relay(client);
      checkBookkeeping(mother, *device);
      checkShadows(logDev, views);
    }
  }
  client.getLogDevAdmin().removeLogDev(&logDev);
  return 0;
}
