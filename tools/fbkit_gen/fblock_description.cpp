/*
 * Reads an FBlock description from XML text into SZvFBlockDescription, refusing the first thing it
 * cannot accept and reporting it with its line. ZvLoadFBlockDescription reads a file and passes
 * its text to ZvReadFBlockDescription, which parses the XML and hands the root to a CReader.
 * CReader walks <fblock>, its <property> and <method> elements and their parameters in document
 * order, filling the output as it goes. Every check returns through fault, which stores the line
 * and message and returns false, so reading stops at once. kOPTypeNames maps OPType names to codes
 * per function kind, for the reader and for the catalog's printing.
 */
#include "tools/fbkit_gen/fblock_description.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/xml_tree.h"

using namespace ZvMOSTTypes;

namespace {

// One named OPType. The kind is part of the key, so a name such as Error is listed once for
// properties and once for methods.
struct SOPTypeName {
  SZvDescFunction::EKind kind;
  uint8_t opType;
  const char* name;
};

// The command OPTypes a description may offer, and the reports it implies.
const SOPTypeName kOPTypeNames[] = {
    {SZvDescFunction::Property, OPTYPE_SET, "Set"},
    {SZvDescFunction::Property, OPTYPE_GET, "Get"},
    {SZvDescFunction::Property, OPTYPE_SETGET, "SetGet"},
    {SZvDescFunction::Property, OPTYPE_INCREMENT, "Increment"},
    {SZvDescFunction::Property, OPTYPE_DECREMENT, "Decrement"},
    {SZvDescFunction::Property, OPTYPE_STATUS, "Status"},
    {SZvDescFunction::Property, OPTYPE_ERROR, "Error"},
    {SZvDescFunction::Method, OPTYPE_START, "Start"},
    {SZvDescFunction::Method, OPTYPE_ABORT, "Abort"},
    {SZvDescFunction::Method, OPTYPE_STARTRESULT, "StartResult"},
    {SZvDescFunction::Method, OPTYPE_STARTRESULTACK, "StartResultAck"},
    {SZvDescFunction::Method, OPTYPE_ABORTACK, "AbortAck"},
    {SZvDescFunction::Method, OPTYPE_STARTACK, "StartAck"},
    {SZvDescFunction::Method, OPTYPE_ERRORACK, "ErrorAck"},
    {SZvDescFunction::Method, OPTYPE_PROCESSINGACK, "ProcessingAck"},
    {SZvDescFunction::Method, OPTYPE_PROCESSING, "Processing"},
    {SZvDescFunction::Method, OPTYPE_RESULT, "Result"},
    {SZvDescFunction::Method, OPTYPE_RESULTACK, "ResultAck"},
    {SZvDescFunction::Method, OPTYPE_ERROR, "Error"},
};

// A fault found while reading: the line and the message.
struct SFault {
  int line;
  std::string message;
};

// Writes into the description it was built with. After readFBlock returns false, lastFault holds
// the fault, and the description is left partly filled.
class CReader {
 public:
  explicit CReader(SZvFBlockDescription& out) : mOut(out) {}

  bool readFBlock(const SZvXmlElement& e) {
    if (e.name != "fblock")
      return fault(e, "the root element must be <fblock>, not <" + e.name + ">");
    if (!onlyAttributes(e, {"name", "id", "description"})) return false;
    if (!identifier(e, "name", mOut.name)) return false;
    int64_t id = 0;
    if (!number(e, "id", true, 0, 0xFF, id)) return false;
    // Broadcast and reserved FBlock IDs cannot be described.
    if (id == kFBlockBroadcast || isReservedFBlock(static_cast<uint8_t>(id)))
      return fault(e, "FBlock ID " + hex(id) + " is reserved");
    mOut.fblockID = static_cast<uint8_t>(id);
    // Function names and FktIDs must each be unique within the FBlock; a duplicate is reported at
    // its second element.
    std::set<std::string> names;
    std::set<int64_t> ids;
    for (const SZvXmlElement& c : e.children) {
      SZvDescFunction f;
      if (c.name == "property") {
        f.kind = SZvDescFunction::Property;
      } else if (c.name == "method") {
        f.kind = SZvDescFunction::Method;
      } else {
        return fault(
            c, "unknown element <" + c.name + "> in <fblock> (expected <property> or <method>)");
      }
      if (!readFunction(c, f)) return false;
      if (!names.insert(f.name).second)
        return fault(c, "function name '" + f.name + "' used twice");
      if (!ids.insert(f.fktID).second) return fault(c, "FktID " + hex(f.fktID) + " used twice");
      mOut.functions.push_back(std::move(f));
    }
    if (mOut.functions.empty()) return fault(e, "<fblock> has no functions");
    return true;
  }

