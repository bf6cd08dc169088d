/*
 * Client proxy of the DSYSMOSTServer interface: it sends requests, opens and closes registrations,
 * and turns incoming responses into consumer notifications. processResponseFrame decodes a frame
 * into a shared response, reusing kept storage for frequent process-message information.
 * handleResponse updates data states and the attribute cache, then publishes the value in
 * mDelivering while notifyConsumers runs. deliverNotification chooses each consumer's value,
 * either the delivering response or a cached attribute value; it calls consumers on this thread
 * directly with a reusable event and posts a fresh event to consumers on other threads. Parameter
 * getters work only during such a delivery, through the thread's current response.
 */
#include "fbkit/client/dsysmost_proxy.h"

#include <atomic>
#include <utility>

#include "fbkit/client/internal/dsysmost_attribute_value.h"
#include "fbkit/client/internal/dsysmost_wire_codec.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_thread.h"
#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_reports.h"

using namespace DSYSMOSTServer;
using namespace DSYSMOSTTypes;

namespace {

CZvTraceScopeDef gTrace("framework_comm_most_CDSYSMOSTServerProxy", "");
const char kClassText[] = " CDSYSMOSTServerProxy";
// Sentinel returned by expectedResponse for requests that no response ID waits on; it is only
// compared, never sent.
constexpr uint32_t kNone = 0xC0000000u;

// The parameter block of a request sent from this thread. The thread keeps
// one whose storage serves the next request; a request written while it is
// taken (a send from a tap inside another send) gets a block of its own.
struct SKeptParams {
  CZvQRVOStream stream;
  // True while a CRequestParams on this thread holds the stream; a nested one then falls back to
  // its own stream.
  bool taken = false;
};

class CRequestParams {
 public:
  // mStream starts at mOwn, so the early return for a taken slot leaves the object usable with a
  // block of its own.
  CRequestParams() : mStream(&mOwn) {
    SKeptParams* kept = &ZvThreadSlot<SKeptParams>::get();
    if (kept->taken) return;
    kept->taken = true;
    // Cleared when taken, so that no bytes of the previous request precede this one.
    kept->stream.clear();
    mKept = kept;
    mStream = &kept->stream;
  }
  ~CRequestParams() {
    if (mKept == nullptr) return;
    // Empties the kept stream before freeing the slot, so the next request on this thread finds it
    // ready.
    mKept->stream.clearKept();
    mKept->taken = false;
  }
  // Copying is deleted because two objects would both release the same slot.
  CRequestParams(const CRequestParams&) = delete;
  CRequestParams& operator=(const CRequestParams&) = delete;
  CZvQRVOStream& operator*() { return *mStream; }

 private:
  CZvQRVOStream mOwn;
  SKeptParams* mKept = nullptr;
  CZvQRVOStream* mStream;
};

// Values handed out when a getter is used without a response.
const CDSYSMOSTServerResponse& emptyResponse() {
  // One default-constructed response that responseFor returns when no delivery is current, so
  // getters yield default field values instead of dereferencing null.
  static const CDSYSMOSTServerResponse empty;
  return empty;
}

}  // namespace

const CZvVersion CDSYSMOSTServerProxy::sVersion(4, 5, 0);
const SZvServiceInterface CDSYSMOSTServerProxy::sInterface = {
    "DSYSMOSTServer", CZvVersion(4, 5, 0), kRequestCount, kResponseCount, kAttributeCount};

CDSYSMOSTServerProxy* CDSYSMOSTServerProxy::createProxy(const CZvString& roleName,
                                                        IZvProxyConnectListener* listener) {
  // The broker returns the proxy for this interface and role; the factory lambda captures roleName
  // by value, and whether it runs is the broker's choice.
  return static_cast<CDSYSMOSTServerProxy*>(CZvServiceBroker::instance().acquireProxy(
      sInterface.name, roleName, [roleName] { return new CDSYSMOSTServerProxy(roleName); },
      listener));
}

// Same as createProxy, except that a newly built proxy is marked not mandatory before the broker
// receives it.
CDSYSMOSTServerProxy* CDSYSMOSTServerProxy::createOptionalProxy(const CZvString& roleName,
                                                                IZvProxyConnectListener* listener) {
  return static_cast<CDSYSMOSTServerProxy*>(CZvServiceBroker::instance().acquireProxy(
      sInterface.name, roleName,
      [roleName] {
        auto* proxy = new CDSYSMOSTServerProxy(roleName);
        proxy->setMandatory(false);
        return proxy;
      },
      listener));
}

