/*
 * Emits C++ source text for FBlock functions whose single parameter is a record, an array of plain
 * elements or an array of records, for both the FBlock side and the controller (proxy) side.
 * kindOf sorts each function into one of the three kinds, and nearly every emitter branches on it;
 * columns and rows give the row layout that the generated SRow structs, parameter lists and
 * position arithmetic all share. sharedHelpers and fblockHelpers or proxyHelpers emit free
 * functions (Read, Store, Valid, Value, Align) that the generated onSet, onStatus and member
 * bodies call by name, so their output has to come earlier in the generated source. Parameters are
 * registered row by row and column by column within a row, an order the generated offsets rely on.
 */
#include "tools/fbkit_gen/positional_code.h"

#include <sstream>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/code_names.h"

using namespace ZvCodeNames;
using namespace ZvMOSTTypes;

namespace {

// In this order: the function classes below are listed by it.
enum class EKind { Record, Array, ArrayOfRecords };

// Expects at least one parameter, and a non-record parameter with at least one element; only the
// first element decides between a plain array and an array of records.
EKind kindOf(const SZvDescFunction& f) {
  const SZvDescParam& p = f.params[0];
  if (p.type == EZvDescType::Record) return EKind::Record;
  return p.elements[0].type == EZvDescType::Record ? EKind::ArrayOfRecords : EKind::Array;
}

// The elements of one row: a record's, or the array's one plain element.
const std::vector<SZvDescParam>& columns(const SZvDescFunction& f) {
  // For Record and Array both answer p.elements: the record's fields, or the array's single
  // element, which makes an Array row one column wide.
  const SZvDescParam& p = f.params[0];
  if (kindOf(f) == EKind::ArrayOfRecords) return p.elements[0].elements;
  return p.elements;
}

// A record is one row; an array reserves maxCount rows, which sizes the generated status and set
// row arrays.
unsigned rows(const SZvDescFunction& f) {
  return kindOf(f) == EKind::Record ? 1u : f.params[0].maxCount;
}

// The C++ type of one row's value.
std::string rowType(const SZvFBlockDescription& d, const SZvDescFunction& f) {
  switch (kindOf(f)) {
    case EKind::Record:
      return recordType(d, f.params[0]);
    case EKind::ArrayOfRecords:
      return recordType(d, f.params[0].elements[0]);
    case EKind::Array:
      break;
  }
  return ZvCodeNames::valueType(d, f, f.params[0].elements[0]);
}

// The field of element c in the row value v.
std::string field(const SZvDescFunction& f, const SZvDescParam& c, const std::string& v) {
  // An Array row holds its one value directly, so the element's field is v itself; for a record v
  // is a struct and the column is a member.
  return kindOf(f) == EKind::Array ? v : v + "." + c.name;
}

std::string prefix(const SZvDescFunction& f) { return lowerFirst(f.name); }
std::string functionMember(const SZvDescFunction& f) { return "m" + upperFirst(f.name) + "."; }

// The row structs of both sides, and the rows of status and new values.
void rowMembers(std::ostream& o, const SZvDescFunction& f, const char* newRows) {
  // One SRow per row, with a parameter object per column; status always exists, the row array
  // named by newRows only when the function takes a Set.
  o << "    // One " << (kindOf(f) == EKind::Array ? "position" : "record")
    << "'s parameter objects.\n    struct SRow {\n";
  for (const SZvDescParam& c : columns(f)) o << "      " << declaration(c, c.name) << "\n";
  o << "    };\n    SRow status[" << rows(f) << "];\n";
  if (takesSet(f)) o << "    SRow " << newRows << "[" << rows(f) << "];\n";
}

// Adds every row's parameters to the function's lists; the new rows of the
// controller side are sent, in the described encoding.
void addRows(std::ostream& o, const SZvDescFunction& f, const char* newRows, bool newRowsSent) {
  // Registration is row-major: for 3 columns, row r's column c is parameter r*3+c, the index
  // proxyOnStatus recomputes.
  o << "  for (SRow& row : status) {\n";
  for (const SZvDescParam& c : columns(f))
    o << "    function.getStatusParams().addParameter(&row." << c.name << ");\n";
  o << "  }\n";
  if (!takesSet(f)) return;
  o << "  for (SRow& row : " << newRows << ") {\n";
  for (const SZvDescParam& c : columns(f)) {
    // Only the controller side emits the encoding statement, since its next rows are what it
    // sends; the FBlock side only receives.
    if (newRowsSent) o << encoding(c, "row." + c.name + ".", "    ");
    if (f.has(OPTYPE_SET))
      o << "    function.getSetParams().addParameter(&row." << c.name << ");\n";
    if (f.has(OPTYPE_SETGET))
      o << "    function.getSetGetParams().addParameter(&row." << c.name << ");\n";
  }
  o << "  }\n";
}

// The functions of both sides: a row's received values into a row value
// (element -1: every element), a row value into the parameters for
// sending, and whether a row value lies within the description.
void sharedHelpers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f,
                   const std::string& owner) {
  const std::string row = owner + "::SRow";
  const std::string type = rowType(d, f);
  const std::string l = prefix(f);
  const bool array = kindOf(f) == EKind::Array;
  // For a record or an array of records, element selects one column to read (the position a part
  // command named), -1 all of them; an Array row has a single column and takes no element
  // argument.
  o << "// " << f.name << ": one row's received values into v"
    << (array ? "" : " (element: -1 for all)") << ".\n"
    << "[[maybe_unused]] void " << l << "Read(const " << row << "& row, " << type << "& v"
    << (array ? "" : ", int32_t element") << ") {\n";
  for (size_t i = 0; i < columns(f).size(); ++i) {
    const SZvDescParam& c = columns(f)[i];
    o << "  " << (array ? "" : "if (element < 0 || element == " + std::to_string(i) + ") ")
      << field(f, c, "v") << " = " << received(d, f, c, "row." + c.name) << ";\n";
  }
  o << "}\n\n// " << f.name << ": a row value into the parameters for sending.\n"
    << "[[maybe_unused]] bool " << l << "Store(" << row << "& row, const " << type << "& v) {\n"
    << "  return ";
  // Stores are joined with &&, so the generated Store stops at the first column whose assign fails
  // and returns false, leaving later columns untouched.
  std::string stores;
  for (const SZvDescParam& c : columns(f))
    stores +=
        (stores.empty() ? "" : " &&\n         ") + assign(c, "row." + c.name, field(f, c, "v"));
  o << stores << ";\n}\n\n// " << f.name << ": whether a row value lies within the description.\n";
  std::string tests;
  for (const SZvDescParam& c : columns(f)) {
    const std::string test = validity(d, f, c, field(f, c, "v"));
    if (!test.empty())
      tests += (tests.empty() ? "" : " &&\n         ") + std::string("(") + test + ")";
  }
  // With no column test, the argument name is commented out so the generated function compiles
  // without an unused-parameter warning, and it always returns true.
  o << "[[maybe_unused]] bool " << l << "Valid(const " << type << "& "
    << (tests.empty() ? "/*v*/" : "v") << ") {\n"
    << "  return " << (tests.empty() ? "true" : tests) << ";\n}\n\n";
}

