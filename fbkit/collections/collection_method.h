// CZvCollectionMethod: what the methods that carry a controller's requests
// to a collection (DynArrayIns/Del, MapIns/Del and the four array-window
// methods) share in reading a request: the sender handle that opens its
// session, then the parameters behind it, validated as a whole before any
// is read, and the ErrorAck that refuses it.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_COLLECTIONS_COLLECTION_METHOD_H
#define FBKIT_COLLECTIONS_COLLECTION_METHOD_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "platform/basalt/zv_byte_stream.h"

class CZvTraceScope;

class ZV_FBKIT_API CZvCollectionMethod : public CZvFunctionMethodUnclassified {
 public:
  // ErrorAck with errorCode and info to the session's requester; false when
  // the session is gone.
  bool sendError(uint64_t session, uint8_t errorCode, const CZvByteStream& info);

 protected:
  using CZvFunctionMethodUnclassified::CZvFunctionMethodUnclassified;

  // The parameters of one request, kept as long as its session lives. A
  // method that keeps its requests this way derives its own from it.
  struct tRequestBase {
    virtual ~tRequestBase() = default;
  };

  // The sender handle at the start of payload, and in params what follows
  // it; false (unreadableText traced as error under trace) when payload is
  // too short to hold one.
  static bool readSenderHandle(const CZvByteStream& payload, const CZvTraceScope& trace,
                               uint16_t& senderHandle, CZvByteStream& params,
                               const char* unreadableText = "error reading senderhandle");
  // Reads the request's parameters from params into list. When they do not
  // validate nothing is read, the session handle holds the MOST error for
  // its ErrorAck, and the answer is false.
  bool readRequestParams(uint64_t handle, const CZvByteStream& params,
                         const CZvParameterContainer& list);

  // Opens the session of an opType request and reads list (request's
  // parameters) from what follows the sender handle; request is then kept
  // for the session and returned. Null when the sender handle is unreadable
  // (handle kNoSession, unreadableText traced under trace), the OPType is
  // not available or the parameters do not validate (the requester got the
  // ErrorAck), or the session could not be added.
  tRequestBase* openRequest(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
                            const CZvTraceScope& trace, const char* unreadableText,
                            std::unique_ptr<tRequestBase> request,
                            const CZvParameterContainer& list, uint64_t& handle);
  // The request kept for a live session, or null.
  tRequestBase* findRequestBase(uint64_t session) const;

 private:
  // Requests whose session ended are forgotten.
  void pruneRequests();

  std::map<uint64_t, std::unique_ptr<tRequestBase>> mRequests;
};

#endif  // FBKIT_COLLECTIONS_COLLECTION_METHOD_H
