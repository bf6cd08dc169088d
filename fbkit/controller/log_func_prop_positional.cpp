/*
 * Shared sending, Status checking and typed access for the positional property kinds. sendPart
 * picks the parameter list and availability mask for an op type, has the kind's
 * writeAndCheckParams override build the payload, sends it and starts supervision. A kind reads a
 * Status with the helpers in order: acceptStatus first, then validateElement over every element it
 * will take, failStatus or refuseStatusPosition when one fails, and only then readStatusElements
 * and deliverStatus, so a refused Status changes no parameter. Every typed getter and setter goes
 * through the kind's accessAt and falls back to a default or false when it returns null.
 */
#include "fbkit/controller/log_func_prop_positional.h"

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncPropPositional",
                                    "readSTATUSMessage");
}  // namespace

bool CZvLogFuncPropPositional::isArrayCompleteBefore(uint32_t count,
                                                     const CZvParameterContainer& list) {
  // Only the first count entries are checked; a null entry or one without FLAG_INITIALIZED ends
  // the scan with false, and count 0 gives true. Example: count 3 on a list of 2 returns true
  // before any flag is looked at.
  if (list.getSize() < count) return true;
  for (uint32_t i = 0; i < count; ++i) {
    const CZvParameterBase* parameter = list.getParameter(i);
    if (parameter == nullptr || !parameter->hasFlag(CZvParameterBase::FLAG_INITIALIZED))
      return false;
  }
  return true;
}

bool CZvLogFuncPropPositional::toPositionByte(int32_t pos, uint8_t& byte) {
  // A position one byte cannot carry must not wrap around to another one
  // (position 256 would become 0, the whole value).
  if (pos < kAll || pos >= 0xFF) return false;
  // Shifts to the 1-based byte: kAll (-1) becomes 0, the whole value, 0 becomes 1 and 254 becomes
  // 255, the largest accepted; 255 and anything below -1 were refused above.
  byte = static_cast<uint8_t>(pos + 1);
  return true;
}

// ---- commands ---------------------------------------------------------------------

bool CZvLogFuncPropPositional::sendPart(uint8_t opType, uint8_t x, uint8_t y, int assertLine,
                                        bool checkMaskOfSteps) {
  // Each op type chooses its own parameter list and availability mask; step marks Increment and
  // Decrement, whose mask check the caller may switch off.
  CZvParameterContainer* list = nullptr;
  uint32_t mask = 0;
  bool step = false;
  switch (opType) {
    case ZvMOSTTypes::OPTYPE_SET:
      list = &mSetParams;
      mask = kSetMask;
      break;
    case ZvMOSTTypes::OPTYPE_GET:
      list = &mGetParams;
      mask = kGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_SETGET:
      list = &mSetGetParams;
      mask = kSetGetMask;
      break;
    case ZvMOSTTypes::OPTYPE_INCREMENT:
      list = &mIncParams;
      mask = kIncrementMask;
      step = true;
      break;
    case ZvMOSTTypes::OPTYPE_DECREMENT:
      list = &mDecParams;
      mask = kDecrementMask;
      step = true;
      break;
    // Any other op type raises the not-available error; the assert fires only when
    // isPropertyCommand rejects opType, so a property op type this switch does not send gets the
    // error report alone.
    default:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_OPTYPE_NOT_AVAILABLE,
                  static_cast<uint8_t>(0));
      if (!ZvMOSTTypes::isPropertyCommand(opType))
        doAssert(assertLine, __FILE__, "wrong optype for send");
      return false;
  }
  // Set, Get and SetGet are always checked against availableOPTypes; a step op type skips the
  // check only when checkMaskOfSteps is false.
  if ((checkMaskOfSteps || !step) && !isAvailableOPType(mask)) return false;
  CZvByteStream payload;
  // The kind's override writes the position bytes x and y and then the list's parameters; on false
  // nothing is sent.
  if (!writeAndCheckParams(payload, *list, x, y)) return false;
  if (!sendMessage(payload, opType, true)) return false;
  // Supervision starts only after sendMessage accepted the payload, and is given the same bytes
  // that were sent.
  superviseSend(opType, payload);
  return true;
}

