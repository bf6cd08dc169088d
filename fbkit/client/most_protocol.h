// The values of the MOST protocol as this framework uses them: OPTypes, MOST
// error codes, transmission types, TX controls and transmission infos, the
// addresses with a special meaning, the FBlock-wide function IDs, and the
// small classifications built on them. Every other file names these values
// from here instead of repeating the numbers.
//
// The one home of namespace ZvMOSTTypes. Depends on nothing but the base
// library's string, so that every layer (parameters, FBlock side, controller
// side, tools) can include it.
#ifndef FBKIT_CLIENT_MOST_PROTOCOL_H
#define FBKIT_CLIENT_MOST_PROTOCOL_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "platform/basalt/zv_string.h"

namespace ZvMOSTTypes {

// OPTypes numbered as in the MOST standard. Properties and methods share the
// numbers: 0 to 8 are commands (a controller to an FBlock), 9 to 15 reports
// (an FBlock back).
enum eOPType : uint8_t {
  // Property commands.
  OPTYPE_SET = 0,
  OPTYPE_GET = 1,
  OPTYPE_SETGET = 2,
  OPTYPE_INCREMENT = 3,
  OPTYPE_DECREMENT = 4,
  OPTYPE_GETINTERFACE = 5,
  // Method commands.
  OPTYPE_START = 0,
  OPTYPE_ABORT = 1,
  OPTYPE_STARTRESULT = 2,
  OPTYPE_STARTRESULTACK = 6,
  OPTYPE_ABORTACK = 7,
  OPTYPE_STARTACK = 8,
  // Reports.
  OPTYPE_ERRORACK = 9,
  OPTYPE_PROCESSINGACK = 10,
  OPTYPE_PROCESSING = 11,
  OPTYPE_STATUS = 12,
  OPTYPE_RESULT = 12,
  OPTYPE_RESULTACK = 13,
  OPTYPE_INTERFACE = 14,
  OPTYPE_ERROR = 15,
};

// The last command OPType and the highest OPType (4 bits).
constexpr uint8_t kLastCommandOPType = OPTYPE_STARTACK;
constexpr uint8_t kLastOPType = OPTYPE_ERROR;

// The available OPTypes of a function, FBlock side and controller side
// alike, are a mask with bit n set for OPType n (the Status and Result bit
// is 0x1000). opTypeBits(OPTYPE_SET, OPTYPE_GET, OPTYPE_STATUS) builds one.
constexpr uint32_t opTypeBit(uint8_t opType) { return uint32_t{1} << (opType & 0x1F); }
template <typename... TOPTypes>
constexpr uint32_t opTypeBits(TOPTypes... opTypes) {
  return (uint32_t{0} | ... | opTypeBit(static_cast<uint8_t>(opTypes)));
}

// Common masks: a read-only property, a property that is also set, a
// number that also steps, and an acknowledged method that can be aborted.
constexpr uint32_t kPropertyGetOPTypes = opTypeBits(OPTYPE_GET, OPTYPE_STATUS, OPTYPE_ERROR);
constexpr uint32_t kPropertySetGetOPTypes = kPropertyGetOPTypes | opTypeBit(OPTYPE_SET);
constexpr uint32_t kPropertyNumberOPTypes =
    kPropertySetGetOPTypes | opTypeBits(OPTYPE_INCREMENT, OPTYPE_DECREMENT);
constexpr uint32_t kMethodAckOPTypes =
    opTypeBits(OPTYPE_STARTRESULTACK, OPTYPE_ABORTACK, OPTYPE_PROCESSINGACK, OPTYPE_RESULTACK,
               OPTYPE_ERRORACK);

constexpr bool isCommand(uint8_t opType) { return opType <= kLastCommandOPType; }
constexpr bool isReport(uint8_t opType) { return opType > kLastCommandOPType; }
// StartResultAck, AbortAck and StartAck: their payload starts with the
// 2-byte sender handle, and so does every ErrorAck that answers them.
constexpr bool isAckCommand(uint8_t opType) {
  return opType == OPTYPE_STARTRESULTACK || opType == OPTYPE_ABORTACK || opType == OPTYPE_STARTACK;
}

// MOST error codes: the first payload byte of an Error (after the sender
// handle of an ErrorAck).
enum eErrorCode : uint8_t {
  ERROR_NONE = 0x00,
  ERROR_FKTID_NOT_AVAILABLE = 0x03,
  ERROR_OPTYPE_NOT_AVAILABLE = 0x04,
  ERROR_INVALID_LENGTH = 0x05,
  ERROR_PARAMETER_WRONG = 0x06,  // wrong or out of range
  ERROR_PARAMETER_NOT_AVAILABLE = 0x07,
  ERROR_NO_FUNCTION_GIVEN = 0x08,  // Notification.Set without a function ID
  ERROR_SEGMENTATION = 0x0C,
  ERROR_FUNCTION_SPECIFIC = 0x20,
  ERROR_BUSY = 0x40,
  ERROR_NOT_AVAILABLE = 0x41,
  ERROR_PROCESSING = 0x42,
  ERROR_METHOD_ABORTED = 0x43,
  ERROR_INVALID_SESSION = 0x80,
  ERROR_SESSION_PENDING = 0x81,  // the method's session has not finished yet
  // Never sent: marks a failed transmission recorded on this node.
  ERROR_LOCAL_TRANSMISSION_FAILURE = 0xF0,
};

// Error info of Notification.Set errors with code ERROR_FUNCTION_SPECIFIC.
constexpr uint8_t kErrorInfoUnknownFunctions = 0x10;   // the offending IDs follow
constexpr uint8_t kErrorInfoNoFunctionReached = 0x20;  // set-all / clear-all reached none
// Error info of ERROR_PARAMETER_WRONG / ERROR_PARAMETER_NOT_AVAILABLE: the
// 1-based position of the parameter comes first.
constexpr uint8_t kFirstParameterPosition = 0x01;

// A function's maturity, as FBlockInfo reports it.
using eFunctionMaturity = int32_t;

// The MOST communication state as the server reports it: 1 means up.
using tMostCommunicationState = int32_t;

// FBlock IDs and instance IDs with a meaning of their own.
constexpr uint8_t kInstAny = 0x00;               // "whichever instance there is"
constexpr uint8_t kInstBroadcast = 0xFF;         // every instance
constexpr uint8_t kFBlockBroadcast = 0xFF;       // every FBlock
constexpr uint8_t kFirstReservedFBlock = 0xF0;   // 0xF0..0xFE are left out of
constexpr uint8_t kLastReservedFBlock = 0xFE;    // FBlock broadcasts
constexpr uint16_t kCatchAllFBlockKey = 0xFFFF;  // sees what no device took
// The MOST broadcast address: a message to it reaches every node.
constexpr uint16_t kBroadcastDeviceID = 0x03C8;
// The device ID answered for an FBlock that no registry entry names.
constexpr uint16_t kUnknownDeviceID = 0xFFFF;
constexpr bool isReservedFBlock(uint8_t fblockID) {
  return fblockID >= kFirstReservedFBlock && fblockID <= kLastReservedFBlock;
}
constexpr uint16_t makeFBlockKey(uint8_t fblockID, uint8_t instID) {
  return static_cast<uint16_t>((fblockID << 8) | instID);
}
constexpr uint8_t fblockIDOf(uint16_t fblockKey) { return static_cast<uint8_t>(fblockKey >> 8); }
constexpr uint8_t instIDOf(uint16_t fblockKey) { return static_cast<uint8_t>(fblockKey & 0xFF); }

// Function IDs that every FBlock answers itself, and the reserved range.
constexpr uint16_t FKTID_FKTIDS = 0x000;
constexpr uint16_t FKTID_NOTIFICATION = 0x001;
constexpr uint16_t FKTID_NOTIFICATIONCHECK = 0x002;
constexpr uint16_t FKTID_VERSION = 0x010;
constexpr uint16_t FKTID_FBLOCKINFO = 0x011;
constexpr uint16_t kFirstReservedFktID = 0xF00;  // never reported by FktIDs
constexpr uint16_t kLastFktID = 0xFFF;           // 12 significant bits
constexpr uint16_t kNoSenderHandle = 0xFFFF;     // an ErrorAck whose command had none

// Function IDs of the collection functions an FBlock may offer.
constexpr uint16_t FKTID_DYNARRAYINS = 0x080;
constexpr uint16_t FKTID_DYNARRAYDEL = 0x081;
constexpr uint16_t FKTID_MAPINS = 0x082;
constexpr uint16_t FKTID_MAPDEL = 0x083;
constexpr uint16_t FKTID_CREATEARRAYWINDOW = 0x090;
constexpr uint16_t FKTID_DESTROYARRAYWINDOW = 0x091;
constexpr uint16_t FKTID_MOVEARRAYWINDOW = 0x092;
constexpr uint16_t FKTID_SEARCHARRAYWINDOW = 0x093;
constexpr uint16_t FKTID_LONGARRAYINFO = 0x094;
constexpr uint16_t FKTID_CREATEDATACHANNEL = 0x800;
constexpr uint16_t FKTID_REMOVEDATACHANNEL = 0x801;
constexpr uint16_t FKTID_DATACHANNELLIST = 0x805;

// Tags of the records of a collection: 0 addresses the whole collection,
// 0xFFFF marks its end line (or end record) and so names no record.
constexpr uint16_t kWholeCollectionTag = 0x0000;
constexpr uint16_t kEndTag = 0xFFFF;

// FBlockInfo (FKTID_FBLOCKINFO) IDs with a description of their own; any
// other ID asks for the maturity of the function with that ID.
constexpr uint16_t FBLOCKINFO_ID_ALL_STRINGS = 0xF000;
constexpr uint16_t FBLOCKINFO_ID_FBLOCK_NAME = 0xF001;
constexpr uint16_t FBLOCKINFO_ID_SUPPLIER_VERSION = 0xF002;
constexpr uint16_t FBLOCKINFO_ID_FBLOCK_VERSION = 0xF003;
constexpr uint16_t FBLOCKINFO_ID_MOST_VERSION = 0xF004;
constexpr uint16_t FBLOCKINFO_ID_SYSTEM_INTEGRATOR = 0xF005;
constexpr uint16_t FBLOCKINFO_ID_FBLOCK_TYPE = 0xF006;

// Control byte of Notification.Set.
enum eNotificationControl : uint8_t {
  NOTIFICATION_SET_ALL = 0,
  NOTIFICATION_SET_FUNCTIONS = 1,
  NOTIFICATION_CLEAR_ALL = 2,
  NOTIFICATION_CLEAR_FUNCTIONS = 3,
};
// Notification.Set: the control byte and the listener's device ID come
// before the function IDs.
constexpr uint32_t kNotificationSetHeaderSize = 3;
// Notification.Set names at most this many function IDs.
constexpr int kMaxNotificationFunctions = 4;

}  // namespace ZvMOSTTypes

