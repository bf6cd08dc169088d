// Feeds any bytes, as another process could leave them, to the metadata
// decoder and to the checks of a live record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "imgshare/remote_image_meta_data.h"
#include "platform/communication/comm_log.h"

namespace {

void quiet(communication::LogLevel, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace communication;
  static const bool silenced = [] {
    setLogSink(&quiet, nullptr);
    return true;
  }();
  (void)silenced;

  RemoteImageMetaFields fields;
  if (decodeRemoteImageMetaFields(data, size, &fields)) {
    const bool intact = isIntactRemoteImageMetaFields(fields);
    // Every byte but the unused ones round-trips.
    unsigned char given[image_meta::kRecordSize];
    memcpy(given, data, sizeof(given));
    memset(given + image_meta::kUnusedOffset, 0, image_meta::kUnusedSize);
    memset(given + image_meta::kUnusedTailOffset, 0, image_meta::kUnusedSize);
    unsigned char again[image_meta::kRecordSize];
    encodeRemoteImageMetaFields(fields, again);
    if (memcmp(again, given, sizeof(given)) != 0) __builtin_trap();
    if (intact != isIntactRemoteImageMetaFields(fields)) __builtin_trap();
  }

  // A live record overwritten with the input: every check must hold up,
  // and locking happens only on a record that passed them.
  alignas(64) static unsigned char memory[sizeof(RemoteImageMetaData)];
  auto* meta = new (memory) RemoteImageMetaData(1, 8, 2, 2, 8);
  memcpy(memory, data, size < image_meta::kRecordSize ? size : image_meta::kRecordSize);
  (void)meta->fields();
  if (meta->lockBuffer()) meta->unlockBuffer();
  meta->~RemoteImageMetaData();
  return 0;
}
