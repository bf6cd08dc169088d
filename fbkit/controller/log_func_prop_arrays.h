// Controller-side record and array properties: a local copy of a remote
// value addressed by position, kept in the status parameters and changed
// only by Status reports.
//
// CZvLogFuncPropRecord: one record of elements; position byte 0 names the
//   element (1-based; 0: the whole record), events carry it in posY.
// CZvLogFuncPropArray: an array of single elements; position byte 0 names
//   the position (1-based; 0: the whole array), events carry it in posX.
// CZvLogFuncPropArrayOfRecord: an array of records; byte 0 names the
//   record, byte 1 the element; events carry both.
//
// Like every controller-side function, each belongs to the thread of its
// logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_PROP_ARRAYS_H
#define FBKIT_CONTROLLER_LOG_FUNC_PROP_ARRAYS_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_prop_positional.h"

class ZV_FBKIT_API CZvLogFuncPropRecord : public CZvLogFuncPropPositional {
 public:
  explicit CZvLogFuncPropRecord(const CZvLogFuncBaseConfig& config)
      : CZvLogFuncPropPositional(config) {}

  // One command for element pos (0-based; kAll: the whole record).
  bool send(uint8_t opType, int32_t pos = kAll);
  void readSTATUSMessage(const CZvByteStream& payload) override;
  using CZvLogFuncBase::writeAndCheckParams;
  bool writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container, int32_t posX,
                           int32_t posY) override;

  uint8_t getElementsPerRecord() const { return mElementsPerRecord; }
  void setElementsPerRecord(uint8_t count) { mElementsPerRecord = count; }

 protected:
  CZvParameterBase* accessAt(const CZvParameterContainer& list, uint32_t index) const override;

 private:
  uint8_t mElementsPerRecord = 0;
};

class ZV_FBKIT_API CZvLogFuncPropArray : public CZvLogFuncPropPositional {
 public:
  explicit CZvLogFuncPropArray(const CZvLogFuncBaseConfig& config)
      : CZvLogFuncPropPositional(config) {}

  // One command for position pos (0-based; kAll: the whole array).
  bool send(uint8_t opType, int32_t pos = kAll);
  void readSTATUSMessage(const CZvByteStream& payload) override;
  using CZvLogFuncBase::writeAndCheckParams;
  bool writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container, int32_t posX,
                           int32_t posY) override;

  // Accepted for 0 <= size <= maxArraySize; false otherwise.
  bool setActualArraySize(int32_t size);
  // Whether list holds values for sending at index (-1: at every position a
  // command of opType would carry).
  bool checkParamsForSend(const CZvParameterContainer& list, uint8_t opType, int32_t index) const;

  int32_t getMaxArraySize() const { return mMaxArraySize; }
  void setMaxArraySize(int32_t size) { mMaxArraySize = size < 0 ? 0 : size; }
  int32_t getActualArraySize() const { return mActualArraySize; }
  bool isSizeSetManually() const { return mSizeSetManually; }

 protected:
  CZvParameterBase* accessAt(const CZvParameterContainer& list, uint32_t index) const override;

 private:
  void readWholeArray(const CZvByteStream& payload);

  int32_t mMaxArraySize = 0;
  int32_t mActualArraySize = 0;
  bool mSizeSetManually = false;
};

class ZV_FBKIT_API CZvLogFuncPropArrayOfRecord : public CZvLogFuncPropPositional {
 public:
  explicit CZvLogFuncPropArrayOfRecord(const CZvLogFuncBaseConfig& config)
      : CZvLogFuncPropPositional(config) {}

  // One command for (posX record, posY element), both 0-based; kAll: all
  // records or the whole record.
  bool send(uint8_t opType, int32_t posX = kAll, int32_t posY = kAll);
  void readSTATUSMessage(const CZvByteStream& payload) override;
  using CZvLogFuncBase::writeAndCheckParams;
  bool writeAndCheckParams(CZvByteStream& stream, CZvParameterContainer& container, int32_t posX,
                           int32_t posY) override;
  // Called with a 1-based record before its parameters are validated, read
  // or accessed; empty here, for kinds that create records on demand.
  virtual void fill(uint8_t record) const;

  // Accepted for 0 <= records <= maxRecords; false otherwise.
  bool setActualArraySize(int32_t records);

  uint32_t getAbsoluteRecordStart(uint32_t index) const { return index - index % perRecord(); }
  uint32_t getRelativePosInRecord(uint32_t index) const { return index % perRecord(); }
  // The 1-based record of flat index.
  uint32_t getArrayPosOfRecord(uint32_t index) const { return index / perRecord() + 1; }

  uint8_t getMaxRecords() const { return mMaxRecords; }
  void setMaxRecords(uint8_t records) { mMaxRecords = records; }
  uint8_t getElementsPerRecord() const { return mElementsPerRecord; }
  void setElementsPerRecord(uint8_t count) { mElementsPerRecord = count; }
  uint8_t getInitialRecords() const { return mInitialRecords; }
  void setInitialRecords(uint8_t records) { mInitialRecords = records; }
  bool isTrimOnRecordStatus() const { return mTrimOnRecordStatus; }
  void setTrimOnRecordStatus(bool on) { mTrimOnRecordStatus = on; }
  uint8_t getActualRecords() const { return mActualRecords; }
  bool isSizeSetManually() const { return mSizeSetManually; }

 protected:
  CZvParameterBase* accessAt(const CZvParameterContainer& list, uint32_t index) const override;

 private:
  // Elements per record; a record has at least one.
  uint32_t perRecord() const { return mElementsPerRecord == 0 ? 1u : mElementsPerRecord; }
  uint32_t indexOf(uint32_t record, uint32_t element) const {
    return perRecord() * (record - 1) + (element - 1);
  }
  // The records a whole-array command carries.
  uint32_t commandRecords() const;
  bool writeOne(CZvByteStream& stream, CZvParameterBase* parameter, uint32_t index,
                bool& writeFailed);
  void readRecordStatus(uint8_t record, const CZvByteStream& payload);
  void readElementStatus(uint8_t record, uint8_t element, const CZvByteStream& payload);
  void readColumnStatus(uint8_t element, const CZvByteStream& payload);
  void readWholeStatus(const CZvByteStream& payload);

  uint8_t mMaxRecords = 0;
  uint8_t mElementsPerRecord = 0;
  uint8_t mInitialRecords = 0;
  bool mTrimOnRecordStatus = false;
  uint8_t mActualRecords = 0;
  bool mSizeSetManually = false;
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_PROP_ARRAYS_H
