/*
 * Converts a trace filter set to and from its persistent byte form, and reads the text filter file
 * into a set. writeQRVFilterForm and readQRVFilterForm share one field order, header then entries,
 * so a change to one must be made in the other as well. For the text file, each line goes to a
 * CZvQRVFilterTextParser, which remembers from line to line whether it is inside the filter
 * section and adds each valid line there to the set.
 */
#include "qrvscope/qrv_filter_form.h"

#include <cstdio>
#include <cstring>

#include "qrvscope/qrv_filter_values.h"

namespace ZvDebug {
namespace {

constexpr char kSectionName[] = "QRVFILTERS";
// The smallest entry: an empty key (4 bytes of length) and 8 bytes of data.
constexpr uint32_t kMinEntrySize = 4 + 8;

void putU32(CZvByteStream& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out.write(bytes, 4);
}

bool getU32(CZvByteStream& in, uint32_t& value) {
  uint8_t bytes[4];
  if (in.getRemaining() < 4) return false;
  in.read(bytes, 4);
  value = bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
          (uint32_t{bytes[3]} << 24);
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void writeQRVFilterForm(const CZvQRVFilterSet& set, uint8_t flag, CZvByteStream& out) {
  out.write(QRV_FORM_MAGIC, sizeof(QRV_FORM_MAGIC));
  putU32(out, QRV_FORM_VERSION);
  putU32(out, QRV_FORM_RESERVED);
  out.writeU8(flag);
  // The reader checks this count against the bytes left. Entries follow in map order, so the
  // reader's append restores the same order within each key.
  putU32(out, static_cast<uint32_t>(set.size()));
  for (const auto& entry : set.entries()) {
    entry.first.writeToStream(out);
    putU32(out, entry.second.updateId);
    putU32(out, entry.second.flags);
  }
}

bool readQRVFilterForm(CZvByteStream& in, CZvQRVFilterSet& set, uint8_t& flag) {
  // Needing more than eight bytes also means the eight-byte magic read below fits.
  if (in.getRemaining() <= QRV_FORM_MIN_SIZE) return false;
  char magic[sizeof(QRV_FORM_MAGIC)];
  in.read(magic, sizeof(magic));
  uint32_t version = 0;
  uint32_t reserved = 0;
  uint8_t storedFlag = 0;
  uint32_t count = 0;
  if (std::memcmp(magic, QRV_FORM_MAGIC, sizeof(magic)) != 0 || !getU32(in, version) ||
      version != QRV_FORM_VERSION || !getU32(in, reserved) || reserved != QRV_FORM_RESERVED ||
      !in.readU8(storedFlag) || !getU32(in, count)) {
    return false;
  }
  // A count that the bytes cannot hold is a damaged form, found before any
  // entry is read.
  if (count > in.getRemaining() / kMinEntrySize) return false;
  // Entries are decoded into a local set, so a failure partway leaves the caller's set and flag
  // untouched. For the count check above, 30 bytes left allow at most 30 / 12 = 2 entries.
  CZvQRVFilterSet loaded;
  for (uint32_t i = 0; i < count; ++i) {
    CZvString stored;
    uint32_t updateId = 0;
    uint32_t flags = 0;
    if (!stored.readFromStream(in) || !getU32(in, updateId) || !getU32(in, flags)) return false;
    CZvString key;
    flags &= QRV_FLAG_MASK;
    // A skipped entry's bytes have already been read, so the entries after it stay aligned.
    if (!parseQRVServiceName(stored, key) || flags == 0) continue;
    // append keeps the stored order within a key and drops a repeated key and update ID pair.
    loaded.append(key, updateId, flags);
  }
  set = loaded;
  flag = storedFlag;
  return true;
}

void CZvQRVFilterTextParser::parseLine(const char* line, size_t length) {
  // end stops at a comment sign and then backs over trailing spaces and control characters, so the
  // carriage return of a CRLF line never reaches a field.
  size_t end = 0;
  while (end < length && line[end] != '#') ++end;
  while (end > 0 && static_cast<unsigned char>(line[end - 1]) < '!') --end;
  size_t pos = 0;
  while (pos < end && isBlank(line[pos])) ++pos;
  if (pos == end) return;
  // A header sets the state for the lines that follow. The text between '[' and the first ']' must
  // be exactly QRVFILTERS, so "[QRVFILTERS2]" or a header without ']' turns the section off.
  if (line[pos] == '[') {
    const char* close = static_cast<const char*>(std::memchr(line + pos, ']', end - pos));
    mInSection = close != nullptr &&
                 static_cast<size_t>(close - (line + pos + 1)) == sizeof(kSectionName) - 1 &&
                 std::memcmp(line + pos + 1, kSectionName, sizeof(kSectionName) - 1) == 0;
    return;
  }
  if (!mInSection) return;

  // A field ends only at a space; tabs are skipped only between fields. The mode takes the rest of
  // the line, inner spaces included.
  const size_t nameStart = pos;
  while (pos < end && line[pos] != ' ') ++pos;
  const CZvString nameText(line + nameStart, static_cast<uint32_t>(pos - nameStart));
  while (pos < end && isBlank(line[pos])) ++pos;
  if (pos == end) return;
  const size_t idStart = pos;
  while (pos < end && line[pos] != ' ') ++pos;
  const CZvString idText(line + idStart, static_cast<uint32_t>(pos - idStart));
  while (pos < end && isBlank(line[pos])) ++pos;
  if (pos == end) return;  // no mode: not a filter line
  const CZvString modeText(line + pos, static_cast<uint32_t>(end - pos));

  CZvTraceScope scope(mErrors);
  CZvString key;
  uint32_t updateId = 0;
  uint32_t flags = 0;
  // Only a line's first invalid field is reported. A valid line goes through add, which puts it in
  // front of its key's entries or replaces the flags of the same key and update ID.
  if (!parseQRVServiceName(nameText, key)) {
    scope.sendFormattedError("QRVFilter: Invalid Service Name: %s", nameText.c_str());
  } else if (!parseQRVUpdateId(idText, updateId)) {
    scope.sendFormattedError("QRVFilter: Invalid Update ID: %s", idText.c_str());
  } else if (!parseQRVMode(modeText, flags)) {
    scope.sendFormattedError("QRVFilter: Invalid Flags: %s", modeText.c_str());
  } else {
    mSet.add(key, updateId, flags);
  }
}

void readQRVFilterTextFile(const char* path, CZvQRVFilterSet& set, const CZvTraceScopeDef& errors) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    CZvTraceScope(errors).sendFormattedError("Error opening QRV text peristence file: %s", path);
    return;
  }
  CZvQRVFilterTextParser parser(set, errors);
  char line[QRV_TEXT_LINE_MAX];
  size_t length = 0;
  bool overlong = false;
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\n') {
      parser.parseLine(line, length);
      length = 0;
      overlong = false;
    } else if (length < sizeof(line)) {
      line[length++] = static_cast<char>(c);
    } else if (!overlong) {
      // The rest of an overlong line is dropped, never read as a line of
      // its own.
      overlong = true;
    }
  }
  // A last line with no newline is still parsed.
  if (length > 0) parser.parseLine(line, length);
  std::fclose(file);
}

}  // namespace ZvDebug