namespace DSYSMOSTTypes {

// The enumerations travel as 32-bit integers; values other than the named
// ones pass through unchanged.
enum eTransmissionType : int32_t {
  TRANSMISSION_TYPE_CONTROL = 0,
  TRANSMISSION_TYPE_PACKET = 1,
  TRANSMISSION_TYPE_PACKET_2 = 2,
  TRANSMISSION_TYPE_PACKET_3 = 3,
  TRANSMISSION_TYPE_CONTROL_2 = 4,
};

enum eTransmissionTXControl : int32_t {
  TX_CONTROL_NONE = 0,
  TX_CONTROL_IMPLICIT_NOTIFICATION = 2,
  TX_CONTROL_CLOSE_CONNECTION = 0x10,
  TX_CONTROL_FLUSH_PACKETIZER = 0x100,
};

// The receive or transmission status of a received message. 4 to 9: a
// message this client sent came back with its own header; the names say
// how the framework treats each one.
enum eTransmissionInfo : int32_t {
  TRANSMISSION_INFO_NONE = 0,
  // A command received as a broadcast or groupcast: no errors in answer.
  TRANSMISSION_INFO_BROADCAST = 1,
  TRANSMISSION_INFO_GROUPCAST = 2,
  TRANSMISSION_FAILED_FIRST = 4,
  TRANSMISSION_FAILED_ABORTED = 4,      // given up on purpose; not an error
  TRANSMISSION_FAILED_BUSY = 5,         // repeated by the retry handling
  TRANSMISSION_FAILED_NO_ACK = 6,       // repeated by the retry handling
  TRANSMISSION_FAILED_NO_RECEIVER = 7,  // the target (device or client) is gone
  TRANSMISSION_FAILED_FLUSHED = 8,      // dropped with the queue; not an error
  TRANSMISSION_FAILED_TIMEOUT = 9,      // repeated by the retry handling
  TRANSMISSION_FAILED_LAST = 9,
  SEGMENT_FIRST = 19,
  SEGMENT_MIDDLE = 20,
  SEGMENT_LAST = 21,
};

}  // namespace DSYSMOSTTypes

