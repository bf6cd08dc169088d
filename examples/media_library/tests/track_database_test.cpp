// The track database: what a first run creates, reads by position range,
// tag <-> position, prefix search with wrap-around, and clean refusals of
// paths that hold no usable track database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "examples/media_library/track_database.h"

namespace {

// The number of tracks each database is filled with unless a test asks for another count.
constexpr uint32_t kRows = 1000;
using EOpenError = CMediaTrackDatabase::EOpenError;

// A folder of its own per test, removed with everything in it.
class TempDir {
 public:
  // mkdtemp fills in the XXXXXX in the array itself.
  TempDir() {
    char name[] = "/tmp/zv-media-db-XXXXXX";
    mPath = mkdtemp(name);
  }
  // The path made by mkdtemp has no quote characters, so the single quotes keep it one argument.
  ~TempDir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Uses EXPECT instead of ASSERT because the function returns a value. On failure it returns null,
// so callers ASSERT on the result.
std::unique_ptr<CMediaTrackDatabase> openOk(const std::string& path, uint32_t rows = kRows) {
  EOpenError error = EOpenError::kNone;
  std::string message;
  auto db = CMediaTrackDatabase::open(path, rows, error, message);
  EXPECT_NE(db, nullptr) << message;
  EXPECT_EQ(error, EOpenError::kNone);
  return db;
}

// Checks the first-run rules: positions run 0 to n-1, every tag is nonzero and unique, and the
// tracks are sorted by artist, then album, then track number.
TEST(TrackDatabaseTest, AFirstRunCreatesTracksInKeyOrderWithUniqueTags) {
  TempDir dir;
  auto db = openOk(dir.file("tracks.db"));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->size(), kRows);
  std::vector<SMediaTrack> all;
  ASSERT_TRUE(db->readRange(0, kRows, all));
  ASSERT_EQ(all.size(), kRows);
  std::set<uint16_t> tags;
  for (uint32_t i = 0; i < kRows; ++i) {
    const SMediaTrack& t = all[i];
    EXPECT_EQ(t.position, i);
    EXPECT_FALSE(t.title.empty());
    EXPECT_GE(t.trackNumber, 1);
    EXPECT_GT(t.durationSeconds, 0);
    EXPECT_NE(t.tag, 0);
    EXPECT_TRUE(tags.insert(t.tag).second) << "tag " << t.tag << " twice";
    if (i > 0) {
      const SMediaTrack& p = all[i - 1];
      // std::tie compares the three fields in order, like a sort key.
      EXPECT_LE(std::tie(p.artist, p.album, p.trackNumber),
                std::tie(t.artist, t.album, t.trackNumber));
    }
  }
  // Tags are not simply positions + 1: the mapping is looked up.
  EXPECT_NE(all[1].tag, 2);
}

TEST(TrackDatabaseTest, RangesTagsAndPositionsAgree) {
  TempDir dir;
  auto db = openOk(dir.file("tracks.db"));
  ASSERT_NE(db, nullptr);
  struct Case {
    uint32_t first, count;
    size_t expected;
  } cases[] = {{0, 10, 10},    {995, 10, 5},          {999, 1, 1},
               {kRows, 10, 0}, {0xFFFFFFF0u, 100, 0}, {10, 0, 0}};
  for (const Case& c : cases) {
    std::vector<SMediaTrack> got;
    ASSERT_TRUE(db->readRange(c.first, c.count, got));
    ASSERT_EQ(got.size(), c.expected) << c.first << "+" << c.count;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].position, c.first + i);
      // Every record must round-trip both ways between tag and position.
      EXPECT_EQ(db->tagAtPosition(got[i].position), got[i].tag);
      EXPECT_EQ(db->positionOfTag(got[i].tag), got[i].position);
    }
  }
  // Tags that no track has give -1, and a position past the end gives tag 0.
  EXPECT_EQ(db->positionOfTag(0), -1);
  EXPECT_EQ(db->positionOfTag(0xFFFF), -1);
  EXPECT_EQ(db->positionOfTag(kRows + 1), -1);
  EXPECT_EQ(db->tagAtPosition(kRows), 0);
}

TEST(TrackDatabaseTest, TheSameRowCountGivesTheSameTracksAndReopeningKeepsThem) {
  TempDir dir;
  std::vector<SMediaTrack> first;
  std::vector<SMediaTrack> second;
  ASSERT_TRUE(openOk(dir.file("a.db"))->readRange(0, kRows, first));
  // Two separate files with the same row count must hold the same generated tracks.
  ASSERT_TRUE(openOk(dir.file("b.db"))->readRange(0, kRows, second));
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].tag, second[i].tag);
    EXPECT_EQ(first[i].title, second[i].title);
    EXPECT_EQ(first[i].artist, second[i].artist);
  }
  // A complete database needs no write access to be read.
  chmod(dir.file("b.db").c_str(), 0400);
  if (access(dir.file("b.db").c_str(), W_OK) != 0) {  // not when running as root
    std::vector<SMediaTrack> readOnly;
    ASSERT_TRUE(openOk(dir.file("b.db"))->readRange(0, kRows, readOnly));
    EXPECT_EQ(readOnly.size(), kRows);
  }
  // Another row count rebuilds the generated tracks.
  auto resized = openOk(dir.file("a.db"), 20);
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->size(), 20u);
  std::vector<SMediaTrack> all;
  ASSERT_TRUE(resized->readRange(0, kRows, all));
  EXPECT_EQ(all.size(), 20u);
}

