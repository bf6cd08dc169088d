/*
 * Maps DSYSMOSTServer update IDs to a dense index and to their catalogue names. Three name tables
 * follow the request, response and attribute ranges of UpdateIdEnum in the same order.
 */
#include "fbkit/client/dsysmost_server_types.h"

namespace DSYSMOSTServer {

namespace {

// Indexed directly by request ID, so the entries must stay in enum order and their number must
// equal kRequestCount.
const char* const kRequestNames[kRequestCount] = {
    "requestRegisterDevices",      "requestRegisterDevCtrls",
    "requestProcessMessage",       "registerMOSTClient",
    "requestUnregisterDevices",    "requestUnregisterDevCtrls",
    "requestChangeInstID",         "requestCleanUp",
    "unregisterMOSTClient",        "registerMOSTSubnet",
    "unregisterMOSTSubnet",        "requestSetRegistryFilter",
    "requestSetCommunicationCtrl", "requestRegisterExtDevices",
    "requestProcessMessageVector", "registerMOSTClientExt",
    "unregisterMOSTClientExt",     "requestEnableNotificationProxy",
};

// Indexed by the ID minus kFirstResponseId, in enum order.
const char* const kResponseNames[kResponseCount] = {
    "responseMOSTClient",    "informationProcessMessage", "informationChangeInstID",
    "informationConnect",    "informationDisconnect",     "informationActivate",
    "informationDeactivate", "informationCleanUp",        "responseMOSTSubnet",
    "informationRegistry",
};

const char* const kAttributeNames[kAttributeCount] = {
    "MOSTCommunicationState", "Registry", "DeviceID", "CommunicationCtrl", "ExtDeviceID",
};

}  // namespace

int32_t updateIdIndex(uint32_t id) {
  if (isRequestId(id)) return static_cast<int32_t>(id);
  // Responses follow the 18 requests: informationConnectId (0x80000003) gives 18 + 3 = 21.
  if (isResponseId(id)) return static_cast<int32_t>(kRequestCount + (id - kFirstResponseId));
  if (isAttributeId(id)) {
    // Attributes follow both ranges: ExtDeviceIDId (0xC0000004) gives 18 + 10 + 4 = 32, the
    // highest index.
    return static_cast<int32_t>(kRequestCount + kResponseCount + (id - kFirstAttributeId));
  }
  // Any ID outside the three ranges, including the gap between them such as 18, yields -1.
  return -1;
}

const char* updateIdName(uint32_t id) {
  if (isRequestId(id)) return kRequestNames[id];
  if (isResponseId(id)) return kResponseNames[id - kFirstResponseId];
  if (isAttributeId(id)) return kAttributeNames[id - kFirstAttributeId];
  // Lets callers trace the name of any frame's ID without checking its range first.
  return "unknown";
}

}  // namespace DSYSMOSTServer
