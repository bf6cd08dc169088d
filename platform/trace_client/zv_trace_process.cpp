/*
 * Reads the trace client's settings from the environment: persistence() picks the settings store
 * once per process, socketPath() expands the socket path, and a static object starts the trace
 * server at load time when a path is given, registering stop for exit.
 */
#include "platform/trace_client/zv_trace_process.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/trace_client/zv_trace_server.h"

namespace ZvTraceProcess {

IZvTracePersistence& persistence() {
  // The lambda runs once, on the first call; the file store is allocated and never deleted.
  static IZvTracePersistence* instance = [] {
    const char* directory = std::getenv(PERSISTENCE_VARIABLE);
    if (directory == nullptr || directory[0] == '\0') {
      return static_cast<IZvTracePersistence*>(&CZvNullTracePersistence::sInstance);
    }
    return static_cast<IZvTracePersistence*>(
        new CZvFileTracePersistence(directory));  // lives until exit
  }();
  return *instance;
}

CZvString socketPath() {
  const char* value = std::getenv(SOCKET_VARIABLE);
  if (value == nullptr) return CZvString();
  CZvString path;
  for (const char* p = value; *p != '\0'; ++p) {
    // "%p" becomes the process id, so "/tmp/t-%p" for pid 42 gives "/tmp/t-42"; the extra ++p
    // skips the 'p'. A '%' before anything else is copied as is.
    if (p[0] == '%' && p[1] == 'p') {
      path.appendFormat("%d", static_cast<int>(::getpid()));
      ++p;
    } else {
      path.append(*p);
    }
  }
  return path;
}

}  // namespace ZvTraceProcess

namespace {
// Serves the commands from load time when the environment asks for it.
struct ServeFromEnvironment {
  ServeFromEnvironment() {
    const CZvString path = ZvTraceProcess::socketPath();
    // stop is registered only when start succeeded.
    if (!path.isEmpty() && ZvTraceServer::start(path.c_str())) std::atexit(&ZvTraceServer::stop);
  }
} gServeFromEnvironment;
}  // namespace
