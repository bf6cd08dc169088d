// CZvLogFuncDataChannelList (0x805): the controller's shadow of an FBlock's
// list of data channels, one line per channel (Tag, SinkHandle,
// FktIDMotherDataChannel, ChannelStatus, DeviceIDApp). A controller
// switches a channel on or off by setting its ChannelStatus and sending the
// Set.
//
// Belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_LIST_H
#define FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_LIST_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/collections/log_func_prop_dyn_array.h"

class ZV_FBKIT_API CZvLogFuncDataChannelList : public CZvLogFuncPropDynamicArrayOfRecord {
 public:
  using Element = CZvFunctionDataChannelList::Element;

  explicit CZvLogFuncDataChannelList(const CZvLogFuncBaseConfig& config);

  tZvRecord createNewRecord(uint16_t tag) override;

  // Elements by tag as the last Status told them (0 or false for a tag the
  // list does not have).
  uint16_t getSinkHandle(uint16_t tag) const { return number(tag, Element::kElementSinkHandle); }
  uint16_t getFktIDMotherDataChannel(uint16_t tag) const {
    return number(tag, Element::kElementFktIDMother);
  }
  bool getChannelStatus(uint16_t tag) const;
  uint16_t getDeviceIDApp(uint16_t tag) const { return number(tag, Element::kElementDeviceIDApp); }
  // The tag of the line of the channel sinkHandle, or 0xFFFF.
  uint16_t getTagForSinkHandle(uint16_t sinkHandle) const;

  // The value for the next Set, and the element recorded for it.
  bool setSinkHandle(uint16_t tag, uint16_t value) {
    return setNumber(tag, Element::kElementSinkHandle, value);
  }
  bool setFktIDMotherDataChannel(uint16_t tag, uint16_t value) {
    return setNumber(tag, Element::kElementFktIDMother, value);
  }
  bool setChannelStatus(uint16_t tag, bool value);
  bool setDeviceIDApp(uint16_t tag, uint16_t value) {
    return setNumber(tag, Element::kElementDeviceIDApp, value);
  }
  // The element recorded for the next Get.
  bool updateSinkHandle(uint16_t tag) { return mark(tag, Element::kElementSinkHandle); }
  bool updateFktIDMotherDataChannel(uint16_t tag) {
    return mark(tag, Element::kElementFktIDMother);
  }
  bool updateChannelStatus(uint16_t tag) { return mark(tag, Element::kElementChannelStatus); }
  bool updateDeviceIDApp(uint16_t tag) { return mark(tag, Element::kElementDeviceIDApp); }
  // Every element of every line for the next Get.
  void updateAll();

  // Sends the Set (or the Get) of what was recorded; false when the
  // recorded elements make no single address.
  bool sendRecordedSet();
  bool sendRecordedGet();

 private:
  uint16_t number(uint16_t tag, uint32_t element) const;
  bool setNumber(uint16_t tag, uint32_t element, uint16_t value);
  bool mark(uint16_t tag, uint32_t element);
  // Sends opType to the address the last canCreate... chose.
  bool sendChosen(uint8_t opType);
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_LIST_H
