// CZvFunctionPropMap: an FBlock-side property whose content is a set of
// records keyed by a 16-bit tag, kept in ascending tag order. Every record
// is a fixed sequence of parameters (elements); element 0 is the tag.
// Controllers address the whole map (Tag 0, PosY 0), one record (Tag) or one
// element (Tag and its 1-based PosY) with the property commands; records
// come and go only through insert and delete sessions, opened either by a
// controller through the MapIns and MapDel methods (external) or by the
// application itself (internal). The map hands out the tags of new records.
//
// Status forms: the whole map lists the selected records and, when every
// record is listed, an end record (tag 0xFFFF) after them; without it the
// Status is a partial update. A deleted record is reported as its Tag, PosY
// 0 and no data.
//
// The application derives one class per map, implements createNewRecord
// and reports every element it changes through addModifiedParam, so that
// send(Status) can tell what changed.
//
// A map belongs to the thread of its device's MOST client, like every
// function; debug builds check it.
#ifndef FBKIT_COLLECTIONS_FUNCTION_MAP_PROPERTY_H
#define FBKIT_COLLECTIONS_FUNCTION_MAP_PROPERTY_H

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/collections/function_prop_tagged_records.h"
#include "fbkit/collections/tagged_lines.h"
#include "fbkit/params/parameter_container.h"

class CZvParameterBase;

