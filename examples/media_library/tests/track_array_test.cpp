// The media library's FBlock in one process: windows over the track
// database are created, moved, searched and read as a controller sees them,
// and what cannot be done through a window is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "examples/media_library/tests/media_library_test_support.h"

namespace {

using namespace medialibrarytest;
using ZvMediaLibrary::kFirstWindowFktID;
// One database of 1000 tracks is shared by the whole suite, and each window shows 10 of them.
constexpr uint32_t kRows = 1000;
constexpr uint8_t kWindow = 10;

// The database is built once per suite in a temporary folder. Each test gets a fresh
// MediaLibraryLoop, so windows and cached records do not carry over between tests. SetUpTestSuite
// runs before any fixture is made, so sDb is set by the time loop is built.
class TrackArrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable array.
    char name[] = "/tmp/zv-media-array-XXXXXX";
    sDir = mkdtemp(name);
    CMediaTrackDatabase::EOpenError error;
    std::string message;
    // The suite owns the raw pointer and deletes it in TearDownTestSuite.
    sDb = CMediaTrackDatabase::open(sDir + "/tracks.db", kRows, error, message).release();
    ASSERT_NE(sDb, nullptr) << message;
  }
  static void TearDownTestSuite() {
    delete sDb;
    // Removes the folder together with the database file, after the database has been closed.
    std::system(("rm -rf '" + sDir + "'").c_str());
  }
  // The Status a window starting at position start shows.
  static void expectWindowAt(const SReport* status, uint32_t start, size_t count = kWindow) {
    // Compares the Status against the database's own readRange at the same start. readRange
    // returns fewer records near the end, so count must match how many the window really shows.
    ASSERT_NE(status, nullptr);
    const SWindowStatus s = decodeStatus(status->payload);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.arraySize, kRows);
    EXPECT_EQ(s.start, start);
    std::vector<SMediaTrack> expected;
    ASSERT_TRUE(sDb->readRange(start, static_cast<uint32_t>(count), expected));
    ASSERT_EQ(s.tags.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(s.tags[i], expected[i].tag) << "record " << i;
      EXPECT_EQ(s.titles[i], expected[i].title) << "record " << i;
    }
  }
  // Returns the new window's function ID, read from the ResultAck right after the sender handle,
  // or 0 when no ResultAck came. Tag 0 belongs to no track, so the default window starts at
  // position 0.
  uint16_t createWindow(uint16_t tag = 0) {
    const auto reports = loop.create(tag, kWindow);
    const SReport* result = find(reports, ZvMOSTTypes::OPTYPE_RESULTACK);
    EXPECT_NE(result, nullptr);
    return result == nullptr ? 0 : read16(result->payload, ZvMediaLibrary::kSenderHandleSize);
  }

  static std::string sDir;
  static CMediaTrackDatabase* sDb;
  // Built from *sDb for each test, after the suite has opened the database.
  MediaLibraryLoop loop{*sDb};
};
std::string TrackArrayTest::sDir;
CMediaTrackDatabase* TrackArrayTest::sDb = nullptr;

TEST_F(TrackArrayTest, ANewWindowShowsItsFirstTenTracksFromTheDatabase) {
  const auto reports = loop.create(sDb->tagAtPosition(200), kWindow);
  const SReport* result = find(reports, ZvMOSTTypes::OPTYPE_RESULTACK);
  ASSERT_NE(result, nullptr);
  // The first window of a fresh loop gets the first ID of the pool.
  EXPECT_EQ(read16(result->payload, ZvMediaLibrary::kSenderHandleSize), kFirstWindowFktID);
  expectWindowAt(find(reports, ZvMOSTTypes::OPTYPE_STATUS), 200);
  // An unknown starting tag shows the first tracks; the last window is short.
  expectWindowAt(find(loop.create(0, kWindow), ZvMOSTTypes::OPTYPE_STATUS), 0);
  // Position 997 leaves only 997, 998 and 999, so the window holds 3 records.
  expectWindowAt(
      find(loop.create(sDb->tagAtPosition(kRows - 3), kWindow), ZvMOSTTypes::OPTYPE_STATUS),
      kRows - 3, 3);
}