  const SFault& lastFault() const { return mFault; }

 private:
  bool readFunction(const SZvXmlElement& e, SZvDescFunction& f) {
    f.line = e.line;
    const bool property = f.kind == SZvDescFunction::Property;
    // notifiable and maxsteps are property attributes only; a method that gives either is refused
    // as having an unknown attribute.
    if (!onlyAttributes(e, property
                               ? std::set<std::string>{"name", "fktid", "optypes", "notifiable",
                                                       "maxsteps", "description"}
                               : std::set<std::string>{"name", "fktid", "optypes", "description"}))
      return false;
    if (!identifier(e, "name", f.name)) return false;
    int64_t id = 0;
    if (!number(e, "fktid", true, 0, kLastFktID, id)) return false;
    // The FktIDs every FBlock answers itself, and all IDs from kFirstReservedFktID up, cannot be
    // described.
    if (id == FKTID_FKTIDS || id == FKTID_NOTIFICATION || id == FKTID_NOTIFICATIONCHECK ||
        id == FKTID_VERSION || id == FKTID_FBLOCKINFO || id >= kFirstReservedFktID)
      return fault(e, "FktID " + hex(id) + " is reserved for the FBlock-wide functions");
    f.fktID = static_cast<uint16_t>(id);
    // OPTypes are read before the parameters because the maxsteps check and checkProperty ask
    // has() about them.
    if (!opTypes(e, f)) return false;
    if (property) {
      if (!boolean(e, "notifiable", false, f.notifiable)) return false;
      // maxsteps defaults to 255 and may be given only when Increment or Decrement is offered.
      int64_t maxSteps = 255;
      if (!number(e, "maxsteps", false, 1, 255, maxSteps)) return false;
      f.maxSteps = static_cast<unsigned>(maxSteps);
      if (e.attribute("maxsteps") != nullptr && !f.has(OPTYPE_INCREMENT) &&
          !f.has(OPTYPE_DECREMENT))
        return fault(e, "maxsteps without Increment or Decrement");
      // A property's parameters are its direct children, and this is the only list where a record
      // or array may appear.
      if (!readList(e, f.params, true)) return false;
      return checkProperty(e, f);
    }
    // A method holds at most one <start> and at most one <result>, each without attributes and
    // with at least one plain parameter; either may be left out.
    for (const SZvXmlElement& c : e.children) {
      std::vector<SZvDescParam>* list = c.name == "start"    ? &f.params
                                        : c.name == "result" ? &f.result
                                                             : nullptr;
      if (list == nullptr)
        return fault(c,
                     "unknown element <" + c.name + "> in <method> (expected <start> or <result>)");
      if (!onlyAttributes(c, {})) return false;
      // An empty list is refused just below, so a non-empty list here means this element appeared
      // before.
      if (!list->empty()) return fault(c, "<" + c.name + "> given twice");
      if (!readList(c, *list, false)) return false;
      if (list->empty()) return fault(c, "<" + c.name + "> without parameters (leave it out)");
    }
    return true;
  }

