// The media library, the simulated MOST server and two controller processes:
// one on a node of its own elsewhere on the ring, one on the library's own
// node. The remote one creates, moves, searches and destroys a window while
// the local one holds its own; killing a controller's process removes its
// windows alone and returns their function IDs to the pool. The team's
// window controller walks a window over the library as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "examples/media_library/track_array.h"
#include "examples/media_library/track_database.h"
#include "tools/tests/child_process.h"

namespace {

constexpr uint32_t kRows = 1000;
constexpr uint16_t kLibraryNode = 0x1100;  // internal: the library's own device
constexpr uint16_t kRemoteNode = 0x0200;   // another device on the ring
constexpr uint16_t kFirstWindow = ZvMediaLibrary::kFirstWindowFktID;
constexpr uint16_t kSecondWindow = ZvMediaLibrary::kFirstWindowFktID + 1;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// A controller process and the FIFO through which it gets its commands.
class WindowClient {
 public:
  WindowClient(const std::string& dir, const std::string& name)
      : mFifo(dir + "/" + name + ".fifo") {
    mkfifo(mFifo.c_str(), 0600);
    process.start(ZV_MEDIA_WINDOW_CLIENT, {"--name", name, "--commands", mFifo});
  }
  ~WindowClient() { unlink(mFifo.c_str()); }
  bool send(const std::string& line) {
    // Not blocking: a client that is gone is a failure, not a hang.
    const int fd = open(mFifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
  }
  CZvChildProcess process;

 private:
  std::string mFifo;
};

class MediaLibraryCrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zv-media-cross-XXXXXX";
    mDir = mkdtemp(name);
    const std::string ns = "media-cross-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    CMediaTrackDatabase::EOpenError error;
    std::string message;
    db = CMediaTrackDatabase::open(mDir + "/tracks.db", kRows, error, message);
    ASSERT_NE(db, nullptr) << message;
    const std::string config = mDir + "/mostsim.conf";
    FILE* f = std::fopen(config.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "node-id %s\nclient-node remote_controller %s\n", hex(kLibraryNode, 4).c_str(),
                 hex(kRemoteNode, 4).c_str());
    std::fclose(f);
    server.start(ZV_MOSTSIM_BINARY, {"--config", config});
    library.start(ZV_MEDIA_LIBRARY_BINARY,
                  {"--database", mDir + "/tracks.db", "--rows", std::to_string(kRows)});
    ASSERT_TRUE(library.waitForText("waiting for the MOST server")) << library.output();
  }
  void TearDown() override {
    library.stop();
    server.stop();
    db.reset();
    std::system(("rm -rf '" + mDir + "'").c_str());
  }
  // The Status line of a window starting at position start.
  std::string statusLine(uint16_t window, uint32_t start) {
    std::vector<SMediaTrack> tracks;
    db->readRange(start, 10, tracks);
    char text[128];
    std::snprintf(text, sizeof text, "status %s size %u start %u records %zu first 0x%04X",
                  hex(window, 3).c_str(), kRows, start, tracks.size(),
                  tracks.empty() ? 0 : tracks[0].tag);
    return text;
  }

  // One row of the long array information as mostcall prints its bytes.
  static std::string row(uint16_t window, uint16_t owner) {
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X",
                  ZvMediaLibrary::kTracksFktID >> 8, ZvMediaLibrary::kTracksFktID & 0xFF,
                  window >> 8, window & 0xFF, owner >> 8, owner & 0xFF);
    return text;
  }
  // Gets the whole long array information and checks that it holds exactly
  // the given rows, in order.
  bool longArrayInfoHas(const std::vector<std::string>& rows) {
    char key[8];
    std::snprintf(key, sizeof key, "0x%04X", ZvMediaLibrary::kDefaultFBlockKey);
    CZvChildProcess call(ZV_MOSTCALL_BINARY,
                         {"--raw", "--timeout", "30000", key, "0x094", "Get", "0", "0"});
    int status = -1;
    if (!call.waitForExit(status) || status != 0) {
      ADD_FAILURE() << call.output();
      return false;
    }
    std::string expected;
    for (const std::string& r : rows) expected += (expected.empty() ? "" : " ") + r;
    const std::string output = call.output();
    const bool found = output.find("Data: 00 00 " + expected + "\n") != std::string::npos;
    if (!found) ADD_FAILURE() << "expected rows " << expected << " in:\n" << output;
    return found;
  }

  std::string mDir;
  std::unique_ptr<CMediaTrackDatabase> db;
  CZvChildProcess server;
  CZvChildProcess library;
};

