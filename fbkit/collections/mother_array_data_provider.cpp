/*
 * Serves a mother array's window requests from a cache of records keyed by array position, and
 * asks the application to fetch whatever the cache lacks. processEvent maps each event reason to
 * the wide form of a virtual on... handler, and the default handler forms pass calls on to each
 * other by casting their sizes. A window Status is built by fillHeader and writeToStream from
 * mCache, then sent by sendArrayWindowUpdateVersions, which raises mVersion, stamps the sent
 * positions in mCacheVersion and evicts records left unsent for mCacheAge versions. mCache,
 * mTagIndex and mCacheVersion are kept in step: removals here go through eraseCached or
 * clearBuffer, and additions go through addRecord.
 */
#include "fbkit/collections/mother_array_data_provider.h"

#include <algorithm>
#include <iterator>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_assert.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scope used by processEvent to report a search text that could not be read.
const CZvTraceScopeDef kTraceData("framework_comm_most_CZvMotherArrayDataProvider", "processEvent");

// Cached positions are array positions, which are 16 bits.
constexpr uint32_t kPositionLimit = 0xFFFF;

}  // namespace

CZvMotherArrayDataProvider::CZvMotherArrayDataProvider(CZvFunctionPropMotherArrayProvider* mother)
    : mMother(mother) {
  // With a null mother nothing is registered, and sendArrayWindowUpdateVersions later sends
  // nothing but still ages the cache.
  if (mMother != nullptr) mMother->registerDataProvider(this);
}

CZvMotherArrayDataProvider::~CZvMotherArrayDataProvider() {
  // Unregistering comes first; clearBuffer then destroys every cached record, because the cache
  // owns their elements.
  if (mMother != nullptr) mMother->unregisterDataProvider(this);
  clearBuffer();
}

void CZvMotherArrayDataProvider::checkThread() const {
#ifndef NDEBUG
  // Debug builds only: mOwner holds the id of the constructing thread.
  if (std::this_thread::get_id() != mOwner) {
    doFatalError(__LINE__, "CZvMotherArrayDataProvider", "used outside its thread");
  }
#endif
}

// ---- events -----------------------------------------------------------------------------

void CZvMotherArrayDataProvider::processEvent(const CZvMotherArrayEvent& event) {
  checkThread();
  const CZvMotherArrayEventData& data = event.getData();
  switch (data.reason) {
    case CZvMotherArrayEventData::REASON_AW_SET:
      // The whole cache is dropped before the application handles the Set, so no later Status is
      // built from records the Set may have changed.
      clearBuffer();
      onAwSetData(data.windowFktID, data.session);
      return;
    case CZvMotherArrayEventData::REASON_AW_SETGET:
      clearBuffer();
      onAwSetGetData(data.windowFktID, data.session);
      return;
    case CZvMotherArrayEventData::REASON_DYNARRAY_INS:
    case CZvMotherArrayEventData::REASON_DYNARRAY_DEL: {
      // Every position from the change on may now hold another record.
      const int32_t pos = getPosForTag(data.startTag);
      if (pos < 0) {
        clearBuffer();
      } else {
        clearBuffer(static_cast<uint16_t>(pos));
      }
      // The handlers take an 8-bit quantity, so only the low byte of number reaches them; for
      // example, 300 arrives as 44.
      const auto quantity = static_cast<uint8_t>(data.number);
      if (data.reason == CZvMotherArrayEventData::REASON_DYNARRAY_INS) {
        onDynArrayInsert(data.session, data.startTag, quantity);
      } else {
        onDynArrayDelete(data.session, data.startTag, quantity);
      }
      return;
    }
    case CZvMotherArrayEventData::REASON_AW_MOVE:
      onAwMove(data.windowFktID, data.session, data.startTag, data.windowSize, data.tag,
               data.number, data.mode);
      return;
    case CZvMotherArrayEventData::REASON_AW_SEARCH: {
      // data holds a streamed string; on a failed read the error is traced and the search still
      // goes ahead with text as readFromStream left it.
      CZvByteStream stream(data.data.getData(), data.data.getSize());
      CZvString text;
      if (!text.readFromStream(stream)) {
        CZvTraceScope(kTraceData).sendError("search text could not be read");
      }
      onAwSearch(data.windowFktID, data.session, data.startTag, data.windowSize, data.posY, text);
      return;
    }
    case CZvMotherArrayEventData::REASON_CHECK_TAGS: {
      CZvByteStream stream(data.data.getData(), data.data.getSize());
      std::vector<uint16_t> tags;
      uint16_t tag = 0;
      // Reads big-endian 16-bit tags while a whole tag remains; a trailing remainder shorter than
      // kTagSize is left unread.
      while (stream.getRemaining() >= ZvDynArray::kTagSize && stream.readU16BE(tag))
        tags.push_back(tag);
      onCheckTags(data.windowFktID, data.session, data.startTag, data.windowSize, tags);
      return;
    }
    case CZvMotherArrayEventData::REASON_AW_GET:
    default:
      // Unknown reasons are answered as a Get; data.windowSize is 16-bit, so the wide overload is
      // chosen.
      onAwGet(data.windowFktID, data.startTag, data.windowSize, data.tag, data.posY);
      return;
  }
}

