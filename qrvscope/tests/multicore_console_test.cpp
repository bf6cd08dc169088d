// Records written by the consoles, the writer's cache and its options.
#include "qrvscope/multicore_console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/basalt/zv_test_clock.h"
#include "qrvscope/multicore_writer.h"
#include "qrvscope/tests/multicore_test_support.h"
#include "qrvscope/tests/qrv_test_support.h"

using namespace ZvDebug;
using namespace ZvMulticoreRecord;

namespace {

// Update ID 5 is below 0x80000000, so it lies in the requests class that QRV_ID_REQUESTS filters
// select.
constexpr uint32_t kRequest = 5;

// Installed as the thread-ID function so the header's thread field has a known value, 0xABCD.
uint32_t fixedThreadId() { return 0xABCD; }

class MulticoreTest : public QRVFilterTest {
 protected:
  // Points the path variable at this test's scratch folder and makes the device there before
  // resetting the console process state, so no console state from an earlier test carries over.
  void SetUp() override {
    QRVFilterTest::SetUp();
    setenv(CMulticoreConsoleClassic::PATH_VARIABLE, mDir.path().c_str(), 1);
    makeDeviceFolder();
    CMulticoreConsole::resetProcessStateForTest();
  }
  void TearDown() override {
    CMulticoreConsole::resetProcessStateForTest();
    CMulticoreConsole::setThreadIDGetFunction(nullptr);
    unsetenv(CMulticoreConsoleClassic::PATH_VARIABLE);
    QRVFilterTest::TearDown();
  }
  void makeDeviceFolder() { makeDevice(mDir.path()); }
  // The device is the reader's to make: an empty file stands in for it.
  static void makeDevice(const std::string& folder) {
    ::mkdir((folder + "/navi").c_str(), 0755);
    std::ofstream(folder + "/navi/M");
  }
  std::string device() const { return mDir.path() + "/navi/M"; }
  // Writes the text without its NUL as one piece and returns writev's answer, which is false for a
  // console that did not open.
  static bool write(CMulticoreConsole& console, const char* text, bool last) {
    iovec piece{const_cast<char*>(text), std::strlen(text)};
    return console.writev(&piece, 1, last);
  }

  CScratchDir mDir;
};

TEST_F(MulticoreTest, FirstRecordFieldByField) {
  CZvVirtualClockScope clock;  // opens at 1000 ms
  CMulticoreConsole::setThreadIDGetFunction(&fixedThreadId);
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_INPUT | QRV_FLAG_OUTPUT | QRV_FLAG_PAYLOAD);
  CMulticoreConsole console;
  ASSERT_TRUE(console.open("a.b", 0x1234, 0x5678, kRequest, false));
  const char hello[] = "he";
  iovec pieces[2] = {{const_cast<char*>(hello), 2}, {const_cast<char*>("llo"), 3}};
  ASSERT_TRUE(console.writev(pieces, 2, false));

  // The record is the header, the name block, the four name bytes "a.b" with its NUL, and five
  // payload bytes: the two pieces "he" and "llo" are joined into one payload.
  const std::vector<uint8_t> bytes = readBytes(device());
  ASSERT_EQ(HEADER_SIZE + NAME_BLOCK_SIZE + 4 + 5, bytes.size());
  const uint8_t* h = bytes.data();
  EXPECT_EQ(0, std::memcmp(h, "QRV\x04", 4));
  // From offset 4: process ID, thread ID at 8, payload length 5 at 12, flags at 20, and at 24 the
  // time in milliseconds from the virtual clock.
  EXPECT_EQ(static_cast<uint32_t>(getpid()), getU32(h + 4));
  EXPECT_EQ(0xABCDu, getU32(h + 8));
  EXPECT_EQ(5u, getU32(h + 12));
  EXPECT_EQ(FLAG_OUTGOING | FLAG_PAYLOAD | FLAG_NAMES, getU32(h + 20));  // the input bit is dropped
  EXPECT_EQ(1000u, getU32(h + 24));
  EXPECT_EQ(0u, getU32(h + 28));
  // At offset 32 the name block begins: 0x1234 and 0x5678 as 16-bit little-endian words, the name
  // length 4, then the name and the payload.
  EXPECT_EQ(0, std::memcmp(h + 32, "\x34\x12\x78\x56\x04\0\0\0a.b\0hello", 17));

