// Set and SetGet through a provider's windows: the request's tags go to the
// data provider first, which tells their positions (or refuses them); only
// then is the data read, into records the application takes over.
#include <algorithm>
#include <utility>

#include "fbkit/client/most_types.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/params/parameter_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

const CZvTraceScopeDef kTraceSet("framework_comm_most_CZvFunctionPropMotherArrayProvider",
                                 "readAWMessage");

// The scratch records of one request, destroyed with it unless taken over.
struct tParsedRecords {
  std::vector<std::pair<uint16_t, tZvRecord>> records;
  ~tParsedRecords() {
    for (auto& record : records) ZvDynArray::destroyRecord(record.second);
  }
};

// Validates the elements of record after its tag from stream, in order;
// the first that is missing or does not validate (from: where its bytes
// start), or 0 when all do.
size_t invalidElement(const tZvRecord& record, CZvByteStream& stream, uint32_t& from) {
  for (size_t e = 1; e < record.size(); ++e) {
    from = stream.getReadPosition();
    if (record[e] == nullptr || !record[e]->validateStream(&stream)) return e;
  }
  return 0;
}

size_t invalidElement(const tZvRecord& record, CZvByteStream& stream) {
  uint32_t from = 0;
  return invalidElement(record, stream, from);
}

}  // namespace

bool CZvFunctionPropMotherArrayProvider::readAWSETMessage(uint16_t windowFktID,
                                                          const CZvByteStream& payload) {
  return readAWMessage(ZvMOSTTypes::OPTYPE_SET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayProvider::readAWSETGETMessage(uint16_t windowFktID,
                                                             const CZvByteStream& payload) {
  return readAWMessage(ZvMOSTTypes::OPTYPE_SETGET, windowFktID, payload);
}

bool CZvFunctionPropMotherArrayProvider::readAWMessage(uint8_t opType, uint16_t windowFktID,
                                                       const CZvByteStream& payload) {
  if (!isAvailableOPType(ZvMOSTTypes::opTypeBit(opType))) return false;
  CZvByteStream stream;
  uint16_t tag = 0;
  uint8_t posY = 0;
  tSessionArrayWindow* window = readAWSetHead(windowFktID, payload, stream, tag, posY);
  if (window == nullptr) return true;
  // Nobody could answer the question about the tags: no session that
  // would wait for ever.
  if (mDataProvider == nullptr) return true;
  std::vector<uint16_t> tags;
  const auto collectRecord = [&](uint16_t recordTag) {
    tags.push_back(recordTag);
    tZvRecord scratch = createNewRecord(recordTag);
    const bool valid = invalidElement(scratch, stream) == 0;
    ZvDynArray::destroyRecord(scratch);
    return valid;
  };
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY != ZvDynArray::kPosYRecord) return true;
    uint16_t recordTag = 0;
    for (uint16_t r = 0; r < window->mWindowSize && ZvDynArray::readOutTag(stream, recordTag);
         ++r) {
      if (!collectRecord(recordTag)) break;
    }
  } else if (posY == ZvDynArray::kPosYRecord) {
    uint16_t recordTag = 0;
    if (ZvDynArray::readOutTag(stream, recordTag)) collectRecord(recordTag);
  } else {
    tags.push_back(tag);
  }
  uint64_t handle = calcSetSessionHandle();
  // The 16-bit handles wrap; a session that old has long been abandoned.
  eraseSetSession(handle);
  auto set = std::make_unique<tSessionSet>();
  set->mOPType = opType;
  set->mWindowFktID = windowFktID;
  set->mHandle = handle;
  set->mPayload = payload;
  set->mTag = tag;
  set->mPosY = posY;
  mSetSessions[handle] = std::move(set);
  CZvMotherArrayEventData data(CZvMotherArrayEventData::REASON_CHECK_TAGS);
  data.session = handle;
  data.windowFktID = windowFktID;
  data.startTag = window->mStartingTag;
  data.windowSize = window->mWindowSize;
  for (uint16_t t : tags) data.data.writeU16BE(t);
  sendEvent(data);
  return true;
}

