/*
 * Controller side of an array property: it sends commands for one element or the whole array,
 * writes a command's position bytes and element values, and reads Status reports into the status
 * parameter list. A Status report starts with kPositionBytes of position. Its first byte is 0 for
 * the whole array; any other value is the 1-based element. Each report is validated on a copy of
 * the payload before any parameter is read or deliverStatus is called, so a damaged report leaves
 * the cached values untouched. mActualArraySize comes from setActualArraySize or a whole-array
 * Status, and limits which elements a whole-array value command checks and writes.
 */
#include <algorithm>

#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncPropArray", "readSTATUSMessage");
const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvLogFuncPropArray",
                                   "writeAndCheckParams");
// Where the original sources raised "wrong optype for send".
constexpr int kSendAssertLine = 95;
}  // namespace

bool CZvLogFuncPropArray::send(uint8_t opType, int32_t pos) {
  uint8_t byte = 0;
  // If toPositionByte cannot turn the position into a byte, nothing is sent and the result is
  // false. The second position byte of a plain array is always 0.
  if (!toPositionByte(pos, byte)) return false;
  return sendPart(opType, byte, 0, kSendAssertLine, true);
}

bool CZvLogFuncPropArray::setActualArraySize(int32_t size) {
  // Accepts 0 up to mMaxArraySize inclusive: with mMaxArraySize 10, a size of 10 is taken and 11
  // is refused. mSizeSetManually marks the size as set by the caller.
  if (size < 0 || size > mMaxArraySize) return false;
  mActualArraySize = size;
  mSizeSetManually = true;
  return true;
}

CZvParameterBase* CZvLogFuncPropArray::accessAt(const CZvParameterContainer& list,
                                                uint32_t index) const {
  // An index at or beyond mMaxArraySize gives nullptr without asking the list.
  return index < static_cast<uint32_t>(mMaxArraySize) ? list.getParameter(index) : nullptr;
}

bool CZvLogFuncPropArray::checkParamsForSend(const CZvParameterContainer& list, uint8_t opType,
                                             int32_t index) const {
  // Set and SetGet carry only the first mActualArraySize elements, so only those need cached
  // values, and a negative size counts as 0. Example: with 8 parameters and size 3, Set refuses
  // index 5, while other OPTypes consider all 8.
  uint32_t considered = list.getSize();
  if (opType == ZvMOSTTypes::OPTYPE_SET || opType == ZvMOSTTypes::OPTYPE_SETGET) {
    considered = std::min(considered, static_cast<uint32_t>(std::max(mActualArraySize, 0)));
  }
  // For all elements, every considered parameter must exist and be cache-initialized; when none is
  // considered, the check passes.
  if (index == kAll) {
    for (uint32_t i = 0; i < considered; ++i) {
      const CZvParameterBase* parameter = list.getParameter(i);
      if (parameter == nullptr || !parameter->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED))
        return false;
    }
    return true;
  }
  if (index < 0 || static_cast<uint32_t>(index) >= considered) return false;
  const CZvParameterBase* parameter = list.getParameter(static_cast<uint32_t>(index));
  return parameter != nullptr && parameter->hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
}