// Statements that return false when value (the whole value) is outside the
// description: too many rows, or a row outside.
void checkValue(std::ostream& o, const SZvDescFunction& f, const std::string& value) {
  // A record checks its one value; an array first checks the row count against maxCount, then
  // every row.
  if (kindOf(f) == EKind::Record) {
    o << "  if (!" << prefix(f) << "Valid(" << value << ")) return false;\n";
    return;
  }
  // The size test has to run before storeValue's loop, which indexes the fixed-size row arrays
  // without a bound of its own.
  o << "  if (" << value << ".size() > " << rows(f) << ") return false;\n"
    << "  for (const auto& v : " << value << ") {\n    if (!" << prefix(f)
    << "Valid(v)) return false;\n  }\n";
}

// Statements that store value into the rows named rowsOf.
void storeValue(std::ostream& o, const SZvDescFunction& f, const std::string& value,
                const std::string& rowsOf) {
  // Assumes checkValue ran first, so value.size() never exceeds the row arrays' length.
  if (kindOf(f) == EKind::Record) {
    o << "  if (!" << prefix(f) << "Store(" << rowsOf << "[0], " << value << ")) return false;\n";
    return;
  }
  o << "  for (size_t r = 0; r < " << value << ".size(); ++r) {\n    if (!" << prefix(f) << "Store("
    << rowsOf << "[r], " << value << "[r])) return false;\n  }\n";
}

