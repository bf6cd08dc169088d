/*
 * Keeps a file of generated tracks behind prepared SQLite statements. open first refuses any file
 * that holds other tables or fails a quick check. It then compares the stored track count with the
 * requested one and, under a write lock, rebuilds the tracks table when they differ. Each row's
 * title, artist and album come from fixed word lists, chosen by a mix of its index alone. Rows are
 * sorted into positions, and the first positions get tags. After that, readRange, positionOfTag,
 * tagAtPosition and searchPrefix bind their parameters to statements prepared once and reset them
 * after each use, so the next call can use them again.
 */
#include "examples/media_library/track_database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/basalt/zv_assert.h"

namespace {

// Marks a file as one this class made; any other non-empty database is
// someone else's and is not touched.
constexpr int kSchemaVersion = 0x4D4C0001;
// Tags are spread over their range by a multiplier prime to every tag
// count, so that tag and position differ and the mapping is really used.
constexpr int64_t kTagSpread = 65537;
// While another connection holds the lock, SQLite retries for up to a minute before a call fails
// as busy.
constexpr int kBusyTimeoutMs = 60000;
// Row 25 lies on album 25 / 12 = 2, which belongs to artist 2 / 10 = 0, and it is track 25 % 12 +
// 1 = 2 on that album.
constexpr int kTracksPerAlbum = 12;
constexpr int kAlbumsPerArtist = 10;
// Durations run from 90 to 90 + 329 = 419 seconds, so they fit the 16-bit field.
constexpr int kMinDurationSeconds = 90;
constexpr int kDurationSpreadSeconds = 330;

// 24 adjectives, 24 nouns and 12 verbs, so 576 adjective and noun pairs.
const char* const kAdjectives[] = {
    "Amber", "Bright",   "Crimson", "Distant", "Electric", "Fading", "Golden", "Hollow",
    "Iron",  "Jade",     "Kind",    "Lunar",   "Midnight", "Neon",   "Open",   "Pale",
    "Quiet", "Restless", "Silver",  "Tidal",   "Urban",    "Velvet", "Wild",   "Young"};
const char* const kNouns[] = {"Anchors", "Bells",   "Clouds",  "Dreams", "Echoes", "Foxes",
                              "Gardens", "Harbors", "Islands", "Jets",   "Kites",  "Lanterns",
                              "Mirrors", "Nights",  "Oceans",  "Pilots", "Rivers", "Shadows",
                              "Tigers",  "Valleys", "Waves",   "Wolves", "Yards",  "Zephyrs"};
const char* const kVerbs[] = {"Chasing", "Dancing", "Falling", "Holding", "Leaving",  "Running",
                              "Singing", "Waiting", "Burning", "Calling", "Drifting", "Turning"};
// Takes only real arrays, so passing a pointer does not compile.
template <typename T, size_t N>
constexpr size_t countOf(T (&)[N]) {
  return N;
}

// A fixed mix of the index, so that the content depends on nothing else.
uint64_t mix(uint64_t x) {
  // Each step can be undone (an add, xor-shifts and multiplies by odd numbers), so different
  // inputs never give the same 64-bit result.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Callers shift the same hash by different amounts, so each word of a name is picked from other
// bits.
std::string pick(const char* const* words, size_t count, uint64_t value) {
  return words[value % count];
}

std::string artistName(uint64_t artist) {
  const uint64_t h = mix(artist);
  std::string name = "The " + pick(kAdjectives, countOf(kAdjectives), h) + " " +
                     pick(kNouns, countOf(kNouns), h >> 16);
  // More artists than word pairs: number the later ones.
  const uint64_t pairs = countOf(kAdjectives) * countOf(kNouns);
  // Artist 600 gets " 2" and artist 1200 gets " 3" (1200 / 576 = 2, plus 1).
  if (artist >= pairs) name += " " + std::to_string(artist / pairs + 1);
  return name;
}

std::string albumName(uint64_t album) {
  // The xor keeps album n from taking the same hash, and so the same words, as artist n.
  const uint64_t h = mix(album ^ 0xA1B2C3D4ull);
  return pick(kNouns, countOf(kNouns), h) + " of " +
         pick(kAdjectives, countOf(kAdjectives), h >> 20) + " " +
         pick(kNouns, countOf(kNouns), h >> 40);
}

std::string titleOf(uint64_t row) {
  // Uses its own xor constant, so a title does not repeat the words of the album with the same
  // index.
  const uint64_t h = mix(row ^ 0x5EEDull);
  return pick(kVerbs, countOf(kVerbs), h) + " " + pick(kAdjectives, countOf(kAdjectives), h >> 12) +
         " " + pick(kNouns, countOf(kNouns), h >> 24);
}

const char* columnName(EMediaColumn column) {
  switch (column) {
    case EMediaColumn::kArtist:
      return "artist";
    case EMediaColumn::kAlbum:
      return "album";
    case EMediaColumn::kTitle:
      // Also reached by any value outside the three names, so every value maps to a column.
      break;
  }
  return "title";
}

// A statement that is finalised however the function is left.
class CStatement {
 public:
  // When prepare fails, mOk is false and mStmt may be null. Finalising null does nothing, so the
  // destructor stays correct.
  CStatement(sqlite3* db, const char* sql) {
    mOk = sqlite3_prepare_v2(db, sql, -1, &mStmt, nullptr) == SQLITE_OK;
  }
  ~CStatement() { sqlite3_finalize(mStmt); }
  CStatement(const CStatement&) = delete;
  CStatement& operator=(const CStatement&) = delete;
  bool ok() const { return mOk; }
  sqlite3_stmt* get() const { return mStmt; }

 private:
  sqlite3_stmt* mStmt = nullptr;
  bool mOk = false;
};

// Result rows and the error text are thrown away; callers read the reason afterwards through
// errorOf or sqlite3_errmsg on the same handle.
bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One integer from a statement without parameters; false when it fails.
bool queryInt(sqlite3* db, const char* sql, int64_t& value) {
  CStatement stmt(db, sql);
  // Takes only the first column of the first row. A count(*) query always yields a row, so false
  // there means an error.
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW) return false;
  value = sqlite3_column_int64(stmt.get(), 0);
  return true;
}

CMediaTrackDatabase::EOpenError errorOf(sqlite3* db) {
  // The mask turns an extended result code into its primary code. Only not-a-database and corrupt
  // are told apart; everything else counts as cannot open.
  switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_NOTADB:
      return CMediaTrackDatabase::EOpenError::kNotADatabase;
    case SQLITE_CORRUPT:
      return CMediaTrackDatabase::EOpenError::kCorrupt;
    default:
      return CMediaTrackDatabase::EOpenError::kCannotOpen;
  }
}

