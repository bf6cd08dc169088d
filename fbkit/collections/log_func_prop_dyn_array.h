// CZvLogFuncPropDynamicArrayOfRecord: the controller's shadow of a remote
// dynamic array of records. It keeps a local copy of the tagged lines it has
// seen, built from the Status reports (a complete Status, ending with the
// end line, replaces the copy; a block without it merges), sends Get, Set,
// SetGet, Increment and Decrement addressed by Tag and PosY, and inserts and
// deletes records remotely through the logical device's DynArrayIns and
// DynArrayDel shadows, whose ResultAck updates the copy.
//
// A shadow belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_PROP_DYN_ARRAY_H
#define FBKIT_COLLECTIONS_LOG_FUNC_PROP_DYN_ARRAY_H

#include <cstdint>
#include <map>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/dyn_array_tags.h"
#include "fbkit/collections/tagged_lines.h"
#include "fbkit/controller/log_func_property.h"

class ZV_FBKIT_API CZvLogFuncPropDynamicArrayOfRecord : public CZvLogFuncProperty,
                                                        public CZvTaggedLines {
 public:
  explicit CZvLogFuncPropDynamicArrayOfRecord(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncPropDynamicArrayOfRecord() override;

  void readSTATUSMessage(const CZvByteStream& payload) override;
  void readERRORMessage(const CZvByteStream& payload) override;
  // posX: line index, -1 for the whole array; posY: element index, -1 for
  // the whole record.
  bool send(uint8_t opType, int32_t posX, int32_t posY);
  bool send(uint8_t opType) { return send(opType, -1, -1); }

  virtual bool sendDynArrayIns();
  virtual bool sendDynArrayDel();
  virtual uint16_t getActualDynArraySize() const { return static_cast<uint16_t>(mTags.size()); }
  virtual bool addTagLine(int32_t pos, uint16_t tag);
  bool addTagLine(uint16_t tag) { return addTagLine(static_cast<int32_t>(mTags.size()) - 1, tag); }
  bool deleteTagLine(uint16_t tag);
  // Choose mTag and mPosY from the elements listed for a Set or a Get.
  virtual bool canCreateSETMessage() { return chooseAddress(mSetElements); }
  virtual bool canCreateSETGETMessage() { return chooseAddress(mSetElements); }
  virtual bool canCreateGETMessage() { return chooseAddress(mGetElements); }
  virtual bool canCreateINCMessage() { return isAvailableOPType(kIncrementMask); }
  virtual bool canCreateDECMessage() { return isAvailableOPType(kDecrementMask); }
  // Tag, PosY and the data of mTag and mPosY.
  virtual void writeParams(CZvByteStream& stream);
  // The ResultAcks of the method shadows.
  virtual void dynArrayIns(uint16_t startTag, const CZvByteStream& data);
  virtual void dynArrayDel(uint16_t tag);
  // A new record of mElementsPerRecord new element objects, element 0
  // holding tag; the caller owns it.
  virtual tZvRecord createNewRecord(uint16_t tag) = 0;
  virtual void clearAllTagLines();
  // The shadow takes the record; pos -1 puts it just before the end line.
  virtual bool insertNewRecord(const tZvRecord& elements, int32_t pos);

  void iArray();
  // findTag, getPos4Tag, getTag4Pos, getRecord, getParam, getRecordPos and
  // getTags: CZvTaggedLines.
  CZvParameterBase* getParamByIndex(int32_t pos, uint32_t index) const;
  // A tag no line uses for a new record; ZvDynArray::kNoFreeTag when every
  // record tag is in use.
  uint16_t calculateTagValue();
  bool isValidTag(uint16_t) const { return true; }
  bool setActualArraySize(int32_t n);
  bool removeRecord(const tZvRecord& elements);
  bool deleteRecord(const tZvRecord& elements) { return removeRecord(elements); }
  uint8_t getElementsPerRecord() const { return mElementsPerRecord; }
  void setMaxArraySize(uint8_t size) { mMaxArraySize = size; }

  // The application lists elements it changed (for Set, SetGet) or wants
  // (for Get); the next canCreate... chooses the address from them.
  void markForSet(CZvParameterBase* element, uint16_t tag) { mSetElements[element] = tag; }
  void markForGet(CZvParameterBase* element, uint16_t tag) { mGetElements[element] = tag; }

 protected:
  uint8_t mMaxArraySize = 0;
  uint8_t mElementsPerRecord = 0;
  std::map<CZvParameterBase*, uint16_t> mSetElements;
  std::map<CZvParameterBase*, uint16_t> mGetElements;
  uint16_t mInsTag = 0;
  uint16_t mInsPos = 0;
  bool mInsPending = false;
  uint16_t mDelTag = 0;
  uint16_t mDelPos = 0;
  bool mDelPending = false;
  uint16_t mTag = 0;
  uint8_t mPosY = 0;
  uint8_t mActualArraySize = 0;
  bool mActualArraySizeSet = false;
  uint16_t mLastTag = 0;

  // The data of a Status after its Tag and PosY (stream stands behind them).
  void readStatusData(CZvByteStream& stream, const CZvByteStream& payload, uint16_t tag,
                      uint8_t posY);
  // Whether a complete Status replaces every local line; an array's does
  // when it ends with the end line.
  virtual bool completeStatusReplaces(bool endLineSeen) const { return endLineSeen; }
  // Error texts of a record that validated but cannot be read.
  virtual const char* tagReadErrorText() const { return "error reading tag"; }
  virtual const char* paramReadErrorText() const { return "error reading param: %d"; }
  // The logical device's DynArrayIns or DynArrayDel shadow: the one it
  // names, else the one it holds (or makes) under the method's function ID.
  CZvLogFuncBase* dynArrayMethod(bool insert) const;
  void writeRecord(CZvByteStream& stream, const tZvRecord& record) const;
  void eraseLine(size_t index);

 private:
  bool chooseAddress(std::map<CZvParameterBase*, uint16_t>& elements);
  bool checkParamsForSending(int32_t posX, int32_t posY, uint16_t& tag, uint8_t& posY8) const;
  void insertLine(size_t index, uint16_t tag, const tZvRecord& elements);
  // The line for tag, created before the end line when missing.
  size_t lineFor(uint16_t tag);
  // Validates the elements 1.. of a record for tag (its line, or a scratch
  // record); false and the failing element's error when they do not fit.
  bool validateRecord(uint16_t tag, CZvByteStream& stream, size_t& failed, int32_t& error);
  bool validateElement(uint16_t tag, size_t index, CZvByteStream& stream, int32_t& error);
  void reportValidationFailure(int32_t error, uint8_t position, const CZvByteStream& payload);
  void readStatusArray(CZvByteStream& stream, const CZvByteStream& payload);
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_PROP_DYN_ARRAY_H
