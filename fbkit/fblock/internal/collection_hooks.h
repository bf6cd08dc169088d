// ZvDeviceCollectionHooks: what the collections add to a device's life that
// the device cannot name itself, since the collections build on the FBlock
// side and not the other way round. The collections set the hooks when the
// library is loaded; a hook not set does nothing.
//
// Set once at load time, before any thread uses a device; read on the
// device's thread.
#ifndef FBKIT_FBLOCK_INTERNAL_COLLECTION_HOOKS_H
#define FBKIT_FBLOCK_INTERNAL_COLLECTION_HOOKS_H

class CZvDeviceBase;

namespace ZvDeviceCollectionHooks {

using DeviceHook = void (*)(CZvDeviceBase& device);

// Called by a device when it becomes active.
void setDeviceActivated(DeviceHook hook);
void deviceActivated(CZvDeviceBase& device);

}  // namespace ZvDeviceCollectionHooks

#endif  // FBKIT_FBLOCK_INTERNAL_COLLECTION_HOOKS_H