// Pages that are damaged or cut off show here rather than at some later
// window read.
bool looksIntact(sqlite3* db) {
  // An intact file yields the single row "ok". Damage yields other rows or a failing step, and
  // both give false.
  CStatement stmt(db, "PRAGMA quick_check");
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW) return false;
  const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
  return text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
}

// Works inside the caller's transaction, so a failure part-way can be rolled back. It generates
// rows into a staging table, copies them into tracks in sorted order, and marks the file as its
// own last.
bool fill(sqlite3* db, uint32_t rows) {
  if (!exec(db, "DROP TABLE IF EXISTS tracks") ||
      !exec(
          db,
          "CREATE TEMP TABLE staging(seq INTEGER PRIMARY KEY, title TEXT, artist TEXT, album TEXT, "
          "track_no INTEGER, duration_s INTEGER)") ||
      !exec(db,
            "CREATE TABLE tracks(position INTEGER PRIMARY KEY, tag INTEGER UNIQUE, title TEXT NOT "
            "NULL, "
            "artist TEXT NOT NULL, album TEXT NOT NULL, track_no INTEGER NOT NULL, "
            "duration_s INTEGER NOT NULL)")) {
    return false;
  }
  {
    CStatement insert(db, "INSERT INTO staging VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert.ok()) return false;
    sqlite3_stmt* s = insert.get();
    for (uint32_t row = 0; row < rows; ++row) {
      const uint64_t album = row / kTracksPerAlbum;
      const std::string title = titleOf(row);
      const std::string artist = artistName(album / kAlbumsPerArtist);
      const std::string albumText = albumName(album);
      sqlite3_bind_int64(s, 1, row);
      sqlite3_bind_text(s, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 3, artist.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 4, albumText.c_str(), -1, SQLITE_TRANSIENT);
      // Track numbers run from 1 to 12 within each album.
      sqlite3_bind_int(s, 5, static_cast<int>(row % kTracksPerAlbum) + 1);
      sqlite3_bind_int(s, 6,
                       kMinDurationSeconds + static_cast<int>(mix(row) % kDurationSpreadSeconds));
      if (sqlite3_step(s) != SQLITE_DONE) return false;
      sqlite3_reset(s);
    }
  }
  // row_number() - 1 gives 0-based positions, and seq breaks ties so the order is fixed. Tags are
  // (p * 65537) % tagged + 1. Because 65537 is prime and tagged is at most 65534, this is a
  // permutation of 1..tagged, which meets the UNIQUE constraint. With rows = 10 the tags are 1, 8,
  // 5, ...; positions at or beyond tagged get NULL, and UNIQUE allows any number of NULLs.
  CStatement order(db,
                   "INSERT INTO tracks SELECT p, CASE WHEN p < ?1 THEN (p * ?2) % ?1 + 1 END, "
                   "title, artist, album, track_no, duration_s FROM (SELECT row_number() OVER "
                   "(ORDER BY artist, album, track_no, seq) - 1 AS p, * FROM staging)");
  if (!order.ok()) return false;
  const int64_t tagged =
      rows < CMediaTrackDatabase::kMaxTagged ? rows : CMediaTrackDatabase::kMaxTagged;
  sqlite3_bind_int64(order.get(), 1, tagged);
  sqlite3_bind_int64(order.get(), 2, kTagSpread);
  if (sqlite3_step(order.get()) != SQLITE_DONE) return false;
  // user_version is written inside the same transaction, so the file counts as this class's only
  // once its tracks are committed.
  return exec(db, "DROP TABLE staging") &&
         exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

}  // namespace

std::string CMediaTrackDatabase::defaultPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The uid keeps different users' files apart in the shared /tmp.
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/zv-media-library.db";
  return "/tmp/zv-media-library-" + std::to_string(getuid()) + ".db";
}

