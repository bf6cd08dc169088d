// The functions around a mother array's windows:
//
// CZvFunctionPropArrayWindow: the property the framework creates for one
// window under the window's function ID; it forwards Get, Set and SetGet
// to its mother array and refuses Increment and Decrement.
//
// CZvFunctionCreateArrayWindow (0x090), CZvFunctionDestroyArrayWindow
// (0x091), CZvFunctionMoveArrayWindow (0x092), CZvFunctionSearchArrayWindow
// (0x093): the FBlock's methods that carry a controller's window requests
// to the mother array that owns (or is to own) the window.
//
// All belong to the thread of their device's MOST client.
#ifndef FBKIT_COLLECTIONS_FUNCTION_ARRAY_WINDOW_H
#define FBKIT_COLLECTIONS_FUNCTION_ARRAY_WINDOW_H

#include <cstdint>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/collections/collection_method.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/fblock/function_property.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

class CZvFunctionPropMotherArray;

namespace ZvArrayWindow {

constexpr uint16_t kFktIDCreate = ZvMOSTTypes::FKTID_CREATEARRAYWINDOW;
constexpr uint16_t kFktIDDestroy = ZvMOSTTypes::FKTID_DESTROYARRAYWINDOW;
constexpr uint16_t kFktIDMove = ZvMOSTTypes::FKTID_MOVEARRAYWINDOW;
constexpr uint16_t kFktIDSearch = ZvMOSTTypes::FKTID_SEARCHARRAYWINDOW;
constexpr uint32_t kMoveOPTypes =
    ZvDynArray::kMethodOPTypes | ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTACK);
static_assert(kMoveOPTypes == 0x23C0, "MoveArrayWindow's OPType mask");
constexpr uint32_t kMaxSearchLength = 100;
// Error info of a window command that is not available: the OPType.
constexpr uint8_t kInfoSet = 0x00;
constexpr uint8_t kInfoGet = 0x01;
constexpr uint8_t kInfoSetGet = 0x02;
constexpr uint8_t kInfoIncrement = 0x03;
constexpr uint8_t kInfoDecrement = 0x04;

}  // namespace ZvArrayWindow

class ZV_FBKIT_API CZvFunctionPropArrayWindow : public CZvFunctionProperty {
 public:
  CZvFunctionPropArrayWindow(CZvFunctionPropMotherArray* mother, uint16_t windowFktID);
  bool send(uint8_t) override { return false; }
  bool checkCacheForAutoStatus() override { return false; }
  CZvFunctionPropMotherArray* getMother() const { return mMother; }

 protected:
  void readSETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSETGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readGETMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;

 private:
  CZvFunctionPropMotherArray* mMother;
};

// What the four methods share: a session per request holding its
// parameters, read only after they all validate.
class ZV_FBKIT_API CZvFunctionArrayWindowMethod : public CZvCollectionMethod {
 public:
  uint16_t getFktIDMotherArray(uint64_t session) const;
  uint16_t getTag(uint64_t session) const;
  uint8_t getWindowSize(uint64_t session) const;
  uint16_t getFktIDArrayWindow(uint64_t session) const;
  uint8_t getMovingMode(uint64_t session) const;
  uint16_t getNumber(uint64_t session) const;
  uint8_t getPosY(uint64_t session) const;
  CZvString getSearchString(uint64_t session) const;
  bool sendResult(uint64_t session) { return sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK); }

 protected:
  struct tRequest : tRequestBase {
    tRequest();
    CZvParaNumber fktIDMotherArray;
    CZvParaNumber tag;
    CZvParaNumber windowSize;
    CZvParaNumber fktIDArrayWindow;
    CZvParaNumber movingMode;
    CZvParaNumber number;
    CZvParaNumber posY;
    CZvParaString searchString;
  };
  CZvFunctionArrayWindowMethod(uint16_t functionID, uint32_t opTypes);
  // The fields of a request a method reads, in their order.
  using tFields = std::vector<CZvParameterBase*>;
  // Opens the session of a request and reads the fields that fields picks
  // from a fresh request; null (after the requester got the ErrorAck) when
  // they do not validate.
  tRequest* openRequest(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
                        tFields (*fields)(tRequest&), const char* unreadableHandleText,
                        uint64_t& handle);
  tRequest* findRequest(uint64_t session) const;
  CZvFunctionPropMotherArray* motherOfWindow(uint16_t windowFktID) const;
};

class ZV_FBKIT_API CZvFunctionCreateArrayWindow : public CZvFunctionArrayWindowMethod {
 public:
  CZvFunctionCreateArrayWindow();
  using CZvFunctionArrayWindowMethod::sendResult;
  bool sendResult(uint64_t session, uint16_t windowFktID);

 protected:
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

class ZV_FBKIT_API CZvFunctionDestroyArrayWindow : public CZvFunctionArrayWindowMethod {
 public:
  CZvFunctionDestroyArrayWindow();

 protected:
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

class ZV_FBKIT_API CZvFunctionMoveArrayWindow : public CZvFunctionArrayWindowMethod {
 public:
  CZvFunctionMoveArrayWindow();

 protected:
  uint64_t readSTARTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;

 private:
  uint64_t readRequest(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
};

class ZV_FBKIT_API CZvFunctionSearchArrayWindow : public CZvFunctionArrayWindowMethod {
 public:
  CZvFunctionSearchArrayWindow();

 protected:
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_ARRAY_WINDOW_H
