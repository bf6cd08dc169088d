/*
 * Keeps, per thread, one shared record for each distinct set of configuration values and counts
 * the functions that use it. The create methods look the values up by content in an ordered set,
 * then reuse the stored record or allocate a new one, adding one user each time; the getDefault
 * methods build their values from the process configuration and take the same path. Setters never
 * change a shared record in place: they copy it, change the copy and swap the caller's pointer
 * through replace, which drops one user of the old record. The release methods drop a user, then
 * delete the manager once both sets are empty.
 */
#include "fbkit/client/most_config_manager.h"

#include "fbkit/client/most_config.h"

namespace {

// Raw per-thread pointer. The destructor clears it when that manager goes, so the next
// getCurrent() builds a fresh one.
thread_local CZvMOSTConfigManager* tCurrentManager = nullptr;

const CZvMOSTConfig& mostConfig() { return ZvSystemConfig::getMOSTConfig(); }

}  // namespace

CZvMOSTConfigManager* CZvMOSTConfigManager::getCurrent() {
  if (tCurrentManager == nullptr) tCurrentManager = new CZvMOSTConfigManager();
  return tCurrentManager;
}

CZvMOSTConfigManager* CZvMOSTConfigManager::peekCurrent() { return tCurrentManager; }

CZvMOSTConfigManager::~CZvMOSTConfigManager() {
  // Any record still in use is deleted here too, so callers must not keep record pointers past the
  // manager.
  for (auto* record : functionConfigs_) delete record;
  for (auto* record : logFuncConfigs_) delete record;
  if (tCurrentManager == this) tCurrentManager = nullptr;
}

const CZvFunctionBaseConfig* CZvMOSTConfigManager::createFunctionConfig(uint32_t timeout,
                                                                        int32_t tryMax) {
  // The key lives on the stack and is compared by content; only the stored pointer is handed out.
  // Example: two calls with (1000, 4) find the same record, which then has useCount 2.
  CZvFunctionBaseConfig key(timeout, tryMax);
  auto it = functionConfigs_.find(&key);
  CZvFunctionBaseConfig* record = nullptr;
  if (it != functionConfigs_.end()) {
    record = *it;
  } else {
    record = new CZvFunctionBaseConfig(timeout, tryMax);
    functionConfigs_.insert(record);
  }
  ++record->useCount;
  return record;
}

const CZvLogFuncBaseConfig* CZvMOSTConfigManager::createConfig(const CZvLogFuncBaseConfig& values) {
  CZvLogFuncBaseConfig key(values);
  auto it = logFuncConfigs_.find(&key);
  CZvLogFuncBaseConfig* record = nullptr;
  if (it != logFuncConfigs_.end()) {
    record = *it;
  } else {
    record = new CZvLogFuncBaseConfig(values);
    // The copied values carry their source record's useCount (getDefaultMethodConfig copies a live
    // record), so a new record must start from 0 here.
    record->useCount = 0;
    logFuncConfigs_.insert(record);
  }
  ++record->useCount;
  return record;
}

const CZvFunctionBaseConfig* CZvMOSTConfigManager::getDefaultDevicePropertyConfig() {
  const CZvMOSTConfig& c = mostConfig();
  return createFunctionConfig(c.getTransmissionTimeOut(), c.getTransmissionTryMax());
}

// The flag is not used; FBlock-side methods get the same record as properties.
const CZvFunctionBaseConfig* CZvMOSTConfigManager::getDefaultDeviceMethodConfig(bool) {
  return getDefaultDevicePropertyConfig();
}

