#include "tools/mtrace_reader/trace_file_reader.h"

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
  std::snprintf(head, sizeof(head), "pid %u tid %u console %u time %u flags 0x%08X (%s) type %u", r.processId,
                r.threadId, r.console, r.time, r.flags, flagWords(r.flags).c_str(), r.typeCode);
  std::string line = head;
  if (r.flags & FLAG_NAMES) {
    line += " name " + printable(r.name, r.nameTerminated) + " (" + std::to_string(r.first) + " " +
            std::to_string(r.second) + ")";
  }
  if (r.flags & FLAG_EXTENDED_BLOCK) {
    line += " second " + printable(r.secondName, r.secondNameTerminated) + " (" + std::to_string(r.third) + " " +
            std::to_string(r.fourth) + " " + std::to_string(r.fifth) + ")";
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

void CZvTraceFileReader::feed(const uint8_t* data, size_t size) {
  if (size == 0) return;
  mPending.insert(mPending.end(), data, data + size);
  drain();
}

void CZvTraceFileReader::drain() {
  size_t at = 0;
  while (at < mPending.size()) {
    SRecord record;
    size_t used = 0;
    const char* problem = nullptr;
    const Result result = decode(mPending.data() + at, mPending.size() - at, record, &used, &problem);
    if (result == Result::NEED_MORE) break;
    if (result == Result::RECORD) {
      mSink(ZvFormatTraceRecord(record));
      at += used;
      continue;
    }
    const size_t next = findNextStart(mPending.data(), mPending.size(), at + 1);
    mSink("malformed record at offset " + std::to_string(mOffset + at) + ": " + problem + ", " +
          std::to_string(next - at) + " bytes skipped");
    at = next;
  }
  mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(at));
  mOffset += at;
}

void CZvTraceFileReader::finish() {
  if (mPending.empty()) return;
  mSink("record cut short at offset " + std::to_string(mOffset) + ": " + std::to_string(mPending.size()) +
        " bytes left");
  mOffset += mPending.size();
  mPending.clear();
}
