// The controller's shadows of an FBlock's array window methods:
// CZvLogFuncCreateArrayWindow (0x090), CZvLogFuncDestroyArrayWindow (0x091),
// CZvLogFuncMoveArrayWindow (0x092) and CZvLogFuncSearchArrayWindow (0x093).
// Each request is sent for a mother array shadow and kept under its sender
// handle; the ResultAck hands the outcome to the mother shadow (which then
// creates, destroys, moves or searches its view), an ErrorAck that is not
// retried reaches the application as the mother's REASON_ERROR.
//
// All belong to the thread of their logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_ARRAY_WINDOW_METHODS_H
#define FBKIT_COLLECTIONS_LOG_FUNC_ARRAY_WINDOW_METHODS_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/log_func_collection_method.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

class CZvLogFuncPropMotherArray;

class ZV_FBKIT_API CZvLogFuncArrayWindowMethod : public CZvLogFuncCollectionMethod {
 public:
  size_t pendingRequests() const { return mRequests.size(); }
  // Drops the request and its session, as if it had never been sent.
  void forget(uint16_t handle) override;
  // The mother shadow is going away: answers to its requests no longer reach it.
  void forgetMother(const CZvLogFuncPropMotherArray* mother) {
    for (auto& entry : mRequests) {
      if (entry.second->mother == mother) entry.second->mother = nullptr;
    }
  }

  // Request parameters by sender handle; false for an unknown handle or a
  // value out of range.
  bool setFktIDMotherArray(uint16_t handle, uint16_t fktID);
  bool setTag(uint16_t handle, uint16_t tag);
  bool setWindowSize(uint16_t handle, uint8_t windowSize);
  bool setFktIDArrayWindow(uint16_t handle, uint16_t fktID);
  bool setMovingMode(uint16_t handle, uint8_t mode);
  bool setNumber(uint16_t handle, uint16_t number);
  bool setPosY(uint16_t handle, uint8_t posY);
  bool setSearchString(uint16_t handle, const CZvString& text);

 protected:
  // Which request parameters a method sends, in payload order.
  enum eField : uint8_t {
    FIELD_FKTID_MOTHER,
    FIELD_FKTID_WINDOW,
    FIELD_TAG,
    FIELD_WINDOW_SIZE,
    FIELD_MOVING_MODE,
    FIELD_NUMBER,
    FIELD_POSY,
    FIELD_SEARCH_STRING,
  };
  struct tValues {
    uint16_t fktIDMotherArray = 0;
    uint16_t fktIDArrayWindow = 0;
    uint16_t tag = 0;
    uint8_t windowSize = 0;
    uint8_t movingMode = 0;
    uint16_t number = 0;
    uint8_t posY = 0;
    CZvString searchString;
  };
  struct tRequest {
    tRequest();
    CZvLogFuncPropMotherArray* mother = nullptr;
    // What was set, as the answer needs it.
    tValues values;
    CZvParaNumber fktIDMotherArray;
    CZvParaNumber fktIDArrayWindow;
    CZvParaNumber tag;
    CZvParaNumber windowSize;
    CZvParaNumber movingMode;
    CZvParaNumber number;
    CZvParaNumber posY;
    CZvParaString searchString;
  };

  CZvLogFuncArrayWindowMethod(const CZvLogFuncBaseConfig& config, uint16_t functionID,
                              uint32_t opTypes, std::vector<eField> fields);
  // Opens a session, stores the values and sends opType; the handle, or
  // kNoHandle (and nothing kept) when it could not.
  uint16_t request(CZvLogFuncPropMotherArray* mother, const tValues& values, uint8_t opType);
  tRequest* findRequest(uint16_t handle) const;
  // What a ResultAck does; payload stands behind the sender handle.
  virtual void applyResult(uint16_t handle, tRequest& request, CZvByteStream& payload) = 0;
  bool resultToRequester(uint16_t handle, CZvByteStream& payload) override;
  bool errorToRequester(uint16_t handle, uint8_t code, const CZvByteStream& info) override;

 private:
  CZvParameterBase* field(tRequest& request, eField which) const;

  std::vector<eField> mFields;
  std::map<uint16_t, std::unique_ptr<tRequest>> mRequests;
};

class ZV_FBKIT_API CZvLogFuncCreateArrayWindow : public CZvLogFuncArrayWindowMethod {
 public:
  explicit CZvLogFuncCreateArrayWindow(const CZvLogFuncBaseConfig& config);
  // Asks for a window of windowSize records from tag on; the sender handle
  // (the view ID to be) or kNoHandle.
  uint16_t create(CZvLogFuncPropMotherArray* mother, uint16_t tag, uint8_t windowSize);

 protected:
  void applyResult(uint16_t handle, tRequest& request, CZvByteStream& payload) override;
};

class ZV_FBKIT_API CZvLogFuncDestroyArrayWindow : public CZvLogFuncArrayWindowMethod {
 public:
  explicit CZvLogFuncDestroyArrayWindow(const CZvLogFuncBaseConfig& config);
  uint16_t destroy(CZvLogFuncPropMotherArray* mother, uint16_t windowFktID);

 protected:
  void applyResult(uint16_t handle, tRequest& request, CZvByteStream& payload) override;
};

class ZV_FBKIT_API CZvLogFuncMoveArrayWindow : public CZvLogFuncArrayWindowMethod {
 public:
  explicit CZvLogFuncMoveArrayWindow(const CZvLogFuncBaseConfig& config);
  // opType StartResultAck (answered by ResultAck) or StartAck (no answer
  // comes: the session is closed at once).
  uint16_t move(CZvLogFuncPropMotherArray* mother, uint16_t windowFktID, uint16_t tag, uint8_t mode,
                uint16_t number, uint8_t opType);

 protected:
  void applyResult(uint16_t handle, tRequest& request, CZvByteStream& payload) override;
};

class ZV_FBKIT_API CZvLogFuncSearchArrayWindow : public CZvLogFuncArrayWindowMethod {
 public:
  explicit CZvLogFuncSearchArrayWindow(const CZvLogFuncBaseConfig& config);
  uint16_t search(CZvLogFuncPropMotherArray* mother, uint16_t windowFktID, uint8_t posY,
                  const CZvString& text);

 protected:
  void applyResult(uint16_t handle, tRequest& request, CZvByteStream& payload) override;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_ARRAY_WINDOW_METHODS_H