  // A second console gets the next console number. Opened without an update ID and as incoming, it
  // is written under the QRV_ID_ALL filter with FLAG_INCOMING.
  CMulticoreConsole next;
  ASSERT_TRUE(next.open("a.b", 0, 0, true));
  ASSERT_TRUE(write(next, "x", true));
  const std::vector<SReadRecord> records = readRecords(device());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(records[0].record.console + 1, records[1].record.console);
  EXPECT_EQ(FLAG_INCOMING | FLAG_PAYLOAD | FLAG_NAMES | FLAG_LAST, records[1].record.flags);
}

TEST_F(MulticoreTest, NamesTravelInTheFirstRecordUntilLast) {
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_OUTPUT);
  CMulticoreConsole console;
  ASSERT_TRUE(console.open("a.b", 1, 2, false));
  // FLAG_NAMES marks a console's first record and the first record after each last write.
  // FLAG_LAST marks a write made with last set. A record without names reads back with an empty
  // name.
  const struct {
    bool last;
    uint32_t recordFlags;
  } kWrites[] = {
      {false, FLAG_OUTGOING | FLAG_NAMES}, {false, FLAG_OUTGOING},
      {true, FLAG_OUTGOING | FLAG_LAST},   {false, FLAG_OUTGOING | FLAG_NAMES},
      {true, FLAG_OUTGOING | FLAG_LAST},   {true, FLAG_OUTGOING | FLAG_NAMES | FLAG_LAST},
  };
  for (const auto& w : kWrites) ASSERT_TRUE(write(console, "p", w.last));
  bool clean = false;
  const std::vector<SReadRecord> records = readRecords(device(), &clean);
  EXPECT_TRUE(clean);
  ASSERT_EQ(std::size(kWrites), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(kWrites[i].recordFlags, records[i].record.flags) << i;
    EXPECT_EQ((kWrites[i].recordFlags & FLAG_NAMES) ? "a.b" : "", records[i].record.name) << i;
    EXPECT_EQ("p", records[i].payload);
  }
}

TEST_F(MulticoreTest, TheFiltersDecideWhatIsWritten) {
  addQRVFilter("a.b", QRV_ID_REQUESTS, QRV_FLAG_INPUT);
  // The filter selects only incoming requests of a.b. Each later case misses in one way: outgoing
  // direction, a response-class ID, another name, a null name. Only the first case writes, hence
  // one record.
  const struct {
    const char* name;
    uint32_t updateId;
    bool incoming;
    bool active;
  } kCases[] = {
      {"a.b", kRequest, true, true},     {"a.b", kRequest, false, false},  // no output bit
      {"a.b", 0x80000000u, true, false}, {"x.y", kRequest, true, false},
      {nullptr, kRequest, true, false},
  };
  for (const auto& c : kCases) {
    CMulticoreConsole console;
    EXPECT_EQ(c.active, console.open(c.name, 0, 0, c.updateId, c.incoming))
        << (c.name ? c.name : "null");
    EXPECT_EQ(c.active, write(console, "data", true));
  }
  EXPECT_EQ(1u, readRecords(device()).size());
}

TEST_F(MulticoreTest, ExtendedConsoleCarriesItsBlockAndSecondName) {
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_OUTPUT);
  CMulticoreConsole console;
  // The second name and the three numbers travel in an extended block in the first record only.
  // Later records keep FLAG_EXTENDED without the block.
  ASSERT_TRUE(console.open("a.b", 1, 2, kRequest, false, "second", 0x0303, 0x04040404, 0x0505));
  ASSERT_TRUE(write(console, "p", false));
  ASSERT_TRUE(write(console, "q", false));
  CMulticoreConsole noSecondName;
  ASSERT_TRUE(noSecondName.open("a.b", 1, 2, kRequest, false, "", 1, 2, 3));
  ASSERT_TRUE(write(noSecondName, "r", false));
  const std::vector<SReadRecord> records = readRecords(device());
  ASSERT_EQ(3u, records.size());
  const SRecord& first = records[0].record;
  EXPECT_EQ(FLAG_OUTGOING | FLAG_EXTENDED | FLAG_NAMES | FLAG_EXTENDED_BLOCK, first.flags);
  EXPECT_EQ(0x0303, first.third);
  EXPECT_EQ(0x0505, first.fifth);
  EXPECT_EQ(0x04040404u, first.fourth);
  EXPECT_EQ("second", first.secondName);
  EXPECT_EQ(FLAG_OUTGOING | FLAG_EXTENDED, records[1].record.flags);
  EXPECT_EQ("", records[2].record.secondName);
  EXPECT_EQ("r", records[2].payload);
}