class ZV_FBKIT_API CZvFunctionPropMap : public CZvFunctionPropTaggedRecords,
                                        public CZvSortedTaggedLines {
 public:
  using tRecord = std::vector<CZvParameterBase*>;
  using tTagLine = std::pair<uint16_t, tRecord>;

  // Tag 0 addresses the whole map; 0xFFFF marks the end record and, in
  // insert data, asks the map to choose the tag.
  static constexpr uint16_t kWholeMapTag = 0;
  static constexpr uint16_t kEndTag = ZvMOSTTypes::kEndTag;
  static constexpr uint16_t kChooseTag = 0xFFFF;
  // Size of the address (Tag, PosY) in front of every property payload.
  static constexpr uint32_t kAddressSize = 3;
  // Stream elements up to this size are zero-filled in the end record.
  static constexpr uint32_t kMaxZeroFilledStream = 1023;
  static constexpr uint32_t kMaxRecords = 0xFFFF;
  // What calculateTagValue returns when every usable tag is taken.
  static constexpr uint16_t kNoFreeTag = ZvDynArray::kNoFreeTag;

  // An insert session: the records it brings, owned until completion.
  class tSessionIns {
   public:
    virtual ~tSessionIns();
    bool mInternal = false;
    bool mDone = false;
    uint16_t mQuantity = 0;
    std::vector<tRecord> mRecords;
    std::vector<uint16_t> mTags;
  };
  // A delete session: the tags to delete.
  class tSessionDel {
   public:
    virtual ~tSessionDel() = default;
    bool mInternal = false;
    bool mDone = false;
    uint16_t mQuantity = 0;
    bool mSendResult = true;
    std::vector<uint16_t> mTags;
  };

  explicit CZvFunctionPropMap(uint16_t functionID, uint32_t availableOPTypes = kAllPropertyOPTypes);
  // Destroys the lines and every open session.
  ~CZvFunctionPropMap() override;

  // ---- reports ------------------------------------------------------------------
  bool send(uint8_t opType) override { return send(opType, -1, -1); }
  // Status (12) or Error (15). posX is a line index, posY a 0-based element;
  // (-1, -1) lets the map choose from what changed.
  bool send(uint8_t opType, int32_t posX, int32_t posY);
  // The Status of what changed (see canCreateSTATUSMessage); true.
  bool sendStatus();
  // The whole map with its end record; refused while a session is open.
  bool sendCompleteStatus();
  // The deletion reports of completed internal delete sessions.
  bool sendDeleteMessages();
  bool sendAutoStatusMessage(uint32_t routingAddress, bool isGet) override {
    return sendAutoStatusMessage(routingAddress, isGet, kWholeMapTag, 0);
  }
  using CZvFunctionProperty::resetStatusParamModification;
  void resetStatusParamModification() override;

  // ---- sessions -----------------------------------------------------------------
  virtual bool finishInsertSession(uint64_t session, bool accept);
  virtual bool finishDeleteSession(uint64_t session, bool accept);
  virtual bool canCreateSTATUSMessage();
  virtual bool canCreateERRORMessage() { return false; }
  virtual void writeParams(CZvByteStream& /*stream*/, const CZvParameterContainer& /*container*/) {}
  // Tag mTag, PosY mPosY and their data.
  virtual void writeParams(CZvByteStream& stream);
  virtual bool sendAutoStatusMessage(uint32_t routingAddress, bool isGet, uint16_t tag,
                                     uint8_t posY);
  // A new record of mElementsPerRecord new parameters, element 0 holding tag.
  virtual tRecord createNewRecord(uint16_t tag) = 0;
  // An insert request of a controller: false (nothing kept) when data does
  // not hold valid records.
  virtual bool mapIns(uint64_t session, uint16_t quantity, const CZvByteStream& data);
  virtual bool mapDel(uint64_t session, const std::vector<uint16_t>& tags, uint16_t quantity,
                      bool sendResult);

  uint64_t createInsertSession();
  bool addLineToInsert(uint64_t session, uint16_t tag);
  CZvParameterBase* getParamSessionInside(uint64_t session, uint32_t recordIndex,
                                          uint32_t elementIndex, uint16_t& tagOut) const;
  CZvParameterBase* getParamSession(uint64_t session, uint32_t recordIndex,
                                    uint32_t elementIndex) const;
  tSessionIns* getInsSession(uint64_t session) const;
  tSessionDel* getDelSession(uint64_t session) const;
  uint64_t createDeleteSession();
  bool removeLine(uint64_t session, uint16_t tag);
  std::vector<uint16_t> getRecord4Deletion(uint64_t session) const;
  size_t getCurrentMapInsSessionSize() const { return mInsSessions.size(); }
  size_t getCurrentMapDelSessionSize() const { return mDelSessions.size(); }

  // ---- content --------------------------------------------------------------------
  uint16_t getCurrentSize() const { return static_cast<uint16_t>(mTagLines.size()); }
  uint8_t getElementsPerRecord() const { return mElementsPerRecord; }
  // The next tag no line uses, never 0 (the whole map) nor 0xFFFF (the end
  // record); kNoFreeTag when the map is full.
  uint16_t calculateTagValue();
  // findTag, getPos4Tag, getTag4Pos, getRecord, getParam, getRecordPos and
  // getTagLines: CZvSortedTaggedLines.
  bool isTagIncluded(uint16_t tag, const std::map<CZvParameterBase*, uint16_t>& modified) const;
  bool isRecord4TagComplete(uint16_t tag,
                            const std::map<CZvParameterBase*, uint16_t>& modified) const;
  void removeRecord(const tRecord& elements);
  static void deleteRecord(tRecord& elements);
  void checkModified();
  void checkAllRecords();
  // The application changed element of the line with tag: the next
  // send(Status) considers it.
  void addModifiedParam(CZvParameterBase* element, uint16_t tag) { mModifiedParams[element] = tag; }
  bool isStatusDataValid() const { return mDataValid; }
  // The first parameter is the step of Increment and Decrement.
  CZvParameterContainer& getStepParams() { return mStepParams; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

  void setElementsPerRecord(uint8_t n) { mElementsPerRecord = n; }
  uint64_t createInternalSessionHandle();
  // Validates and reads the records of data into the session.
  bool readDataForSession(const CZvByteStream& data, tSessionIns& session);
  void writeParamData(CZvByteStream& stream, uint16_t tag, uint8_t posY);

  std::vector<uint16_t> mTagsToSend;
  uint8_t mElementsPerRecord = 0;
  uint16_t mTag = 0;
  uint8_t mPosY = 0;
  // The step of Increment and Decrement is the first parameter of the first.
  CZvParameterContainer mStepParams;
  CZvParameterContainer mUnusedParams;
  uint16_t mLastTag = 0;
  std::map<uint64_t, tSessionIns*> mInsSessions;
  std::map<uint64_t, tSessionDel*> mDelSessions;
  uint32_t mSessionCounter = 1;
  std::map<CZvParameterBase*, uint16_t> mModifiedParams;
  bool mResultSent = false;

 private:
  // Set and SetGet differ in OPType, reason and traces only.
  void readSetOrSetGet(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  // Set and SetGet by addressing form; the stream stands on the data behind
  // the address.
  void readWholeMapSet(const tSetCommand& command, CZvByteStream& stream);
  void readRecordSet(const tSetCommand& command, CZvByteStream& stream);
  void readElementSet(const tSetCommand& command, CZvByteStream& stream, uint16_t tag,
                      uint8_t posY);
  // Validates elements 1.. of line from stream; tagPosition is the payload
  // position of the record's tag, recordIndex its place in a whole-map Set
  // (-1 for a lone record). False after the error was answered.
  bool validateLineData(const tSetCommand& command, CZvByteStream& stream, const tRecord& line,
                        uint32_t tagPosition, int32_t recordIndex);
  void refuseElementData(const tSetCommand& command, const CZvByteStream& stream,
                         const CZvParameterBase* element, uint32_t position, uint32_t from);
  void readIncOrDec(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  void reportCommandError(uint8_t code, const CZvByteStream& info, uint32_t routingAddress,
                          uint8_t opType, const CZvByteStream& payload);
  // Writes the Status in payload to a waiting requester and the notified.
  void deliverStatus(const CZvByteStream& payload, bool toNotifiedOnlyIfModified);
  void clearSelection();
  // Puts record into the map under tag, replacing a line with that tag.
  void putLine(uint16_t tag, tRecord& record);
  tRecord createEndRecord();
  // The answer to a cancelled external session.
  void sendSessionError(CZvFunctionBase* method, uint64_t session);
  // How finishing an insert and a deletion starts: the session to complete
  // with its method (MapIns or MapDel), or null with *result what the
  // finish call answers (no such session; or canceled, answered and dropped).
  template <typename TSession>
  TSession* openSessionToFinish(std::map<uint64_t, TSession*>& sessions, uint64_t session,
                                bool accept, bool insert, CZvFunctionBase** method, bool* result);
  // How finishing an external session ends: the Result with the tags it
  // touched, and the session is dropped.
  template <typename TSession>
  void sendSessionResult(std::map<uint64_t, TSession*>& sessions, uint64_t session,
                         CZvFunctionBase* method, const CZvByteStream& resultTags);
  bool isSessionOpen() const { return !mInsSessions.empty() || !mDelSessions.empty(); }

  bool mDataValid = false;
  bool mParamsModified = false;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_MAP_PROPERTY_H
