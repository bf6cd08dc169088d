/*
 * Turns one MOST message into named fields. decode() first picks the function name, the FBlock
 * name and the OPType name. A CDecoder then reads the payload of acks, errors and the FBlock-wide
 * functions through a cursor that checks its bounds, appends fields in wire order and sets
 * malformed when the bytes do not fit. Application payloads go to the namer's decodeParameters,
 * and only when the function is not FBlock-wide and the OPType is neither Error nor ErrorAck. The
 * names this file returns are string literals.
 */
#include "tools/common/most_decoder.h"

#include <cstdio>
#include <utility>

#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/client/most_protocol.h"

namespace {

namespace TI = DSYSMOSTTypes;

// Widths of hex fields: function IDs print as three digits (0x400 as 400), device addresses and
// 16-bit IDs as four (0x0100 as 0100), single bytes as two.
constexpr int kFktIDDigits = 3;
constexpr int kDeviceDigits = 4;
constexpr int kByteDigits = 2;
// A Version status must be exactly three bytes, one for each dotted number.
constexpr uint32_t kVersionSize = 3;

// The payload as a cursor that never reads past its end.
class CPayload {
 public:
  // A null data pointer counts as an empty payload whatever size says, so no read ever
  // dereferences it.
  CPayload(const uint8_t* data, uint32_t size) : mData(data), mSize(data == nullptr ? 0 : size) {}
  // Each read and skip checks against left() before moving mPos, so mPos never passes mSize and
  // this never wraps.
  uint32_t left() const { return mSize - mPos; }
  const uint8_t* here() const { return mData + mPos; }
  bool u8(uint8_t& value) {
    if (left() < 1) return false;
    value = mData[mPos++];
    return true;
  }
  bool u16(uint16_t& value) {
    if (left() < 2) return false;
    // Big-endian: the bytes 0x0A, 0x02 give 0x0A02. When only one byte remains the read fails and
    // leaves that byte unread, which is how callers spot an odd-length list.
    value = static_cast<uint16_t>((mData[mPos] << 8) | mData[mPos + 1]);
    mPos += 2;
    return true;
  }
  // Clamped to what is left, so skipping past the end just empties the cursor.
  void skip(uint32_t count) { mPos += count < left() ? count : left(); }

 private:
  const uint8_t* mData;
  uint32_t mSize;
  uint32_t mPos = 0;
};

// Encodes a code point of at most 16 bits as one to three UTF-8 bytes. The Latin-1 byte 0xE9
// becomes 0xC3 0xA9 (0xC0|3, then 0x80|0x29). Callers pass only byte values or UTF-16 units, so
// the four-byte form is never reached.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// A MOST string: an encoding byte (0 UTF-16 big-endian, 1 ISO 8859-15 read
// as Latin-1, 2 UTF-8), the text and its terminator. False when the
// encoding is unknown or the terminator is missing.
bool readString(CPayload& payload, std::string& text) {
  constexpr uint8_t kUtf16 = 0;
  constexpr uint8_t kLatin = 1;
  constexpr uint8_t kUtf8 = 2;
  uint8_t encoding = 0;
  // An encoding above 2 fails before any text byte is read.
  if (!payload.u8(encoding) || encoding > kUtf8) return false;
  text.clear();
  if (encoding == kUtf16) {
    uint16_t unit = 0;
    // Reads two bytes per unit until a zero unit. For example, 00 44 00 E9 00 00 gives "D"
    // followed by U+00E9 as C3 A9. A lone trailing byte ends the loop, and the string counts as
    // unterminated.
    while (payload.u16(unit)) {
      if (unit == 0) return true;
      // Surrogates do not occur in the texts the framework writes; shown
      // as the replacement character rather than half a pair.
      appendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFDu : unit);
    }
    return false;
  }
  uint8_t byte = 0;
  // UTF-8 bytes are copied as they are, without validation.
  while (payload.u8(byte)) {
    if (byte == 0) return true;
    if (encoding == kLatin) {
      appendUtf8(text, byte);
    } else {
      text += static_cast<char>(byte);
    }
  }
  return false;
}

