/*
 * Runs data channels. A mother hands out function IDs from its free list to controllers that
 * create a channel. It keeps one window per ID with the requester's routing address and pushes
 * data to that requester as a Status message. CreateDataChannel and RemoveDataChannel read the
 * request through openRequest, find the mother through the device and pass the session on. The
 * mother then answers through the device's create and remove methods, updates the channel list and
 * fires a device-info event. On network-off the mother drops the windows of the controllers that
 * vanished, and cleanup deletes the rest when the mother is destroyed.
 */
#include "fbkit/collections/function_data_channel.h"

#include <utility>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/most_types.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceCreate("framework_comm_most_CZvFunctionCreateDataChannel",
                                    "readSTARTRESULTACKMessage");
const CZvTraceScopeDef kTraceRemove("framework_comm_most_CZvFunctionRemoveDataChannel",
                                    "readSTARTRESULTACKMessage");

// Where missing parts are reported.
constexpr int kRemoveWithoutDeviceLine = 151;
constexpr int kNetOffWithoutDeviceLine = 273;
constexpr int kNetOffWithoutListLine = 276;

// A null device gives a null list, so callers simply skip the list update.
CZvFunctionDataChannelList* listOf(CZvDeviceBase* device) {
  return device == nullptr
             ? nullptr
             : static_cast<CZvFunctionDataChannelList*>(device->getDataChannelListPtr());
}

// Unlike listOf, createOf and removeOf dereference the device, so their callers check it for null
// first.
CZvFunctionCreateDataChannel* createOf(CZvDeviceBase* device) {
  return static_cast<CZvFunctionCreateDataChannel*>(device->getCreateDataChannelPtr());
}

CZvFunctionRemoveDataChannel* removeOf(CZvDeviceBase* device) {
  return static_cast<CZvFunctionRemoveDataChannel*>(device->getRemoveDataChannelPtr());
}

}  // namespace

// ---- the channel ----------------------------------------------------------------------

CZvFunctionDataChannel::CZvFunctionDataChannel(uint16_t functionID)
    : CZvFunctionPropUnclassified(functionID, ZvDataChannel::kChannelOPTypes) {
  // The status consists of the data stream alone. The cache starts out invalid.
  mStatusParams.addParameter(&mData);
  setNotifiable(true);
  setAutoError(true);
  setAutomatic(true);
  setStatusCacheValid(false);
}

CZvFunctionDataChannel::~CZvFunctionDataChannel() = default;

void CZvFunctionDataChannel::setData(const CZvByteStream& data) { mData.setValueStream(&data); }

// Reset also drops the data and invalidates the cache, so the next status needs setData again.
void CZvFunctionDataChannel::reset() {
  CZvFunctionPropUnclassified::reset();
  mData.invalidateData();
  setStatusCacheValid(false);
}

// ---- the mother -----------------------------------------------------------------------

CZvFunctionMotherDataChannel::CZvFunctionMotherDataChannel(uint16_t functionID)
    : CZvFunctionPropUnclassified(functionID) {}

// Deletes every channel still held and returns each ID to the free list.
CZvFunctionMotherDataChannel::~CZvFunctionMotherDataChannel() { cleanup(); }

CZvFunctionDataChannel* CZvFunctionMotherDataChannel::getDataWindow(uint16_t sinkHandle) const {
  auto it = mDataWindows.find(sinkHandle);
  // Windows are keyed by the channel's function ID, which is also the sink handle the creator got
  // in its ResultAck.
  return it == mDataWindows.end() ? nullptr : it->second->mChannel;
}

void CZvFunctionMotherDataChannel::sendEvent(CZvDeviceInfoData::Reason reason,
                                             uint16_t sinkHandle) const {
  CZvDeviceInfoData data(reason, getDevice()->getFBlockKey(), getFunctionID(), 0, sinkHandle);
  // The event carries -1 instead of a line position.
  data.posX = -1;
  data.posY = -1;
  sendDeviceInfoEvents(data);
}

