// What the data-channel tests and the data-channel fuzz target share: an
// FBlock with the CreateDataChannel and RemoveDataChannel methods and the
// channel list, a logical device with their shadows, and the hand-over of a
// message the client sent to the other side of the same process.
#ifndef FBKIT_COLLECTIONS_TESTS_DATA_CHANNEL_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_DATA_CHANNEL_TEST_SUPPORT_H

#include <cstdint>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/collections/log_func_data_channel.h"
#include "fbkit/collections/log_func_data_channel_list.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"

namespace datachanneltest {

class ChannelDevice : public CZvDeviceBase {
 public:
  ChannelDevice(uint8_t fblockID, uint8_t instID, IZvMOSTClientPort* client)
      : CZvDeviceBase(fblockID, instID, nullptr, client, true) {}
  CZvFunctionBase* getCreateDataChannelPtr() override { return &create; }
  CZvFunctionBase* getRemoveDataChannelPtr() override { return &remove; }
  CZvFunctionBase* getDataChannelListPtr() override { return &list; }
  CZvFunctionCreateDataChannel create;
  CZvFunctionRemoveDataChannel remove;
  CZvFunctionDataChannelList list;
};

class ChannelLogDev : public CZvLogDevBase {
 public:
  ChannelLogDev(uint8_t fblockID, uint8_t instID, CZvMOSTClientImpl* client)
      : CZvLogDevBase(fblockID, instID, nullptr, client) {}
  CZvLogFuncBase* getCreateDataChannelPtr() override { return &create; }
  CZvLogFuncBase* getRemoveDataChannelPtr() override { return &remove; }
  CZvLogFuncCreateDataChannel create{CZvLogFuncBaseConfig()};
  CZvLogFuncRemoveDataChannel remove{CZvLogFuncBaseConfig()};
  CZvLogFuncDataChannelList list{CZvLogFuncBaseConfig()};
};

// Hands msg, which the client sent, to the other side: a command to the
// FBlock as from commandNode, a report to the logical device as from
// reportNode, each under clientID.
inline void deliverToOtherSide(CZvCapturingMOSTClient& client,
                               const DSYSMOSTTypes::MessageType& msg, uint16_t commandNode,
                               uint16_t reportNode, uint32_t clientID) {
  const CZvByteStream payload(msg.data.getData(), msg.data.getSize());
  const bool command = ZvMOSTTypes::isCommand(msg.header.opType);
  const uint16_t sender = command ? commandNode : reportNode;
  CZvMOSTHeader header(sender, msg.header.fblockID, msg.header.instID, msg.header.functionID,
                       msg.header.opType, static_cast<uint16_t>(payload.getSize()));
  CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                       DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  m.routingAddress = sender | (clientID << 16);
  if (command) {
    client.getDeviceAdmin().dispatchMOSTMessage(m);
  } else {
    client.getLogDevAdmin().dispatchMOSTMessage(m);
  }
}

}  // namespace datachanneltest

#endif  // FBKIT_COLLECTIONS_TESTS_DATA_CHANNEL_TEST_SUPPORT_H