// A control byte outside the four known values is named Unknown; it does not mark the message
// malformed.
const char* notificationControlName(uint8_t control) {
  switch (control) {
    case ZvMOSTTypes::NOTIFICATION_SET_ALL:
      return "SetAll";
    case ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS:
      return "SetFunctions";
    case ZvMOSTTypes::NOTIFICATION_CLEAR_ALL:
      return "ClearAll";
    case ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS:
      return "ClearFunctions";
    default:
      return "Unknown";
  }
}

// IDs from ID_ALL_STRINGS to ID_FBLOCK_TYPE index kNames directly, so the table order must match
// those IDs. Any other ID, such as 0x0400 in the tests, is answered by fblockInfo() with a
// maturity byte, hence FunctionMaturity.
const char* fblockInfoIDName(uint16_t id) {
  static const char* const kNames[] = {"AllStrings",    "FBlockName",  "SupplierVersion",
                                       "FBlockVersion", "MOSTVersion", "SystemIntegrator",
                                       "FBlockType"};
  if (id >= ZvFBlockInfo::ID_ALL_STRINGS && id <= ZvFBlockInfo::ID_FBLOCK_TYPE) {
    return kNames[id - ZvFBlockInfo::ID_ALL_STRINGS];
  }
  return "FunctionMaturity";
}

// Function IDs, two bytes each, to the end of the payload.
bool readFunctionList(CPayload& payload, std::vector<uint32_t>& ids) {
  // Returns false when one odd byte remains after the last whole ID; the IDs read before it stay
  // in ids.
  uint16_t id = 0;
  while (payload.u16(id)) ids.push_back(id);
  return payload.left() == 0;
}

// Reads the payload once, front to back, and appends fields to out. A shape error sets
// out.malformed, and fields already added are kept. Because it holds references to message and
// out, it lives only for one run().
class CDecoder {
 public:
  CDecoder(const SZvMostMessage& message, SZvDecodedMessage& out)
      : mMsg(message), mOut(out), mPayload(message.data, message.size) {}

  void run() {
    // For each acknowledged OPType the payload starts with a two-byte sender handle, which is read
    // before any error or function payload.
    if (ZvMOSTTypes::isAckCommand(mMsg.opType) || mMsg.opType == ZvMOSTTypes::OPTYPE_ERRORACK ||
        mMsg.opType == ZvMOSTTypes::OPTYPE_PROCESSINGACK ||
        mMsg.opType == ZvMOSTTypes::OPTYPE_RESULTACK) {
      uint16_t handle = 0;
      if (!mPayload.u16(handle)) return malformed();
      add(SZvDecodedField::hex("senderHandle", handle, kDeviceDigits));
    }
    // Error and ErrorAck payloads are decoded the same way for every function, so they skip the
    // function switch.
    if (mMsg.opType == ZvMOSTTypes::OPTYPE_ERROR || mMsg.opType == ZvMOSTTypes::OPTYPE_ERRORACK) {
      return error();
    }
    // Application functions get no fields here; decode() passes them to the namer.
    switch (mMsg.functionID) {
      case ZvMOSTTypes::FKTID_FKTIDS:
        return fktIDs();
      case ZvMOSTTypes::FKTID_NOTIFICATION:
        return notification();
      case ZvMOSTTypes::FKTID_NOTIFICATIONCHECK:
        return notificationCheck();
      case ZvMOSTTypes::FKTID_VERSION:
        return version();
      case ZvMOSTTypes::FKTID_FBLOCKINFO:
        return fblockInfo();
      default:
        break;
    }
  }

 private:
  void add(SZvDecodedField field) { mOut.fields.push_back(std::move(field)); }
  void malformed() { mOut.malformed = true; }
  bool isGet() const { return mMsg.opType == ZvMOSTTypes::OPTYPE_GET; }
  bool isStatus() const { return mMsg.opType == ZvMOSTTypes::OPTYPE_STATUS; }
  // Dumps whatever is left as spaced hex under name and consumes it, so a later restAsHex adds
  // nothing. An empty rest adds no field.
  void restAsHex(const char* name) {
    if (mPayload.left() == 0) return;
    add(SZvDecodedField::textField(name,
                                   ZvMostDecoder::hexBytes(mPayload.here(), mPayload.left(), " ")));
    mPayload.skip(mPayload.left());
  }

