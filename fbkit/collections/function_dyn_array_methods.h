// CZvFunctionDynArrayIns (0x080) and CZvFunctionDynArrayDel (0x081): the
// FBlock's two methods through which controllers insert records into and
// delete records from the dynamic array named in the request. Each request
// is a session (StartResultAck; StartAck for delete where the mask allows
// it) whose parameters follow the sender handle: FktID, Tag, Quantity and,
// for insert, the record data. The array opens its own session under the
// same handle; its completion sends ResultAck or ErrorAck through
// sendResult and sendError.
//
// Both belong to the thread of their device's MOST client.
#ifndef FBKIT_COLLECTIONS_FUNCTION_DYN_ARRAY_METHODS_H
#define FBKIT_COLLECTIONS_FUNCTION_DYN_ARRAY_METHODS_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/collection_method.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

class ZV_FBKIT_API CZvFunctionDynArrayMethod : public CZvCollectionMethod {
 public:
  uint16_t getFktID(uint64_t session) const;
  uint16_t getTag(uint64_t session) const;
  uint16_t getQuantity(uint64_t session) const;
  bool isFktIDInitialized(uint64_t session) const {
    return hasFlag(session, 0, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isFktIDUpToDate(uint64_t session) const {
    return hasFlag(session, 0, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  bool isTagInitialized(uint64_t session) const {
    return hasFlag(session, 1, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isTagUpToDate(uint64_t session) const {
    return hasFlag(session, 1, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  bool isQuantityInitialized(uint64_t session) const {
    return hasFlag(session, 2, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isQuantityUpToDate(uint64_t session) const {
    return hasFlag(session, 2, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  // ResultAck, or ErrorAck with the given error, to the session's requester.
  bool sendResult(uint64_t session);

 protected:
  // The parameters of one request, alive as long as its session.
  struct tRequest : tRequestBase {
    explicit tRequest(uint16_t maxFktID)
        : fktID(uint16_t{0}, uint16_t{0}, maxFktID), tag(uint16_t{0}), quantity(uint16_t{0}) {}
    CZvParaNumber fktID;
    CZvParaNumber tag;
    CZvParaNumber quantity;
    CZvParaStream data;
  };

  CZvFunctionDynArrayMethod(uint16_t functionID, bool withData, uint16_t maxFktID);
  // Opens the session of a request and reads its parameters; null (after
  // the requester got the ErrorAck) when they do not validate.
  tRequest* openRequest(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
                        uint64_t& handle);
  tRequest* findRequest(uint64_t session) const;
  // The dynamic array of this method's FBlock registered under fktID.
  class CZvFunctionPropDynamicArrayOfRecord* findArray(uint16_t fktID) const;
  // ErrorAck 0x06 naming an FktID that no array of the FBlock has.
  void refuseUnknownArray(uint64_t handle, uint16_t fktID);

 private:
  bool hasFlag(uint64_t session, int index, uint32_t flag) const;

  bool mWithData;
  uint16_t mMaxFktID;
};

class ZV_FBKIT_API CZvFunctionDynArrayIns : public CZvFunctionDynArrayMethod {
 public:
  CZvFunctionDynArrayIns();
  const CZvByteStream& getInsertData(uint64_t session) const;
  bool isInsertDataInitialized(uint64_t session) const;
  bool isInsertDataUpToDate(uint64_t session) const;

 protected:
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

class ZV_FBKIT_API CZvFunctionDynArrayDel : public CZvFunctionDynArrayMethod {
 public:
  CZvFunctionDynArrayDel();

 protected:
  uint64_t readSTARTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;

 private:
  uint64_t readRequest(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_DYN_ARRAY_METHODS_H
