/*
 * Sends and reads a single record of elements. send turns a 0-based element into its position byte
 * and hands it to sendPart with the second byte 0; writeAndCheckParams then writes both bytes and
 * either one element or the whole list. readSTATUSMessage takes byte 0 as a 1-based element (0:
 * the whole record), validates before reading anything, and reports the 0-based element in the
 * event's posY.
 */
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {
const CZvTraceScopeDef kTraceStatus("framework_comm_most_CZvLogFuncPropRecord",
                                    "readSTATUSMessage");
const CZvTraceScopeDef kTraceWrite("framework_comm_most_CZvLogFuncPropRecord",
                                   "writeAndCheckParams");
// Where the original sources raised "wrong optype for send".
constexpr int kSendAssertLine = 92;
}  // namespace

// kAll gives byte 0 for the whole record; pos 0 gives byte 1 for the first element.
bool CZvLogFuncPropRecord::send(uint8_t opType, int32_t pos) {
  uint8_t byte = 0;
  if (!toPositionByte(pos, byte)) return false;
  return sendPart(opType, byte, 0, kSendAssertLine, true);
}

CZvParameterBase* CZvLogFuncPropRecord::accessAt(const CZvParameterContainer& list,
                                                 uint32_t index) const {
  // Bounded by mElementsPerRecord rather than by the list, so while it is 0 every typed access
  // misses.
  return index < mElementsPerRecord ? list.getParameter(index) : nullptr;
}

bool CZvLogFuncPropRecord::writeAndCheckParams(CZvByteStream& stream,
                                               CZvParameterContainer& container, int32_t posX,
                                               int32_t posY) {
  stream.writeU8(static_cast<uint8_t>(posX));
  stream.writeU8(static_cast<uint8_t>(posY));
  uint32_t first = 0;
  uint32_t end = container.getSize();
  // Step lists and posX 0 write every parameter of the list; otherwise only element posX, e.g.
  // posX 3 writes only index 2.
  if (!isStepList(container) && posX >= 1) {
    // An element beyond the list writes just the two position bytes and still reports success.
    if (container.getSize() < static_cast<uint32_t>(posX)) return true;
    first = static_cast<uint32_t>(posX) - 1;
    end = first + 1;
  }
  const CZvTraceScope trace(kTraceWrite);
  for (uint32_t i = first; i < end; ++i) {
    CZvParameterBase* parameter = container.getParameter(i);
    // The first unsendable or unwritable parameter aborts, and sendPart then sends nothing.
    if (parameter == nullptr || !parameter->canBeSend()) {
      trace.sendFormattedWarning("function: 0x%x parameter %d cannot be send", mFunctionID,
                                 static_cast<int>(i));
      return false;
    }
    if (!parameter->writeToStream(&stream, CZvParameterBase::OPTYPE_NONE)) {
      trace.sendFormattedWarning("function: 0x%x coudn't write parameter: %d", mFunctionID,
                                 static_cast<int>(i));
      return false;
    }
  }
  return true;
}

void CZvLogFuncPropRecord::readSTATUSMessage(const CZvByteStream& received) {
  if (!acceptStatus(received)) return;
  const CZvTraceScope trace(kTraceStatus);
  // Byte 0 is the 1-based element; byte 1 is not used by this kind.
  const uint8_t x = received.getData()[0];
  CZvByteStream stream(received.getData(), received.getSize());
  stream.skip(kPositionBytes);
  int32_t error = CZvParameterBase::ERROR_NONE;
  if (x >= 1) {
    // The element must exist both in the record's declared size and in the status list.
    if (x > mElementsPerRecord || x > mStatusParams.getSize()) {
      refuseStatusPosition(received);
      return;
    }
    const uint32_t index = x - 1u;
    if (!validateElement(stream, mStatusParams.getParameter(index), error)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                                 static_cast<int>(x));
      failStatus(error, static_cast<uint8_t>(index), received);
      return;
    }
    trace.sendFormattedMessage("read single parameter, posX %hu",
                               static_cast<unsigned short>(index));
    readStatusElements(received, &index, 1, "error reading param: %d");
    // posY gets the 0-based element: x 2 gives index 1.
    deliverStatus(kAll, static_cast<int32_t>(index));
    return;
  }
  // Whole record: all parameters are validated in sequence before any is read, so a failing Status
  // leaves every value as it was.
  std::vector<uint32_t> indexes;
  for (uint32_t i = 0; i < mStatusParams.getSize(); ++i) {
    if (!validateElement(stream, mStatusParams.getParameter(i), error)) {
      trace.sendFormattedWarning("function: 0x%x error validating param: %d", mFunctionID,
                                 static_cast<int>(i));
      failStatus(error, ZvMOSTTypes::kFirstParameterPosition, received);
      return;
    }
    indexes.push_back(i);
  }
  trace.sendMessage("read whole record");
  readStatusElements(received, indexes.data(), static_cast<uint32_t>(indexes.size()),
                     "error reading param: %d");
  deliverStatus(kAll, kAll);
}