  // Reads the code byte, then the detail for that code, then any leftover bytes as errorInfo. For
  // example, 06 01 29 gives parameter=1 and value "29". An unnamed code, as in 99 01 02, keeps its
  // rest as errorInfo "01 02".
  void error() {
    uint8_t code = 0;
    if (!mPayload.u8(code)) return malformed();
    add(SZvDecodedField::hex("errorCode", code, kByteDigits));
    add(SZvDecodedField::textField("errorName", ZvMostDecoder::errorName(code)));
    switch (code) {
      case ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE: {
        uint8_t opType = 0;
        if (mPayload.u8(opType)) add(SZvDecodedField::decimal("refusedOPType", opType));
        break;
      }
      case ZvMOSTTypes::ERROR_PARAMETER_WRONG:
      case ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE: {
        uint8_t position = 0;
        if (mPayload.u8(position)) add(SZvDecodedField::decimal("parameter", position));
        restAsHex("value");
        break;
      }
      case ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC:
        if (mMsg.functionID == ZvMOSTTypes::FKTID_NOTIFICATION) notificationError();
        break;
      default:
        break;
    }
    restAsHex("errorInfo");
  }
  // Notification.Set errors: unknown function IDs, or a set-all or
  // clear-all that reached none; further error codes may follow.
  void notificationError() {
    uint8_t info = 0;
    if (mPayload.left() == 0) return;
    if (!mPayload.u8(info)) return;
    if (info == ZvMOSTTypes::kErrorInfoNoFunctionReached) {
      add(SZvDecodedField::textField("reason", "no function reached"));
      return;
    }
    if (info != ZvMOSTTypes::kErrorInfoUnknownFunctions) {
      add(SZvDecodedField::hex("detail", info, kByteDigits));
      return;
    }
    std::vector<uint32_t> ids;
    uint16_t id = 0;
    while (mPayload.left() >= 2 && mPayload.u16(id)) ids.push_back(id);
    // Added even when empty, for example when the info byte is the last byte of the payload.
    add(SZvDecodedField::list("refusedFunctions", std::move(ids), kFktIDDigits));
  }

  void fktIDs() {
    if (!isStatus()) return;
    // Decodes the whole payload with the codec, not the cursor. For example, 00 30 05 00 80 lists
    // 000-002 and 005-007.
    const std::vector<uint16_t> ids = ZvFktIDs::decode(mMsg.data, mMsg.size);
    // An empty payload is a valid empty list. Only a non-empty payload that yields no IDs is
    // malformed, and the empty functions field is still added.
    if (ids.empty() && mMsg.size != 0) malformed();
    add(SZvDecodedField::list("functions", std::vector<uint32_t>(ids.begin(), ids.end()),
                              kFktIDDigits));
  }

  void notification() {
    if (isGet()) {
      uint16_t id = 0;
      // A Get names exactly one function ID; more or fewer bytes are malformed.
      if (!mPayload.u16(id) || mPayload.left() != 0) return malformed();
      add(SZvDecodedField::hex("function", id, kFktIDDigits));
      return;
    }
    // Other OPTypes, such as Status, get no fields.
    if (mMsg.opType != ZvMOSTTypes::OPTYPE_SET) return;
    uint8_t control = 0;
    uint16_t device = 0;
    // Set carries a control byte, the device address, then function IDs. For example, 01 01 00 04
    // 00 04 02 gives SetFunctions, device 0100 and 400,402.
    if (!mPayload.u8(control) || !mPayload.u16(device)) return malformed();
    add(SZvDecodedField::textField("control", notificationControlName(control)));
    add(SZvDecodedField::hex("device", device, kDeviceDigits));
    std::vector<uint32_t> ids;
    if (!readFunctionList(mPayload, ids)) malformed();
    // The field is left out when the list is empty, as with a single dangling byte, which still
    // marks the message malformed.
    if (!ids.empty()) add(SZvDecodedField::list("functions", std::move(ids), kFktIDDigits));
  }