  bool opTypes(const SZvXmlElement& e, SZvDescFunction& f) {
    const std::string* text = e.attribute("optypes");
    if (text == nullptr) return fault(e, "<" + e.name + "> needs the attribute optypes");
    std::istringstream words(*text);
    std::string word;
    // optypes is split on whitespace, e.g. "Get Set", and each word sets bit op of commandOPTypes.
    while (words >> word) {
      uint8_t op = 0;
      if (!ZvDescOPTypeOf(f.kind, word, op) || !isCommand(op))
        return fault(e, "'" + word + "' is not a command OPType of a " + e.name);
      if (f.has(op)) return fault(e, "OPType " + word + " given twice");
      f.commandOPTypes |= 1u << op;
    }
    if (f.commandOPTypes == 0) return fault(e, "optypes names no OPType");
    if (f.kind == SZvDescFunction::Property) {
      if (!f.has(OPTYPE_GET)) return fault(e, "a property offers Get");
      return true;
    }
    // A method needs a start form. Abort must go with an unacknowledged start, and AbortAck with
    // an acknowledged one.
    const bool plain = f.has(OPTYPE_START) || f.has(OPTYPE_STARTRESULT);
    const bool acked = f.has(OPTYPE_STARTACK) || f.has(OPTYPE_STARTRESULTACK);
    if (!plain && !acked)
      return fault(e, "a method offers one of Start, StartResult, StartAck, StartResultAck");
    if (f.has(OPTYPE_ABORT) && !plain) return fault(e, "Abort without Start or StartResult");
    if (f.has(OPTYPE_ABORTACK) && !acked)
      return fault(e, "AbortAck without StartAck or StartResultAck");
    return true;
  }

  bool checkProperty(const SZvXmlElement& e, const SZvDescFunction& f) {
    if (f.params.empty()) return fault(e, "property '" + f.name + "' has no parameters");
    for (const SZvDescParam& p : f.params) {
      // A record or array must stand alone, which lets the catalog read it as the function's first
      // parameter, addressed by two position bytes.
      if ((p.type == EZvDescType::Record || p.type == EZvDescType::Array) && f.params.size() != 1)
        return fault(p.line, "a " + typeName(p.type) + " must be its property's only parameter");
    }
    // Increment and Decrement need a property of exactly one number, which the step count changes.
    if (f.has(OPTYPE_INCREMENT) || f.has(OPTYPE_DECREMENT)) {
      if (f.params.size() != 1 || f.params[0].type != EZvDescType::Number)
        return fault(e, "Increment and Decrement need a property of one number");
    }
    return true;
  }

  // The parameters inside e; records and arrays only where the kind can
  // carry them (properties).
  bool readList(const SZvXmlElement& e, std::vector<SZvDescParam>& list, bool compound) {
    // Names are unique within this list only; a record's elements form their own list.
    std::set<std::string> names;
    for (const SZvXmlElement& c : e.children) {
      SZvDescParam p;
      if (!readParam(c, p, compound)) return false;
      if (!names.insert(p.name).second)
        return fault(c, "parameter name '" + p.name + "' used twice");
      list.push_back(std::move(p));
    }
    return true;
  }

  bool readParam(const SZvXmlElement& e, SZvDescParam& p, bool compound) {
    p.line = e.line;
    if (e.name == "number") return readNumber(e, p);
    if (e.name == "boolean") return readBoolean(e, p);
    if (e.name == "enum") return readEnum(e, p);
    if (e.name == "bitfield") return readBitField(e, p);
    if (e.name == "string") return readString(e, p);
    if (e.name == "stream") return readStream(e, p);
    // compound is true only for a property's direct parameters, so records and arrays cannot nest
    // inside records or method lists; readArray reads its repeated record itself.
    if (e.name == "record" || e.name == "array") {
      if (!compound)
        return fault(
            e, "<" + e.name + "> cannot be carried here (records and arrays are property values)");
      return e.name == "record" ? readRecord(e, p) : readArray(e, p);
    }
    return fault(e, "unknown element <" + e.name + "> (expected a parameter)");
  }

