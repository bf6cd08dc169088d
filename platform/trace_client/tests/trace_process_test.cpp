// What the trace client takes from the process's environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/trace_client/zv_trace_process.h"

namespace {

// Each %p becomes the process id, even when repeated. A % not followed by p stays as it is, and an
// empty value yields an empty path.
TEST(TraceProcess, SocketPathNamesTheProcess) {
  const std::string pid = std::to_string(getpid());
  const struct {
    const char* value;
    std::string path;
  } kCases[] = {
      {"/tmp/trace.sock", "/tmp/trace.sock"},
      {"/tmp/trace-%p.sock", "/tmp/trace-" + pid + ".sock"},
      {"%p%p", pid + pid},
      {"/tmp/100%", "/tmp/100%"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    // Overwrite is on, so each case replaces the previous case's value.
    setenv(ZvTraceProcess::SOCKET_VARIABLE, c.value, 1);
    EXPECT_EQ(c.path, ZvTraceProcess::socketPath().toStdString()) << c.value;
  }
  unsetenv(ZvTraceProcess::SOCKET_VARIABLE);
  // With the variable unset, the path is empty.
  EXPECT_TRUE(ZvTraceProcess::socketPath().isEmpty());
}

TEST(TraceProcess, WithoutADirectoryNothingIsKept) {
  // The test runs without ZV_TRACE_PERSISTENCE_DIR.
  ASSERT_EQ(nullptr, std::getenv(ZvTraceProcess::PERSISTENCE_VARIABLE));
  // Without the directory variable, persistence() hands out the shared null instance.
  EXPECT_EQ(&CZvNullTracePersistence::sInstance, &ZvTraceProcess::persistence());
}

}  // namespace
