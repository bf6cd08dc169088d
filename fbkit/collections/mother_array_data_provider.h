// CZvMotherArrayDataProvider: the application's source of a mother array
// provider's records. It registers itself with its mother array when it is
// constructed; from then on the mother's questions arrive as
// CZvMotherArrayEvents and are dispatched to the widest form of the
// matching on... operation (the narrower forms, with 8-bit window sizes and
// numbers, are reached by default from the wider ones). It keeps a cache
// of records by array position; a window Status is built from the cache
// when it holds the whole window, otherwise the application is asked to
// fetch the data (readCompleteAW, readRecord), adds it with addRecord and
// asks again. A cached record that none of the last mCacheAge window
// Status messages carried is evicted.
//
// A data provider belongs to the thread that constructed it; events reach
// it there. Its mother array must live on the same thread.
#ifndef FBKIT_COLLECTIONS_MOTHER_ARRAY_DATA_PROVIDER_H
#define FBKIT_COLLECTIONS_MOTHER_ARRAY_DATA_PROVIDER_H

#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/mother_array_event.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_string.h"

class CZvFunctionPropMotherArrayProvider;
class CZvParameterBase;

class ZV_FBKIT_API CZvMotherArrayDataProvider : public IZvMotherArrayEventConsumer {
 public:
  // How many window Status messages a cached record outlives unsent.
  static constexpr uint32_t kDefaultCacheAge = 10;

  explicit CZvMotherArrayDataProvider(CZvFunctionPropMotherArrayProvider* mother);
  // Leaves the mother and destroys the cached records.
  ~CZvMotherArrayDataProvider() override;
  CZvMotherArrayDataProvider(const CZvMotherArrayDataProvider&) = delete;
  CZvMotherArrayDataProvider& operator=(const CZvMotherArrayDataProvider&) = delete;

  void processEvent(const CZvMotherArrayEvent& event) override;

  // ---- what the application overrides -----------------------------------------------------
  virtual void onAwGet(uint16_t windowFktID, uint16_t startTag, uint8_t windowSize, uint16_t tag,
                       uint8_t posY);
  // By default: the Status from the cache, or a request to fetch it.
  virtual void onAwGet(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize, uint16_t tag,
                       uint8_t posY);
  virtual void onAwSetData(uint16_t windowFktID, uint64_t session) = 0;
  virtual void onAwSetGetData(uint16_t windowFktID, uint64_t session) = 0;
  virtual void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                        uint8_t windowSize, uint16_t tag, uint8_t number, uint32_t mode);
  virtual void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                        uint16_t windowSize, uint16_t tag, uint8_t number, uint32_t mode);
  virtual void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                        uint16_t windowSize, uint16_t tag, uint16_t number, uint32_t mode);
  virtual void onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                          uint8_t windowSize, uint8_t posY, const CZvString& text);
  virtual void onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                          uint16_t windowSize, uint8_t posY, const CZvString& text);
  virtual void onDynArrayDelete(uint64_t session, uint16_t tag, uint8_t quantity) = 0;
  virtual void onDynArrayInsert(uint64_t session, uint16_t tag, uint8_t quantity) = 0;
  virtual void onCheckTags(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                           uint8_t windowSize, const std::vector<uint16_t>& tags);
  virtual void onCheckTags(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                           uint16_t windowSize, const std::vector<uint16_t>& tags);
  virtual void readCompleteAW(uint16_t windowFktID, uint16_t startTag, uint8_t windowSize);
  virtual void readCompleteAW(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize);
  virtual void readRecord(uint16_t windowFktID, uint16_t tag, uint8_t posY) = 0;

  // ---- the cache ---------------------------------------------------------------------------
  // The cache takes the record (element 0 holds its tag); a record already
  // at pos is destroyed. False for an empty record.
  bool addRecord(uint16_t pos, const tZvRecord& record);
  // The cached record at pos (still owned by the cache).
  bool getRecord(uint16_t pos, tZvRecord& record) const;
  // Forgets the record at pos without destroying it; the caller takes it.
  bool removeRecord(uint16_t pos);
  bool removeAndDeleteRecord(uint16_t pos);
  static void deleteRecord(tZvRecord& record) { ZvDynArray::destroyRecord(record); }
  CZvParameterBase* getParam(uint16_t pos, uint32_t index) const;
  // The cached position of tag; with cached false also -1 when unknown
  // (the provider knows no other positions than its cache's).
  int32_t getPosForTag(uint16_t tag, bool cached = true) const;
  // Whether every position in [start, start+size) is cached.
  bool isArrayWindowComplete(uint32_t start, uint32_t size) const;
  size_t sizeCache() const { return mCache.size(); }
  bool writeToStream(uint16_t pos, uint8_t posY, CZvByteStream& stream) const;
  void fillHeader(uint16_t tag, uint8_t posY, uint16_t start, CZvByteStream& stream) const;
  // The complete window from the cache, or readCompleteAW.
  void prepareArrayWindowStatus(uint16_t windowFktID, uint16_t startTag, uint16_t windowSize);
  // Sends stream as the window's Status and ages the cache.
  void sendArrayWindowUpdateVersions(uint16_t windowFktID, const CZvByteStream& stream,
                                     uint8_t opType, uint32_t start, uint32_t size);
  void clearBuffer();
  // Every cached record at pos or beyond.
  void clearBuffer(uint16_t pos);
  void invalidateData() { clearBuffer(); }

  void setArraySize(uint16_t size) { mArraySize = size; }
  uint16_t getArraySize() const { return mArraySize; }
  void setCacheAge(uint32_t age) { mCacheAge = age; }
  uint32_t getVersion() const { return mVersion; }
  CZvFunctionPropMotherArrayProvider* getMother() const { return mMother; }
  // The mother is being destroyed: nothing is sent to it any more.
  void detachMother() { mMother = nullptr; }

 protected:
  uint16_t mArraySize = 0;

 private:
  void checkThread() const;
  void eraseCached(std::map<uint16_t, tZvRecord>::iterator it, bool destroy);
  // Records stamped below mVersion - mCacheAge.
  void evictOld();

  CZvFunctionPropMotherArrayProvider* mMother;
  std::map<uint16_t, tZvRecord> mCache;
  // Tag -> position of the cached records, so a window's start is found
  // without walking the cache.
  std::map<uint16_t, uint16_t> mTagIndex;
  // Position -> the version in which it was last sent (or added).
  std::map<uint16_t, uint32_t> mCacheVersion;
  uint32_t mVersion = 0;
  uint32_t mCacheAge = kDefaultCacheAge;
  // Present in every build so the layout does not depend on NDEBUG; only
  // debug builds of the library check it.
  std::thread::id mOwner = std::this_thread::get_id();
};

#endif  // FBKIT_COLLECTIONS_MOTHER_ARRAY_DATA_PROVIDER_H