namespace ZvMOSTTypes {

// A message this client sent came back undelivered.
constexpr bool isTransmissionFailure(int32_t transmissionInfo) {
  return transmissionInfo >= DSYSMOSTTypes::TRANSMISSION_FAILED_FIRST &&
         transmissionInfo <= DSYSMOSTTypes::TRANSMISSION_FAILED_LAST;
}
// Failures that the retry handling repeats.
constexpr bool isRetryableTransmissionFailure(int32_t transmissionInfo) {
  return transmissionInfo == DSYSMOSTTypes::TRANSMISSION_FAILED_BUSY ||
         transmissionInfo == DSYSMOSTTypes::TRANSMISSION_FAILED_NO_ACK ||
         transmissionInfo == DSYSMOSTTypes::TRANSMISSION_FAILED_TIMEOUT;
}
// Failures that are recorded as the local error
// ERROR_LOCAL_TRANSMISSION_FAILURE (all but "aborted" and "flushed").
constexpr bool isTransmissionFailureError(int32_t transmissionInfo) {
  return isTransmissionFailure(transmissionInfo) &&
         transmissionInfo != DSYSMOSTTypes::TRANSMISSION_FAILED_ABORTED &&
         transmissionInfo != DSYSMOSTTypes::TRANSMISSION_FAILED_FLUSHED;
}
// One piece of a segmented message, reassembled by the client.
constexpr bool isSegment(int32_t transmissionInfo) {
  return transmissionInfo >= DSYSMOSTTypes::SEGMENT_FIRST &&
         transmissionInfo <= DSYSMOSTTypes::SEGMENT_LAST;
}
// A command that arrived as a broadcast: nobody wants an error back.
constexpr bool isReceivedAsBroadcast(int32_t transmissionInfo) {
  return transmissionInfo == DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST ||
         transmissionInfo == DSYSMOSTTypes::TRANSMISSION_INFO_GROUPCAST;
}

// ---- helpers on the values -------------------------------------------------

// OPTypes 0 to 5 on properties; 0, 1, 2, 5, 6, 7, 8 on methods.
ZV_FBKIT_API bool isPropertyCommand(uint8_t opType);
ZV_FBKIT_API bool isMethodCommand(uint8_t opType);
// Status, Error and ErrorAck answer properties; 9 to 15 answer methods.
ZV_FBKIT_API bool isPropertyReport(uint8_t opType);
ZV_FBKIT_API bool isMethodReport(uint8_t opType);
// The acknowledged OPTypes StartAck, StartResultAck, AbortAck and their
// reports ProcessingAck and ResultAck.
ZV_FBKIT_API bool isAckOptype(uint8_t opType);
// Whether an Error report with this code carries error-info bytes after it:
// false for 0x05 and 0x40 to 0x43.
ZV_FBKIT_API bool withErrorInfo(uint8_t errorCode);

// (subnet << 12) | (address & 0x0FFF)
ZV_FBKIT_API uint16_t createDeviceID(uint16_t address, uint8_t subnet);
ZV_FBKIT_API uint8_t getSubnetID(uint16_t deviceID);
// The device ID in the low half, the MOST client ID in the high half.
ZV_FBKIT_API uint32_t createRoutingAddress(uint16_t deviceID, uint16_t clientID);
ZV_FBKIT_API uint16_t getDeviceId(uint32_t routingAddress);
ZV_FBKIT_API uint16_t getMostClientId(uint32_t routingAddress);
ZV_FBKIT_API bool isExternal(uint16_t deviceID);
ZV_FBKIT_API bool isExternal(uint32_t routingAddress);

// In a sorted list of FBlock keys, the instance ID of the first key of
// fblockID; 0xFF when there is none.
ZV_FBKIT_API uint8_t resolveInstAny(uint8_t fblockID, const std::vector<uint16_t>& sortedKeys);

struct ZV_FBKIT_API Version {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;