const CZvLogFuncBaseConfig* CZvMOSTConfigManager::getDefaultPropertyConfig() {
  const CZvMOSTConfig& c = mostConfig();
  // The common supervision, and a property's own retries on top.
  CZvLogFuncBaseConfig v = CZvLogFuncBaseConfig::defaults();
  v.getTimeout = c.getGetTimeOut();
  v.getTryMax = c.getGetTryMax();
  v.opTypeTimeout = c.getOPtypeTimeOut();
  v.opTypeTryMax = c.getOPtypeTryMax();
  v.lengthTimeout = c.getLengthTimeOut();
  v.lengthTryMax = c.getLengthTryMax();
  v.segmentationTimeout = c.getSegmentationTimeOut();
  v.segmentationTryMax = c.getSegmentationTryMax();
  v.fktIdNotAvailableTimeout = c.getFktIdNotAvailableTimeOut();
  v.fktIdNotAvailableTryMax = c.getFktIdNotAvailableTryMax();
  v.funcSpecificTimeout = c.getFuncSpecificTimeOut();
  v.funcSpecificTryMax = c.getFuncSpecificTryMax();
  // processing, processing2, high protocol, abort and result retries stay 0:
  // a property has none of them.
  return createConfig(v);
}

const CZvLogFuncBaseConfig* CZvMOSTConfigManager::getDefaultMethodConfig(bool withParamRetry) {
  const CZvMOSTConfig& c = mostConfig();
  const CZvLogFuncBaseConfig* property = getDefaultPropertyConfig();
  // Copied before the drop, because dropping the last user deletes the record that property points
  // to.
  CZvLogFuncBaseConfig v(*property);
  // The property record only served as a template; give its user back.
  dropLogFuncUser(property);
  v.processingTimeout = c.getProcessingTimeOut();
  v.processing2Timeout = c.getProcessing2TimeOut();
  v.abortTimeout = c.getAbortTimeOut();
  v.abortTryMax = c.getAbortTryMax();
  v.resultTryMax = c.getResultTryMax();
  // Without parameter retries, zeroing switches off both parameter error cases and both processing
  // time-outs.
  if (!withParamRetry) {
    v.paramNotAvailableTimeout = 0;
    v.paramNotAvailableTryMax = 0;
    v.paramWrongTimeout = 0;
    v.paramWrongTryMax = 0;
    v.processingTimeout = 0;
    v.processing2Timeout = 0;
  }
  return createConfig(v);
}

bool CZvMOSTConfigManager::dropFunctionUser(const CZvFunctionBaseConfig* record) {
  if (record == nullptr) return false;
  // find() compares by content, so it can match a stored record that is only equal; the pointer
  // check rejects a record that is not the stored one itself.
  auto it = functionConfigs_.find(const_cast<CZvFunctionBaseConfig*>(record));
  if (it == functionConfigs_.end() || *it != record) return false;  // not ours
  // At the last user the record is deleted and leaves the set; the manager itself stays until
  // deleteSelfWhenEmpty().
  if (--(*it)->useCount <= 0) {
    delete *it;
    functionConfigs_.erase(it);
  }
  return true;
}

bool CZvMOSTConfigManager::dropLogFuncUser(const CZvLogFuncBaseConfig* record) {
  if (record == nullptr) return false;
  auto it = logFuncConfigs_.find(const_cast<CZvLogFuncBaseConfig*>(record));
  if (it == logFuncConfigs_.end() || *it != record) return false;  // not ours
  if (--(*it)->useCount <= 0) {
    CZvLogFuncBaseConfig* doomed = *it;
    logFuncConfigs_.erase(it);
    delete doomed;
  }
  return true;
}

void CZvMOSTConfigManager::deleteSelfWhenEmpty() {
  // Once this runs the object is gone, and the callers return at once without touching members.
  if (functionConfigs_.empty() && logFuncConfigs_.empty()) delete this;
}

void CZvMOSTConfigManager::replaceFunctionConfig(const CZvFunctionBaseConfig& values,
                                                 const CZvFunctionBaseConfig*& record) {
  // values may be the very record that is about to be dropped.
  const CZvFunctionBaseConfig copy(values);
  // Dropping first may delete the old record; the copy keeps the values, and create then reuses an
  // equal record or makes a new one.
  dropFunctionUser(record);
  record = createFunctionConfig(copy.transmissionTimeout, copy.transmissionTryMax);
}

