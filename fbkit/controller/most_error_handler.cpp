#include "fbkit/controller/most_error_handler.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "fbkit/client/most_config.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_thread.h"

namespace {

// The process-wide handler list. It is built on first use and deleted at
// process end together with the handlers still registered, the last first.
class CErrorHandlerList {
 public:
  ~CErrorHandlerList() {
    while (!mHandlers.empty()) {
      CZvMOSTErrorHandler* last = mHandlers.back();
      mHandlers.pop_back();
      delete last;
    }
  }
  CZvCriticalSection& lock() { return mLock; }
  std::vector<CZvMOSTErrorHandler*>& handlers() { return mHandlers; }
  // Under the lock, after every change: readers that find no handler need
  // not take the lock (every message a client dispatches asks).
  void noteChanged() { mEmpty.store(mHandlers.empty(), std::memory_order_release); }
  bool isEmpty() const { return mEmpty.load(std::memory_order_acquire); }

 private:
  CZvCriticalSection mLock;
  std::vector<CZvMOSTErrorHandler*> mHandlers;
  std::atomic<bool> mEmpty{true};
};

CErrorHandlerList& handlerList() {
  static CErrorHandlerList list;
  return list;
}

}  // namespace

void CZvMOSTConfig::addErrorHandler(CZvMOSTErrorHandler* handler) const {
  if (handler == nullptr) return;
  CErrorHandlerList& list = handlerList();
  CZvCriticalSectionLocker locker(list.lock());
  list.handlers().push_back(handler);
  list.noteChanged();
}

void CZvMOSTConfig::removeErrorHandler(CZvMOSTErrorHandler* handler) const {
  CErrorHandlerList& list = handlerList();
  CZvCriticalSectionLocker locker(list.lock());
  auto& handlers = list.handlers();
  auto it = std::find(handlers.begin(), handlers.end(), handler);
  if (it != handlers.end()) handlers.erase(it);
  list.noteChanged();
}

std::vector<CZvMOSTErrorHandler*> CZvMOSTConfig::getErrorHandlers() const {
  // A copy taken under the lock: the dispatching thread walks it while other
  // threads may add or remove handlers.
  CErrorHandlerList& list = handlerList();
  if (list.isEmpty()) return {};
  CZvCriticalSectionLocker locker(list.lock());
  return list.handlers();
}

void CZvMOSTErrorHandler::publish(const CZvMOSTMessageData& message) {
  const CZvByteStream& payload = ZvMOSTMessageView::payload(message);
  const uint8_t* p = payload.getData();
  const uint32_t size = payload.getSize();
  const uint16_t fblockKey = ZvMOSTTypes::makeFBlockKey(ZvMOSTMessageView::fblockID(message),
                                                        ZvMOSTMessageView::instID(message));
  const uint16_t functionID = ZvMOSTMessageView::functionID(message);
  switch (ZvMOSTMessageView::opType(message)) {
    case ZvMOSTTypes::OPTYPE_ERROR: {  // code, then error info
      if (size == 0) return;
      CZvByteStream info(p + 1, size - 1);
      onErrorReport(fblockKey, functionID, p[0], info);
      break;
    }
    case ZvMOSTTypes::OPTYPE_ERRORACK: {  // sender handle, code, then error info
      if (size <= 2) return;
      const uint16_t handle = static_cast<uint16_t>((p[0] << 8) | p[1]);
      CZvByteStream info(p + 3, size - 3);
      onErrorAckReport(fblockKey, functionID, handle, p[2], info);
      break;
    }
    default:
      break;
  }
}

void CZvMOSTErrorHandler::publishWithEventCheck(const CZvLogDevInfoData& data,
                                                int32_t transmissionInfo) {
  switch (data.reason) {
    case CZvLogDevInfoData::REASON_METHOD_TIMEOUT:
    case CZvLogDevInfoData::REASON_NOTIFICATION_TIMEOUT:
    case CZvLogDevInfoData::REASON_STATUS_TIMEOUT:
    case CZvLogDevInfoData::REASON_GET_TIMEOUT:
      onLogDevEvent(data, transmissionInfo);
      return;
    default:
      break;
  }
  if (ZvMOSTTypes::isTransmissionFailureError(transmissionInfo)) {
    onTransmissionError(data.fblockKey, data.functionID, transmissionInfo);
  }
}
