/*
 * Maps each request ID to a parameter shape, and walkFields visits that shape's fields in wire
 * order. The same walk drives the wire and event-stream encodings, their decoding, and equality;
 * the walker type decides what each visit does. Both readers set the ID before walking, so a
 * failed read still leaves the new ID.
 */
#include "fbkit/client/dsysmost_request.h"

#include "fbkit/client/internal/dsysmost_field_codecs.h"

using namespace DSYSMOSTServer;

namespace {

// The parameter shapes of the 18 requests.
enum Shape {
  NONE,
  KEYS,
  MESSAGE,
  CHANGE_INST,
  CLIENT,
  SUBNET,
  COMM_CTRL,
  EXT_DEVICES,
  MESSAGES,
  NAME,
  INVALID
};

// Several IDs share a shape. The registration and unregistration IDs under NONE carry no
// parameters. Any unlisted ID is INVALID, which makes every walk fail.
Shape shapeOf(uint32_t id) {
  switch (id) {
    case requestRegisterDevicesId:
    case requestRegisterDevCtrlsId:
    case requestUnregisterDevicesId:
    case requestUnregisterDevCtrlsId:
    case requestSetRegistryFilterId:
      return KEYS;
    case requestProcessMessageId:
      return MESSAGE;
    case registerMOSTClientId:
    case unregisterMOSTClientId:
    case unregisterMOSTSubnetId:
    case unregisterMOSTClientExtId:
      return NONE;
    case requestChangeInstIDId:
      return CHANGE_INST;
    case requestCleanUpId:
    case requestEnableNotificationProxyId:
      return CLIENT;
    case registerMOSTSubnetId:
      return SUBNET;
    case requestSetCommunicationCtrlId:
      return COMM_CTRL;
    case requestRegisterExtDevicesId:
      return EXT_DEVICES;
    case requestProcessMessageVectorId:
      return MESSAGES;
    case registerMOSTClientExtId:
      return NAME;
    default:
      return INVALID;
  }
}

// The parameters of each request, in wire order, listed once for every
// encoding and for comparison. With two holders (a comparison) the walker
// gets each field of both.
template <typename Walker, typename... Request>
bool walkFields(uint32_t id, Walker& v, Request&... r) {
  // With one holder, r.keys.clientID... expands to one argument; with two, to both. Because of &&,
  // the first failing field stops the walk.
  switch (shapeOf(id)) {
    case KEYS:
      return v(r.keys.clientID...) && v(r.keys.fblockKeys...);
    case MESSAGE:
      return v(r.processMessage.clientID...) && v(r.processMessage.msg...);
    case CHANGE_INST:  // one 8-byte block in the event stream: one pad byte
      return v(r.changeInstID.clientID...) && v(r.changeInstID.fblockKey...) &&
             v(r.changeInstID.newInstID...) && v.pad(1);
    case CLIENT:
      return v(r.client.clientID...);
    case SUBNET:
      return v(r.subnet.subnetID...);
    case COMM_CTRL:
      return v(r.communicationCtrl.mode...);
    case EXT_DEVICES:
      return v(r.extDevices.clientID...) && v(r.extDevices.devices...);
    case MESSAGES:
      return v(r.messageVector.clientID...) && v(r.messageVector.msgs...);
    case NAME:
      return v(r.clientExt.name...);
    case NONE:
      return true;
    case INVALID:
      return false;
  }
  // Reached only for a value outside the enum.
  return false;
}

}  // namespace

void CDSYSMOSTServerRequest::writeQRV(CZvQRVOStream& s) const {
  ZvDSYSMOSTFields::WireWriter writer{s};
  // The walk's result is ignored, so an INVALID ID writes nothing.
  walkFields(mId, writer, *this);
}

bool CDSYSMOSTServerRequest::readQRV(uint32_t id, CZvQRVIStream& s) {
  mId = id;
  ZvDSYSMOSTFields::WireReader reader{s};
  // The walk alone does not check for leftover bytes, so s.atEnd() is what rejects them.
  return walkFields(id, reader, *this) && s.ok() && s.atEnd();
}

void CDSYSMOSTServerRequest::writeToStream(IZvOStream& s) const {
  ZvDSYSMOSTFields::StreamWriter writer{s};
  walkFields(mId, writer, *this);
}

bool CDSYSMOSTServerRequest::readFromStream(uint32_t id, IZvIStream& s) {
  mId = id;
  ZvDSYSMOSTFields::StreamReader reader{s};
  // Unlike readQRV, this does not check the stream state or its end.
  return walkFields(id, reader, *this);
}

bool CDSYSMOSTServerRequest::operator==(const CDSYSMOSTServerRequest& o) const {
  if (mId != o.mId) return false;
  ZvDSYSMOSTFields::Equal equal;
  // The walk returns false for INVALID, so two requests with the same INVALID ID count as equal
  // only through this check.
  return shapeOf(mId) == INVALID || walkFields(mId, equal, *this, o);
}
