/*
 * Builds the phone book map and the consumer that answers its collection events. The consumer
 * registers as observer and seeds three entries through internal insert sessions. addTo registers
 * the map with its MapIns and MapDel methods, then publishes those entries with the first Status.
 * Later inserts, deletes and Sets arrive in processEvent, which accepts each one and publishes the
 * result.
 */
#include "examples/demo_fblock/demo_phone_book.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

CDemoPhoneBookMap::CDemoPhoneBookMap() : CZvFunctionPropMap(kFktID) {
  // Each record has three elements: the tag at 0, the number at 1 and the name at 2. addEntry,
  // print and processEvent all use these indices.
  setElementsPerRecord(kElements);
  // Numbers and names are set, not stepped.
  setAvailableOPTypes(getAvailableOPTypes() &
                      ~(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_INCREMENT) |
                        ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_DECREMENT)));
}

CZvFunctionPropMap::tRecord CDemoPhoneBookMap::createNewRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint32_t{0}),
          new CZvParaString(CZvString(""), kMaxNameLength, true)};
}

void CDemoPhoneBookMap::addEntry(uint32_t number, const char* name) {
  const uint64_t session = createInsertSession();
  addLineToInsert(session, kChooseTag);
  uint16_t tag = 0;
  // Row 0 of the insert session is the new line; element 1 takes the number and element 2 the
  // name.
  getParamSessionInside(session, 0, 1, tag)->setValueUINT32(number);
  getParamSessionInside(session, 0, 2, tag)->setValueString(CZvString(name));
  // The session is finished as accepted, but nothing goes out until a send(Status).
  finishInsertSession(session, true);
}

void CDemoPhoneBookMap::print(const char* why) const {
  std::printf("demo_fblock: phone book %s:\n", why);
  for (const tTagLine& line : getTagLines()) {
    // Both values are read from the cache, the same indices 1 and 2 that createNewRecord fills.
    auto* number = static_cast<CZvParaNumber*>(line.second[1]);
    auto* name = static_cast<CZvParaString*>(line.second[2]);
    std::printf("  [%u] %-20s %u\n", line.first, name->getCacheValue().c_str(),
                number->getCacheValueUINT32());
  }
  std::fflush(stdout);
}

CDemoPhoneBook::CDemoPhoneBook(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {
  // The observer is added first, then the entries, so they already exist when addTo publishes
  // them.
  mMap.addObserver(this);
  mMap.addEntry(5550100, "Ada");
  mMap.addEntry(5550199, "Grace");
  mMap.addEntry(5550123, "Edsger");
}

CDemoPhoneBook::~CDemoPhoneBook() { mMap.deleteObserver(this); }

void CDemoPhoneBook::addTo(CZvDeviceBase& device) {
  device.addFunction(&mMap);
  device.addMap(CDemoPhoneBookMap::kFktID, &mMap);
  device.addFunction(&mMapIns);
  device.addFunction(&mMapDel);
  // The entries added before publishing become the first Status (and
  // their internal sessions end with it).
  mMap.send(ZvMOSTTypes::OPTYPE_STATUS);
}

void CDemoPhoneBook::processEvent(const CZvDeviceInfoEvent& event) {
  const CZvDeviceInfoData& data = event.getData();
  switch (data.reason) {
    case CZvDeviceInfoData::REASON_MAP_INS:
      mMap.finishInsertSession(data.session, true);
      // An accepted insert is published as the complete map, not as the new line alone.
      mMap.sendCompleteStatus();
      mMap.print("after an insert");
      break;
    case CZvDeviceInfoData::REASON_MAP_DEL:
      mMap.finishDeleteSession(data.session, true);
      mMap.sendCompleteStatus();
      mMap.print("after a delete");
      break;
    case CZvDeviceInfoData::REASON_SET:
    case CZvDeviceInfoData::REASON_SETGET: {
      // A changed number or name: take over what came and publish it.
      const uint16_t tag = mMap.getTag4Pos(data.posX);
      // Element 0, the tag, is never taken over. A posY below 0 stands for the whole record, so
      // both elements are handled; posY 2, for example, touches only the name.
      for (uint32_t e = 1; e < CDemoPhoneBookMap::kElements; ++e) {
        if (data.posY >= 0 && static_cast<uint32_t>(data.posY) != e) continue;
        CZvParameterBase* p = mMap.getParam(tag, e);
        if (p == nullptr) continue;
        if (e == 1) p->setValueUINT32(p->getValueUINT32());
        if (e == 2) p->setValueString(p->getValueString());
        // Each taken-over element is marked as modified under its tag, so the Status sent next
        // includes it.
        mMap.addModifiedParam(p, tag);
      }
      mMap.send(ZvMOSTTypes::OPTYPE_STATUS);
      mMap.print("after a change");
      break;
    }
    default:
      break;
  }
}
