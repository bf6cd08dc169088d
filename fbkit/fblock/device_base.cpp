/*
 * Implements a device: one FBlock instance that keeps its functions in tables and collection
 * registries keyed by function ID and answers incoming commands. processMOSTMessage blocks error
 * answers to reports and failed transmissions. processCommand then activates the device on demand,
 * serves kFktIDs, kNotification, kNotificationCheck and kVersion itself, and hands every other ID
 * to its function's readFromMessage. Registration and activation form a small state machine in
 * mState, driven by base listeners, the admin and incoming commands. Messages built by sendMessage
 * and those posted by functions pass sendToClient, which drops error answers while blocking is on.
 * Apart from its own FBlockInfo, the device does not delete its functions; its destructor only
 * unlinks those that point back to it.
 */
#include "fbkit/fblock/device_base.h"

#include <algorithm>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/implicit_filter.h"
#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/internal/collection_hooks.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/function_base.h"
#include "fbkit/fblock/function_fblock_info.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceCtor("framework_comm_most_CZvDeviceBase", "CZvDeviceBase");
const CZvTraceScopeDef kTraceProcess("framework_comm_most_CZvDeviceBase", "processMOSTMessage");
const CZvTraceScopeDef kTraceSend("framework_comm_most_CZvDeviceBase", "sendMessage");
const CZvTraceScopeDef kTraceNetOff("framework_comm_most_CZvDeviceBase", "netOff");

}  // namespace

// A null client means the client port of the calling thread. A listener given here is registered
// at once, which may already send a registration request.
CZvDeviceBase::CZvDeviceBase(uint8_t fblockID, uint8_t instID, IZvDeviceInfoConsumer* listener,
                             IZvMOSTClientPort* client, bool noAutoRegistration)
    : mFBlockID(fblockID),
      mInstID(instID),
      mNoAutoRegistration(noAutoRegistration),
      mClient(client != nullptr ? client : IZvMOSTClientPort::forThisThread()) {
  CZvTraceScope(kTraceCtor).sendFormattedMessage("Creating device %04X", getFBlockKey());
  if (listener != nullptr) registerBaseListener(listener);
  // Configuration can turn off activation by an incoming command; it is never turned on here.
  if (!ZvSystemConfig::getMOSTConfig().activateDeviceOnIncomingMessage()) {
    mActivateOnIncomingMessage = false;
  }
  // Only under the MOST spec version with FBlockInfo does the device build its own FBlockInfo
  // function and enter it in mFunctions under that function's ID.
  if (ZvSystemConfig::getMOSTConfig().getMOSTSpecVersion() ==
      ZvFBlockInfo::kMOSTVersionWithFBlockInfo) {
    mOwnFBlockInfo.reset(new CZvFunctionFBlockInfo());
    mOwnFBlockInfo->setDevice(this);
    mFunctions.put(mOwnFBlockInfo->getFunctionID(), mOwnFBlockInfo.get());
  }
}

CZvDeviceBase::~CZvDeviceBase() {
  // Our own FBlockInfo goes first, while every table it may be in is whole.
  mOwnFBlockInfo.reset();
  // The application owns the functions and may keep them beyond the device.
  for (FunctionTable* table : allTables()) {
    // Only functions that still point at this device are unlinked; one that another device has
    // since adopted keeps its link.
    for (auto& entry : *table) {
      if (entry.second != nullptr && entry.second->getDevice() == this)
        entry.second->setDevice(nullptr);
    }
  }
  for (CZvCollectionRegistryBase* registry : allRegistries()) {
    registry->forEachFunction([this](uint16_t, CZvFunctionBase* f) {
      if (f->getDevice() == this) f->setDevice(nullptr);
    });
  }
}

// These are the two function tables that the destructor, removeFunction and reassign walk.
std::array<CZvDeviceBase::FunctionTable*, 2> CZvDeviceBase::allTables() {
  return {&mFunctions, &mMotherArrays};
}

