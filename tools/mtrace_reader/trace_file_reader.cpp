#include "tools/mtrace_reader/trace_file_reader.h"

#include <algorithm>
#include <cstdio>

using namespace ZvMulticoreRecord;

namespace {

// The payload bytes shown per record; longer payloads end in "...".
constexpr uint32_t kMaxShownBytes = 256;

std::string printable(const std::string& text, bool terminated) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      out += escaped;
    }
  }
  out += terminated ? "\"" : "\" (no terminator)";
  return out;
}

std::string flagWords(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* word;
  } kWords[] = {{FLAG_INCOMING, "in"},           {FLAG_OUTGOING, "out"},
                {FLAG_PAYLOAD, "payload"},       {FLAG_TYPED, "typed"},
                {FLAG_EXTENDED, "extended"},     {FLAG_TYPE_ID, "typeid"},
                {FLAG_STATISTICS, "statistics"}, {FLAG_LAST, "last"},
                {FLAG_NAMES, "names"},           {FLAG_EXTENDED_BLOCK, "extblock"}};
  std::string words;
  for (const auto& w : kWords) {
    if ((flags & w.bit) == 0) continue;
    if (!words.empty()) words += ' ';
    words += w.word;
  }
  return words;
}

}  // namespace

std::string ZvFormatTraceRecord(const SRecord& r) {
  char head[160];
  std::snprintf(head, sizeof(head), "pid %u tid %u console %u time %u flags 0x%08X (%s) type %u",
                r.processId, r.threadId, r.console, r.time, r.flags, flagWords(r.flags).c_str(),
                r.typeCode);
  std::string line = head;
  if (r.flags & FLAG_NAMES) {
    line += " name " + printable(r.name, r.nameTerminated) + " (" + std::to_string(r.first) + " " +
            std::to_string(r.second) + ")";
  }
  if (r.flags & FLAG_EXTENDED_BLOCK) {
    line += " second " + printable(r.secondName, r.secondNameTerminated) + " (" +
            std::to_string(r.third) + " " + std::to_string(r.fourth) + " " +
            std::to_string(r.fifth) + ")";
  }
  line += " payload " + std::to_string(r.payloadSize);
  if (r.payloadSize > 0) line += ":";
  const uint32_t shown = r.payloadSize < kMaxShownBytes ? r.payloadSize : kMaxShownBytes;
  for (uint32_t i = 0; i < shown; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), " %02x", r.payload[i]);
    line += byte;
  }
  if (shown < r.payloadSize) line += " ...";
  return line;
}

namespace {

// Whether a record decoded at at, used bytes long, ends where it should.
// The writer appends whole records, so a record whose end is neither the end
// of the bytes nor a record start, and which runs over a record start, has a
// wrong length. A record followed by plain junk is kept: the junk is reported
// on its own.
bool endsPlausibly(const uint8_t* data, size_t size, size_t at, size_t used) {
  const size_t end = at + used;
  if (end >= size || findNextStart(data, size, end) == end) return true;
  // Only the record's own bytes are searched (each start checked whole).
  return findNextStart(data, std::min(end + 3, size), at + 1) >= end;
}

// Whether the record is a type-id console's later one, whose form (type id
// held or only counted) the bytes after it decide.
bool endsAtEitherForm(const SRecord& record) {
  return (record.flags & FLAG_TYPE_ID) != 0 && (record.flags & FLAG_NAMES) == 0;
}

// Whether whole records run from from to exactly size.
bool wholeRecordsFrom(const uint8_t* data, size_t size, size_t from) {
  while (from < size) {
    SRecord record;
    size_t used = 0;
    if (decode(data + from, size - from, record, &used, nullptr) != Result::RECORD) return false;
    from += used;
  }
  return true;
}

}  // namespace

void CZvTraceFileReader::feed(const uint8_t* data, size_t size) {
  if (size == 0) return;
  mPending.insert(mPending.end(), data, data + size);
  drain(Cut::WAIT);
}

void CZvTraceFileReader::settle() { drain(Cut::SKIP_IF_FOLLOWED); }

void CZvTraceFileReader::drain(Cut cut) {
  const uint8_t* data = mPending.data();
  const size_t size = mPending.size();
  size_t at = 0;
  while (at < size) {
    SRecord record;
    size_t used = 0;
    const char* problem = nullptr;
    Result result = decode(data + at, size - at, record, &used, &problem);
    if (result == Result::RECORD && !endsPlausibly(data, size, at, used)) {
      result = Result::MALFORMED;
      problem = "payload length runs past the next record";
    }
    if (result == Result::NEED_MORE) {
      // A record cut short is the last one the writer was writing, unless
      // whole records follow it: then its length is wrong.
      if (cut == Cut::WAIT) break;
      const size_t next = findNextStart(data, size, at + 1);
      if (next == size || !wholeRecordsFrom(data, size, next)) break;
      result = Result::MALFORMED;
      problem = "payload length runs past the next record";
    }
    if (result == Result::RECORD && cut == Cut::WAIT && at + used == size &&
        endsAtEitherForm(record)) {
      break;  // what comes next tells whether the record held its type id
    }
    if (result == Result::RECORD) {
      mSink(ZvFormatTraceRecord(record));
      at += used;
      continue;
    }
    const size_t next = findNextStart(data, size, at + 1);
    mSink("malformed record at offset " + std::to_string(mOffset + at) + ": " + problem + ", " +
          std::to_string(next - at) + " bytes skipped");
    at = next;
  }
  mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(at));
  mOffset += at;
}

void CZvTraceFileReader::finish() {
  settle();
  if (mPending.empty()) return;
  mSink("record cut short at offset " + std::to_string(mOffset) + ": " +
        std::to_string(mPending.size()) + " bytes left");
  mOffset += mPending.size();
  mPending.clear();
}