// Statements of onSet that answer Error 0x06 when an enumeration the
// command carried lies within its range but names no value, as for a plain
// parameter: the framework checks only the range. The error names the
// element by its place in the payload (after the two position bytes), as
// the framework's own range errors do.
void refuseUnnamed(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  // Only enumeration columns get a check; the generated statements return from onSet before the
  // application's handler is called.
  const std::vector<SZvDescParam>& c = columns(f);
  const EKind kind = kindOf(f);
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i].type != EZvDescType::Enum) continue;
    const std::string column = std::to_string(i);
    // width is in bytes, e.g. a 16-bit enumeration gives 2.
    const std::string width = std::to_string(c[i].width / 8);
    const std::string cast = "static_cast<" + intType(c[i]) + ">(";
    // Example: a record of 3 columns with the enumeration at column 2: a whole-record Set (element
    // -1) refuses at kFirstElementPosition + 2; a Set of element 2 alone carries only that
    // element, so + 0.
    if (kind == EKind::Record) {
      o << "    if ((element < 0 || element == " << column << ") && !("
        << validity(d, f, c[i], "value." + c[i].name) << ")) {\n"
        << "      refuse(mF.function, CZvFunctionPropPositional::kFirstElementPosition + "
           "(element < 0 ? "
        << column << " : 0), " << cast << "value." << c[i].name << "), " << width
        << ");\n      return;\n    }\n";
      continue;
    }
    const std::string v = field(f, c[i], "value[r]");
    // The payload's elements before this one: whole rows before it when
    // every row came, the elements before it in its row when all of them came.
    const std::string before =
        kind == EKind::Array ? "(index < 0 ? r : 0)"
                             : "(index < 0 ? r : 0) * (element < 0 ? " + std::to_string(c.size()) +
                                   " : 1) + (element < 0 ? " + column + " : 0)";
    // Rows other than the one an index names are skipped, and so are other columns when element
    // names one, so only values the command carried are tested.
    o << "    for (size_t r = 0; r < value.size(); ++r) {\n"
      << "      if (index >= 0 && r != static_cast<size_t>(index)) continue;\n";
    if (kind == EKind::ArrayOfRecords)
      o << "      if (element >= 0 && element != " << column << ") continue;\n";
    o << "      if (!(" << validity(d, f, c[i], v) << ")) {\n"
      << "        refuse(mF.function, CZvFunctionPropPositional::kFirstElementPosition + "
         "static_cast<uint32_t>("
      << before << "), " << cast << v << "), " << width << ");\n        return;\n      }\n    }\n";
  }
}

}  // namespace