void CZvFunctionMotherDataChannel::createDataWindow(uint64_t session, uint32_t routingAddress) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) return;
  CZvFunctionCreateDataChannel* create = createOf(device);
  // When no spare ID is left, the creator gets a function-specific ErrorAck with empty info and
  // nothing is created.
  if (mFreeChannelFktIDs.empty()) {
    if (create != nullptr)
      create->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    return;
  }
  // The front ID goes first. Destroy appends freed IDs at the back, while net-off and cleanup put
  // them at the front.
  const uint16_t id = mFreeChannelFktIDs.front();
  mFreeChannelFktIDs.erase(mFreeChannelFktIDs.begin());
  auto window = std::make_unique<tSessionDataWindow>();
  window->mFktID = id;
  window->mRoutingAddress = routingAddress;
  // The mother holds the raw pointer and deleteDataWindow deletes it. The channel is also
  // registered with the device as a function.
  window->mChannel = new CZvFunctionDataChannel(id);
  window->mChannel->setDevice(device);
  device->addFunction(window->mChannel);
  mDataWindows[id] = std::move(window);
  // The ResultAck goes out before the list and the event learn of the channel.
  if (create != nullptr) create->sendResult(session, id);
  if (CZvFunctionDataChannelList* list = listOf(device)) {
    // Only the low 16 bits of the routing address go to the list; for example, 0x00051234 gives
    // 0x1234.
    list->reactOnCreation(getFunctionID(), id, static_cast<uint16_t>(routingAddress));
  }
  sendEvent(CZvDeviceInfoData::REASON_CREATE_DATAWINDOW, id);
}

void CZvFunctionMotherDataChannel::destroyDataWindow(uint64_t session, uint16_t sinkHandle) {
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) return;
  CZvFunctionRemoveDataChannel* remove = removeOf(device);
  // An unknown sink handle gets a function-specific ErrorAck, and the free list is left unchanged.
  if (!hasDataWindow(sinkHandle)) {
    if (remove != nullptr)
      remove->sendError(session, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, CZvByteStream());
    return;
  }
  deleteDataWindow(sinkHandle);
  // A removed ID waits behind the ones already spare.
  mFreeChannelFktIDs.push_back(sinkHandle);
  if (remove != nullptr) remove->sendResult(session);
  if (CZvFunctionDataChannelList* list = listOf(device)) list->reactOnRemove(sinkHandle);
  sendEvent(CZvDeviceInfoData::REASON_DESTROY_DATAWINDOW, sinkHandle);
}

// Unknown handles are ignored.
void CZvFunctionMotherDataChannel::deleteDataWindow(uint16_t sinkHandle) {
  auto it = mDataWindows.find(sinkHandle);
  if (it == mDataWindows.end()) return;
  CZvFunctionDataChannel* channel = it->second->mChannel;
  // The channel's destructor takes it out of its device's tables.
  delete channel;
  // The entry is erased only after the delete, because the channel pointer was read through it.
  mDataWindows.erase(it);
}

void CZvFunctionMotherDataChannel::setActive(uint16_t sinkHandle, bool active) {
  CZvFunctionDataChannel* channel = getDataWindow(sinkHandle);
  // Does nothing for an unknown handle or for a mother without a device.
  if (channel == nullptr || getDevice() == nullptr) return;
  channel->setActive(active);
  sendEvent(active ? CZvDeviceInfoData::REASON_DATAWINDOW_ACTIVATED
                   : CZvDeviceInfoData::REASON_DATAWINDOW_DEACTIVATED,
            sinkHandle);
}

// Sends only to the controller that created the channel: the routing address comes from the
// window, and the transmission settings are copied from the mother. Returns false for an unknown
// handle.
bool CZvFunctionMotherDataChannel::send(uint16_t sinkHandle, const CZvByteStream& data) {
  auto it = mDataWindows.find(sinkHandle);
  if (it == mDataWindows.end()) return false;
  CZvFunctionDataChannel* channel = it->second->mChannel;
  channel->setData(data);
  channel->setTransmission(getTransmissionType(), getTxControl());
  channel->setRoutingAddress(it->second->mRoutingAddress);
  return channel->send(ZvMOSTTypes::OPTYPE_STATUS);
}

// The list hears of the removal before the channel is deleted.
void CZvFunctionMotherDataChannel::dropForNetOff(uint16_t sinkHandle) {
  if (CZvFunctionDataChannelList* list = listOf(getDevice())) list->reactOnRemove(sinkHandle);
  // The ID of a controller that vanished is handed out next.
  mFreeChannelFktIDs.insert(mFreeChannelFktIDs.begin(), sinkHandle);
  deleteDataWindow(sinkHandle);
}

