#include "fbkit/collections/collection_method.h"

#include "platform/basalt/zv_trace.h"

bool CZvCollectionMethod::readSenderHandle(const CZvByteStream& payload, const CZvTraceScope& trace,
                                           uint16_t& senderHandle, CZvByteStream& params) {
  CZvByteStream stream(payload.getData(), payload.getSize());
  if (!stream.readU16BE(senderHandle)) {
    trace.sendError("error reading senderhandle");
    return false;
  }
  params = CZvByteStream(payload.getData() + stream.getReadPosition(), stream.getRemaining());
  return true;
}

bool CZvCollectionMethod::readRequestParams(uint64_t handle, const CZvByteStream& params,
                                            const CZvParameterContainer& list) {
  uint8_t code = 0;
  CZvByteStream info;
  if (!validateStream(params, list, code, info)) {
    setErrorCode(handle, code);
    setErrorInfo(handle, info);
    return false;
  }
  readFromStream(params, list);
  return true;
}
