// CZvFunctionPropArray: a property whose value is an array of single
// elements. Position byte 0 of a command or Status names the array
// position (1-based; 0 is the whole array); byte 1 is not interpreted and
// passed through into the automatic Status. The Status of the whole array
// covers the actual size, which a whole-array Set or the application
// (setActualArraySize) sets. Events carry the 0-based position in posX.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_H
#define FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_prop_positional.h"

class ZV_FBKIT_API CZvFunctionPropArray : public CZvFunctionPropPositional {
 public:
  // declaredSize: the number of positions; the Set and Status lists hold
  // one parameter per position.
  CZvFunctionPropArray(uint16_t functionID, int32_t declaredSize,
                       uint32_t availableOPTypes = kAllPropertyOPTypes);

  using CZvFunctionPropPositional::send;
  // The reply for position pos (0-based; kAll: the whole array).
  bool send(uint8_t opType, int32_t pos);

  // Accepted for 0 <= size <= the declared size; false otherwise.
  bool setActualArraySize(int32_t size);
  int32_t getDeclaredSize() const { return mSize; }
  int32_t getActualSize() const { return mActualSize; }
  bool isSizeSetManually() const { return mSizeSetManually; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

  void collectPart(uint32_t listSize, uint8_t pos1, uint8_t pos2,
                   std::vector<uint32_t>& indexes) const override;
  bool isOutsideForAutoStatus(uint8_t pos1, uint8_t pos2, uint8_t& code,
                              CZvByteStream& info) const override;
  void eventPositions(uint8_t pos1, uint8_t pos2, int32_t& posX, int32_t& posY) const override;
  const char* incrementTrace() const override;
  const char* decrementTrace() const override;

 private:
  void readSet(uint8_t opType, const CZvParameterContainer& list, CZvDeviceInfoData::Reason reason,
               const CZvByteStream& payload, uint32_t routingAddress);
  void readWholeArray(uint8_t opType, const CZvParameterContainer& list,
                      CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                      uint32_t routingAddress);

  int32_t mSize;
  int32_t mActualSize = 0;
  bool mSizeSetManually = false;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_ARRAY_H