void CZvFunctionMotherDataChannel::netOff(int32_t request, uint16_t devCtrl, uint16_t devID) {
  // The base class's net-off runs first.
  CZvFunctionPropUnclassified::netOff(request, devCtrl, devID);
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(kNetOffWithoutDeviceLine, "CZvFunctionMotherDataChannel");
    return;
  }
  // A missing list is only flagged. Net-off carries on, and dropForNetOff then skips the list.
  if (device->getDataChannelListPtr() == nullptr) {
    doCheapAssert(kNetOffWithoutListLine, "CZvFunctionMotherDataChannel");
  }
  // CLEANUP_EXTERNAL drops every window whose requester counts as external. Any other request
  // drops only the windows of devID.
  const bool external = request == DSYSMOSTServer::CLEANUP_EXTERNAL;
  std::vector<uint16_t> gone;
  // IDs are collected first because dropForNetOff erases from mDataWindows. The walk runs from the
  // highest ID down and each ID is inserted at the front, so the freed IDs end up at the front in
  // ascending order. For example, windows 0x10 and 0x12 leave the list starting 0x10, 0x12.
  for (auto it = mDataWindows.rbegin(); it != mDataWindows.rend(); ++it) {
    // Only the low 16 bits of the stored routing address are compared.
    const uint16_t requester = static_cast<uint16_t>(it->second->mRoutingAddress);
    if (external ? ZvMOSTTypes::isExternal(requester) : requester == devID)
      gone.push_back(it->first);
  }
  for (uint16_t id : gone) dropForNetOff(id);
}

void CZvFunctionMotherDataChannel::cleanup() {
  while (!mDataWindows.empty()) {
    // Works in the same order as net-off: highest ID first, each put at the front, so the freed
    // IDs lead the free list in ascending order.
    const uint16_t id = std::prev(mDataWindows.end())->first;
    mFreeChannelFktIDs.insert(mFreeChannelFktIDs.begin(), id);
    deleteDataWindow(id);
  }
}

// ---- the methods ----------------------------------------------------------------------

CZvFunctionDataChannelMethod::CZvFunctionDataChannelMethod(uint16_t functionID)
    : CZvFunctionMethodUnclassified(functionID, ZvDynArray::kMethodOPTypes) {}

// Each request carries one 16-bit value after the sender handle. The session owns that parameter,
// and it is the first StartResultAck parameter, which getRequestValue reads.
void CZvFunctionDataChannelMethod::InitializeSession(tSession& session) {
  auto* value = new CZvParaNumber(uint16_t{0});
  session.ownedParams.addParameter(value);
  session.startResultAckParams.addParameter(value);
}

uint16_t CZvFunctionDataChannelMethod::getRequestValue(uint64_t session) const {
  const tSession* s = getSession(session);
  const CZvParameterBase* p = s == nullptr ? nullptr : s->startResultAckParams.getParameter(0);
  // Gives 0 for an unknown session or a missing parameter, the same as a request whose value is 0.
  return p == nullptr ? 0 : p->getValueUINT16();
}

bool CZvFunctionDataChannelMethod::hasRequestFlag(uint64_t session, uint32_t flag) const {
  const tSession* s = getSession(session);
  const CZvParameterBase* p = s == nullptr ? nullptr : s->startResultAckParams.getParameter(0);
  return p != nullptr && p->hasFlag(flag);
}

bool CZvFunctionDataChannelMethod::sendError(uint64_t session, uint8_t errorCode,
                                             const CZvByteStream& info) {
  // Returns false, setting nothing, when the session is gone.
  if (getSession(session) == nullptr) return false;
  setErrorCode(session, errorCode);
  setErrorInfo(session, info);
  return sendAck(session, ZvMOSTTypes::OPTYPE_ERRORACK);
}

bool CZvFunctionDataChannelMethod::openRequest(const CZvByteStream& payload,
                                               uint32_t routingAddress, uint64_t& handle,
                                               uint16_t& value) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  uint16_t senderHandle = 0;
  handle = kNoSession;
  // The 16-bit big-endian sender handle comes first. If it can't be read, the call fails with
  // handle left at kNoSession and nothing sent.
  if (!stream.readU16BE(senderHandle)) return false;
  handle = createSessionHandle(senderHandle, routingAddress, true);
  // If addSession fails, false is returned with handle already set and no answer sent.
  if (!addSession(handle)) return false;
  tSession& session = *getSession(handle);
  // rest covers the bytes after the sender handle. They are validated against the session's
  // parameters before any is read, so a bad request changes no value.
  const CZvByteStream rest(payload.getData() + stream.getReadPosition(), stream.getRemaining());
  uint8_t code = 0;
  CZvByteStream info;
  if (!validateStream(rest, session.startResultAckParams, code, info)) {
    sendError(handle, code, info);
    return false;
  }
  readFromStream(rest, session.startResultAckParams);
  value = getRequestValue(handle);
  return true;
}