  // Leaf parameters take no child elements; enum and bitfield read theirs as <value> and <bit>
  // elements.
  bool plain(const SZvXmlElement& e) {
    if (!e.children.empty())
      return fault(e.children[0], "<" + e.name + "> takes no elements inside");
    return true;
  }

  bool readNumber(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Number;
    if (!onlyAttributes(e, {"name", "type", "min", "max", "step", "unit", "exponent", "initial",
                            "description"}) ||
        !plain(e) || !identifier(e, "name", p.name) ||
        !width(e, {"uint8", "int8", "uint16", "int16", "uint32", "int32"}, p))
      return false;
    // min and max default to the type's bounds and must stay inside them, e.g. -128..127 for int8.
    const int64_t lo = typeMin(p), hi = typeMax(p);
    p.min = lo;
    p.max = hi;
    int64_t exponent = 0;
    if (!number(e, "min", false, lo, hi, p.min) || !number(e, "max", false, lo, hi, p.max) ||
        !number(e, "exponent", false, -20, 20, exponent))
      return false;
    p.exponent = static_cast<int>(exponent);
    if (p.min > p.max)
      return fault(e, "min " + std::to_string(p.min) + " is above max " + std::to_string(p.max));
    // step must be at least 1 and, when the range is more than one value, no larger than max -
    // min.
    if (!number(e, "step", false, 1, hi, p.step)) return false;
    if (p.step > p.max - p.min && p.max > p.min)
      return fault(e, "step " + std::to_string(p.step) + " is larger than the range");
    // The initial value defaults to the value nearest zero: a range of 16..30 gives 16, -40..-10
    // gives -10, and -10..10 gives 0. A given initial value must lie within min..max.
    p.initial = p.min > 0 ? p.min : (p.max < 0 ? p.max : 0);
    if (!number(e, "initial", false, p.min, p.max, p.initial)) return false;
    if (const std::string* unit = e.attribute("unit")) p.unit = *unit;
    return true;
  }

  bool readBoolean(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Boolean;
    bool initial = false;
    if (!onlyAttributes(e, {"name", "initial", "description"}) || !plain(e) ||
        !identifier(e, "name", p.name) || !boolean(e, "initial", false, initial))
      return false;
    // The initial value is kept as 1 or 0, in the same integer field that numbers use.
    p.initial = initial ? 1 : 0;
    return true;
  }

  bool readEnum(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Enum;
    // An enum is uint8 by default, or uint16; it has <value> children, so it does not call plain.
    if (!onlyAttributes(e, {"name", "type", "initial", "description"}) ||
        !identifier(e, "name", p.name) || !width(e, {"uint8", "uint16"}, p))
      return false;
    std::set<std::string> names;
    std::set<int64_t> values;
    for (const SZvXmlElement& c : e.children) {
      if (c.name != "value")
        return fault(c, "unknown element <" + c.name + "> in <enum> (expected <value>)");
      SZvDescNamedValue v;
      if (!onlyAttributes(c, {"name", "value", "description"}) || !plain(c) ||
          !identifier(c, "name", v.name) || !number(c, "value", true, 0, typeMax(p), v.value))
        return false;
      if (!names.insert(v.name).second) return fault(c, "value name '" + v.name + "' used twice");
      if (!values.insert(v.value).second)
        return fault(c, "value " + std::to_string(v.value) + " named twice");
      p.values.push_back(v);
    }
    if (p.values.empty()) return fault(e, "<enum> '" + p.name + "' names no values");
    // min and max are the smallest and largest values, taken from the ordered set. The initial
    // value is the first listed one unless the initial attribute names another value by its name.
    p.min = *values.begin();
    p.max = *values.rbegin();
    p.initial = p.values[0].value;
    if (const std::string* initial = e.attribute("initial")) {
      bool found = false;
      for (const SZvDescNamedValue& v : p.values) {
        if (v.name == *initial) {
          p.initial = v.value;
          found = true;
        }
      }
      if (!found) return fault(e, "initial '" + *initial + "' is none of the enum's values");
    }
    return true;
  }