TEST_F(MulticoreTest, TypedConsoles) {
  // The options choose the name form. By default it is "obj::Type var", and
  // --trczvtd-without-varname leaves out the variable. --trczvtd-use-typeid with a nonzero type ID
  // writes "obj var", sets FLAG_TYPE_ID and puts the ID as four little-endian bytes before the
  // first payload. With a zero type ID it keeps the typed form.
  const struct {
    std::vector<const char*> args;
    uint32_t typeId;
    const char* name;
    uint32_t flags;
  } kCases[] = {
      {{"t"}, 0x1234, "obj::Type var", FLAG_TYPED},
      {{"t", "--trczvtd-without-varname"}, 0, "obj::Type", FLAG_TYPED},
      {{"t", "--trczvtd-use-typeid"}, 0, "obj::Type var", FLAG_TYPED},
      {{"t", "--trczvtd-use-typeid"}, 0x1234, "obj var", FLAG_TYPE_ID},
  };
  for (const auto& c : kCases) {
    ZvCommandLineOptions::init(static_cast<int>(c.args.size()), c.args.data());
    // The reset follows the options, so each case starts from a fresh process state under its own
    // arguments.
    CMulticoreConsole::resetProcessStateForTest();
    std::ofstream(device(), std::ios::trunc);  // an empty device for each case
    CMulticoreConsole console;                 // no filters: typed consoles are written anyway
    ASSERT_TRUE(console.openType("obj", "Type", 1, 2, "var", 0x77, c.typeId));
    ASSERT_TRUE(write(console, "ab", false));
    ASSERT_TRUE(write(console, "cd", true));
    bool clean = false;
    const std::vector<SReadRecord> records = readRecords(device(), &clean);
    EXPECT_TRUE(clean) << c.name;
    ASSERT_EQ(2u, records.size()) << c.name;
    EXPECT_EQ(c.name, records[0].record.name);
    EXPECT_EQ(0x77, records[0].record.typeCode);
    EXPECT_EQ(c.flags | FLAG_NAMES, records[0].record.flags);
    const std::string typeId =
        c.flags == FLAG_TYPE_ID ? std::string("\x34\x12\0\0", 4) : std::string();
    // The type id travels with the names; every record's length counts it.
    EXPECT_EQ(typeId + "ab", records[0].payload) << c.name;
    EXPECT_EQ("cd", records[1].payload) << c.name;
    EXPECT_EQ(typeId.size() + 2, records[1].record.payloadLength) << c.name;
  }
  CMulticoreConsole console;
  // A null type name makes openType fail. The overload without a type name accepts a null variable
  // name.
  EXPECT_FALSE(console.openType("obj", nullptr, 1, 2, "var", 0x77));
  EXPECT_TRUE(console.openType("obj", 1, 2, nullptr, 0x77));
}

TEST_F(MulticoreTest, CacheOfTwoIsWrittenInOrderWhenTheDeviceAppears) {
  // With room for two records, "one" and "two" are held while the device is missing, and "three"
  // is not written. Once the device exists and reset() has run, the device holds the held records
  // in order, then "four".
  setArguments({"t", "--mmulticcachesize", "2", "--trccachesize", "1"});
  CScratchDir missing;  // a folder without navi/
  setenv(CMulticoreConsoleClassic::PATH_VARIABLE, missing.path().c_str(), 1);
  CMulticoreConsole::resetProcessStateForTest();
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_OUTPUT);
  for (const char* text : {"one", "two", "three"}) {
    CMulticoreConsole console;
    if (console.open("a.b", 0, 0, false)) write(console, text, true);
  }
  makeDevice(missing.path());
  CMulticoreConsole::reset();
  CMulticoreConsole console;
  ASSERT_TRUE(console.open("a.b", 0, 0, false));
  ASSERT_TRUE(write(console, "four", true));
  std::vector<std::string> payloads;
  for (const SReadRecord& r : readRecords(missing.path() + "/navi/M"))
    payloads.push_back(r.payload);
  EXPECT_EQ((std::vector<std::string>{"one", "two", "four"}), payloads);
}

