// media_controller as a user runs it: against a media library FBlock in
// another process, through the simulated MOST server, it walks a window
// over the library and exits 0; wrong arguments end it at once with
// status 2 and a message naming the argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "tools/tests/child_process.h"

namespace {

// The status main returns for wrong arguments.
constexpr int kUsageStatus = 2;

// A namespace of the middleware and a server configuration of the test's own.
class ScopedDeskNetwork {
 public:
  // The namespace includes the test's process ID so parallel test runs do not share a network; it
  // is set before any child below is started.
  explicit ScopedDeskNetwork(const std::string& config) {
    const std::string ns = "media-ctrl-" + std::to_string(getpid());
    setenv("ZV_QRVI_NAMESPACE", ns.c_str(), 1);
    char path[] = "/tmp/zv_media_ctrl_XXXXXX";
    // mkstemp replaces the X characters in path, so mPath holds the real file name; ok() stays
    // false if creation fails or the write is short.
    const int fd = mkstemp(path);
    if (fd >= 0) {
      mWritten = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
      close(fd);
      mPath = path;
    }
  }
  ~ScopedDeskNetwork() {
    if (!mPath.empty()) unlink(mPath.c_str());
  }
  bool ok() const { return mWritten; }
  const std::string& configPath() const { return mPath; }

 private:
  std::string mPath;
  bool mWritten = false;
};

// Returns -1 when the wait fails or the child did not exit normally, for example when it was
// killed by a signal, so the status check fails.
int exitStatusOf(CZvChildProcess& process) {
  int status = -1;
  EXPECT_TRUE(process.waitForExit(status)) << process.output();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MediaControllerTest, WalksAWindowOverTheLibraryAndExits) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  // Each expected string is only searched for in the output, so their order is not checked. With
  // tags 1 to 30 stored in order, Track 12 sits at position 11, which is where the search moves
  // the window.
  const Case cases[] = {
      {"instance from the registry, a title that is there",
       {"--search", "Track 12"},
       {"window 0xA00 created", "window Status: array size 31, window start 0, 10 records",
        "tag 0x0001: Track 1", "window moved", "window start 5", "search found a match",
        "window start 11", "tag 0x000C: Track 12", "window destroyed"}},
      {"a given instance, a title that is not there",
       {"--fblock", "0x22", "--instance", "1", "--mother", "0x400", "--search", "Overture"},
       {"window 0xA00 created", "window moved", "search found no match", "window destroyed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDeskNetwork network("node-id 0x0100\nclient-node media_controller 0x0300\n");
    ASSERT_TRUE(network.ok());
    CZvChildProcess server(ZV_MOSTSIM_BINARY, {"--config", network.configPath()});
    CZvChildProcess library(ZV_MEDIA_LIBRARY_STUB_BINARY, {});
    CZvChildProcess controller(ZV_MEDIA_CONTROLLER_BINARY, c.args);
    // The output is checked only after the controller has exited, so all of its lines are present.
    EXPECT_EQ(exitStatusOf(controller), 0) << controller.output();
    for (const std::string& text : c.expected) {
      EXPECT_NE(controller.output().find(text), std::string::npos) << text << "\n"
                                                                   << controller.output();
    }
  }
}

TEST(MediaControllerTest, WrongArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // 0xFF is rejected because the highest accepted ID is 0xFE, and 0x1000 is one past the highest
  // function ID.
  const Case cases[] = {
      {{"--fblock", "0x1FF"}, "--fblock '0x1FF' is not an ID"},
      {{"--fblock", "0xFF"}, "--fblock '0xFF' is not an ID"},
      {{"--instance", "x"}, "--instance 'x' is not an ID"},
      {{"--mother", "0x1000"}, "--mother '0x1000' is not a function ID"},
      {{"--search", ""}, "--search needs 1 to 100 characters"},
      {{"--search", std::string(101, 'a')}, "--search needs 1 to 100 characters"},
      {{"--mother"}, "--mother needs a value"},
      {{"--window", "3"}, "unknown argument '--window'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CZvChildProcess controller(ZV_MEDIA_CONTROLLER_BINARY, c.args);
    EXPECT_EQ(exitStatusOf(controller), kUsageStatus);
    EXPECT_NE(controller.output().find(c.message), std::string::npos) << controller.output();
  }
}

}  // namespace
