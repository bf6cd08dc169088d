/*
 * Decodes request frames of connected clients and calls the server's pure virtual handler for
 * each, keeps the registration bookkeeping (busy answers, pending answers, unregistration
 * pairing), and encodes responses, informations and attribute updates for the listeners. A frame
 * passes processRequestFrame, then dispatchRequest, which drops malformed events, then the switch
 * in processEvent. Answers go through prepareAnswer, the reused mAnswerParams block and
 * sendAnswerParams. Attribute setters store a value, mark it valid and broadcast it through
 * notifyAttribute, and onNewListener replays the stored state to each new listener.
 */
#include "fbkit/client/dsysmost_stub.h"

#include <utility>

#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"
#include "fbkit/client/dsysmost_proxy.h"
#include "fbkit/client/internal/dsysmost_attribute_value.h"

using namespace DSYSMOSTServer;
using namespace DSYSMOSTTypes;

namespace {

CZvTraceScopeDef gTrace("framework_comm_most_CDSYSMOSTServerStub", "");

// Offset of an attribute ID into mAttributeStates, e.g. DeviceIDId gives 2; other IDs wrap to
// large values, so the ID must be in the attribute range.
uint32_t attributeIndex(uint32_t id) { return id - kFirstAttributeId; }

}  // namespace

const CZvVersion CDSYSMOSTServerStub::sVersion(4, 5, 0);

CDSYSMOSTServerStub::CDSYSMOSTServerStub(const CZvString& roleName)
    : CZvRegisterStubBase(CDSYSMOSTServerProxy::sInterface, roleName) {}

CDSYSMOSTServerStub::~CDSYSMOSTServerStub() = default;

// Requests, responses and unknown IDs all report DATA_NOT_AVAILABLE.
ZvServices::DataStateType CDSYSMOSTServerStub::getAttributeState(uint32_t id) const {
  return isAttributeId(id) ? mAttributeStates[attributeIndex(id)] : ZvServices::DATA_NOT_AVAILABLE;
}