TEST(TrackDatabaseTest, MoreTracksThanTagsLeaveTheRestUntagged) {
  TempDir dir;
  const uint32_t rows = CMediaTrackDatabase::kMaxTagged + 3;
  auto db = openOk(dir.file("big.db"), rows);
  ASSERT_NE(db, nullptr);
  // The last position below kMaxTagged has a tag, and every later position has tag 0.
  EXPECT_NE(db->tagAtPosition(CMediaTrackDatabase::kMaxTagged - 1), 0);
  EXPECT_EQ(db->tagAtPosition(CMediaTrackDatabase::kMaxTagged), 0);
  EXPECT_EQ(db->tagAtPosition(rows - 1), 0);
}

TEST(TrackDatabaseTest, PrefixSearchStartsAfterTheStartAndWrapsAround) {
  TempDir dir;
  auto db = openOk(dir.file("tracks.db"));
  ASSERT_NE(db, nullptr);
  std::vector<SMediaTrack> all;
  ASSERT_TRUE(db->readRange(0, kRows, all));
  // The positions whose title begins with the first title's first word.
  const std::string word = all[0].title.substr(0, all[0].title.find(' '));
  std::vector<uint32_t> hits;
  for (const SMediaTrack& t : all) {
    if (t.title.compare(0, word.size(), word) == 0) hits.push_back(t.position);
  }
  ASSERT_GE(hits.size(), 3u);
  // The search skips the start itself and returns the next hit.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, word, hits[0], kRows), hits[1]);
  // From the last hit there is nothing further, so the search continues from position 0 and finds
  // hits[0].
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, word, hits.back(), kRows), hits[0]);  // wraps
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lowercase word still finds hits[1], so matching ignores case.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, lower, hits[0], kRows), hits[1]);
  // Only the start itself matches: nothing.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, all[5].title, 5, kRows), -1);
  // An end bound hides what lies beyond it.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, word, hits[0], hits[1]), -1);
  // The expected position is the first one after 0 whose artist equals that of position 700, since
  // the search never returns the start.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kArtist, all[700].artist, 0, kRows),
            static_cast<int64_t>(
                std::find_if(all.begin() + 1, all.end(),
                             [&](const SMediaTrack& t) { return t.artist == all[700].artist; }) -
                all.begin()));
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kAlbum, "no such album", 0, kRows), -1);
  // SQL in the text is only text.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, "' OR 1=1 --", 0, kRows), -1);
  // A percent sign is matched as a literal character, not as a wildcard that would match every
  // title.
  EXPECT_EQ(db->searchPrefix(EMediaColumn::kTitle, "%", 0, kRows), -1);
}

// The temporary stream writes the bytes and closes at the end of the statement.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of a regular file; "" for anything else.
std::string readFile(const std::string& path) {
  struct stat info {};
  // Missing paths and folders give "", so the before and after comparison also works for them.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TrackDatabaseTest, PathsWithoutAUsableTrackDatabaseAreRefusedCleanly) {
  TempDir dir;
  // A real track database, then cut to half its size.
  const std::string whole = dir.file("whole.db");
  openOk(whole);
  const std::string bytes = readFile(whole);
  // The file must be larger than 8192 bytes, so that halving it really removes content.
  ASSERT_GT(bytes.size(), 8192u);
  writeFile(dir.file("truncated.db"), bytes.substr(0, bytes.size() / 2));
  // A database of something else.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("other.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('keep me')",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  // 4096 bytes of text that SQLite cannot open as a database.
  writeFile(dir.file("text.db"), std::string(4096, 'x'));
  mkdir(dir.file("folder.db").c_str(), 0700);

  struct Case {
    const char* what;
    std::string path;
    EOpenError expected;
  } cases[] = {
      {"missing folder", dir.file("no/such/folder/tracks.db"), EOpenError::kCannotOpen},
      {"a folder", dir.file("folder.db"), EOpenError::kCannotOpen},
      {"not a database", dir.file("text.db"), EOpenError::kNotADatabase},
      {"truncated", dir.file("truncated.db"), EOpenError::kCorrupt},
      {"foreign database", dir.file("other.db"), EOpenError::kForeignDatabase},
  };
  // Each bad path must give null, the expected error and a message that names the path, and the
  // file's bytes must be the same afterwards.
  for (const Case& c : cases) {
    const std::string before = readFile(c.path);
    EOpenError error = EOpenError::kNone;
    std::string message;
    EXPECT_EQ(CMediaTrackDatabase::open(c.path, kRows, error, message), nullptr) << c.what;
    EXPECT_EQ(error, c.expected) << c.what << ": " << message;
    EXPECT_NE(message.find(c.path), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(readFile(c.path), before) << c.what << ": the file was changed";
  }
  EOpenError error = EOpenError::kNone;
  std::string message;
  // A fresh path with zero rows cannot be filled and is refused.
  EXPECT_EQ(CMediaTrackDatabase::open(dir.file("zero.db"), 0, error, message), nullptr);
  EXPECT_EQ(error, EOpenError::kCannotFill);
}

TEST(TrackDatabaseTest, TheDefaultPathFollowsTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied, since setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(CMediaTrackDatabase::defaultPath(), "/run/user/4242/zv-media-library.db");
  unsetenv("XDG_RUNTIME_DIR");
  // rfind with position 0 only matches at the start, so this checks for the /tmp prefix.
  EXPECT_EQ(CMediaTrackDatabase::defaultPath().rfind("/tmp/zv-media-library-", 0), 0u);
  // A variable that was not set before is left unset.
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
