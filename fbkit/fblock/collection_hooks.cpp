/*
 * Keeps one process-wide callback, set by setDeviceActivated, that deviceActivated hands each
 * device to; with none set, nothing happens.
 */
#include "fbkit/fblock/internal/collection_hooks.h"

namespace ZvDeviceCollectionHooks {
namespace {

DeviceHook& activatedHook() {
  static DeviceHook hook = nullptr;
  return hook;
}

}  // namespace

void setDeviceActivated(DeviceHook hook) { activatedHook() = hook; }

void deviceActivated(CZvDeviceBase& device) {
  if (DeviceHook hook = activatedHook()) hook(device);
}

}  // namespace ZvDeviceCollectionHooks
