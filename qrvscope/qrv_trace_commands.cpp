/*
 * Registers the trace-client commands for the trace filters as static definitions with their
 * parameters, help texts and return values, and implements them as extern "C" functions. Each
 * command reads its parameters by call handle and parses them with the filter-value readers. It
 * then calls the filter functions and answers through its return value, giving either the first
 * failure or the result.
 */
#include "qrvscope/qrv_trace_commands.h"

#include "platform/trace_client/zv_trace_callback.h"
#include "qrvscope/qrv_trace_flags.h"

using namespace ZvDebug;

namespace {

constexpr char kServiceHelp[] = "rolename.servicename - * means all components/services\r\n";
constexpr char kUpdateIdHelp[] = "updateID - *, ATT, REQ or RES";
constexpr char kModeHelp[] = "\r\nmode - i:input, o:output, p:payload, s:statistics";

// A function-local static builds the help before the definitions below take its c_str during
// static initialisation, and it keeps that pointer valid for the whole run.
const CZvString& addHelp() {
  static const CZvString help = CZvString(kServiceHelp) + kUpdateIdHelp + kModeHelp;
  return help;
}
const CZvString& removeHelp() {
  static const CZvString help = CZvString(kServiceHelp) + kUpdateIdHelp;
  return help;
}

CZvTraceCallbackDef gAddDef(ZvDebug_addQRVFilter, "ZvDebug_addQRVFilter", addHelp().c_str());
// Parameters and the result attach to a definition by being constructed with it.
CZvTraceCallbackParam gAddName(gAddDef, "servicename", ZvTraceType::TEXT);
CZvTraceCallbackParam gAddId(gAddDef, "updateID", ZvTraceType::TEXT);
CZvTraceCallbackParam gAddMode(gAddDef, "mode", ZvTraceType::TEXT);
CZvTraceCallbackRetVal gAddResult(gAddDef, "result", ZvTraceType::TEXT);

CZvTraceCallbackDef gRemoveDef(ZvDebug_removeQRVFilter, "ZvDebug_removeQRVFilter",
                               removeHelp().c_str());
CZvTraceCallbackParam gRemoveName(gRemoveDef, "servicename", ZvTraceType::TEXT);
CZvTraceCallbackParam gRemoveId(gRemoveDef, "updateID", ZvTraceType::TEXT);
CZvTraceCallbackRetVal gRemoveResult(gRemoveDef, "result", ZvTraceType::TEXT);

// Check takes the same two parameters as remove, so it shows the same help.
CZvTraceCallbackDef gCheckDef(ZvDebug_checkQRVFilter, "ZvDebug_checkQRVFilter",
                              removeHelp().c_str());
CZvTraceCallbackParam gCheckName(gCheckDef, "servicename", ZvTraceType::TEXT);
CZvTraceCallbackParam gCheckId(gCheckDef, "updateID", ZvTraceType::TEXT);
CZvTraceCallbackRetVal gCheckResult(gCheckDef, "result", ZvTraceType::TEXT);

// These take no parameters; of them, only dump answers a value.
CZvTraceCallbackDef gRemoveAllDef(ZvDebug_removeAllQRVFilters, "ZvDebug_removeAllQRVFilters",
                                  "Removes all QRV filters");
CZvTraceCallbackDef gDumpDef(ZvDebug_dumpQRVFilters, "ZvDebug_dumpQRVFilters",
                             "Dumps all QRV filters");
CZvTraceCallbackRetVal gDumpResult(gDumpDef, "filters", ZvTraceType::TEXT);
CZvTraceCallbackDef gVersionDef(ZvDebug_printQRVVersion, "ZvDebug_printQRVVersion",
                                "print QRV Version ");
CZvTraceCallbackDef gStoreDef(ZvDebug_storeQRVPersistence, "ZvDebug_storeQRVPersistence",
                              "Store QRV Trace Filters persistent");

// Reads service name and update ID in that order; answers the first
// failure and returns false.
bool readNameAndId(int32_t handle, const CZvTraceCallbackParam& nameParam,
                   const CZvTraceCallbackParam& idParam, const CZvTraceCallbackRetVal& result,
                   CZvString& key, uint32_t& updateId) {
  // A bad name stops before the update ID is read, and add reads its mode only after both have
  // passed.
  if (!parseQRVServiceName(nameParam.getString(handle), key)) {
    result.returnFailure(handle, "Invalid Service Name");
    return false;
  }
  if (!parseQRVUpdateId(idParam.getString(handle), updateId)) {
    result.returnFailure(handle, "Invalid Update Id");
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

bool executeQRVTraceClientCallbacks = false;

int32_t ZvDebug_addQRVFilter(int32_t handle) {
  CZvString key;
  uint32_t updateId = 0;
  uint32_t flags = 0;
  // For example, name "", ID "RES" and mode "is" give key "*.*", QRV_ID_RESPONSES and flags 0x41,
  // answered with "Filter added" or "Filter updated".
  if (!readNameAndId(handle, gAddName, gAddId, gAddResult, key, updateId)) return handle;
  if (!parseQRVMode(gAddMode.getString(handle), flags)) {
    gAddResult.returnFailure(handle, "Invalid Mode");
    return handle;
  }
  gAddResult.returnString(handle, addQRVFilter(key, updateId, flags));
  return handle;
}

int32_t ZvDebug_removeQRVFilter(int32_t handle) {
  CZvString key;
  uint32_t updateId = 0;
  // The parsed key is never empty, so this command removes one entry and never clears the whole
  // set.
  if (readNameAndId(handle, gRemoveName, gRemoveId, gRemoveResult, key, updateId)) {
    gRemoveResult.returnString(handle, removeQRVFilter(key, updateId));
  }
  return handle;
}

int32_t ZvDebug_checkQRVFilter(int32_t handle) {
  CZvString key;
  uint32_t updateId = 0;
  if (readNameAndId(handle, gCheckName, gCheckId, gCheckResult, key, updateId)) {
    const CZvString answer =
        CZvString::formatted("RetVal %02x", getQRVTraceFlags(key.c_str(), updateId));
    gCheckResult.returnString(handle, answer.c_str());
  }
  return handle;
}

int32_t ZvDebug_removeAllQRVFilters(int32_t handle) {
  // The empty key makes removeQRVFilter clear every filter; no answer is given.
  removeQRVFilter(CZvString(), QRV_ID_ALL);
  return handle;
}

int32_t ZvDebug_dumpQRVFilters(int32_t handle) {
  dumpQRVFilters();
  // The caller sees the filters too, not only the trace.
  for (const CZvString& line : listQRVFilters()) gDumpResult.returnString(handle, line.c_str());
  return handle;
}

int32_t ZvDebug_printQRVVersion(int32_t handle) {
  printQRVVersion();
  return handle;
}

int32_t ZvDebug_storeQRVPersistence(int32_t handle) {
  storeQRVFilters();
  return handle;
}

void linkerDoNotRemoveQRVTraceClientCallbacks() {
  // False unless set elsewhere, so by default the calls below are linked but not run; when they do
  // run, they get handle 0.
  if (!executeQRVTraceClientCallbacks) return;
  ZvDebug_addQRVFilter(0);
  ZvDebug_removeQRVFilter(0);
  ZvDebug_checkQRVFilter(0);
  ZvDebug_removeAllQRVFilters(0);
  ZvDebug_dumpQRVFilters(0);
  ZvDebug_printQRVVersion(0);
}

}  // extern "C"
