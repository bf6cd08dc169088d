// The trace-client commands that edit, check, dump and store the trace
// filters. Each takes the call handle and returns it; parameters are read
// and answers given through the trace client.
#ifndef QRVSCOPE_QRV_TRACE_COMMANDS_H
#define QRVSCOPE_QRV_TRACE_COMMANDS_H

#include <cstdint>

extern "C" {
int32_t ZvDebug_addQRVFilter(int32_t handle);
int32_t ZvDebug_removeQRVFilter(int32_t handle);
int32_t ZvDebug_checkQRVFilter(int32_t handle);
int32_t ZvDebug_removeAllQRVFilters(int32_t handle);
int32_t ZvDebug_dumpQRVFilters(int32_t handle);
int32_t ZvDebug_printQRVVersion(int32_t handle);
int32_t ZvDebug_storeQRVPersistence(int32_t handle);

// When set, linkerDoNotRemoveQRVTraceClientCallbacks calls the commands
// other than store once each; it exists so that the linker keeps them.
extern bool executeQRVTraceClientCallbacks;
void linkerDoNotRemoveQRVTraceClientCallbacks();
}

#endif  // QRVSCOPE_QRV_TRACE_COMMANDS_H
