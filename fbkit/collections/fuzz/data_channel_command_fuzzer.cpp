// Feeds an FBlock holding a mother data channel, the CreateDataChannel and
// RemoveDataChannel methods and the channel list arbitrary commands from
// external and internal controllers, mixed with the application's moves
// (sending data, net-offs). Every byte sequence must be handled without a
// crash or a leak, and no channel ID may be lost or handed out twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

constexpr uint8_t kFBlockID = 0x31;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kMotherID = 0x410;
constexpr uint16_t kFirstChannelID = 0x900;
constexpr uint16_t kPoolSize = 4;
constexpr uint32_t kClientID = 3;
// Two external controllers and one inside the unit.
constexpr uint16_t kNodes[] = {0x0101, 0x0300, 0x1100};

class Device : public CZvDeviceBase {
 public:
  explicit Device(IZvMOSTClientPort* client) : CZvDeviceBase(kFBlockID, kInstID, nullptr, client, true) {}
  CZvFunctionBase* getCreateDataChannelPtr() override { return &create; }
  CZvFunctionBase* getRemoveDataChannelPtr() override { return &remove; }
  CZvFunctionBase* getDataChannelListPtr() override { return &list; }
  CZvFunctionCreateDataChannel create;
  CZvFunctionRemoveDataChannel remove;
  CZvFunctionDataChannelList list;
};

// Every ID is either spare or a live channel with a line in the list.
void checkBookkeeping(const CZvFunctionMotherDataChannel& mother, const Device& device) {
  if (mother.getFreeChannelFktIDs().size() + mother.sizeDataWindows() != kPoolSize) abort();
  if (device.list.getActualDynArraySize() != mother.sizeDataWindows() + 1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(kClientID, 0x0100);
  auto* device = new Device(&client);
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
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
    for (uint16_t i = 0; i < kPoolSize; ++i) mother.addFreeChannelFktID(kFirstChannelID + i);

    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      const uint16_t node = kNodes[(what >> 4) % 3];
      switch (what % 4) {
        case 0:
        case 1: {  // a command to a data channel function or a channel
          static const uint16_t kFunctions[] = {
              ZvDataChannel::kFktIDCreateDataChannel, ZvDataChannel::kFktIDRemoveDataChannel,
              ZvDataChannel::kFktIDDataChannelList, kMotherID, kFirstChannelID, kFirstChannelID + 1};
          const uint16_t fktID = kFunctions[in.u8() % 6];
          const uint8_t opType = in.u8() & 0x0F;
          const CZvByteStream payload = in.stream(in.u8());
          CZvMOSTHeader header(node, kFBlockID, kInstID, fktID, opType, static_cast<uint16_t>(payload.getSize()));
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
        default:  // a controller goes away
          device->netOff((what & 0x08) != 0 ? DSYSMOSTServer::CLEANUP_EXTERNAL : DSYSMOSTServer::CLEANUP_INTERNAL,
                         0x0100, node);
          break;
      }
      CZvEventLoop::current().runUntilIdle();
      checkBookkeeping(mother, *device);
      client.sent.clear();
    }
  }
  return 0;
}
