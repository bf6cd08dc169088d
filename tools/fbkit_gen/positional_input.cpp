#include "tools/fbkit_gen/positional_input.h"

#include <cctype>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/catalog_values.h"

namespace {

// What f's value is, as the words address it.
struct SShape {
  explicit SShape(const SZvDescFunction& f)
      : function(f),
        value(f.params[0]),
        record(value.type == EZvDescType::Record),
        ofRecords(!record && value.elements[0].type == EZvDescType::Record),
        columns(ofRecords ? value.elements[0].elements : value.elements),
        rows(record ? 1 : value.maxCount) {}
  const SZvDescFunction& function;
  const SZvDescParam& value;
  const bool record;
  const bool ofRecords;
  // The elements of one row: the record's fields, or the array's element.
  const std::vector<SZvDescParam>& columns;
  const uint32_t rows;

  bool fail(std::string& error, const std::string& message) const {
    error = function.name + ": " + message;
    return false;
  }
  std::string usage() const {
    if (record) return "a record takes its fields in order (" + fieldNames() + ") or FIELD=VALUE";
    const std::string most = " (at most " + std::to_string(rows) + ")";
    if (!ofRecords) return "an array takes its elements" + most + ", or [N] VALUE";
    return "an array of records takes its records' fields in order" + most +
           ", [N] FIELDS, [N].FIELD VALUE or [*].FIELD VALUES";
  }
  std::string fieldNames() const {
    std::string names;
    for (const SZvDescParam& c : columns) names += (names.empty() ? "" : " ") + c.name;
    return names;
  }
  // The index of the field called name; -1 for none.
  int field(const std::string& name) const {
    for (size_t i = 0; i < columns.size() && (record || ofRecords); ++i) {
      if (columns[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  // "station.frequency", "channels[2]", "favourites[2].frequency"
  std::string label(uint32_t row, size_t column) const {
    std::string out = value.name;
    if (!record) out += "[" + std::to_string(row) + "]";
    if (record || ofRecords) out += "." + columns[column].name;
    return out;
  }
};

// "[N]", "[*]", "[N].FIELD", "[*].FIELD".
struct SAddress {
  uint32_t row = 0;  // 0: every row ([*])
  std::string field;
};

bool parseAddress(const std::string& word, SAddress& out) {
  const size_t close = word.find(']');
  if (word.empty() || word[0] != '[' || close == std::string::npos || close < 2) return false;
  const std::string inside = word.substr(1, close - 1);
  if (inside == "*") {
    out.row = 0;
  } else {
    // Positions are at most 254: three digits.
    if (inside.size() > 3) return false;
    for (char c : inside) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    out.row = static_cast<uint32_t>(std::stoul(inside));
    if (out.row == 0) return false;
  }
  const std::string rest = word.substr(close + 1);
  if (!rest.empty() && (rest[0] != '.' || rest.size() == 1)) return false;
  out.field = rest.empty() ? "" : rest.substr(1);
  return true;
}

// The words that follow one address (or none, for the words before any).
struct SGroup {
  bool addressed = false;
  std::string word;  // the address as typed
  SAddress address;
  std::vector<std::string> values;
};

// Splits words into groups at every address; false when values come before
// the first address of an addressed list, or a word looks like an address
// and is not one.
bool groupWords(const SShape& s, const std::vector<std::string>& words, std::vector<SGroup>& out,
                std::string& error) {
  for (const std::string& word : words) {
    SAddress address;
    const bool looksAddressed = !word.empty() && word[0] == '[' && !s.record;
    if (looksAddressed && !parseAddress(word, address))
      return s.fail(error, "'" + word + "' is not a position ([N], [N].FIELD or [*].FIELD)");
    if (looksAddressed) {
      if (!out.empty() && !out.back().addressed)
        return s.fail(error, "values before '" + word + "': " + s.usage());
      out.push_back({true, word, address, {}});
      continue;
    }
    if (out.empty()) out.push_back({});
    out.back().values.push_back(word);
  }
  return true;
}

// The value of a word in the place of field column: "FIELD=VALUE" names it
// (and must name this one), anything else is the value itself.
bool fieldValue(const SShape& s, const std::string& word, size_t column, std::string& value,
                std::string& error) {
  const size_t equals = word.find('=');
  const int named = equals == std::string::npos ? -1 : s.field(word.substr(0, equals));
  if (named < 0) {
    value = word;
    return true;
  }
  if (static_cast<size_t>(named) != column)
    return s.fail(error,
                  "'" + word + "' is not in its place: the fields go in order, " + s.fieldNames());
  value = word.substr(equals + 1);
  return true;
}

// One whole row from words (exactly one value per column).
bool writeRow(const SShape& s, uint32_t row, const std::vector<std::string>& words, size_t first,
              uint8_t opType, CZvByteStream& out, std::string& error) {
  for (size_t c = 0; c < s.columns.size(); ++c) {
    std::string value;
    if (!fieldValue(s, words[first + c], c, value, error) ||
        !ZvCatalogValues::write(s.function.name + ": " + s.label(row, c), s.columns[c], value,
                                opType, out, error))
      return false;
  }
  return true;
}

// Rows 1.. from words, one column's worth of words each; the count of rows
// is what the words make.
bool writeRows(const SShape& s, const std::vector<std::string>& words, uint8_t opType,
               CZvByteStream& out, std::string& error) {
  const size_t width = s.columns.size();
  if (words.size() % width != 0 || words.size() / width > s.rows) {
    return s.fail(error, std::to_string(words.size()) + " values: " + s.usage());
  }
  for (size_t r = 0; r < words.size() / width; ++r) {
    if (!writeRow(s, static_cast<uint32_t>(r + 1), words, r * width, opType, out, error))
      return false;
  }
  return true;
}

// The row (1..rows) and column (0-based; -1: none) an address names.
bool resolve(const SShape& s, const SGroup& g, int& column, std::string& error) {
  if (g.address.row > s.rows)
    return s.fail(error, "'" + g.word + "' is not a position from 1 to " + std::to_string(s.rows));
  column = -1;
  if (g.address.field.empty()) {
    if (g.address.row == 0) return s.fail(error, "'" + g.word + "' needs .FIELD: " + s.usage());
    return true;
  }
  column = s.field(g.address.field);
  if (column < 0) {
    return s.fail(error, "'" + g.word + "': " + (s.ofRecords ? s.value.elements[0].name : "it") +
                             " has no field " + g.address.field +
                             (s.ofRecords ? " (" + s.fieldNames() + ")" : ""));
  }
  return true;
}

// A Get: the address alone.
bool writeGet(const SShape& s, const std::vector<std::string>& words, CZvByteStream& out,
              std::string& error) {
  if (words.empty()) {
    out.writeU8(0);
    out.writeU8(0);
    return true;
  }
  if (words.size() > 1)
    return s.fail(error, "Get takes one address at most: FIELD, [N], [N].FIELD or [*].FIELD");
  if (s.record) {
    const int column = s.field(words[0]);
    if (column < 0)
      return s.fail(
          error, "'" + words[0] + "' is no field of " + s.value.name + " (" + s.fieldNames() + ")");
    out.writeU8(static_cast<uint8_t>(column + 1));
    out.writeU8(0);
    return true;
  }
  std::vector<SGroup> groups;
  int column = -1;
  if (!groupWords(s, words, groups, error)) return false;
  if (!groups[0].addressed)
    return s.fail(error, "'" + words[0] + "' is not a position ([N], [N].FIELD or [*].FIELD)");
  if (!resolve(s, groups[0], column, error)) return false;
  out.writeU8(static_cast<uint8_t>(groups[0].address.row));
  out.writeU8(static_cast<uint8_t>(column + 1));
  return true;
}

// One addressed part: a position, a record, one field of a record, or one
// field of the first records.
bool writePart(const SShape& s, const SGroup& g, uint8_t opType, CZvByteStream& out,
               std::string& error) {
  int column = -1;
  if (!resolve(s, g, column, error)) return false;
  const uint32_t row = g.address.row;
  const std::vector<std::string>& values = g.values;
  CZvByteStream data;
  if (row == 0) {
    // One field of rows 1.., as many as given.
    if (values.empty() || values.size() > s.rows)
      return s.fail(error, "'" + g.word + "' takes 1 to " + std::to_string(s.rows) + " values");
    for (size_t r = 0; r < values.size(); ++r) {
      if (!ZvCatalogValues::write(
              s.function.name + ": " + s.label(static_cast<uint32_t>(r + 1), column),
              s.columns[column], values[r], opType, data, error))
        return false;
    }
  } else if (column < 0 && s.ofRecords && values.size() == 1 && s.columns.size() > 1) {
    // "[N] FIELD=VALUE", as the decoder prints one field.
    const size_t equals = values[0].find('=');
    column = equals == std::string::npos ? -1 : s.field(values[0].substr(0, equals));
    if (column < 0) return s.fail(error, "'" + g.word + "' takes " + s.fieldNames());
    if (!ZvCatalogValues::write(s.function.name + ": " + s.label(row, column), s.columns[column],
                                values[0].substr(equals + 1), opType, data, error))
      return false;
  } else if (column < 0 && s.ofRecords) {
    if (values.size() != s.columns.size())
      return s.fail(error, "'" + g.word + "' takes " + s.fieldNames());
    if (!writeRow(s, row, values, 0, opType, data, error)) return false;
  } else {
    if (values.size() != 1) return s.fail(error, "'" + g.word + "' takes one value");
    if (!ZvCatalogValues::write(s.function.name + ": " + s.label(row, column < 0 ? 0 : column),
                                s.columns[column < 0 ? 0 : column], values[0], opType, data, error))
      return false;
  }
  out.writeU8(static_cast<uint8_t>(row));
  out.writeU8(static_cast<uint8_t>(column + 1));
  out.write(data.getData(), data.getSize());
  return true;
}

// The whole value: the record's fields, or the rows in order, bare or each
// after its position [1], [2], ...
bool writeWhole(const SShape& s, const std::vector<SGroup>& groups, uint8_t opType,
                CZvByteStream& out, std::string& error) {
  std::vector<std::string> words;
  for (size_t i = 0; i < groups.size(); ++i) {
    const SGroup& g = groups[i];
    if (g.addressed && (g.address.row != i + 1 || !g.address.field.empty())) {
      return s.fail(error, "'" + g.word + "' in a whole array: its positions go [1], [2], ... " +
                               "(or address one part alone)");
    }
    if (g.addressed && g.values.size() != s.columns.size())
      return s.fail(error,
                    "'" + g.word + "' takes " + (s.ofRecords ? s.fieldNames() : "one value"));
    words.insert(words.end(), g.values.begin(), g.values.end());
  }
  out.writeU8(0);
  out.writeU8(0);
  return writeRows(s, words, opType, out, error);
}

}  // namespace

namespace ZvPositionalInput {

bool write(const SZvDescFunction& f, uint8_t opType, const std::vector<std::string>& words,
           CZvByteStream& out, std::string& error) {
  const SShape s(f);
  if (opType == ZvMOSTTypes::OPTYPE_GET) return writeGet(s, words, out, error);
  if (s.record) {
    // One field by name, or the whole record.
    const size_t equals = words.size() == 1 ? words[0].find('=') : std::string::npos;
    const int column = equals == std::string::npos ? -1 : s.field(words[0].substr(0, equals));
    if (column >= 0 && s.columns.size() > 1) {
      out.writeU8(static_cast<uint8_t>(column + 1));
      out.writeU8(0);
      return ZvCatalogValues::write(f.name + ": " + s.label(1, static_cast<size_t>(column)),
                                    s.columns[static_cast<size_t>(column)],
                                    words[0].substr(equals + 1), opType, out, error);
    }
    out.writeU8(0);
    out.writeU8(0);
    if (words.size() != s.columns.size())
      return s.fail(error, "takes " + std::to_string(s.columns.size()) + " values: " + s.usage());
    return writeRow(s, 1, words, 0, opType, out, error);
  }
  std::vector<SGroup> groups;
  if (!groupWords(s, words, groups, error)) return false;
  if (groups.size() == 1 && groups[0].addressed) return writePart(s, groups[0], opType, out, error);
  return writeWhole(s, groups, opType, out, error);
}

}  // namespace ZvPositionalInput
