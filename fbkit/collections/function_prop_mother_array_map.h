// CZvFunctionPropMotherArrayMap: a dynamic array of records too large to be
// read as a whole. Controllers never read or write it directly (its own
// Get, Set and SetGet are refused); they create array windows instead:
// properties with function IDs of their own, taken from a pool the
// application fills, that each show a fixed number of consecutive records
// from a starting tag on. A window's Status goes only to the controller
// that created it, and its Set and SetGet change the records it shows.
//
// The mother array and its windows belong to the thread of their device's
// MOST client; debug builds check it.
#ifndef FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_MAP_H
#define FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_MAP_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_prop_mother_array.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "platform/basalt/zv_string.h"

class CZvFunctionPropArrayWindow;

class ZV_FBKIT_API CZvFunctionPropMotherArrayMap : public CZvFunctionPropDynamicArrayOfRecordMap,
                                                   public CZvFunctionPropMotherArray {
 public:
  explicit CZvFunctionPropMotherArrayMap(uint16_t functionID);
  ~CZvFunctionPropMotherArrayMap() override;

  // ---- the window methods -----------------------------------------------------------
  void moveArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t mode, uint16_t tag,
                       uint16_t number, bool sendResult) override;
  // Index of the line that now starts the window, or -1.
  int32_t searchArrayWindow(uint16_t windowFktID, uint8_t posY, const CZvString& text);

  // ---- clean-up ----------------------------------------------------------------------
  // Protocols reset, every window removed, every element but the tags invalid.
  void reset() override;
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override {
    cleanup(request, devCtrl, devID);
  }

  // ---- the windows ---------------------------------------------------------------------
  // Whether tag is shown by window; with line >= 0 only at that distance
  // from the start.
  bool isInView(uint16_t tag, int32_t line, const tSessionArrayWindow* window) const;
  // Window function ID -> line index of its starting tag (-1 when gone).
  std::map<uint16_t, int32_t> getArrayWindowPositions() const;
  // Each window starts at the line of the given index (the first line for
  // an index past the array).
  void setArrayWindowPositions(const std::map<uint16_t, int32_t>& positions);
  // Status data of window: the complete window (tag 0, posY 0), a record
  // or an element in view; nothing otherwise.
  void writeParams4ArrayWindow(const tSessionArrayWindow* window, uint16_t tag, uint8_t posY,
                               CZvByteStream& stream) const;

  // ---- what the window functions call -------------------------------------------------------
  bool readAWSETMessage(uint16_t windowFktID, const CZvByteStream& payload) override;
  bool readAWSETGETMessage(uint16_t windowFktID, const CZvByteStream& payload) override;
  bool sendArrayWindowStatus(tSessionArrayWindow* window) override;
  bool sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag, uint8_t posY) override;
  // After the lines changed: windows whose start vanished restart at the
  // first line; every window gets its complete Status.
  void updateArrayWindows();
  // The same for the windows whose start lies in the lines the session
  // inserted or deleted.
  void updateArrayWindows(const tSessionIns* session, int32_t startIndex);
  void updateArrayWindows(const tSessionDel* session, int32_t startIndex);
  // Gives every record of an insert session whose tag a line already uses
  // a fresh tag; false (for an unknown session, or when the tags ran out and
  // a record still shares its tag with a line) otherwise.
  bool createUniqueInsertTags(uint64_t session);
  // What of window the modified elements allow to report: sets mTag and
  // mPosY; false when nothing of the window changed.
  bool canCreateSTATUSMessage(const tSessionArrayWindow* window);
  bool sendAvailableMessage4ArrayWindow(tSessionArrayWindow* window);

  // ---- reports of the mother itself ----------------------------------------------------------
  using CZvFunctionPropDynamicArrayOfRecordMap::send;
  bool send(uint8_t opType) override;
  bool sendAutoStatusMessage(uint32_t, bool) override { return false; }
  bool sendAutoStatusMessage(uint32_t, bool, uint16_t, uint8_t) override { return false; }
  bool canCreateSTATUSMessage() override { return false; }
  bool canCreateERRORMessage() override { return false; }
  void writeParams(CZvByteStream&, const CZvParameterContainer&) override {}
  void writeParams(CZvByteStream&) override {}
  uint16_t getActualDynArraySize() const override;

  // ---- CZvFunctionPropMotherArray ---------------------------------------------------------
  CZvDeviceBase* getMotherParent() const override { return getDevice(); }
  uint16_t getMotherFuncId() const override { return getFunctionID(); }
  void motherClearListeners() override { clearListeners(); }
  void motherHandleInternalError(CZvDeviceInfoData::Reason reason,
                                 uint32_t routingAddress) override {
    handleInternalError(reason, routingAddress);
  }
  void motherSetErrorCode(uint8_t code) override { setErrorCode(code); }
  void motherSetErrorInfo(const CZvByteStream& info) override { setErrorInfo(info); }
  bool motherIsGetAvailable() const override;
  bool motherIsAutoStatus() const override { return isAutomatic(); }
  bool motherIsAutoError() const override { return isAutoError(); }
  bool motherIsSendOnAsynChannel() const override;
  // The tag when a line has it, else the first line's.
  uint16_t motherCheckAndSetTag(uint16_t tag) const override;
  void motherResetError() override { clearErrorSet(); }
  void motherSendDeviceInfoEvents(const CZvDeviceInfoData& data) const override {
    sendDeviceInfoEvents(data);
  }
  int32_t getMotherAsyncTransmissionType() const override { return getTransmissionType(); }
  int32_t getMotherAsyncTransmissionControl() const override { return getTxControl(); }
  void motherPost(uint16_t windowFktID, uint32_t routingAddress, uint8_t opType,
                  const CZvByteStream& payload, int32_t transmissionType,
                  int32_t txControl) override;

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

 private:
  // The lines a window Set changes (readWindowSetData).
  class tWindowLines;
  bool readAWSetCommand(uint8_t opType, uint16_t windowFktID, const CZvByteStream& payload);
  void traceWindowSet(bool isSet, uint16_t windowFktID, const tSessionArrayWindow& window,
                      uint16_t tag, uint8_t posY, const CZvDeviceInfoData& event) const;
  void writeWindowHeader(CZvByteStream& stream, uint16_t tag, uint8_t posY, int32_t start) const;
  void writeLine(CZvByteStream& stream, size_t index) const;
  // Line index of tag, or -1. Present tags are found through an index
  // that is checked before it is trusted and rebuilt when the lines moved,
  // so looking up a window's tag does not walk a large array each time.
  int32_t lineOfTag(uint16_t tag) const;
  // Line index of tag when the window shows it, else -1.
  int32_t lineInView(uint16_t tag, const tSessionArrayWindow& window) const;
  // Line index of the window's starting tag, or -1.
  int32_t startIndexOf(const tSessionArrayWindow& window) const;
  void setStart(tSessionArrayWindow& window, int32_t index);
  mutable std::unordered_map<uint16_t, int32_t> mLineOfTag;
  // Windows whose start index lies in [from, from + count].
  void updateArrayWindowsFrom(int32_t from, uint32_t count);
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_MAP_H
