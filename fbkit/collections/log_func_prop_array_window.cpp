/*
 * Implements the window shadow's Status reading and its insert and delete requests. A window
 * Status carries ArraySize and WindowStart after the usual tag and PosY; both are stored, and the
 * rest goes through the dynamic array's readStatusData. Inserts and deletes follow the dynamic
 * array's scheme, but they address the mother array's function ID and trace through the window's
 * own scopes.
 */
#include "fbkit/collections/log_func_prop_array_window.h"

#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

constexpr const char* kClass = "framework_comm_most_CZvLogFuncPropArrayWindow";
const CZvTraceScopeDef kTraceIns(kClass, "sendDynArrayIns");
const CZvTraceScopeDef kTraceDel(kClass, "sendDynArrayDel");
// Where a missing logical device or mother has always been reported.
constexpr int kInsAssertLine = 596;
constexpr int kDelAssertLine = 636;

}  // namespace

CZvLogFuncPropArrayWindow::CZvLogFuncPropArrayWindow(const CZvLogFuncBaseConfig& config)
    : CZvLogFuncPropDynamicArrayOfRecord(config) {
  // A window takes Get, Set and SetGet and reports Status and Error; the
  // FBlock refuses Increment and Decrement on it.
  setAvailableOPTypes(kSetMask | kGetMask | kSetGetMask | kStatusMask |
                      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR));
}

void CZvLogFuncPropArrayWindow::readSTATUSMessage(const CZvByteStream& received) {
  if (refuseUnavailableStatus()) return;
  CZvByteStream stream(received.getData(), received.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  // The size check comes first, so with at least kStatusHeaderSize bytes all five reads succeed,
  // and a short Status leaves mArraySize and mWindowStart untouched.
  if (received.getSize() < kStatusHeaderSize || !stream.readU16BE(tag) || !stream.readU8(posY) ||
      !stream.readU16BE(mArraySize) || !stream.readU16BE(mWindowStart)) {
    handleError(CZvLogDevInfoData::REASON_ERROR_INTERNAL, ZvMOSTTypes::ERROR_INVALID_LENGTH,
                CZvByteStream());
    return;
  }
  // The stream now stands right after the seven header bytes.
  readStatusData(stream, received, tag, posY);
}

bool CZvLogFuncPropArrayWindow::addTagLine(int32_t pos, uint16_t tag) {
  // Only a window at the array's start can tell what goes before its first line.
  if (pos == 0 && mWindowStart != 0) return false;
  return CZvLogFuncPropDynamicArrayOfRecord::addTagLine(pos, tag);
}

bool CZvLogFuncPropArrayWindow::sendDynArrayIns() {
  // The pending flag is cleared before any check, so a failed attempt is not repeated by a later
  // call.
  if (!mInsPending) return false;
  mInsPending = false;
  const int32_t pos = findTag(mInsTag);
  if (pos < 0) return false;
  CZvByteStream data;
  writeRecord(data, mLines[static_cast<size_t>(pos)]);
  // Example: with lines [5, 7, end] and tag 7 pending, the start tag is 5; tag 5 at the front
  // gives kTagWholeArray instead.
  const uint16_t startTag =
      pos == 0 ? ZvDynArray::kTagWholeArray : mTags[static_cast<size_t>(pos) - 1];
  // The line comes back with the ResultAck.
  eraseLine(static_cast<size_t>(pos));
  if (mLogDev == nullptr || mMother == nullptr) {
    doCheapAssert(kInsAssertLine, "CZvLogFuncPropArrayWindow");
    return false;
  }
  auto* method = dynamic_cast<CZvLogFuncDynArrayIns*>(dynArrayMethod(true));
  if (method == nullptr) return false;
  CZvTraceScope(kTraceIns).sendFormattedMessage(
      "function: 0x%x send dyn array ins, starting tag: %X, added tag: %X", mFunctionID, startTag,
      mInsTag);
  // Quantity is 1. The mother's function ID goes out as FktID, and this window is passed as the
  // array that the ResultAck updates.
  return method->add(this, mMother->getFunctionID(), startTag, 1, data) != nullptr;
}

bool CZvLogFuncPropArrayWindow::sendDynArrayDel() {
  if (!mDelPending) return false;
  mDelPending = false;
  if (mLogDev == nullptr || mMother == nullptr) {
    doCheapAssert(kDelAssertLine, "CZvLogFuncPropArrayWindow");
    return false;
  }
  auto* method = dynamic_cast<CZvLogFuncDynArrayDel*>(dynArrayMethod(false));
  if (method == nullptr) return false;
  CZvTraceScope(kTraceDel).sendFormattedMessage("function: 0x%x send dyn array del, tag: %X",
                                                mFunctionID, mDelTag);
  // mDelTag was set by deleteTagLine; its line stays in place until the ResultAck calls
  // dynArrayDel.
  return method->del(this, mMother->getFunctionID(), mDelTag, 1) != nullptr;
}
