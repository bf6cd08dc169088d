// Shared types of the DSYSMOSTServer service interface: the MOST message as
// exchanged with the MOST server process, registry entries, named FBlock keys
// and the transmission descriptors.
#ifndef FBKIT_CLIENT_DSYSMOST_TYPES_H
#define FBKIT_CLIENT_DSYSMOST_TYPES_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_buffer.h"
#include "platform/basalt/zv_string.h"

namespace DSYSMOSTTypes {

// The int32_t base fixes the size of each of these enums whatever the compiler would choose.
enum eMOSTCommunicationState : int32_t {
  COMMUNICATION_DOWN = 0,
  COMMUNICATION_UP = 1,
};

enum eMostNetState : int32_t {
  NET_STATE_OFF = 0,
  NET_STATE_ON = 1,
};

enum eMOSTConfigurationControl : int32_t {
  CONFIGURATION_NOT_OK = 0,
  CONFIGURATION_OK = 1,
};

// The codec writes these seven fields in declaration order into a 16-byte aligned record. Adding a
// field means updating writeFields, readFields, the record size and operator== together.
struct ZV_FBKIT_API MessageHeaderType {
  uint16_t targetAddress = 0;
  uint16_t sourceAddress = 0;
  uint8_t fblockID = 0;
  uint8_t instID = 0;
  uint16_t functionID = 0;
  uint8_t opType = 0;
  // The routing address lands at offset 12 of the aligned record, after three zero bytes.
  uint32_t routingAddress = 0;

  bool operator==(const MessageHeaderType& o) const {
    return targetAddress == o.targetAddress && sourceAddress == o.sourceAddress &&
           fblockID == o.fblockID && instID == o.instID && functionID == o.functionID &&
           opType == o.opType && routingAddress == o.routingAddress;
  }
  bool operator!=(const MessageHeaderType& o) const { return !(*this == o); }
};

// Empty, a TX control (messages to send) or a transmission info (received
// messages).
class ZV_FBKIT_API tTransmissionVariant {
 public:
  // The kind goes on the wire as a 32-bit integer ahead of the held value. The reader rejects any
  // other kind and leaves an empty variant with no value following.
  enum Kind : int32_t { KIND_EMPTY = 0, KIND_TX_CONTROL = 1, KIND_TRANSMISSION_INFO = 2 };

  // A default variant is empty and holds 0.
  tTransmissionVariant() = default;
  static tTransmissionVariant txControl(eTransmissionTXControl value) {
    return tTransmissionVariant(KIND_TX_CONTROL, value);
  }
  static tTransmissionVariant transmissionInfo(eTransmissionInfo value) {
    return tTransmissionVariant(KIND_TRANSMISSION_INFO, value);
  }

  Kind kind() const { return mKind; }
  bool isEmpty() const { return mKind == KIND_EMPTY; }
  bool holdsTXControl() const { return mKind == KIND_TX_CONTROL; }
  bool holdsTransmissionInfo() const { return mKind == KIND_TRANSMISSION_INFO; }
  // The held value as stored (0 when empty).
  int32_t rawValue() const { return mValue; }
  // Asking for the wrong kind gives TX_CONTROL_NONE rather than reinterpreting the value. For
  // example, a variant holding transmission info 4 answers TX_CONTROL_NONE here.
  eTransmissionTXControl getTXControl() const {
    return holdsTXControl() ? static_cast<eTransmissionTXControl>(mValue) : TX_CONTROL_NONE;
  }
  eTransmissionInfo getTransmissionInfo() const {
    return holdsTransmissionInfo() ? static_cast<eTransmissionInfo>(mValue)
                                   : TRANSMISSION_INFO_NONE;
  }

  // Each setter replaces the whole variant, so kind and value change together.
  void clear() { *this = tTransmissionVariant(); }
  void setTXControl(eTransmissionTXControl value) { *this = txControl(value); }
  void setTransmissionInfo(eTransmissionInfo value) { *this = transmissionInfo(value); }