TEST_F(TrackArrayTest, MovesLandWhereTheModeSays) {
  // A window made at a tag no track has shows the first tracks and moves
  // on from them.
  const uint16_t window = createWindow(0);
  expectWindowAt(
      find(loop.move(window, ZvArrayWindow::kMoveForward, 5, 0), ZvMOSTTypes::OPTYPE_STATUS), 5);

  // Used where a tag that no track has is wanted.
  const uint16_t unknownTag = 0xFFFE;
  struct Case {
    const char* what;
    uint8_t mode;
    uint16_t number;
    uint32_t tagPosition;  // kRows + 1: unknownTag
    uint32_t expected;
  } cases[] = {
      {"forward", ZvArrayWindow::kMoveForward, 5, 0, 105},
      {"forward past the end", ZvArrayWindow::kMoveForward, 5000, 0, kRows - kWindow},
      {"back", ZvArrayWindow::kMoveBack, 3, 0, 97},
      {"back past the front", ZvArrayWindow::kMoveBack, 500, 0, 0},
      {"to the last", ZvArrayWindow::kMoveToLast, 0, 0, kRows - kWindow},
      {"to the first", ZvArrayWindow::kMoveToFirst, 0, 0, 0},
      {"to a tag", ZvArrayWindow::kMoveToTag, 0, 500, 500},
      {"to a tag near the end", ZvArrayWindow::kMoveToTag, 0, kRows - 2, kRows - kWindow},
      {"to an unknown tag", ZvArrayWindow::kMoveToTag, 0, kRows + 1, 100},
      {"the last mode", ZvArrayWindow::kLastMovingMode, 7, 0, 100},
  };
  // Every case first moves the window back to position 100, so each expected value is counted from
  // 100. Forward 5 gives 105, back 3 gives 97, and 5000 forward is capped at 990. An unknown tag
  // or the last mode leaves the window at 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loop.move(window, ZvArrayWindow::kMoveToTag, 0, sDb->tagAtPosition(100));
    // A tagPosition above kRows selects unknownTag, and any other value selects the real tag at
    // that position.
    const uint16_t tag = c.tagPosition > kRows ? unknownTag : sDb->tagAtPosition(c.tagPosition);
    const auto reports = loop.move(window, c.mode, c.number, tag);
    // An accepted move gives exactly a ResultAck and the moved window's Status.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(find(reports, ZvMOSTTypes::OPTYPE_RESULTACK), nullptr);
    expectWindowAt(find(reports, ZvMOSTTypes::OPTYPE_STATUS), c.expected);
  }
}

TEST_F(TrackArrayTest, ASearchMovesTheWindowToTheNextMatchOrIsRefused) {
  const uint16_t window = createWindow();
  std::vector<SMediaTrack> all;
  ASSERT_TRUE(sDb->readRange(0, kRows, all));
  // The prefix is the first word of the title at position 0, the position the new window shows.
  const std::string prefix = all[0].title.substr(0, all[0].title.find(' '));
  const int64_t next = sDb->searchPrefix(EMediaColumn::kTitle, prefix, 0, kRows);
  // The search starts after the window's start, so a match must lie past position 0 for the window
  // to move.
  ASSERT_GT(next, 0);
  // Elements are addressed as the column index plus kPosYOffset.
  const uint8_t titlePosY = ZvMediaLibrary::kTitle + ZvMediaLibrary::kPosYOffset;
  auto reports = loop.search(window, titlePosY, prefix);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(find(reports, ZvMOSTTypes::OPTYPE_RESULTACK), nullptr);
  expectWindowAt(find(reports, ZvMOSTTypes::OPTYPE_STATUS), static_cast<uint32_t>(next));

  struct Case {
    const char* what;
    uint8_t posY;
    std::string text;
  } refused[] = {
      {"no match", titlePosY, "no track has this title"},
      {"a number column", ZvMediaLibrary::kDuration + ZvMediaLibrary::kPosYOffset, "1"},
      {"the tag", ZvMediaLibrary::kTag + ZvMediaLibrary::kPosYOffset, "1"},
      {"beyond the record", ZvMediaLibrary::kElements + ZvMediaLibrary::kPosYOffset, "a"},
  };
  // Each refusal gives an ErrorAck carrying ParameterNotAvailable right after the sender handle,
  // and no Status, so the window does not move.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    reports = loop.search(window, c.posY, c.text);
    const SReport* error = find(reports, ZvMOSTTypes::OPTYPE_ERRORACK);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->payload.at(ZvMediaLibrary::kSenderHandleSize),
              ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
    EXPECT_EQ(find(reports, ZvMOSTTypes::OPTYPE_STATUS), nullptr);
  }
}