void CZvDeviceBase::removeFunction(CZvFunctionBase* function) {
  // A function may be registered in several tables (a mother array is a
  // function too); a function that is being destroyed must leave every one,
  // or deactivate and netOff would call a freed object.
  for (FunctionTable* table : allTables()) table->eraseAll(function);
  for (CZvCollectionRegistryBase* registry : allRegistries()) registry->remove(function);
  // Called after every change to the tables, here as in addFunction, reassign and processCommand.
  dropFktIDsAnswer();
}

// A null function enters nothing.
void CZvDeviceBase::enterCollection(FunctionTable& table, uint16_t fktID,
                                    CZvFunctionBase* function) {
  if (!adoptCollectionMember(function)) return;
  table.put(fktID, function);
}

// A function that already belongs to a device keeps that link; only an unlinked one is pointed at
// this device.
bool CZvDeviceBase::adoptCollectionMember(CZvFunctionBase* function) {
  if (function == nullptr) {
    doCheapAssert(__LINE__, "CZvDeviceBase");
    return false;
  }
  // The function must know its device so that it leaves the table too
  // when it is destroyed.
  if (function->getDevice() == nullptr) function->setDevice(this);
  return true;
}

// ---- functions ---------------------------------------------------------

void CZvDeviceBase::addFunction(CZvFunctionBase* function) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (function == nullptr) {
    doCheapAssert(__LINE__, "CZvDeviceBase");
    return;
  }
  // Unlike adoptCollectionMember, this always points the function at this device.
  function->setDevice(this);
  mFunctions.put(function->getFunctionID(), function);
  dropFktIDsAnswer();
  // A notifiable function with implicit listeners makes the device subscribe to the client's
  // communication state; onMostCommunicationState then sends auto status when communication comes
  // up.
  if (function->isNotifiable() && function->hasImplicitListeners()) notifyMostCommunicationState();
}

void CZvDeviceBase::reassign(uint16_t oldFktID, CZvFunctionBase* function) {
  if (function == nullptr) return;
  // The function moves in every table that holds it under its old ID. An
  // old entry that holds another function (one that replaced it there)
  // stays: that function is still registered under the ID.
  for (FunctionTable* table : allTables()) {
    // mFunctions gets the function under its new ID even if it did not hold it under the old ID;
    // the mother array table gets it only where it held it. Example: F moves from 0x200 to 0x210
    // while G replaced it at 0x200, so G stays at 0x200 and F is put at 0x210.
    const bool held = table->get(oldFktID) == function;
    if (held) table->erase(oldFktID);
    if (held || table == &mFunctions) table->put(function->getFunctionID(), function);
  }
  for (CZvCollectionRegistryBase* registry : allRegistries())
    registry->reassign(oldFktID, function);
  dropFktIDsAnswer();
}

CZvFunctionBase* CZvDeviceBase::getFunction(uint16_t fktID) const { return mFunctions.get(fktID); }

// Counts in function ID order within the registry; past its end the result is null.
CZvFunctionPropMotherArray* CZvDeviceBase::getMotherArary(size_t index) const {
  return mMotherArrayMaps.getAt(index);
}

// maturity is written only when a function is found; otherwise it keeps its value and the result
// is false.
bool CZvDeviceBase::getFunctionMaturity(uint16_t fktID,
                                        ZvMOSTTypes::eFunctionMaturity& maturity) const {
  CZvFunctionBase* f = getFunction(fktID);
  if (f == nullptr) return false;
  maturity = f->getMaturity();
  return true;
}

bool CZvDeviceBase::isUnwanted(uint16_t fktID) const {
  return ZvSystemConfig::getMOSTConfig().isUnwantedFunktion(mFBlockID, fktID);
}

// ---- listeners ---------------------------------------------------------

void CZvDeviceBase::registerBaseListener(IZvDeviceInfoConsumer* listener) {
  // A null listener is ignored; a duplicate trips a cheap assertion and gets no event.
  if (listener == nullptr) return;
  if (!mBaseListeners.insert(listener).second) {
    doCheapAssert(106, "CZvDeviceBase");
    return;
  }
  // An active device tells only the new listener that it is active. An inactive one asks to be
  // registered when this is its first listener and auto registration is on, and sendRegistration
  // still decides from mState whether a request goes out.
  if (isActive()) {
    CZvDeviceInfoEvent::sendTo(
        listener, CZvDeviceInfoData(CZvDeviceInfoData::REASON_DEVICE_ACTIVATED, getFBlockKey(), 0,
                                    0, CZvDeviceInfoData::kDeviceSession));
  } else if (mBaseListeners.size() == 1 && !mNoAutoRegistration) {
    sendRegistration(true);
  }
}

