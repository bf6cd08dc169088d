#include "fbkit/client/dsysmost_response.h"

#include "fbkit/client/internal/dsysmost_field_codecs.h"

using namespace DSYSMOSTServer;

namespace {

// The value of each response, information and attribute, in wire order,
// listed once for every encoding and for comparison. With two holders (a
// comparison) the walker gets each field of both. False for an ID without
// a value.
template <typename Walker, typename... Response>
bool walkFields(uint32_t id, Walker& v, Response&... r) {
  switch (id) {
    case responseMOSTClientId:  // one 8-byte block in the event stream: two pad bytes
      return v(r.mostClient.clientID...) && v(r.mostClient.deviceID...) && v.pad(2);
    case informationProcessMessageId:
      return v(r.processMessage.msg...);
    case informationChangeInstIDId:  // one 4-byte block in the event stream: one pad byte
      return v(r.changeInstID.fblockKey...) && v(r.changeInstID.newInstID...) && v.pad(1);
    case informationConnectId:
      return v(r.connect.validDevices...);
    case informationDisconnectId:
      return v(r.disconnect.invalidDevices...);
    case informationActivateId:
    case informationDeactivateId:
      return v(r.devices.devices...);
    case informationCleanUpId:
      return v(r.cleanUp.request...) && v(r.cleanUp.devCtrl...) && v(r.cleanUp.deviceID...);
    case responseMOSTSubnetId:
      return v(r.subnet.subnetClientID...);
    case informationRegistryId:
      return v(r.registry.regEntries...);
    case MOSTCommunicationStateId:
      return v(r.communicationState...);
    case RegistryId:
      return v(r.registryValue...);
    case DeviceIDId:
      return v(r.deviceID...);
    case CommunicationCtrlId:
      return v(r.communicationCtrl...);
    case ExtDeviceIDId:
      return v(r.extDeviceID...);
    case ZvServices::kVersionId:
      return v(r.implVersion...);
    default:
      return false;
  }
}

}  // namespace

bool CDSYSMOSTServerResponse::carriesValue(uint32_t id) {
  return isResponseId(id) || isAttributeId(id) || id == ZvServices::kVersionId;
}

void CDSYSMOSTServerResponse::writeProcessMessageQRV(CZvQRVOStream& s,
                                                     const DSYSMOSTTypes::MessageType& msg) {
  ZvDSYSMOSTWire::write(s, msg);
}

void CDSYSMOSTServerResponse::writeQRV(CZvQRVOStream& s) const {
  ZvDSYSMOSTFields::WireWriter writer{s};
  walkFields(mId, writer, *this);
}

bool CDSYSMOSTServerResponse::readQRV(uint32_t id, CZvQRVIStream& s) {
  mId = id;
  ZvDSYSMOSTFields::WireReader reader{s};
  return walkFields(id, reader, *this) && s.ok() && s.atEnd();
}

void CDSYSMOSTServerResponse::writeToStream(IZvOStream& s) const {
  ZvDSYSMOSTFields::StreamWriter writer{s};
  walkFields(mId, writer, *this);
}

bool CDSYSMOSTServerResponse::readFromStream(uint32_t id, IZvIStream& s) {
  mId = id;
  ZvDSYSMOSTFields::StreamReader reader{s};
  return walkFields(id, reader, *this);
}

bool CDSYSMOSTServerResponse::operator==(const CDSYSMOSTServerResponse& o) const {
  if (mId != o.mId) return false;
  ZvDSYSMOSTFields::Equal equal;
  return !carriesValue(mId) || walkFields(mId, equal, *this, o);
}