TEST_F(TrackArrayTest, ARecordOrAnElementIsReadByTag) {
  const uint16_t window = createWindow();
  const uint16_t tag = sDb->tagAtPosition(3);
  std::vector<SMediaTrack> track;
  ASSERT_TRUE(sDb->readRange(3, 1, track));
  Bytes get;
  // A Get payload is the big-endian tag followed by the posY of the element wanted.
  be16(get, tag);
  get.push_back(ZvMediaLibrary::kTitle + ZvMediaLibrary::kPosYOffset);
  const auto reports = loop.command(window, ZvMOSTTypes::OPTYPE_GET, get);
  const SReport* status = find(reports, ZvMOSTTypes::OPTYPE_STATUS);
  ASSERT_NE(status, nullptr);
  const SWindowStatus s = decodeStatus(status->payload);
  EXPECT_EQ(s.tag, tag);
  EXPECT_EQ(s.start, 3);
  std::string title;
  // The element's string starts at kStatusData, after the Status header.
  size_t at = ZvMediaLibrary::kStatusData;
  ASSERT_TRUE(readString(status->payload, at, title));
  EXPECT_EQ(title, track[0].title);
}

TEST_F(TrackArrayTest, TheTracksCannotBeChangedThroughAWindow) {
  const uint16_t window = createWindow();
  const uint16_t tag = sDb->tagAtPosition(0);
  Bytes set;
  // A Set payload is the tag, the posY and the new value.
  be16(set, tag);
  set.push_back(ZvMediaLibrary::kTrackNumber + ZvMediaLibrary::kPosYOffset);
  const uint8_t newTrackNumber = 99;
  set.push_back(newTrackNumber);
  const auto reports = loop.command(window, ZvMOSTTypes::OPTYPE_SET, set);
  // A refused Set comes as an Error, not an ErrorAck, with the code in its first byte.
  const SReport* error = find(reports, ZvMOSTTypes::OPTYPE_ERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->payload.at(0), ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
  // No set session stays open after the refusal.
  EXPECT_EQ(loop.tracks.sizeSetSessions(), 0u);
  std::vector<SMediaTrack> after;
  ASSERT_TRUE(sDb->readRange(0, 1, after));
  // The track in the database kept its own track number.
  EXPECT_NE(after[0].trackNumber, newTrackNumber);
}

// More tracks than 16-bit tags and positions reach: the window shows the
// addressable ones and says so in ArraySize instead of a truncated count.
TEST(TrackArrayLimitTest, ALibraryLargerThanTheTagRangeReportsTheAddressableSize) {
  char name[] = "/tmp/zv-media-array-big-XXXXXX";
  const std::string dir = mkdtemp(name);
  CMediaTrackDatabase::EOpenError error;
  std::string message;
  // Ten more tracks than can be tagged.
  const uint32_t rows = CMediaTrackDatabase::kMaxTagged + 10;
  auto db = CMediaTrackDatabase::open(dir + "/big.db", rows, error, message);
  ASSERT_NE(db, nullptr) << message;
  {
    MediaLibraryLoop loop(*db);
    const auto created = loop.create(0, kWindow);
    const uint16_t window = read16(find(created, ZvMOSTTypes::OPTYPE_RESULTACK)->payload,
                                   ZvMediaLibrary::kSenderHandleSize);
    const auto reports = loop.move(window, ZvArrayWindow::kMoveToLast, 0, 0);
    const SWindowStatus s = decodeStatus(find(reports, ZvMOSTTypes::OPTYPE_STATUS)->payload);
    // ArraySize is capped at kMaxTagged, so the last window starts kWindow before it.
    EXPECT_EQ(s.arraySize, CMediaTrackDatabase::kMaxTagged);
    EXPECT_EQ(s.start, CMediaTrackDatabase::kMaxTagged - kWindow);
    ASSERT_EQ(s.tags.size(), kWindow);
    // Tracks past kMaxTagged have tag 0, so every nonzero tag shows that only tagged tracks are in
    // the window.
    for (uint16_t tag : s.tags) EXPECT_NE(tag, 0);
  }
  db.reset();
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
