// CZvFunctionPropRecord: a property whose value is one record of elements.
// Position byte 0 of a command or Status names the element (1-based; 0 is
// the whole record); byte 1 is not interpreted and sent as 0. Events carry
// the 0-based element in posY (posX is -1).
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_RECORD_H
#define FBKIT_FBLOCK_FUNCTION_PROP_RECORD_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_prop_positional.h"

class ZV_FBKIT_API CZvFunctionPropRecord : public CZvFunctionPropPositional {
 public:
  // size: the number of elements; the Set and Status lists hold one
  // parameter per element.
  CZvFunctionPropRecord(uint16_t functionID, uint8_t size,
                        uint32_t availableOPTypes = kAllPropertyOPTypes);

  using CZvFunctionPropPositional::send;
  // The reply for element pos (0-based; kAll: the whole record).
  bool send(uint8_t opType, int32_t pos);

  uint8_t getSize() const { return mSize; }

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

  uint8_t mSize;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_RECORD_H