// ---- default answers: each wider form falls back to the narrower one --------------------------

void CZvMotherArrayDataProvider::onAwGet(uint16_t windowFktID, uint16_t startTag,
                                         uint8_t windowSize, uint16_t tag, uint8_t posY) {
  // The narrow form widens the window size and defers to the wide form, so a default Get always
  // ends there.
  onAwGet(windowFktID, startTag, uint16_t{windowSize}, tag, posY);
}

void CZvMotherArrayDataProvider::onAwGet(uint16_t windowFktID, uint16_t startTag,
                                         uint16_t windowSize, uint16_t tag, uint8_t posY) {
  // A request for the whole array yields a window Status only for the record posY; any other posY
  // is left unanswered.
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY == ZvDynArray::kPosYRecord)
      prepareArrayWindowStatus(windowFktID, startTag, windowSize);
    return;
  }
  // An uncached tag is passed to readRecord, so the application can fetch it, add it with
  // addRecord and answer again.
  const int32_t pos = getPosForTag(tag);
  if (pos < 0) {
    readRecord(windowFktID, tag, posY);
    return;
  }
  CZvByteStream stream;
  fillHeader(tag, posY, static_cast<uint16_t>(pos), stream);
  // If the requested element is missing, nothing is sent and mVersion stays unchanged.
  if (!writeToStream(static_cast<uint16_t>(pos), posY, stream)) return;
  sendArrayWindowUpdateVersions(windowFktID, stream, ZvMOSTTypes::OPTYPE_STATUS,
                                static_cast<uint32_t>(pos), 1);
}

// The narrow move does nothing by default; both wider forms narrow their arguments and end here,
// so an override of any one form receives the moves passed to it.
void CZvMotherArrayDataProvider::onAwMove(uint16_t, uint64_t, uint16_t, uint8_t, uint16_t, uint8_t,
                                          uint32_t) {}

void CZvMotherArrayDataProvider::onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                                          uint16_t windowSize, uint16_t tag, uint8_t number,
                                          uint32_t mode) {
  // windowSize is cut to 8 bits; for example, 260 becomes 4.
  onAwMove(windowFktID, session, startTag, static_cast<uint8_t>(windowSize), tag, number, mode);
}

void CZvMotherArrayDataProvider::onAwMove(uint16_t windowFktID, uint64_t session, uint16_t startTag,
                                          uint16_t windowSize, uint16_t tag, uint16_t number,
                                          uint32_t mode) {
  // Narrowing number resolves to the form with a 16-bit window and an 8-bit number, which then
  // narrows the window in turn.
  onAwMove(windowFktID, session, startTag, windowSize, tag, static_cast<uint8_t>(number), mode);
}

void CZvMotherArrayDataProvider::onAwSearch(uint16_t, uint64_t, uint16_t, uint8_t, uint8_t,
                                            const CZvString&) {}

void CZvMotherArrayDataProvider::onAwSearch(uint16_t windowFktID, uint64_t session,
                                            uint16_t startTag, uint16_t windowSize, uint8_t posY,
                                            const CZvString& text) {
  // Like onAwMove: the wide search narrows windowSize and reaches the empty narrow default.
  onAwSearch(windowFktID, session, startTag, static_cast<uint8_t>(windowSize), posY, text);
}

void CZvMotherArrayDataProvider::onCheckTags(uint16_t, uint64_t, uint16_t, uint8_t,
                                             const std::vector<uint16_t>&) {}

void CZvMotherArrayDataProvider::onCheckTags(uint16_t windowFktID, uint64_t session,
                                             uint16_t startTag, uint16_t windowSize,
                                             const std::vector<uint16_t>& tags) {
  // The wide tag check narrows windowSize the same way and reaches the empty narrow default.
  onCheckTags(windowFktID, session, startTag, static_cast<uint8_t>(windowSize), tags);
}

void CZvMotherArrayDataProvider::readCompleteAW(uint16_t, uint16_t, uint8_t) {}

void CZvMotherArrayDataProvider::readCompleteAW(uint16_t windowFktID, uint16_t startTag,
                                                uint16_t windowSize) {
  // The wide read narrows windowSize to reach the narrow form, which does nothing by default.
  readCompleteAW(windowFktID, startTag, static_cast<uint8_t>(windowSize));
}

// ---- the window Status ----------------------------------------------------------------------

