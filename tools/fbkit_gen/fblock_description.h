// SZvFBlockDescription: one FBlock as its description file tells it (name,
// FBlock ID, functions with their FktIDs, OPTypes and parameters), read and
// checked by ZvReadFBlockDescription. The code generator and the tools that
// decode messages by name read descriptions only through this reader, so a
// file one accepts the other accepts too.
//
// Plain values: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_FBLOCK_DESCRIPTION_H
#define TOOLS_FBKIT_GEN_FBLOCK_DESCRIPTION_H

#include <cstdint>
#include <string>
#include <vector>

enum class EZvDescType { Number, Boolean, BitField, Enum, String, Stream, Record, Array };

enum class EZvDescEncoding { Utf8, Iso8859_15, Utf16 };

struct SZvDescNamedValue {
  std::string name;
  int64_t value = 0;
};

struct SZvDescParam {
  EZvDescType type = EZvDescType::Number;
  std::string name;
  int line = 0;
  // Number and Enum: the wire width in bits (8, 16, 32) and signedness.
  unsigned width = 8;
  bool isSigned = false;
  // Number: the range, the smallest change and how to show the value
  // (value * 10^exponent, in unit).
  int64_t min = 0;
  int64_t max = 0;
  int64_t step = 1;
  int exponent = 0;
  std::string unit;
  // Number, Boolean, Enum, BitField: the value before anything was set.
  int64_t initial = 0;
  // Enum values; BitField bit names (value = bit position).
  std::vector<SZvDescNamedValue> values;
  // BitField: the number of bits (1 to 32).
  unsigned bits = 0;
  // String and Stream: the most characters or bytes (0: unlimited).
  uint32_t maxLength = 0;
  EZvDescEncoding encoding = EZvDescEncoding::Utf8;
  std::string initialText;
  // Record: its elements. Array: the one record or plain element it repeats,
  // at most maxCount times.
  std::vector<SZvDescParam> elements;
  uint32_t maxCount = 0;
};

struct SZvDescFunction {
  enum EKind { Property, Method };
  EKind kind = Property;
  std::string name;
  uint16_t fktID = 0;
  int line = 0;
  // ZvMOSTTypes::opTypeBit of every command OPType offered (the reports
  // follow from them).
  uint32_t commandOPTypes = 0;
  bool notifiable = false;
  // Increment and Decrement: the most steps one command may take (1..255).
  unsigned maxSteps = 255;
  // Property: the value. Method: the parameters of Start and StartResult.
  std::vector<SZvDescParam> params;
  // Method: the parameters of Result.
  std::vector<SZvDescParam> result;
  bool has(uint8_t opType) const { return (commandOPTypes & (1u << opType)) != 0; }
};

struct SZvFBlockDescription {
  std::string file;
  std::string name;
  uint8_t fblockID = 0;
  std::vector<SZvDescFunction> functions;
  const SZvDescFunction* find(uint16_t fktID) const;
  const SZvDescFunction* find(const std::string& name) const;
};

struct SZvDescError {
  std::string file;
  int line = 0;
  std::string message;
  // "file:line: message", as compilers write it.
  std::string text() const;
};

// Reads a description from text (file only names it in messages); false
// with the first fault found.
bool ZvReadFBlockDescription(const std::string& text, const std::string& file,
                             SZvFBlockDescription& out, SZvDescError& error);
// Reads the file at path.
bool ZvLoadFBlockDescription(const std::string& path, SZvFBlockDescription& out,
                             SZvDescError& error);

// The OPType names of a description ("Set", "StartResultAck", ...) of a kind,
// and back; null or false for names the kind does not have.
const char* ZvDescOPTypeName(SZvDescFunction::EKind kind, uint8_t opType);
bool ZvDescOPTypeOf(SZvDescFunction::EKind kind, const std::string& name, uint8_t& opType);

#endif  // TOOLS_FBKIT_GEN_FBLOCK_DESCRIPTION_H