// Erasing a listener that is not held changes nothing.
void CZvDeviceBase::releaseDevice(IZvDeviceInfoConsumer* listener) {
  mBaseListeners.erase(listener);
  // Also when listener was none of ours: a device that no listener holds
  // any more leaves the server (sendRegistration acts only while active).
  if (mBaseListeners.empty()) sendRegistration(false);
}

// Only mFunctions is walked, for adding here as for deleting below.
void CZvDeviceBase::addGroupObserver(IZvDeviceInfoConsumer* consumer) {
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->addObserver(consumer);
  }
}

void CZvDeviceBase::deleteGroupObserver(IZvDeviceInfoConsumer* consumer) {
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr) entry.second->deleteObserver(consumer);
  }
}

void CZvDeviceBase::notifyBaseListeners(const CZvDeviceInfoData& data) const {
  for (IZvDeviceInfoConsumer* listener : mBaseListeners) CZvDeviceInfoEvent::sendTo(listener, data);
}

// ---- registration and activation ----------------------------------------

bool CZvDeviceBase::sendRegistration(bool doRegister) {
  ZV_CHECK_OWNER_THREAD(mThread);
  if (getFBlockKey() == ZvMOSTTypes::kCatchAllFBlockKey) return false;  // never registered
  bool acts = false;
  // Registering acts from UNREGISTERED or DEREGISTRATION_REQUESTED, and from ACTIVE only while the
  // activation came from an incoming command; deregistering acts only from ACTIVE. Example: an
  // implicitly activated device asked to register sends a request and moves to
  // REGISTRATION_REQUESTED.
  if (doRegister) {
    acts = mState == STATE_UNREGISTERED || mState == STATE_DEREGISTRATION_REQUESTED ||
           (mState == STATE_ACTIVE && mImplicitlyActivated);
  } else {
    acts = mState == STATE_ACTIVE;
  }
  if (!acts) return false;
  mClient->sendRegistration(getFBlockKey(), doRegister, mName);
  // The state records the request in flight; activate later sets ACTIVE and deactivate sets
  // UNREGISTERED.
  mState = doRegister ? STATE_REGISTRATION_REQUESTED : STATE_DEREGISTRATION_REQUESTED;
  // Every request ends the implicit activation, so a second register request from ACTIVE is
  // refused.
  mImplicitlyActivated = false;
  return true;
}

bool CZvDeviceBase::requestChangeInstId(uint8_t newInstID) {
  CZvDeviceAdmin& admin = mClient->getDeviceAdmin();
  // Ask first: an instance change the admin refuses (the key is taken, or
  // the device is not in the admin) leaves the registration as it is.
  if (!admin.canChangeFBlockKey(getFBlockKey(), newInstID)) return false;
  // An active device deregisters first; if that request does not go out, the instance stays as it
  // is.
  if (isActive() && !sendRegistration(false)) return false;
  if (!admin.changeFBlockKey(getFBlockKey(), newInstID)) return false;
  // The result is whether a registration under the new key went out; from UNREGISTERED or
  // DEREGISTRATION_REQUESTED it always does.
  return sendRegistration(true);
}

// The event carries the new key, built from newInstID, while mInstID still holds the old instance.
void CZvDeviceBase::changeFBlockKey(uint8_t newInstID) {
  notifyBaseListeners(CZvDeviceInfoData(CZvDeviceInfoData::REASON_FBLOCKKEY_CHANGED,
                                        ZvMOSTTypes::makeFBlockKey(mFBlockID, newInstID), 0, 0,
                                        CZvDeviceInfoData::kDeviceSession));
  mInstID = newInstID;
}