  // Kind is part of equality, so an empty variant and a TX control holding 0 differ.
  bool operator==(const tTransmissionVariant& o) const {
    return mKind == o.mKind && mValue == o.mValue;
  }
  bool operator!=(const tTransmissionVariant& o) const { return !(*this == o); }

 private:
  // This constructor is private so that a kind is paired with a value only through txControl or
  // transmissionInfo.
  tTransmissionVariant(Kind kind, int32_t value) : mKind(kind), mValue(value) {}

  Kind mKind = KIND_EMPTY;
  int32_t mValue = 0;
};

struct ZV_FBKIT_API MessageType {
  // A default message is a control message with an empty variant and a zeroed header.
  eTransmissionType transmissionType = TRANSMISSION_TYPE_CONTROL;
  tTransmissionVariant transmissionVariant;
  MessageHeaderType header;
  CZvBuffer data;

  // The payload is part of equality, so equal headers with different data still differ.
  bool operator==(const MessageType& o) const {
    return transmissionType == o.transmissionType && transmissionVariant == o.transmissionVariant &&
           header == o.header && data == o.data;
  }
  bool operator!=(const MessageType& o) const { return !(*this == o); }
};

// One FBlock present on the ring: its device and its FBlock key.
struct ZV_FBKIT_API RegistryEntry {
  uint16_t deviceID = 0;
  uint16_t fblockKey = 0;

  bool operator==(const RegistryEntry& o) const {
    return deviceID == o.deviceID && fblockKey == o.fblockKey;
  }
  bool operator!=(const RegistryEntry& o) const { return !(*this == o); }
};

// The codec writes the 16-bit key first, then the name as a length-prefixed string.
struct ZV_FBKIT_API FBlockKeyStringType {
  uint16_t fblockKey = 0;
  CZvString name;

  bool operator==(const FBlockKeyStringType& o) const {
    return fblockKey == o.fblockKey && name == o.name;
  }
  bool operator!=(const FBlockKeyStringType& o) const { return !(*this == o); }
};

using MessageVector = std::vector<MessageType>;
using Registry = std::vector<RegistryEntry>;
using FBlockKeyVector = std::vector<uint16_t>;
using FBlockKeyStringVector = std::vector<FBlockKeyStringType>;

// OPTypes 0 to 8 are commands (requests), 9 to 15 reports.
inline bool isRequest(uint8_t opType) { return ZvMOSTTypes::isCommand(opType); }
// Both tests forward to ZvMOSTTypes, which defines the OPType ranges.
inline bool isReport(uint8_t opType) { return ZvMOSTTypes::isReport(opType); }

// External MOST addresses: 0x0001 to 0x0FFF and 0xFFFF.
ZV_FBKIT_API bool isExtMostAddress(uint16_t address);
// Internal addresses are those with a nonzero top nibble other than 0xFFFF, that is 0x1000 to
// 0xFFFE. Address 0 is neither internal nor external.
ZV_FBKIT_API bool isIntMostAddress(uint16_t address);

// Only the two control transmission types count.
ZV_FBKIT_API bool isCtrlMsg(eTransmissionType type);
// This is a range test, so it depends on TRANSMISSION_TYPE_PACKET to TRANSMISSION_TYPE_PACKET_3
// being contiguous and ascending.
ZV_FBKIT_API bool isAsyncMsg(eTransmissionType type);
// True when the message came back as a failed transmission (info 4 to 9).
ZV_FBKIT_API bool isTransmissionStatus(const MessageType& message);
// Returns TX_CONTROL_NONE unless the variant holds a TX control.
ZV_FBKIT_API eTransmissionTXControl getTransmissionControl(const MessageType& message);
// Returns TRANSMISSION_INFO_NONE unless the variant holds a transmission info.
ZV_FBKIT_API eTransmissionInfo getRXTransmissionInfo(const MessageType& message);

}  // namespace DSYSMOSTTypes

#endif  // FBKIT_CLIENT_DSYSMOST_TYPES_H
