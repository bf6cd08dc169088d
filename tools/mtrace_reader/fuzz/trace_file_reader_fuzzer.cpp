// Any bytes as a trace file, fed in pieces of varying size: every record is
// decoded, reported or waited for, and nothing is read past the data.
#include <cstddef>
#include <cstdint>

#include "tools/mtrace_reader/trace_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t lines = 0;
  CZvTraceFileReader reader([&lines](const std::string&) { ++lines; });
  // The first byte chooses the piece size, so cuts fall everywhere.
  const size_t piece = 1 + data[0] % 64;
  for (size_t at = 1; at < size; at += piece)
    reader.feed(data + at, size - at < piece ? size - at : piece);
  reader.finish();
  return 0;
}