namespace ZvPositionalCode {

// The type of the whole value, used for getters, setters and the callback arguments.
std::string valueType(const SZvFBlockDescription& d, const SZvDescFunction& f) {
  return ZvCodeNames::valueType(d, f, f.params[0]);
}

// Emits one struct per record-kind function, with every member starting at its initial literal, so
// a default-constructed record equals the described initial state; plain arrays need no struct.
std::string recordStructs(const SZvFBlockDescription& d) {
  std::ostringstream o;
  for (const SZvDescFunction& f : d.functions) {
    if (!positional(f) || kindOf(f) == EKind::Array) continue;
    const SZvDescParam& record = kindOf(f) == EKind::Record ? f.params[0] : f.params[0].elements[0];
    const std::string s = "S" + upperFirst(record.name);
    o << "\n// " << f.name << "." << record.name << "\nstruct " << s << " {\n";
    for (const SZvDescParam& c : record.elements)
      o << "  " << ZvCodeNames::valueType(d, f, c) << " " << c.name << " = "
        << initialLiteral(d, f, c) << ";\n";
    std::string equal;
    for (const SZvDescParam& c : record.elements)
      equal += (equal.empty() ? "" : " && ") + std::string("a.") + c.name + " == b." + c.name;
    o << "};\ninline bool operator==(const " << s << "& a, const " << s << "& b) {\n  return "
      << equal << ";\n}\ninline bool operator!=(const " << s << "& a, const " << s
      << "& b) { return !(a == b); }\n";
  }
  return o.str();
}

// The extra arguments that name a part: element for a record, index for an array, both for an
// array of records; with defaults each defaults to kAll.
std::string partParameters(const SZvDescFunction& f, bool defaults) {
  const std::string all = defaults ? " = kAll" : "";
  switch (kindOf(f)) {
    case EKind::Record:
      return ", int32_t element" + all;
    case EKind::Array:
      return ", int32_t index" + all;
    case EKind::ArrayOfRecords:
      break;
  }
  return ", int32_t index" + all + ", int32_t element" + all;
}

// The argument names in the same order as partParameters, for forwarding to send and to callbacks.
std::string partNames(const SZvDescFunction& f) {
  switch (kindOf(f)) {
    case EKind::Record:
      return ", element";
    case EKind::Array:
      return ", index";
    case EKind::ArrayOfRecords:
      break;
  }
  return ", index, element";
}

// ---- the FBlock side ----------------------------------------------------------

const char* fblockFunctionClass(const SZvDescFunction& f) {
  // Indexed by EKind, so this array must follow the enum's order.
  static const char* const kClasses[] = {"CZvFunctionPropRecord", "CZvFunctionPropArray",
                                         "CZvFunctionPropArrayOfRecord"};
  return kClasses[static_cast<int>(kindOf(f))];
}

// The received rows take the command's parameters; function is the framework object they are
// registered with.
void fblockStructMembers(std::ostream& o, const SZvFBlockDescription&, const SZvDescFunction& f) {
  rowMembers(o, f, "received");
  o << "    " << fblockFunctionClass(f) << " function;\n";
}

// The size arguments differ by kind: the element count for a record, maxCount for an array, and
// rows, columns and 0 for an array of records.
void fblockConstructor(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string id = typesNamespace(d) + "::k" + upperFirst(f.name);
  std::string sizes;
  switch (kindOf(f)) {
    case EKind::Record:
      sizes = std::to_string(columns(f).size());
      break;
    case EKind::Array:
      sizes = std::to_string(rows(f));
      break;
    case EKind::ArrayOfRecords:
      sizes = std::to_string(rows(f)) + ", " + std::to_string(columns(f).size()) + ", 0";
      break;
  }
  o << "    : function(" << id << ", " << sizes << ",\n               " << opTypeMask(f, true)
    << ") {\n";
  // false: the FBlock side reads into received rows and never sends them, so no encoding is
  // emitted.
  addRows(o, f, "received", false);
  o << "  function.setNotifiable(" << (f.notifiable ? "true" : "false") << ");\n"
    << "  // Every row starts with the description's initial values; "
    << (kindOf(f) == EKind::Record ? "the record" : "the array, empty,")
    << " is a complete Status\n  // from the first moment.\n  for (SRow& row : status) {\n";
  // Status rows start at the initial values before checkCacheForAutoStatus is emitted, so the
  // Status cached from the start holds them.
  for (const SZvDescParam& c : columns(f)) o << initialValue(c, "row." + c.name, "    ");
  o << "  }\n  function.checkCacheForAutoStatus();\n}\n\n";
}

// Emits the FBlock side's shared helpers plus Value, which rebuilds the whole value from the
// status rows, and Align for arrays of records.
void fblockHelpers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string owner = "C" + upperFirst(d.name) + "FBlock::S" + upperFirst(f.name);
  sharedHelpers(o, d, f, owner);
  const std::string type = rowType(d, f);
  const std::string l = prefix(f);
  o << "// " << f.name << ": the value in its Status.\n"
    << valueType(d, f) << " " << l << "Value(const " << owner << "& f) {\n";
  // A record reads the one status row into a fresh value of its struct type.
  if (kindOf(f) == EKind::Record) {
    o << "  " << type << " v;\n";
    for (const SZvDescParam& c : columns(f))
      o << "  v." << c.name << " = " << forSending(d, f, c, "f.status[0]." + c.name) << ";\n";
    o << "  return v;\n}\n\n";
    return;
  }
  // The row count comes from the function object: getActualSize for a plain array, getStatusRows
  // for an array of records.
  const std::string count = kindOf(f) == EKind::Array
                                ? "static_cast<size_t>(f.function.getActualSize())"
                                : "size_t{f.function.getStatusRows()}";
  o << "  " << valueType(d, f) << " value(" << count << ");\n"
    << "  for (size_t r = 0; r < value.size(); ++r) {\n";
  for (const SZvDescParam& c : columns(f))
    o << "    " << field(f, c, "value[r]") << " = " << forSending(d, f, c, "f.status[r]." + c.name)
      << ";\n";
  o << "  }\n  return value;\n}\n\n";
  // Align is needed only for arrays of records, where a column Set leaves rows it did not carry in
  // the received rows.
  if (kindOf(f) != EKind::ArrayOfRecords) return;
  // A column Set fills the received parameters of the rows it carries and
  // leaves the others as an earlier command left them; the handler merges
  // every row. Kept equal to the Status between commands, the rows not
  // carried merge as they are.
  o << "// " << f.name << ": the received parameters take the values of the Status.\n"
    << "void " << l << "Align(" << owner << "& f) {\n"
    << "  // A received value is set only by reading: each reads what the Status\n"
    << "  // parameter sends.\n"
    << "  const auto copy = [](CZvParameterBase& from, CZvParameterBase& to) {\n"
    << "    CZvByteStream sent;\n"
    << "    if (!from.writeToStream(&sent, CZvParameterBase::OPTYPE_STATUS)) return;\n"
    << "    CZvByteStream in(sent.getData(), sent.getSize());\n"
    << "    (void)to.readFromStream(&in, false, CZvParameterBase::OPTYPE_STATUS);\n"
    << "  };\n"
    << "  for (size_t r = 0; r < f.function.getStatusRows(); ++r) {\n";
  for (const SZvDescParam& c : columns(f))
    o << "    copy(f.status[r]." << c.name << ", f.received[r]." << c.name << ");\n";
  o << "  }\n}\n\n";
}

