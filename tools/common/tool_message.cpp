/*
 * Converts the framework's two message shapes into the SZvMostMessage that the tools print. Each
 * is stamped with the time of conversion from CZvMessagePrinter::nowUs, not with any time the
 * message carries.
 */
#include "tools/common/tool_message.h"

#include "fbkit/client/most_protocol.h"
#include "tools/common/message_printer.h"

SZvMostMessage ZvToolMessage(const DSYSMOSTTypes::MessageType& msg,
                             SZvMostMessage::Direction direction, uint32_t clientID) {
  SZvMostMessage m;
  m.direction = direction;
  // Without transmission info the field keeps its default from SZvMostMessage.
  if (msg.transmissionVariant.holdsTransmissionInfo()) {
    m.transmissionInfo = msg.transmissionVariant.rawValue();
  }
  m.timeUs = CZvMessagePrinter::nowUs();
  m.source = msg.header.sourceAddress;
  m.target = msg.header.targetAddress;
  m.fblockID = msg.header.fblockID;
  m.instID = msg.header.instID;
  m.functionID = msg.header.functionID;
  m.opType = msg.header.opType;
  m.data = msg.data.getData();
  m.size = msg.data.getSize();
  m.clientID = clientID;
  return m;
}

SZvMostMessage ZvToolMessage(const CZvMOSTMessageData& msg, uint16_t target, uint32_t clientID) {
  SZvMostMessage m;
  m.transmissionInfo = msg.transmissionInfo;
  // A report whose transmission info marks a failure is shown as bounced, and every other report
  // as received.
  m.direction = ZvMOSTTypes::isTransmissionFailure(msg.transmissionInfo)
                    ? SZvMostMessage::kBounced
                    : SZvMostMessage::kReceived;
  m.timeUs = CZvMessagePrinter::nowUs();
  // The header's device ID gives the sender, and the caller supplies the target.
  m.source = msg.header.getDeviceID();
  m.target = target;
  m.fblockID = msg.header.getFBlockID();
  m.instID = msg.header.getInstID();
  m.functionID = msg.header.getFunctionID();
  m.opType = msg.header.getOpType();
  m.data = msg.data.getData();
  m.size = msg.data.getSize();
  m.clientID = clientID;
  return m;
}
