// CZvFunctionMapIns (0x082) and CZvFunctionMapDel (0x083): the two methods
// through which controllers insert records into and delete records from
// the maps of an FBlock. A StartResultAck request names the map by its
// function ID; the method opens a session and hands the request to the map,
// whose application decides and completes the session; the map then
// answers through sendResult (the tags concerned) or sendError.
//
// Session lists, after the sender handle: FktID (0..4095), Quantity, then
// Data (the records, at most 200 bytes) for MapIns or the TagList for
// MapDel; the ResultAck carries FktID, Quantity and the TagList.
//
// Both belong to the thread of their device's MOST client.
#ifndef FBKIT_COLLECTIONS_FUNCTION_MAP_METHODS_H
#define FBKIT_COLLECTIONS_FUNCTION_MAP_METHODS_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/collections/collection_method.h"

class CZvFunctionPropMap;

// What the two methods share: the session lists, the accessors and the
// answers.
class ZV_FBKIT_API CZvFunctionMapMethod : public CZvCollectionMethod {
 public:
  static constexpr uint16_t kMaxFktID = 0x0FFF;
  static constexpr uint32_t kMaxInsertData = 200;
  // StartResultAck, StartAck, ErrorAck, ProcessingAck, ResultAck.
  static constexpr uint32_t kMapMethodOPTypes =
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERRORACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_PROCESSINGACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK);
  // Positions in the error info count the sender handle as parameter 1.
  static constexpr uint8_t kFktIDPosition = 2;
  static constexpr uint8_t kPayloadPosition = 4;

  uint16_t getFktID(uint64_t session) const;
  uint16_t getQuantity(uint64_t session) const;
  bool isFktIDInitialized(uint64_t session) const;
  bool isQuantityInitialized(uint64_t session) const;
  bool isFktIDUpToDate(uint64_t session) const;
  bool isQuantityUpToDate(uint64_t session) const;
  // The ResultAck's values as set for sending.
  uint16_t getCacheFktID(uint64_t session) const;
  uint16_t getCacheQuantity(uint64_t session) const;
  std::vector<uint16_t> getCacheTagList(uint64_t session) const;
  bool isCacheFktIDInitialized(uint64_t session) const;
  bool isCacheQuantityInitialized(uint64_t session) const;
  bool isCacheTagListInitialized(uint64_t session) const;
  bool setFktID(uint64_t session, uint16_t fktID);
  bool setQuantity(uint64_t session, uint16_t quantity);
  bool setTagList(uint64_t session, const CZvByteStream& tagList);
  // ResultAck with the request's FktID and Quantity and tagList.
  bool sendResult(uint64_t session, const CZvByteStream& tagList);
  // ErrorAck with code and info.
  bool sendError(uint64_t session, uint8_t errorCode, const CZvByteStream& errorInfo);

 protected:
  CZvFunctionMapMethod(uint16_t functionID, bool insert);
  // Fills the StartAck, StartResultAck and ResultAck lists.
  void InitializeSession(tSession& session) override;
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
  // The map's part of an accepted request; false when the request went
  // nowhere (no map under its FktID, data that are no records).
  virtual bool passOn(uint64_t handle, tSession& session) = 0;
  // The map named by the request, or null.
  CZvFunctionPropMap* findMap(uint16_t fktID) const;
  CZvParameterBase* requestParam(uint64_t session, uint32_t index) const;
  // Whether the parameter of the session's request (or ResultAck) carries flag.
  bool requestHas(uint64_t session, uint32_t index, uint32_t flag) const;
  bool resultHas(uint64_t session, uint32_t index, uint32_t flag) const;

 private:
  CZvParameterBase* resultParam(uint64_t session, uint32_t index) const;
  bool mInsert;
};

class ZV_FBKIT_API CZvFunctionMapIns : public CZvFunctionMapMethod {
 public:
  static constexpr uint16_t kFunctionID = ZvMOSTTypes::FKTID_MAPINS;
  CZvFunctionMapIns() : CZvFunctionMapMethod(kFunctionID, true) {}
  const CZvByteStream& getInsertData(uint64_t session) const;
  bool isInsertDataInitialized(uint64_t session) const;
  bool isInsertDataUpToDate(uint64_t session) const;

 protected:
  bool passOn(uint64_t handle, tSession& session) override;
};

class ZV_FBKIT_API CZvFunctionMapDel : public CZvFunctionMapMethod {
 public:
  static constexpr uint16_t kFunctionID = ZvMOSTTypes::FKTID_MAPDEL;
  CZvFunctionMapDel() : CZvFunctionMapMethod(kFunctionID, false) {}
  // The requested tags (Quantity of them; missing ones read as 0).
  std::vector<uint16_t> getTagList(uint64_t session) const;
  bool isTagListInitialized(uint64_t session) const;
  bool isTagListUpToDate(uint64_t session) const;

 protected:
  bool passOn(uint64_t handle, tSession& session) override;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_MAP_METHODS_H
