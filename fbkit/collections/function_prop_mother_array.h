// CZvFunctionPropMotherArray: what every mother array shares, whether it
// holds its records itself (CZvFunctionPropMotherArrayMap) or has them
// supplied by the application (CZvFunctionPropMotherArrayProvider): the
// pool of window function IDs, the window sessions and their window
// functions, the delayed first Status, creation with or without the
// application's confirmation, destruction, net-off clean-up, sending to a
// window and a window's errors.
//
// A mother array belongs to the thread of its device's MOST client, and so
// do its delayed-status timers.
#ifndef FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_H
#define FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_H

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/fblock/device_info_data.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_timer.h"

class CZvDeviceBase;
class CZvFunctionPropArrayWindow;
class CZvTraceScopeDef;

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
// Request kind of a net-off that a peer's absence caused.
constexpr int32_t kExternalRequest = 1;

}  // namespace ZvArrayWindow

class ZV_FBKIT_API CZvFunctionPropMotherArray : public IZvTimerConsumer {
 public:
  // "No creation session".
  static constexpr uint64_t kNoCreationSession = 0;

  struct tSessionArrayWindow {
    uint16_t mFktID = 0;
    // The creator; every message of the window goes there.
    uint32_t mRoutingAddress = 0;
    uint16_t mStartingTag = 0;
    uint16_t mWindowSize = 0;
    // A Status leaves only while set.
    bool mActive = false;
    // The CreateArrayWindow session while the creation waits for confirmation.
    uint64_t mCreationSession = kNoCreationSession;
    // Where mStartingTag was last seen; checked before it is trusted, so
    // that moving a window over a large array does not scan it each time.
    mutable int32_t mStartHint = -1;
  };

  struct tSessionDelayStatus {
    tSessionDelayStatus(IZvTimerConsumer& consumer, uint16_t windowFktID)
        : mWindowFktID(windowFktID), mTimer(consumer, "motherArrayDelayedStatus") {}
    uint16_t mWindowFktID;
    CZvTimer mTimer;
  };

  CZvFunctionPropMotherArray();
  ~CZvFunctionPropMotherArray() override;
  CZvFunctionPropMotherArray(const CZvFunctionPropMotherArray&) = delete;
  CZvFunctionPropMotherArray& operator=(const CZvFunctionPropMotherArray&) = delete;

  // A delayed first Status is due.
  void processEvent(const CZvTimerEvent& event) override;