  bool readBitField(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::BitField;
    int64_t bits = 0;
    // bits (1..32) is read first because the initial value and the bit positions depend on it:
    // bits 3 allows initial 0..7 and positions 0..2.
    if (!onlyAttributes(e, {"name", "bits", "initial", "description"}) ||
        !identifier(e, "name", p.name) || !number(e, "bits", true, 1, 32, bits))
      return false;
    p.bits = static_cast<unsigned>(bits);
    // The int64 shift keeps bits 32 from overflowing: (1 << 32) - 1 is 4294967295.
    if (!number(e, "initial", false, 0, (int64_t{1} << bits) - 1, p.initial)) return false;
    std::set<std::string> names;
    std::set<int64_t> positions;
    for (const SZvXmlElement& c : e.children) {
      if (c.name != "bit")
        return fault(c, "unknown element <" + c.name + "> in <bitfield> (expected <bit>)");
      SZvDescNamedValue v;
      if (!onlyAttributes(c, {"name", "position", "description"}) || !plain(c) ||
          !identifier(c, "name", v.name) || !number(c, "position", true, 0, bits - 1, v.value))
        return false;
      if (!names.insert(v.name).second) return fault(c, "bit name '" + v.name + "' used twice");
      if (!positions.insert(v.value).second)
        return fault(c, "bit " + std::to_string(v.value) + " named twice");
      p.values.push_back(v);
    }
    // A bit field may name no bits at all.
    return true;
  }

  bool readString(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::String;
    // maxlength is optional, 1..0xFFFF, and stays 0 when absent.
    int64_t maxLength = 0;
    if (!onlyAttributes(e, {"name", "encoding", "maxlength", "initial", "description"}) ||
        !plain(e) || !identifier(e, "name", p.name) ||
        !number(e, "maxlength", false, 1, 0xFFFF, maxLength))
      return false;
    p.maxLength = static_cast<uint32_t>(maxLength);
    // Three encoding words are known; without the attribute, the parameter keeps its default
    // encoding.
    if (const std::string* encoding = e.attribute("encoding")) {
      if (*encoding == "utf8") {
        p.encoding = EZvDescEncoding::Utf8;
      } else if (*encoding == "iso8859-15") {
        p.encoding = EZvDescEncoding::Iso8859_15;
      } else if (*encoding == "utf16") {
        p.encoding = EZvDescEncoding::Utf16;
      } else {
        return fault(e, "encoding '" + *encoding + "' is none of utf8, iso8859-15, utf16");
      }
    }
    // A string's initial value is kept as text, not in the integer initial field.
    if (const std::string* initial = e.attribute("initial")) p.initialText = *initial;
    return true;
  }

  bool readStream(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Stream;
    int64_t maxLength = 0;
    if (!onlyAttributes(e, {"name", "maxlength", "description"}) || !plain(e) ||
        !identifier(e, "name", p.name) || !number(e, "maxlength", false, 1, 0xFFFF, maxLength))
      return false;
    p.maxLength = static_cast<uint32_t>(maxLength);
    return true;
  }

  bool readRecord(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Record;
    if (!onlyAttributes(e, {"name", "description"}) || !identifier(e, "name", p.name) ||
        !readList(e, p.elements, false))
      return false;
    if (p.elements.empty()) return fault(e, "<record> '" + p.name + "' has no elements");
    return true;
  }

