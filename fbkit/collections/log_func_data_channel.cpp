/*
 * Keeps the controller's view of an FBlock's data channels. A mother asks for a channel through
 * the CreateDataChannel shadow, and that request's sender handle becomes the view ID. When the
 * ResultAck brings the sink handle, the mother registers a CZvLogFuncDataChannel under it with the
 * logical device. RemoveDataChannel works the same way in reverse, with the view dropped only when
 * the FBlock confirms. Both method shadows keep each request, with its mother and parameter, under
 * the sender handle until the answer is applied or the mother goes away.
 */
#include "fbkit/collections/log_func_data_channel.h"

#include <iterator>
#include <vector>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/controller/log_dev_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scope for the mother's messages and errors; kTraceMethod serves CreateDataChannel's
// invalid sink handle.
const CZvTraceScopeDef kTraceMother("framework_comm_most_CZvLogFuncMotherDataChannel",
                                    "dataWindow");
const CZvTraceScopeDef kTraceMethod("framework_comm_most_CZvLogFuncDataChannelMethod",
                                    "readRESULTACKMessage");

// Where an unknown OPType given to the method shadows is reported.
constexpr int kSendAssertLine = 112;
// 1-based position of SinkHandle in CreateDataChannel's ResultAck.
constexpr uint8_t kPositionSinkHandle = 0x01;

// The logical device's method shadow: the one it names, else the one
// registered under the method's function ID.
template <typename T>
T* shadowOf(CZvLogDevBase* logDev, uint16_t fktID) {
  if (logDev == nullptr) return nullptr;
  // The named pointer depends only on whether fktID is CreateDataChannel; any other ID takes
  // getRemoveDataChannelPtr.
  CZvLogFuncBase* named = fktID == ZvDataChannel::kFktIDCreateDataChannel
                              ? logDev->getCreateDataChannelPtr()
                              : logDev->getRemoveDataChannelPtr();
  // dynamic_cast yields null when the function found is not a T, so callers must check the result.
  return dynamic_cast<T*>(named != nullptr ? named : logDev->findFunction(fktID));
}

}  // namespace

// ---- the channel ---------------------------------------------------------------------------

CZvLogFuncDataChannel::CZvLogFuncDataChannel(const CZvLogFuncBaseConfig& config,
                                             uint16_t sinkHandle)
    : CZvLogFuncPropUnclassified(config) {
  // The channel's function ID is the sink handle, so the logical device routes that channel's
  // Status reports to this object.
  setFunctionID(sinkHandle);
  setAvailableOPTypes(ZvDataChannel::kChannelOPTypes);
  // Registering mData with the status parameters is what lets a Status fill the data read by
  // getData().
  mStatusParams.addParameter(&mData);
}

// ---- the mother ----------------------------------------------------------------------------

CZvLogFuncMotherDataChannel::CZvLogFuncMotherDataChannel(const CZvLogFuncBaseConfig& config,
                                                         uint16_t functionID)
    : CZvLogFuncProperty(config) {
  setFunctionID(functionID);
}

CZvLogFuncMotherDataChannel::~CZvLogFuncMotherDataChannel() {
  // Answers still on their way must not reach a mother that is gone.
  CZvLogDevBase* logDev = getLogDev();
  for (uint16_t fktID :
       {ZvDataChannel::kFktIDCreateDataChannel, ZvDataChannel::kFktIDRemoveDataChannel}) {
    if (auto* method = shadowOf<CZvLogFuncDataChannelMethod>(logDev, fktID))
      method->forgetMother(this);
  }
  while (!mViews.empty()) dropView(std::prev(mViews.end()));
}

uint16_t CZvLogFuncMotherDataChannel::addView() {
  auto* create =
      shadowOf<CZvLogFuncCreateDataChannel>(getLogDev(), ZvDataChannel::kFktIDCreateDataChannel);
  if (create == nullptr) return kNoView;
  // The sender handle of the create request becomes the view ID once the answer arrives.
  return create->create(this);
}

bool CZvLogFuncMotherDataChannel::removeView(uint16_t viewID) {
  auto it = mViews.find(viewID);
  auto* remove =
      shadowOf<CZvLogFuncRemoveDataChannel>(getLogDev(), ZvDataChannel::kFktIDRemoveDataChannel);
  // The view stays in mViews until the FBlock's ResultAck reaches removeDataWindow; true only
  // means the request was sent.
  if (it == mViews.end() || remove == nullptr) return false;
  return remove->remove(this, it->second.sinkHandle) != CZvLogFuncMethod::kNoHandle;
}

