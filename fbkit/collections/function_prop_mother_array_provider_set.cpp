// Set and SetGet through a provider's windows: the request's tags go to the
// data provider first, which tells their positions (or refuses them); only
// then is the data read, into records the application takes over.
#include <algorithm>
#include <deque>
#include <utility>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scope that readSetData hands to readWindowSetData through tWindowSet, so validation errors
// of window Set data are reported under it; acceptTagsForSettingData also traces the created set
// event with it.
const CZvTraceScopeDef kTraceSet("framework_comm_most_CZvFunctionPropMotherArrayProvider",
                                 "readAWMessage");

// Validates the elements of record after its tag from stream, in order;
// the first that is missing or does not validate, or 0 when all do.
size_t invalidElement(const tZvRecord& record, CZvByteStream& stream) {
  // Element 0 is the tag, which the caller has already read from stream, so checking starts at 1.
  // Each element is checked where the previous one ended, and the stream then stands at the next
  // record's tag.
  for (size_t e = 1; e < record.size(); ++e) {
    if (record[e] == nullptr || !record[e]->validateStream(&stream)) return e;
  }
  // 0 can mean "all valid" because index 0, the tag, is never checked.
  return 0;
}

}  // namespace

bool CZvFunctionPropMotherArrayProvider::readAWSETMessage(uint16_t windowFktID,
                                                          const CZvByteStream& payload) {
  // The op type decides later, in acceptTagsForSettingData, whether the application gets
  // REASON_SET or REASON_SETGET.
  return readAWMessage(ZvMOSTTypes::OPTYPE_SET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayProvider::readAWSETGETMessage(uint16_t windowFktID,
                                                             const CZvByteStream& payload) {
  return readAWMessage(ZvMOSTTypes::OPTYPE_SETGET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayProvider::readAWMessage(uint8_t opType, uint16_t windowFktID,
                                                       const CZvByteStream& payload) {
  // Only a disabled op type gives false; every later early return gives true, so the message
  // counts as handled even when no session is made.
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) return false;
  CZvByteStream stream;
  uint16_t tag = 0;
  uint8_t posY = 0;
  // Leaves stream just after the head's tag and posY; null means the head named no usable window.
  tSessionArrayWindow* window = readAWSetHead(windowFktID, payload, stream, tag, posY);
  if (window == nullptr) return true;
  // Nobody could answer the question about the tags: no session that
  // would wait for ever.
  if (mDataProvider == nullptr) return true;
  // The tags the data provider must place. The data is only checked here; nothing is stored until
  // the provider answers.
  std::vector<uint16_t> tags;
  const auto collectRecord = [&](uint16_t recordTag) {
    tags.push_back(recordTag);
    // A scratch record is made only to validate the bytes and move the stream to the next tag; it
    // is destroyed at once.
    tZvRecord scratch = createNewRecord(recordTag);
    const bool valid = invalidElement(scratch, stream) == 0;
    ZvDynArray::destroyRecord(scratch);
    return valid;
  };
  // Whole-array Set: up to mWindowSize records, each led by its own tag. The loop stops at the
  // first invalid record, but that record's tag was pushed before the check and so still goes to
  // the data provider.
  if (tag == ZvDynArray::kTagWholeArray) {
    // A whole-array Set with an element posY names nothing, and readWindowSetData would refuse it
    // too.
    if (posY != ZvDynArray::kPosYRecord) return true;
    uint16_t recordTag = 0;
    for (uint16_t r = 0; r < window->mWindowSize && ZvDynArray::readOutTag(stream, recordTag);
         ++r) {
      if (!collectRecord(recordTag)) break;
    }
  } else if (posY == ZvDynArray::kPosYRecord) {
    // A single-record Set: the record's own tag in the data, not the head's, is the one to place.
    uint16_t recordTag = 0;
    if (ZvDynArray::readOutTag(stream, recordTag)) collectRecord(recordTag);
  } else {
    // An element Set names only the head's tag; its element bytes are checked later, in
    // readSetData.
    tags.push_back(tag);
  }
  // The counter is incremented and masked to 16 bits; for example, a counter of 0xFFFF becomes
  // 0x10000, which gives handle 0.
  uint64_t handle = calcSetSessionHandle();
  // The 16-bit handles wrap; a session that old has long been abandoned.
  eraseSetSession(handle);
  auto set = std::make_unique<tSessionSet>();
  set->mOPType = opType;
  set->mWindowFktID = windowFktID;
  set->mHandle = handle;
  // The whole payload, head included, is kept, because readSetData parses it again from the start
  // once the positions are known.
  set->mPayload = payload;
  set->mTag = tag;
  set->mPosY = posY;
  mSetSessions[handle] = std::move(set);
  // The data provider answers this with acceptTagsForSettingData or rejectSetSession under the
  // same handle. Window start and size come with it, and the tags go as big-endian 16-bit values
  // in collection order.
  CZvMotherArrayEventData data(CZvMotherArrayEventData::REASON_CHECK_TAGS);
  data.session = handle;
  data.windowFktID = windowFktID;
  data.startTag = window->mStartingTag;
  data.windowSize = window->mWindowSize;
  for (uint16_t t : tags) data.data.writeU16BE(t);
  sendEvent(data);
  return true;
}

// Fresh records for the tags the data provider placed, made as the Set
// reads them; destroyed with it unless the set data takes them over.
class CZvFunctionPropMotherArrayProvider::tSetRecords final : public tWindowSetRecords {
 public:
  // The object keeps only references, so it must not outlive set and window; readSetData keeps it
  // local.
  tSetRecords(CZvFunctionPropMotherArrayProvider& mother, const tSessionSet& set,
              const tSessionArrayWindow& window, int32_t start)
      : mMother(mother), mSet(set), mWindow(window), mStart(start) {}
  // A copy would destroy the same elements twice in the destructor.
  tSetRecords(const tSetRecords&) = delete;
  tSetRecords& operator=(const tSetRecords&) = delete;
  ~tSetRecords() {
    // readSetData clears each record it hands to mSetData, so only records from a failed or
    // unfinished read still hold elements here.
    for (auto& record : records) ZvDynArray::destroyRecord(record.second);
  }

  // Only a position the data provider gave counts, and it must fall inside the window. For
  // example, with start 10 and window size 5, position 12 gives 12, while position 15 gives -1
  // because 15 - 10 is not below 5.
  int32_t posInView(uint16_t tag) const override {
    auto it = mSet.mTagPositions.find(tag);
    const int32_t pos = it == mSet.mTagPositions.end() ? -1 : int32_t{it->second};
    // Without a known start the data provider's answer is trusted.
    const bool inView =
        pos >= 0 && (mStart < 0 || (pos >= mStart && pos - mStart < mWindow.mWindowSize));
    return inView ? pos : -1;
  }
  tZvRecord& recordAt(int32_t /*pos*/, uint16_t tag) override {
    // Each call makes a new record, even for a tag seen before; pos is ignored because the
    // position comes from the data provider's answer.
    records.emplace_back(tag, mMother.createNewRecord(tag));
    return records.back().second;
  }

  // A deque: the records stay where they are while more are made.
  std::deque<std::pair<uint16_t, tZvRecord>> records;

 private:
  CZvFunctionPropMotherArrayProvider& mMother;
  const tSessionSet& mSet;
  const tSessionArrayWindow& mWindow;
  const int32_t mStart;
};

bool CZvFunctionPropMotherArrayProvider::readSetData(tSessionSet& set,
                                                     const tSessionArrayWindow& window,
                                                     int32_t& firstPos, uint16_t& quantity) {
  // A fresh stream over the stored payload, starting at the head again.
  CZvByteStream stream(set.mPayload.getData(), set.mPayload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  // Fails only if the stored payload cannot give the head that readAWMessage already read from it;
  // no window error is sent for this.
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) return false;
  // The window's start comes from the provider's answer when that answer placed the starting tag;
  // otherwise getPosForTag is asked. It can stay -1, and then a whole-array Set is refused while
  // record and element Sets rely on the answered positions alone.
  auto known = set.mTagPositions.find(window.mStartingTag);
  int32_t startPos = known == set.mTagPositions.end() ? -1 : int32_t{known->second};
  if (startPos < 0 && mDataProvider != nullptr)
    startPos = mDataProvider->getPosForTag(window.mStartingTag);
  // The records are the application's to find: the data goes into fresh
  // ones, whatever their tag element says.
  const tWindowSet read{window,   set.mPayload, tag,  posY, mElementsPerRecord,
                        startPos, kTraceSet,    false};
  tSetRecords records(*this, set, window, startPos);
  // On failure, records' destructor destroys everything made so far and mSetData is left
  // unchanged.
  if (!readWindowSetData(read, stream, records, firstPos, quantity)) return false;
  for (auto& entry : records.records) {
    // A newer read for the same tag replaces the older one, whose elements are destroyed first,
    // even when the older read came from another set session.
    auto old = mSetData.find(entry.first);
    if (old != mSetData.end()) ZvDynArray::destroyRecord(old->second);
    mSetData[entry.first] = entry.second;
    entry.second.clear();  // the set data owns the elements now
  }
  return true;
}

bool CZvFunctionPropMotherArrayProvider::acceptTagsForSettingData(
    uint64_t session, const std::map<uint16_t, uint16_t>& tagPositions) {
  tSessionSet* set = getSetSession(session);
  if (set == nullptr) return false;
  // The window may have been closed since the question went out; the session and its data are then
  // dropped.
  tSessionArrayWindow* window = getSession(set->mWindowFktID);
  if (window == nullptr) {
    eraseSetSession(session);
    return false;
  }
  // Replaces any positions given earlier for this session.
  set->mTagPositions = tagPositions;
  int32_t firstPos = -1;
  uint16_t quantity = 0;
  // Window errors come from readWindowSetData; here the session and any data read for it are
  // dropped.
  if (!readSetData(*set, *window, firstPos, quantity)) {
    eraseSetSession(session);
    return false;
  }
  const bool isSet = set->mOPType == ZvMOSTTypes::OPTYPE_SET;
  CZvDeviceInfoData event =
      makeEvent(isSet ? CZvDeviceInfoData::REASON_SET : CZvDeviceInfoData::REASON_SETGET,
                window->mRoutingAddress);
  // For a whole-array Set this is the window's start position; otherwise it is the position of the
  // one record.
  event.posX = firstPos;
  // Zero-based element index for an element Set, for example posY 3 gives 2; -1 for a whole record
  // or whole array.
  event.posY = set->mTag != ZvDynArray::kTagWholeArray && set->mPosY != ZvDynArray::kPosYRecord
                   ? set->mPosY - 1
                   : -1;
  event.quantity = quantity;
  event.tag = set->mTag;
  // The session stays open so the application can fetch the read elements through getParamSession
  // until cleanupSetSession ends it.
  event.session = session;
  CZvTraceScope(kTraceSet).sendFormattedMessage(
      isSet ? "array window: 0x%x, data was set, tag: 0x%x,pos : %d, quantity: %hu, set event is "
              "created"
            : "array window: 0x%x, data was set, tag: 0x%x,pos : %d, quantity: %hu, setget event "
              "is created",
      set->mWindowFktID, set->mTag, static_cast<int>(firstPos),
      static_cast<unsigned short>(quantity));
  sendDeviceInfoEvents(event);
  return true;
}

bool CZvFunctionPropMotherArrayProvider::rejectSetSession(uint64_t session, uint16_t tag) {
  const tSessionSet* set = getSetSession(session);
  if (set == nullptr) return false;
  // Copied first, because cleanupSetSession destroys the session the pointer refers to.
  const uint16_t windowFktID = set->mWindowFktID;
  cleanupSetSession(session);
  // The error names the caller's tag, which need not be the session's head tag.
  sendError(windowFktID, tag, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
  return true;
}

void CZvFunctionPropMotherArrayProvider::eraseSetSession(uint64_t session) {
  auto it = mSetSessions.find(session);
  if (it == mSetSessions.end()) return;
  // mSetData is keyed by tag alone, so a tag that another session also placed loses its data here
  // too.
  for (const auto& position : it->second->mTagPositions) {
    auto data = mSetData.find(position.first);
    if (data == mSetData.end()) continue;
    ZvDynArray::destroyRecord(data->second);
    mSetData.erase(data);
  }
  mSetSessions.erase(it);
}

void CZvFunctionPropMotherArrayProvider::onWindowReleased(uint16_t windowFktID) {
  std::vector<uint64_t> ended;
  // Handles are collected first, because erasing while iterating mSetSessions would invalidate the
  // loop.
  for (const auto& entry : mSetSessions) {
    if (entry.second->mWindowFktID == windowFktID) ended.push_back(entry.first);
  }
  for (uint64_t session : ended) eraseSetSession(session);
}

void CZvFunctionPropMotherArrayProvider::cleanupSetSession(uint64_t session) {
  eraseSetSession(session);
  // Erasing comes first; every window is then asked for again.
  updateArrayWindows();
}

// Leaves mSetData in place; deleteDataFromSet destroys that separately.
void CZvFunctionPropMotherArrayProvider::deleteSetSessions() { mSetSessions.clear(); }

void CZvFunctionPropMotherArrayProvider::deleteDataFromSet() {
  for (auto& data : mSetData) ZvDynArray::destroyRecord(data.second);
  mSetData.clear();
}

CZvParameterBase* CZvFunctionPropMotherArrayProvider::getParamSession(uint64_t session,
                                                                      uint16_t tag,
                                                                      uint8_t posY) const {
  const tSessionSet* set = getSetSession(session);
  // Only a tag that this session placed is answered; posY 0 gives the tag element.
  if (set == nullptr || set->mTagPositions.count(tag) == 0) return nullptr;
  return getParam(tag, posY);
}

CZvParameterBase* CZvFunctionPropMotherArrayProvider::getParam(uint16_t tag, uint32_t index) const {
  auto it = mSetData.find(tag);
  // Out-of-range indexes give null instead of reading past the record.
  if (it == mSetData.end() || index >= it->second.size()) return nullptr;
  return it->second[index];
}

CZvFunctionPropMotherArrayProvider::tSessionSet* CZvFunctionPropMotherArrayProvider::findSetSession(
    uint16_t windowFktID) const {
  // Several sessions may share a window; this returns the one with the lowest handle.
  for (const auto& entry : mSetSessions) {
    if (entry.second->mWindowFktID == windowFktID) return entry.second.get();
  }
  return nullptr;
}

CZvFunctionPropMotherArrayProvider::tSessionSet* CZvFunctionPropMotherArrayProvider::getSetSession(
    uint64_t session) const {
  auto it = mSetSessions.find(session);
  return it == mSetSessions.end() ? nullptr : it->second.get();
}

uint16_t CZvFunctionPropMotherArrayProvider::getTagForPos(uint16_t pos) const {
  // Positions of different sessions can coincide; the first match in handle order, then in tag
  // order, wins.
  for (const auto& entry : mSetSessions) {
    for (const auto& position : entry.second->mTagPositions) {
      if (position.second == pos) return position.first;
    }
  }
  return kNoTag;
}
