// CZvLogFuncDynArrayIns (0x080) and CZvLogFuncDynArrayDel (0x081): the
// controller's shadows of an FBlock's DynArrayIns and DynArrayDel methods.
// add and del send a StartResultAck for a dynamic array shadow and keep,
// under the request's sender handle, what the answer needs: its ResultAck
// updates the array shadow's local copy, its ErrorAck (when not retried)
// reaches the application as the array's REASON_ERROR.
//
// Both belong to the thread of their logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_DYN_ARRAY_METHODS_H
#define FBKIT_COLLECTIONS_LOG_FUNC_DYN_ARRAY_METHODS_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/log_func_collection_method.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

class CZvLogFuncPropDynamicArrayOfRecord;

class ZV_FBKIT_API CZvLogFuncDynArrayMethod : public CZvLogFuncCollectionMethod {
 public:
  size_t pendingRequests() const { return mRequests.size(); }
  // The array shadow is going away: answers to its requests no longer reach it.
  void forgetArray(const CZvLogFuncPropDynamicArrayOfRecord* array) {
    for (auto& entry : mRequests) {
      if (entry.second->array == array) entry.second->array = nullptr;
    }
  }

  bool setFktID(uint16_t handle, uint16_t fktID);
  bool setTag(uint16_t handle, uint16_t tag);
  bool setQuantity(uint16_t handle, uint16_t quantity);

 protected:
  struct tRequest {
    CZvLogFuncPropDynamicArrayOfRecord* array = nullptr;
    uint16_t tag = 0;
    CZvParaNumber fktIDParam{uint16_t{0}};
    CZvParaNumber tagParam{uint16_t{0}};
    CZvParaNumber quantityParam{uint16_t{0}};
    CZvParaStream dataParam;
  };

  CZvLogFuncDynArrayMethod(const CZvLogFuncBaseConfig& config, uint16_t functionID, bool withData);
  // Opens a session and sends the request; null when it could not.
  tSession* request(CZvLogFuncPropDynamicArrayOfRecord* array, uint16_t fktID, uint16_t tag,
                    uint16_t quantity, const CZvByteStream* data);
  tRequest* findRequest(uint16_t handle) const;
  // What a ResultAck does to the array shadow.
  virtual void applyResult(const tRequest& request) = 0;
  bool resultToRequester(uint16_t handle, CZvByteStream& payload) override;
  bool errorToRequester(uint16_t handle, uint8_t code, const CZvByteStream& info) override;

 private:
  void forget(uint16_t handle) override;

  bool mWithData;
  std::map<uint16_t, std::unique_ptr<tRequest>> mRequests;
};

class ZV_FBKIT_API CZvLogFuncDynArrayIns : public CZvLogFuncDynArrayMethod {
 public:
  explicit CZvLogFuncDynArrayIns(const CZvLogFuncBaseConfig& config);
  // Inserts the records of data behind startTag's line (0: at the front).
  tSession* add(CZvLogFuncPropDynamicArrayOfRecord* array, uint16_t fktID, uint16_t startTag,
                uint16_t quantity, const CZvByteStream& data);
  bool setInsertData(uint16_t handle, const CZvByteStream& data);

 protected:
  void applyResult(const tRequest& request) override;
};

class ZV_FBKIT_API CZvLogFuncDynArrayDel : public CZvLogFuncDynArrayMethod {
 public:
  explicit CZvLogFuncDynArrayDel(const CZvLogFuncBaseConfig& config);
  tSession* del(CZvLogFuncPropDynamicArrayOfRecord* array, uint16_t fktID, uint16_t tag,
                uint16_t quantity);

 protected:
  void applyResult(const tRequest& request) override;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_DYN_ARRAY_METHODS_H
