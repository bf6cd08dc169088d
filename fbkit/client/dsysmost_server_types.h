// The identifiers and parameter records of the DSYSMOSTServer interface.
#ifndef FBKIT_CLIENT_DSYSMOST_SERVER_TYPES_H
#define FBKIT_CLIENT_DSYSMOST_SERVER_TYPES_H

#include <cstdint>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/fbkit_api.h"

namespace DSYSMOSTServer {

// Requests count from 0, responses and informations from 0x80000000,
// attributes from 0xC0000000.
enum UpdateIdEnum : uint32_t {
  // Request IDs are dense from 0, so isRequestId needs one comparison and updateIdName can index
  // kRequestNames with the ID itself; they must stay contiguous and match kRequestCount.
  requestRegisterDevicesId = 0,
  requestRegisterDevCtrlsId = 1,
  requestProcessMessageId = 2,
  registerMOSTClientId = 3,
  requestUnregisterDevicesId = 4,
  requestUnregisterDevCtrlsId = 5,
  requestChangeInstIDId = 6,
  requestCleanUpId = 7,
  unregisterMOSTClientId = 8,
  registerMOSTSubnetId = 9,
  unregisterMOSTSubnetId = 10,
  requestSetRegistryFilterId = 11,
  requestSetCommunicationCtrlId = 12,
  requestRegisterExtDevicesId = 13,
  requestProcessMessageVectorId = 14,
  registerMOSTClientExtId = 15,
  unregisterMOSTClientExtId = 16,
  requestEnableNotificationProxyId = 17,

  // Responses and informations share one dense range from kFirstResponseId; the offset from it
  // indexes kResponseNames and places them after the requests in updateIdIndex.
  responseMOSTClientId = 0x80000000,
  informationProcessMessageId = 0x80000001,
  informationChangeInstIDId = 0x80000002,
  informationConnectId = 0x80000003,
  informationDisconnectId = 0x80000004,
  informationActivateId = 0x80000005,
  informationDeactivateId = 0x80000006,
  informationCleanUpId = 0x80000007,
  responseMOSTSubnetId = 0x80000008,
  informationRegistryId = 0x80000009,

  // Attribute IDs; the offset from kFirstAttributeId indexes kAttributeNames and the stub's
  // per-attribute state array.
  MOSTCommunicationStateId = 0xC0000000,
  RegistryId = 0xC0000001,
  DeviceIDId = 0xC0000002,
  CommunicationCtrlId = 0xC0000003,
  ExtDeviceIDId = 0xC0000004,
};

// Each count must equal the number of enumerators in its range; the range checks, the name tables
// and updateIdIndex all rely on it.
constexpr uint32_t kRequestCount = 18;
constexpr uint32_t kResponseCount = 10;
constexpr uint32_t kAttributeCount = 5;
constexpr uint32_t kFirstResponseId = 0x80000000;
constexpr uint32_t kFirstAttributeId = 0xC0000000;

// The ID is unsigned, so only the upper bound is needed for requests.
inline bool isRequestId(uint32_t id) { return id < kRequestCount; }
inline bool isResponseId(uint32_t id) {
  // Half-open range: 0x80000000 + 10 does not overflow, so exactly the ten response IDs pass.
  return id >= kFirstResponseId && id < kFirstResponseId + kResponseCount;
}
inline bool isAttributeId(uint32_t id) {
  return id >= kFirstAttributeId && id < kFirstAttributeId + kAttributeCount;
}
// Position of an update ID in 0..32 (requests, responses, attributes), or -1.
ZV_FBKIT_API int32_t updateIdIndex(uint32_t id);
// The name of an update ID as in the catalogue ("requestProcessMessage"), or
// "unknown".
ZV_FBKIT_API const char* updateIdName(uint32_t id);

// Carried by requestSetCommunicationCtrl and held as the CommunicationCtrl attribute; the stub
// starts with COMM_CTRL_COMMUNICATE.
enum CommCtrlMode : int32_t {
  COMM_CTRL_COMMUNICATE = 0,
  COMM_CTRL_STOP = 1,
};

enum CleanUpRequest : int32_t {
  CLEANUP_INTERNAL = 0,  // every value but 1: one internal device controller
  CLEANUP_EXTERNAL = 1,
};

// One entry of informationConnect; two entries are equal only when both the device ID and the
// FBlock key match.
struct ZV_FBKIT_API DeviceInfo {
  uint16_t deviceID = 0;
  uint16_t fblockKey = 0;

