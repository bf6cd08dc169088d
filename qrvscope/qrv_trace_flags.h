// The trace filters of the process and the answer to the middleware's
// question for every message: which trace output does it get?
//
// Any thread may ask while the trace client's thread edits the filters; one
// lock serialises loading, queries, edits, dumps and storing. A process
// without filters answers from one atomic flag, without the lock.
#ifndef QRVSCOPE_QRV_TRACE_FLAGS_H
#define QRVSCOPE_QRV_TRACE_FLAGS_H

#include <cstdint>
#include <vector>

#include "platform/basalt/zv_string.h"
#include "platform/basalt/zv_trace.h"
#include "platform/trace_client/zv_trace_persistence.h"
#include "qrvscope/qrv_filter_values.h"
#include "qrvscope/qrv_trace_switch.h"

namespace ZvDebug {

// The flags (QRV_FLAG_*) for one message of the service name
// ("rolename.servicename") and update ID. The first call of any filter
// operation loads the filters (stored form, then the qrvtp text file).
uint32_t getQRVTraceFlags(const char* name, uint32_t updateId);

// "Filter added" or "Filter updated". An empty key or "*" is stored as "*.*".
const char* addQRVFilter(const CZvString& key, uint32_t updateId, uint32_t flags);
// "Filter erased" or "Filter not found". An empty key removes every entry
// (and answers "Filter not found").
const char* removeQRVFilter(const CZvString& key, uint32_t updateId);
// Writes the filters to the dumpQRVFilters scope.
void dumpQRVFilters();
// The lines dumpQRVFilters writes, for a caller that shows them itself.
std::vector<CZvString> listQRVFilters();
// "QRV Version 4.0" on the printQRVVersion scope.
void printQRVVersion();
// Installs the persistence; ignored once the filters are loaded.
void setQRVTracePersistence(IZvTracePersistence* persistence);
// Writes the filters through the persistence (the store command).
void storeQRVFilters();

// The name under which the filters are stored: "<process>_ZvDebugQRV".
CZvString getQRVPersistenceName();

// Tests only: forget every filter and return to the unloaded state with the
// null persistence, as in a process that just started.
void resetQRVFiltersForTest();

}  // namespace ZvDebug

// The trace scopes of the filters (component "QRV_trace_ZvDebug").
extern CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_dumpQRVTraceFlags;
extern CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_dumpQRVFilters;
extern CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_printQRVVersion;
extern CZvTraceScopeDef gsTraceServerScopeDef_QRV_trace_ZvDebug_persistence;

#endif  // QRVSCOPE_QRV_TRACE_FLAGS_H