  void notificationCheck() {
    if (!isGet() && !isStatus()) return;
    uint16_t device = 0;
    if (!mPayload.u16(device)) return malformed();
    add(SZvDecodedField::hex("device", device, kDeviceDigits));
    if (isGet()) {
      if (mPayload.left() != 0) malformed();
      return;
    }
    std::vector<uint32_t> ids;
    if (!readFunctionList(mPayload, ids)) malformed();
    // Unlike Notification.Set, the Status list is added even when it is empty.
    add(SZvDecodedField::list("functions", std::move(ids), kFktIDDigits));
  }

  void version() {
    if (!isStatus()) return;
    // Anything other than exactly three bytes is malformed, and no field is added.
    if (mMsg.size != kVersionSize) return malformed();
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u", mMsg.data[0], mMsg.data[1], mMsg.data[2]);
    add(SZvDecodedField::textField("version", text));
  }

  void fblockInfo() {
    if (!isGet() && !isStatus()) return;
    uint16_t id = 0;
    if (!mPayload.u16(id)) return malformed();
    add(SZvDecodedField::hex("id", id, kDeviceDigits));
    add(SZvDecodedField::textField("idName", fblockInfoIDName(id)));
    if (isGet()) {
      if (mPayload.left() != 0) malformed();
      return;
    }
    ZvFBlockInfo::EString which = ZvFBlockInfo::FBLOCK_NAME;
    const bool all = id == ZvFBlockInfo::ID_ALL_STRINGS;
    // An ID that is neither AllStrings nor the ID of one string is answered by a single maturity
    // byte, with nothing after it.
    if (!all && !ZvFBlockInfo::stringOf(id, which)) {
      uint8_t maturity = 0;
      if (!mPayload.u8(maturity) || mPayload.left() != 0) return malformed();
      add(SZvDecodedField::decimal("maturity", maturity));
      return;
    }
    // Indexed by EString. For AllStrings it is walked from first to last in this order.
    static const char* const kStringNames[] = {"fblockName",  "supplierVersion",  "fblockVersion",
                                               "mostVersion", "systemIntegrator", "fblockType"};
    // AllStrings reads STRING_COUNT strings in a row; a single string ID reads only its own, so
    // F001 reads just fblockName.
    const uint32_t first = all ? 0u : static_cast<uint32_t>(which);
    const uint32_t last = all ? ZvFBlockInfo::STRING_COUNT - 1u : static_cast<uint32_t>(which);
    for (uint32_t i = first; i <= last; ++i) {
      std::string text;
      // A string that is cut short or has an unknown encoding stops decoding; fields added before
      // it stay.
      if (!readString(mPayload, text)) return malformed();
      add(SZvDecodedField::textField(kStringNames[i], std::move(text)));
    }
    // Bytes after the last expected string mark the message malformed but are not shown.
    if (mPayload.left() != 0) malformed();
  }

  const SZvMostMessage& mMsg;
  SZvDecodedMessage& mOut;
  CPayload mPayload;
};

}  // namespace

// kind keeps its default kNumber. A digits value of 0 means decimal, which is why decimal() below
// is hex() with no digits.
SZvDecodedField SZvDecodedField::hex(const char* name, uint32_t value, int digits) {
  SZvDecodedField f;
  f.name = name;
  f.number = value;
  f.hexDigits = digits;
  return f;
}

SZvDecodedField SZvDecodedField::decimal(const char* name, uint32_t value) {
  return hex(name, value, 0);
}

SZvDecodedField SZvDecodedField::list(const char* name, std::vector<uint32_t> values, int digits) {
  SZvDecodedField f;
  f.name = name;
  f.kind = kNumberList;
  f.numbers = std::move(values);
  f.hexDigits = digits;
  return f;
}

