// fbkit-gen as a program: what it writes, what it says about a refused
// description or wrong usage, and that a second run over an unchanged
// description leaves the files alone (so builds do not compile them again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

// Each test gets a fresh directory made by mkdtemp before it runs and removed with rm -rf after
// it, so no run sees another run's output.
class GeneratorCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather than
    // a pointer to a string literal.
    char path[] = "/tmp/fbkit_gen_XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    mDir = path;
  }
  void TearDown() override { ZvRunProgram("/bin/rm", {"-rf", mDir}); }
  std::string mDir;
};

// These are the suffixes after the stem. The first run passes no --stem, yet the test still
// expects every file to be named climate plus one of these suffixes.
const char* const kFiles[] = {"_types.h",   "_fblock.h",     "_fblock.cpp",    "_proxy.h",
                              "_proxy.cpp", "_skeleton.cpp", "_description.h", "_description.cpp"};

TEST_F(GeneratorCommandTest, WritesEveryFileAndLeavesUnchangedOnesAlone) {
  const std::string out = mDir + "/out";
  const SZvProgramRun first = ZvRunProgram(ZV_FBKIT_GEN_BINARY, {ZV_CLIMATE_XML, "--out", out});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  for (const char* suffix : kFiles) {
    struct stat info;
    EXPECT_EQ(stat((out + "/climate" + suffix).c_str(), &info), 0) << suffix;
  }
  // An old time on one file survives a run that would write the same text.
  const std::string header = out + "/climate_fblock.h";
  // Both the access time and the modification time get the same fixed old value. If the second run
  // rewrote the header, its modification time would move to the present and the final check would
  // fail.
  const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, header.c_str(), old, 0), 0);
  // This run passes --stem climate explicitly, so it has to produce the same names and the same
  // text as the first run for the header to stay untouched.
  const SZvProgramRun second =
      ZvRunProgram(ZV_FBKIT_GEN_BINARY, {ZV_CLIMATE_XML, "--out", out, "--stem", "climate"});
  ASSERT_EQ(second.status, 0) << second.err;
  struct stat info;
  ASSERT_EQ(stat(header.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 946684800);
}

TEST_F(GeneratorCommandTest, RefusedDescriptionAndWrongUsageAreNamed) {
  const std::string bad = mDir + "/bad.xml";
  const SZvProgramRun write = ZvRunProgram(
      "/bin/sh",
      {"-c", "printf '<fblock name=\"A\" id=\"1\">\\n<event/>\\n</fblock>\\n' > " + bad});
  ASSERT_EQ(write.status, 0);
  // Accepted by the reader (the tools can use it), but not as C++ names.
  const std::string keyword = mDir + "/keyword.xml";
  const SZvProgramRun writeKeyword = ZvRunProgram(
      "/bin/sh", {"-c",
                  "printf '<fblock name=\"A\" id=\"1\">\\n<method name=\"M\" fktid=\"0x300\" "
                  "optypes=\"StartResultAck\">\\n<start><number name=\"session\"/></start>\\n"
                  "</method>\\n</fblock>\\n' > " +
                      keyword});
  ASSERT_EQ(writeKeyword.status, 0);
  // Two records of one name would be one struct twice.
  const std::string twice = mDir + "/twice.xml";
  const SZvProgramRun writeTwice = ZvRunProgram(
      "/bin/sh",
      {"-c",
       "printf '<fblock name=\"A\" id=\"1\">\\n"
       "<property name=\"P\" fktid=\"0x200\" optypes=\"Get\"><record name=\"r\">"
       "<boolean name=\"b\"/></record></property>\\n"
       "<property name=\"Q\" fktid=\"0x201\" optypes=\"Get\"><array name=\"a\" maxcount=\"2\">"
       "<record name=\"r\"><boolean name=\"b\"/></record></array></property>\\n"
       "</fblock>\\n' > " +
           twice});
  ASSERT_EQ(writeTwice.status, 0);
  // Exit status 1 covers a refused description, an unreadable one or an output folder that cannot
  // be written. Exit status 2 covers wrong usage: a missing argument or a stem with characters
  // other than letters, digits and _.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{bad, "--out", mDir},
       1,
       bad + ":2: unknown element <event> in <fblock> (expected <property> or <method>)\n"},
      {{keyword, "--out", mDir},
       1,
       keyword + ":3: name 'session' cannot be used in generated C++ (a keyword, an argument "
                 "the generated code has, or a record's name given twice)\n"},
      {{twice, "--out", mDir},
       1,
       twice + ":3: name 'r' cannot be used in generated C++ (a keyword, an argument the "
               "generated code has, or a record's name given twice)\n"},
      {{mDir + "/missing.xml", "--out", mDir},
       1,
       "fbkit-gen: " + mDir + "/missing.xml: cannot be read\n"},
      {{ZV_CLIMATE_XML}, 2, "fbkit-gen: needs DESCRIPTION.xml and --out DIR\n"},
      {{ZV_CLIMATE_XML, "--out", mDir, "--stem", "a/b"},
       2,
       "fbkit-gen: --stem needs letters, digits and _\n"},
      {{ZV_CLIMATE_XML, "--out", mDir + "/no/such/folder"}, 1, ""},
  };
  for (const auto& c : cases) {
    const SZvProgramRun run = ZvRunProgram(ZV_FBKIT_GEN_BINARY, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // An empty expected message means only the exit status is checked, as in the missing-folder
    // case. Otherwise only the leading part of stderr is compared, so text after the expected
    // message does not fail the test.
    if (!c.err.empty()) {
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
  }
}

}  // namespace