  bool readArray(const SZvXmlElement& e, SZvDescParam& p) {
    p.type = EZvDescType::Array;
    int64_t maxCount = 0;
    if (!onlyAttributes(e, {"name", "maxcount", "description"}) || !identifier(e, "name", p.name) ||
        !number(e, "maxcount", true, 1, 254, maxCount))
      return false;
    p.maxCount = static_cast<uint32_t>(maxCount);
    if (e.children.size() != 1)
      return fault(e, "<array> '" + p.name + "' repeats exactly one record or parameter");
    const SZvXmlElement& c = e.children[0];
    // element.line is set here because readRecord, unlike readParam, does not set it.
    SZvDescParam element;
    element.line = c.line;
    // A repeated record goes to readRecord directly, because readParam with compound false would
    // refuse it. An array of arrays is refused, and any other element is read as a plain
    // parameter.
    if (c.name == "record") {
      if (!readRecord(c, element)) return false;
    } else if (c.name == "array") {
      return fault(c, "an array cannot repeat an array");
    } else if (!readParam(c, element, false)) {
      return false;
    }
    p.elements.push_back(std::move(element));
    return true;
  }

  // Attribute helpers; each reports its own fault.

  bool onlyAttributes(const SZvXmlElement& e, const std::set<std::string>& allowed) {
    // The first attribute outside allowed is reported.
    for (const auto& a : e.attributes) {
      if (allowed.count(a.first) == 0)
        return fault(e, "unknown attribute '" + a.first + "' of <" + e.name + ">");
    }
    return true;
  }

  bool identifier(const SZvXmlElement& e, const char* key, std::string& out) {
    const std::string* v = e.attribute(key);
    if (v == nullptr) return fault(e, "<" + e.name + "> needs the attribute " + key);
    // A name has 1 to 64 characters, starts with a letter and continues with letters, digits or _;
    // "fan_2" passes, while "2fan" and "fan-2" do not.
    bool ok = !v->empty() && v->size() <= 64 && isalpha(static_cast<unsigned char>((*v)[0]));
    for (char c : *v) ok = ok && (isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok)
      return fault(
          e, std::string(key) + " '" + *v + "' is not a name (a letter, then letters, digits, _)");
    out = *v;
    return true;
  }

  bool number(const SZvXmlElement& e, const char* key, bool required, int64_t lo, int64_t hi,
              int64_t& out) {
    const std::string* v = e.attribute(key);
    // An absent optional attribute leaves out unchanged, so whatever the caller set beforehand is
    // the default.
    if (v == nullptr)
      return required ? fault(e, "<" + e.name + "> needs the attribute " + key) : true;
    const char* s = v->c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hex and leading-0 octal, so "010" reads as 8. Empty text, leading
    // space (which strtoll would skip), trailing characters and values out of long long range are
    // refused before the range check.
    const long long n = std::strtoll(s, &end, 0);
    if (v->empty() || isspace(static_cast<unsigned char>(s[0])) || *end != '\0' || errno == ERANGE)
      return fault(e, std::string(key) + " '" + *v + "' is not a number");
    if (n < lo || n > hi)
      return fault(e, std::string(key) + " " + *v + " is outside " + std::to_string(lo) + ".." +
                          std::to_string(hi));
    out = n;
    return true;
  }

  bool boolean(const SZvXmlElement& e, const char* key, bool fallback, bool& out) {
    const std::string* v = e.attribute(key);
    // Only the exact words true and false are accepted; an absent attribute gives fallback.
    out = fallback;
    if (v == nullptr) return true;
    if (*v == "true") {
      out = true;
    } else if (*v == "false") {
      out = false;
    } else {
      return fault(e, std::string(key) + " '" + *v + "' is neither true nor false");
    }
    return true;
  }

  bool width(const SZvXmlElement& e, const std::vector<std::string>& allowed, SZvDescParam& p) {
    const std::string* v = e.attribute("type");
    // An absent type means uint8. The digits after "int" or "uint" give the width: "int16" is
    // signed with width 16, and "uint32" is unsigned with width 32.
    const std::string type = v != nullptr ? *v : "uint8";
    bool known = false;
    for (const std::string& a : allowed) known = known || a == type;
    if (!known) return fault(e, "type '" + type + "' is not a type of <" + e.name + ">");
    p.isSigned = type[0] == 'i';
    p.width = static_cast<unsigned>(std::atoi(type.c_str() + (p.isSigned ? 3 : 4)));
    return true;
  }

