// CZvFunctionPropSingle: a property with one value. Set, SetGet, Increment
// and Decrement each read one parameter (the new value, or the step); the
// Status carries the status parameter. The property reports each valid
// command to the application, which updates the status parameter and
// answers with send(12); Get is answered automatically when the property
// is automatic. Which parameter objects the pointers name (one shared
// object or separate ones) is the application's choice.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_SINGLE_H
#define FBKIT_FBLOCK_FUNCTION_PROP_SINGLE_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_property.h"

/// @ingroup fbkit_fblock
/// A property with one value: one parameter per command, the Status
/// carries the status parameter.
class ZV_FBKIT_API CZvFunctionPropSingle : public CZvFunctionProperty {
 public:
  /// Null command parameters leave their commands unavailable.
  CZvFunctionPropSingle(uint16_t functionID, CZvParameterBase* statusParam,
                        CZvParameterBase* setParam, CZvParameterBase* setGetParam = nullptr,
                        CZvParameterBase* incParam = nullptr, CZvParameterBase* decParam = nullptr,
                        uint32_t availableOPTypes = kAllPropertyOPTypes);

  /// Sends a report: OPTYPE_STATUS to the requester of the command being
  /// answered and to the listeners; false when nothing could be sent.
  bool send(uint8_t opType) override;

  CZvParameterBase* getStatusParam() const {
    return mStatusParams.getParameter(0);
  }                                                            ///< The Status's parameter.
  CZvParameterBase* getSetParam() const { return mSetParam; }  ///< Read by Set (null: no Set).
  CZvParameterBase* getSetGetParam() const {
    return mSetGetParam;
  }  ///< Read by SetGet (null: none).
  CZvParameterBase* getIncParam() const {
    return mIncParam;
  }  ///< The step of Increment (null: none).
  CZvParameterBase* getDecParam() const {
    return mDecParam;
  }  ///< The step of Decrement (null: none).

 protected:
  ///@{
  /// Reads one command into its parameter: refused with an Error when the
  /// OPType is not offered or the payload does not validate, else reported
  /// to the observers (Get is answered automatically when automatic).
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  ///@}

 private:
  void readCommand(uint8_t opType, CZvParameterBase* parameter, CZvDeviceInfoData::Reason reason,
                   const CZvByteStream& payload, uint32_t routingAddress);

  CZvParameterBase* mSetGetParam;
  CZvParameterBase* mSetParam;
  CZvParameterBase* mIncParam;
  CZvParameterBase* mDecParam;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_SINGLE_H