std::unique_ptr<CMediaTrackDatabase> CMediaTrackDatabase::open(const std::string& path,
                                                               uint32_t rows, EOpenError& error,
                                                               std::string& message) {
  error = EOpenError::kNone;
  // The count is checked before the file is touched, so a bad count never creates or changes a
  // file.
  if (rows == 0 || rows > kMaxRows) {
    error = EOpenError::kCannotFill;
    message = "track database '" + path + "': row count out of range";
    return nullptr;
  }
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // result owns the handle from here on, even when opening failed, so each early return through
  // fail closes it.
  std::unique_ptr<CMediaTrackDatabase> result(new CMediaTrackDatabase(db));
  auto fail = [&](EOpenError kind, const char* what) {
    error = kind;
    message = "track database '" + path + "': " + what + " (" +
              (db ? sqlite3_errmsg(db) : "no memory") + ")";
    return nullptr;
  };
  if (opened != SQLITE_OK) return fail(EOpenError::kCannotOpen, "cannot open");
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The first read of the file tells what it is.
  int64_t version = 0;
  int64_t objects = 0;
  if (!queryInt(db, "PRAGMA user_version", version) ||
      !queryInt(db, "SELECT count(*) FROM sqlite_schema", objects)) {
    return fail(errorOf(db), "cannot read");
  }
  // An empty file passes whatever its version is and gets filled. A non-empty file must carry
  // kSchemaVersion.
  if (version != kSchemaVersion && objects != 0) {
    error = EOpenError::kForeignDatabase;
    message = "track database '" + path + "': holds other tables; not touched";
    return nullptr;
  }
  // A newly created file has no objects and is not checked.
  if (objects != 0 && !looksIntact(db)) {
    const EOpenError kind = errorOf(db);
    return fail(kind == EOpenError::kCannotOpen ? EOpenError::kCorrupt : kind, "damaged");
  }
  // The version is read again so that the second call, under the lock, sees a fill by another
  // process. A file that is not yet ours leaves present at -1, which forces a fill.
  auto countTracks = [&](int64_t& present) {
    present = -1;
    if (!queryInt(db, "PRAGMA user_version", version)) return false;
    return version != kSchemaVersion || queryInt(db, "SELECT count(*) FROM tracks", present);
  };
  int64_t present = -1;
  if (!countTracks(present)) return fail(errorOf(db), "cannot count the tracks");
  // For example, a file filled with 100000 tracks and opened with rows = 5000 gives 100000 ≠ 5000,
  // so it is rebuilt.
  if (present != static_cast<int64_t>(rows)) {
    // Checked again under the write lock: another process may be filling it.
    if (!exec(db, "BEGIN IMMEDIATE")) return fail(errorOf(db), "cannot lock");
    if (!countTracks(present)) {
      exec(db, "ROLLBACK");
      return fail(errorOf(db), "cannot count the tracks");
    }
    // If another process filled the file with this count in the meantime, nothing is rebuilt and
    // the empty transaction is committed.
    if (present != static_cast<int64_t>(rows) && !fill(db, rows)) {
      exec(db, "ROLLBACK");
      return fail(EOpenError::kCannotFill, "cannot fill");
    }
    if (!exec(db, "COMMIT")) {
      exec(db, "ROLLBACK");
      return fail(EOpenError::kCannotFill, "cannot store");
    }
  }
  result->mRows = rows;
  // Preparing comes after any fill, because the statements refer to the tracks table.
  if (!result->prepareStatements()) return fail(errorOf(db), "cannot prepare");
  return result;
}