// Listeners are notified before mState becomes ACTIVE, and the process-wide activation hook runs
// last.
void CZvDeviceBase::activate() {
  if (isActive()) return;
  notifyBaseListeners(CZvDeviceInfoData(CZvDeviceInfoData::REASON_DEVICE_ACTIVATED, getFBlockKey(),
                                        0, 0, CZvDeviceInfoData::kDeviceSession));
  mState = STATE_ACTIVE;
  ZvDeviceCollectionHooks::deviceActivated(*this);
}

// Mother arrays are reset first and skipped in the function loop, so each is reset once; the other
// functions also lose their timers and listeners. Unlike activate, this runs even for a device
// that is not active.
void CZvDeviceBase::deactivate() {
  for (auto& entry : mMotherArrays) {
    if (entry.second != nullptr) entry.second->reset();
  }
  for (auto& entry : mFunctions) {
    CZvFunctionBase* f = entry.second;
    if (f == nullptr || isMotherArray(f)) continue;  // reset once, above
    f->reset();
    f->resetTimers();
    f->clearListeners();
  }
  notifyBaseListeners(CZvDeviceInfoData(CZvDeviceInfoData::REASON_DEVICE_DEACTIVATED,
                                        getFBlockKey(), 0, 0, CZvDeviceInfoData::kDeviceSession));
  mState = STATE_UNREGISTERED;
}

// Only COMMUNICATION_UP acts: every notifiable function then sends its auto status to its implicit
// listeners.
void CZvDeviceBase::onMostCommunicationState(int32_t state) {
  if (state != DSYSMOSTTypes::COMMUNICATION_UP) return;
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr && entry.second->isNotifiable()) {
      entry.second->sendAutoStatusToImplicit();
    }
  }
}

void CZvDeviceBase::notifyMostCommunicationState() { mClient->subscribeCommunicationState(); }

void CZvDeviceBase::setVersion(uint8_t major, uint8_t minor, uint8_t build) {
  mVersion[0] = major;
  mVersion[1] = minor;
  mVersion[2] = build;
}

void CZvDeviceBase::setVersionOverride(uint8_t major, uint8_t minor, uint8_t build) {
  mVersionOverride[0] = major;
  mVersionOverride[1] = minor;
  mVersionOverride[2] = build;
}

// ---- client forwarding ----------------------------------------------------

uint16_t CZvDeviceBase::getOwnDeviceId() const { return mClient->getOwnDeviceID(); }
uint32_t CZvDeviceBase::getMostClientId() const { return mClient->getClientID(); }

// The routing address is split into a device ID and a client ID; for an external MOST address the
// return goes to this client's own ID instead of clientID.
uint32_t CZvDeviceBase::getReturnAdressId(uint32_t routingAddress) const {
  return getReturnAdressId(ZvMOSTTypes::getDeviceId(routingAddress),
                           ZvMOSTTypes::getMostClientId(routingAddress));
}

uint32_t CZvDeviceBase::getReturnAdressId(uint16_t deviceID, uint32_t clientID) const {
  return DSYSMOSTTypes::isExtMostAddress(deviceID) ? getMostClientId() : clientID;
}

// Send processing is on when either the global configuration or this device's own mode enables it.
bool CZvDeviceBase::isAutoSendProcessing() const {
  return ZvMOSTTypes::isSendProcessingEnabled(
             ZvSystemConfig::getMOSTConfig().getAutoProcessingMode()) ||
         ZvMOSTTypes::isSendProcessingEnabled(mAutoProcessingMode);
}

bool CZvDeviceBase::isMsgBundlingActive() const { return mClient->isBatchMode(); }
bool CZvDeviceBase::isCommunicationOk() const { return mClient->isCommunicationOk(); }
void CZvDeviceBase::flushMOSTMessages() { mClient->flushMOSTMessages(); }
void CZvDeviceBase::startMOSTMessages() { mClient->startMOSTMessages(); }

void CZvDeviceBase::clearAllPropertyNotifications(uint32_t routingAddress) {
  for (auto& entry : mFunctions) {
    if (entry.second != nullptr && entry.second->isNotifiable()) {
      entry.second->clearListener(routingAddress);
    }
  }
}