void CZvMotherArrayDataProvider::prepareArrayWindowStatus(uint16_t windowFktID, uint16_t startTag,
                                                          uint16_t windowSize) {
  // The start tag is resolved only through the cache; an uncached start makes the window
  // incomplete.
  const int32_t start = getPosForTag(startTag);
  // The window ends at the last record: a window longer than the rest of
  // the array shows what there is.
  uint32_t size = windowSize;
  // Clamp example: with mArraySize 20, start 15 and windowSize 10, size becomes 5; a start at or
  // past mArraySize gives size 0.
  if (start >= 0 && static_cast<uint32_t>(start) + size > mArraySize) {
    size =
        mArraySize > static_cast<uint32_t>(start) ? mArraySize - static_cast<uint32_t>(start) : 0;
  }
  // A size of 0 counts as complete, so a Status with only the header goes out.
  if (start < 0 || !isArrayWindowComplete(static_cast<uint32_t>(start), size)) {
    // The application receives the requested windowSize, not the clamped one.
    readCompleteAW(windowFktID, startTag, windowSize);
    return;
  }
  CZvByteStream stream;
  fillHeader(ZvDynArray::kTagWholeArray, ZvDynArray::kPosYRecord, static_cast<uint16_t>(start),
             stream);
  for (uint32_t pos = static_cast<uint32_t>(start); pos < static_cast<uint32_t>(start) + size;
       ++pos) {
    // Return values are ignored, since isArrayWindowComplete has already shown that every position
    // is cached.
    writeToStream(static_cast<uint16_t>(pos), ZvDynArray::kPosYRecord, stream);
  }
  sendArrayWindowUpdateVersions(windowFktID, stream, ZvMOSTTypes::OPTYPE_STATUS,
                                static_cast<uint32_t>(start), size);
}

// Header: tag and array size and start as big-endian 16-bit values, with the posY byte between tag
// and size; 7 bytes in all.
void CZvMotherArrayDataProvider::fillHeader(uint16_t tag, uint8_t posY, uint16_t start,
                                            CZvByteStream& stream) const {
  stream.writeU16BE(tag);
  stream.writeU8(posY);
  stream.writeU16BE(mArraySize);
  stream.writeU16BE(start);
}

bool CZvMotherArrayDataProvider::writeToStream(uint16_t pos, uint8_t posY,
                                               CZvByteStream& stream) const {
  auto it = mCache.find(pos);
  if (it == mCache.end()) return false;
  const tZvRecord& record = it->second;
  // For the record posY every non-null element is written in order; any other posY names one
  // element counted from 1, so posY 1 writes record[0].
  if (posY == ZvDynArray::kPosYRecord) {
    for (CZvParameterBase* element : record) {
      if (element != nullptr) element->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS);
    }
    return true;
  }
  if (posY > record.size() || record[posY - 1u] == nullptr) return false;
  return record[posY - 1u]->writeToStream(&stream, ZvMOSTTypes::OPTYPE_STATUS);
}

void CZvMotherArrayDataProvider::sendArrayWindowUpdateVersions(uint16_t windowFktID,
                                                               const CZvByteStream& stream,
                                                               uint8_t opType, uint32_t start,
                                                               uint32_t size) {
  // The message goes out first; the versioning below runs even without a mother.
  if (mMother != nullptr) mMother->sendMessage4ArrayWindow(windowFktID, stream, opType);
  ++mVersion;
  // Cached positions in [start, start+size), clamped to 16-bit positions, get the new version;
  // with start 3 and size 4, positions 3 to 6 are stamped.
  const uint32_t end = std::min(start + size, kPositionLimit + 1);
  for (auto it = mCache.lower_bound(static_cast<uint16_t>(std::min(start, kPositionLimit)));
       it != mCache.end() && it->first < end; ++it) {
    mCacheVersion[it->first] = mVersion;
  }
  evictOld();
}

void CZvMotherArrayDataProvider::evictOld() {
  // A record that none of the last mCacheAge Status messages carried goes.
  if (mVersion < mCacheAge) return;
  // With mVersion 25 and mCacheAge 10, records stamped 15 or earlier go, and those stamped 16 to
  // 25 stay.
  const uint32_t newestStale = mVersion - mCacheAge;
  for (auto it = mCache.begin(); it != mCache.end();) {
    auto stamp = mCacheVersion.find(it->first);
    // A position with no stamp counts as version 0 and is therefore always evicted once eviction
    // runs.
    const uint32_t version = stamp == mCacheVersion.end() ? 0 : stamp->second;
    if (version <= newestStale) {
      // The successor is taken before erasing, because erasing invalidates it.
      auto next = std::next(it);
      eraseCached(it, true);
      it = next;
    } else {
      ++it;
    }
  }
}

