// FBlock-side dynamic arrays of records.
//
// CZvFunctionPropDynamicArrayOfRecord: a property whose content is a list
// of records, each a fixed sequence of elements whose element 0 is a 16-bit
// tag that names the record for as long as it lives. This abstract base
// keeps the insert and delete sessions that the DynArrayIns and DynArrayDel
// methods (or the application itself) open on the array, and reads the
// record data of an insert.
//
// CZvFunctionPropDynamicArrayOfRecordMap: the array itself, an ordered list
// of tagged lines that always ends with the end line (tag 0xFFFF), with the
// handling of Get, Set, SetGet, Increment and Decrement addressed by tag and
// PosY, the Status of one element, one record or the whole array, and the
// completion of sessions the application decided on. Applications derive
// from it and implement createNewRecord.
//
// An array belongs to the thread of its device's MOST client; debug builds
// check it.
#ifndef FBKIT_COLLECTIONS_FUNCTION_PROP_DYN_ARRAY_H
#define FBKIT_COLLECTIONS_FUNCTION_PROP_DYN_ARRAY_H

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/dyn_array_tags.h"
#include "fbkit/collections/function_prop_tagged_records.h"
#include "fbkit/collections/tagged_lines.h"

class ZV_FBKIT_API CZvFunctionPropDynamicArrayOfRecord : public CZvFunctionPropTaggedRecords {
 public:
  // "No session".
  static constexpr uint64_t kNoSession = 0;

  class tSessionIns {
   public:
    virtual ~tSessionIns() { deleteRecordsOfSession(); }
    // Index of the record with tag, or -1.
    int32_t findTag(uint16_t tag) const;
    void insertNewRecord(uint16_t tag, const tZvRecord& elements) {
      mRecords.emplace_back(tag, elements);
    }
    // Destroys the elements of every record still held and empties the list.
    void deleteRecordsOfSession();

    bool mInternal = false;
    uint16_t mStartTag = 0;
    uint16_t mQuantity = 0;
    std::vector<std::pair<uint16_t, tZvRecord>> mRecords;
  };

  class tSessionDel {
   public:
    virtual ~tSessionDel() = default;
    bool mInternal = false;
    uint16_t mStartTag = 0;
    uint16_t mQuantity = 0;
    bool mSendResult = true;
  };

  explicit CZvFunctionPropDynamicArrayOfRecord(uint16_t functionID);
  ~CZvFunctionPropDynamicArrayOfRecord() override;

  // A new record of mElementsPerRecord new element objects, element 0
  // holding tag. The caller owns it.
  virtual tZvRecord createNewRecord(uint16_t tag) = 0;
  // Lines including the end line.
  virtual uint16_t getActualDynArraySize() const = 0;
  virtual bool finishInsertSession(uint64_t session, bool accept) = 0;
  virtual bool finishDeleteSession(uint64_t session, bool accept) = 0;
  // An insert or delete request of a controller, from the method functions.
  virtual bool dynArrayIns(uint64_t session, uint16_t tag, uint16_t quantity,
                           const CZvByteStream& data) = 0;
  virtual bool dynArrayDel(uint64_t session, uint16_t tag, uint16_t quantity, bool sendResult) = 0;

  // Whether an insert may start behind tag (0, a line's tag, or any tag
  // while the array is empty).
  virtual bool isInsertStartTag(uint16_t tag) const = 0;
  uint8_t getElementsPerRecord() const { return mElementsPerRecord; }
  size_t insertSessionCount() const { return mInsSessions.size(); }
  size_t deleteSessionCount() const { return mDelSessions.size(); }
  // Whether a completed session waits for its reply.
  bool isCompletionPending() const { return mInsFinished || mDelFinished; }

 protected:
  // Reads the records of insert data into session: validates every record
  // first, so that data that does not validate leaves the session as it was.
  bool readDataForSession(const CZvByteStream& data, tSessionIns& session);
  tSessionIns* findInsSession(uint64_t session) const;
  tSessionDel* findDelSession(uint64_t session) const;
  // Every open session with its records.
  void clearAllSession();
  // How finishing an insert and a deletion starts: refused while another
  // completion's reply is pending, else the session takes the reply slot
  // (finished: mInsFinished or mDelFinished) and a canceled one is dropped.
  // Returns the session to complete, or null with *result what the finish
  // call answers. kind names a canceled session in the trace; null traces
  // nothing. Defined for tSessionIns and tSessionDel.
  template <typename TSession>
  TSession* claimSessionToFinish(std::map<uint64_t, std::unique_ptr<TSession>>& sessions,
                                 uint64_t session, bool accept, bool& finished, const char* kind,
                                 bool* result);

