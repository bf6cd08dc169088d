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
#ifndef FBKIT_COLLECTIONS_FUNCTION_MOTHER_ARRAY_H
#define FBKIT_COLLECTIONS_FUNCTION_MOTHER_ARRAY_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "fbkit/collections/function_prop_dyn_array.h"
#include "platform/basalt/zv_string.h"

class CZvFunctionPropArrayWindow;

namespace ZvArrayWindow {

// How MoveArrayWindow moves a window.
enum MovingMode : uint8_t {
  kMoveToFirst = 0,
  kMoveToLast = 1,
  kMoveBack = 2,
  kMoveForward = 3,
  kMoveToTag = 4,
  kLastMovingMode = 5,  // accepted, moves nothing
};
constexpr uint8_t kMinWindowSize = 1;
constexpr uint8_t kMaxWindowSize = 255;
// Error info selectors of a window's Status and Set errors.
constexpr uint8_t kInfoWindowTag = 0x01;
constexpr uint8_t kInfoPosY = 0x02;
constexpr uint8_t kInfoRecordTag = 0x03;

}  // namespace ZvArrayWindow

class CZvFunctionPropMotherArrayMap : public CZvFunctionPropDynamicArrayOfRecordMap {
 public:
  struct tSessionArrayWindow {
    uint16_t mFktID = 0;
    // The creator; every message of the window goes there.
    uint32_t mRoutingAddress = 0;
    uint16_t mStartingTag = 0;
    uint16_t mWindowSize = 0;
    bool mActive = false;
    uint64_t mCreationSession = kNoSession;
    // Where mStartingTag was last seen; checked before it is trusted, so
    // that moving a window over a large array does not scan it each time.
    mutable int32_t mStartHint = -1;
  };

  explicit CZvFunctionPropMotherArrayMap(uint16_t functionID);
  ~CZvFunctionPropMotherArrayMap() override;

  // ---- the pool of window function IDs ------------------------------------------
  // Reserves fktID for a window; creation takes the front of the pool.
  void addWindowFktID(uint16_t fktID) { mFreeWindowFktIDs.push_back(fktID); }
  size_t sizeFreeWindowFktIDs() const { return mFreeWindowFktIDs.size(); }

  // ---- the window methods -----------------------------------------------------------
  // False when the pool is empty (the requester then got ErrorAck 0x20).
  bool createArrayWindow(uint64_t session, uint32_t routingAddress, uint16_t tag, uint16_t windowSize);
  bool destroyArrayWindow(uint64_t session, uint16_t windowFktID);
  // Removes the window function and forgets the window session.
  void deleteArrayWindow(uint16_t windowFktID);
  void moveArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t mode, uint16_t tag,
                       uint16_t number, bool sendResult);
  // Index of the line that now starts the window, or -1.
  int32_t searchArrayWindow(uint16_t windowFktID, uint8_t posY, const CZvString& text);

  // ---- clean-up ----------------------------------------------------------------------
  // Net-off: removes the windows of the controllers that left.
  void cleanup(int32_t request, uint16_t devCtrl, uint16_t devID);
  void cleanupAll();
  void reset() override;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override { cleanup(request, devCtrl, devID); }

  // ---- the windows ---------------------------------------------------------------------
  bool hasArrayWindow(uint16_t windowFktID) const { return mArrayWindows.count(windowFktID) != 0; }
  tSessionArrayWindow* getSession(uint16_t windowFktID) const;
  size_t sizeArrayWindows() const { return mArrayWindows.size(); }
  uint16_t getMotherFuncId() const { return getFunctionID(); }
  uint16_t getArrayWindowFuncId(size_t index) const;
  uint32_t getArrayWindowRoutingAddress(size_t index) const;
  // Whether tag is shown by window; with line >= 0 only at that distance
  // from the start.
  bool isInView(uint16_t tag, int32_t line, const tSessionArrayWindow* window) const;

  // ---- what the window functions call -------------------------------------------------------
  void handleAWError(uint16_t windowFktID, uint8_t errorCode, const CZvByteStream& info,
                     uint32_t routingAddress);
  bool readAWGETMessage(uint16_t windowFktID, const CZvByteStream& payload);
  bool readAWSETMessage(uint16_t windowFktID, const CZvByteStream& payload);
  bool readAWSETGETMessage(uint16_t windowFktID, const CZvByteStream& payload);
  // The complete window.
  bool sendArrayWindowStatus(tSessionArrayWindow* window);
  bool sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag, uint8_t posY);
  // After the lines changed: windows whose start vanished restart at the
  // first line; every window gets its complete Status.
  void updateArrayWindows();

  // ---- reports of the mother itself ----------------------------------------------------------
  using CZvFunctionPropDynamicArrayOfRecordMap::send;
  bool send(uint8_t opType) override;
  bool sendAutoStatusMessage(uint32_t, bool) override { return false; }
  bool sendAutoStatusMessage(uint32_t, bool, uint16_t, uint8_t) override { return false; }
  bool canCreateSTATUSMessage() override { return false; }
  uint16_t getActualDynArraySize() const override;

  void setPreserveStartingTag(bool on) { mPreserveStartingTag = on; }
  void setMoveIncludesEndLine(bool on) { mMoveIncludesEndLine = on; }
  void setSizeIncludesEndLine(bool on) { mSizeIncludesEndLine = on; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  // The tag when a line has it, else the first line's.
  uint16_t motherCheckAndSetTag(uint16_t tag) const;

 private:
  struct tWindow {
    tSessionArrayWindow session;
    std::unique_ptr<CZvFunctionPropArrayWindow> function;
  };
  bool readAWSetCommand(uint8_t opType, uint16_t windowFktID, const CZvByteStream& payload);
  // Window error to the creator.
  void windowError(const tSessionArrayWindow& window, uint8_t code, const CZvByteStream& info);
  bool sendToWindow(const tSessionArrayWindow& window, const CZvByteStream& payload, uint8_t opType);
  void writeWindowHeader(CZvByteStream& stream, const tSessionArrayWindow& window, uint16_t tag,
                         uint8_t posY, int32_t start) const;
  void removeWindow(std::map<uint16_t, tWindow>::iterator it);
  void writeLine(CZvByteStream& stream, size_t index) const;
  // Line index of the window's starting tag, or -1.
  int32_t startIndexOf(const tSessionArrayWindow& window) const;
  void setStart(tSessionArrayWindow& window, int32_t index);

  std::deque<uint16_t> mFreeWindowFktIDs;
  std::map<uint16_t, tWindow> mArrayWindows;
  bool mMoveIncludesEndLine = true;
  bool mSizeIncludesEndLine = true;
  bool mPreserveStartingTag = false;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_MOTHER_ARRAY_H
