// CZvLogFuncMapIns (0x082) and CZvLogFuncMapDel (0x083): the controller
// shadows of the methods through which a map shadow inserts and deletes
// remote records. Each keeps, per sender handle, the map shadow, the
// requested quantity and a copy of the request, and hands the tags of the
// ResultAck to the map shadow.
//
// Both belong to the thread of their logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_MAP_METHODS_H
#define FBKIT_COLLECTIONS_LOG_FUNC_MAP_METHODS_H

#include <cstdint>
#include <map>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_func_method.h"

class CZvLogFuncPropMap;

class ZV_FBKIT_API CZvLogFuncMapMethod : public CZvLogFuncMethodUnclassified {
 public:
  // StartResultAck, StartAck, ErrorAck, ProcessingAck, ResultAck.
  static constexpr uint32_t kMapMethodOPTypes = 0x2740;
  static constexpr uint16_t kMaxFktID = 0x0FFF;
  static constexpr uint32_t kMaxInsertData = 200;

  using CZvLogFuncMethod::InitializeSession;
  void InitializeSession(tSession* session) override;
  void resetSession(tSession*) override {}
  void readRESULTACKMessage(const CZvByteStream& payload) override;
  size_t pendingRequests() const { return mRequests.size(); }
  // The map shadow is done with senderHandle: its request data and a method
  // session still open (after an ErrorAck) go, so that handles do not run out.
  void forget(uint16_t senderHandle);

 protected:
  CZvLogFuncMapMethod(uint16_t functionID, bool insert);
  // Stores the request and sends StartResultAck.
  bool request(uint16_t senderHandle, CZvLogFuncPropMap* map, uint16_t fktID, uint16_t quantity,
               const CZvByteStream& payload);

 private:
  struct SRequest {
    CZvLogFuncPropMap* map;
    uint16_t quantity;
    CZvByteStream payload;
  };
  bool mInsert;
  std::map<uint16_t, SRequest> mRequests;
};

class ZV_FBKIT_API CZvLogFuncMapIns : public CZvLogFuncMapMethod {
 public:
  static constexpr uint16_t kFunctionID = ZvMOSTTypes::FKTID_MAPINS;
  explicit CZvLogFuncMapIns(const CZvLogFuncBaseConfig& config);
  bool add(uint16_t senderHandle, CZvLogFuncPropMap* map, uint16_t fktID, uint16_t quantity,
           const CZvByteStream& data) {
    return request(senderHandle, map, fktID, quantity, data);
  }
};

class ZV_FBKIT_API CZvLogFuncMapDel : public CZvLogFuncMapMethod {
 public:
  static constexpr uint16_t kFunctionID = ZvMOSTTypes::FKTID_MAPDEL;
  explicit CZvLogFuncMapDel(const CZvLogFuncBaseConfig& config);
  bool del(uint16_t senderHandle, CZvLogFuncPropMap* map, uint16_t fktID, uint16_t quantity,
           const CZvByteStream& tagList) {
    return request(senderHandle, map, fktID, quantity, tagList);
  }
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_MAP_METHODS_H
