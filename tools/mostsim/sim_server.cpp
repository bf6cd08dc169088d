/*
 * Adapts the DSYSMOST server stub to the simulated network core. Client requests arrive as stub
 * calls and go to mNetwork, and the network's answers come back through the ISimOutput methods and
 * leave to one client's session. Registration binds the session of the registering call to a
 * client ID from the network, kept in two maps read in opposite directions; unregistering removes
 * both entries and then the network's client. start must follow construction: it offers the
 * interface and then publishes the attributes, and registry publications before it are ignored.
 */
#include "tools/mostsim/sim_server.h"

#include "fbkit/client/segment_assembler.h"
#include "platform/basalt/zv_trace.h"

namespace {

// One trace scope for every line this server traces: registrations, departures and oversize
// messages.
const CZvTraceScopeDef kTrace("tools_mostsim", "CZvSimServer");

}  // namespace

// The network gets this object as its ISimOutput, so its answers and registry come back through
// the private send and publish methods below.
CZvSimServer::CZvSimServer(const CZvString& roleName, const SZvSimConfig& config)
    : CDSYSMOSTServerStub(roleName), mNetwork(config, *this) {}

// Withdraws only while the interface is still offered, as it is after a successful start.
CZvSimServer::~CZvSimServer() {
  if (isOffered()) withdraw();
}

// A failed offer returns false before anything is set, so mStarted stays false and later registry
// publications stay ignored. On success the flag is set first, then the attributes are published
// from the network's current state, its registry included, because the publication during
// construction was dropped.
bool CZvSimServer::start(bool crossProcess) {
  if (!offer(crossProcess)) return false;
  mStarted = true;
  setDeviceID(mNetwork.getNodeDeviceID());
  setCommunicationCtrl(DSYSMOSTServer::COMM_CTRL_COMMUNICATE);
  setMOSTCommunicationState(DSYSMOSTTypes::COMMUNICATION_UP);
  setRegistry(mNetwork.getRegistry());
  return true;
}

// The client's session is selected for the one call of fn and reset to 0 after it. An unknown
// client, such as one whose session was closed, gets nothing and fn never runs.
template <typename Fn>
bool CZvSimServer::toClient(uint32_t clientID, Fn&& fn) {
  auto it = mSessionOfClient.find(clientID);
  if (it == mSessionOfClient.end()) return false;
  selectSession(it->second);
  fn();
  selectSession(0);
  return true;
}

// ---- registrations --------------------------------------------------------------

void CZvSimServer::openClient(const CZvString& name) {
  // The session of the call in progress is the one registering; it is bound both ways to the
  // client ID the network hands out.
  const uint32_t session = getCurrentSession();
  const uint32_t clientID = mNetwork.addClient(name.toStdString());
  mSessionOfClient[clientID] = session;
  mClientOfSession[session] = clientID;
  CZvTraceScope(kTrace).sendFormattedMessage("client %u '%s' registered (session %u)", clientID,
                                             name.c_str(), session);
  // The response carries the new client ID and the device the network assigns to it.
  responseMOSTClient(clientID, mNetwork.deviceOfClient(clientID));
}

void CZvSimServer::closeSession(uint32_t session) {
  // A session that never registered, or was already closed, is ignored. Both map entries go before
  // the network drops the client, so any answer it sends that client meanwhile is dropped by
  // toClient.
  auto it = mClientOfSession.find(session);
  if (it == mClientOfSession.end()) return;
  const uint32_t clientID = it->second;
  mClientOfSession.erase(it);
  mSessionOfClient.erase(clientID);
  CZvTraceScope(kTrace).sendFormattedMessage("client %u gone", clientID);
  mNetwork.removeClient(clientID);
}

// The plain registration has no name and passes an empty one; both unregister calls end in
// closeSession.
void CZvSimServer::registerMOSTClient() { openClient(CZvString("")); }
void CZvSimServer::unregisterMOSTClient(uint32_t session) { closeSession(session); }
void CZvSimServer::registerMOSTClientExt(const CZvString& name) { openClient(name); }
void CZvSimServer::unregisterMOSTClientExt(uint32_t session) { closeSession(session); }

// ---- requests ------------------------------------------------------------------------

