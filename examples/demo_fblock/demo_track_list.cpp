/*
 * Builds the track list (a dynamic array of records), the device that owns its DynArrayIns and
 * DynArrayDel methods, and the handler for its events. addTrack inserts the FBlock's own tracks
 * through an insert session and publishes each one. The handler is registered as observer. It
 * accepts every controller insert and delete, takes over each Set and sends the new Status.
 */
#include "examples/demo_fblock/demo_track_list.h"

#include <cstdio>
#include <cstring>

#include "fbkit/client/most_protocol.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

CDemoTrackList::CDemoTrackList() : CZvFunctionPropDynamicArrayOfRecordMap(kFktID) {
  // There are three elements per record (tag, rating and title, at kTag, kRating and kTitle), set
  // before iArray() runs.
  mElementsPerRecord = 3;
  iArray();
  // No steps are offered: a rating is set, not counted up or down.
  setAvailableOPTypes(getAvailableOPTypes() &
                      ~(ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_INCREMENT) |
                        ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_DECREMENT)));
}

tZvRecord CDemoTrackList::createNewRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxRating),
          new CZvParaShortStream(kTitleSize)};
}

void CDemoTrackList::addTrack(uint8_t rating, const char* title) {
  // Behind the last track; an empty list has only its end line, which
  // stands for the front.
  const int32_t lastTrack = static_cast<int32_t>(getActualDynArraySize()) - 2;
  // For example, two tracks plus the end line give a size of 3 and position 1. With only the end
  // line, the position is -1 and is clamped to 0.
  const uint64_t session = createInsertSession(lastTrack < 0 ? 0 : lastTrack);
  const uint16_t tag = calculateTagValue();
  // If the line cannot be added, the session is closed as not accepted and no Status is sent.
  if (!addLineToInsert(session, tag)) {
    finishInsertSession(session, false);
    return;
  }
  uint16_t ignored = 0;
  getParamSessionInside(session, 0, kRating, ignored)->setValueUINT8(rating);
  // The title is copied as strlen bytes, without its terminator, into a record stream created with
  // kTitleSize.
  CZvByteStream text(reinterpret_cast<const uint8_t*>(title),
                     static_cast<uint32_t>(std::strlen(title)));
  getParamSessionInside(session, 0, kTitle, ignored)->setValueStream(&text);
  finishInsertSession(session, true);
  // Each added track is published at once with a Status.
  send(ZvMOSTTypes::OPTYPE_STATUS);
}

void CDemoTrackDevice::addTrackList(CDemoTrackList& list) {
  // The same mIns and mDel that getDynArrayInsPtr and getDynArrayDelPtr return are registered, and
  // then the list is added as a dynamic array under its FktID.
  addFunction(&list);
  addFunction(&mIns);
  addFunction(&mDel);
  addDynArray(CDemoTrackList::kFktID, &list);
}

CDemoTrackHandler::CDemoTrackHandler(CZvMOSTAdapter& adapter, CDemoTrackList& list)
    : IZvDeviceInfoConsumer(adapter), mList(list) {
  mList.addObserver(this);
}

void CDemoTrackHandler::processEvent(const CZvDeviceInfoEvent& event) {
  const CZvDeviceInfoData& d = event.getData();
  switch (d.reason) {
    case CZvDeviceInfoData::REASON_DYNARRAY_INS:
    case CZvDeviceInfoData::REASON_DYNARRAY_DEL: {
      const bool insert = d.reason == CZvDeviceInfoData::REASON_DYNARRAY_INS;
      std::printf("demo_fblock: track list: %s %u record(s) at tag 0x%04X accepted\n",
                  insert ? "insert" : "delete", d.quantity, d.tag);
      std::fflush(stdout);
      if (insert) {
        // The session is finished as accepted before either Status is sent.
        mList.finishInsertSession(d.session, true);
      } else {
        mList.finishDeleteSession(d.session, true);
      }
      mList.send(ZvMOSTTypes::OPTYPE_STATUS);  // the method's result
      mList.send(ZvMOSTTypes::OPTYPE_STATUS);  // the new content to the listeners
      break;
    }
    case CZvDeviceInfoData::REASON_SET:
    case CZvDeviceInfoData::REASON_SETGET: {
      // An element or a record: what arrived is taken over and reported.
      const uint16_t tag = mList.getTag4Pos(d.posX);
      // Only the rating and the title are taken over, never the tag. A posY below 0 means the
      // whole record.
      for (uint32_t e = CDemoTrackList::kRating; e <= CDemoTrackList::kTitle; ++e) {
        if (d.posY >= 0 && static_cast<uint32_t>(d.posY) != e) continue;
        CZvParameterBase* element = mList.getParam(tag, e);
        // The title is taken over only when it carries FLAG_UP_TO_DATE; a title without that flag
        // keeps its current value.
        if (e == CDemoTrackList::kRating) {
          element->setValueUINT8(element->getValueUINT8());
        } else if (element->hasFlag(CZvParameterBase::FLAG_UP_TO_DATE)) {
          element->setValueStream(&element->getValueStream());
        }
      }
      std::printf("demo_fblock: track list: Set of tag 0x%04X accepted\n", tag);
      std::fflush(stdout);
      // The Status covers the same row and element as the Set; for example, posY 2 sends only the
      // title.
      mList.send(ZvMOSTTypes::OPTYPE_STATUS, d.posX, d.posY);
      break;
    }
    default:
      break;
  }
}