void CDSYSMOSTServerProxy::freeProxy(IZvProxyConnectListener* listener) {
  CZvServiceBroker::instance().releaseProxy(this, listener);
}

bool CDSYSMOSTServerProxy::load(const CZvString&) { return true; }

bool CDSYSMOSTServerProxy::getAvailableRoles(std::vector<CZvString>& names) {
  names = CZvServiceBroker::instance().getAvailableRoles(sInterface.name);
  // names is overwritten either way; false means the broker knows no role for the interface.
  return !names.empty();
}

CDSYSMOSTServerProxy::CDSYSMOSTServerProxy(const CZvString& roleName)
    : CZvRegisterProxyBase(sInterface, roleName, mDataStates, kUpdateIdCount) {}

CDSYSMOSTServerProxy::~CDSYSMOSTServerProxy() = default;

// Maps a request ID to the response ID its consumers listen on: both client registrations map to
// responseMOSTClientId, the subnet registration to responseMOSTSubnetId, and everything else to
// kNone. handleResponse uses this map so that a failed or busy registration invalidates and
// notifies the listeners of the answer.
uint32_t CDSYSMOSTServerProxy::expectedResponse(uint32_t requestId) {
  switch (requestId) {
    case registerMOSTClientId:
    case registerMOSTClientExtId:
      return responseMOSTClientId;
    case registerMOSTSubnetId:
      return responseMOSTSubnetId;
    default:
      return kNone;
  }
}

int32_t CDSYSMOSTServerProxy::updateIdIndex(uint32_t id) const {
  return DSYSMOSTServer::updateIdIndex(id);
}

bool CDSYSMOSTServerProxy::isAttributeId(uint32_t id) const {
  return DSYSMOSTServer::isAttributeId(id);
}

// Asks the stub for the version ID on connection; the resulting update fills mServerVersion in
// handleResponse.
void CDSYSMOSTServerProxy::onConnected() { requestStubNotification(ZvServices::kVersionId); }

void CDSYSMOSTServerProxy::sendPlain(const CDSYSMOSTServerRequest& request) {
  // A request that is not possible now is dropped silently; otherwise the request serialises
  // itself into this thread's kept block and is sent under its own ID.
  if (!isRequestPossible(request.getId(), sInterface.name)) return;
  CRequestParams block;
  CZvQRVOStream& params = *block;
  request.writeQRV(params);
  sendRequest(request.getId(), params);
}