TEST_F(MulticoreTest, WithoutCacheNothingOpensWhileTheDeviceIsMissing) {
  CScratchDir onlyFolder;  // navi/ is there, its device is not
  ::mkdir((onlyFolder.path() + "/navi").c_str(), 0755);
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_OUTPUT);
  // Without cache options the capacity is 0. Both a missing folder and a folder without the device
  // leave the console unopened, with flags 0, and its write refused.
  for (const std::string& folder : {std::string("/nonexistent/qrvscope"), onlyFolder.path()}) {
    setenv(CMulticoreConsoleClassic::PATH_VARIABLE, folder.c_str(), 1);
    CMulticoreConsole::resetProcessStateForTest();
    CMulticoreConsole console;
    EXPECT_FALSE(console.open("a.b", 0, 0, false)) << folder;
    EXPECT_EQ(0u, console.getFlags()) << folder;
    EXPECT_FALSE(write(console, "lost", true)) << folder;
  }
  struct stat status;
  EXPECT_NE(0, ::stat((onlyFolder.path() + "/navi/M").c_str(), &status));  // opened, never created
}

TEST_F(MulticoreTest, CacheCapacityFromTheOptions) {
  const struct {
    std::vector<const char*> args;
    uint32_t capacity;
  } kCases[] = {
      {{"t", "--mmulticcachesize", "2", "--trccachesize", "1"}, 2},
      {{"t", "--mmulticcachesize=20000", "--trccachesize=5"}, 20000},
      {{"t", "--mmulticcachesize", "30000", "--trccachesize", "1"}, 0},
      {{"t", "--mmulticcachesize", "2", "--trccachesize", "0"}, 0},
      {{"t", "--mmulticcachesize", "2"}, 0},
      {{"t", "--mmulticcachesize", "lots", "--trccachesize", "1"}, 0},
      {{"t"}, 0},
  };
  for (const auto& c : kCases) {
    ZvCommandLineOptions::init(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(c.capacity, CMulticoreConsoleClassic().getCacheCapacity()) << c.args.size();
  }
}

TEST_F(MulticoreTest, DevicePath) {
  // The device is navi/M under the path variable, or under /zvsystem/multicore when the variable
  // is unset. A 400-character path is cut to MAX_PATH_LENGTH.
  EXPECT_EQ(CZvString((mDir.path() + "/navi/M").c_str()), CMulticoreConsoleClassic::devicePath());
  unsetenv(CMulticoreConsoleClassic::PATH_VARIABLE);
  EXPECT_EQ(CZvString("/zvsystem/multicore/navi/M"), CMulticoreConsoleClassic::devicePath());
  setenv(CMulticoreConsoleClassic::PATH_VARIABLE, std::string(400, 'x').c_str(), 1);
  EXPECT_EQ(CMulticoreConsoleClassic::MAX_PATH_LENGTH,
            CMulticoreConsoleClassic::devicePath().length());
}

TEST_F(MulticoreTest, RecordsOfThreadsStayWhole) {
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_OUTPUT | QRV_FLAG_PAYLOAD);
  // Two threads each write 300 one-record messages. All 600 records must decode with clean set,
  // which checks that records of the two threads did not interleave in the device.
  constexpr int kRecords = 300;
  std::vector<std::thread> threads;
  for (const char* text : {"first thread's payload", "second"}) {
    threads.emplace_back([text] {
      for (int i = 0; i < kRecords; ++i) {
        CMulticoreConsole console;
        if (console.open("a.b", 0, 0, false)) write(console, text, true);
      }
    });
  }
  for (auto& t : threads) t.join();
  bool clean = false;
  EXPECT_EQ(2u * kRecords, readRecords(device(), &clean).size());
  EXPECT_TRUE(clean);
}

}  // namespace