void CDSYSMOSTServerStub::processRequestFrame(const SZvRequestContext& ctx,
                                              const SZvServiceFrame& frame) {
  CZvQRVIStream params(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
  // Only the 18 request IDs are decoded; anything else is traced and dropped without an answer to
  // the client.
  if (!isRequestId(frame.updateID)) {
    CZvTraceScope(gTrace).sendFormattedError("dropped request with unknown ID 0x%08X",
                                             frame.updateID);
    return;
  }
  if (mKeptRequestInUse) {
    // A request handled while another one is (a nested dispatch): the kept
    // storage holds the outer one's parameters.
    CDSYSMOSTServerRequestEvent event(frame.kind, frame.updateID, ctx.sequence, ctx.registration,
                                      params);
    dispatchRequest(event, frame);
    return;
  }
  // Set before decoding, so a request handled from inside this one takes the branch above instead
  // of overwriting the outer request's kept parameters.
  mKeptRequestInUse = true;
  {
    CDSYSMOSTServerRequestEvent event(frame.kind, frame.updateID, ctx.sequence, ctx.registration,
                                      params, mKeptRequest);
    dispatchRequest(event, frame);
  }
  // Runs after the event's scope has ended, so the kept storage is trimmed only once nothing
  // refers to the decoded parameters.
  mKeptRequest.trimKept();
  mKeptRequestInUse = false;
}

void CDSYSMOSTServerStub::dispatchRequest(const CDSYSMOSTServerRequestEvent& event,
                                          const SZvServiceFrame& frame) {
  // An event whose parameters failed to decode is traced with its name and body size and never
  // reaches the implementation.
  if (!event.isValid()) {
    CZvTraceScope(gTrace).sendFormattedError("dropped malformed request %s (%u bytes)",
                                             updateIdName(frame.updateID),
                                             static_cast<unsigned>(frame.body.size()));
    return;
  }
  processEvent(event);
}

void CDSYSMOSTServerStub::processEvent(const CZvComponentEvent& componentEvent) {
  // castToPtr yields null when the event is not a request event of this interface; that case is
  // asserted on and then ignored.
  auto* event = static_cast<CDSYSMOSTServerRequestEvent*>(
      const_cast<CZvComponentEvent&>(componentEvent)
          .castToPtr(CDSYSMOSTServerRequestEvent::sClassID));
  if (event == nullptr) {
    ZV_CHEAP_ASSERT(event != nullptr);
    return;
  }
  // Only the request kind is handled; other kinds pass silently.
  if (event->getKind() != ZvServices::KIND_REQUEST) return;
  SZvRequestContext ctx;
  // Within processRequestFrame the base's current request supplies the full context, peer
  // included; an event delivered from elsewhere carries only its sequence and registration numbers
  // and leaves the peer at its default.
  if (currentRequest() != nullptr) {
    ctx = *currentRequest();
  } else {
    ctx.sequence = event->getSequenceNumber();
    ctx.registration = event->getRegistrationNumber();
  }
  const CDSYSMOSTServerRequest& r = event->getRequest();
  switch (r.getId()) {
    // The three registrations share the busy check and the pending-answer bookkeeping in
    // handleRegistration.
    case registerMOSTClientId:
    case registerMOSTSubnetId:
    case registerMOSTClientExtId:
      handleRegistration(ctx, r);
      break;
    case unregisterMOSTClientId:
    case unregisterMOSTSubnetId:
    case unregisterMOSTClientExtId: {
      uint32_t unregistrationId = 0;
      uint32_t session = 0;
      // closeRegistration reports the unregistration ID and session the registration was opened
      // with; when it returns false no handler is called.
      if (closeRegistration(ctx, unregistrationId, session)) {
        onRegistrationClosed(unregistrationId, session);
      }
      break;
    }
    // Each request reads the union member of its parameter record; requestCleanUp and
    // requestEnableNotificationProxy both read client.
    case requestRegisterDevicesId:
      requestRegisterDevices(r.keys.clientID, r.keys.fblockKeys);
      break;
    case requestRegisterDevCtrlsId:
      requestRegisterDevCtrls(r.keys.clientID, r.keys.fblockKeys);
      break;
    case requestProcessMessageId:
      requestProcessMessage(r.processMessage.clientID, r.processMessage.msg);
      break;
    case requestUnregisterDevicesId:
      requestUnregisterDevices(r.keys.clientID, r.keys.fblockKeys);
      break;
    case requestUnregisterDevCtrlsId:
      requestUnregisterDevCtrls(r.keys.clientID, r.keys.fblockKeys);
      break;
    case requestChangeInstIDId:
      requestChangeInstID(r.changeInstID.clientID, r.changeInstID.fblockKey,
                          r.changeInstID.newInstID);
      break;
    case requestCleanUpId:
      requestCleanUp(r.client.clientID);
      break;
    case requestSetRegistryFilterId:
      requestSetRegistryFilter(r.keys.clientID, r.keys.fblockKeys);
      break;
    case requestSetCommunicationCtrlId:
      requestSetCommunicationCtrl(r.communicationCtrl.mode);
      break;
    case requestRegisterExtDevicesId:
      requestRegisterExtDevices(r.extDevices.clientID, r.extDevices.devices);
      break;
    case requestProcessMessageVectorId:
      requestProcessMessageVector(r.messageVector.clientID, r.messageVector.msgs);
      break;
    case requestEnableNotificationProxyId:
      requestEnableNotificationProxy(r.client.clientID);
      break;
    // Each of the 18 request IDs has a case, so only an event with some other ID arrives here.
    default:
      break;
  }
}

void CDSYSMOSTServerStub::handleRegistration(const SZvRequestContext& ctx,
                                             const CDSYSMOSTServerRequest& r) {
  // One answer ID per registration kind; while that answer is pending, a second registration of
  // the same kind is refused.
  uint32_t answerId = CDSYSMOSTServerProxy::expectedResponse(r.getId());
  if (isAnswerPending(answerId)) {
    // The answer of an earlier registration is still awaited: tell the caller
    // at once and forget this request.
    CZvTraceScope(gTrace).sendFormattedWarning("%s while busy: answered busy",
                                               updateIdName(r.getId()));
    // The busy answer goes to the requester's peer and registration, with the request's own
    // sequence number and no parameters.
    sendToListener(SZvStubListener{ctx.peer, ctx.registration}, ZvServices::RESULT_REQUEST_BUSY,
                   r.getId(), ctx.sequence, nullptr);
    return;
  }
  // Marked pending before the implementation runs, so an answer sent from within the call below
  // already finds this requester.
  setAnswerPending(answerId, ctx);
  switch (r.getId()) {
    case registerMOSTClientId:
      // Each registration is opened with the unregistration ID that closes it, which
      // onRegistrationClosed later uses to pick the handler.
      openRegistration(ctx, unregisterMOSTClientId);
      registerMOSTClient();
      break;
    case registerMOSTSubnetId:
      openRegistration(ctx, unregisterMOSTSubnetId);
      registerMOSTSubnet(r.subnet.subnetID);
      break;
    // Reached only by registerMOSTClientExtId, the third ID that processEvent routes here.
    default:
      openRegistration(ctx, unregisterMOSTClientExtId);
      registerMOSTClientExt(r.clientExt.name);
      break;
  }
}

void CDSYSMOSTServerStub::onRegistrationClosed(uint32_t unregistrationId, uint32_t session) {
  // Unregistration IDs other than the three are ignored.
  switch (unregistrationId) {
    case unregisterMOSTClientId:
      unregisterMOSTClient(session);
      break;
    case unregisterMOSTSubnetId:
      unregisterMOSTSubnet(session);
      break;
    case unregisterMOSTClientExtId:
      unregisterMOSTClientExt(session);
      break;
    default:
      break;
  }
}

void CDSYSMOSTServerStub::sendValue(const SZvStubListener& listener, uint32_t kind,
                                    const CDSYSMOSTServerResponse* value) {
  // One stream per thread, cleared before each use, so its buffer is reused from one send to the
  // next.
  thread_local CZvQRVOStream params ZV_HOT_TLS;
  params.clear();
  if (value != nullptr) value->writeQRV(params);
  // Without a value the frame carries update ID 0 and an empty body.
  sendToListener(listener, kind, value != nullptr ? value->getId() : 0, nextSequence(), &params);
}

bool CDSYSMOSTServerStub::sendServiceResponseEvent(const SZvStubListener& listener,
                                                   const CDSYSMOSTServerResponseEvent& event) {
  thread_local CZvQRVOStream params ZV_HOT_TLS;
  params.clear();
  event.writeQRVToStream(params);
  // An event sequence number of 0 is replaced by a fresh one.
  uint32_t sequence = event.getSequenceNumber() != 0 ? event.getSequenceNumber() : nextSequence();
  return sendToListener(listener, event.getResultKind(), event.getUpdateID(), sequence, &params);
}

CZvQRVOStream& CDSYSMOSTServerStub::answerParams() {
  mAnswerParams.clear();
  return mAnswerParams;
}

bool CDSYSMOSTServerStub::sendAnswerParams(const SZvStubListener& target, uint32_t id) {
  const bool sent =
      sendToListener(target, ZvServices::RESULT_RESPONSE, id, nextSequence(), &mAnswerParams);
  // A block grown past kKeptMessagePayloadBytes has its storage given back after sending, so one
  // large message does not keep a large buffer for the stub's life.
  if (mAnswerParams.size() > kKeptMessagePayloadBytes) mAnswerParams.takeBytes();
  return sent;
}

bool CDSYSMOSTServerStub::sendAnswer(const CDSYSMOSTServerResponse& response) {
  SZvStubListener target;
  // Without a target nothing is encoded and false is returned.
  if (!prepareAnswer(response.getId(), target)) return false;
  response.writeQRV(answerParams());
  return sendAnswerParams(target, response.getId());
}

bool CDSYSMOSTServerStub::responseMOSTClient(uint32_t clientID, uint16_t deviceID) {
  CDSYSMOSTServerResponse r(responseMOSTClientId);
  r.mostClient = {clientID, deviceID};
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationProcessMessage(const MessageType& msg) {
  // A server's busiest answer: the message is encoded from where it lies
  // rather than copied into a response (payload and all) first.
  SZvStubListener target;
  if (!prepareAnswer(informationProcessMessageId, target)) return false;
  CDSYSMOSTServerResponse::writeProcessMessageQRV(answerParams(), msg);
  return sendAnswerParams(target, informationProcessMessageId);
}

bool CDSYSMOSTServerStub::informationChangeInstID(uint16_t fblockKey, uint8_t newInstID) {
  CDSYSMOSTServerResponse r(informationChangeInstIDId);
  r.changeInstID = {fblockKey, newInstID};
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationConnect(const DeviceInfoVector& validDevices) {
  CDSYSMOSTServerResponse r(informationConnectId);
  r.connect.validDevices = validDevices;
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationDisconnect(const FBlockKeyVector& invalidDevices) {
  CDSYSMOSTServerResponse r(informationDisconnectId);
  r.disconnect.invalidDevices = invalidDevices;
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationActivate(const FBlockKeyVector& devices) {
  CDSYSMOSTServerResponse r(informationActivateId);
  r.devices.devices = devices;
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationDeactivate(const FBlockKeyVector& devices) {
  CDSYSMOSTServerResponse r(informationDeactivateId);
  r.devices.devices = devices;
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationCleanUp(CleanUpRequest request, uint16_t devCtrl,
                                             uint16_t deviceID) {
  CDSYSMOSTServerResponse r(informationCleanUpId);
  r.cleanUp = {request, devCtrl, deviceID};
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::responseMOSTSubnet(uint32_t subnetClientID) {
  CDSYSMOSTServerResponse r(responseMOSTSubnetId);
  r.subnet.subnetClientID = subnetClientID;
  return sendAnswer(r);
}

bool CDSYSMOSTServerStub::informationRegistry(const Registry& regEntries) {
  CDSYSMOSTServerResponse r(informationRegistryId);
  r.registry.regEntries = regEntries;
  return sendAnswer(r);
}

CDSYSMOSTServerResponse CDSYSMOSTServerStub::attributeValue(uint32_t id) const {
  // Builds the update from the member that matches id.
  return ZvDSYSMOSTAttributes::valueOf(id, mCommunicationState, mRegistry, mDeviceID,
                                       mCommunicationCtrl, mExtDeviceID);
}

void CDSYSMOSTServerStub::notifyAttribute(const CDSYSMOSTServerResponse& value) {
  // Marked valid even when nobody listens, so later listeners receive the value through
  // onNewListener.
  mAttributeStates[attributeIndex(value.getId())] = ZvServices::DATA_VALID;
  thread_local CZvQRVOStream params ZV_HOT_TLS;
  params.clear();
  value.writeQRV(params);
  sendToAllListeners(ZvServices::RESULT_UPDATE, value.getId(), &params);
}

void CDSYSMOSTServerStub::setMOSTCommunicationState(eMOSTCommunicationState value) {
  // After error() has marked the attribute invalid, setting the same value again is sent again,
  // since the skip needs the state DATA_VALID.
  if (getAttributeState(MOSTCommunicationStateId) == ZvServices::DATA_VALID &&
      value == mCommunicationState) {
    return;
  }
  mCommunicationState = value;
  notifyAttribute(attributeValue(MOSTCommunicationStateId));
}

void CDSYSMOSTServerStub::setRegistry(const Registry& value) {
  if (getAttributeState(RegistryId) == ZvServices::DATA_VALID && value == mRegistry) return;
  // Copied once: into the update, which then hands it to mRegistry.
  CDSYSMOSTServerResponse r(RegistryId);
  r.registryValue = value;
  notifyAttribute(r);
  mRegistry = std::move(r.registryValue);
}

void CDSYSMOSTServerStub::setDeviceID(uint16_t value) {
  if (getAttributeState(DeviceIDId) == ZvServices::DATA_VALID && value == mDeviceID) return;
  mDeviceID = value;
  notifyAttribute(attributeValue(DeviceIDId));
}

void CDSYSMOSTServerStub::setCommunicationCtrl(CommCtrlMode value) {
  if (getAttributeState(CommunicationCtrlId) == ZvServices::DATA_VALID &&
      value == mCommunicationCtrl) {
    return;
  }
  mCommunicationCtrl = value;
  notifyAttribute(attributeValue(CommunicationCtrlId));
}

void CDSYSMOSTServerStub::setExtDeviceID(uint16_t value) {
  if (getAttributeState(ExtDeviceIDId) == ZvServices::DATA_VALID && value == mExtDeviceID) return;
  mExtDeviceID = value;
  notifyAttribute(attributeValue(ExtDeviceIDId));
}

void CDSYSMOSTServerStub::error(uint32_t id) {
  SZvStubListener target;
  if (isRequestId(id)) {
    uint32_t answerId = CDSYSMOSTServerProxy::expectedResponse(id);
    uint32_t listenId = answerId == 0xC0000000u ? id : answerId;
    // The failure goes only to a target that prepareAnswer finds; otherwise nothing is sent.
    if (prepareAnswer(listenId, target)) {
      sendToListener(target, ZvServices::RESULT_REQUEST_FAILED, id, nextSequence(), nullptr);
    }
  } else if (isResponseId(id)) {
    if (prepareAnswer(id, target)) {
      sendToListener(target, ZvServices::RESULT_RESPONSE_INVALID, id, nextSequence(), nullptr);
    }
  } else if (isAttributeId(id)) {
    // The invalid state is remembered as well as broadcast, so onNewListener also tells later
    // listeners.
    mAttributeStates[attributeIndex(id)] = ZvServices::DATA_INVALID;
    sendToAllListeners(ZvServices::RESULT_UPDATE_INVALID, id, nullptr);
  }
}

void CDSYSMOSTServerStub::errorAll() {
  // Attributes first, then responses; request IDs are not covered.
  for (uint32_t i = 0; i < kAttributeCount; ++i) error(kFirstAttributeId + i);
  for (uint32_t i = 0; i < kResponseCount; ++i) error(kFirstResponseId + i);
}

void CDSYSMOSTServerStub::onNewListener(uint32_t id, const SZvStubListener& listener) {
  // The version ID is answered with getImplVersion, whatever any attribute's state.
  if (id == ZvServices::kVersionId) {
    CDSYSMOSTServerResponse r(ZvServices::kVersionId);
    r.implVersion = getImplVersion();
    sendValue(listener, ZvServices::RESULT_UPDATE, &r);
    return;
  }
  // Requests and responses have no stored value to replay.
  if (!isAttributeId(id)) return;
  switch (getAttributeState(id)) {
    case ZvServices::DATA_VALID: {
      CDSYSMOSTServerResponse r = attributeValue(id);
      sendValue(listener, ZvServices::RESULT_UPDATE, &r);
      break;
    }
    case ZvServices::DATA_INVALID:
      sendToListener(listener, ZvServices::RESULT_UPDATE_INVALID, id, nextSequence(), nullptr);
      break;
    default:
      break;  // never set: nothing to tell yet
  }
}
