/*
 * Implements the controller's copy of the track list, the logical device that carries its
 * DynArrayIns and DynArrayDel functions, and the script that drives both. The script listens to
 * the device, the shadow and both collection methods. On the first connection it subscribes, and
 * each later Status prints the shadow and runs the next step. Those steps are: insert a track at
 * position 1, then Set the first track's rating, then delete the last track. The insert and delete
 * confirmations are printed, but they do not advance the script.
 */
#include "examples/demo_controller/demo_track_shadow.h"

#include <cstdio>
#include <cstring>

#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

namespace {

constexpr uint8_t kMaxRating = 5;
constexpr uint8_t kTitleSize = 16;
constexpr uint8_t kNewRating = 3;
constexpr uint8_t kChangedRating = 1;
const char kNewTitle[] = "Encore";

}  // namespace

CDemoTrackShadow::CDemoTrackShadow()
    : CZvLogFuncPropDynamicArrayOfRecord(ZvLogFuncStandard::makeConfig()) {
  setFunctionID(kFktID);
  setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
  setNotifiable(true);
  // Three elements per record, in the order of kTag, kRating and kTitle and of the parameters
  // createNewRecord builds.
  mElementsPerRecord = 3;
  iArray();
}

tZvRecord CDemoTrackShadow::createNewRecord(uint16_t tag) {
  // A new record has rating 0, limited to 0 to kMaxRating, and a title stream sized by kTitleSize.
  return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxRating),
          new CZvParaShortStream(kTitleSize)};
}

void CDemoTrackShadow::print(const char* why) const {
  std::printf("demo_controller: track list (%s):\n", why);
  // The last entry of getTags() is not printed as a track; writing i + 1 < size keeps an empty tag
  // list from wrapping around and prints just the heading.
  for (size_t i = 0; i + 1 < getTags().size(); ++i) {
    const tZvRecord& record = *getRecord(static_cast<int32_t>(i));
    // The title is printed by its size, so the stream needs no terminating zero.
    const CZvByteStream& title = record[kTitle]->getValueStream();
    std::printf("  tag 0x%04X  rating %u  %.*s\n", getTags()[i], record[kRating]->getValueUINT8(),
                static_cast<int>(title.getSize()), reinterpret_cast<const char*>(title.getData()));
  }
  std::fflush(stdout);
}

CDemoTrackLogDev::CDemoTrackLogDev(uint8_t fblockID, uint8_t instID, IZvMOSTClientPort* client)
    : CZvLogDevBase(fblockID, instID, nullptr, client),
      mIns(ZvLogFuncStandard::makeConfig()),
      mDel(ZvLogFuncStandard::makeConfig()) {
  // These are the same objects getDynArrayInsPtr and getDynArrayDelPtr return.
  addFunction(&mIns);
  addFunction(&mDel);
}

CDemoTrackScript::CDemoTrackScript(CZvMOSTAdapter& adapter, CDemoTrackLogDev& device)
    : IZvLogDevInfoConsumer(adapter), mDevice(device) {
  mDevice.addFunction(&mShadow);
  mDevice.registerBaseListener(this);
  mShadow.addObserver(this);
  mDevice.ins().addObserver(this);
  mDevice.del().addObserver(this);
}

CDemoTrackScript::~CDemoTrackScript() { mShadow.deleteObserver(this); }

void CDemoTrackScript::processEvent(const CZvLogDevInfoEvent& event) {
  const CZvLogDevInfoData& d = event.getData();
  switch (d.reason) {
    case CZvLogDevInfoData::REASON_LOGDEV_CONNECTED:
      // Only before the first step; a reconnection later in the script does not subscribe again.
      if (mStep == 0) mShadow.setNotification(this);
      break;
    case CZvLogDevInfoData::REASON_STATUS:
      // A negative posX is printed as a complete Status; the step runs for either kind.
      mShadow.print(d.posX < 0 ? "complete Status" : "one record or element");
      next();
      break;
    case CZvLogDevInfoData::REASON_DYNARRAY_INS:
      mShadow.print("insert confirmed");
      break;
    case CZvLogDevInfoData::REASON_DYNARRAY_DEL:
      mShadow.print("delete confirmed");
      break;
    case CZvLogDevInfoData::REASON_ERROR:
    case CZvLogDevInfoData::REASON_ERRORACK:
      std::printf("demo_controller: track list: error 0x%02X\n", mShadow.getErrorCode());
      std::fflush(stdout);
      mShadow.clearErrorSet();
      break;
    default:
      break;
  }
}

void CDemoTrackScript::next() {
  const auto& tags = mShadow.getTags();
  // mStep is advanced before the case runs, so a step that returns early is used up and not tried
  // again on the next Status.
  switch (mStep++) {
    case 0: {  // a new track behind the first one
      const uint16_t tag = mShadow.calculateTagValue();
      // Fewer than two tags means no track to insert behind; position 1 puts the new line right
      // after tags[0], e.g. tags {A, B, end} become {A, new, B, end}.
      if (tags.size() < 2 || !mShadow.addTagLine(1, tag)) return;
      mShadow.getParam(tag, CDemoTrackShadow::kRating)->setValueUINT8(kNewRating);
      // sizeof - 1 leaves out the terminating zero, so the title carries six bytes.
      CZvByteStream title(reinterpret_cast<const uint8_t*>(kNewTitle), sizeof(kNewTitle) - 1);
      mShadow.getParam(tag, CDemoTrackShadow::kTitle)->setValueStream(&title);
      std::printf("demo_controller: inserting \"%s\" as tag 0x%04X behind tag 0x%04X\n", kNewTitle,
                  tag, tags[0]);
      std::fflush(stdout);
      mShadow.sendDynArrayIns();
      break;
    }
    case 1:  // the first track's rating
      if (tags.size() < 2) return;
      mShadow.getParam(tags[0], CDemoTrackShadow::kRating)->setValueUINT8(kChangedRating);
      std::printf("demo_controller: rating tag 0x%04X with %u\n", tags[0], kChangedRating);
      std::fflush(stdout);
      // Position 0 and element kRating, matching the rating just changed on tags[0].
      mShadow.send(ZvMOSTTypes::OPTYPE_SET, 0, CDemoTrackShadow::kRating);
      break;
    case 2:  // the last track goes
      if (tags.size() < 2) return;
      // tags.size() - 2 is the last track, because the final tag entry is not a track, as in
      // print.
      std::printf("demo_controller: deleting tag 0x%04X\n", tags[tags.size() - 2]);
      std::fflush(stdout);
      // The delete is sent only when the shadow accepted removing that tag line.
      if (mShadow.deleteTagLine(tags[tags.size() - 2])) mShadow.sendDynArrayDel();
      break;
    default:
      break;
  }
}
