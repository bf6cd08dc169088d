/*
 * Converts between the server's MessageType and CZvMOSTMessageData in both directions.
 * fromMessageType returns a fresh object filled by fillFromMessageType, which overwrites every
 * field of its target.
 */
#include "fbkit/client/most_message_view.h"

namespace ZvMOSTMessageView {

CZvMOSTMessageData fromMessageType(const DSYSMOSTTypes::MessageType& msg,
                                   int32_t transmissionInfo) {
  CZvMOSTMessageData data;
  fillFromMessageType(msg, transmissionInfo, data);
  return data;
}

void fillFromMessageType(const DSYSMOSTTypes::MessageType& msg, int32_t transmissionInfo,
                         CZvMOSTMessageData& into) {
  // For example, a 70000-byte payload gives the header length 0xFFFF, while data still holds all
  // 70000 bytes.
  const uint32_t size = msg.data.getSize();
  // The header's length field has 16 bits; the payload itself is kept whole.
  into.header = CZvMOSTHeader(msg.header.sourceAddress, msg.header.fblockID, msg.header.instID,
                              msg.header.functionID, msg.header.opType,
                              static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
  into.data.assign(msg.data.getData(), size);
  into.transmissionType = msg.transmissionType;
  into.transmissionInfo = static_cast<DSYSMOSTTypes::eTransmissionInfo>(transmissionInfo);
  // A received message gets no TX control. Its routing address comes from the server header, not
  // from the device ID.
  into.txControl = DSYSMOSTTypes::TX_CONTROL_NONE;
  into.routingAddress = msg.header.routingAddress;
}

DSYSMOSTTypes::MessageType toMessageType(const CZvMOSTMessageData& data) {
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = data.transmissionType;
  msg.transmissionVariant.setTransmissionInfo(data.transmissionInfo);
  msg.header.sourceAddress = data.header.getDeviceID();
  msg.header.fblockID = data.header.getFBlockID();
  msg.header.instID = data.header.getInstID();
  msg.header.functionID = data.header.getFunctionID();
  msg.header.opType = data.header.getOpType();
  msg.header.routingAddress = data.routingAddress;
  msg.data = CZvBuffer(data.data.getData(), data.data.getSize());
  return msg;
}

}  // namespace ZvMOSTMessageView
