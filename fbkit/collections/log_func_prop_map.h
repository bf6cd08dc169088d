// CZvLogFuncPropMap: the controller-side shadow of a remote map. It keeps a
// local copy of the map's records, sorted by tag, built from the Status
// reports: a whole-map Status with the end record replaces the copy, one
// without it merges the records it carries, and deletion reports remove
// records. It sends the property commands, and inserts and deletes remote
// records through the logical device's MapIns and MapDel shadows.
//
// The application derives one class per map and implements createNewRecord.
//
// A shadow belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_PROP_MAP_H
#define FBKIT_COLLECTIONS_LOG_FUNC_PROP_MAP_H

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/collections/tagged_lines.h"
#include "fbkit/controller/log_func_property.h"

class CZvParameterBase;

class ZV_FBKIT_API CZvLogFuncPropMap : public CZvLogFuncProperty, public CZvSortedTaggedLines {
 public:
  using tRecord = std::vector<CZvParameterBase*>;
  using tTagLine = std::pair<uint16_t, tRecord>;
  static constexpr uint16_t kWholeMapTag = 0;
  static constexpr uint16_t kEndTag = ZvMOSTTypes::kEndTag;
  static constexpr uint16_t kNoHandle = 0xFFFF;
  static constexpr uint32_t kMaxRecords = 0xFFFF;

  struct tSessionIns {
    uint16_t quantity = 0;
    std::vector<tRecord> records;
  };
  struct tSessionDel {
    uint16_t count = 0;
    std::vector<uint16_t> tags;
  };

  explicit CZvLogFuncPropMap(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncPropMap() override;

  void readSTATUSMessage(const CZvByteStream& payload) override;
  void readERRORMessage(const CZvByteStream& payload) override;
  virtual bool canCreateSETMessage() { return isAvailableOPType(kSetMask); }
  virtual bool canCreateSETGETMessage() { return isAvailableOPType(kSetGetMask); }
  virtual bool canCreateGETMessage() { return isAvailableOPType(kGetMask); }
  virtual bool canCreateINCMessage() { return isAvailableOPType(kIncrementMask); }
  virtual bool canCreateDECMessage() { return isAvailableOPType(kDecrementMask); }
  virtual void writeParams(CZvByteStream& /*stream*/, CZvParameterContainer& /*container*/) {}
  virtual void mapIns(uint16_t senderHandle, const std::vector<uint16_t>& tags);
  virtual void mapDel(uint16_t senderHandle, const std::vector<uint16_t>& tags);
  virtual void clearAllTagLines();
  virtual tRecord createNewRecord(uint16_t tag) = 0;

  // A command: posX a line index, posY a 0-based element; -1 for all.
  bool send(uint8_t opType, int32_t posX = -1, int32_t posY = -1);

  // ---- remote insert and delete --------------------------------------------------
  // The sender handle of a new session; kNoHandle without a MapIns (MapDel)
  // shadow in the logical device.
  uint16_t createInsertSession();
  bool addLineToInsert(uint16_t senderHandle);
  CZvParameterBase* getParamSession(uint16_t senderHandle, uint32_t recordIndex,
                                    uint32_t elementIndex) const;
  bool sendInsertSession(uint16_t senderHandle);
  bool deleteInsertSession(uint16_t senderHandle);
  uint16_t createDeleteSession();
  bool addLineToRemove(uint16_t tag, uint16_t senderHandle);
  bool sendDeleteSession(uint16_t senderHandle);
  bool deleteDeleteSession(uint16_t senderHandle);

  // ---- the local copy ------------------------------------------------------------
  // Tags of the records the last Status carried.
  std::vector<uint16_t> getTags() const { return mReceivedTags; }
  // Tags of every local line, ascending.
  std::vector<uint16_t> getLineTags() const;
  // findTag, getPos4Tag, getTag4Pos, getRecord, getParam, getRecordPos and
  // getTagLines: CZvSortedTaggedLines.
  uint16_t getCurrentSize() const { return static_cast<uint16_t>(mTagLines.size()); }
  // Puts elements in at its sorted place, replacing a line with its tag.
  void insertNewRecord(tRecord& elements);
  void removeRecord(const tRecord& elements);
  static void deleteRecord(tRecord& elements);
  // The application changed element (of the line with tag) for a Set.
  void addSetParam(CZvParameterBase* element, uint16_t tag) { mSetParams[element] = tag; }

 protected:
  void setElementsPerRecord(uint8_t n) { mElementsPerRecord = n; }

  uint8_t mElementsPerRecord = 0;
  uint16_t mTag = 0;
  uint8_t mPosY = 0;
  std::map<CZvParameterBase*, uint16_t> mSetParams;
  std::map<CZvParameterBase*, uint16_t> mGetParams;
  std::map<uint16_t, tSessionIns> mInsSessions;
  std::map<uint16_t, tSessionDel> mDelSessions;
  std::vector<uint16_t> mReceivedTags;

 private:
  void dispatchArrayOfRecord(const CZvByteStream& payload);
  void dispatchWholeRecordLine(const CZvByteStream& payload);
  void dispatchSingleRecordElement(const CZvByteStream& payload, uint16_t tag, uint8_t posY);
  void readDeletedList(const CZvByteStream& payload);
  void qualifyHandleErrorReason(int32_t parameterError, uint8_t position,
                                const CZvByteStream& payload);
  void raiseContentError(const CZvByteStream& payload);
  bool checkParamsForSending(int32_t posX, int32_t posY, uint16_t& tag, uint8_t& posY1) const;
  void removeLine(uint16_t tag);
  // The line for tag, created at its sorted place when missing.
  tRecord* lineFor(uint16_t tag);
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_PROP_MAP_H
