// What a process's trace client takes from its environment, so that any
// program linking it can be reached and keep settings without code of its
// own:
//   ZV_TRACE_SOCKET=path           serve the trace commands on this local
//                                  socket from start-up ("%p" in the path
//                                  becomes the process id)
//   ZV_TRACE_PERSISTENCE_DIR=dir   keep trace settings as files in dir
#ifndef PLATFORM_TRACE_CLIENT_ZV_TRACE_PROCESS_H
#define PLATFORM_TRACE_CLIENT_ZV_TRACE_PROCESS_H

#include "platform/basalt/zv_string.h"
#include "platform/trace_client/zv_trace_persistence.h"

namespace ZvTraceProcess {
constexpr const char* SOCKET_VARIABLE = "ZV_TRACE_SOCKET";
constexpr const char* PERSISTENCE_VARIABLE = "ZV_TRACE_PERSISTENCE_DIR";

// The persistence of this process: files in ZV_TRACE_PERSISTENCE_DIR, or
// the null persistence when the variable is not set. Lives until exit.
IZvTracePersistence& persistence();
// The socket path of ZV_TRACE_SOCKET with "%p" replaced; "" when unset.
CZvString socketPath();
}  // namespace ZvTraceProcess

#endif  // PLATFORM_TRACE_CLIENT_ZV_TRACE_PROCESS_H
