// What the MOST protocol itself says about a message, in names: the OPType,
// the error code and its error info, the transmission info, and the
// payloads of the FBlock-wide functions (FktIDs, Notification,
// NotificationCheck, Version, FBlockInfo). mostcall and the monitor of
// mostsim both print through this one decoder, as text or as JSON.
//
// What only an FBlock's description knows (names of FBlocks, functions and
// their parameters) comes in through IZvMostNamer, which a caller may hand
// to the decoder; without one the application functions stay numbers and
// their payload stays bytes.
//
// Plain functions and values; no state, any thread.
#ifndef TOOLS_COMMON_MOST_DECODER_H
#define TOOLS_COMMON_MOST_DECODER_H

#include <cstdint>
#include <string>
#include <vector>

// One message as a tool saw it: its header, payload and how it went.
struct SZvMostMessage {
  enum Direction { kSent, kReceived, kBounced };
  Direction direction = kReceived;
  // Transmission info of a received message (kBounced: why it failed).
  int32_t transmissionInfo = 0;
  // Monotonic clock, microseconds.
  uint64_t timeUs = 0;
  uint16_t source = 0;
  uint16_t target = 0;
  uint8_t fblockID = 0;
  uint8_t instID = 0;
  uint16_t functionID = 0;
  uint8_t opType = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The client that sent or received it (0: the node itself), and the name
  // it registered under when known.
  uint32_t clientID = 0;
  std::string clientName;
};

// One decoded value: a number, a list of numbers or a text.
struct SZvDecodedField {
  enum Kind { kNumber, kNumberList, kText };
  std::string name;
  Kind kind = kNumber;
  uint32_t number = 0;
  std::vector<uint32_t> numbers;
  std::string text;
  // Hex digits a number is shown with in text output (0: decimal).
  int hexDigits = 0;

  static SZvDecodedField hex(const char* name, uint32_t value, int digits);
  static SZvDecodedField decimal(const char* name, uint32_t value);
  static SZvDecodedField list(const char* name, std::vector<uint32_t> values, int digits);
  static SZvDecodedField textField(const char* name, std::string value);
};

// Whether a function is a property or a method decides how OPTypes 0 to 2
// and 12 are named (Set or Start, Status or Result).
enum class EZvFunctionKind { kUnknown, kProperty, kMethod };

// The hook for names that only a description knows. Every answer may be
// "unknown" (nullptr, kUnknown, nothing added).
class IZvMostNamer {
 public:
  virtual ~IZvMostNamer() = default;
  virtual const char* fblockName(uint8_t fblockID) const = 0;
  virtual const char* functionName(uint8_t fblockID, uint16_t functionID) const = 0;
  virtual EZvFunctionKind functionKind(uint8_t fblockID, uint16_t functionID) const = 0;
  // Appends fields read from the payload of an application function;
  // false when the payload does not fit the description.
  virtual bool decodeParameters(const SZvMostMessage& message,
                                std::vector<SZvDecodedField>& fields) const = 0;
};

struct SZvDecodedMessage {
  const char* opTypeName = "";
  // nullptr when neither the protocol nor the namer knows the name.
  const char* functionName = nullptr;
  const char* fblockName = nullptr;
  // Name of the transmission info, nullptr for a plain message.
  const char* transmissionInfoName = nullptr;
  std::vector<SZvDecodedField> fields;
  // The payload does not have the shape the protocol gives it.
  bool malformed = false;
};

namespace ZvMostDecoder {

// "Set", "Start", "Set/Start" (kind unknown), ..., "Error".
const char* opTypeName(uint8_t opType, EZvFunctionKind kind);
// "FktIDNotAvailable", ...; "Unknown" for a code the protocol does not name.
const char* errorName(uint8_t errorCode);
// "NoReceiver", ...; nullptr for a value the protocol does not name.
const char* transmissionInfoName(int32_t transmissionInfo);
// "FktIDs", "Notification", ...; nullptr for an application function.
const char* standardFunctionName(uint16_t functionID);

// The bytes as two hex digits each, separator between them.
std::string hexBytes(const uint8_t* data, uint32_t size, const char* separator);

// Decodes message; namer may be nullptr.
SZvDecodedMessage decode(const SZvMostMessage& message, const IZvMostNamer* namer);

}  // namespace ZvMostDecoder

#endif  // TOOLS_COMMON_MOST_DECODER_H