bool CZvLogFuncPropArray::writeAndCheckParams(CZvByteStream& stream,
                                              CZvParameterContainer& container, int32_t posX,
                                              int32_t posY) {
  // Both position bytes go first, even when no value follows them.
  stream.writeU8(static_cast<uint8_t>(posX));
  stream.writeU8(static_cast<uint8_t>(posY));
  const bool steps = isStepList(container);
  uint32_t first = 0;
  uint32_t end = container.getSize();
  // For a single value element, posX is 1-based and only list entry posX-1 is written, so posX 3
  // writes entry 2. A list shorter than posX writes nothing after the positions and still reports
  // success.
  if (!steps && posX >= 1) {
    if (container.getSize() < static_cast<uint32_t>(posX)) return true;
    first = static_cast<uint32_t>(posX) - 1;
    end = first + 1;
  } else if (!steps) {
    // A whole value array writes at most mActualArraySize entries; a step list writes its full
    // list.
    end = std::min(end, static_cast<uint32_t>(std::max(mActualArraySize, 0)));
  }
  const CZvTraceScope trace(kTraceWrite);
  bool written = true;
  for (uint32_t i = first; i < end; ++i) {
    CZvParameterBase* parameter = container.getParameter(i);
    const bool sendable = parameter != nullptr && parameter->canBeSend();
    if (!sendable) {
      trace.sendFormattedWarning("function: 0x%x parameter %d cannot be send", mFunctionID,
                                 static_cast<int>(i));
    } else if (!parameter->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE)) {
      trace.sendFormattedWarning("function: 0x%x coudn't write parameter: %d", mFunctionID,
                                 static_cast<int>(i));
    } else {
      continue;
    }
    // Steps are written as far as they go; a value stops at its first failure.
    written = false;
    // Bytes written before the failure stay in the stream.
    if (!steps) return false;
  }
  return written;
}

void CZvLogFuncPropArray::readSTATUSMessage(const CZvByteStream& received) {
  if (!acceptStatus(received)) return;
  // The first byte selects the element: 0 is the whole array, and n is element n.
  const uint8_t x = received.getData()[0];
  if (x == 0) {
    readWholeArray(received);
    return;
  }
  const CZvTraceScope trace(kTraceStatus);
  // A position beyond the declared maximum or beyond the status list refuses the whole report.
  if (x > mMaxArraySize || x > mStatusParams.getSize()) {
    refuseStatusPosition(received);
    return;
  }
  const uint32_t index = x - 1u;
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  int32_t error = CZvParameterBase::ERROR_NONE;
  CZvParameterBase* parameter = mStatusParams.getParameter(index);
  // Validation reads a copy that starts after the position bytes, so a damaged element changes
  // nothing. The warning and failStatus get the 0-based index here.
  if (!validateElement(stream, parameter, error)) {
    trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                               static_cast<int>(index));
    failStatus(error, static_cast<uint8_t>(index), received);
    return;
  }
  trace.sendFormattedMessage("function: 0x%x reading one element, posX: %hu", mFunctionID,
                             static_cast<unsigned short>(x));
  // validateElement moved the read position, so it is set back to the element's start before the
  // real read.
  stream.setReadPosition(kPositionBytes);
  // A failed read delivers nothing.
  if (!parameter->readFromStream(&stream, false, ZvMOSTTypes::OPTYPE_STATUS)) return;
  deliverStatus(static_cast<int32_t>(index), kAll);
}

// The whole array may be shorter than declared: where the data run out, the
// array ends, and an element cut short is not taken (the elements before it
// are).
void CZvLogFuncPropArray::readWholeArray(const CZvByteStream& received) {
  const CZvTraceScope trace(kTraceStatus);
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  std::vector<uint32_t> indexes;
  // Elements are validated in order. END_OF_STREAM ends the array at the last complete element;
  // any other error refuses the whole report with the 1-based position. Example: if 5 are declared
  // and the data hold 3 whole elements and part of a fourth, the fourth reports END_OF_STREAM and
  // the size becomes 3.
  for (uint32_t i = 0; i < mStatusParams.getSize(); ++i) {
    int32_t error = CZvParameterBase::ERROR_NONE;
    if (validateElement(stream, mStatusParams.getParameter(i), error)) {
      indexes.push_back(i);
      continue;
    }
    if (error == CZvParameterBase::ERROR_END_OF_STREAM) break;
    trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                               static_cast<int>(i + 1));
    failStatus(error, static_cast<uint8_t>(i + 1), received);
    return;
  }
  // The size comes from the report, not from mMaxArraySize.
  mActualArraySize = static_cast<int32_t>(indexes.size());
  trace.sendFormattedMessage("function: 0x%x reading complete array, size: %d", mFunctionID,
                             mActualArraySize);
  readStatusElements(received, indexes.data(), static_cast<uint32_t>(indexes.size()),
                     "error reading param : %d");
  deliverStatus(kAll, kAll);
}
