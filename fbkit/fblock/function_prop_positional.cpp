/*
 * Builds and sends the Status of a whole positional value or of one part of it, answers automatic
 * Status requests for a part, and reads Increment and Decrement commands. The derived class's
 * collectPart picks which parameter indexes a pair of position bytes selects. writeAndCheckParams
 * fills mWritten with each element's byte range in the payload it just built. sendPart then uses
 * those ranges, through isPartModified and rememberNotified, to compare against and update
 * mNotifiedValues. writeAndCheckParams must therefore run before either of them on the same
 * payload.
 */
#include "fbkit/fblock/function_prop_positional.h"

#include <algorithm>

#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvFunctionPropPositional",
                                   "writeAndCheckParams");
const CZvTraceScopeDef kTraceAuto("framework_comm_most_CZvFunctionPropPositional",
                                  "sendAutoStatusMessage");
const CZvTraceScopeDef kTraceRead("framework_comm_most_CZvFunctionPropPositional", "readCommand");

}  // namespace

CZvFunctionPropPositional::CZvFunctionPropPositional(uint16_t functionID, uint32_t availableOPTypes)
    : CZvFunctionProperty(functionID, availableOPTypes) {}

// A list shorter than count counts as complete; for example, count 4 with 3 parameters gives true
// without looking at any of them. Otherwise the first null or uninitialized parameter among the
// first count gives false.
bool CZvFunctionPropPositional::isArrayCompleteBefore(uint32_t count,
                                                      const CZvParameterContainer& list) {
  if (list.getSize() < count) return true;
  for (uint32_t i = 0; i < count; ++i) {
    const CZvParameterBase* parameter = list.getParameter(i);
    if (parameter == nullptr || !parameter->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED))
      return false;
  }
  return true;
}

// Shifts a 0-based position up by one, so kAll (-1) becomes byte 0 (everything) and 0 becomes byte
// 1. Only -1 to 254 fit: 254 gives 255, while 255 would need 256 and is refused.
bool CZvFunctionPropPositional::toPositionByte(int32_t pos, uint8_t& byte) {
  if (pos < kAll || pos >= kMaxPosition) return false;
  byte = static_cast<uint8_t>(pos + 1);
  return true;
}

// ---- Status -------------------------------------------------------------------------

void CZvFunctionPropPositional::traceElementFailure(bool write, uint32_t index) const {
  const CZvTraceScope trace(kTraceWrite);
  // index + 1 turns the 0-based list index into the 1-based parameter number shown in the trace.
  if (write) {
    trace.sendFormattedWarning("function: 0x%x coudn't write parameter: %d", getFunctionID(),
                               static_cast<int>(index + 1));
  } else {
    trace.sendFormattedWarning("function: 0x%x parameter %d cannot be send", getFunctionID(),
                               static_cast<int>(index + 1));
  }
}

bool CZvFunctionPropPositional::writeAndCheckParams(CZvByteStream& stream,
                                                    const CZvParameterContainer& container,
                                                    uint16_t pos1, uint16_t pos2, uint8_t opType) {
  // Cleared first so the recorded ranges belong only to this payload.
  mWritten.clear();
  // Positions that do not fit a byte are refused before any byte is written.
  if (pos1 > kMaxPosition || pos2 > kMaxPosition) return false;
  stream.writeU8(static_cast<uint8_t>(pos1));
  stream.writeU8(static_cast<uint8_t>(pos2));
  std::vector<uint32_t> indexes;
  collectPart(container.getSize(), static_cast<uint8_t>(pos1), static_cast<uint8_t>(pos2), indexes);
  mWritten.reserve(indexes.size());
  for (uint32_t index : indexes) {
    CZvParameterBase* parameter = container.getParameter(index);
    // One element that cannot be sent or written fails the whole payload. sendPart and
    // sendAutoStatusMessage then send nothing.
    if (parameter == nullptr || !parameter->canBeSend()) {
      traceElementFailure(false, index);
      return false;
    }
    // from and to are offsets from the start of the stream, which includes the position bytes. For
    // an empty stream, the first element starts at 2.
    const uint32_t from = stream.getSize();
    if (!parameter->writeToStream(&stream, opType)) {
      traceElementFailure(true, index);
      return false;
    }
    mWritten.push_back({index, from, stream.getSize()});
  }
  return true;
}

bool CZvFunctionPropPositional::areParametersModified(const CZvParameterContainer& container,
                                                      uint16_t pos1, uint16_t pos2) const {
  // Out-of-range positions count as unmodified. Otherwise any changed flag among the part's
  // elements is enough.
  if (pos1 > kMaxPosition || pos2 > kMaxPosition) return false;
  std::vector<uint32_t> indexes;
  collectPart(container.getSize(), static_cast<uint8_t>(pos1), static_cast<uint8_t>(pos2), indexes);
  for (uint32_t index : indexes) {
    const CZvParameterBase* parameter = container.getParameter(index);
    if (parameter != nullptr && parameter->hasFlag(CZvParameterBase::FLAG_CACHE_CHANGED))
      return true;
  }
  return false;
}

