/*
 * Implements the OPType classifications, error-info test, device-ID and routing-address packing,
 * InstAny lookup and Version text form declared with the protocol values. Each helper depends only
 * on its arguments, apart from Version::parse, which writes the version's fields.
 */
#include "fbkit/client/most_types.h"

#include <cstdio>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_protocol.h"

namespace ZvMOSTTypes {

bool isPropertyCommand(uint8_t opType) { return opType <= OPTYPE_GETINTERFACE; }

// Method commands are 0 to 2 and 5 to 8; 3 and 4 (Increment, Decrement) exist only for properties.
bool isMethodCommand(uint8_t opType) {
  return opType <= OPTYPE_STARTRESULT ||
         (opType >= OPTYPE_GETINTERFACE && opType <= OPTYPE_STARTACK);
}

bool isPropertyReport(uint8_t opType) {
  return opType == OPTYPE_STATUS || opType == OPTYPE_INTERFACE || opType == OPTYPE_ERROR;
}

bool isMethodReport(uint8_t opType) { return opType >= OPTYPE_ERRORACK && opType <= OPTYPE_ERROR; }

bool isAckOptype(uint8_t opType) {
  return isAckCommand(opType) || opType == OPTYPE_PROCESSINGACK || opType == OPTYPE_RESULTACK;
}

// Example: 0x05 and 0x42 give false, 0x06 gives true.
bool withErrorInfo(uint8_t errorCode) {
  return !(errorCode == ERROR_INVALID_LENGTH ||
           (errorCode >= ERROR_BUSY && errorCode <= ERROR_METHOD_ABORTED));
}

uint16_t createDeviceID(uint16_t address, uint8_t subnet) {
  // Example: address 0x1234 and subnet 2 give 0x2234; address bits above the low 12 are dropped.
  return static_cast<uint16_t>((subnet << 12) | (address & 0x0FFF));
}

uint8_t getSubnetID(uint16_t deviceID) { return static_cast<uint8_t>(deviceID >> 12); }

uint32_t createRoutingAddress(uint16_t deviceID, uint16_t clientID) {
  // Example: deviceID 0x0100 and clientID 3 give 0x00030100.
  return static_cast<uint32_t>(deviceID) | (static_cast<uint32_t>(clientID) << 16);
}

uint16_t getDeviceId(uint32_t routingAddress) { return static_cast<uint16_t>(routingAddress); }

uint16_t getMostClientId(uint32_t routingAddress) {
  return static_cast<uint16_t>(routingAddress >> 16);
}

bool isExternal(uint16_t deviceID) { return DSYSMOSTTypes::isExtMostAddress(deviceID); }

bool isExternal(uint32_t routingAddress) {
  return DSYSMOSTTypes::isExtMostAddress(getDeviceId(routingAddress));
}

// A key is fblockID in the high byte and instID in the low one, so in sorted keys the first match
// has that FBlock's lowest instance. For example, with keys {0x2201, 0x2203, 0x3100}, 0x22 gives
// 0x01, and 0x30 stops at 0x3100 and gives 0xFF.
uint8_t resolveInstAny(uint8_t fblockID, const std::vector<uint16_t>& sortedKeys) {
  for (uint16_t key : sortedKeys) {
    uint8_t id = static_cast<uint8_t>(key >> 8);
    if (id == fblockID) return static_cast<uint8_t>(key);
    if (id > fblockID) break;  // sorted: no later key can match
  }
  return 0xFF;
}

CZvString Version::asString() const {
  return CZvString::formatted("%hu.%hu.%hu.", major, minor, build);
}

bool Version::parse(const char* text) {
  if (text == nullptr) return false;
  unsigned short a = 0, b = 0, c = 0;
  // Fields are assigned only after all three numbers were read, so "1.2" returns false with the
  // version unchanged. Trailing text after the third number is ignored.
  if (std::sscanf(text, "%hu.%hu.%hu", &a, &b, &c) != 3) return false;
  major = a;
  minor = b;
  build = c;
  return true;
}

}  // namespace ZvMOSTTypes
