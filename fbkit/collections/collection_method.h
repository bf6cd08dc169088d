// CZvCollectionMethod: what the methods that carry a controller's insert
// and delete requests to a collection (DynArrayIns/Del, MapIns/Del) share
// in reading a request: the sender handle that opens its session, then the
// parameters behind it, validated as a whole before any is read.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_COLLECTIONS_COLLECTION_METHOD_H
#define FBKIT_COLLECTIONS_COLLECTION_METHOD_H

#include <cstdint>

#include "fbkit/fblock/function_method_unclassified.h"
#include "platform/basalt/zv_byte_stream.h"

class CZvTraceScope;

class CZvCollectionMethod : public CZvFunctionMethodUnclassified {
 protected:
  using CZvFunctionMethodUnclassified::CZvFunctionMethodUnclassified;

  // The sender handle at the start of payload, and in params what follows
  // it; false (traced under trace) when payload is too short to hold one.
  static bool readSenderHandle(const CZvByteStream& payload, const CZvTraceScope& trace,
                               uint16_t& senderHandle, CZvByteStream& params);
  // Reads the request's parameters from params into list. When they do not
  // validate nothing is read, the session handle holds the MOST error for
  // its ErrorAck, and the answer is false.
  bool readRequestParams(uint64_t handle, const CZvByteStream& params, const CZvParameterContainer& list);
};

#endif  // FBKIT_COLLECTIONS_COLLECTION_METHOD_H
