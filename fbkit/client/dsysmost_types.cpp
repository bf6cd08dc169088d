/*
 * Implements the address, transmission-type and transmission-variant tests declared in the header
 * as plain checks on their arguments.
 */
#include "fbkit/client/dsysmost_types.h"

namespace DSYSMOSTTypes {

bool isExtMostAddress(uint16_t address) {
  if (address == 0) return false;
  // This check comes before the mask test because 0xFFFF has its top nibble set and would
  // otherwise count as internal.
  if (address == 0xFFFF) return true;
  return (address & 0xF000) == 0;
}

bool isIntMostAddress(uint16_t address) { return address != 0xFFFF && (address & 0xF000) != 0; }

bool isCtrlMsg(eTransmissionType type) {
  return type == TRANSMISSION_TYPE_CONTROL || type == TRANSMISSION_TYPE_CONTROL_2;
}

bool isAsyncMsg(eTransmissionType type) {
  return type >= TRANSMISSION_TYPE_PACKET && type <= TRANSMISSION_TYPE_PACKET_3;
}

bool isTransmissionStatus(const MessageType& message) {
  // An empty or TX-control variant is never a status, whatever its raw value.
  if (!message.transmissionVariant.holdsTransmissionInfo()) return false;
  return ZvMOSTTypes::isTransmissionFailure(message.transmissionVariant.rawValue());
}

eTransmissionTXControl getTransmissionControl(const MessageType& message) {
  return message.transmissionVariant.getTXControl();
}

eTransmissionInfo getRXTransmissionInfo(const MessageType& message) {
  return message.transmissionVariant.getTransmissionInfo();
}

}  // namespace DSYSMOSTTypes
