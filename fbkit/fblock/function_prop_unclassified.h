// CZvFunctionPropUnclassified: a property whose commands carry free lists of
// parameters, one list per OPType (Get, SetGet, Set, Increment, Decrement),
// each validated and read in order. A Get is answered automatically only
// when the property is automatic and the Get takes no parameters.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_UNCLASSIFIED_H
#define FBKIT_FBLOCK_FUNCTION_PROP_UNCLASSIFIED_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_property.h"

class ZV_FBKIT_API CZvFunctionPropUnclassified : public CZvFunctionProperty {
 public:
  explicit CZvFunctionPropUnclassified(uint16_t functionID,
                                       uint32_t availableOPTypes = kAllPropertyOPTypes);

  bool send(uint8_t opType) override;

  CZvParameterContainer& getGetParams() { return mGetParams; }
  CZvParameterContainer& getSetGetParams() { return mSetGetParams; }
  CZvParameterContainer& getSetParams() { return mSetParams; }
  CZvParameterContainer& getIncParams() { return mIncParams; }
  CZvParameterContainer& getDecParams() { return mDecParams; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

 private:
  void readCommand(uint8_t opType, const CZvParameterContainer& params,
                   CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                   uint32_t routingAddress);

  CZvParameterContainer mGetParams;
  CZvParameterContainer mSetGetParams;
  CZvParameterContainer mSetParams;
  CZvParameterContainer mIncParams;
  CZvParameterContainer mDecParams;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_UNCLASSIFIED_H
