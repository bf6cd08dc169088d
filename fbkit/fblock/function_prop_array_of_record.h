// CZvFunctionPropArrayOfRecord: a property whose value is an array of
// records, addressed by row and column. Position byte 0 of a command or
// Status names the row (1-based; 0: all rows), byte 1 the column (1-based;
// 0: the whole record). The lists hold rows x columns parameters in
// row-major order. The Status covers the actual rows, or the initial rows
// while the size was never set. Events carry the 0-based row in posX and
// the column in posY. fill(row) lets a derived class create a row's
// parameters on demand.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_OF_RECORD_H
#define FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_OF_RECORD_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_prop_positional.h"

class ZV_FBKIT_API CZvFunctionPropArrayOfRecord : public CZvFunctionPropPositional {
 public:
  CZvFunctionPropArrayOfRecord(uint16_t functionID, uint8_t rows, uint8_t columns = 1,
                               uint8_t initialRows = 0,
                               uint32_t availableOPTypes = kAllPropertyOPTypes);

  using CZvFunctionPropPositional::send;
  // The reply for (row, column), both 0-based; kAll: all rows or the whole
  // record.
  bool send(uint8_t opType, int32_t row, int32_t column);

  // Accepted for 0 <= rows <= the declared rows; false otherwise.
  bool setActualArraySize(int32_t rows);
  // Called before a row's elements are validated and when the size
  // changes (row 1-based); empty here.
  virtual void fill(uint8_t row);

  uint8_t getRows() const { return mRows; }
  uint8_t getColumns() const { return mColumns; }
  uint8_t getInitialRows() const { return mInitialRows; }
  uint8_t getActualRows() const { return mActualRows; }
  bool isSizeSetManually() const { return mSizeSetManually; }
  // The rows the Status covers.
  uint8_t getStatusRows() const;

  // Index of the first element of the record holding element index.
  uint32_t getAbsoluteRecordStart(uint32_t index) const { return index - index % mColumns; }
  uint32_t getRelativePosInRecord(uint32_t index) const { return index % mColumns; }
  // The 1-based row of element index.
  uint32_t getArrayPosOfRecord(uint32_t index) const { return index / mColumns + 1; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

  void collectPart(uint32_t listSize, uint8_t pos1, uint8_t pos2,
                   std::vector<uint32_t>& indexes) const override;
  bool isOutsideForAutoStatus(uint8_t pos1, uint8_t pos2, uint8_t& code,
                              CZvByteStream& info) const override;
  void eventPositions(uint8_t pos1, uint8_t pos2, int32_t& posX, int32_t& posY) const override;
  void traceElementFailure(bool write, uint32_t index) const override;
  const char* incrementTrace() const override;
  const char* decrementTrace() const override;

  void setActualRows(uint8_t rows) { mActualRows = rows; }

 private:
  void readSet(uint8_t opType, const CZvParameterContainer& list, CZvDeviceInfoData::Reason reason,
               const CZvByteStream& payload, uint32_t routingAddress);
  void readAllRows(uint8_t opType, const CZvParameterContainer& list,
                   CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                   uint32_t routingAddress);
  void readColumn(uint8_t opType, uint8_t column, const CZvParameterContainer& list,
                  CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                  uint32_t routingAddress);
  void readRow(uint8_t opType, uint8_t row, const CZvParameterContainer& list,
               CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
               uint32_t routingAddress);
  uint32_t indexOf(uint32_t row, uint32_t column) const {
    return mColumns * (row - 1) + (column - 1);
  }

  uint8_t mRows;
  uint8_t mColumns;
  uint8_t mInitialRows;
  uint8_t mActualRows = 0;
  bool mSizeSetManually = false;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_OF_RECORD_H
