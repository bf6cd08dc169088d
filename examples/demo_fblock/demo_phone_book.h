// The demo FBlock's phone book (0x300): a map of records (tag, number,
// name) with the MapIns (0x082) and MapDel (0x083) methods through which
// controllers add and remove entries. The application accepts every
// request, takes over every Set and publishes each change.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_PHONE_BOOK_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_PHONE_BOOK_H

#include <cstdint>

#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/fblock/device_info_data.h"

class CZvDeviceBase;

class CDemoPhoneBookMap : public CZvFunctionPropMap {
 public:
  static constexpr uint16_t kFktID = 0x300;
  static constexpr uint32_t kMaxNameLength = 32;
  static constexpr uint8_t kElements = 3;  // tag, number, name

  CDemoPhoneBookMap();
  tRecord createNewRecord(uint16_t tag) override;
  // Adds an entry through an internal session (published with the next
  // send(Status)).
  void addEntry(uint32_t number, const char* name);
  // Prints every entry.
  void print(const char* why) const;
};

class CDemoPhoneBook : public IZvDeviceInfoConsumer {
 public:
  explicit CDemoPhoneBook(CZvMOSTAdapter& adapter);
  ~CDemoPhoneBook() override;
  void addTo(CZvDeviceBase& device);
  void processEvent(const CZvDeviceInfoEvent& event) override;

 private:
  CDemoPhoneBookMap mMap;
  CZvFunctionMapIns mMapIns;
  CZvFunctionMapDel mMapDel;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_PHONE_BOOK_H