bool CZvFunctionPropMotherArrayProvider::readSetData(tSessionSet& set,
                                                     const tSessionArrayWindow& window,
                                                     int32_t& firstPos, uint16_t& quantity) {
  CZvByteStream stream(set.mPayload.getData(), set.mPayload.getSize());
  uint16_t tag = 0;
  uint8_t posY = 0;
  if (!stream.readU16BE(tag) || !stream.readU8(posY)) return false;
  const uint32_t dataStart = stream.getReadPosition();
  const auto positionOf = [&](uint16_t t) -> int32_t {
    auto it = set.mTagPositions.find(t);
    return it == set.mTagPositions.end() ? -1 : int32_t{it->second};
  };
  int32_t startPos = positionOf(window.mStartingTag);
  if (startPos < 0 && mDataProvider != nullptr)
    startPos = mDataProvider->getPosForTag(window.mStartingTag);
  // A position the window shows; without a known start the data provider's
  // answer is trusted.
  const auto inView = [&](int32_t pos) {
    return pos >= 0 && (startPos < 0 || (pos >= startPos && pos - startPos < window.mWindowSize));
  };
  const auto refuse = [&](uint8_t selector, uint16_t badTag) {
    windowTagError(window, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE, selector, badTag);
    return false;
  };
  // Element e of record (nullptr when missing) failed at from; position is
  // its place in the payload.
  const auto validationFailed = [&](const tZvRecord& record, size_t e, uint32_t position,
                                    uint32_t from) {
    CZvTraceScope(kTraceSet).sendFormattedError("array window: 0x%x, error validating param: %d",
                                                window.mFktID, static_cast<int>(e));
    windowDataError(window, e < record.size() ? record[e] : nullptr, position, set.mPayload, from,
                    stream.getReadPosition());
    return false;
  };
  uint32_t from = 0;
  tParsedRecords parsed;
  // Elements [first, last] of each record are read from the payload.
  size_t firstElement = 1;
  size_t lastElement = mElementsPerRecord > 0 ? mElementsPerRecord - 1u : 0u;
  const bool recordData = tag == ZvDynArray::kTagWholeArray || posY == ZvDynArray::kPosYRecord;
  if (tag == ZvDynArray::kTagWholeArray) {
    if (posY != ZvDynArray::kPosYRecord) return false;
    uint16_t recordTag = 0;
    uint16_t r = 0;
    for (; r < window.mWindowSize && ZvDynArray::readOutTag(stream, recordTag); ++r) {
      const int32_t pos = positionOf(recordTag);
      if (pos < 0 || startPos < 0 || pos != startPos + r) {
        return refuse(ZvDynArray::positionByte(ZvDynArray::kPositionFirstData +
                                               uint32_t{r} * mElementsPerRecord),
                      recordTag);
      }
      parsed.records.emplace_back(recordTag, createNewRecord(recordTag));
      const tZvRecord& record = parsed.records.back().second;
      if (const size_t e = invalidElement(record, stream, from)) {
        return validationFailed(
            record, e, ZvDynArray::kPositionFirstData + uint32_t{r} * mElementsPerRecord + e, from);
      }
    }
    firstPos = startPos;
    quantity = r;
  } else if (posY == ZvDynArray::kPosYRecord) {
    uint16_t recordTag = 0;
    const int32_t pos = ZvDynArray::readOutTag(stream, recordTag) ? positionOf(recordTag) : -1;
    if (!inView(pos)) return refuse(ZvArrayWindow::kInfoRecordTag, recordTag);
    parsed.records.emplace_back(recordTag, createNewRecord(recordTag));
    const tZvRecord& record = parsed.records.back().second;
    if (const size_t e = invalidElement(record, stream, from)) {
      return validationFailed(record, e, ZvDynArray::kPositionFirstData + e, from);
    }
    firstPos = pos;
    quantity = 1;
  } else {
    if (posY > mElementsPerRecord) {
      windowPosYError(window);
      return false;
    }
    const int32_t pos = positionOf(tag);
    if (!inView(pos)) return refuse(ZvArrayWindow::kInfoWindowTag, tag);
    parsed.records.emplace_back(tag, createNewRecord(tag));
    const tZvRecord& record = parsed.records.back().second;
    firstElement = lastElement = posY - 1u;
    from = stream.getReadPosition();
    if (firstElement >= record.size() || record[firstElement] == nullptr ||
        !record[firstElement]->validateStream(&stream)) {
      return validationFailed(record, firstElement, ZvDynArray::kPositionFirstData, from);
    }
    firstPos = pos;
    quantity = 1;
  }
  if (stream.getRemaining() != 0) {
    windowError(window, ZvMOSTTypes::ERROR_INVALID_LENGTH, CZvByteStream());
    return false;
  }
  stream.setReadPosition(dataStart);
  for (auto& entry : parsed.records) {
    uint16_t skippedTag = 0;
    if (recordData) ZvDynArray::readOutTag(stream, skippedTag);
    tZvRecord& record = entry.second;
    for (size_t e = firstElement; e <= lastElement && e < record.size(); ++e) {
      record[e]->readFromStream(&stream, false, CZvParameterBase::OPTYPE_NONE);
    }
    auto old = mSetData.find(entry.first);
    if (old != mSetData.end()) ZvDynArray::destroyRecord(old->second);
    mSetData[entry.first] = record;
    record.clear();  // the set data owns the elements now
  }
  return true;
}

