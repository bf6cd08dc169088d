// The value of one DSYSMOSTServer attribute as a response that carries it
// alone. Stub and proxy each keep the five values and answer a new listener
// from them; only the attribute's own value is copied, so the registry,
// which grows with the network, is copied for the registry alone.
// Internal to the library.
#ifndef FBKIT_CLIENT_INTERNAL_DSYSMOST_ATTRIBUTE_VALUE_H
#define FBKIT_CLIENT_INTERNAL_DSYSMOST_ATTRIBUTE_VALUE_H

#include <cstdint>

#include "fbkit/client/dsysmost_response.h"

namespace ZvDSYSMOSTAttributes {

inline CDSYSMOSTServerResponse valueOf(uint32_t id,
                                       DSYSMOSTTypes::eMOSTCommunicationState communicationState,
                                       const DSYSMOSTTypes::Registry& registry, uint16_t deviceID,
                                       DSYSMOSTServer::CommCtrlMode communicationCtrl,
                                       uint16_t extDeviceID) {
  CDSYSMOSTServerResponse r(id);
  switch (id) {
    case DSYSMOSTServer::MOSTCommunicationStateId:
      r.communicationState = communicationState;
      break;
    case DSYSMOSTServer::RegistryId:
      r.registryValue = registry;
      break;
    case DSYSMOSTServer::DeviceIDId:
      r.deviceID = deviceID;
      break;
    case DSYSMOSTServer::CommunicationCtrlId:
      r.communicationCtrl = communicationCtrl;
      break;
    case DSYSMOSTServer::ExtDeviceIDId:
      r.extDeviceID = extDeviceID;
      break;
    default:
      break;
  }
  return r;
}

}  // namespace ZvDSYSMOSTAttributes

#endif  // FBKIT_CLIENT_INTERNAL_DSYSMOST_ATTRIBUTE_VALUE_H
