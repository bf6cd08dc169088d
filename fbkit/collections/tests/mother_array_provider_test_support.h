// A mother array provider on the FBlock of mother_array_test_support.h, with
// a data provider over an in-memory list of named records (the
// application's store). The data provider answers the provider's questions
// the way an application would: it fetches missing records into its cache
// when asked (unless told not to), checks the tags of window Sets against
// the store, and carries out Sets, inserts, deletes, moves and searches.
//
// Store record i (0-based) has tag i+1, value 10*(i+1) and name "n<i+1>".
#ifndef FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_PROVIDER_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_PROVIDER_TEST_SUPPORT_H

#include <algorithm>
#include <string>
#include <vector>

#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/collections/tests/mother_array_test_support.h"

namespace motherarraytest {

class Catalog : public CZvFunctionPropMotherArrayProvider {
 public:
  Catalog() : CZvFunctionPropMotherArrayProvider(kMotherFktID) { mElementsPerRecord = kElements; }
  tZvRecord createNewRecord(uint16_t tag) override { return namedRecord(tag); }
};

struct SStored {
  uint16_t tag;
  uint16_t value;
  std::string name;
};

class MemoryProvider : public CZvMotherArrayDataProvider {
 public:
  MemoryProvider(Catalog* mother, uint16_t records)
      : CZvMotherArrayDataProvider(mother), mCatalog(mother) {
    for (uint16_t i = 1; i <= records; ++i)
      store.push_back({i, static_cast<uint16_t>(10 * i), "n" + std::to_string(i)});
    setArraySize(static_cast<uint16_t>(store.size()));
  }

  int32_t storePos(uint16_t tag) const {
    for (size_t i = 0; i < store.size(); ++i) {
      if (store[i].tag == tag) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // Copies store record pos into the cache.
  void cache(uint16_t pos) {
    tZvRecord r = mCatalog->createNewRecord(store[pos].tag);
    r[1]->setValueUINT16(store[pos].value);
    r[2]->setValueString(CZvString(store[pos].name.c_str()));
    addRecord(pos, r);
  }

  void readCompleteAW(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize) override {
    ++completeReads;
    if (!autoFetch) return;
    const int32_t start = storePos(startTag);
    if (start < 0) return;
    for (uint32_t p = static_cast<uint32_t>(start);
         p < store.size() && p < uint32_t(start) + windowSize; ++p) {
      cache(static_cast<uint16_t>(p));
    }
    prepareArrayWindowStatus(windowFktID, startTag, windowSize);
  }
  void readRecord(uint16_t windowFktID, uint16_t tag, uint8_t posY) override {
    const int32_t pos = storePos(tag);
    if (!autoFetch || pos < 0) return;
    cache(static_cast<uint16_t>(pos));
    onAwGet(windowFktID, 0, uint16_t{0}, tag, posY);
  }
  void onCheckTags(uint16_t, uint64_t session, uint16_t, uint16_t,
                   const std::vector<uint16_t>& tags) override {
    lastCheckSession = session;
    checkedTags = tags;
    if (!answerTags) return;
    std::map<uint16_t, uint16_t> positions;
    for (uint16_t tag : tags) {
      const int32_t pos = storePos(tag);
      if (pos < 0) {
        mCatalog->rejectSetSession(session, tag);
        return;
      }
      positions[tag] = static_cast<uint16_t>(pos);
    }
    // The window's start, so whole-window Sets can be placed.
    for (size_t i = 0; i < store.size(); ++i)
      positions.emplace(store[i].tag, static_cast<uint16_t>(i));
    mCatalog->acceptTagsForSettingData(session, positions);
  }
  void onAwSetData(uint16_t, uint64_t session) override { takeSet(session); }
  void onAwSetGetData(uint16_t, uint64_t session) override { takeSet(session); }
  void onDynArrayInsert(uint64_t session, uint16_t tag, uint8_t) override {
    const auto* ins = mCatalog->getInsertSession(session);
    if (ins == nullptr) return;
    int32_t at = tag == ZvDynArray::kTagWholeArray ? 0 : storePos(tag) + 1;
    for (const auto& record : ins->mRecords) {
      store.insert(store.begin() + at++, {record.first, record.second[1]->getValueUINT16(),
                                          record.second[2]->getValueString().c_str()});
    }
    setArraySize(static_cast<uint16_t>(store.size()));
    mCatalog->acceptDynArrayIns(session);
  }
  void onDynArrayDelete(uint64_t session, uint16_t tag, uint8_t quantity) override {
    const int32_t pos = storePos(tag);
    if (pos >= 0)
      store.erase(store.begin() + pos,
                  store.begin() + std::min<size_t>(store.size(), pos + quantity));
    setArraySize(static_cast<uint16_t>(store.size()));
    mCatalog->acceptDynArrayDel(session);
  }
  void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t, uint16_t, uint16_t tag,
                uint16_t number, uint32_t mode) override {
    moves.push_back(number);
    if (mode == ZvArrayWindow::kMoveToTag && storePos(tag) >= 0) {
      mCatalog->acceptAWMove(session, windowFktID, tag);
    } else {
      CZvByteStream info;
      info.writeU8(ZvArrayWindow::kInfoWindowTag);
      mCatalog->rejectAWMove(session, ZvMOSTTypes::ERROR_PARAMETER_WRONG, info);
    }
  }
  void onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t, uint16_t, uint8_t,
                  const CZvString& text) override {
    for (const SStored& s : store) {
      if (s.name == text.c_str()) {
        mCatalog->acceptAWSearch(session, windowFktID, s.tag);
        return;
      }
    }
    mCatalog->rejectAWSearch(session, windowFktID);
  }

