// The device's typed registry of dynamic arrays: found by function ID as
// their own type, re-keyed with the function, forgotten when destroyed.
#include <gtest/gtest.h>

#include <memory>

#include "fbkit/collections/tests/dyn_array_test_support.h"

namespace dyntest {
namespace {

constexpr uint16_t kOtherFktID = 0x451;

TEST(CollectionRegistry, ArraysAreFoundTypedRekeyedAndForgotten) {
  CZvFakeMOSTClientPort client;
  auto* device = new CZvDeviceBase(kFBlockID, kInstID, nullptr, &client, true);
  client.getDeviceAdmin().addDevice(kFBlockKey, device);
  auto list = std::make_unique<TrackList>();
  device->addFunction(list.get());
  device->addDynArray(kTrackListFktID, list.get());
  CZvFunctionPropDynamicArrayOfRecord* found = device->getDynArrayPtr(kTrackListFktID);
  EXPECT_EQ(found, list.get());
  EXPECT_EQ(device->getDynArrayPtr(kOtherFktID), nullptr);

  list->reassign(kOtherFktID);
  EXPECT_EQ(device->getDynArrayPtr(kTrackListFktID), nullptr);
  EXPECT_EQ(device->getDynArrayPtr(kOtherFktID), list.get());

  list.reset();
  EXPECT_EQ(device->getDynArrayPtr(kOtherFktID), nullptr);
  // Walking the tables must not reach the freed array.
  device->deactivate();
  device->netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
}

TEST(CollectionRegistry, AnArrayOutlivingItsDeviceIsLetGo) {
  TrackList list;
  {
    CZvFakeMOSTClientPort client;
    auto* device = new CZvDeviceBase(kFBlockID, kInstID, nullptr, &client, true);
    client.getDeviceAdmin().addDevice(kFBlockKey, device);
    device->addDynArray(kTrackListFktID, &list);  // registered only as a collection
    EXPECT_EQ(list.getDevice(), device);
  }
  EXPECT_EQ(list.getDevice(), nullptr);
}

}  // namespace
}  // namespace dyntest