  // Bounds of the width, e.g. -128..127 for int8 and 0..65535 for uint16; computed in int64 so
  // 32-bit widths do not overflow.
  static int64_t typeMin(const SZvDescParam& p) {
    return p.isSigned ? -(int64_t{1} << (p.width - 1)) : 0;
  }
  static int64_t typeMax(const SZvDescParam& p) {
    return p.isSigned ? (int64_t{1} << (p.width - 1)) - 1 : (int64_t{1} << p.width) - 1;
  }

  // Called only for records and arrays.
  static std::string typeName(EZvDescType type) {
    return type == EZvDescType::Record ? "record" : "array";
  }

  // Upper-case hex with 0x, e.g. 255 as "0xFF".
  static std::string hex(int64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<long long>(v));
    return text;
  }

  // Both overloads store the fault and return false, so a check can end with return fault(...).
  // Each caller returns as soon as a check fails, so mFault keeps the first fault.
  bool fault(const SZvXmlElement& e, const std::string& message) { return fault(e.line, message); }
  bool fault(int line, const std::string& message) {
    mFault = {line, message};
    return false;
  }

  SZvFBlockDescription& mOut;
  SFault mFault{0, ""};
};

}  // namespace

// Linear searches that return the first match, or null when none matches.
const SZvDescFunction* SZvFBlockDescription::find(uint16_t fktID) const {
  for (const SZvDescFunction& f : functions) {
    if (f.fktID == fktID) return &f;
  }
  return nullptr;
}

const SZvDescFunction* SZvFBlockDescription::find(const std::string& wanted) const {
  for (const SZvDescFunction& f : functions) {
    if (f.name == wanted) return &f;
  }
  return nullptr;
}

std::string SZvDescError::text() const {
  return file + ":" + std::to_string(line) + ": " + message;
}

bool ZvReadFBlockDescription(const std::string& text, const std::string& file,
                             SZvFBlockDescription& out, SZvDescError& error) {
  // out and error are reset first so nothing of an earlier description is kept. error.file is set
  // before parsing, so both XML faults and reader faults carry it.
  out = SZvFBlockDescription();
  out.file = file;
  error = SZvDescError();
  error.file = file;
  SZvXmlElement root;
  // An XML fault fills line and message directly; a reader fault is copied from lastFault.
  if (!ZvParseXml(text, root, error.line, error.message)) return false;
  CReader reader(out);
  if (reader.readFBlock(root)) return true;
  error.line = reader.lastFault().line;
  error.message = reader.lastFault().message;
  return false;
}

bool ZvLoadFBlockDescription(const std::string& path, SZvFBlockDescription& out,
                             SZvDescError& error) {
  // Read in binary so the text reaches the parser unchanged; a file that cannot be opened or read
  // is reported as "cannot be read".
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in) {
    out = SZvFBlockDescription();
    error = SZvDescError();
    error.file = path;
    error.message = "cannot be read";
    return false;
  }
  return ZvReadFBlockDescription(text.str(), path, out, error);
}

// Null when the kind has no OPType with that code; describe then tries the method names.
const char* ZvDescOPTypeName(SZvDescFunction::EKind kind, uint8_t opType) {
  for (const SOPTypeName& n : kOPTypeNames) {
    if (n.kind == kind && n.opType == opType) return n.name;
  }
  return nullptr;
}

// Names must match exactly, case included; opType is left unchanged when none matches.
bool ZvDescOPTypeOf(SZvDescFunction::EKind kind, const std::string& name, uint8_t& opType) {
  for (const SOPTypeName& n : kOPTypeNames) {
    if (n.kind == kind && name == n.name) {
      opType = n.opType;
      return true;
    }
  }
  return false;
}