SZvDecodedField SZvDecodedField::textField(const char* name, std::string value) {
  SZvDecodedField f;
  f.name = name;
  f.kind = kText;
  f.text = std::move(value);
  return f;
}

namespace ZvMostDecoder {

// Returns an empty string for size 0. Each byte is two uppercase digits, so byte[4] always fits;
// 0x0A, 0x02 with " " give "0A 02".
std::string hexBytes(const uint8_t* data, uint32_t size, const char* separator) {
  std::string text;
  char byte[4];
  for (uint32_t i = 0; i < size; ++i) {
    if (i != 0) text += separator;
    std::snprintf(byte, sizeof byte, "%02X", data[i]);
    text += byte;
  }
  return text;
}

const char* opTypeName(uint8_t opType, EZvFunctionKind kind) {
  struct SNames {
    const char* property;
    const char* method;
    const char* either;
  };
  // Indexed by OPType; the reports and the acknowledged method commands
  // have one name whatever the function is.
  static const SNames kNames[] = {
      {"Set", "Start", "Set/Start"},
      {"Get", "Abort", "Get/Abort"},
      {"SetGet", "StartResult", "SetGet/StartResult"},
      {"Increment", "Increment", "Increment"},
      {"Decrement", "Decrement", "Decrement"},
      {"GetInterface", "GetInterface", "GetInterface"},
      {"StartResultAck", "StartResultAck", "StartResultAck"},
      {"AbortAck", "AbortAck", "AbortAck"},
      {"StartAck", "StartAck", "StartAck"},
      {"ErrorAck", "ErrorAck", "ErrorAck"},
      {"ProcessingAck", "ProcessingAck", "ProcessingAck"},
      {"Processing", "Processing", "Processing"},
      {"Status", "Result", "Status/Result"},
      {"ResultAck", "ResultAck", "ResultAck"},
      {"Interface", "Interface", "Interface"},
      {"Error", "Error", "Error"},
  };
  // Keeps exactly one table row per OPType up to kLastOPType, so a row added or removed fails the
  // build.
  static_assert(sizeof kNames / sizeof kNames[0] == ZvMOSTTypes::kLastOPType + 1u,
                "one name per OPType");
  // Values past the table, 16 and up, are named Invalid and never index it.
  if (opType > ZvMOSTTypes::kLastOPType) return "Invalid";
  const SNames& names = kNames[opType];
  // kUnknown, and any value outside the enum, falls through to the combined name, such as
  // Set/Start.
  switch (kind) {
    case EZvFunctionKind::kProperty:
      return names.property;
    case EZvFunctionKind::kMethod:
      return names.method;
    case EZvFunctionKind::kUnknown:
      break;
  }
  return names.either;
}

// An unnamed code gives "Unknown" and never nullptr, so the result can always be printed;
// transmissionInfoName below returns nullptr instead.
const char* errorName(uint8_t errorCode) {
  switch (errorCode) {
    case ZvMOSTTypes::ERROR_FKTID_NOT_AVAILABLE:
      return "FktIDNotAvailable";
    case ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE:
      return "OPTypeNotAvailable";
    case ZvMOSTTypes::ERROR_INVALID_LENGTH:
      return "InvalidLength";
    case ZvMOSTTypes::ERROR_PARAMETER_WRONG:
      return "ParameterWrong";
    case ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE:
      return "ParameterNotAvailable";
    case ZvMOSTTypes::ERROR_NO_FUNCTION_GIVEN:
      return "NoFunctionGiven";
    case ZvMOSTTypes::ERROR_SEGMENTATION:
      return "Segmentation";
    case ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC:
      return "FunctionSpecific";
    case ZvMOSTTypes::ERROR_BUSY:
      return "Busy";
    case ZvMOSTTypes::ERROR_NOT_AVAILABLE:
      return "NotAvailable";
    case ZvMOSTTypes::ERROR_PROCESSING:
      return "Processing";
    case ZvMOSTTypes::ERROR_METHOD_ABORTED:
      return "MethodAborted";
    case ZvMOSTTypes::ERROR_INVALID_SESSION:
      return "InvalidSession";
    case ZvMOSTTypes::ERROR_SESSION_PENDING:
      return "SessionPending";
    case ZvMOSTTypes::ERROR_LOCAL_TRANSMISSION_FAILURE:
      return "LocalTransmissionFailure";
    default:
      return "Unknown";
  }
}

const char* transmissionInfoName(int32_t transmissionInfo) {
  switch (transmissionInfo) {
    case TI::TRANSMISSION_INFO_NONE:
      return "None";
    case TI::TRANSMISSION_INFO_BROADCAST:
      return "Broadcast";
    case TI::TRANSMISSION_INFO_GROUPCAST:
      return "Groupcast";
    case TI::TRANSMISSION_FAILED_ABORTED:
      return "Aborted";
    case TI::TRANSMISSION_FAILED_BUSY:
      return "Busy";
    case TI::TRANSMISSION_FAILED_NO_ACK:
      return "NoAck";
    case TI::TRANSMISSION_FAILED_NO_RECEIVER:
      return "NoReceiver";
    case TI::TRANSMISSION_FAILED_FLUSHED:
      return "Flushed";
    case TI::TRANSMISSION_FAILED_TIMEOUT:
      return "Timeout";
    case TI::SEGMENT_FIRST:
      return "SegmentFirst";
    case TI::SEGMENT_MIDDLE:
      return "SegmentMiddle";
    case TI::SEGMENT_LAST:
      return "SegmentLast";
    default:
      return nullptr;
  }
}

const char* standardFunctionName(uint16_t functionID) {
  switch (functionID) {
    case ZvMOSTTypes::FKTID_FKTIDS:
      return "FktIDs";
    case ZvMOSTTypes::FKTID_NOTIFICATION:
      return "Notification";
    case ZvMOSTTypes::FKTID_NOTIFICATIONCHECK:
      return "NotificationCheck";
    case ZvMOSTTypes::FKTID_VERSION:
      return "Version";
    case ZvMOSTTypes::FKTID_FBLOCKINFO:
      return "FBlockInfo";
    default:
      return nullptr;
  }
}

// Order matters here. The kind must be known before opTypeName is called, and CDecoder fills its
// fields before the namer appends its own after them.
SZvDecodedMessage decode(const SZvMostMessage& message, const IZvMostNamer* namer) {
  SZvDecodedMessage out;
  out.functionName = standardFunctionName(message.functionID);
  EZvFunctionKind kind = EZvFunctionKind::kUnknown;
  // The standard name wins, so a namer can neither rename FktIDs and the other FBlock-wide
  // functions nor change their kind.
  if (out.functionName != nullptr) {
    kind = EZvFunctionKind::kProperty;  // every FBlock-wide function is one
  } else if (namer != nullptr) {
    out.functionName = namer->functionName(message.fblockID, message.functionID);
    kind = namer->functionKind(message.fblockID, message.functionID);
  }
  if (namer != nullptr) out.fblockName = namer->fblockName(message.fblockID);
  out.opTypeName = opTypeName(message.opType, kind);
  // A received message with TI 0 gets no transmission name. A bounced one is looked up whatever
  // its TI, and the result may still be nullptr.
  if (message.direction == SZvMostMessage::kBounced || message.transmissionInfo != 0) {
    out.transmissionInfoName = transmissionInfoName(message.transmissionInfo);
  }
  CDecoder(message, out).run();
  // CDecoder has already decoded protocol payloads in full. Only application payloads reach the
  // namer, and its false marks the message malformed; without a namer they stay bytes and are
  // never flagged.
  const bool protocolPayload = standardFunctionName(message.functionID) != nullptr ||
                               message.opType == ZvMOSTTypes::OPTYPE_ERROR ||
                               message.opType == ZvMOSTTypes::OPTYPE_ERRORACK;
  if (!protocolPayload && namer != nullptr && !namer->decodeParameters(message, out.fields)) {
    out.malformed = true;
  }
  return out;
}

}  // namespace ZvMostDecoder