void CZvLogFuncMotherDataChannel::createDataWindow(uint16_t viewID, uint16_t sinkHandle) {
  CZvLogDevBase* logDev = getLogDev();
  if (logDev == nullptr) return;
  // findFunction with the sink handle checks whether the logical device already has a function
  // under that ID.
  if (logDev->findFunction(sinkHandle) != nullptr) {
    // The FBlock handed out an ID this device already uses for something
    // else; registering over it would leave that function unreachable.
    CZvTraceScope(kTraceMother)
        .sendFormattedError("mother data channel: 0x%04X sink handle 0x%04X is taken",
                            getFunctionID(), sinkHandle);
    return;
  }
  auto existing = mViews.find(viewID);
  // An older view under the same ID is dropped first, so its channel is unregistered before the
  // map slot is reused.
  if (existing != mViews.end()) dropView(existing);
  tView& view = mViews[viewID];
  view.viewID = viewID;
  view.sinkHandle = sinkHandle;
  view.channel = std::make_unique<CZvLogFuncDataChannel>(getConfig(), sinkHandle);
  // The logical device gets a raw pointer, while the mother keeps ownership through view.channel.
  // dropView unregisters the channel before freeing it.
  logDev->addFunction(view.channel.get());
  CZvTraceScope(kTraceMother)
      .sendFormattedMessage(
          "data channel 0x%04X created for mother data channel: 0x%04X, view: 0x%04X", sinkHandle,
          getFunctionID(), viewID);
  raise(CZvLogDevInfoData::REASON_DATAWINDOW_CREATE, viewID);
}

void CZvLogFuncMotherDataChannel::removeDataWindow(uint16_t sinkHandle) {
  const uint16_t viewID = findSession4FuncID(sinkHandle);
  auto it = mViews.find(viewID);
  // findSession4FuncID returns 0 for an unknown sink handle, so the sink handle is compared again.
  // For example, with view 0 holding sink 0x10, removing 0x20 finds view 0, sees 0x10 != 0x20 and
  // returns without dropping it.
  if (it == mViews.end() || it->second.sinkHandle != sinkHandle) return;
  dropView(it);
  raise(CZvLogDevInfoData::REASON_DATAWINDOW_DESTROY, viewID);
}

uint16_t CZvLogFuncMotherDataChannel::findSession4FuncID(uint16_t sinkHandle) const {
  // Views are visited in ascending view ID, so the first match wins.
  for (const auto& entry : mViews) {
    if (entry.second.sinkHandle == sinkHandle) return entry.first;
  }
  return 0;
}

void CZvLogFuncMotherDataChannel::deleteView(uint16_t viewID) {
  auto it = mViews.find(viewID);
  if (it != mViews.end()) dropView(it);
}

void CZvLogFuncMotherDataChannel::reset() {
  // The base property is reset first, then every view and its registered channel is dropped.
  CZvLogFuncProperty::reset();
  while (!mViews.empty()) dropView(std::prev(mViews.end()));
}

CZvLogFuncDataChannel* CZvLogFuncMotherDataChannel::getDataChannel(uint16_t viewID) const {
  auto it = mViews.find(viewID);
  return it == mViews.end() ? nullptr : it->second.channel.get();
}

uint16_t CZvLogFuncMotherDataChannel::getSinkHandle(uint16_t viewID) const {
  auto it = mViews.find(viewID);
  return it == mViews.end() ? 0 : it->second.sinkHandle;
}

void CZvLogFuncMotherDataChannel::handleError(uint32_t reason, uint16_t functionID, uint8_t code,
                                              const CZvByteStream& info) {
  mErrorCode = code;
  mErrorInfo = info;
  mErrorSet = true;
  CZvLogDevInfoData data = makeEventData(reason);
  // The event carries the function ID of the method whose request failed, not the mother's own ID.
  data.functionID = functionID;
  sendLogDevInfoEvents(data);
}

void CZvLogFuncMotherDataChannel::dropView(std::map<uint16_t, tView>::iterator it) {
  CZvLogDevBase* logDev = getLogDev();
  // removeFunction comes before erase because erase destroys the channel the logical device still
  // points to.
  if (logDev != nullptr && it->second.channel != nullptr)
    logDev->removeFunction(it->second.channel.get());
  mViews.erase(it);
}

void CZvLogFuncMotherDataChannel::raise(uint32_t reason, uint16_t viewID) {
  sendLogDevInfoEvents(makeEventData(reason, viewID));
}

// ---- the method shadows ----------------------------------------------------------------------

CZvLogFuncDataChannelMethod::CZvLogFuncDataChannelMethod(const CZvLogFuncBaseConfig& config,
                                                         uint16_t functionID)
    : CZvLogFuncCollectionMethod(config, functionID, ZvDynArray::kMethodOPTypes, nullptr) {}

void CZvLogFuncDataChannelMethod::forget(uint16_t handle) {
  // The session lists the request's parameter: it goes first.
  deleteSession(handle);
  // Erasing the request frees the parameter whose address the session held.
  mRequests.erase(handle);
}

