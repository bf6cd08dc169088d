/*
 * Builds the text fragments of generated C++ from an FBlock description: file stems, namespace,
 * enum and record type names, and for each parameter type its parameter class, member declaration,
 * initial value, read, cached read, assignment and range test. Functions that depend on the kind
 * of function emit a method's InitializeSession body and the op-type mask a function accepts and
 * sends. Helper functions are emitted only when some parameter in the description needs them.
 * Before generating, unusableName rejects names that are C++ keywords, reserved method-parameter
 * names or clashing record names. The only shared state is constant tables.
 */
#include "tools/fbkit_gen/code_names.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "fbkit/client/most_protocol.h"

namespace ZvCodeNames {

// The two acknowledged start forms: each op type with its shown name, its constant's name and the
// session list that collects its start parameters, the same lists initializeSession fills.
const SZvAckForm kAckForms[2] = {
    {ZvMOSTTypes::OPTYPE_STARTACK, "StartAck", "OPTYPE_STARTACK", "startAckParams"},
    {ZvMOSTTypes::OPTYPE_STARTRESULTACK, "StartResultAck", "OPTYPE_STARTRESULTACK",
     "startResultAckParams"}};

namespace {

// Descends into elements, so a type nested anywhere counts: an array of records holding a bit
// field answers true for BitField.
bool uses(const std::vector<SZvDescParam>& list, EZvDescType type) {
  for (const SZvDescParam& p : list) {
    if (p.type == type || uses(p.elements, type)) return true;
  }
  return false;
}

// Looks at both the parameters and the results of every function.
bool uses(const SZvFBlockDescription& d, EZvDescType type) {
  for (const SZvDescFunction& f : d.functions) {
    if (uses(f.params, type) || uses(f.result, type)) return true;
  }
  return false;
}

// A literal keeps its integer type, e.g. a signed 8-bit p with v = -5 gives "int8_t{-5}".
std::string literal(const SZvDescParam& p, int64_t v) {
  return intType(p) + "{" + std::to_string(v) + "}";
}

// The lowest and highest value of p's integer type.
int64_t typeMin(const SZvDescParam& p) { return p.isSigned ? -(int64_t{1} << (p.width - 1)) : 0; }
// E.g. width 16 gives 32767 when signed and 65535 when unsigned; typeMin gives -32768 and 0.
int64_t typeMax(const SZvDescParam& p) {
  return p.isSigned ? (int64_t{1} << (p.width - 1)) - 1 : (int64_t{1} << p.width) - 1;
}

}  // namespace

// Puts an underscore before an uppercase letter that follows a lowercase one or starts a word
// before a lowercase one, and lowercases everything: "AudioAmp" gives "audio_amp", "MOSTHelper"
// gives "most_helper" and "FBlockID" gives "f_block_id".
std::string fileStem(const std::string& name) {
  std::string stem;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (isupper(c) && i > 0 &&
        (islower(static_cast<unsigned char>(name[i - 1])) ||
         (i + 1 < name.size() && islower(static_cast<unsigned char>(name[i + 1]))))) {
      // i > 0 means stem already holds a character; the test keeps a name's own underscore from
      // being doubled, so "Audio_Amp" gives "audio_amp".
      if (stem.back() != '_') stem += '_';
    }
    stem += static_cast<char>(tolower(c));
  }
  return stem;
}

