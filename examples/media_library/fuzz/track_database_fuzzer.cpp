// Any bytes as the media library's database file: opening either refuses
// it with a reason or yields a database whose reads, tag lookups and
// searches stay within what it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "examples/media_library/track_database.h"

namespace {

// Row count handed to open, the same parameter main fills from --rows; the read below asks for
// five rows more than this so that an overlong result can be caught.
constexpr uint32_t kRows = 20;

// Makes one temporary directory per process, on the first call only; if mkdtemp fails, /tmp itself
// is used.
const std::string& folder() {
  static const std::string path = [] {
    char name[] = "/tmp/zv-media-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return path;
}

// Removes the database and SQLite's journal, WAL and shared-memory side files, so nothing left
// over from the previous input is opened along with this one.
void removeFiles(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder() + "/tracks.db";
  removeFiles(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // Empty input skips the write and leaves a zero-length file for open to judge.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    std::fclose(f);
    return 0;
  }
  std::fclose(f);
  CMediaTrackDatabase::EOpenError error = CMediaTrackDatabase::EOpenError::kNone;
  std::string message;
  auto db = CMediaTrackDatabase::open(path, kRows, error, message);
  if (db == nullptr) {
    // A refusal has to come with both a reason code and a message; a null database with kNone or
    // an empty message aborts so the fuzzer records it.
    if (error == CMediaTrackDatabase::EOpenError::kNone || message.empty()) std::abort();
  } else {
    std::vector<SMediaTrack> tracks;
    db->readRange(0, kRows + 5, tracks);
    // readRange must never return more rows than were asked for.
    if (tracks.size() > kRows + 5) std::abort();
    for (const SMediaTrack& t : tracks) {
      db->positionOfTag(t.tag);
      db->tagAtPosition(t.position);
    }
    // The first up to four input bytes become the search text, so prefixes can hold any bytes.
    const std::string prefix(reinterpret_cast<const char*>(data), size < 4 ? size : 4);
    db->searchPrefix(EMediaColumn::kTitle, prefix, 0, kRows);
    // Starts at the last row, kRows - 1, to exercise a search that begins at the end.
    db->searchPrefix(EMediaColumn::kAlbum, prefix, kRows - 1, kRows);
  }
  // Closes the database before its files are unlinked.
  db.reset();
  removeFiles(path);
  return 0;
}