// ---- the cache ---------------------------------------------------------------------------

void CZvMotherArrayDataProvider::eraseCached(std::map<uint16_t, tZvRecord>::iterator it,
                                             bool destroy) {
  // The tag is read from element 0, or from null for an empty record.
  auto index =
      mTagIndex.find(ZvDynArray::tagOfElement(it->second.empty() ? nullptr : it->second[0]));
  // The index entry is removed only if it still points to this position, since the same tag may
  // now be indexed at another one.
  if (index != mTagIndex.end() && index->second == it->first) mTagIndex.erase(index);
  mCacheVersion.erase(it->first);
  // With destroy false, the elements outlive the entry and the caller takes them.
  if (destroy) ZvDynArray::destroyRecord(it->second);
  mCache.erase(it);
}

bool CZvMotherArrayDataProvider::addRecord(uint16_t pos, const tZvRecord& record) {
  // The tag comes from element 0, so a record without one cannot be indexed.
  if (record.empty() || record[0] == nullptr) return false;
  auto old = mCache.find(pos);
  if (old != mCache.end()) {
    // The same record again: nothing to destroy.
    if (old->second == record) return true;
    eraseCached(old, true);
  }
  const uint16_t tag = ZvDynArray::tagOfElement(record[0]);
  // A tag lives at one position: a stale copy elsewhere goes.
  auto previous = mTagIndex.find(tag);
  if (previous != mTagIndex.end()) {
    // If the tag was cached at another position, that copy is destroyed; if it was at pos,
    // eraseCached above has already removed it.
    auto stale = mCache.find(previous->second);
    if (stale != mCache.end()) eraseCached(stale, true);
  }
  mCache[pos] = record;
  mTagIndex[tag] = pos;
  // A new record counts as sent now, so it survives until mCacheAge more
  // Status messages went out without it.
  mCacheVersion[pos] = mVersion;
  return true;
}

bool CZvMotherArrayDataProvider::getRecord(uint16_t pos, tZvRecord& record) const {
  auto it = mCache.find(pos);
  if (it == mCache.end()) return false;
  // Copies the element pointers only; the cache still owns the elements.
  record = it->second;
  return true;
}

bool CZvMotherArrayDataProvider::removeRecord(uint16_t pos) {
  auto it = mCache.find(pos);
  if (it == mCache.end()) return false;
  // The elements are not destroyed; ownership passes to the caller.
  eraseCached(it, false);
  return true;
}

bool CZvMotherArrayDataProvider::removeAndDeleteRecord(uint16_t pos) {
  auto it = mCache.find(pos);
  if (it == mCache.end()) return false;
  eraseCached(it, true);
  return true;
}

CZvParameterBase* CZvMotherArrayDataProvider::getParam(uint16_t pos, uint32_t index) const {
  auto it = mCache.find(pos);
  // index counts from 0 here, unlike posY in writeToStream.
  if (it == mCache.end() || index >= it->second.size()) return nullptr;
  return it->second[index];
}

// The second argument is ignored; only mTagIndex is consulted.
int32_t CZvMotherArrayDataProvider::getPosForTag(uint16_t tag, bool) const {
  auto it = mTagIndex.find(tag);
  return it == mTagIndex.end() ? -1 : int32_t{it->second};
}

bool CZvMotherArrayDataProvider::isArrayWindowComplete(uint32_t start, uint32_t size) const {
  if (size == 0) return true;
  // A window reaching past the 16-bit position range can never be fully cached.
  if (start + size - 1 > kPositionLimit) return false;
  // The cache is ordered by position: the window is complete when its
  // first and last positions are cached and nothing lies missing between.
  auto first = mCache.find(static_cast<uint16_t>(start));
  if (first == mCache.end()) return false;
  auto last = mCache.find(static_cast<uint16_t>(start + size - 1));
  if (last == mCache.end()) return false;
  // Map keys are unique and sorted, so a distance of size-1 means every position between is
  // present; for start 4 and size 3, with 4 and 6 cached, distance 2 proves that 5 is cached.
  return static_cast<uint32_t>(std::distance(first, last)) == size - 1;
}

void CZvMotherArrayDataProvider::clearBuffer() {
  // Elements are destroyed before all three maps are emptied together.
  for (auto& entry : mCache) ZvDynArray::destroyRecord(entry.second);
  mCache.clear();
  mTagIndex.clear();
  mCacheVersion.clear();
}

void CZvMotherArrayDataProvider::clearBuffer(uint16_t pos) {
  // lower_bound finds the first cached position at or after pos; pos 5 erases 5, 6 and beyond and
  // keeps 0 to 4.
  for (auto it = mCache.lower_bound(pos); it != mCache.end();) {
    auto next = std::next(it);
    eraseCached(it, true);
    it = next;
  }
}
