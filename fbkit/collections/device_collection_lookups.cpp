// The members of CZvDeviceBase that work on the collection types themselves:
// they live with the collections, so that the device needs no collection
// header (collections build on the FBlock side, not the other way round).
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/fblock/internal/collection_hooks.h"
#include "fbkit/fblock/device_base.h"

namespace {

// Controllers learn the windows that exist once the FBlock is reachable.
void republishLongArrayInfo(CZvDeviceBase& device) {
  if (device.sizeMotherArrays() > 0) ZvLongArrayInfo::republish(&device);
}

const bool kHooksRegistered = [] {
  ZvDeviceCollectionHooks::setDeviceActivated(&republishLongArrayInfo);
  return true;
}();

}  // namespace

CZvFunctionMotherDataChannel* CZvDeviceBase::getMotherDataChannel4DataWindow(
    uint16_t sinkHandle) const {
  CZvFunctionMotherDataChannel* holder = nullptr;
  mMotherDataChannels.forEachFunction([&](uint16_t fktID, CZvFunctionBase*) {
    CZvFunctionMotherDataChannel* mother = mMotherDataChannels.get(fktID);
    if (holder == nullptr && mother != nullptr && mother->hasDataWindow(sinkHandle))
      holder = mother;
  });
  return holder;
}

CZvFunctionPropMotherArrayMap* CZvDeviceBase::getMotherArrayMap(uint16_t fktID) const {
  return dynamic_cast<CZvFunctionPropMotherArrayMap*>(getMotherArrayBase(fktID));
}

CZvFunctionPropMotherArray* CZvDeviceBase::getMotherArray4ArrayWindow(uint16_t windowFktID) const {
  // A device holds a handful of mother arrays; each finds its windows by ID.
  for (size_t i = 0; i < mMotherArrayMaps.size(); ++i) {
    CZvFunctionPropMotherArray* mother = getMotherArary(i);
    if (mother != nullptr && mother->hasArrayWindow(windowFktID)) return mother;
  }
  return nullptr;
}