void CZvFunctionPropPositional::resetStatusParamModification(uint16_t pos1, uint16_t pos2) {
  // (0, 0) is the whole value, so every status parameter is reset. For a part, only its elements
  // are cleared and the others stay pending.
  if (pos1 == 0 && pos2 == 0) {
    resetStatusParamModification();
    return;
  }
  if (pos1 > kMaxPosition || pos2 > kMaxPosition) return;
  std::vector<uint32_t> indexes;
  collectPart(mStatusParams.getSize(), static_cast<uint8_t>(pos1), static_cast<uint8_t>(pos2),
              indexes);
  for (uint32_t index : indexes) {
    if (CZvParameterBase* parameter = mStatusParams.getParameter(index))
      parameter->clearCacheChanged();
  }
}

// A part is new to the listeners when one of its elements differs from what
// they were told last. The parameters' changed flags cannot tell that: the
// same value set twice before the Status clears the flag of a real change.
bool CZvFunctionPropPositional::isPartModified(const CZvByteStream& status, bool whole) const {
  // For a whole Status, a count different from the last whole notification means elements were
  // added or dropped. With -1, the count is unknown, so the Status is new.
  if (whole && mNotifiedCount != static_cast<int64_t>(mWritten.size())) return true;
  const uint8_t* bytes = status.getData();
  for (const SWritten& w : mWritten) {
    // An element the listeners were never told about counts as new.
    if (w.index >= mNotifiedValues.size() || !mNotifiedValues[w.index]) return true;
    const std::vector<uint8_t>& told = *mNotifiedValues[w.index];
    // The size check comes first because std::equal reads told.size() bytes from the payload.
    if (told.size() != w.to - w.from || !std::equal(told.begin(), told.end(), bytes + w.from))
      return true;
  }
  return false;
}

void CZvFunctionPropPositional::rememberNotified(const CZvByteStream& status, bool whole) {
  if (!isNotifyOnChangeOnly()) {
    // Nothing is compared; a stale memory would hide a later change.
    mNotifiedValues.clear();
    mNotifiedCount = -1;
    return;
  }
  const uint8_t* bytes = status.getData();
  for (const SWritten& w : mWritten) {
    // The memory grows to the highest index written, leaving the skipped entries empty.
    if (w.index >= mNotifiedValues.size()) mNotifiedValues.resize(w.index + 1);
    std::optional<std::vector<uint8_t>>& told = mNotifiedValues[w.index];
    if (told) {
      told->assign(bytes + w.from, bytes + w.to);
    } else {
      told.emplace(bytes + w.from, bytes + w.to);
    }
  }
  // Only a whole Status proves the element count; a part leaves it as it was.
  if (whole) mNotifiedCount = static_cast<int64_t>(mWritten.size());
}

bool CZvFunctionPropPositional::send(uint8_t opType) {
  // The call site is passed along so a wrong OPType is reported with this line.
  return sendPart(opType, 0, 0, __LINE__, __FILE__);
}

bool CZvFunctionPropPositional::sendPart(uint8_t opType, uint8_t pos1, uint8_t pos2, int line,
                                         const char* file) {
  checkThread();
  // Every other OPType goes to sendReport instead of building a positional Status.
  if (opType != ZvMOSTTypes::OPTYPE_STATUS) return sendReport(opType, line, file);
  const bool broadcast = isBroadcastSend();
  if (broadcast && !isCommunicationOk()) return false;
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS))) return false;
  CZvByteStream payload;
  if (!writeAndCheckParams(payload, mStatusParams, pos1, pos2, ZvMOSTTypes::OPTYPE_STATUS))
    return false;
  const bool whole = pos1 == 0 && pos2 == 0;
  // Computed before rememberNotified overwrites what the listeners were last told.
  const bool modified = isPartModified(payload, whole);
  if (whole) {
    // Only a whole Status makes the cache valid. sendAutoStatusMessage refuses until then, even if
    // parts were sent.
    setStatusCacheValid(true);
    // The first whole Status ends the initial error.
    clearErrorSet();
  }
  // The reply goes to a pending requester (see reportPositions) or out as a broadcast. The routing
  // is cleared so a later Status does not go to the same requester again.
  if (isRoutingSet() || broadcast) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessage(payload, ZvMOSTTypes::OPTYPE_STATUS, true);
    clearRoutingSet();
  }
  // Listeners are skipped for a broadcast. With notifyOnChangeOnly, they get the Status only when
  // isPartModified found a difference.
  if (isNotifiable() && !broadcast && (modified || !isNotifyOnChangeOnly())) {
    storeLastSent(payload, ZvMOSTTypes::OPTYPE_STATUS);
    sendMessageToNotified(payload, ZvMOSTTypes::OPTYPE_STATUS);
    rememberNotified(payload, whole);
  }
  // Only the part just sent loses its change flags.
  resetStatusParamModification(pos1, pos2);
  return true;
}

