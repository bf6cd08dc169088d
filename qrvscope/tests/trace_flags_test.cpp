// Flags per message, the filter operations and commands, storing and loading.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/basalt/zv_assert.h"
#include "platform/trace_client/trace_client.h"
#include "qrvscope/qrv_trace_commands.h"
#include "qrvscope/tests/qrv_test_support.h"

using namespace ZvDebug;

namespace {

// Per the filter tables, an id with the top bit set is a response and one with the top two bits
// set is an attribute.
constexpr uint32_t kRequest = 5;
constexpr uint32_t kResponse = 0x80000003u;
constexpr uint32_t kAttribute = 0xC0000001u;

CZvString call(const char* command, std::vector<CZvString> args = {}) {
  const std::vector<CZvString> answer = ZvTraceCommands::call(command, args);
  return answer.empty() ? CZvString("<none>") : answer.front();
}

// Captures what `dumpQRVFilters` traces at message level, one text per line.
std::vector<CZvString> dumpLines() {
  CZvTraceCapture capture("QRV_trace_ZvDebug_dumpQRVFilters", ZvTraceLevel::Message);
  dumpQRVFilters();
  return capture.texts();
}

using QRVTraceFlagsTest = QRVFilterTest;

// With no filters the answer is 0 without the name being looked at. Once a filter exists, a name
// without a dot raises one cheap assert and still answers 0.
TEST_F(QRVTraceFlagsTest, WithoutFiltersEveryAnswerIsZeroAndNoKeyIsBuilt) {
  const unsigned before = ZvAssertStats::cheapAsserts();
  EXPECT_EQ(0u, getQRVTraceFlags("a.b", kRequest));
  EXPECT_EQ(0u, getQRVTraceFlags("nameWithoutDot", kRequest));
  EXPECT_EQ(before, ZvAssertStats::cheapAsserts());
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_INPUT);
  EXPECT_EQ(0u, getQRVTraceFlags("nameWithoutDot", kRequest));
  EXPECT_EQ(before + 1, ZvAssertStats::cheapAsserts());
}

// The switch the middleware reads before it asks: on until the first
// question found no filter, then on exactly while one is set.
TEST_F(QRVTraceFlagsTest, SwitchIsOffOnlyWhileTheLoadedFiltersAreEmpty) {
  EXPECT_TRUE(mayQRVFiltersMatch());
  EXPECT_EQ(0u, getQRVTraceFlags("a.b", kRequest));
  EXPECT_FALSE(mayQRVFiltersMatch());
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_INPUT);
  EXPECT_TRUE(mayQRVFiltersMatch());
  removeQRVFilter("a.b", QRV_ID_ALL);
  EXPECT_FALSE(mayQRVFiltersMatch());
}

// Each row starts from no filters. Flags of matching entries under different keys are ORed: the
// first row gives 1 | 2 = 3. An id class matches only ids of that class, an exact id only itself,
// and QRV_ID_ALL as a query matches only QRV_ID_ALL filters. Key parts are not interchangeable, so
// "b.a" does not match "a.b".
TEST_F(QRVTraceFlagsTest, AnswersOfFilterPairs) {
  const struct {
    const char* key1;
    uint32_t id1;
    uint32_t flags1;
    const char* key2;
    uint32_t id2;
    uint32_t flags2;
    const char* name;
    uint32_t query;
    uint32_t expected;
  } kCases[] = {
      {"a.b", QRV_ID_REQUESTS, 1, "*.*", QRV_ID_ALL, 2, "a.b", kRequest, 3},
      {"a.b", QRV_ID_REQUESTS, 1, "*.*", QRV_ID_ALL, 2, "a.b", kResponse, 2},
      {"a.b", QRV_ID_REQUESTS, 1, "*.*", QRV_ID_ALL, 2, "x.y", kRequest, 2},
      {"a.*", QRV_ID_RESPONSES, 4, "*.b", QRV_ID_ATTRIBUTES, 0x40, "a.b", kResponse, 4},
      {"a.*", QRV_ID_RESPONSES, 4, "*.b", QRV_ID_ATTRIBUTES, 0x40, "a.b", kAttribute, 0x40},
      {"a.*", QRV_ID_RESPONSES, 4, "*.b", QRV_ID_ATTRIBUTES, 0x40, "x.b", kResponse, 0},
      {"a.b", kRequest, 1, "a.b", kResponse, 2, "a.b", kRequest, 1},
      {"a.b", kRequest, 1, "a.b", kResponse, 2, "a.b", kRequest + 1, 0},
      {"a.b", QRV_ID_ATTRIBUTES, 1, "*.*", QRV_ID_REQUESTS, 2, "a.b", QRV_ID_ALL, 0},
      {"a.b", QRV_ID_ALL, 1, "*.*", QRV_ID_ALL, 2, "a.b", QRV_ID_ALL, 3},
      {"a.b", QRV_ID_ATTRIBUTES, 1, "b.a", QRV_ID_ALL, 2, "a.b", QRV_ID_ATTRIBUTES, 1},
  };
  for (const auto& c : kCases) {
    resetQRVFiltersForTest();
    addQRVFilter(c.key1, c.id1, c.flags1);
    addQRVFilter(c.key2, c.id2, c.flags2);
    EXPECT_EQ(c.expected, getQRVTraceFlags(c.name, c.query))
        << c.key1 << "/" << c.key2 << " asked " << c.name << " " << std::hex << c.query;
  }
}