// Builds the message from this device's FBlock ID, instance and own device ID and copies the
// payload into a new buffer; going through sendToClient, an error answer is dropped while blocking
// is on.
void CZvDeviceBase::sendMessage(uint16_t targetDeviceID, uint8_t opType, uint16_t fktID,
                                int32_t txControl, int32_t transmissionType,
                                const CZvByteStream& payload, uint32_t clientID) {
  ZV_CHECK_OWNER_THREAD(mThread);
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(transmissionType);
  msg.transmissionVariant.setTXControl(
      static_cast<DSYSMOSTTypes::eTransmissionTXControl>(txControl));
  msg.header.targetAddress = targetDeviceID;
  msg.header.sourceAddress = getOwnDeviceId();
  msg.header.fblockID = mFBlockID;
  msg.header.instID = mInstID;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = getReturnAdressId(targetDeviceID, clientID);
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  sendToClient(msg);
  CZvTraceScope(kTraceSend)
      .sendFormattedMessage("message is send to device: 0x%x for function: 0x%x", targetDeviceID,
                            fktID);
}

// Static, as it looks only at the message, so both the admin and processMOSTMessage use it.
bool CZvDeviceBase::mustNotBeAnsweredWithError(const CZvMOSTMessageData& message) {
  return ZvMOSTTypes::isReport(ZvMOSTMessageView::opType(message)) ||
         ZvMOSTTypes::isTransmissionFailure(ZvMOSTMessageView::transmissionInfo(message));
}

void CZvDeviceBase::sendToClient(const DSYSMOSTTypes::MessageType& msg, bool batchable) {
  // Only OPTYPE_ERROR and OPTYPE_ERRORACK count as error answers; other answers pass even while
  // blocking is on.
  const bool error = msg.header.opType == ZvMOSTTypes::OPTYPE_ERROR ||
                     msg.header.opType == ZvMOSTTypes::OPTYPE_ERRORACK;
  if (error && mErrorAnswersBlocked) {
    CZvTraceScope(kTraceSend)
        .sendFormattedWarning("no error answer to a report or failed transmission: function 0x%x",
                              msg.header.functionID);
    return;
  }
  mClient->requestServerProcessMessage(msg, batchable);
}

void CZvDeviceBase::processMOSTMessage(CZvMOSTMessageData& message) {
  ZV_CHECK_OWNER_THREAD(mThread);
  // Also when a derived device or a test calls this without the admin.
  const bool blockedBefore = mErrorAnswersBlocked;
  mErrorAnswersBlocked = blockedBefore || mustNotBeAnsweredWithError(message);
  processCommand(message);
  // Restoring rather than clearing keeps the block that the admin set for the surrounding
  // delivery.
  mErrorAnswersBlocked = blockedBefore;
}

void CZvDeviceBase::processCommand(CZvMOSTMessageData& message) {
  // An inactive device is activated by the command itself when configuration allows;
  // mImplicitlyActivated then lets a later register request still go out from ACTIVE.
  if (mActivateOnIncomingMessage && !isActive()) {
    activate();
    mImplicitlyActivated = true;
  }
  const uint16_t fktID = ZvMOSTMessageView::functionID(message);
  const CZvTraceScope trace(kTraceProcess);
  // Asked here first: the formatting call costs even when it writes nothing,
  // and this runs for every command.
  if (trace.isMessageEnabled())
    trace.sendFormattedMessage("process message for function: 0x%x ", fktID);
  // IDs that configuration lists as unwanted for this FBlock are answered as not available, before
  // even the built-in IDs are served.
  if (isUnwanted(fktID)) {
    sendFktNotAvailable(message, false);
    return;
  }
  switch (fktID) {
    // The device always answers kFktIDs itself; a function registered under that ID is dropped
    // from mFunctions after a cheap assertion.
    case kFktIDs:
      if (mFunctions.count(kFktIDs) != 0) {
        doCheapAssert(244, "CZvDeviceBase");
        mFunctions.erase(kFktIDs);
        dropFktIDsAnswer();
      }
      readFktIDs(message);
      return;
    // With notifications blocked or the version disabled, the ID falls through to the function
    // lookup like any other ID.
    case kNotification:
      if (!mBlockNotification) {
        readNotification(message);
        return;
      }
      break;
    case kNotificationCheck:
      if (!mBlockNotification) {
        readNotificationCheck(message);
        return;
      }
      break;
    case kVersion:
      if (mVersionEnabled) {
        readVersion(message);
        return;
      }
      break;
    default:
      break;
  }
  CZvFunctionBase* function = getFunction(fktID);
  // Any other ID without a function gets a not-available answer.
  if (function == nullptr) {
    sendFktNotAvailable(message, true);
    return;
  }
  // The flags that the admin's deliver set on the device pass on to the function before it reads
  // the message.
  function->setInstAnyReceived(mInstAnyReceived);
  function->setReceivedAsBroadcast(mReceivedAsBroadcast);
  // A failed read is only traced here, not answered by the device.
  if (!function->readFromMessage(message, requesterOf(message))) {
    CZvTraceScope(kTraceProcess)
        .sendFormattedMessage("error processing readFromMessage on function: 0x%x", fktID);
  }
}

