// CZvFunctionPropMotherArrayProvider: a mother array that holds no records
// of its own. Every window operation that needs data becomes a
// CZvMotherArrayEvent to the application's CZvMotherArrayDataProvider,
// which answers later through the accept and reject operations here. The
// window bookkeeping is that of every mother array.
//
// The provider belongs to the thread of its device's MOST client; its data
// provider gets the events on the data provider's own thread.
#ifndef FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_PROVIDER_H
#define FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_PROVIDER_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_prop_mother_array.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/collections/mother_array_event.h"
#include "platform/basalt/zv_string.h"

class CZvMotherArrayDataProvider;

class ZV_FBKIT_API CZvFunctionPropMotherArrayProvider : public CZvFunctionPropDynamicArrayOfRecord,
                                                        public CZvFunctionPropMotherArray {
 public:
  static constexpr uint64_t kNoSession = CZvMotherArrayEventData::kNoSession;
  // A tag that no set session maps a position to.
  static constexpr uint16_t kNoTag = ZvDynArray::kTagEndLine;

  // One Set or SetGet on a window, from the request until the application
  // carried it out or refused it.
  struct tSessionSet {
    uint8_t mOPType = ZvMOSTTypes::OPTYPE_ERROR;
    uint16_t mWindowFktID = ZvMOSTTypes::kLastFktID;
    uint64_t mHandle = kNoSession;
    CZvByteStream mPayload;
    uint16_t mTag = ZvDynArray::kTagEndLine;
    uint8_t mPosY = 0xFF;
    // Tag -> array position, as the data provider told.
    std::map<uint16_t, uint16_t> mTagPositions;
    // Whether every tag has a position.
    bool containsTags(const std::vector<uint16_t>& tags) const;
  };

  explicit CZvFunctionPropMotherArrayProvider(uint16_t functionID);
  ~CZvFunctionPropMotherArrayProvider() override;

  // ---- the data provider ---------------------------------------------------------------
  // Called by the data provider's constructor and destructor.
  void registerDataProvider(CZvMotherArrayDataProvider* provider) { mDataProvider = provider; }
  void unregisterDataProvider(const CZvMotherArrayDataProvider* provider);
  CZvMotherArrayDataProvider* getDataProvider() const { return mDataProvider; }
  bool bHasProvider() const override { return mDataProvider != nullptr; }
  // A new event with a copy of data to the data provider alone; nothing
  // without one.
  void sendEvent(const CZvMotherArrayEventData& data) const;
  // The data provider forgets its cache and every window is asked for again.
  void invalidateData();

  // ---- answers of the data provider and the application ---------------------------------
  // Asks for the complete Status of a new window.
  bool acceptAWCreate(uint16_t windowFktID);
  bool acceptAWMove(uint64_t session, uint16_t windowFktID, uint16_t startTag);
  bool rejectAWMove(uint64_t session, uint8_t errorCode, const CZvByteStream& info);
  bool acceptAWSearch(uint64_t session, uint16_t windowFktID, uint16_t startTag);
  bool rejectAWSearch(uint64_t session, uint16_t windowFktID);
  bool acceptDynArrayIns(uint64_t session);
  bool rejectDynArrayIns(uint64_t session, uint8_t errorCode, const CZvByteStream& info);
  bool acceptDynArrayDel(uint64_t session);
  bool rejectDynArrayDel(uint64_t session, uint8_t errorCode, const CZvByteStream& info);
  // The tags of a window Set have these positions: the data is read and
  // the application gets REASON_SET or REASON_SETGET.
  bool acceptTagsForSettingData(uint64_t session, const std::map<uint16_t, uint16_t>& tagPositions);
  // Window error 0x07 naming tag; the set session ends.
  bool rejectSetSession(uint64_t session, uint16_t tag);
  // The set session and its data end; every window is asked for again.
  void cleanupSetSession(uint64_t session);
  void deleteSetSessions();
  void deleteDataFromSet();

  // ---- set sessions and their data -----------------------------------------------------------
  // Element posY (0: the tag) of the record read for tag in session, or null.
  CZvParameterBase* getParamSession(uint64_t session, uint16_t tag, uint8_t posY) const;
  // Element index of the record read for tag, or null.
  CZvParameterBase* getParam(uint16_t tag, uint32_t index) const;
  tSessionSet* findSetSession(uint16_t windowFktID) const;
  tSessionSet* getSetSession(uint64_t session) const;
  // The tag that a set session maps to pos, kNoTag if none.
  uint16_t getTagForPos(uint16_t pos) const;
  // An element of the set data the application took over; send(Status)
  // then looks for the set session that covers the changed tags.
  void markChanged(CZvParameterBase* element, uint16_t tag) {
    mChangedTags.emplace_back(element, tag);
  }
  std::vector<uint16_t> determineSetTags() const;
  size_t sizeSetSessions() const { return mSetSessions.size(); }
  // Window error errorCode with info (0x00, tag).
  void sendError(uint16_t windowFktID, uint16_t tag, uint8_t errorCode);

  // ---- window commands -------------------------------------------------------------------
  void moveArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t mode, uint16_t tag,
                       uint16_t number, bool sendResult) override;
  // False for an unknown window (nothing asked).
  bool searchArrayWindow(uint64_t session, uint16_t windowFktID, uint8_t posY,
                         const CZvString& text);
  bool readAWSETMessage(uint16_t windowFktID, const CZvByteStream& payload) override;
  bool readAWSETGETMessage(uint16_t windowFktID, const CZvByteStream& payload) override;
  bool sendArrayWindowStatus(tSessionArrayWindow* window) override;
  bool sendArrayWindowStatus(tSessionArrayWindow* window, uint16_t tag, uint8_t posY) override;
  // Asks for every window's complete Status.
  void updateArrayWindows();

  // ---- the array --------------------------------------------------------------------------
  using CZvFunctionPropDynamicArrayOfRecord::send;
  bool send(uint8_t opType) override;
  void reset() override;
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override {
    cleanup(request, devCtrl, devID);
  }
  void iArray() {}
  // The data provider's array size; 0 without one.
  uint16_t getActualDynArraySize() const override;
  bool isInsertStartTag(uint16_t) const override { return true; }
  bool finishInsertSession(uint64_t session, bool accept) override;
  bool finishDeleteSession(uint64_t session, bool accept) override;
  bool dynArrayIns(uint64_t session, uint16_t tag, uint16_t quantity,
                   const CZvByteStream& data) override;
  bool dynArrayDel(uint64_t session, uint16_t tag, uint16_t quantity, bool sendResult) override;
  // An insert or delete session still open (the data provider reads the
  // records to insert from it), or null.
  const tSessionIns* getInsertSession(uint64_t session) const { return findInsSession(session); }
  const tSessionDel* getDeleteSession(uint64_t session) const { return findDelSession(session); }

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
  uint16_t motherCheckAndSetTag(uint16_t tag) const override { return tag; }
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
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  uint64_t calcSetSessionHandle() { return ++mSetSessionCounter & 0xFFFF; }
  // The window's Set sessions end with it: a late answer of the application
  // must not reach a window that gets the ID afterwards.
  void onWindowReleased(uint16_t windowFktID) override;

 private:
  bool readAWMessage(uint8_t opType, uint16_t windowFktID, const CZvByteStream& payload);
  // The records a window Set gives the application (readWindowSetData).
  class tSetRecords;
  // Reads the set session's payload with the given positions; false (after
  // the window error) when it does not fit the window or does not validate.
  bool readSetData(tSessionSet& set, const tSessionArrayWindow& window, int32_t& firstPos,
                   uint16_t& quantity);
  // Removes the set session and the data read for it.
  void eraseSetSession(uint64_t session);
  CZvMotherArrayEventData windowEvent(CZvMotherArrayEventData::Reason reason,
                                      const tSessionArrayWindow& window) const;
  // The reply of a completed insert or delete (reasons 3 and 4).
  bool sendCompletion();
  // The application's event of a new insert or delete session.
  void announceSession(CZvDeviceInfoData::Reason reason, uint64_t session, uint16_t tag,
                       uint16_t quantity) const;
  // Ends the insert (or delete) session handle that the data provider
  // answered: answer(method, session) through the FBlock's DynArrayIns (or
  // DynArrayDel) when it has one, then the session is destroyed and, when
  // accepted, the windows are updated. False for an unknown session.
  template <typename TSession, typename Answer>
  bool endSession(std::map<uint64_t, std::unique_ptr<TSession>>& sessions, uint64_t handle,
                  bool insert, bool accepted, Answer answer);
  // The delete session an answer is for: session, or for an answer without
  // one (all ones) the delete without result whose reason went out, which
  // is then no longer pending.
  uint64_t deleteToAnswer(uint64_t session);

  CZvMotherArrayDataProvider* mDataProvider = nullptr;
  bool mDelSendResult = true;
  // The delete without result whose reason went out; its answer names no session.
  uint64_t mPendingQuietDelete = kNoSession;
  uint64_t mSetSessionCounter = 0;
  std::map<uint64_t, std::unique_ptr<tSessionSet>> mSetSessions;
  // Tag -> the record read for it from a Set; the provider owns the elements.
  std::map<uint16_t, tZvRecord> mSetData;
  std::vector<std::pair<CZvParameterBase*, uint16_t>> mChangedTags;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_PROP_MOTHER_ARRAY_PROVIDER_H