// Under one key only the newest entry whose id matches answers, not the OR of both. The newest
// entry is also listed first in the dump.
TEST_F(QRVTraceFlagsTest, LaterEntryOfAKeyComesFirst) {
  addQRVFilter("a.b", QRV_ID_ALL, QRV_FLAG_INPUT);
  addQRVFilter("a.b", QRV_ID_REQUESTS, QRV_FLAG_OUTPUT);
  EXPECT_EQ(QRV_FLAG_OUTPUT, getQRVTraceFlags("a.b", kRequest));
  EXPECT_EQ(QRV_FLAG_INPUT, getQRVTraceFlags("a.b", kResponse));
  EXPECT_EQ((std::vector<CZvString>{"QRV Filters:", " 0 Name a.b Function REQUESTS (output)",
                                    " 1 Name a.b Function ALL (input)"}),
            dumpLines());
}

TEST_F(QRVTraceFlagsTest, AddTwiceUpdatesAndRemoveNeedsTheExactPair) {
  // Adding the same key and id again replaces the flags. "*" is stored as "*.*", and 0x47 dumps as
  // input, output, payload and statistics.
  EXPECT_STREQ("Filter added", addQRVFilter("a.b", kRequest, 1));
  EXPECT_STREQ("Filter updated", addQRVFilter("a.b", kRequest, 0x47));
  EXPECT_STREQ("Filter added", addQRVFilter("*", QRV_ID_ALL, 2));
  EXPECT_EQ((std::vector<CZvString>{
                "QRV Filters:", " 0 Name *.* Function ALL (output)",
                " 1 Name a.b Function 0x00000005 (input, output, payload, statistics)"}),
            dumpLines());
  // Removal needs the exact key text and id: the requests class does not remove id 5, and "*.b"
  // does not remove "a.b".
  EXPECT_STREQ("Filter not found", removeQRVFilter("a.b", QRV_ID_REQUESTS));
  EXPECT_STREQ("Filter not found", removeQRVFilter("*.b", kRequest));
  EXPECT_STREQ("Filter erased", removeQRVFilter("a.b", kRequest));
  EXPECT_STREQ("Filter erased", removeQRVFilter("*", QRV_ID_ALL));
  EXPECT_EQ(std::vector<CZvString>{"No QRV Filters set"}, dumpLines());
  EXPECT_EQ(0u, getQRVTraceFlags("a.b", kRequest));
}

// An empty key clears every filter, even though the answer is "Filter not found".
TEST_F(QRVTraceFlagsTest, EmptyKeyRemovesEverything) {
  addQRVFilter("a.b", kRequest, 1);
  addQRVFilter("c.d", kRequest, 1);
  EXPECT_STREQ("Filter not found", removeQRVFilter("", kRequest));
  EXPECT_EQ(std::vector<CZvString>{"No QRV Filters set"}, dumpLines());
}