// ---- Status ---------------------------------------------------------------------------

bool CZvLogFuncPropPositional::acceptStatus(const CZvByteStream& payload) {
  if (refuseUnavailableStatus()) return false;
  // A payload without both position bytes cannot name a part of the value, so it is an
  // invalid-length error carrying an empty stream.
  if (payload.getSize() < kPositionBytes) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
    return false;
  }
  return true;
}

bool CZvLogFuncPropPositional::validateElement(CZvByteStream& stream, CZvParameterBase* parameter,
                                               int32_t& error) {
  // A missing parameter gets ERROR_NO_STREAM, which failStatus does not list, so it is answered
  // like a position outside the value.
  if (parameter == nullptr) {
    error = CZvParameterBase::ERROR_NO_STREAM;
    return false;
  }
  if (parameter->validateStream(&stream)) return true;
  error = parameter->getError();
  return false;
}

void CZvLogFuncPropPositional::failStatus(int32_t error, uint8_t position,
                                          const CZvByteStream& payload) {
  // Parameter and length errors name the failing position, a Status that ends too early is an
  // invalid length, and every other code, ERROR_NO_STREAM included, refuses the whole payload.
  switch (error) {
    case CZvParameterBase::ERROR_PARAMETER:
    case CZvParameterBase::ERROR_LENGTH:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_PARAMETER_WRONG,
                  position);
      break;
    case CZvParameterBase::ERROR_END_OF_STREAM:
      handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                  CZvByteStream());
      break;
    default:
      refuseStatusPosition(payload);
      break;
  }
}

void CZvLogFuncPropPositional::refuseStatusPosition(const CZvByteStream& payload) {
  // Copied with its position bytes, so the error data names the refused position.
  CZvByteStream whole(payload.getData(), payload.getSize());
  handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_FUNCTION_SPECIFIC,
              whole);
}

void CZvLogFuncPropPositional::readStatusElements(const CZvByteStream& payload,
                                                  const uint32_t* indexes, uint32_t count,
                                                  const char* traceFormat) {
  // A fresh stream over the payload, so reading starts at the first element whatever validation
  // consumed from the caller's stream.
  CZvByteStream stream(payload.getData(), payload.getSize());
  stream.skip(kPositionBytes);
  // Elements are read in the order of indexes, which must follow their order in the payload; a
  // failed or missing parameter is only traced and the loop goes on, so the elements before and
  // after it are still read.
  for (uint32_t i = 0; i < count; ++i) {
    CZvParameterBase* parameter = mStatusParams.getParameter(indexes[i]);
    if (parameter == nullptr ||
        !parameter->readFromStream(&stream, false, ZvMOSTTypes::OPTYPE_STATUS)) {
      CZvTraceScope(kTraceStatus).sendFormattedError(traceFormat, static_cast<int>(indexes[i]));
    }
  }
}

void CZvLogFuncPropPositional::deliverStatus(int32_t posX, int32_t posY) {
  // The event carries both positions as given; the kinds pass kAll for an axis the Status does not
  // name.
  CZvLogDevInfoData data = makeEventData(CZvLogDevInfoData::REASON_STATUS);
  data.posX = posX;
  data.posY = posY;
  sendLogDevInfoEvents(data);
}

// ---- typed access ------------------------------------------------------------------

namespace {

template <typename T, typename Get>
T getOr(const CZvParameterBase* parameter, T dummy, Get get) {
  return parameter != nullptr ? get(*parameter) : dummy;
}

}  // namespace

