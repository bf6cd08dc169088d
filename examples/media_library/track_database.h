// CMediaTrackDatabase: the track collection of the media library, kept in a
// SQLite file. On first use the file is filled with generated tracks
// (deterministic: the same row count gives the same tracks). Tracks are
// numbered by position in the order of (artist, album, track number); the
// position is the table's integer key, so a range of positions is read by
// a B-tree seek and a walk: O(log n + range). Each of the first kMaxTagged
// positions also has a tag, a unique 16-bit key kept in an index of its own.
//
// Every statement is prepared once with bound parameters; no user text is
// ever part of SQL.
//
// An object belongs to the thread that opened it; debug builds check it.
#ifndef EXAMPLES_MEDIA_LIBRARY_TRACK_DATABASE_H
#define EXAMPLES_MEDIA_LIBRARY_TRACK_DATABASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct SMediaTrack {
  uint32_t position = 0;
  uint16_t tag = 0;
  std::string title;
  std::string artist;
  std::string album;
  uint8_t trackNumber = 0;
  uint16_t durationSeconds = 0;
};

// The text columns a search can look at.
enum class EMediaColumn { kTitle, kArtist, kAlbum };

class CMediaTrackDatabase {
 public:
  // Tags are 16 bits; 0 names a whole collection and 0xFFFF its end, so
  // at most this many tracks can be addressed by tag.
  static constexpr uint32_t kMaxTagged = 0xFFFE;
  static constexpr uint32_t kDefaultRows = 100000;
  static constexpr uint32_t kMaxRows = 10000000;

  enum class EOpenError {
    kNone,
    kCannotOpen,       // no such folder, no permission, a folder, ...
    kNotADatabase,     // some other file
    kCorrupt,          // a database whose pages are damaged or missing
    kForeignDatabase,  // a database of something else; left untouched
    kCannotFill,       // creating or filling the tracks failed
  };

  // Opens path, creating and filling it with rows tracks when it holds no
  // tracks yet or a different number of generated ones. Null with error
  // (and a message naming the path) when that cannot be done.
  static std::unique_ptr<CMediaTrackDatabase> open(const std::string& path, uint32_t rows,
                                                   EOpenError& error, std::string& message);
  // $XDG_RUNTIME_DIR/zv-media-library.db, else /tmp/zv-media-library-<uid>.db.
  static std::string defaultPath();

  ~CMediaTrackDatabase();
  CMediaTrackDatabase(const CMediaTrackDatabase&) = delete;
  CMediaTrackDatabase& operator=(const CMediaTrackDatabase&) = delete;

  uint32_t size() const { return mRows; }
  // Appends the tracks at positions [first, first + count) that exist, in
  // position order; false on a read failure.
  bool readRange(uint32_t first, uint32_t count, std::vector<SMediaTrack>& out);
  // -1 when no track has the tag.
  int64_t positionOfTag(uint16_t tag);
  // 0 when the position has no tag (beyond kMaxTagged or the end).
  uint16_t tagAtPosition(uint32_t position);
  // The first position after start and below end whose column begins with
  // prefix (ASCII letters in any case), else the first from 0 up to start;
  // start itself is not looked at. -1 when none matches or on failure.
  int64_t searchPrefix(EMediaColumn column, const std::string& prefix, uint32_t start,
                       uint32_t end);

  const std::string& lastError() const { return mLastError; }

 private:
  explicit CMediaTrackDatabase(sqlite3* db) : mDb(db) {}
  bool prepareStatements();
  int64_t firstMatch(EMediaColumn column, const std::string& prefix, int64_t from, int64_t to);
  void checkThread() const;

  sqlite3* mDb = nullptr;
  sqlite3_stmt* mReadRange = nullptr;
  sqlite3_stmt* mPositionOfTag = nullptr;
  sqlite3_stmt* mTagAtPosition = nullptr;
  sqlite3_stmt* mSearch[3] = {nullptr, nullptr, nullptr};
  uint32_t mRows = 0;
  std::string mLastError;
  std::thread::id mOwner = std::this_thread::get_id();
};

#endif  // EXAMPLES_MEDIA_LIBRARY_TRACK_DATABASE_H
