// Any bytes as a multi-core trace record: decoded, waited for or refused,
// never read past the data; a decoded record's parts lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qrvscope/multicore_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that any read beyond is caught.
  std::vector<uint8_t> bytes(data, data + size);
  size_t at = 0;
  while (at < bytes.size()) {
    ZvMulticoreRecord::SRecord record;
    size_t used = 0;
    const char* problem = nullptr;
    const auto result =
        ZvMulticoreRecord::decode(bytes.data() + at, bytes.size() - at, record, &used, &problem);
    if (result == ZvMulticoreRecord::Result::NEED_MORE) break;
    if (result == ZvMulticoreRecord::Result::MALFORMED) {
      if (problem == nullptr) std::abort();
      at = ZvMulticoreRecord::findNextStart(bytes.data(), bytes.size(), at + 1);
      continue;
    }
    if (used == 0 || used > bytes.size() - at ||
        record.payload + record.payloadSize > bytes.data() + at + used) {
      std::abort();
    }
    at += used;
  }
  return 0;
}