  bool operator==(const DeviceInfo& o) const {
    return deviceID == o.deviceID && fblockKey == o.fblockKey;
  }
  bool operator!=(const DeviceInfo& o) const { return !(*this == o); }
};

using DeviceInfoVector = std::vector<DeviceInfo>;

// Parameter records of the requests. Requests of the same shape share one.
struct ZV_FBKIT_API sUnionRequestKeys {  // 0, 1, 4, 5, 11
  // Shared by the five requests that carry a client and a list of FBlock keys; the stub reads it
  // as the request's keys member for each of them.
  uint32_t clientID = 0;
  DSYSMOSTTypes::FBlockKeyVector fblockKeys;
  bool operator==(const sUnionRequestKeys& o) const {
    return clientID == o.clientID && fblockKeys == o.fblockKeys;
  }
};
using sUnionRequestRegisterDevices = sUnionRequestKeys;
using sUnionRequestRegisterDevCtrls = sUnionRequestKeys;
using sUnionRequestUnregisterDevices = sUnionRequestKeys;
using sUnionRequestUnregisterDevCtrls = sUnionRequestKeys;
using sUnionRequestSetRegistryFilter = sUnionRequestKeys;

// Request 2; the stub passes clientID and msg unchanged to requestProcessMessage.
struct ZV_FBKIT_API sUnionRequestProcessMessage {
  uint32_t clientID = 0;
  DSYSMOSTTypes::MessageType msg;
  bool operator==(const sUnionRequestProcessMessage& o) const {
    return clientID == o.clientID && msg == o.msg;
  }
};

// Request 6: the FBlock key whose instance changes and its new instance ID.
struct ZV_FBKIT_API sUnionRequestChangeInstID {
  uint32_t clientID = 0;
  uint16_t fblockKey = 0;
  uint8_t newInstID = 0;
  bool operator==(const sUnionRequestChangeInstID& o) const {
    return clientID == o.clientID && fblockKey == o.fblockKey && newInstID == o.newInstID;
  }
};

struct ZV_FBKIT_API sUnionRequestClient {  // 7, 17
  uint32_t clientID = 0;
  bool operator==(const sUnionRequestClient& o) const { return clientID == o.clientID; }
};
using sUnionRequestCleanUp = sUnionRequestClient;
using sUnionRequestEnableNotificationProxy = sUnionRequestClient;

// Request 9. The stub gets no parameter from registerMOSTClient (3) and handles the
// unregistrations (8, 10, 16) through closeRegistration, which supplies their session instead of a
// record.
struct ZV_FBKIT_API sUnionRegisterMOSTSubnet {
  uint16_t subnetID = 0;
  bool operator==(const sUnionRegisterMOSTSubnet& o) const { return subnetID == o.subnetID; }
};

// Request 12; its mode reaches requestSetCommunicationCtrl without a client ID.
struct ZV_FBKIT_API sUnionRequestSetCommunicationCtrl {
  CommCtrlMode mode = COMM_CTRL_COMMUNICATE;
  bool operator==(const sUnionRequestSetCommunicationCtrl& o) const { return mode == o.mode; }
};

// Request 13: external devices listed as FBlock key strings rather than plain keys.
struct ZV_FBKIT_API sUnionRequestRegisterExtDevices {
  uint32_t clientID = 0;
  DSYSMOSTTypes::FBlockKeyStringVector devices;
  bool operator==(const sUnionRequestRegisterExtDevices& o) const {
    return clientID == o.clientID && devices == o.devices;
  }
};

// Request 14: a batch of messages for one client, compared element by element.
struct ZV_FBKIT_API sUnionRequestProcessMessageVector {
  uint32_t clientID = 0;
  DSYSMOSTTypes::MessageVector msgs;
  bool operator==(const sUnionRequestProcessMessageVector& o) const {
    return clientID == o.clientID && msgs == o.msgs;
  }
};

// Request 15, the one registration that carries a name.
struct ZV_FBKIT_API sUnionRegisterMOSTClientExt {
  CZvString name;
  bool operator==(const sUnionRegisterMOSTClientExt& o) const { return name == o.name; }
};

// Parameter records of the responses and informations.
struct ZV_FBKIT_API sUnionResponseMOSTClient {
  uint32_t clientID = 0;
  uint16_t deviceID = 0;
  bool operator==(const sUnionResponseMOSTClient& o) const {
    return clientID == o.clientID && deviceID == o.deviceID;
  }
};

// Information 0x80000001; the stub's informationProcessMessage encodes the message without filling
// this record.
struct ZV_FBKIT_API sUnionInformationProcessMessage {
  DSYSMOSTTypes::MessageType msg;
  bool operator==(const sUnionInformationProcessMessage& o) const { return msg == o.msg; }
};

struct ZV_FBKIT_API sUnionInformationChangeInstID {
  uint16_t fblockKey = 0;
  uint8_t newInstID = 0;
  bool operator==(const sUnionInformationChangeInstID& o) const {
    return fblockKey == o.fblockKey && newInstID == o.newInstID;
  }
};

// Devices that became valid, each with device ID and FBlock key, whereas informationDisconnect
// lists FBlock keys only.
struct ZV_FBKIT_API sUnionInformationConnect {
  DeviceInfoVector validDevices;
  bool operator==(const sUnionInformationConnect& o) const {
    return validDevices == o.validDevices;
  }
};

struct ZV_FBKIT_API sUnionInformationDisconnect {
  DSYSMOSTTypes::FBlockKeyVector invalidDevices;
  bool operator==(const sUnionInformationDisconnect& o) const {
    return invalidDevices == o.invalidDevices;
  }
};

struct ZV_FBKIT_API sUnionInformationDevices {  // 0x80000005, 0x80000006
  DSYSMOSTTypes::FBlockKeyVector devices;
  bool operator==(const sUnionInformationDevices& o) const { return devices == o.devices; }
};
using sUnionInformationActivate = sUnionInformationDevices;
using sUnionInformationDeactivate = sUnionInformationDevices;

// request defaults to CLEANUP_INTERNAL; equality compares all three fields.
struct ZV_FBKIT_API sUnionInformationCleanUp {
  CleanUpRequest request = CLEANUP_INTERNAL;
  uint16_t devCtrl = 0;
  uint16_t deviceID = 0;
  bool operator==(const sUnionInformationCleanUp& o) const {
    return request == o.request && devCtrl == o.devCtrl && deviceID == o.deviceID;
  }
};

// Filled by the stub's responseMOSTSubnet with the ID given to it.
struct ZV_FBKIT_API sUnionResponseMOSTSubnet {
  uint32_t subnetClientID = 0;
  bool operator==(const sUnionResponseMOSTSubnet& o) const {
    return subnetClientID == o.subnetClientID;
  }
};

// Information 0x80000009, sent by informationRegistry; the Registry attribute travels separately
// as an update through setRegistry.
struct ZV_FBKIT_API sUnionInformationRegistry {
  DSYSMOSTTypes::Registry regEntries;
  bool operator==(const sUnionInformationRegistry& o) const { return regEntries == o.regEntries; }
};

}  // namespace DSYSMOSTServer

#endif  // FBKIT_CLIENT_DSYSMOST_SERVER_TYPES_H
