// CZvLogDevInfoData: the payload of every controller-side event.
//
// Kept free of the event system so that the client's error handlers can
// take it without depending on the controller side.
#ifndef FBKIT_CONTROLLER_LOG_DEV_INFO_DATA_H
#define FBKIT_CONTROLLER_LOG_DEV_INFO_DATA_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"

class ZV_FBKIT_API CZvLogDevInfoData {
 public:
  enum Reason : uint32_t {
    // Reports of a remote function and local errors (what a function
    // handler dispatches on).
    REASON_ERRORACK = 0,
    REASON_STATUS = 1,
    REASON_RESULTACK = 2,
    REASON_INTERFACE = 3,
    REASON_ERROR = 4,
    REASON_PROCESSINGACK = 5,
    REASON_PROCESSING = 6,
    REASON_RESULT = 7,
    REASON_METHOD_TIMEOUT = 8,
    REASON_NOTIFICATION_TIMEOUT = 9,
    REASON_STATUS_TIMEOUT = 10,
    // The logical device and the registry.
    REASON_LOGDEV_CONNECTED = 11,
    REASON_LOGDEV_DISCONNECTED = 12,
    REASON_INST_CHANGES = 13,
    REASON_ERROR_INTERNAL = 14,
    REASON_DYNARRAY_INS = 15,
    REASON_DYNARRAY_DEL = 16,
    REASON_ARRAYWINDOW_CREATE = 17,
    REASON_ARRAYWINDOW_DESTROY = 18,
    REASON_ARRAYWINDOW_MOVE = 19,
    REASON_ERROR_TRANSMISSION_CONTROL = 20,
    REASON_ARRAYWINDOW_SEARCH = 21,
    REASON_DATAWINDOW_CREATE = 22,
    REASON_DATAWINDOW_DESTROY = 23,
    REASON_GET_TIMEOUT = 24,
    REASON_MAP_TAGS_REMOVED = 25,
    REASON_MAP_DEL = 26,
    REASON_MAP_INS = 27,
    REASON_ABORT_TIMEOUT = 28,
    REASON_CENTRAL_REGISTRY = 29,
    REASON_UNDEFINED = 30,
  };

  // Where a position or a sender handle does not apply.
  static constexpr int32_t kNoPosition = -1;
  static constexpr uint32_t kNoSenderHandle = 0xFFFF;

  CZvLogDevInfoData() = default;
  explicit CZvLogDevInfoData(uint32_t reason) : reason(reason), senderHandle(0) {}
  CZvLogDevInfoData(uint32_t reason, uint16_t fblockKey, uint16_t functionID, uint32_t senderHandle)
      : reason(reason), fblockKey(fblockKey), functionID(functionID), senderHandle(senderHandle) {}

  uint32_t reason = REASON_UNDEFINED;
  uint16_t fblockKey = 0;
  uint16_t functionID = 0;
  int32_t posX = 0;
  int32_t posY = 0;
  uint32_t senderHandle = kNoSenderHandle;
};

#endif  // FBKIT_CONTROLLER_LOG_DEV_INFO_DATA_H