// The generated onSet starts from the current Status and overlays what the command carried, so the
// application always gets a whole value plus the part named.
void fblockOnSet(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string l = prefix(f);
  const std::string F = upperFirst(f.name);
  o << "  void onSet(const CZvDeviceInfoEvent& event) override {\n"
    << "    // The Status with the part the command carried in it.\n"
    << "    " << valueType(d, f) << " value = " << l << "Value(mF);\n";
  // The SAlign guard runs Align in its destructor, so it also runs on the early returns emitted by
  // refuseUnnamed.
  if (kindOf(f) == EKind::ArrayOfRecords)
    o << "    // However this ends, the received rows go back to the Status.\n"
      << "    struct SAlign {\n      C" << upperFirst(d.name) << "FBlock::S" << upperFirst(f.name)
      << "& f;\n      ~SAlign() { " << l << "Align(f); }\n    } align{mF};\n";
  // A record reads only the element named by posY (-1: all) from received[0].
  if (kindOf(f) == EKind::Record) {
    o << "    const int32_t element = event.getData().posY;\n"
      << "    " << l << "Read(mF.received[0], value, element);\n";
    refuseUnnamed(o, d, f);
    o << "    mApplication.on" << F << "Set(value, element);\n  }\n";
    return;
  }
  // Example: a Status of 2 rows and a Set at index 4: value grows to 5, rows 2 and 3 keep initial
  // values, row 4 is read from received[4].
  const bool array = kindOf(f) == EKind::Array;
  o << "    const int32_t index = event.getData().posX;\n";
  if (!array) o << "    const int32_t element = event.getData().posY;\n";
  // A whole Set brings its own number of rows; a part keeps the others.
  o << "    if (index >= 0) {\n      value.resize(std::max(value.size(), "
       "static_cast<size_t>(index) "
       "+ 1)"
    << (array ? ", " + initialLiteral(d, f, columns(f)[0]) : "") << ");\n    } else";
  // A column Set on an array of records (index -1, element set) keeps the Status's row count and
  // takes neither branch; the whole-Set branch sizes value to the rows the command carried, which
  // can shrink it.
  if (!array) o << " if (element < 0)";
  o << " {\n      value.resize("
    << (array ? "static_cast<size_t>(mF.function.getActualSize())"
              : "size_t{mF.function.getActualRows()}")
    << (array ? ", " + initialLiteral(d, f, columns(f)[0]) : "") << ");\n    }\n"
    << "    for (size_t r = 0; r < value.size(); ++r) {\n"
    << "      if (index < 0 || r == static_cast<size_t>(index)) " << l
    << "Read(mF.received[r], value[r]" << (array ? "" : ", element") << ");\n    }\n";
  // The enumeration check runs after the read, against the merged value, and before the
  // application is called.
  refuseUnnamed(o, d, f);
  o << "    mApplication.on" << F << "Set(value" << partNames(f) << ");\n  }\n";
}