  uint8_t mElementsPerRecord = 1;
  std::map<uint64_t, std::unique_ptr<tSessionIns>> mInsSessions;
  std::map<uint64_t, std::unique_ptr<tSessionDel>> mDelSessions;
  bool mInsFinished = false;
  bool mDelFinished = false;
  uint64_t mFinishedSession = kNoSession;
  // The step of Increment and Decrement is its first parameter.
  CZvParameterContainer mStepParams;
};

class ZV_FBKIT_API CZvFunctionPropDynamicArrayOfRecordMap
    : public CZvFunctionPropDynamicArrayOfRecord,
      public CZvTaggedLines {
 public:
  struct tTagLine {
    uint16_t tag;
    tZvRecord elements;
  };

  explicit CZvFunctionPropDynamicArrayOfRecordMap(uint16_t functionID);
  ~CZvFunctionPropDynamicArrayOfRecordMap() override;

  // ---- reports ------------------------------------------------------------
  bool send(uint8_t opType) override { return send(opType, -1, -1); }
  // posX: line index, -1 for the whole array; posY: element index, -1 for
  // the whole record.
  bool send(uint8_t opType, int32_t posX, int32_t posY);
  bool checkCacheForAutoStatus() override { return false; }
  bool sendAutoStatusMessage(uint32_t routingAddress, bool isGet) override {
    return sendAutoStatusMessage(routingAddress, isGet, ZvDynArray::kTagWholeArray,
                                 ZvDynArray::kPosYRecord);
  }
  virtual bool sendAutoStatusMessage(uint32_t routingAddress, bool isGet, uint16_t tag,
                                     uint8_t posY);
  using CZvFunctionProperty::resetStatusParamModification;
  void resetStatusParamModification() override;
  // Chooses what sendAvailableMessage reports from the modified elements.
  virtual bool canCreateSTATUSMessage();
  virtual bool canCreateERRORMessage() { return false; }
  virtual void writeParams(CZvByteStream&, const CZvParameterContainer&) {}
  // Tag, PosY and the data of the Status chosen last.
  virtual void writeParams(CZvByteStream& stream);
  // A pending completion's reply, else whatever Status the modified
  // elements make possible.
  virtual bool sendAvailableMessage();
  virtual void checkModified();

  // ---- sessions -------------------------------------------------------------
  uint16_t getActualDynArraySize() const override { return static_cast<uint16_t>(mTags.size()); }
  bool isInsertStartTag(uint16_t tag) const override {
    return tag == ZvDynArray::kTagWholeArray || mTags.size() <= 1 || findTag(tag) >= 0;
  }
  bool finishInsertSession(uint64_t session, bool accept) override;
  bool finishDeleteSession(uint64_t session, bool accept) override;
  bool dynArrayIns(uint64_t session, uint16_t tag, uint16_t quantity,
                   const CZvByteStream& data) override;
  bool dynArrayDel(uint64_t session, uint16_t tag, uint16_t quantity, bool sendResult) override;

  // ---- the application's operations -------------------------------------------
  // Creates the end line; once, after construction, before any other use.
  void iArray();
  // A tag no line uses, never 0 or the end line's; ZvDynArray::kNoFreeTag
  // (which no record can carry) when every record tag is in use.
  uint16_t calculateTagValue();
  // findTag, getPos4Tag, getTag4Pos, getRecord, getParam, getRecordPos and
  // getTags: CZvTaggedLines.
  bool isValidTag(uint16_t) const { return true; }
  // The array takes the record; pos -1 puts it just before the end line.
  bool insertNewRecord(const tZvRecord& elements, int32_t pos);
  // Removes (and destroys) the line whose tag is element 0's value.
  bool removeRecord(const tZvRecord& elements);
  void clearAllTagLines();

  uint64_t createInsertSession(int32_t pos);
  bool addLineToInsert(uint64_t session, uint16_t tag);
  CZvParameterBase* getParamSessionInside(uint64_t session, uint32_t recordIndex,
                                          uint32_t elementIndex, uint16_t& tagOut) const;
  CZvParameterBase* getParamSession(uint64_t session, uint32_t recordIndex,
                                    uint32_t elementIndex) const;
  uint16_t getTag(uint64_t session, uint32_t recordIndex) const;
  uint64_t createDeleteSession(int32_t pos, uint16_t quantity);
  bool finishDeleteSessionInternalOnly(uint64_t session, bool accept);
  bool sendDynArrayInsError(uint8_t errorCode);
  bool sendDynArrayDelError(uint8_t errorCode);

  // An element the application changed; the next available Status covers it.
  void markModified(CZvParameterBase* element, uint16_t tag) { mModifiedParams[element] = tag; }
  void setMaxArraySize(uint8_t size) { mMaxArraySize = size; }
  bool setActualArraySize(int32_t n);
  void setSendModifiedOnly(bool on) { mSendModifiedOnly = on; }
  bool isDataValid() const { return mDataValid; }
  uint32_t getAbsoluteRecordStart(uint32_t i) const;
  uint8_t getRelativePosInRecord(uint32_t i) const;
  uint32_t getArrayPosOfRecord(uint32_t i) const;

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

  uint64_t createInternalSessionHandle();

  uint8_t mMaxArraySize = 0;
  std::map<CZvParameterBase*, uint16_t> mModifiedParams;
  uint16_t mTag = 0;
  uint8_t mPosY = 0;
  uint8_t mActualArraySize = 0;
  bool mActualArraySizeSet = false;
  uint16_t mLastTag = 1;
  uint32_t mSessionCounter = 0;
  std::vector<uint16_t> mTagsToSend;
  bool mSendModifiedOnly = false;
  // The Status data may be sent (after the first completed session or Status).
  bool mDataValid = false;
  // Set by checkModified: an element of the next Status changed.
  bool mParamsModified = false;
  // The line index send() was given while it writes its Status, else -1.
  int32_t mAddressedPos = -1;

 private:
  // Answers the insert or delete whose completion was pending (pending set)
  // with ErrorAck errorCode through method; clears pending and gives the
  // session that ended.
  uint64_t answerFinishedWithError(bool& pending, CZvFunctionBase* method, uint8_t errorCode);
  // Set and SetGet share everything but the OPType and the event.
  void readSetCommand(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  // Set and SetGet by addressing form; the stream stands on the data behind
  // the address.
  void readWholeArraySet(const tSetCommand& command, CZvByteStream& stream);
  void readRecordSet(const tSetCommand& command, CZvByteStream& stream);
  void readElementSet(const tSetCommand& command, CZvByteStream& stream, uint16_t tag,
                      uint8_t posY);
  // Validates elements 1.. of line from stream; tagPosition is the payload
  // position of the record's tag, recordIndex its place in a whole-array
  // Set (-1 for a lone record). False after the error was answered.
  bool validateLineData(const tSetCommand& command, CZvByteStream& stream, const tZvRecord& line,
                        uint32_t tagPosition, int32_t recordIndex);
  void readStepCommand(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  // An error of a command, through the function's error mode.
  void reportCommandError(uint8_t opType, uint8_t code, const CZvByteStream& info,
                          const CZvByteStream& payload, uint32_t routingAddress);
  void reportElementError(uint8_t opType, const CZvParameterBase* element, uint32_t position,
                          const CZvByteStream& payload, uint32_t from, uint32_t to,
                          uint32_t routingAddress);
  // (posX, posY) to (Tag, PosY); false for addresses that name nothing.
  bool checkParamsForSending(int32_t posX, int32_t posY, uint16_t& tag, uint8_t& posY8) const;
  void checkAllRecords();
  void writeParamData(CZvByteStream& stream, uint16_t tag, uint8_t posY);
  void writeRecord(CZvByteStream& stream, const tZvRecord& record) const;
  void insertLine(size_t index, uint16_t tag, const tZvRecord& elements);
  void eraseLine(size_t index);
  bool isLineModified(size_t index) const;
  // The reply of a completed session; true when one was pending.
  bool sendCompletionReply();
  void sendInsertReply();
  void sendDeleteReply();
  // Sends stream as Status to a waiting requester and to the listeners as
  // the function's rules say, then forgets the modifications.
  void publishStatus(const CZvByteStream& payload, bool toNotified);
  void sendAckFor(CZvFunctionBase* method, uint64_t session, uint8_t opType, uint8_t errorCode,
                  const CZvByteStream& info);
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_PROP_DYN_ARRAY_H