  // ---- what each kind of mother array supplies ----------------------------------------
  virtual void moveArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t mode, uint16_t tag,
                               uint16_t number, bool sendResult) = 0;
  virtual bool bHasProvider() const { return false; }
  virtual CZvDeviceBase* getMotherParent() const = 0;
  virtual uint16_t getMotherFuncId() const = 0;
  virtual void motherClearListeners() = 0;
  virtual void motherHandleInternalError(CZvDeviceInfoData::Reason reason,
                                         uint32_t routingAddress) = 0;
  virtual void motherSetErrorCode(uint8_t code) = 0;
  virtual void motherSetErrorInfo(const CZvByteStream& info) = 0;
  virtual bool motherIsGetAvailable() const = 0;
  virtual bool motherIsAutoStatus() const = 0;
  virtual bool motherIsAutoError() const = 0;
  virtual bool motherIsSendOnAsynChannel() const = 0;
  // The tag when the array has it, else the first record's.
  virtual uint16_t motherCheckAndSetTag(uint16_t tag) const = 0;
  virtual void motherResetError() = 0;
  virtual void motherSendDeviceInfoEvents(const CZvDeviceInfoData& data) const = 0;
  virtual int32_t getMotherAsyncTransmissionType() const = 0;
  virtual int32_t getMotherAsyncTransmissionControl() const = 0;
  // One message on behalf of a window function ID (the mother's own
  // function sends it, as the window has no sending of its own).
  virtual void motherPost(uint16_t windowFktID, uint32_t routingAddress, uint8_t opType,
                          const CZvByteStream& payload, int32_t transmissionType,
                          int32_t txControl) = 0;
  virtual bool readAWSETMessage(uint16_t windowFktID, const CZvByteStream& payload) = 0;
  virtual bool readAWSETGETMessage(uint16_t windowFktID, const CZvByteStream& payload) = 0;
  // The complete window.
  virtual bool sendArrayWindowStatus(tSessionArrayWindow* window) = 0;
  virtual bool sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag, uint8_t posY) = 0;
  // Sends stream to the window's creator; only while the window is active.
  virtual bool sendMessage4ArrayWindow(const tSessionArrayWindow* window,
                                       const CZvByteStream& stream, uint8_t opType);

  // ---- the window methods -----------------------------------------------------------
  // False when the pool is empty (the requester then got ErrorAck 0x20).
  bool createArrayWindow(uint64_t session, uint32_t routingAddress, uint16_t tag,
                         uint16_t windowSize);
  // The application's answer to a creation that waits for it.
  bool confirmAWCreation(uint16_t windowFktID);
  bool rejectAWCreation(uint16_t windowFktID, uint8_t errorCode, const CZvByteStream& info);
  bool destroyArrayWindow(uint64_t session, uint16_t windowFktID);
  // Removes the window function and forgets the window session.
  void deleteArrayWindow(uint16_t windowFktID);

  // ---- clean-up ----------------------------------------------------------------------
  // Net-off: removes the windows of the controllers that left.
  void cleanup(int32_t request, uint16_t devCtrl, uint16_t devID);
  // Every window and delayed Status, without messages.
  void cleanupAll();

  // ---- the windows ---------------------------------------------------------------------
  void handleAWError(uint16_t windowFktID, uint8_t errorCode, const CZvByteStream& info,
                     uint32_t routingAddress);
  bool readAWGETMessage(uint16_t windowFktID, const CZvByteStream& payload);
  bool sendMessage4ArrayWindow(uint16_t windowFktID, const CZvByteStream& stream, uint8_t opType);
  bool hasArrayWindow(uint16_t windowFktID) const { return mArrayWindows.count(windowFktID) != 0; }
  tSessionArrayWindow* getSession(uint16_t windowFktID) const;
  size_t sizeArrayWindows() const { return mArrayWindows.size(); }
  uint16_t getArrayWindowFuncId(size_t index) const;
  uint32_t getArrayWindowRoutingAddress(size_t index) const;
  size_t sizeDelayedStatus() const { return mDelayedStatus.size(); }

  // ---- the pool of window function IDs ------------------------------------------
  // Reserves fktID for a window; creation takes the front of the pool.
  void addWindowFktID(uint16_t fktID) { mFreeWindowFktIDs.push_back(fktID); }
  size_t sizeFreeWindowFktIDs() const { return mFreeWindowFktIDs.size(); }

  // ---- settings ------------------------------------------------------------------------
  void setManualReactionOnAwCreation(bool on) { mManualReactionOnAwCreation = on; }
  void setConfirmCreation(bool on) { mConfirmCreation = on; }
  void setPreserveStartingTag(bool on) { mPreserveStartingTag = on; }
  // Above 0: a new window's first Status follows after this many milliseconds.
  void setDelayedStatus(int32_t ms) { mDelayedStatusTime = ms; }
  void setMoveIncludesEndLine(bool on) { mMoveIncludesEndLine = on; }
  void setSizeIncludesEndLine(bool on) { mSizeIncludesEndLine = on; }

 protected:
  struct tWindow {
    tSessionArrayWindow session;
    // Null while the creation waits for confirmation.
    std::unique_ptr<CZvFunctionPropArrayWindow> function;
  };
  using WindowMap = std::map<uint16_t, tWindow>;

  // A window is gone (destroyed, cleaned up or reset): what still refers to
  // its function ID goes with it, so that a window that later gets the ID
  // inherits nothing.
  virtual void onWindowReleased(uint16_t /*windowFktID*/) {}

  // Window error to the creator.
  void windowError(const tSessionArrayWindow& window, uint8_t code, const CZvByteStream& info) {
    handleAWError(window.mFktID, code, info, window.mRoutingAddress);
  }
  // Window error code with info: selector (or a record's position), then
  // the tag the request may not use.
  void windowTagError(const tSessionArrayWindow& window, uint8_t code, uint8_t selector,
                      uint16_t tag);
  // Window error 0x06 for a PosY beyond the record.
  void windowPosYError(const tSessionArrayWindow& window);
  // Data of a window Set that does not validate: traced with the element's
  // error, and (when the mother sends errors) answered as a dynamic array's
  // Set is: 0x06 with the payload position and the element's bytes [from,
  // to), 0x05 for data cut short, 0x20 with the whole payload otherwise.
  void windowDataError(const tSessionArrayWindow& window, const CZvParameterBase* element,
                       uint32_t position, const CZvByteStream& payload, uint32_t from, uint32_t to);
  // The head of a Set or SetGet through a window: Tag and PosY, with stream
  // left on the data behind them. Null when there is no such window
  // (nothing to answer) or the head is cut short (the window got error
  // 0x05).
  tSessionArrayWindow* readAWSetHead(uint16_t windowFktID, const CZvByteStream& payload,
                                     CZvByteStream& stream, uint16_t& tag, uint8_t& posY);

  // A Set or SetGet through a window, its head read: what the mothers
  // share of reading its data.
  struct tWindowSet {
    const tSessionArrayWindow& window;
    const CZvByteStream& payload;
    uint16_t tag;
    uint8_t posY;
    uint8_t elementsPerRecord;
    // Position of the window's first record; -1 when unknown.
    int32_t start;
    // Where the mother traces data that does not validate.
    const CZvTraceScopeDef& trace;
    // Whether a Set may only repeat the tag element (PosY 1), never change
    // it: true where the line the mother keeps is found by it.
    bool tagElementIsKey;
  };
  // Where a mother keeps the records a window Set changes.
  class tWindowSetRecords {
   public:
    // The position of the record with tag when the window shows it, else -1.
    virtual int32_t posInView(uint16_t tag) const = 0;
    // The record at pos with tag, whose elements validate the data and
    // then take it.
    virtual tZvRecord& recordAt(int32_t pos, uint16_t tag) = 0;

   protected:
    ~tWindowSetRecords() = default;
  };
  // Validates the data of set (stream: on the data) by addressing form
  // (the window's records from its start, one record, one element) and
  // reads it into the records only when all of it is acceptable and the
  // payload ends with it: true, with the position of the first record set
  // and how many. False when the address names nothing, or after the
  // window got its error.
  bool readWindowSetData(const tWindowSet& set, CZvByteStream& stream, tWindowSetRecords& records,
                         int32_t& firstPos, uint16_t& quantity);
  // An event of the mother about a window (creation, destruction).
  CZvDeviceInfoData makeWindowEvent(CZvDeviceInfoData::Reason reason, uint16_t windowFktID) const;
  // Removes the window (its function, the session, its delayed Status)
  // and puts the function ID back at the front of the pool.
  void releaseWindow(WindowMap::iterator it);
  // Windows and delayed Status entries of every window.
  void stopDelayedStatus();
  WindowMap& arrayWindows() { return mArrayWindows; }
  const WindowMap& arrayWindows() const { return mArrayWindows; }

  bool mMoveIncludesEndLine = true;
  bool mSizeIncludesEndLine = true;
  bool mPreserveStartingTag = false;

 private:
  // The window function, the answer to the creator, the first Status.
  void activateWindow(tWindow& window, uint64_t session, bool firstStatusEvenIfManual);
  void stopDelayedStatus(uint16_t windowFktID);
  void removeWindowFunction(tWindow& window);

  // Element e of a record that the data of a window Set goes into.
  struct tWindowSetTarget {
    tZvRecord* record;
    size_t element;
  };
  // The three addressing forms of readWindowSetData: each checks its
  // address and validates its data, collecting what is to be read.
  bool readWindowRecordsSet(const tWindowSet& set, CZvByteStream& stream,
                            tWindowSetRecords& records, std::vector<tWindowSetTarget>& targets,
                            int32_t& firstPos, uint16_t& quantity);
  bool readWindowRecordSet(const tWindowSet& set, CZvByteStream& stream, tWindowSetRecords& records,
                           std::vector<tWindowSetTarget>& targets, int32_t& firstPos);
  bool readWindowElementSet(const tWindowSet& set, CZvByteStream& stream,
                            tWindowSetRecords& records, std::vector<tWindowSetTarget>& targets,
                            int32_t& firstPos);
  // Validates elements 1.. of record from stream; basePosition is the
  // payload position of its tag, recordIndex its place in a whole-window
  // Set (-1 for a lone record).
  bool validateRecordData(const tWindowSet& set, CZvByteStream& stream, tZvRecord& record,
                          uint32_t basePosition, int32_t recordIndex,
                          std::vector<tWindowSetTarget>& targets);
  // Element index of record did not validate: traced, and answered.
  void refuseWindowData(const tWindowSet& set, const CZvByteStream& stream, const tZvRecord& record,
                        size_t index, uint32_t position, uint32_t from, int32_t recordIndex);

  std::deque<uint16_t> mFreeWindowFktIDs;
  WindowMap mArrayWindows;
  std::list<std::unique_ptr<tSessionDelayStatus>> mDelayedStatus;
  bool mManualReactionOnAwCreation = false;
  bool mConfirmCreation = false;
  int32_t mDelayedStatusTime = 0;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_H