// Declarations for the FBlock class: a getter, a setter with part arguments defaulting to kAll,
// and an error sender.
void fblockDeclarations(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string F = upperFirst(f.name);
  const std::string arg = "const " + valueType(d, f) + "& " + f.params[0].name;
  o << "  " << valueType(d, f) << " " << lowerFirst(f.name) << "() const;\n"
    << "  // Stores the whole value and sends the Status of the part named (kAll: all)\n"
       "  // to the requester and the listeners; false (and nothing changed) when the\n"
       "  // value is outside the description.\n"
    << "  bool set" << F << "(" << arg << partParameters(f, true) << ");\n"
    << "  // Answers the requester with Error code (ZvMOSTTypes::eErrorCode).\n"
    << "  bool send" << F << "Error(uint8_t code);\n";
}

// Definitions matching fblockDeclarations; the getter forwards to the generated Value helper.
void fblockMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  const std::string F = upperFirst(f.name);
  const std::string m = functionMember(f);
  const std::string name = f.params[0].name;
  o << valueType(d, f) << " " << cls << "::" << lowerFirst(f.name) << "() const { return "
    << prefix(f) << "Value(m" << F << "); }\n\n"
    << "bool " << cls << "::set" << F << "(const " << valueType(d, f) << "& " << name
    << partParameters(f, false) << ") {\n";
  // Checked before any store, so a value outside the description returns false before the status
  // rows change.
  checkValue(o, f, name);
  storeValue(o, f, name, m + "status");
  // Records have a fixed size; arrays set their actual size to the value's length, returning false
  // if the function object refuses it.
  if (kindOf(f) != EKind::Record)
    o << "  if (!" << m << "function.setActualArraySize(static_cast<int32_t>(" << name
      << ".size()))) return false;\n";
  // Keeps the received rows equal to the new Status, so a later column Set merges untouched rows
  // as they now are.
  if (kindOf(f) == EKind::ArrayOfRecords) o << "  " << prefix(f) << "Align(m" << F << ");\n";
  o << "  return " << m << "function.send(ZvMOSTTypes::OPTYPE_STATUS" << partNames(f) << ");\n}\n\n"
    << "bool " << cls << "::send" << F << "Error(uint8_t code) {\n  " << m
    << "function.setErrorCode(code);\n  return " << m
    << "function.send(ZvMOSTTypes::OPTYPE_ERROR);\n}\n\n";
}

// ---- the controller side ------------------------------------------------------

const char* proxyFunctionClass(const SZvDescFunction& f) {
  // Indexed by EKind, like the FBlock side's classes.
  static const char* const kClasses[] = {"CZvLogFuncPropRecord", "CZvLogFuncPropArray",
                                         "CZvLogFuncPropArrayOfRecord"};
  return kClasses[static_cast<int>(kindOf(f))];
}

// The controller's set rows are named next; count tracks how many status rows hold known values
// for array kinds.
void proxyStructMembers(std::ostream& o, const SZvFBlockDescription&, const SZvDescFunction& f) {
  rowMembers(o, f, "next");
  o << "    " << proxyFunctionClass(f) << " function;\n";
  if (kindOf(f) != EKind::Record)
    o << "    // The rows known: those of the last whole Status, and any part heard since.\n"
         "    size_t count = 0;\n";
}

// Sizes go through setters here, unlike the FBlock side's constructor arguments, before the rows
// are registered.
void proxyConstructor(std::ostream& o, const SZvFBlockDescription&, const SZvDescFunction& f) {
  switch (kindOf(f)) {
    case EKind::Record:
      o << "  function.setElementsPerRecord(" << columns(f).size() << ");\n";
      break;
    case EKind::Array:
      o << "  function.setMaxArraySize(" << rows(f) << ");\n";
      break;
    case EKind::ArrayOfRecords:
      o << "  function.setMaxRecords(" << rows(f) << ");\n  function.setElementsPerRecord("
        << columns(f).size() << ");\n";
      break;
  }
  // true: the controller sends its next rows, so each column's encoding statement is emitted.
  addRows(o, f, "next", true);
}