bool CZvFunctionPropPositional::sendAutoStatusMessage(uint32_t routingAddress,
                                                      bool eventIfNoCache) {
  return sendAutoStatusMessage(routingAddress, eventIfNoCache, 0, 0);
}

bool CZvFunctionPropPositional::sendAutoStatusMessage(uint32_t routingAddress, bool eventIfNoCache,
                                                      uint8_t pos1, uint8_t pos2) {
  CZvDeviceBase* device = getDevice();
  const CZvTraceScope trace(kTraceAuto);
  // The order of checks is: initial error, then a complete cache, then a position outside the
  // value, then the Status itself.
  if (device != nullptr && isErrorSet() && !eventIfNoCache) {
    trace.sendFormattedMessage("initial error for autostatus is send for function: 0x%x",
                               getFunctionID());
    handleError(getErrorCode(), getErrorInfo(), routingAddress);
    // The initial error stays until the first whole Status.
    setErrorSet();
    return true;
  }
  // Without a device or a whole Status sent earlier, nothing goes out. Only with eventIfNoCache is
  // the failure reported to observers.
  if (!isStatusCacheValid() || device == nullptr) {
    if (eventIfNoCache)
      handleInternalError(CZvDeviceInfoData::REASON_ERROR_AUTOSTATUS, routingAddress);
    return false;
  }
  uint8_t code = 0;
  CZvByteStream info;
  if (isOutsideForAutoStatus(pos1, pos2, code, info)) {
    // Goes out even for a broadcast Get: the position is wrong, not the request.
    CZvByteStream error;
    // The Error payload is the code byte followed by the info supplied by the derived class.
    error.writeU8(code);
    error.write(info.getData(), info.getSize());
    setReceivedAsBroadcast(false);
    postTo(ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), ZvMOSTTypes::OPTYPE_ERROR,
           error, device->getReturnAdressId(routingAddress),
           DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE, false);
    return true;
  }
  CZvByteStream payload;
  // The automatic Status goes only to routingAddress, so unlike sendPart, it leaves listener
  // memory and change flags untouched.
  if (!writeAndCheckParams(payload, mStatusParams, pos1, pos2, ZvMOSTTypes::OPTYPE_STATUS))
    return false;
  setReceivedAsBroadcast(false);
  postTo(ZvMOSTTypes::getDeviceId(routingAddress), device->getInstID(), ZvMOSTTypes::OPTYPE_STATUS,
         payload, device->getReturnAdressId(routingAddress), getTransmissionType(), getTxControl(),
         false);
  return true;
}

// ---- commands -----------------------------------------------------------------------

bool CZvFunctionPropPositional::checkCommand(uint8_t opType, const CZvByteStream& payload,
                                             uint32_t routingAddress, const char* traceShort) {
  // Availability is checked before length, so an unavailable OPType is answered as such even when
  // its payload is short.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) {
    handleOpTypeNotAvailable(opType, routingAddress);
    return false;
  }
  // A payload shorter than the two position bytes gets a length error.
  if (payload.getSize() < kPositionBytes) {
    if (traceShort != nullptr) CZvTraceScope(kTraceRead).sendMessage(traceShort);
    handleErrorLength(routingAddress, opType, &payload);
    return false;
  }
  return true;
}

bool CZvFunctionPropPositional::validateElement(CZvByteStream& stream, CZvParameterBase* parameter,
                                                int32_t& error) {
  // A missing parameter is reported as ERROR_NO_STREAM.
  if (parameter == nullptr) {
    error = CZvParameterBase::ERROR_NO_STREAM;
    return false;
  }
  if (parameter->validateStream(&stream)) return true;
  error = parameter->getError();
  return false;
}

void CZvFunctionPropPositional::readElements(const CZvByteStream& payload,
                                             const CZvParameterContainer& list,
                                             const std::vector<uint32_t>& indexes,
                                             const char* traceFormat) const {
  // Reading starts right after the position bytes. A failed read is only traced, and later
  // elements are still read.
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  for (uint32_t index : indexes) {
    CZvParameterBase* parameter = list.getParameter(index);
    if (parameter == nullptr ||
        !parameter->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) {
      CZvTraceScope(kTraceRead).sendFormattedWarning(traceFormat, static_cast<int>(index + 1));
    }
  }
}