  // "major.minor.build." (with the trailing point)
  CZvString asString() const;
  // Reads "major.minor.build"; true only when all three numbers were read
  // (the version is unchanged otherwise).
  bool parse(const char* text);
};

// ---- the framework's own settings of the protocol -------------------------

// Who takes care of Processing reports. The FBlock side can send them by
// itself, the controller side can supervise them, or both.
enum eAutoProcessingMode {
  AUTO_PROCESSING_NONE = 0,
  AUTO_PROCESSING_SEND = 1,
  AUTO_PROCESSING_CHECK = 2,
  AUTO_PROCESSING_SEND_AND_CHECK = 3,
};

// Which device takes a command addressed with InstID 0 (getInstAnyHandling).
enum eInstAnyHandling : int32_t {
  INSTANY_HIGHEST_INSTANCE = 0,  // the device of the FBlock with the highest instance
  INSTANY_INSTANCE_ZERO = 1,     // the device with instance 0, when there is one
};

// True when the FBlock side sends Processing reports by itself (1 and 3).
ZV_FBKIT_API bool isSendProcessingEnabled(eAutoProcessingMode mode);
// True when the controller side supervises Processing reports (2 and 3).
ZV_FBKIT_API bool isCheckProcessingEnabled(eAutoProcessingMode mode);

}  // namespace ZvMOSTTypes

#endif  // FBKIT_CLIENT_MOST_PROTOCOL_H
