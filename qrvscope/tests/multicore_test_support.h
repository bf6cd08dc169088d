// Reading back what the multi-core consoles wrote.
#ifndef QRVSCOPE_TESTS_MULTICORE_TEST_SUPPORT_H
#define QRVSCOPE_TESTS_MULTICORE_TEST_SUPPORT_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qrvscope/multicore_record.h"

// Pairs a decoded record with a copy of its payload bytes. readRecords decodes from a buffer that
// is local to it, so `payload` is the field that stays readable once the call returns.
struct SReadRecord {
  ZvMulticoreRecord::SRecord record;
  std::string payload;
};

// A missing or unreadable file leaves the stream failed, so the two iterators compare equal at
// once and the result is an empty vector.
inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every record of the file; stops at the first that does not decode.
inline std::vector<SReadRecord> readRecords(const std::string& path, bool* clean = nullptr) {
  const std::vector<uint8_t> bytes = readBytes(path);
  std::vector<SReadRecord> records;
  size_t at = 0;
  while (at < bytes.size()) {
    SReadRecord r;
    size_t used = 0;
    if (ZvMulticoreRecord::decode(bytes.data() + at, bytes.size() - at, r.record, &used, nullptr) !=
        ZvMulticoreRecord::Result::RECORD) {
      break;
    }
    r.payload.assign(reinterpret_cast<const char*>(r.record.payload), r.record.payloadSize);
    records.push_back(r);
    // Advance by the size `decode` reported, so the next record is decoded from where this one
    // ended.
    at += used;
  }
  // True only when every byte was consumed; an empty or missing file counts as clean with no
  // records.
  if (clean != nullptr) *clean = at == bytes.size();
  return records;
}

#endif  // QRVSCOPE_TESTS_MULTICORE_TEST_SUPPORT_H