// ---- net-off ---------------------------------------------------------------

void CZvDeviceBase::netOff(int32_t request, uint16_t devCtrl, uint16_t devID) {
  const CZvTraceScope trace(kTraceNetOff);
  const bool external = request == DSYSMOSTServer::CLEANUP_EXTERNAL;
  if (external) {
    trace.sendFormattedMessage("  CZvDeviceBase netoff external: fblockkey 0x%04X deviceID %X ",
                               getFBlockKey(), getOwnDeviceId());
  } else {
    trace.sendFormattedMessage(
        "  CZvDeviceBase netoff internal: fblockkey 0x%04X deviceID %X (logdev: devCtrl 0x%04X "
        "devID %X) ",
        getFBlockKey(), getOwnDeviceId(), devCtrl, devID);
  }
  // Mother arrays, then mother data channels, then every function still in mFunctions get the
  // net-off, in that order.
  for (auto& entry : mMotherArrays) {
    trace.sendFormattedMessage("  CZvDeviceBase netoff cleanup motherarray-funcId: 0x%04X",
                               entry.first);
    if (entry.second != nullptr) entry.second->netOff(request, devCtrl, devID);
  }
  mMotherDataChannels.forEachFunction([&](uint16_t, CZvFunctionBase* mother) {
    if (mother != nullptr) mother->netOff(request, devCtrl, devID);
  });
  // A function's net-off may destroy others (a mother's data channels), so
  // walk the IDs as they were and skip what has gone meanwhile.
  std::vector<uint16_t> ids;
  for (const auto& entry : mFunctions) ids.push_back(entry.first);
  for (uint16_t id : ids) {
    CZvFunctionBase* function = getFunction(id);
    if (function == nullptr) continue;
    function->netOff(request, devCtrl, devID);
    function->resetTimers();
  }
  // Only an external cleanup clears the implicit filter entries for this key.
  if (external) CZvMOSTImplicitFilter::clear(getFBlockKey());
  // After the client cleans up its responses, listeners get REASON_NETOFF with the request kind in
  // detail.
  mClient->responseCleanUp();
  CZvDeviceInfoData data(CZvDeviceInfoData::REASON_NETOFF, getFBlockKey(), 0, 0,
                         CZvDeviceInfoData::kDeviceSession);
  data.detail = static_cast<uint32_t>(request);
  notifyBaseListeners(data);
}

// ---- reports of the functions ------------------------------------------------

// Functions send through the same gate as the device's own answers, so no
// function answers a report or a failed transmission with an error.
void CZvDeviceBase::postMessage(const DSYSMOSTTypes::MessageType& msg, bool batchable) {
  sendToClient(msg, batchable);
}

// Delegated to the client for this device's FBlock ID.
std::vector<uint16_t> CZvDeviceBase::getBroadcastLogDevs() const {
  return mClient->getBroadcastLogDevs(mFBlockID);
}
