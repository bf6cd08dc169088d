// --catalog across processes: mostsim --monitor and mostcall read the
// description of the skeleton FBlock they talk to, print its messages by
// name and take a command typed by name; a typed value the description does
// not allow never leaves mostcall.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

class CatalogToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ns = "fbkit-catalog-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    ASSERT_TRUE(server.start(ZV_MOSTSIM_BINARY, {"--monitor", "--catalog", ZV_ALL_TYPES_XML}));
    ASSERT_TRUE(server.waitForText("serving role")) << server.output();
    ASSERT_TRUE(fblock.start(ZV_GADGET_FBLOCK_BINARY, {}));
    ASSERT_TRUE(fblock.waitForText("FBlock 5A01 active")) << fblock.output();
  }
  void TearDown() override {
    fblock.stop();
    server.stop();
  }
  SZvProgramRun call(std::vector<std::string> args) {
    args.insert(args.begin(), {"--timeout", "60000", "--catalog", ZV_ALL_TYPES_XML});
    return ZvRunProgram(ZV_MOSTCALL_BINARY, args);
  }
  CZvChildProcess server;
  CZvChildProcess fblock;
};

TEST_F(CatalogToolsTest, TypedCommandAndAnswersAreNamedInMostcallAndTheMonitor) {
  const SZvProgramRun set = call({"Gadget.1", "Position", "Set", "-7", "8", "true"});
  ASSERT_EQ(set.status, 0) << set.out << set.err;
  EXPECT_NE(
      set.out.find(
          "       Data: FF F9 00 08 01\n       Name: Gadget.Position.Set x=-7 y=8 locked=true\n"),
      std::string::npos)
      << set.out;
  EXPECT_NE(set.out.find("Name: Gadget.Position.Status x=-7 y=8 locked=true\n"), std::string::npos)
      << set.out;
  // The monitor prints each message before it is delivered, so it has seen
  // the Status by the time mostcall has it.
  EXPECT_TRUE(server.waitForText("Name: Gadget.Position.Status x=-7 y=8 locked=true"))
      << server.output();
}

TEST_F(CatalogToolsTest, ValueOutsideTheDescriptionIsRefusedByMostcallOrAnsweredWithError06) {
  const SZvProgramRun typed = call({"Gadget.1", "Level", "Set", "95"});
  EXPECT_EQ(typed.status, 2);
  EXPECT_EQ(typed.out, "");
  EXPECT_NE(typed.err.find("mostcall: Level: level '95' is outside 10 %..90 %\n"),
            std::string::npos)
      << typed.err;

  // The same value as a raw byte goes out, and the FBlock's framework
  // refuses it; both directions are named.
  const SZvProgramRun raw = call({"0x5A01", "0x200", "Set", "95"});
  ASSERT_EQ(raw.status, 3) << raw.out << raw.err;  // the Error answer
  EXPECT_NE(raw.out.find("Name: Gadget.Level.Set 95 % (outside 10..90)\n"), std::string::npos)
      << raw.out;
  EXPECT_NE(raw.out.find("Name: Gadget.Level.Error code=0x06 info=[01 5F]\n"), std::string::npos)
      << raw.out;
  EXPECT_EQ(fblock.countText("Level.Set"), 0u) << fblock.output();
}

// Records and arrays are typed by position as the decoder prints them; a
// refused element is named and nothing is sent.
TEST_F(CatalogToolsTest, RecordsAndArraysAreTypedByPositionAndRefusedByElement) {
  const struct {
    std::vector<std::string> words;
    const char* named;  // the Status
  } sent[] = {
      {{"Set", "[1]", "900", "A", "FM", "[2]", "1000", "B", "DAB"},
       "Name: Gadget.Favourites.Status [1] frequency=900 name=\"A\" band=FM [2] frequency=1000 "
       "name=\"B\" band=DAB\n"},
      {{"Set", "[2].name", "Z"}, "Name: Gadget.Favourites.Status [2] name=\"Z\"\n"},
      {{"Get", "[2]"}, "Name: Gadget.Favourites.Status [2] frequency=1000 name=\"Z\" band=DAB\n"},
  };
  for (const auto& c : sent) {
    std::vector<std::string> args = {"Gadget.1", "Favourites"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const SZvProgramRun run = call(args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(c.named), std::string::npos) << run.out;
  }
  const SZvProgramRun refused = call({"Gadget.1", "Favourites", "Set", "[2]", "1000", "B", "Eco"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(
      refused.err.find("mostcall: Favourites: favourites[2].band 'Eco' is none of FM, AM, DAB\n"),
      std::string::npos)
      << refused.err;
}

}  // namespace