void CDSYSMOSTServerProxy::requestRegisterDevices(uint32_t clientID, const FBlockKeyVector& keys) {
  CDSYSMOSTServerRequest r(requestRegisterDevicesId);
  r.keys = {clientID, keys};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestRegisterDevCtrls(uint32_t clientID, const FBlockKeyVector& keys) {
  CDSYSMOSTServerRequest r(requestRegisterDevCtrlsId);
  r.keys = {clientID, keys};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestProcessMessage(uint32_t clientID, const MessageType& msg) {
  if (!isRequestPossible(requestProcessMessageId, sInterface.name)) return;
  // The hot path: written straight into the parameter block without a copy
  // of the message.
  CRequestParams block;
  CZvQRVOStream& params = *block;
  params.writeU32(clientID);
  ZvDSYSMOSTWire::write(params, msg);
  sendRequest(requestProcessMessageId, params);
}

void CDSYSMOSTServerProxy::requestUnregisterDevices(uint32_t clientID,
                                                    const FBlockKeyVector& keys) {
  CDSYSMOSTServerRequest r(requestUnregisterDevicesId);
  r.keys = {clientID, keys};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestUnregisterDevCtrls(uint32_t clientID,
                                                     const FBlockKeyVector& keys) {
  CDSYSMOSTServerRequest r(requestUnregisterDevCtrlsId);
  r.keys = {clientID, keys};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestChangeInstID(uint32_t clientID, uint16_t fblockKey,
                                               uint8_t newInstID) {
  CDSYSMOSTServerRequest r(requestChangeInstIDId);
  r.changeInstID = {clientID, fblockKey, newInstID};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestCleanUp(uint32_t clientID) {
  CDSYSMOSTServerRequest r(requestCleanUpId);
  r.client.clientID = clientID;
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestSetRegistryFilter(uint32_t clientID,
                                                    const FBlockKeyVector& keys) {
  CDSYSMOSTServerRequest r(requestSetRegistryFilterId);
  r.keys = {clientID, keys};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestSetCommunicationCtrl(CommCtrlMode mode) {
  CDSYSMOSTServerRequest r(requestSetCommunicationCtrlId);
  r.communicationCtrl.mode = mode;
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestRegisterExtDevices(uint32_t clientID,
                                                     const FBlockKeyStringVector& devices) {
  CDSYSMOSTServerRequest r(requestRegisterExtDevicesId);
  r.extDevices = {clientID, devices};
  sendPlain(r);
}

void CDSYSMOSTServerProxy::requestProcessMessageVector(uint32_t clientID,
                                                       const MessageVector& msgs) {
  // As in requestProcessMessage, the vector is written straight into the block rather than through
  // a request object.
  if (!isRequestPossible(requestProcessMessageVectorId, sInterface.name)) return;
  CRequestParams block;
  CZvQRVOStream& params = *block;
  params.writeU32(clientID);
  ZvDSYSMOSTWire::write(params, msgs);
  sendRequest(requestProcessMessageVectorId, params);
}

void CDSYSMOSTServerProxy::requestEnableNotificationProxy(uint32_t clientID) {
  CDSYSMOSTServerRequest r(requestEnableNotificationProxyId);
  r.client.clientID = clientID;
  sendPlain(r);
}

// Registers the consumer for the answer ID and the extra IDs, then sends the request tagged with a
// fresh registration number. Returns -1 for a null consumer, a request not possible now, or a send
// that reports 0.
int32_t CDSYSMOSTServerProxy::openRegistration(IDSYSMOSTServerNotificationConsumer* consumer,
                                               const CDSYSMOSTServerRequest& request,
                                               uint32_t answerId,
                                               const std::vector<uint32_t>& ids) {
  if (consumer == nullptr || !isRequestPossible(request.getId(), sInterface.name)) return -1;
  uint32_t registration = nextRegistrationNumber();
  std::vector<uint32_t> all;
  all.reserve(ids.size() + 1);
  // The answer ID goes first; for example, ids {A, B} for a client registration become
  // {responseMOSTClientId, A, B}.
  all.push_back(answerId);
  all.insert(all.end(), ids.begin(), ids.end());
  setSessionNotification(registration, all.data(), static_cast<uint32_t>(all.size()), consumer);
  CZvQRVOStream params;
  request.writeQRV(params);
  if (sendRequest(request.getId(), params, registration) == 0) return -1;
  // The unsigned registration number is returned as int32_t; callers hand it back to the
  // unregister methods.
  return static_cast<int32_t>(registration);
}

int32_t CDSYSMOSTServerProxy::registerMOSTClient(IDSYSMOSTServerNotificationConsumer* consumer,
                                                 const std::vector<uint32_t>& ids) {
  return openRegistration(consumer, CDSYSMOSTServerRequest(registerMOSTClientId),
                          responseMOSTClientId, ids);
}

int32_t CDSYSMOSTServerProxy::registerMOSTSubnet(IDSYSMOSTServerNotificationConsumer* consumer,
                                                 uint16_t subnetID,
                                                 const std::vector<uint32_t>& ids) {
  CDSYSMOSTServerRequest r(registerMOSTSubnetId);
  r.subnet.subnetID = subnetID;
  return openRegistration(consumer, r, responseMOSTSubnetId, ids);
}

int32_t CDSYSMOSTServerProxy::registerMOSTClientExt(IDSYSMOSTServerNotificationConsumer* consumer,
                                                    const std::vector<uint32_t>& ids,
                                                    const CZvString& name) {
  CDSYSMOSTServerRequest r(registerMOSTClientExtId);
  r.clientExt.name = name;
  return openRegistration(consumer, r, responseMOSTClientId, ids);
}

void CDSYSMOSTServerProxy::closeRegistration(uint32_t unregistrationId, int32_t registration) {
  // Zero and negative values are ignored, including the -1 of a failed registration.
  if (registration <= 0) return;
  // The registration is forgotten locally before the possibility check, so consumers stop being
  // notified even when the unregister request cannot be sent.
  forgetRegistration(static_cast<uint32_t>(registration));
  if (!isRequestPossible(unregistrationId, sInterface.name)) return;
  // Unregistration carries no parameters; the registration number alone identifies it.
  CZvQRVOStream none;
  sendRequest(unregistrationId, none, static_cast<uint32_t>(registration));
}

void CDSYSMOSTServerProxy::unregisterMOSTClient(int32_t registration) {
  closeRegistration(unregisterMOSTClientId, registration);
}

void CDSYSMOSTServerProxy::unregisterMOSTSubnet(int32_t registration) {
  closeRegistration(unregisterMOSTSubnetId, registration);
}

void CDSYSMOSTServerProxy::unregisterMOSTClientExt(int32_t registration) {
  closeRegistration(unregisterMOSTClientExtId, registration);
}

// Looks up this thread's current response for this proxy. When there is none (a getter called
// outside a delivery or after releaseResponse), it reports an access under "<name>_NoResponse" and
// returns the static empty response. When the response ID is neither id1 nor id2, it reports the
// access and still returns that response.
const CDSYSMOSTServerResponse* CDSYSMOSTServerProxy::responseFor(const char* name, uint32_t id1,
                                                                 uint32_t id2) const {
  const CDSYSMOSTServerResponse* current = ZvDSYSMOSTDelivery::currentResponse(this);
  if (current == nullptr) {
    CZvString noResponse = CZvString::formatted("%s_NoResponse", name);
    ZvServices::reportInvalidAccess(noResponse.c_str(), kClassText);
    return &emptyResponse();
  }
  if (current->getId() != id1 && current->getId() != id2) {
    ZvServices::reportInvalidAccess(name, kClassText);
  }
  return current;
}

uint32_t CDSYSMOSTServerProxy::getClientID() const {
  return responseFor("ClientID", responseMOSTClientId)->mostClient.clientID;
}

uint16_t CDSYSMOSTServerProxy::getDeviceID() const {
  const CDSYSMOSTServerResponse* r =
      responseFor("DeviceID", responseMOSTClientId, informationCleanUpId);
  // A clean-up information carries the device ID in cleanUp and a client answer carries it in
  // mostClient; for example, a delivered informationCleanUpId reads cleanUp.deviceID.
  return r->getId() == informationCleanUpId ? r->cleanUp.deviceID : r->mostClient.deviceID;
}

const MessageType& CDSYSMOSTServerProxy::getMsg() const {
  return responseFor("Msg", informationProcessMessageId)->processMessage.msg;
}

uint16_t CDSYSMOSTServerProxy::getFBlockKey() const {
  return responseFor("FBlockKey", informationChangeInstIDId)->changeInstID.fblockKey;
}

uint8_t CDSYSMOSTServerProxy::getNewInstID() const {
  return responseFor("NewInstID", informationChangeInstIDId)->changeInstID.newInstID;
}

const DeviceInfoVector& CDSYSMOSTServerProxy::getValidDevices() const {
  return responseFor("ValidDevices", informationConnectId)->connect.validDevices;
}

const FBlockKeyVector& CDSYSMOSTServerProxy::getInvalidDevices() const {
  return responseFor("InvalidDevices", informationDisconnectId)->disconnect.invalidDevices;
}

const FBlockKeyVector& CDSYSMOSTServerProxy::getDevices() const {
  return responseFor("Devices", informationActivateId, informationDeactivateId)->devices.devices;
}

CleanUpRequest CDSYSMOSTServerProxy::getECleanUpRequestType() const {
  return responseFor("ECleanUpRequestType", informationCleanUpId)->cleanUp.request;
}

uint16_t CDSYSMOSTServerProxy::getDevCtrl() const {
  return responseFor("DevCtrl", informationCleanUpId)->cleanUp.devCtrl;
}

uint32_t CDSYSMOSTServerProxy::getSubnetClientID() const {
  return responseFor("SubnetClientID", responseMOSTSubnetId)->subnet.subnetClientID;
}

const Registry& CDSYSMOSTServerProxy::getRegEntries() const {
  return responseFor("RegEntries", informationRegistryId)->registry.regEntries;
}

// Nulls this proxy's entries on the thread's delivery stack, so later getters in the same handler
// receive the empty response.
void CDSYSMOSTServerProxy::releaseResponse() { ZvDSYSMOSTDelivery::releaseCurrent(this); }

bool CDSYSMOSTServerProxy::getServerImplVersion(CZvVersion& version) const {
  // version stays untouched until a version update has arrived.
  if (mHasServerVersion) version = mServerVersion;
  return mHasServerVersion;
}

// Caches attribute values by ID for answers to later listeners; any ID outside the five cached
// attributes is ignored.
void CDSYSMOSTServerProxy::storeAttribute(const CDSYSMOSTServerResponse& r) {
  switch (r.getId()) {
    case MOSTCommunicationStateId:
      mCommunicationState = r.communicationState;
      break;
    case RegistryId:
      mRegistry = r.registryValue;
      break;
    case DeviceIDId:
      mDeviceID = r.deviceID;
      break;
    case CommunicationCtrlId:
      mCommunicationCtrl = r.communicationCtrl;
      break;
    case ExtDeviceIDId:
      mExtDeviceID = r.extDeviceID;
      break;
    default:
      break;
  }
}

void CDSYSMOSTServerProxy::processResponseFrame(const SZvServiceFrame& frame) {
  CZvQRVIStream params(frame.body.data(), static_cast<uint32_t>(frame.body.size()));
  // An unknown kind and ID pair is traced and dropped before any storage is chosen.
  if (!isIdValidForResultKind(frame.kind, frame.updateID)) {
    CZvTraceScope(gTrace).sendFormattedError("dropped response 0x%08X of kind %u: unknown ID",
                                             frame.updateID, frame.kind);
    return;
  }
  std::shared_ptr<CDSYSMOSTServerResponse> value = storageFor(frame.kind, frame.updateID);
  // For kinds without a value the body must be empty; for the others the response parses itself
  // from the body.
  const bool valid = CDSYSMOSTServerResponseEvent::kindCarriesValue(frame.kind)
                         ? value->readQRV(frame.updateID, params)
                         : params.atEnd();
  if (!valid) {
    CZvTraceScope(gTrace).sendFormattedError("dropped malformed response 0x%08X of kind %u",
                                             frame.updateID, frame.kind);
    return;
  }
  const CDSYSMOSTServerResponse& decoded = *value;  // before value is moved from
  handleResponse({frame.kind, frame.updateID, frame.sequence, frame.registration}, decoded,
                 std::move(value));
}

void CDSYSMOSTServerProxy::processEvent(const CDSYSMOSTServerResponseEvent& event) {
  // An event addressed to another proxy trips the cheap assertion and is then ignored.
  if (event.getProxy() != this) {
    ZV_CHEAP_ASSERT(event.getProxy() == this);
    return;
  }
  // No shared value is passed, so handleResponse wraps a copy of the event's response.
  handleResponse({event.getResultKind(), event.getUpdateID(), event.getSequenceNumber(),
                  event.getRegistrationNumber()},
                 event.getResponse(), nullptr);
}

void CDSYSMOSTServerProxy::handleResponse(const ResponseHeader& header,
                                          const CDSYSMOSTServerResponse& value,
                                          std::shared_ptr<const CDSYSMOSTServerResponse> shared) {
  const uint32_t id = header.id;
  const uint32_t kind = header.kind;
  uint32_t listenId = id;
  // The version ID is handled on its own path: only an update stores the server version, and no
  // consumer is notified.
  if (id == ZvServices::kVersionId) {
    if (kind == ZvServices::RESULT_UPDATE) {
      mServerVersion = value.implVersion;
      mHasServerVersion = true;
    }
    return;
  }
  switch (kind) {
    case ZvServices::RESULT_RESPONSE:
      setDataState(id, ZvServices::DATA_VALID);
      break;
    case ZvServices::RESULT_UPDATE:
      storeAttribute(value);
      setDataState(id, ZvServices::DATA_VALID);
      break;
    case ZvServices::RESULT_RESPONSE_INVALID:
    case ZvServices::RESULT_UPDATE_INVALID:
      setDataState(id, ZvServices::DATA_INVALID);
      break;
    case ZvServices::RESULT_REQUEST_FAILED:
    case ZvServices::RESULT_REQUEST_BUSY:
      // A failed or busy registration request marks its expected answer invalid and notifies under
      // that answer's ID; any other failed request is notified under its own ID.
      if (expectedResponse(id) != kNone) {
        listenId = expectedResponse(id);
        setDataState(listenId, ZvServices::DATA_INVALID);
      }
      break;
    default:
      ZV_CHEAP_ASSERT(false);
      return;
  }
  // Consumers of other threads keep the value: it is shared, not copied,
  // when it was decoded for this delivery alone. A consumer that runs the
  // loop can bring another response in before the others had this one: the
  // outer delivery gets its own back afterwards.
  std::shared_ptr<const CDSYSMOSTServerResponse> outer = std::move(mDelivering);
  // A value that arrives without a shared owner is copied once here, so every consumer, on any
  // thread, shares that copy.
  mDelivering = shared != nullptr ? std::move(shared)
                                  : std::make_shared<const CDSYSMOSTServerResponse>(value);
  notifyConsumers(listenId, id, kind, header.sequence, header.registration);
  // Restoring the outer value lets a handler whose delivery was interrupted by a nested one see
  // its own response again.
  mDelivering = std::move(outer);
  // A large payload's storage is given back at once.
  if (mKeptResponse && mKeptResponse->processMessage.msg.data.getSize() > kZvKeptStorageLimit) {
    mKeptResponse.reset();
  }
}

std::shared_ptr<CDSYSMOSTServerResponse> CDSYSMOSTServerProxy::storageFor(uint32_t kind,
                                                                          uint32_t id) {
  // Only the messages come often enough to be worth keeping storage for.
  // Any other response starts from a value of its own, so that no field of
  // an earlier one lingers in it.
  if (id != informationProcessMessageId || !CDSYSMOSTServerResponseEvent::kindCarriesValue(kind)) {
    return std::make_shared<CDSYSMOSTServerResponse>(id);
  }
  // Reuse needs three conditions: storage exists, it has not been posted to another thread's
  // consumer since it was allocated, and the proxy holds the only reference. Otherwise a fresh
  // response replaces it, and holders of the old one keep theirs.
  if (mKeptResponse && !mKeptResponseCrossed && mKeptResponse.use_count() == 1) {
    // Every other holder let go; the fence orders their last reads before
    // the decoding into it, should one have handed it to another thread.
    std::atomic_thread_fence(std::memory_order_acquire);
    return mKeptResponse;
  }
  // The crossed flag describes the newly allocated storage, so it starts out false.
  mKeptResponse = std::make_shared<CDSYSMOSTServerResponse>(id);
  mKeptResponseCrossed = false;
  return mKeptResponse;
}

void CDSYSMOSTServerProxy::deliverNotification(IZvEventConsumer& consumer, uint32_t id,
                                               uint32_t kind, uint32_t sequence) {
  CDSYSMOSTServerNotification n{this, kind, id, sequence};
  std::shared_ptr<const CDSYSMOSTServerResponse> response = mDelivering;
  // The delivering value serves when its ID matches, and for failed and busy kinds whatever its
  // ID. Otherwise, for example a consumer newly listening to RegistryId while nothing is being
  // delivered, the value is built by ZvDSYSMOSTAttributes::valueOf from the cached attributes.
  if (!response || (response->getId() != id && kind != ZvServices::RESULT_REQUEST_FAILED &&
                    kind != ZvServices::RESULT_REQUEST_BUSY)) {
    // An answer from the cache (a new listener of a known attribute).
    response = std::make_shared<CDSYSMOSTServerResponse>(ZvDSYSMOSTAttributes::valueOf(
        id, mCommunicationState, mRegistry, mDeviceID, mCommunicationCtrl, mExtDeviceID));
  }
  const uintptr_t here = CZvThread::currentContextID();
  if (consumer.getContextID() != here) {
    // A consumer of another thread gets its own event through its loop.
    if (response == mKeptResponse) mKeptResponseCrossed = true;
    CDSYSMOSTServerNotificationEvent* event = CDSYSMOSTServerNotificationEvent::createEvent(n);
    // The posted event holds its own shared reference, so the response stays alive until that
    // consumer has handled it.
    event->set(n, response);
    event->setTarget(&consumer);
    event->send();
    return;
  }
  // A consumer of this thread is called at once with the reusable event;
  // should it be in use already (a handler that causes another delivery), a
  // fresh one serves.
  CZvEventDispatcher dispatcher(&consumer, here);
  // The counter is raised before set and lowered after releaseResponse, so a nested call for this
  // proxy in between takes the stack-allocated branch.
  if (mReusableInUse == 0) {
    ++mReusableInUse;
    mReusableEvent.set(n, response);
    mReusableEvent.dispatchSelf(dispatcher);
    // Released right after dispatch, so the reusable event holds no reference that would keep
    // use_count above 1 when storageFor checks it.
    mReusableEvent.releaseResponse();
    --mReusableInUse;
  } else {
    CDSYSMOSTServerNotificationEvent event(n);
    event.set(n, response);
    event.dispatchSelf(dispatcher);
  }
}