// The controller's Value reads every column (-1) of the first count status rows; a record reads
// status[0].
void proxyHelpers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string owner = "C" + upperFirst(d.name) + "Proxy::S" + upperFirst(f.name);
  sharedHelpers(o, d, f, owner);
  const std::string l = prefix(f);
  const bool array = kindOf(f) == EKind::Array;
  o << "// " << f.name << ": the value of the Status reports heard.\n"
    << valueType(d, f) << " " << l << "Value(const " << owner << "& f) {\n";
  if (kindOf(f) == EKind::Record) {
    o << "  " << rowType(d, f) << " v;\n  " << l << "Read(f.status[0], v, -1);\n  return v;\n}\n\n";
    return;
  }
  // For a plain array the vector is filled with the element's initial literal before each row is
  // read over it.
  o << "  " << valueType(d, f) << " value(f.count"
    << (array ? ", " + initialLiteral(d, f, columns(f)[0]) : "") << ");\n"
    << "  for (size_t r = 0; r < value.size(); ++r) " << l << "Read(f.status[r], value[r]"
    << (array ? "" : ", -1") << ");\n  return value;\n}\n\n";
}

// The generated onStatus updates count from the report's position, then passes the rebuilt value
// and the part named to the optional callback.
void proxyOnStatus(std::ostream& o, const SZvFBlockDescription&, const SZvDescFunction& f) {
  const std::string l = prefix(f);
  o << "  void onStatus(const CZvLogDevInfoEvent& event) override {\n";
  if (kindOf(f) == EKind::Record) {
    o << "    if (mF.onStatus) mF.onStatus(" << l << "Value(mF), event.getData().posY);\n  }\n";
    return;
  }
  const bool array = kindOf(f) == EKind::Array;
  o << "    const int32_t index = event.getData().posX;\n";
  if (!array) o << "    const int32_t element = event.getData().posY;\n";
  // A single-row report only raises count; it never shrinks the known rows.
  o << "    if (index >= 0) {\n"
       "      mF.count = std::max(mF.count, static_cast<size_t>(index) + 1);\n    } else";
  if (array) {
    o << " {\n      mF.count = static_cast<size_t>(std::max(mF.function.getActualArraySize(), "
         "0));\n    }\n";
  } else {
    // A column report scans rows from count up to maxCount and sets count past the last
    // initialized element. Example: 3 columns, element 1, count 2, maxCount 5: parameters 7, 10
    // and 13 are checked; if only 10 is initialized, count becomes 4.
    o << " if (element < 0) {\n      mF.count = mF.function.getActualRecords();\n    } else {\n"
      << "      // One element of every record: as many records as it reached.\n"
      << "      for (size_t r = mF.count; r < " << rows(f) << "; ++r) {\n"
      << "        const CZvParameterBase* p = mF.function.getStatusParams().getParameter(\n"
      << "            static_cast<uint32_t>(r * " << columns(f).size() << " + element));\n"
      << "        if (p != nullptr && p->hasFlag(CZvParameterBase::FLAG_INITIALIZED)) mF.count = r "
         "+ 1;\n      }\n    }\n";
  }
  o << "    if (mF.onStatus) mF.onStatus(" << l << "Value(mF)" << partNames(f) << ");\n  }\n";
}

