/*
 * Builds controller-side records either from 35 explicit values or from the process-wide MOST
 * configuration.
 */
#include "fbkit/client/most_config_records.h"

#include "fbkit/client/most_config.h"

#define ZV_PARAM(type, name) type name##_,
#define ZV_INIT(type, name) name(name##_),
// Each field is set from the parameter of the same name with a trailing underscore. The unnamed
// int absorbs the list's final comma, and useCount 0 leaves a new record without users.
CZvLogFuncBaseConfig::CZvLogFuncBaseConfig(ZV_LOGFUNC_CONFIG_FIELDS(ZV_PARAM) int)
    : ZV_LOGFUNC_CONFIG_FIELDS(ZV_INIT) useCount(0) {}
#undef ZV_INIT
#undef ZV_PARAM

CZvLogFuncBaseConfig CZvLogFuncBaseConfig::defaults() {
  const CZvMOSTConfig& c = ZvSystemConfig::getMOSTConfig();
  // Starts all zero. Fields not set below, such as getTryMax and processingTimeout, stay 0, which
  // keeps their supervision off.
  CZvLogFuncBaseConfig r;
  r.notificationTimeout = c.getNotificationTimeOut();
  r.notificationTryMax = c.getNotificationTryMax();
  r.statusTimeout = c.getStatusRequiredTimeOut();
  r.resultTimeout = c.getResultRequiredTimeOut();
  r.busyTimeout = c.getBusyTimeOut();
  r.busyTryMax = c.getBusyTryMax();
  r.notAvailableTimeout = c.getNotAvailableTimeOut();
  r.notAvailableTryMax = c.getNotAvailableTryMax();
  r.processingErrorTimeout = c.getProcessingErrorTimeOut();
  r.processingErrorTryMax = c.getProcessingErrorTryMax();
  r.paramNotAvailableTimeout = c.getParamNotAvailableTimeOut();
  r.paramNotAvailableTryMax = c.getParamNotAvailableTryMax();
  r.paramWrongTimeout = c.getParamWrongTimeOut();
  r.paramWrongTryMax = c.getParamWrongTryMax();
  r.transmissionTimeout = c.getTransmissionTimeOut();
  r.transmissionTryMax = c.getTransmissionTryMax();
  return r;
}