void CZvMOSTConfigManager::replacConfig(const CZvLogFuncBaseConfig& values,
                                        const CZvLogFuncBaseConfig*& record) {
  const CZvLogFuncBaseConfig copy(values);
  dropLogFuncUser(record);
  record = createConfig(copy);
}

void CZvMOSTConfigManager::releaseFunctionConfig(const CZvFunctionBaseConfig* record) {
  dropFunctionUser(record);
  deleteSelfWhenEmpty();
}

void CZvMOSTConfigManager::releaseConfig(const CZvLogFuncBaseConfig* record) {
  dropLogFuncUser(record);
  deleteSelfWhenEmpty();
}

void CZvMOSTConfigManager::setDeviceTransmissionErrorTimeout(const CZvFunctionBaseConfig*& record,
                                                             uint32_t value) {
  // A null record or an unchanged value returns before any count is touched, so the record and its
  // users stay as they are.
  if (record == nullptr || record->transmissionTimeout == value) return;
  // Changing the shared record in place would alter it for every user and break the set's
  // ordering, so a changed copy is swapped in instead.
  CZvFunctionBaseConfig changed(*record);
  changed.transmissionTimeout = value;
  replaceFunctionConfig(changed, record);
}

void CZvMOSTConfigManager::setLogFuncTimeout(const CZvLogFuncBaseConfig*& record,
                                             uint32_t CZvLogFuncBaseConfig::*field,
                                             uint32_t value) {
  // field points to a uint32_t member, so one body serves every controller-side time-out; try
  // maximums cannot be set through it.
  if (record == nullptr || record->*field == value) return;
  CZvLogFuncBaseConfig changed(*record);
  changed.*field = value;
  replacConfig(changed, record);
}

// Expands to a member setter that passes its record and value on, together with the pointer to the
// named field.
#define ZV_TIMEOUT_SETTER(setter, field)                                                   \
  void CZvMOSTConfigManager::setter(const CZvLogFuncBaseConfig*& record, uint32_t value) { \
    setLogFuncTimeout(record, &CZvLogFuncBaseConfig::field, value);                        \
  }
ZV_TIMEOUT_SETTER(setNotificationTimeout, notificationTimeout)
ZV_TIMEOUT_SETTER(setStatusTimeout, statusTimeout)
ZV_TIMEOUT_SETTER(setResultTimeout, resultTimeout)
ZV_TIMEOUT_SETTER(setBusyTimeout, busyTimeout)
ZV_TIMEOUT_SETTER(setNotAvailableTimeout, notAvailableTimeout)
ZV_TIMEOUT_SETTER(setProcessingErrorTimeout, processingErrorTimeout)
ZV_TIMEOUT_SETTER(setParamNotAvailableTimeout, paramNotAvailableTimeout)
ZV_TIMEOUT_SETTER(setParamWrongTimeout, paramWrongTimeout)
ZV_TIMEOUT_SETTER(setTransmissionErrorTimeout, transmissionTimeout)
ZV_TIMEOUT_SETTER(setGetTimeout, getTimeout)
ZV_TIMEOUT_SETTER(setOpTypeTimeout, opTypeTimeout)
ZV_TIMEOUT_SETTER(setLengthTimeout, lengthTimeout)
ZV_TIMEOUT_SETTER(setSegmentationTimeout, segmentationTimeout)
ZV_TIMEOUT_SETTER(setHighProtocolTimeout, highProtocolTimeout)
ZV_TIMEOUT_SETTER(setFktIdNotAvailableTimeout, fktIdNotAvailableTimeout)
ZV_TIMEOUT_SETTER(setFuncSpecificTimeout, funcSpecificTimeout)
ZV_TIMEOUT_SETTER(setAbortTimeout, abortTimeout)
#undef ZV_TIMEOUT_SETTER