// Rows run in order on shared state, so each answer depends on the rows before it. "REQ" and
// "REQUEST" name the same id class, so the second add is an update. After "a.b" is removed, "x.y"
// answers 03 from the "*" filter alone, so its empty id and mode act as all ids with input and
// output. ZvDebug_checkQRVFilter answers the flags as two hex digits.
TEST_F(QRVTraceFlagsTest, CommandAnswers) {
  const struct {
    const char* command;
    std::vector<CZvString> args;
    const char* answer;
  } kCases[] = {
      {"ZvDebug_addQRVFilter", {"bad", "bad", "x"}, "Invalid Service Name"},
      {"ZvDebug_addQRVFilter", {"a.b", "bad", "x"}, "Invalid Update Id"},
      {"ZvDebug_addQRVFilter", {"a.b", "REQ", "x"}, "Invalid Mode"},
      {"ZvDebug_addQRVFilter", {"a.b", "REQ", "i"}, "Filter added"},
      {"ZvDebug_addQRVFilter", {"a.b", "REQUEST", "io"}, "Filter updated"},
      {"ZvDebug_addQRVFilter", {"*", "", ""}, "Filter added"},
      {"ZvDebug_checkQRVFilter", {"a.b", "5"}, "RetVal 03"},
      {"ZvDebug_checkQRVFilter", {"a.b.c", "5"}, "Invalid Service Name"},
      {"ZvDebug_checkQRVFilter", {"a.b", "nope"}, "Invalid Update Id"},
      {"ZvDebug_removeQRVFilter", {"a", "REQ"}, "Invalid Service Name"},
      {"ZvDebug_removeQRVFilter", {"a.b", "?"}, "Invalid Update Id"},
      {"ZvDebug_removeQRVFilter", {"a.b", "REQ"}, "Filter erased"},
      {"ZvDebug_removeQRVFilter", {"a.b", "REQ"}, "Filter not found"},
      {"ZvDebug_checkQRVFilter", {"x.y", "0x80000001"}, "RetVal 03"},
      {"ZvDebug_removeAllQRVFilters", {}, "<none>"},
      {"ZvDebug_checkQRVFilter", {"x.y", "0x80000001"}, "RetVal 00"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CZvString(c.answer), call(c.command, c.args)) << c.command;
}

// Each description lists the parameters, joined by CRLF after the command's signature.
TEST_F(QRVTraceFlagsTest, CommandsAreDescribedWithTheirParameters) {
  EXPECT_EQ(
      CZvString(
          "ZvDebug_addQRVFilter(servicename, updateID, mode): rolename.servicename - * means all "
          "components/services\r\nupdateID - *, ATT, REQ or RES\r\nmode - i:input, o:output, "
          "p:payload, s:statistics"),
      ZvTraceCommands::describe("ZvDebug_addQRVFilter"));
  EXPECT_EQ(
      CZvString("ZvDebug_checkQRVFilter(servicename, updateID): rolename.servicename - * means all "
                "components/services\r\nupdateID - *, ATT, REQ or RES"),
      ZvTraceCommands::describe("ZvDebug_checkQRVFilter"));
  EXPECT_EQ(CZvString("ZvDebug_printQRVVersion(): print QRV Version "),
            ZvTraceCommands::describe("ZvDebug_printQRVVersion"));
  for (const char* name : {"ZvDebug_removeQRVFilter", "ZvDebug_removeAllQRVFilters",
                           "ZvDebug_dumpQRVFilters", "ZvDebug_storeQRVPersistence"}) {
    EXPECT_TRUE(ZvTraceCommands::exists(name)) << name;
  }
}

TEST_F(QRVTraceFlagsTest, VersionAndDumpCommandsTrace) {
  // The star in the capture name covers every ZvDebug trace, so both the version line and the dump
  // are caught.
  CZvTraceCapture capture("QRV_trace_ZvDebug_*", ZvTraceLevel::Message);
  call("ZvDebug_printQRVVersion");
  call("ZvDebug_addQRVFilter", {"r.s", "ATT", "ps"});
  call("ZvDebug_dumpQRVFilters");
  EXPECT_TRUE(capture.contains("QRV Version 4.0"));
  EXPECT_TRUE(capture.contains(" 0 Name r.s Function ATTRIBUTES (payload, statistics)"));
}

TEST_F(QRVTraceFlagsTest, StoredFiltersComeBackAfterARestart) {
  CScratchDir dir;
  CZvFileTracePersistence persistence(dir.path().c_str());
  {
    CZvTraceCapture capture("QRV_trace_ZvDebug_persistence", ZvTraceLevel::Message);
    call("ZvDebug_storeQRVPersistence");
    // Storing without a persistence set writes nothing and only traces a notice.
    EXPECT_TRUE(capture.contains("QRV filters NOT stored (QRV persistency not set)"));
  }
  setQRVTracePersistence(&persistence);
  addQRVFilter("a.b", QRV_ID_ALL, 1);
  addQRVFilter("a.b", kRequest, 2);
  addQRVFilter("*.svc", QRV_ID_RESPONSES, 0x44);
  const std::vector<CZvString> before = dumpLines();
  {
    CZvTraceCapture capture("QRV_trace_ZvDebug_persistence", ZvTraceLevel::Message);
    call("ZvDebug_storeQRVPersistence");
    // The stored name comes from argument 0, "qrvscope_test", which QRVFilterTest set.
    EXPECT_TRUE(capture.contains("Storing QRV filters persistent to qrvscope_test_ZvDebugQRV"));
  }

  // Resetting and setting the persistence again stand in for a restart. Filters are loaded lazily
  // at the first query, which is why that query traces the loading line.
  resetQRVFiltersForTest();  // the process starts again
  setQRVTracePersistence(&persistence);
  // Nothing is loaded before the first question: the middleware must ask.
  EXPECT_TRUE(mayQRVFiltersMatch());
  {
    CZvTraceCapture capture("QRV_trace_ZvDebug_persistence", ZvTraceLevel::Message);
    EXPECT_EQ(2u, getQRVTraceFlags("a.b", kRequest));
    EXPECT_TRUE(capture.contains("Loading QRV filters from qrvscope_test_ZvDebugQRV"));
  }
  EXPECT_EQ(before, dumpLines());

  // Once loaded, another persistence is ignored.
  CScratchDir other;
  CZvFileTracePersistence elsewhere(other.path().c_str());
  setQRVTracePersistence(&elsewhere);
  call("ZvDebug_storeQRVPersistence");
  // After loading, a newly set persistence is not used: storing creates no file in the other
  // folder.
  EXPECT_FALSE(std::ifstream(other.file("qrvscope_test_ZvDebugQRV.ztp")).good());
}

// The name is the last path component after "/" or "\", with the text from its last dot dropped,
// plus "_ZvDebugQRV". It is empty when nothing is left, as with "/dir/" or ".hidden".
TEST_F(QRVTraceFlagsTest, PersistenceNames) {
  const struct {
    const char* argument0;
    const char* name;
  } kCases[] = {
      {"/usr/bin/mostsim", "mostsim_ZvDebugQRV"},
      {"./my.prog.v2", "my.prog_ZvDebugQRV"},
      {"C:\\tools\\tool.exe", "tool_ZvDebugQRV"},
      {"plain", "plain_ZvDebugQRV"},
      {"/dir/", ""},
      {".hidden", ""},
  };
  for (const auto& c : kCases) {
    setArguments({c.argument0});
    EXPECT_EQ(CZvString(c.name), getQRVPersistenceName()) << c.argument0;
  }
  // While a CZvTraceHelper named "navigation" exists, the name comes from it instead of argument
  // 0.
  CZvTraceHelper helper("navigation");
  EXPECT_EQ(CZvString("navigation_ZvDebugQRV"), getQRVPersistenceName());
}

// Only lines inside a [QRVFILTERS] section are read; another header such as [OTHER] or the
// unclosed "[QRVFILTERS" ends it. Text after "#", tabs and a trailing CR are ignored. A line
// without a mode is skipped silently; a bad name, id or mode is traced. A mode may also be a hex
// number such as 0x47.
TEST_F(QRVTraceFlagsTest, TextFileSeedsTheFilters) {
  CScratchDir dir;
  dir.write("filters.txt",
            "# trace filters\n"
            "a.b REQ i\n"  // outside the section: ignored
            "[QRVFILTERS]\n"
            "MOSTSubSystem.DSYSMOSTServer REQ io   # requests of the MOST server\n"
            "*.Svc \t* \tps  \r\n"
            "role.only REQ\n"  // no mode: skipped without a message
            "bad REQ i\n"
            "x.y NOPE i\n"
            "x.y 0x10 q\n"
            "\n"
            "[OTHER]\n"
            "c.d REQ i\n"
            "[QRVFILTERS]\n"
            "c.d 0x10 0x47\n"
            "[QRVFILTERS\n"
            "e.f REQ i\n");
  // -qrvtp names the text file the filters are seeded from.
  setArguments({"qrvscope_test", "-qrvtp", dir.file("filters.txt").c_str()});
  CZvTraceCapture capture("QRV_trace_ZvDebug_persistence", ZvTraceLevel::Data);
  // This first query triggers the loading; "REQ io" gives input and output, 3.
  EXPECT_EQ(3u, getQRVTraceFlags("MOSTSubSystem.DSYSMOSTServer", kRequest));
  EXPECT_EQ((std::vector<CZvString>{
                "QRV Filters:", " 0 Name *.Svc Function ALL (payload, statistics)",
                " 1 Name MOSTSubSystem.DSYSMOSTServer Function REQUESTS (input, output)",
                " 2 Name c.d Function 0x00000010 (input, output, payload, statistics)"}),
            dumpLines());
  // The loading line still names the persistence from argument 0, not the text file.
  EXPECT_EQ(
      (std::vector<CZvString>{"Loading QRV filters from qrvscope_test_ZvDebugQRV",
                              "QRVFilter: Invalid Service Name: bad",
                              "QRVFilter: Invalid Update ID: NOPE", "QRVFilter: Invalid Flags: q"}),
      capture.texts());
}

TEST_F(QRVTraceFlagsTest, MissingTextFileIsReported) {
  setArguments({"qrvscope_test", "-qrvtp", "/nonexistent/qrv.txt"});
  CZvTraceCapture capture("QRV_trace_ZvDebug_persistence", ZvTraceLevel::Error);
  EXPECT_EQ(0u, getQRVTraceFlags("a.b", kRequest));
  // The message text, spelling included, must match the traced error exactly.
  EXPECT_TRUE(capture.contains("Error opening QRV text peristence file: /nonexistent/qrv.txt"));
}

TEST_F(QRVTraceFlagsTest, TheLinkerAnchorCallsNothingUnlessAsked) {
  CZvTraceCapture capture("QRV_trace_ZvDebug_*", ZvTraceLevel::Data);
  // The anchor function emits no trace at all.
  linkerDoNotRemoveQRVTraceClientCallbacks();
  EXPECT_TRUE(capture.texts().empty());
}

}  // namespace

namespace {

// The editor cycles through adding, removing and clearing while the reader queries without
// stopping. Only flag values outside input and output count as wrong; the order in which the
// states are seen is not checked.
TEST_F(QRVTraceFlagsTest, QueriesWhileAnotherThreadEdits) {
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread reader([&] {
    while (!done.load()) {
      const uint32_t flags = getQRVTraceFlags("a.b", kRequest);
      // Each answer is one of the states the editor passes through: 0, 1, 3, 2.
      if ((flags & ~(QRV_FLAG_INPUT | QRV_FLAG_OUTPUT)) != 0) ++unexpected;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    addQRVFilter("a.b", QRV_ID_REQUESTS, QRV_FLAG_INPUT);
    addQRVFilter("*.*", QRV_ID_ALL, QRV_FLAG_OUTPUT);
    removeQRVFilter("a.b", QRV_ID_REQUESTS);
    call("ZvDebug_removeAllQRVFilters");
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(0, unexpected.load());
}

}  // namespace