void CZvSimServer::requestRegisterDevices(uint32_t clientID,
                                          const DSYSMOSTTypes::FBlockKeyVector& keys) {
  mNetwork.registerDevices(clientID, keys);
}

void CZvSimServer::requestRegisterExtDevices(uint32_t clientID,
                                             const DSYSMOSTTypes::FBlockKeyStringVector& devices) {
  // Only the FBlock key of each entry is kept, and the keys register as plain devices.
  DSYSMOSTTypes::FBlockKeyVector keys;
  for (const auto& d : devices) keys.push_back(d.fblockKey);
  mNetwork.registerDevices(clientID, keys);
}

void CZvSimServer::requestRegisterDevCtrls(uint32_t clientID,
                                           const DSYSMOSTTypes::FBlockKeyVector& keys) {
  mNetwork.registerDevCtrls(clientID, keys);
}

void CZvSimServer::requestUnregisterDevices(uint32_t clientID,
                                            const DSYSMOSTTypes::FBlockKeyVector& keys) {
  mNetwork.unregisterDevices(clientID, keys);
}

void CZvSimServer::requestUnregisterDevCtrls(uint32_t clientID,
                                             const DSYSMOSTTypes::FBlockKeyVector& keys) {
  mNetwork.unregisterDevCtrls(clientID, keys);
}

void CZvSimServer::requestProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  route(clientID, msg);
}

void CZvSimServer::requestProcessMessageVector(uint32_t clientID,
                                               const DSYSMOSTTypes::MessageVector& msgs) {
  for (const DSYSMOSTTypes::MessageType& msg : msgs) route(clientID, msg);
}

void CZvSimServer::route(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  // A payload beyond the assembler's maximum leaves an error trace naming its FBlock, function,
  // OPType and size.
  if (msg.data.getSize() > CZvMOSTSegmentAssembler::kMaxMessageSize) {
    CZvTraceScope(kTrace).sendFormattedError(
        "client %u: message for FBlock 0x%02X function 0x%03X OPType %u has %u bytes, more than "
        "%u: bounced",
        clientID, msg.header.fblockID, msg.header.functionID, msg.header.opType, msg.data.getSize(),
        CZvMOSTSegmentAssembler::kMaxMessageSize);
  }
  mNetwork.processMessage(clientID, msg);
}

void CZvSimServer::requestChangeInstID(uint32_t clientID, uint16_t fblockKey, uint8_t newInstID) {
  mNetwork.changeInstID(clientID, fblockKey, newInstID);
}

void CZvSimServer::requestSetCommunicationCtrl(DSYSMOSTServer::CommCtrlMode mode) {
  setCommunicationCtrl(mode);
}

// Acknowledgements and features the desk network has no use for.
void CZvSimServer::requestCleanUp(uint32_t) {}
void CZvSimServer::registerMOSTSubnet(uint16_t) {}
void CZvSimServer::unregisterMOSTSubnet(uint32_t) {}
void CZvSimServer::requestSetRegistryFilter(uint32_t, const DSYSMOSTTypes::FBlockKeyVector&) {}
void CZvSimServer::requestEnableNotificationProxy(uint32_t) {}

// ---- answers -------------------------------------------------------------------------

void CZvSimServer::sendProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  toClient(clientID, [&] { informationProcessMessage(msg); });
}

void CZvSimServer::sendActivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) {
  toClient(clientID, [&] { informationActivate(keys); });
}

void CZvSimServer::sendDeactivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) {
  toClient(clientID, [&] { informationDeactivate(keys); });
}

void CZvSimServer::sendConnect(uint32_t clientID, const DSYSMOSTServer::DeviceInfoVector& devices) {
  toClient(clientID, [&] { informationConnect(devices); });
}

void CZvSimServer::sendDisconnect(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) {
  toClient(clientID, [&] { informationDisconnect(keys); });
}

void CZvSimServer::sendCleanUp(uint32_t clientID, DSYSMOSTServer::CleanUpRequest request,
                               uint16_t devCtrl, uint16_t deviceID) {
  toClient(clientID, [&] { informationCleanUp(request, devCtrl, deviceID); });
}

void CZvSimServer::publishRegistry(const DSYSMOSTTypes::Registry& registry) {
  // The core publishes once while it is built, before the stub can send.
  if (mStarted) setRegistry(registry);
}
