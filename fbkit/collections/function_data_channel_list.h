// CZvFunctionDataChannelList (0x805): the FBlock's list of its data
// channels, a dynamic array of records (Tag, SinkHandle,
// FktIDMotherDataChannel, ChannelStatus, DeviceIDApp). The mothers add and
// remove lines as channels come and go; a controller switches a channel on
// or off by setting its ChannelStatus, which the list handles itself.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_LIST_H
#define FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_LIST_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_prop_dyn_array.h"

class ZV_FBKIT_API CZvFunctionDataChannelList : public CZvFunctionPropDynamicArrayOfRecordMap {
 public:
  // Element indexes of a record.
  enum Element : uint32_t {
    kElementTag = 0,
    kElementSinkHandle = 1,
    kElementFktIDMother = 2,
    kElementChannelStatus = 3,
    kElementDeviceIDApp = 4,
    kElementCount = 5,
  };

  CZvFunctionDataChannelList();

  tZvRecord createNewRecord(uint16_t tag) override;
  // Element 1 onwards of every line becomes invalid.
  void reset() override;
  void sendDeviceInfoEvents(CZvDeviceInfoData data) const override;

  // A line for a new channel at the end, published to the notified.
  bool reactOnCreation(uint16_t fktIDMother, uint16_t sinkHandle, uint16_t deviceIDApp);
  // The channel's line goes, published to the notified; false without one.
  bool reactOnRemove(uint16_t sinkHandle);
  // The tag of the first line whose SinkHandle is sinkHandle, or 0xFFFF.
  uint16_t getTagForSinkHandle(uint16_t sinkHandle) const;

  // Elements by tag: get* the value a controller sent last, getCache* the
  // value the list holds and sends.
  uint16_t getSinkHandle(uint16_t tag) const { return number(tag, kElementSinkHandle, false); }
  uint16_t getFktIDMotherDataChannel(uint16_t tag) const {
    return number(tag, kElementFktIDMother, false);
  }
  uint16_t getDeviceIDApp(uint16_t tag) const { return number(tag, kElementDeviceIDApp, false); }
  bool getChannelStatus(uint16_t tag) const { return flag(tag, false); }
  uint16_t getCacheSinkHandle(uint16_t tag) const { return number(tag, kElementSinkHandle, true); }
  uint16_t getCacheFktIDMotherDataChannel(uint16_t tag) const {
    return number(tag, kElementFktIDMother, true);
  }
  uint16_t getCacheDeviceIDApp(uint16_t tag) const {
    return number(tag, kElementDeviceIDApp, true);
  }
  bool getCacheChannelStatus(uint16_t tag) const { return flag(tag, true); }
  bool setSinkHandle(uint16_t tag, uint16_t value) {
    return setNumber(tag, kElementSinkHandle, value);
  }
  bool setFktIDMotherDataChannel(uint16_t tag, uint16_t value) {
    return setNumber(tag, kElementFktIDMother, value);
  }
  bool setDeviceIDApp(uint16_t tag, uint16_t value) {
    return setNumber(tag, kElementDeviceIDApp, value);
  }
  bool setChannelStatus(uint16_t tag, bool value);

 private:
  uint16_t number(uint16_t tag, uint32_t element, bool cache) const;
  bool flag(uint16_t tag, bool cache) const;
  bool setNumber(uint16_t tag, uint32_t element, uint16_t value);
  // The received ChannelStatus of line pos goes to the list and its mother;
  // false when the line has no such element.
  bool switchLine(int32_t pos);
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_LIST_H