CMediaTrackDatabase::~CMediaTrackDatabase() {
  // Statements are finalised before the close, which would otherwise fail while any remain.
  sqlite3_finalize(mReadRange);
  sqlite3_finalize(mPositionOfTag);
  sqlite3_finalize(mTagAtPosition);
  for (sqlite3_stmt* s : mSearch) sqlite3_finalize(s);
  sqlite3_close(mDb);
}

bool CMediaTrackDatabase::prepareStatements() {
  auto prepare = [this](const std::string& sql, sqlite3_stmt*& stmt) {
    return sqlite3_prepare_v3(mDb, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) ==
           SQLITE_OK;
  };
  // The && chain skips the prepares after a failure and leaves their pointers null, which the
  // destructor handles.
  bool ok = prepare(
                "SELECT position, tag, title, artist, album, track_no, duration_s FROM tracks "
                "WHERE position >= ?1 AND position < ?2 ORDER BY position",
                mReadRange) &&
            prepare("SELECT position FROM tracks WHERE tag = ?1", mPositionOfTag) &&
            prepare("SELECT tag FROM tracks WHERE position = ?1", mTagAtPosition);
  // The column name comes from a fixed list, never from the caller's text.
  const EMediaColumn columns[] = {EMediaColumn::kTitle, EMediaColumn::kArtist,
                                  EMediaColumn::kAlbum};
  for (EMediaColumn c : columns) {
    const std::string name = columnName(c);
    // COLLATE NOCASE folds only ASCII letters. The statements are stored by enum value 0 to 2,
    // which matches the size of mSearch.
    ok = ok &&
         prepare("SELECT position FROM tracks WHERE position >= ?1 AND position < ?2 AND substr(" +
                     name + ", 1, length(?3)) = ?3 COLLATE NOCASE ORDER BY position LIMIT 1",
                 mSearch[static_cast<int>(c)]);
  }
  return ok;
}