// Each expansion defines a getter and a setter for one integer width: the getter returns 0 when
// accessAt gives null, as it does at an index beyond the declared size, and the setter then
// returns false without touching anything; otherwise the setter's result is the parameter's own.
#define ZV_NUMBER_ACCESS(Name, Type, Getter, Setter)                                     \
  Type CZvLogFuncPropPositional::getParamNumber##Name(const CZvParameterContainer& list, \
                                                      uint32_t index) const {            \
    return getOr<Type>(accessAt(list, index), Type{0},                                   \
                       [](const CZvParameterBase& p) { return p.Getter(); });            \
  }                                                                                      \
  bool CZvLogFuncPropPositional::setParamNumber##Name(const CZvParameterContainer& list, \
                                                      uint32_t index, Type value) {      \
    CZvParameterBase* parameter = accessAt(list, index);                                 \
    return parameter != nullptr && parameter->Setter(value);                             \
  }
ZV_NUMBER_ACCESS(Int8, int8_t, getValueINT8, setValueINT8)
ZV_NUMBER_ACCESS(UInt8, uint8_t, getValueUINT8, setValueUINT8)
ZV_NUMBER_ACCESS(Int16, int16_t, getValueINT16, setValueINT16)
ZV_NUMBER_ACCESS(UInt16, uint16_t, getValueUINT16, setValueUINT16)
ZV_NUMBER_ACCESS(Int32, int32_t, getValueINT32, setValueINT32)
ZV_NUMBER_ACCESS(UInt32, uint32_t, getValueUINT32, setValueUINT32)
#undef ZV_NUMBER_ACCESS

bool CZvLogFuncPropPositional::getParamBool(const CZvParameterContainer& list,
                                            uint32_t index) const {
  const CZvParameterBase* parameter = accessAt(list, index);
  // A missing parameter reads as false, which a caller cannot tell from a stored false.
  return parameter != nullptr && parameter->getValueBool();
}

bool CZvLogFuncPropPositional::setParamBool(const CZvParameterContainer& list, uint32_t index,
                                            bool value) {
  CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->setValueBool(value);
}

bool CZvLogFuncPropPositional::getParamBoolfield(const CZvParameterContainer& list, uint32_t index,
                                                 uint32_t bit) const {
  const CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->getValueBool(bit);
}

bool CZvLogFuncPropPositional::setParamBoolfield(const CZvParameterContainer& list, uint32_t index,
                                                 bool value, uint32_t bit) {
  CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->setValueBool(value, bit);
}

// Reads through getValueBit, where getParamBoolfield reads through getValueBool with the bit; both
// give false for a missing parameter.
bool CZvLogFuncPropPositional::getParamBitfield(const CZvParameterContainer& list, uint32_t index,
                                                uint32_t bit) const {
  const CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->getValueBit(bit);
}

bool CZvLogFuncPropPositional::setParamBitfield(const CZvParameterContainer& list, uint32_t index,
                                                bool value, uint32_t bit) {
  CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->setValueBit(value, bit);
}

const CZvByteStream& CZvLogFuncPropPositional::getParamStream(const CZvParameterContainer& list,
                                                              uint32_t index) const {
  const CZvParameterBase* parameter = accessAt(list, index);
  // A missing parameter yields CZvParaStream's dummy stream instead of a value read from a
  // message.
  return parameter != nullptr ? parameter->getValueStream() : CZvParaStream::getDummy();
}

bool CZvLogFuncPropPositional::setParamStream(const CZvParameterContainer& list, uint32_t index,
                                              const CZvByteStream& value) {
  CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr && parameter->setValueStream(&value);
}

CZvString CZvLogFuncPropPositional::getParamString(const CZvParameterContainer& list,
                                                   uint32_t index) const {
  const CZvParameterBase* parameter = accessAt(list, index);
  return parameter != nullptr ? parameter->getValueString() : CZvParaString::getDummy();
}

bool CZvLogFuncPropPositional::setParamString(const CZvParameterContainer& list, uint32_t index,
                                              const CZvString& value) {
  CZvParameterBase* parameter = accessAt(list, index);
  // Like every setter here, false both when the index has no parameter and when the parameter
  // rejects the value.
  return parameter != nullptr && parameter->setValueString(value);
}