std::string upperFirst(const std::string& name) {
  std::string s = name;
  if (!s.empty()) s[0] = static_cast<char>(toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string lowerFirst(const std::string& name) {
  std::string s = name;
  if (!s.empty()) s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// E.g. a description named "amplifier" gives "AmplifierTypes".
std::string typesNamespace(const SZvFBlockDescription& d) { return upperFirst(d.name) + "Types"; }

// The short form is used only when p is the function's one parameter or result, compared by
// address, so p must be the element in f's own vector, not a copy: "Volume" with one parameter
// gives "EVolume", with "mode" among several it gives "EVolumeMode".
std::string enumName(const SZvDescFunction& f, const SZvDescParam& p) {
  const bool only = f.params.size() + f.result.size() == 1 &&
                    (f.params.empty() ? &f.result[0] : &f.params[0]) == &p;
  if (only) return "E" + upperFirst(f.name);
  return "E" + upperFirst(f.name) + upperFirst(p.name);
}

std::string qualifiedEnumName(const SZvFBlockDescription& d, const SZvDescFunction& f,
                              const SZvDescParam& p) {
  return typesNamespace(d) + "::" + enumName(f, p);
}

// A record's struct is named after the record parameter, so two records whose names differ only in
// the first letter would share one struct; unusableName rejects that.
std::string recordType(const SZvFBlockDescription& d, const SZvDescParam& record) {
  return typesNamespace(d) + "::S" + upperFirst(record.name);
}

// Enumerations share CZvParaNumber with numbers since both are read and written as integers;
// records and arrays fall back to the base class name.
const char* paraClass(const SZvDescParam& p) {
  switch (p.type) {
    case EZvDescType::Number:
    case EZvDescType::Enum:
      return "CZvParaNumber";
    case EZvDescType::Boolean:
      return "CZvParaBool";
    case EZvDescType::BitField:
      return "CZvParaBitField";
    case EZvDescType::String:
      return "CZvParaString";
    case EZvDescType::Stream:
      return "CZvParaStream";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "CZvParameterBase";
}

// E.g. unsigned width 16 gives "uint16_t".
std::string intType(const SZvDescParam& p) {
  return std::string(p.isSigned ? "int" : "uint") + std::to_string(p.width) + "_t";
}

// The suffix of the typed getters and setters, e.g. "UINT16" in setValueUINT16.
std::string accessor(const SZvDescParam& p) {
  return std::string(p.isSigned ? "INT" : "UINT") + std::to_string(p.width);
}

// An array's type comes from its first element, so an array needs at least one element and an
// array of records gives a vector of the record struct.
std::string valueType(const SZvFBlockDescription& d, const SZvDescFunction& f,
                      const SZvDescParam& p) {
  switch (p.type) {
    case EZvDescType::Number:
      return intType(p);
    case EZvDescType::Enum:
      return qualifiedEnumName(d, f, p);
    case EZvDescType::Boolean:
      return "bool";
    case EZvDescType::BitField:
      return "uint32_t";
    case EZvDescType::String:
      return "std::string";
    case EZvDescType::Stream:
      return "std::vector<uint8_t>";
    case EZvDescType::Record:
      return recordType(d, p);
    case EZvDescType::Array:
      return "std::vector<" + valueType(d, f, p.elements[0]) + ">";
  }
  return "void";
}

// Strings, streams, records and arrays are passed as const references; the scalar types by value.
std::string argType(const SZvFBlockDescription& d, const SZvDescFunction& f,
                    const SZvDescParam& p) {
  const std::string type = valueType(d, f, p);
  const bool byReference = p.type == EZvDescType::String || p.type == EZvDescType::Stream ||
                           p.type == EZvDescType::Record || p.type == EZvDescType::Array;
  return byReference ? "const " + type + "&" : type;
}

// Numbers and enumerations get initial, min and max as typed literals, e.g. "CZvParaNumber
// level{uint8_t{0}, uint8_t{0}, uint8_t{9}};". A string with maxLength 0 leaves out the length
// arguments, a stream with maxLength 0 is default-constructed, and records and arrays give an
// empty string.
std::string declaration(const SZvDescParam& p, const std::string& member) {
  const std::string cls = paraClass(p);
  switch (p.type) {
    case EZvDescType::Number:
    case EZvDescType::Enum:
      return cls + " " + member + "{" + literal(p, p.initial) + ", " + literal(p, p.min) + ", " +
             literal(p, p.max) + "};";
    case EZvDescType::Boolean:
      return cls + " " + member + "{" + (p.initial != 0 ? "true" : "false") + "};";
    case EZvDescType::BitField:
      return cls + " " + member + "{" + std::to_string(p.bits) + "};";
    case EZvDescType::String:
      if (p.maxLength == 0)
        return cls + " " + member + "{CZvString(" + quoted(p.initialText) + ")};";
      return cls + " " + member + "{CZvString(" + quoted(p.initialText) + "), " +
             std::to_string(p.maxLength) + ", false};";
    case EZvDescType::Stream:
      if (p.maxLength == 0) return cls + " " + member + ";";
      return cls + " " + member + "{uint32_t{" + std::to_string(p.maxLength) + "}};";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "";
}

// "{uint8_t{0}, uint8_t{1}, uint8_t{9}}": the braces of p's declaration.
std::string constructorArguments(const SZvDescParam& p) {
  // Reuses declaration with a dummy member name and keeps everything from the first brace; a
  // declaration without braces (a stream with no maxLength, or the empty text of a record or
  // array) gives "{}".
  std::string decl = declaration(p, "x");
  const size_t brace = decl.find('{');
  if (brace == std::string::npos) return "{}";
  decl = decl.substr(brace);
  if (!decl.empty() && decl.back() == ';') decl.pop_back();
  return decl;
}

// The table is indexed by the description's encoding value, so its order must stay UTF-8, ISO
// 8859-15, UTF-16. object carries its own "." or "->", so the same call serves members and
// pointers.
std::string encoding(const SZvDescParam& p, const std::string& object, const std::string& indent) {
  if (p.type != EZvDescType::String) return "";
  static const char* const kEncodings[] = {"STR_UTF8", "STR_ISO8859_15", "STR_UTF16"};
  return indent + object +
         "setStringEncoding(CZvParaString::" + kEncodings[static_cast<int>(p.encoding)] + ");\n";
}

// Bit fields and streams go through the setBits and setBytes helpers that helpers() emits; a
// string's encoding line is emitted ahead of its text.
std::string initialValue(const SZvDescParam& p, const std::string& member,
                         const std::string& indent) {
  switch (p.type) {
    case EZvDescType::Number:
    case EZvDescType::Enum:
      return indent + member + ".setValue" + accessor(p) + "(" + std::to_string(p.initial) + ");\n";
    case EZvDescType::Boolean:
      return indent + member + ".setValueBool(" + (p.initial != 0 ? "true" : "false") + ");\n";
    case EZvDescType::BitField:
      return indent + "setBits(" + member + ", " + std::to_string(p.initial) + "u);\n";
    case EZvDescType::String:
      return encoding(p, member + ".", indent) + indent + member + ".setValueString(CZvString(" +
             quoted(p.initialText) + "));\n";
    case EZvDescType::Stream:
      return indent + "setBytes(" + member + ", {});\n";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "";
}

// Reads the parameter's current value with the getValue family, where forSending reads the cache
// value; an enumeration's integer is cast to its enum type.
std::string received(const SZvFBlockDescription& d, const SZvDescFunction& f, const SZvDescParam& p,
                     const std::string& member) {
  switch (p.type) {
    case EZvDescType::Number:
      return member + ".getValue" + accessor(p) + "()";
    case EZvDescType::Enum:
      return "static_cast<" + qualifiedEnumName(d, f, p) + ">(" + member + ".getValue" +
             accessor(p) + "())";
    case EZvDescType::Boolean:
      return member + ".getValueBool()";
    case EZvDescType::BitField:
      return "bitsOf(" + member + ")";
    case EZvDescType::String:
      return member + ".getValueString().toStdString()";
    case EZvDescType::Stream:
      return "bytesOf(" + member + ".getValueStream())";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "";
}

// Same shapes as received, but through the getCacheValue family and cacheBitsOf.
std::string forSending(const SZvFBlockDescription& d, const SZvDescFunction& f,
                       const SZvDescParam& p, const std::string& member) {
  switch (p.type) {
    case EZvDescType::Number:
      return member + ".getCacheValue" + accessor(p) + "()";
    case EZvDescType::Enum:
      return "static_cast<" + qualifiedEnumName(d, f, p) + ">(" + member + ".getCacheValue" +
             accessor(p) + "())";
    case EZvDescType::Boolean:
      return member + ".getCacheValueBool()";
    case EZvDescType::BitField:
      return "cacheBitsOf(" + member + ")";
    case EZvDescType::String:
      return member + ".getCacheValue().toStdString()";
    case EZvDescType::Stream:
      return "bytesOf(" + member + ".getCacheValue())";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "";
}

// Builds an expression rather than a statement; for records and arrays it gives "false", the same
// boolean the helper forms such as setBits return.
std::string assign(const SZvDescParam& p, const std::string& member, const std::string& expr) {
  switch (p.type) {
    case EZvDescType::Number:
      return member + ".setValue" + accessor(p) + "(" + expr + ")";
    case EZvDescType::Enum:
      return member + ".setValue" + accessor(p) + "(static_cast<" + intType(p) + ">(" + expr + "))";
    case EZvDescType::Boolean:
      return member + ".setValueBool(" + expr + ")";
    case EZvDescType::BitField:
      return "setBits(" + member + ", " + expr + ")";
    case EZvDescType::String:
      return member + ".setValueString(CZvString(" + expr + "))";
    case EZvDescType::Stream:
      return "setBytes(" + member + ", " + expr + ")";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "false";
}

// Emits only bounds that narrow the type: uint8 with min 0 and max 9 gives "x <= 9", since 0 is
// already the type's minimum. Enumerations give one equality per named value joined by ||, and a
// 12-bit field gives "(x >> 12) == 0". An empty result means no test.
std::string validity(const SZvFBlockDescription& d, const SZvDescFunction& f, const SZvDescParam& p,
                     const std::string& expr) {
  if (p.type == EZvDescType::Number) {
    std::string test;
    if (p.min > typeMin(p)) test = expr + " >= " + std::to_string(p.min);
    if (p.max < typeMax(p))
      test += (test.empty() ? "" : " && ") + expr + " <= " + std::to_string(p.max);
    return test;
  }
  if (p.type == EZvDescType::Enum) {
    std::string test;
    for (const SZvDescNamedValue& v : p.values) {
      test +=
          (test.empty() ? "" : " || ") + expr + " == " + qualifiedEnumName(d, f, p) + "::" + v.name;
    }
    return test;
  }
  if (p.type == EZvDescType::BitField && p.bits < 32) {
    return "(" + expr + " >> " + std::to_string(p.bits) + ") == 0";
  }
  return "";
}

// Helpers are emitted only when the description uses the type, and [[maybe_unused]] silences
// unused ones. In setBits the call comes before "&& ok", so a failed bit never stops the later
// bits from being written.
std::string helpers(const SZvFBlockDescription& d) {
  std::string out;
  if (uses(d, EZvDescType::BitField)) {
    out +=
        "// Bit fields travel bit by bit; the typed interfaces see them as one number.\n"
        "[[maybe_unused]] bool setBits(CZvParaBitField& field, uint32_t bits) {\n"
        "  bool ok = true;\n"
        "  for (uint32_t pos = 0; pos < field.getBitCount(); ++pos) ok = field.setValueBit(((bits "
        ">> pos) & 1u) != 0, pos) && ok;\n"
        "  return ok;\n"
        "}\n"
        "[[maybe_unused]] uint32_t bitsOf(const CZvParaBitField& field) {\n"
        "  uint32_t bits = 0;\n"
        "  for (uint32_t pos = 0; pos < field.getBitCount(); ++pos) bits |= field.getValueBit(pos) "
        "? 1u << pos : 0u;\n"
        "  return bits;\n"
        "}\n"
        "[[maybe_unused]] uint32_t cacheBitsOf(const CZvParaBitField& field) {\n"
        "  uint32_t bits = 0;\n"
        "  for (uint32_t pos = 0; pos < field.getBitCount(); ++pos) bits |= "
        "field.getCacheValueBit(pos) ? 1u << pos : 0u;\n"
        "  return bits;\n"
        "}\n";
  }
  // setBytes wraps the vector in a CZvByteStream and hands its address to setValueStream; bytesOf
  // copies getSize bytes from getData.
  if (uses(d, EZvDescType::Stream)) {
    out +=
        "[[maybe_unused]] bool setBytes(CZvParaStream& stream, const std::vector<uint8_t>& bytes) "
        "{\n"
        "  const CZvByteStream value(bytes.data(), static_cast<uint32_t>(bytes.size()));\n"
        "  return stream.setValueStream(&value);\n"
        "}\n"
        "[[maybe_unused]] std::vector<uint8_t> bytesOf(const CZvByteStream& stream) {\n"
        "  return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.getSize());\n"
        "}\n";
  }
  return out;
}

// One to maxSteps steps, starting at one: maxSteps 10 gives "CZvParaNumber steps{uint8_t{1},
// uint8_t{1}, uint8_t{10}};".
std::string stepsDeclaration(const SZvDescFunction& f) {
  return "CZvParaNumber steps{uint8_t{1}, uint8_t{1}, uint8_t{" + std::to_string(f.maxSteps) +
         "}};";
}

// Each start parameter is created with new, registered in session.ownedParams and also added to
// the list of each acknowledged start form the function has; each result goes to ownedParams and
// resultAckParams, so one object appears in several lists. The (void) line keeps a function
// without parameters free of an unused-argument warning.
std::string initializeSession(const SZvDescFunction& f, const std::string& owner) {
  std::string o = "void " + owner + "::CMethod::InitializeSession(tSession& session) {\n";
  if (f.params.empty() && f.result.empty()) o += "  (void)session;\n";
  for (size_t i = 0; i < f.params.size(); ++i) {
    const std::string local = "start" + std::to_string(i);
    o += "  auto* " + local + " = new " + paraClass(f.params[i]) +
         constructorArguments(f.params[i]) + ";\n  session.ownedParams.addParameter(" + local +
         ");\n";
    o += encoding(f.params[i], local + "->", "  ");
    if (f.has(ZvMOSTTypes::OPTYPE_STARTACK))
      o += "  session.startAckParams.addParameter(" + local + ");\n";
    if (f.has(ZvMOSTTypes::OPTYPE_STARTRESULTACK))
      o += "  session.startResultAckParams.addParameter(" + local + ");\n";
  }
  for (size_t i = 0; i < f.result.size(); ++i) {
    const std::string local = "result" + std::to_string(i);
    o += "  auto* " + local + " = new " + paraClass(f.result[i]) +
         constructorArguments(f.result[i]) + ";\n  session.ownedParams.addParameter(" + local +
         ");\n  session.resultAckParams.addParameter(" + local + ");\n";
    o += encoding(f.result[i], local + "->", "  ");
  }
  return o + "}\n\n";
}

// Command op types 0 to kLastCommandOPType are named through the property or method table by their
// number, then the replies are added: properties always get Status and Error, methods get
// Processing, Result and Error when they take a plain start and the Ack variants when they take an
// acknowledged one.
std::string opTypeMask(const SZvDescFunction& f, bool fblockSide) {
  static const char* const kPropertyNames[] = {"OPTYPE_SET", "OPTYPE_GET", "OPTYPE_SETGET",
                                               "OPTYPE_INCREMENT", "OPTYPE_DECREMENT"};
  static const char* const kMethodNames[] = {
      "OPTYPE_START", "OPTYPE_ABORT",          "OPTYPE_STARTRESULT", nullptr,          nullptr,
      nullptr,        "OPTYPE_STARTRESULTACK", "OPTYPE_ABORTACK",    "OPTYPE_STARTACK"};
  std::vector<std::string> names;
  const bool property = f.kind == SZvDescFunction::Property;
  for (uint8_t op = 0; op <= ZvMOSTTypes::kLastCommandOPType; ++op) {
    if (f.has(op)) names.push_back(property ? kPropertyNames[op] : kMethodNames[op]);
  }
  const bool plain = f.has(ZvMOSTTypes::OPTYPE_START) || f.has(ZvMOSTTypes::OPTYPE_STARTRESULT);
  const bool acked =
      f.has(ZvMOSTTypes::OPTYPE_STARTACK) || f.has(ZvMOSTTypes::OPTYPE_STARTRESULTACK);
  if (property) {
    names.insert(names.end(), {"OPTYPE_STATUS", "OPTYPE_ERROR"});
  } else {
    if (plain) names.insert(names.end(), {"OPTYPE_PROCESSING", "OPTYPE_RESULT", "OPTYPE_ERROR"});
    if (acked)
      names.insert(names.end(), {"OPTYPE_PROCESSINGACK", "OPTYPE_RESULTACK", "OPTYPE_ERRORACK"});
  }
  std::string out;
  for (const std::string& n : names) {
    // Joins the terms with " |" and a line break indented six spaces.
    out += out.empty() ? "" : " |\n      ";
    // The FBlock side names each bit through opTypeBit; the other side shifts 1u by the op type,
    // so a property taking Set and Get gives four terms, Set, Get, Status and Error.
    out += fblockSide ? "ZvMOSTTypes::opTypeBit(ZvMOSTTypes::" + n + ")"
                      : "(1u << ZvMOSTTypes::" + n + ")";
  }
  return out;
}

// An enumeration whose initial matches no named value, and any record or array, gives "{}".
std::string initialLiteral(const SZvFBlockDescription& d, const SZvDescFunction& f,
                           const SZvDescParam& p) {
  switch (p.type) {
    case EZvDescType::Number:
      return literal(p, p.initial);
    case EZvDescType::Enum:
      for (const SZvDescNamedValue& v : p.values) {
        if (v.value == p.initial) return qualifiedEnumName(d, f, p) + "::" + v.name;
      }
      break;
    case EZvDescType::Boolean:
      return p.initial != 0 ? "true" : "false";
    case EZvDescType::BitField:
      return "uint32_t{" + std::to_string(p.initial) + "}";
    case EZvDescType::String:
      return "std::string(" + quoted(p.initialText) + ")";
    case EZvDescType::Stream:
      return "std::vector<uint8_t>()";
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "{}";
}

// A newline closes the literal and opens a new one on the next line, relying on adjacent literals
// being joined; bytes of 0x80 and above pass through unchanged. E.g. the text a"b gives "a\"b".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\"\n    \"";
    } else if (c < 0x20 || c == 0x7F || c == '?') {
      // Octal escapes of three digits cannot run into a following digit;
      // '?' is escaped so that no trigraph forms.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// E.g. value 0x1A with 4 digits gives "0x001A".
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// E.g. "uint8_t level, const std::string& name".
std::string parameterList(const SZvFBlockDescription& d, const SZvDescFunction& f,
                          const std::vector<SZvDescParam>& params) {
  std::string out;
  for (const SZvDescParam& p : params)
    out += (out.empty() ? "" : ", ") + argType(d, f, p) + " " + p.name;
  return out;
}

std::string nameList(const std::vector<SZvDescParam>& params) {
  std::string out;
  for (const SZvDescParam& p : params) out += (out.empty() ? "" : ", ") + p.name;
  return out;
}

std::string typeList(const SZvFBlockDescription& d, const SZvDescFunction& f,
                     const std::vector<SZvDescParam>& params) {
  std::string out;
  for (const SZvDescParam& p : params)
    out += (out.empty() ? "" : ", ") + argType(d, f, p) + " /*" + p.name + "*/";
  return out;
}

// E.g. stem "audio_amp" with what "types" gives "GENERATED_AUDIO_AMP_TYPES_H".
std::string upperGuard(const std::string& stem, const char* what) {
  std::string guard = "GENERATED_" + stem + "_" + what + "_H";
  for (char& c : guard) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return guard;
}

namespace {

bool isKeyword(const std::string& name) {
  static const char* const kKeywords[] = {"alignas",      "alignof",
                                          "and",          "and_eq",
                                          "asm",          "auto",
                                          "bitand",       "bitor",
                                          "bool",         "break",
                                          "case",         "catch",
                                          "char",         "char16_t",
                                          "char32_t",     "class",
                                          "compl",        "const",
                                          "constexpr",    "const_cast",
                                          "continue",     "decltype",
                                          "default",      "delete",
                                          "do",           "double",
                                          "dynamic_cast", "else",
                                          "enum",         "explicit",
                                          "export",       "extern",
                                          "false",        "float",
                                          "for",          "friend",
                                          "goto",         "if",
                                          "inline",       "int",
                                          "long",         "mutable",
                                          "namespace",    "new",
                                          "noexcept",     "not",
                                          "not_eq",       "nullptr",
                                          "operator",     "or",
                                          "or_eq",        "private",
                                          "protected",    "public",
                                          "register",     "reinterpret_cast",
                                          "return",       "short",
                                          "signed",       "sizeof",
                                          "static",       "static_assert",
                                          "static_cast",  "struct",
                                          "switch",       "template",
                                          "this",         "thread_local",
                                          "throw",        "true",
                                          "try",          "typedef",
                                          "typeid",       "typename",
                                          "union",        "unsigned",
                                          "using",        "virtual",
                                          "void",         "volatile",
                                          "wchar_t",      "while",
                                          "xor",          "xor_eq"};
  for (const char* k : kKeywords) {
    if (name == k) return true;
  }
  return false;
}

}  // namespace

bool unusableName(const SZvFBlockDescription& d, std::string& name, int& line) {
  auto check = [&](const std::string& n, int at, bool methodParameter) {
    // Method parameters may also not be named session or onResult, besides any keyword.
    if (!isKeyword(n) && !(methodParameter && (n == "session" || n == "onResult"))) return false;
    name = n;
    line = at;
    return true;
  };
  auto checkValues = [&](const SZvDescParam& p) {
    for (const SZvDescNamedValue& v : p.values) {
      if (check(v.name, p.line, false)) return true;
    }
    return false;
  };
  if (check(d.name, 1, false)) return true;
  // Every record becomes a struct of the types namespace, named after it.
  std::set<std::string> records;
  for (const SZvDescFunction& f : d.functions) {
    for (const SZvDescParam& p : f.params) {
      const SZvDescParam* record =
          p.type == EZvDescType::Record ? &p
          : p.type == EZvDescType::Array && p.elements[0].type == EZvDescType::Record
              ? &p.elements[0]
              : nullptr;
      // A failed insert means an earlier record has the same struct name after upperFirst, e.g.
      // "pos" and "Pos" both give SPos. Only records among the functions' parameters, directly or
      // as an array's element, are collected here.
      if (record != nullptr && !records.insert(upperFirst(record->name)).second) {
        name = record->name;
        line = record->line;
        return true;
      }
    }
  }
  // Checks function names, then parameter and result names, their elements and their elements'
  // elements, three levels deep, with every enumeration value name along the way.
  for (const SZvDescFunction& f : d.functions) {
    if (check(f.name, f.line, false)) return true;
    const bool method = f.kind == SZvDescFunction::Method;
    for (const std::vector<SZvDescParam>* list : {&f.params, &f.result}) {
      for (const SZvDescParam& p : *list) {
        if (check(p.name, p.line, method) || checkValues(p)) return true;
        for (const SZvDescParam& e : p.elements) {
          if (check(e.name, e.line, false) || checkValues(e)) return true;
          for (const SZvDescParam& r : e.elements) {
            if (check(r.name, r.line, false) || checkValues(r)) return true;
          }
        }
      }
    }
  }
  return false;
}

// A method taking StartAck or StartResultAck, whose session lists initializeSession fills.
bool acknowledged(const SZvDescFunction& f) {
  return f.has(ZvMOSTTypes::OPTYPE_STARTACK) || f.has(ZvMOSTTypes::OPTYPE_STARTRESULTACK);
}
bool plainStart(const SZvDescFunction& f) {
  return f.has(ZvMOSTTypes::OPTYPE_START) || f.has(ZvMOSTTypes::OPTYPE_STARTRESULT);
}
bool takesSet(const SZvDescFunction& f) {
  return f.has(ZvMOSTTypes::OPTYPE_SET) || f.has(ZvMOSTTypes::OPTYPE_SETGET);
}
// Properties taking Increment or Decrement, which carry a steps count as stepsDeclaration
// declares.
bool takesSteps(const SZvDescFunction& f) {
  return f.has(ZvMOSTTypes::OPTYPE_INCREMENT) || f.has(ZvMOSTTypes::OPTYPE_DECREMENT);
}
// A property whose one parameter is a record or an array.
bool positional(const SZvDescFunction& f) {
  return f.kind == SZvDescFunction::Property && f.params.size() == 1 &&
         (f.params[0].type == EZvDescType::Record || f.params[0].type == EZvDescType::Array);
}
// Exactly one parameter that is not such a record or array.
bool single(const SZvDescFunction& f) { return f.params.size() == 1 && !positional(f); }

}  // namespace ZvCodeNames