  std::vector<SStored> store;
  // Records missing from the cache are fetched when asked for.
  bool autoFetch = true;
  // Tags of window Sets are answered at once.
  bool answerTags = true;
  uint64_t lastCheckSession = 0;
  std::vector<uint16_t> checkedTags;
  // The element index a Set wrote (-1: whole records), as its event told.
  int32_t setElement = -1;
  int completeReads = 0;
  std::vector<uint16_t> moves;

 private:
  void takeSet(uint64_t session) {
    for (SStored& s : store) {
      CZvParameterBase* value = mCatalog->getParamSession(session, s.tag, 1);
      CZvParameterBase* name = mCatalog->getParamSession(session, s.tag, 2);
      if (mCatalog->getParam(s.tag, 0) == nullptr) continue;  // not part of this Set
      if (value != nullptr && setElement != 2) s.value = value->getValueUINT16();
      if (name != nullptr && setElement != 1) s.name = name->getValueString().c_str();
    }
    mCatalog->cleanupSetSession(session);
  }
  Catalog* mCatalog;
};

// The window FBlock with DynArrayDel as well.
class ProviderDevice : public WindowDevice {
 public:
  using WindowDevice::WindowDevice;
  CZvFunctionBase* getDynArrayDelPtr() override { return &del; }
  CZvFunctionDynArrayDel del;
};

// Commands go in as in WindowLoop; settle() delivers every pending event
// (to the data provider and to the application's recorder) and returns
// what the FBlock sent meanwhile.
class ProviderLoop : public FBlockLoop {
 public:
  explicit ProviderLoop(uint16_t records, uint16_t poolSize = 2, bool withData = true) {
    device = new ProviderDevice(&port);
    port.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
    for (CZvFunctionBase* f :
         std::vector<CZvFunctionBase*>{&device->create, &device->destroy, &device->move,
                                       &device->search, &device->ins, &device->del, &catalog}) {
      device->addFunction(f);
    }
    device->addMotherArrayProvider(kMotherFktID, &catalog);
    catalog.addObserver(&events);
    for (uint16_t i = 0; i < poolSize; ++i)
      catalog.addWindowFktID(static_cast<uint16_t>(kFirstWindowFktID + i));
    if (withData) data.reset(new MemoryProvider(&catalog, records));
  }
  ~ProviderLoop() override {
    data.reset();
    catalog.cleanupAll();
  }

  std::vector<SReport> command(uint16_t fktID, uint8_t opType, const Bytes& payload,
                               uint16_t node = kNodeA) override {
    dispatchFrom(port, node, fktID, opType, payload);
    return settle();
  }
  std::vector<SReport> settle() {
    CZvEventLoop::current().runUntilIdle();
    return takeSent(port);
  }

  ProviderDevice* device;  // owned by the port's admin
  Catalog catalog;
  std::unique_ptr<MemoryProvider> data;
};

}  // namespace motherarraytest

#endif  // FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_PROVIDER_TEST_SUPPORT_H