// The declared setters depend on the OPTypes the function takes: whole-value Set and SetGet, one
// position or record for arrays, and one element for records and arrays of records.
void proxyDeclarations(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string F = upperFirst(f.name);
  const std::string arg = "const " + valueType(d, f) + "& " + f.params[0].name;
  const bool record = kindOf(f) == EKind::Record;
  if (f.has(OPTYPE_SET)) o << "  bool set" << F << "(" << arg << ");\n";
  if (f.has(OPTYPE_SETGET)) o << "  bool setGet" << F << "(" << arg << ");\n";
  // For an array of records the At setter takes a whole record, since its element is the record.
  if (f.has(OPTYPE_SET) && !record) {
    const SZvDescParam& element = f.params[0].elements[0];
    o << "  // One " << (kindOf(f) == EKind::Array ? "position" : "record") << " (0-based index).\n"
      << "  bool set" << F << "At(uint8_t index, " << ZvCodeNames::argType(d, f, element) << " "
      << element.name << ");\n";
  }
  if (f.has(OPTYPE_SET) && kindOf(f) != EKind::Array) {
    o << "  // One element" << (record ? "" : " of one record (0-based index)") << ".\n";
    for (const SZvDescParam& c : columns(f))
      o << "  bool set" << F << upperFirst(c.name) << "(" << (record ? "" : "uint8_t index, ")
        << ZvCodeNames::argType(d, f, c) << " " << c.name << ");\n";
  }
  // substr(2) drops the leading ", " that partParameters puts before the first argument.
  o << "  // The Status of the part named (kAll: all).\n"
    << "  bool get" << F << "(" << partParameters(f, true).substr(2) << ");\n";
}

// Definitions for the proxy's setters and getter, each filling next rows and sending through the
// function object.
void proxyMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = "C" + upperFirst(d.name) + "Proxy";
  const std::string F = upperFirst(f.name);
  const std::string m = functionMember(f);
  const std::string name = f.params[0].name;
  const bool record = kindOf(f) == EKind::Record;
  static const struct {
    uint8_t opType;
    const char* verb;
    const char* constant;
  } kSets[] = {{OPTYPE_SET, "set", "OPTYPE_SET"}, {OPTYPE_SETGET, "setGet", "OPTYPE_SETGET"}};
  // Set and SetGet share one body; only the name and the OPType constant differ.
  for (const auto& set : kSets) {
    if (!f.has(set.opType)) continue;
    o << "bool " << cls << "::" << set.verb << F << "(const " << valueType(d, f) << "& " << name
      << ") {\n";
    checkValue(o, f, name);
    storeValue(o, f, name, m + "next");
    if (!record)
      o << "  if (!" << m << "function.setActualArraySize(static_cast<int32_t>(" << name
        << ".size()))) return false;\n";
    o << "  return " << m << "function.send(ZvMOSTTypes::" << set.constant << ");\n}\n\n";
  }
  // The At setter rejects an index at or past maxCount before indexing next, then validates and
  // stores one row and sends a Set for that index alone.
  if (f.has(OPTYPE_SET) && !record) {
    const SZvDescParam& element = f.params[0].elements[0];
    o << "bool " << cls << "::set" << F << "At(uint8_t index, "
      << ZvCodeNames::argType(d, f, element) << " " << element.name
      << ") {\n  if (index >= " << rows(f) << " || !" << prefix(f) << "Valid(" << element.name
      << ") || !" << prefix(f) << "Store(" << m << "next[index], " << element.name
      << ")) return false;\n  return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_SET, index);\n}\n\n";
  }
  // Element setters send a Set naming the column i, plus the row for an array of records, so only
  // that element goes out.
  if (f.has(OPTYPE_SET) && kindOf(f) != EKind::Array) {
    for (size_t i = 0; i < columns(f).size(); ++i) {
      const SZvDescParam& c = columns(f)[i];
      const std::string row = m + "next[" + (record ? "0" : "index") + "]." + c.name;
      o << "bool " << cls << "::set" << F << upperFirst(c.name) << "("
        << (record ? "" : "uint8_t index, ") << ZvCodeNames::argType(d, f, c) << " " << c.name
        << ") {\n";
      // Bounds the row index before next[index] is touched.
      if (!record) o << "  if (index >= " << rows(f) << ") return false;\n";
      const std::string test = validity(d, f, c, c.name);
      if (!test.empty()) o << "  if (!(" << test << ")) return false;\n";
      o << "  if (!" << assign(c, row, c.name) << ") return false;\n  return " << m
        << "function.send(ZvMOSTTypes::OPTYPE_SET, " << (record ? "" : "index, ") << i
        << ");\n}\n\n";
    }
  }
  // Get sends the part arguments as given; kAll for any of them asks for the whole of that
  // dimension.
  o << "bool " << cls << "::get" << F << "(" << partParameters(f, false).substr(2)
    << ") {\n  return " << m << "function.send(ZvMOSTTypes::OPTYPE_GET" << partNames(f)
    << ");\n}\n\n";
}

}  // namespace ZvPositionalCode