bool CZvFunctionPropPositional::readOneElement(uint8_t opType, CZvParameterBase* parameter,
                                               const CZvByteStream& payload,
                                               uint32_t routingAddress, const char* warningFormat,
                                               bool functionFirst, const char* readFormat) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  int32_t error = CZvParameterBase::ERROR_NONE;
  // Validation runs first so a bad element is answered with an error, as parameter 3, before
  // anything is stored.
  if (!validateElement(stream, parameter, error)) {
    traceValidationFailure(warningFormat, functionFirst, kFirstElementPosition);
    handleParameterError(error, kFirstElementPosition, routingAddress, payload, kPositionBytes,
                         stream.getReadPosition(), opType);
    return false;
  }
  // Bytes left after the single element make the command a length error.
  if (stream.getRemaining() != 0) {
    handleErrorLength(routingAddress, opType, &payload);
    return false;
  }
  // Validation moved the read position, so it is set back to the element before the real read.
  stream.setReadPosition(kPositionBytes);
  if (!parameter->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE)) {
    CZvTraceScope(kTraceRead)
        .sendFormattedWarning(readFormat, static_cast<int>(kFirstElementPosition));
  }
  return true;
}

void CZvFunctionPropPositional::traceValidationFailure(const char* format, bool functionFirst,
                                                       uint32_t position) const {
  // readStepCommand passes a null format, so its validation failures are answered without a trace.
  if (format == nullptr) return;
  const CZvTraceScope trace(kTraceRead);
  if (functionFirst) {
    trace.sendFormattedMessage(format, getFunctionID(), static_cast<int>(position));
  } else {
    trace.sendFormattedMessage(format, static_cast<int>(position), getFunctionID());
  }
}

void CZvFunctionPropPositional::answerPositionError(uint8_t opType, const CZvByteStream& payload,
                                                    uint32_t routingAddress) {
  CZvByteStream info;
  // The info is the single byte 00.
  info.writeU8(0);
  handleCommandError(ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC, info, routingAddress, opType, &payload);
}

void CZvFunctionPropPositional::reportPositions(CZvDeviceInfoData::Reason reason,
                                                uint32_t routingAddress, int32_t posX,
                                                int32_t posY) {
  // The requester is kept so the application's next Status reaches it through sendPart's routing
  // branch.
  setRoutingAddress(routingAddress);
  CZvDeviceInfoData data = makeEvent(reason, routingAddress);
  data.posX = posX;
  data.posY = posY;
  sendDeviceInfoEvents(data);
}

void CZvFunctionPropPositional::readStepCommand(uint8_t opType, const CZvParameterContainer& list,
                                                CZvDeviceInfoData::Reason reason,
                                                const CZvByteStream& payload,
                                                uint32_t routingAddress, const char* traceShort,
                                                const char* traceRead) {
  // The step is element 0 of the command's own list.
  CZvParameterBase* step = list.getParameter(0);
  // This check comes before checkCommand, so a missing step is answered as an unavailable OPType
  // whatever the payload holds.
  if (step == nullptr) {
    // Without a step parameter the property does not take the command.
    handleOpTypeNotAvailable(opType, routingAddress);
    return;
  }
  if (!checkCommand(opType, payload, routingAddress, traceShort)) return;
  if (!readOneElement(opType, step, payload, routingAddress, nullptr, false,
                      "param: %d couldn't be read")) {
    return;
  }
  CZvTraceScope(kTraceRead).sendFormattedMessage(traceRead, getFunctionID());
  // Defaults that eventPositions overwrites. Bytes 0 and 1 exist because checkCommand required
  // two.
  int32_t posX = kAll;
  int32_t posY = kAll;
  eventPositions(payload.getData()[0], payload.getData()[1], posX, posY);
  reportPositions(reason, routingAddress, posX, posY);
}

void CZvFunctionPropPositional::readINCMessage(const CZvByteStream& payload,
                                               uint32_t routingAddress) {
  // Increment and Decrement keep separate step lists and differ only in OPType, event reason and
  // trace text.
  readStepCommand(ZvMOSTTypes::OPTYPE_INCREMENT, mIncParams, CZvDeviceInfoData::REASON_INCREMENT,
                  payload, routingAddress, "message is to short", incrementTrace());
}

void CZvFunctionPropPositional::readDECMessage(const CZvByteStream& payload,
                                               uint32_t routingAddress) {
  readStepCommand(ZvMOSTTypes::OPTYPE_DECREMENT, mDecParams, CZvDeviceInfoData::REASON_DECREMENT,
                  payload, routingAddress, "message is to short", decrementTrace());
}