void CZvLogFuncDataChannelMethod::forgetMother(const CZvLogFuncMotherDataChannel* mother) {
  // Handles are collected first because forget erases from mRequests and would invalidate the
  // loop's iterator.
  std::vector<uint16_t> handles;
  for (const auto& entry : mRequests) {
    if (entry.second->mother == mother) handles.push_back(entry.first);
  }
  for (uint16_t handle : handles) forget(handle);
}

uint16_t CZvLogFuncDataChannelMethod::request(CZvLogFuncMotherDataChannel* mother, uint16_t value,
                                              uint16_t sinkHandle) {
  const uint16_t handle = addSession();
  tSession* session = getSession(handle);
  // Without a session there is nowhere to attach the parameter, so no request is made.
  if (session == nullptr) return kNoHandle;
  auto r = std::make_unique<tRequest>();
  r->mother = mother;
  r->sinkHandle = sinkHandle;
  if (!r->param.setValueUINT16(value)) {
    // Only the session exists yet, so deleting it is enough.
    deleteSession(handle);
    return kNoHandle;
  }
  // The session holds the parameter's address. The request lives on the heap, so moving the
  // unique_ptr into the map keeps that address valid.
  session->startResultAckParams.addParameter(&r->param);
  mRequests[handle] = std::move(r);
  if (!sendAckCommand(handle, ZvMOSTTypes::OPTYPE_STARTRESULTACK, kSendAssertLine)) {
    // forget removes both the session and the stored request.
    forget(handle);
    return kNoHandle;
  }
  return handle;
}

bool CZvLogFuncDataChannelMethod::resultToRequester(uint16_t handle, CZvByteStream& payload) {
  auto it = mRequests.find(handle);
  if (it == mRequests.end()) return false;
  applyResult(handle, *it->second, payload);
  // true even when applyResult rejects the answer, so no logical device event follows.
  return true;
}

bool CZvLogFuncDataChannelMethod::errorToRequester(uint16_t handle, uint8_t code,
                                                   const CZvByteStream& info) {
  auto it = mRequests.find(handle);
  // A request without a mother returns false, so the base class sends a logical device event
  // instead.
  if (it == mRequests.end() || it->second->mother == nullptr) return false;
  it->second->mother->handleError(CZvLogDevInfoData::REASON_ERROR, getFunctionID(), code, info);
  return true;
}

// ---- CreateDataChannel -----------------------------------------------------------------------

CZvLogFuncCreateDataChannel::CZvLogFuncCreateDataChannel(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncDataChannelMethod(config, ZvDataChannel::kFktIDCreateDataChannel) {}

uint16_t CZvLogFuncCreateDataChannel::create(CZvLogFuncMotherDataChannel* mother) {
  if (mother == nullptr) return kNoHandle;
  // The mother's function ID is the request parameter; the sink handle is not known until the
  // answer arrives, so 0 is stored.
  return request(mother, mother->getFunctionID(), 0);
}

void CZvLogFuncCreateDataChannel::applyResult(uint16_t handle, const tRequest& r,
                                              CZvByteStream& results) {
  CZvParaNumber sinkHandle{uint16_t{0}};
  // The start position is kept so the value can be read from the sink handle's first byte,
  // wherever validation leaves the read position.
  const uint32_t start = results.getReadPosition();
  if (!sinkHandle.validateStream(&results)) {
    CZvTraceScope(kTraceMethod)
        .sendFormattedError("function: 0x%x invalid sink handle, session: 0x%x", getFunctionID(),
                            handle);
    clearErrorSet();
    // The error is recorded on this method with position kPositionSinkHandle; the mother is not
    // told and no view is created.
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                kPositionSinkHandle);
    return;
  }
  CZvByteStream value(results.getData() + start, results.getSize() - start);
  sinkHandle.readFromStream(&value, true, ZvMOSTTypes::OPTYPE_RESULTACK);
  // The request's sender handle becomes the view ID, matching what addView returned.
  if (r.mother != nullptr) r.mother->createDataWindow(handle, sinkHandle.getValueUINT16());
}

// ---- RemoveDataChannel -----------------------------------------------------------------------

CZvLogFuncRemoveDataChannel::CZvLogFuncRemoveDataChannel(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncDataChannelMethod(config, ZvDataChannel::kFktIDRemoveDataChannel) {}

uint16_t CZvLogFuncRemoveDataChannel::remove(CZvLogFuncMotherDataChannel* mother,
                                             uint16_t sinkHandle) {
  if (mother == nullptr) return kNoHandle;
  // The sink handle is both sent and kept, because the ResultAck's parameters are not read.
  return request(mother, sinkHandle, sinkHandle);
}

void CZvLogFuncRemoveDataChannel::applyResult(uint16_t, const tRequest& r, CZvByteStream&) {
  // The ResultAck's contents are ignored; the sink handle kept with the request names the channel
  // to drop.
  if (r.mother != nullptr) r.mother->removeDataWindow(r.sinkHandle);
}