bool CZvFunctionPropMotherArrayProvider::acceptTagsForSettingData(
    uint64_t session, const std::map<uint16_t, uint16_t>& tagPositions) {
  tSessionSet* set = getSetSession(session);
  if (set == nullptr) return false;
  tSessionArrayWindow* window = getSession(set->mWindowFktID);
  if (window == nullptr) {
    eraseSetSession(session);
    return false;
  }
  set->mTagPositions = tagPositions;
  int32_t firstPos = -1;
  uint16_t quantity = 0;
  if (!readSetData(*set, *window, firstPos, quantity)) {
    eraseSetSession(session);
    return false;
  }
  const bool isSet = set->mOPType == ZvMOSTTypes::OPTYPE_SET;
  CZvDeviceInfoData event =
      makeEvent(isSet ? CZvDeviceInfoData::REASON_SET : CZvDeviceInfoData::REASON_SETGET,
                window->mRoutingAddress);
  event.posX = firstPos;
  event.posY = set->mTag != ZvDynArray::kTagWholeArray && set->mPosY != ZvDynArray::kPosYRecord
                   ? set->mPosY - 1
                   : -1;
  event.quantity = quantity;
  event.tag = set->mTag;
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
  const uint16_t windowFktID = set->mWindowFktID;
  cleanupSetSession(session);
  sendError(windowFktID, tag, ZvMOSTTypes::ERROR_PARAMETER_NOT_AVAILABLE);
  return true;
}

void CZvFunctionPropMotherArrayProvider::eraseSetSession(uint64_t session) {
  auto it = mSetSessions.find(session);
  if (it == mSetSessions.end()) return;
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
  for (const auto& entry : mSetSessions) {
    if (entry.second->mWindowFktID == windowFktID) ended.push_back(entry.first);
  }
  for (uint64_t session : ended) eraseSetSession(session);
}

void CZvFunctionPropMotherArrayProvider::cleanupSetSession(uint64_t session) {
  eraseSetSession(session);
  updateArrayWindows();
}

void CZvFunctionPropMotherArrayProvider::deleteSetSessions() { mSetSessions.clear(); }

void CZvFunctionPropMotherArrayProvider::deleteDataFromSet() {
  for (auto& data : mSetData) ZvDynArray::destroyRecord(data.second);
  mSetData.clear();
}

CZvParameterBase* CZvFunctionPropMotherArrayProvider::getParamSession(uint64_t session,
                                                                      uint16_t tag,
                                                                      uint8_t posY) const {
  const tSessionSet* set = getSetSession(session);
  if (set == nullptr || set->mTagPositions.count(tag) == 0) return nullptr;
  return getParam(tag, posY);
}

CZvParameterBase* CZvFunctionPropMotherArrayProvider::getParam(uint16_t tag, uint32_t index) const {
  auto it = mSetData.find(tag);
  if (it == mSetData.end() || index >= it->second.size()) return nullptr;
  return it->second[index];
}

CZvFunctionPropMotherArrayProvider::tSessionSet* CZvFunctionPropMotherArrayProvider::findSetSession(
    uint16_t windowFktID) const {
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
  for (const auto& entry : mSetSessions) {
    for (const auto& position : entry.second->mTagPositions) {
      if (position.second == pos) return position.first;
    }
  }
  return kNoTag;
}