TEST_F(MediaLibraryCrossProcessTest, TwoControllersHoldWindowsAndAKilledOneLosesOnlyItsOwn) {
  WindowClient remote(mDir, "remote_controller");
  WindowClient local(mDir, "local_controller");
  ASSERT_TRUE(remote.process.waitForText("connected")) << remote.process.output();
  ASSERT_TRUE(local.process.waitForText("connected")) << local.process.output();

  // The local controller holds a window from position 300 on.
  ASSERT_TRUE(local.send("create " + hex(db->tagAtPosition(300), 4) + " 10"));
  ASSERT_TRUE(local.process.waitForText("created " + hex(kFirstWindow, 3)))
      << local.process.output();
  EXPECT_TRUE(local.process.waitForText(statusLine(kFirstWindow, 300))) << local.process.output();

  // The remote controller's window: created, moved, searched, destroyed.
  ASSERT_TRUE(remote.send("create 0 10"));
  ASSERT_TRUE(remote.process.waitForText("created " + hex(kSecondWindow, 3)))
      << remote.process.output();
  EXPECT_TRUE(remote.process.waitForText(statusLine(kSecondWindow, 0))) << remote.process.output();
  ASSERT_TRUE(remote.send("move 3 5 0"));
  EXPECT_TRUE(remote.process.waitForText("result 0x092")) << remote.process.output();
  EXPECT_TRUE(remote.process.waitForText(statusLine(kSecondWindow, 5))) << remote.process.output();
  std::vector<SMediaTrack> at800;
  ASSERT_TRUE(db->readRange(800, 1, at800));
  const std::string prefix = at800[0].title;
  const int64_t found = db->searchPrefix(EMediaColumn::kTitle, prefix, 5, kRows);
  ASSERT_GE(found, 0);
  ASSERT_TRUE(remote.send("search 2 " + prefix));
  EXPECT_TRUE(remote.process.waitForText("result 0x093")) << remote.process.output();
  EXPECT_TRUE(remote.process.waitForText(statusLine(kSecondWindow, static_cast<uint32_t>(found))))
      << remote.process.output();
  // The long array information lists both windows: mother, window, owner.
  EXPECT_TRUE(longArrayInfoHas({row(kFirstWindow, kLibraryNode), row(kSecondWindow, kRemoteNode)}));
  ASSERT_TRUE(remote.send("destroy"));
  EXPECT_TRUE(remote.process.waitForText("result 0x091")) << remote.process.output();
  EXPECT_TRUE(longArrayInfoHas({row(kFirstWindow, kLibraryNode)}));
  // The destroyed window's function ID is the next one handed out.
  ASSERT_TRUE(remote.send("create 0 10"));
  ASSERT_TRUE(remote.process.waitForText("created " + hex(kSecondWindow, 3), 2))
      << remote.process.output();

  // The remote device leaves the ring with its controller: its window goes,
  // the local one stays and still answers.
  remote.process.kill(SIGKILL);
  ASSERT_TRUE(library.waitForText("windows after clean-up: " + hex(kFirstWindow, 3) + "\n"))
      << library.output();
  ASSERT_TRUE(local.send("get"));
  EXPECT_TRUE(local.process.waitForText(statusLine(kFirstWindow, 300), 2))
      << local.process.output();
  ASSERT_TRUE(local.send("create 0 10"));
  EXPECT_TRUE(local.process.waitForText("created " + hex(kSecondWindow, 3)))
      << local.process.output();

  // The local controller ends too: its windows go as well.
  local.process.kill(SIGKILL);
  EXPECT_TRUE(library.waitForText("windows after clean-up: none")) << library.output();
  EXPECT_EQ(library.output().find("bad command"), std::string::npos);
}

// The team's window controller walks a window over the library: with
// short records (tag and title) the library is what it expects.
TEST_F(MediaLibraryCrossProcessTest, TheMediaControllerWalksAWindowOverShortRecords) {
  library.stop();
  library.start(ZV_MEDIA_LIBRARY_BINARY, {"--database", mDir + "/tracks.db", "--rows",
                                          std::to_string(kRows), "--short-records"});
  ASSERT_TRUE(library.waitForText("waiting for the MOST server")) << library.output();
  std::vector<SMediaTrack> tracks;
  ASSERT_TRUE(db->readRange(0, 1, tracks));
  ASSERT_TRUE(db->readRange(800, 1, tracks));
  const std::string search = tracks[1].title;
  const int64_t found = db->searchPrefix(EMediaColumn::kTitle, search, 5, kRows);
  ASSERT_GE(found, 0);
  CZvChildProcess controller(
      ZV_MEDIA_CONTROLLER_BINARY,
      {"--fblock", hex(ZvMediaLibrary::kDefaultFBlockKey >> 8, 2), "--mother",
       hex(ZvMediaLibrary::kTracksFktID, 3), "--search", search});
  int status = -1;
  ASSERT_TRUE(controller.waitForExit(status)) << controller.output();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << controller.output();
  char first[96];
  std::snprintf(first, sizeof first, "tag 0x%04X: %s", tracks[0].tag, tracks[0].title.c_str());
  const std::string expected[] = {
      "window " + hex(kFirstWindow, 3) + " created",
      "window Status: array size " + std::to_string(kRows) + ", window start 0, 10 records",
      first,
      "window moved",
      "window start 5",
      "search found a match",
      "window start " + std::to_string(found),
      "window destroyed"};
  for (const std::string& text : expected) {
    EXPECT_NE(controller.output().find(text), std::string::npos) << text << "\n"
                                                                 << controller.output();
  }
}

}  // namespace