CZvFunctionCreateDataChannel::CZvFunctionCreateDataChannel()
    : CZvFunctionDataChannelMethod(ZvDataChannel::kFktIDCreateDataChannel) {}

// Create also adds a sink-handle parameter, owned by the session, as its first ResultAck
// parameter.
void CZvFunctionCreateDataChannel::InitializeSession(tSession& session) {
  CZvFunctionDataChannelMethod::InitializeSession(session);
  auto* sinkHandle = new CZvParaNumber(uint16_t{0});
  session.ownedParams.addParameter(sinkHandle);
  session.resultAckParams.addParameter(sinkHandle);
}

bool CZvFunctionCreateDataChannel::setSinkHandle(uint64_t session, uint16_t sinkHandle) {
  tSession* s = getSession(session);
  CZvParameterBase* p = s == nullptr ? nullptr : s->resultAckParams.getParameter(0);
  return p != nullptr && p->setValueUINT16(sinkHandle);
}

uint16_t CZvFunctionCreateDataChannel::getCacheSinkHandle(uint64_t session) const {
  const tSession* s = getSession(session);
  const auto* p = s == nullptr
                      ? nullptr
                      : static_cast<const CZvParaNumber*>(s->resultAckParams.getParameter(0));
  return p == nullptr ? 0 : p->getCacheValueUINT16();
}

bool CZvFunctionCreateDataChannel::isCacheSinkHandleInitialized(uint64_t session) const {
  const tSession* s = getSession(session);
  const CZvParameterBase* p = s == nullptr ? nullptr : s->resultAckParams.getParameter(0);
  return p != nullptr && p->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
}

bool CZvFunctionCreateDataChannel::sendResult(uint64_t session, uint16_t sinkHandle) {
  // Fails without sending when the session or its parameter is gone, or when setValueUINT16
  // refuses the value.
  if (!setSinkHandle(session, sinkHandle)) return false;
  return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
}

uint64_t CZvFunctionCreateDataChannel::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                 uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  uint16_t fktIDMother = 0;
  if (!openRequest(payload, routingAddress, handle, fktIDMother)) return handle;
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) return handle;
  CZvTraceScope(kTraceCreate)
      .sendFormattedMessage("create data channel for mother data channel: 0x%x", fktIDMother);
  // The mother is found by the ID in the request. A wrong ID gets an ErrorAck with the position
  // kPositionFktIDMother and the ID in big-endian order.
  CZvFunctionMotherDataChannel* mother = device->getMotherDataChannel(fktIDMother);
  if (mother == nullptr) {
    CZvByteStream info;
    info.writeU8(ZvDataChannel::kPositionFktIDMother);
    info.writeU16BE(fktIDMother);
    sendError(handle, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    return handle;
  }
  // The mother answers this session through the device's create method.
  mother->createDataWindow(handle, routingAddress);
  return handle;
}

CZvFunctionRemoveDataChannel::CZvFunctionRemoveDataChannel()
    : CZvFunctionDataChannelMethod(ZvDataChannel::kFktIDRemoveDataChannel) {}

bool CZvFunctionRemoveDataChannel::sendResult(uint64_t session) {
  return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);
}

uint64_t CZvFunctionRemoveDataChannel::readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                                                 uint32_t routingAddress) {
  uint64_t handle = kNoSession;
  uint16_t sinkHandle = 0;
  if (!openRequest(payload, routingAddress, handle, sinkHandle)) return handle;
  CZvDeviceBase* device = getDevice();
  if (device == nullptr) {
    doCheapAssert(kRemoveWithoutDeviceLine, "CZvFunctionRemoveDataChannel");
    return handle;
  }
  CZvTraceScope(kTraceRemove).sendFormattedMessage("remove data channel: 0x%x", sinkHandle);
  // The mother is found through the sink handle, which is the channel's function ID.
  CZvFunctionMotherDataChannel* mother = device->getMotherDataChannel4DataWindow(sinkHandle);
  if (mother == nullptr) {
    // Nobody holds the channel: the session ends without answer.
    deleteSession(handle);
    return handle;
  }
  // The mother answers through the device's remove method and frees the ID.
  mother->destroyDataWindow(handle, sinkHandle);
  return handle;
}