void CMediaTrackDatabase::checkThread() const {
#ifndef NDEBUG
  // mOwner is set during construction, that is, on the thread that called open.
  ZV_CHEAP_ASSERT(mOwner == std::this_thread::get_id());
#endif
}

// Appends without clearing out. Positions past the end just yield no rows, and first + count is
// formed in 64 bits so it cannot wrap. On a failing step, rows read before it stay appended.
bool CMediaTrackDatabase::readRange(uint32_t first, uint32_t count, std::vector<SMediaTrack>& out) {
  checkThread();
  sqlite3_stmt* s = mReadRange;
  sqlite3_bind_int64(s, 1, first);
  sqlite3_bind_int64(s, 2, static_cast<int64_t>(first) + count);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(s)) == SQLITE_ROW) {
    SMediaTrack track;
    track.position = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    // A NULL tag, at a position past kMaxTagged, reads as 0.
    track.tag = static_cast<uint16_t>(sqlite3_column_int(s, 1));
    auto text = [s](int column) {
      const unsigned char* t = sqlite3_column_text(s, column);
      return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
    };
    track.title = text(2);
    track.artist = text(3);
    track.album = text(4);
    track.trackNumber = static_cast<uint8_t>(sqlite3_column_int(s, 5));
    track.durationSeconds = static_cast<uint16_t>(sqlite3_column_int(s, 6));
    out.push_back(std::move(track));
  }
  // The reset comes before the check, so the statement is reusable even after an error.
  sqlite3_reset(s);
  if (step != SQLITE_DONE) {
    mLastError = sqlite3_errmsg(mDb);
    return false;
  }
  return true;
}

int64_t CMediaTrackDatabase::positionOfTag(uint16_t tag) {
  checkThread();
  sqlite3_stmt* s = mPositionOfTag;
  sqlite3_bind_int(s, 1, tag);
  // A tag with no row, including 0, which fill never assigns, and a failing step both give -1.
  const int64_t position = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_reset(s);
  return position;
}

uint16_t CMediaTrackDatabase::tagAtPosition(uint32_t position) {
  checkThread();
  sqlite3_stmt* s = mTagAtPosition;
  sqlite3_bind_int64(s, 1, position);
  const uint16_t tag =
      sqlite3_step(s) == SQLITE_ROW ? static_cast<uint16_t>(sqlite3_column_int(s, 0)) : 0;
  sqlite3_reset(s);
  return tag;
}

int64_t CMediaTrackDatabase::firstMatch(EMediaColumn column, const std::string& prefix,
                                        int64_t from, int64_t to) {
  // An empty or reversed range returns -1 without running the statement.
  if (from >= to) return -1;
  sqlite3_stmt* s = mSearch[static_cast<int>(column)];
  sqlite3_bind_int64(s, 1, from);
  sqlite3_bind_int64(s, 2, to);
  sqlite3_bind_text(s, 3, prefix.data(), static_cast<int>(prefix.size()), SQLITE_TRANSIENT);
  const int64_t position = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_reset(s);
  return position;
}

int64_t CMediaTrackDatabase::searchPrefix(EMediaColumn column, const std::string& prefix,
                                          uint32_t start, uint32_t end) {
  checkThread();
  // With mRows = 100 and start = 40, the search covers 41..99 and then wraps to 0..39. With start
  // = 150, the first range is empty and the second covers 0..99.
  if (end > mRows) end = mRows;
  const int64_t after = firstMatch(column, prefix, static_cast<int64_t>(start) + 1, end);
  if (after >= 0) return after;
  return firstMatch(column, prefix, 0, start < end ? start : end);
}
