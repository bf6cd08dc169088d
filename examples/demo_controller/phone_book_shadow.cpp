/*
 * Implements the controller's copy of the phone book and the script that changes it in three
 * steps. The script listens to the device, the shadow and both map methods. It subscribes on the
 * first connection. It advances only on a Status of the phone book, and only for the first one or
 * once a change has been seen. An insert confirmation frees its session by the sender handle it
 * names, and a delete confirmation frees the session kept in mSession. Both confirmations mark the
 * change as seen, so the Status that follows starts the next step.
 */
#include "examples/demo_controller/phone_book_shadow.h"

#include <cstdio>

#include "fbkit/client/most_protocol.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"

CPhoneBookShadow::CPhoneBookShadow() : CZvLogFuncPropMap(ZvLogFuncStandard::makeConfig()) {
  setFunctionID(kFktID);
  setAvailableOPTypes(kSetMask | kGetMask | kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
  setNotifiable(true);
  // Tag, number and name, in the order of createNewRecord; print and next use 1 for the number and
  // 2 for the name.
  setElementsPerRecord(3);
}

CZvLogFuncPropMap::tRecord CPhoneBookShadow::createNewRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint32_t{0}),
          new CZvParaString(CZvString(""), kMaxNameLength, true)};
}

void CPhoneBookShadow::print(const char* why) const {
  std::printf("demo_controller: phone book %s:\n", why);
  // The name is padded to 20 columns before the number.
  for (const tTagLine& line : getTagLines()) {
    std::printf("  [%u] %-20s %u\n", line.first, line.second[2]->getValueString().c_str(),
                line.second[1]->getValueUINT32());
  }
  std::fflush(stdout);
}

CPhoneBookScript::CPhoneBookScript(CZvMOSTAdapter& adapter, CZvLogDevBase& device)
    : IZvLogDevInfoConsumer(adapter),
      mDevice(device),
      mMapIns(ZvLogFuncStandard::makeConfig()),
      mMapDel(ZvLogFuncStandard::makeConfig()) {
  mDevice.addFunction(&mShadow);
  mDevice.addFunction(&mMapIns);
  mDevice.addFunction(&mMapDel);
  mShadow.addObserver(this);
  mMapIns.addObserver(this);
  mMapDel.addObserver(this);
  mDevice.registerBaseListener(this);
}

CPhoneBookScript::~CPhoneBookScript() { mDevice.releaseLogDev(this); }

void CPhoneBookScript::processEvent(const CZvLogDevInfoEvent& event) {
  const CZvLogDevInfoData& data = event.getData();
  switch (data.reason) {
    case CZvLogDevInfoData::REASON_LOGDEV_CONNECTED:
      if (mStep == 0) mShadow.setNotification(this);
      break;
    case CZvLogDevInfoData::REASON_STATUS:
      // Status reports of the other functions on the same device are ignored here.
      if (data.functionID != CPhoneBookShadow::kFktID) break;
      mShadow.print("after a Status");
      // Each change goes out once the Status that publishes the last one
      // is here.
      if (mStep == 0 || mChangeSeen) {
        // Cleared before next(), because the rename step sets it again itself.
        mChangeSeen = false;
        next();
      }
      break;
    case CZvLogDevInfoData::REASON_MAP_INS:
      mShadow.print("after the insert was confirmed");
      // The insert session is found by the confirmation's sender handle, while the delete below
      // uses the stored mSession.
      mShadow.deleteInsertSession(static_cast<uint16_t>(data.senderHandle));
      mChangeSeen = true;
      break;
    case CZvLogDevInfoData::REASON_MAP_DEL:
      mShadow.print("after the delete was confirmed");
      mShadow.deleteDeleteSession(mSession);
      mChangeSeen = true;
      break;
    case CZvLogDevInfoData::REASON_ERRORACK:
    case CZvLogDevInfoData::REASON_ERROR:
    case CZvLogDevInfoData::REASON_ERROR_INTERNAL:
      std::printf("demo_controller: phone book: error (reason %u)\n", data.reason);
      std::fflush(stdout);
      break;
    default:
      break;
  }
}

void CPhoneBookScript::next() {
  switch (mStep++) {
    case 0: {  // add an entry; the FBlock chooses its tag
      // Row 0 of the insert session is filled with number and name only; the FBlock assigns the
      // tag.
      mSession = mShadow.createInsertSession();
      mShadow.addLineToInsert(mSession);
      mShadow.getParamSession(mSession, 0, 1)->setValueUINT32(5550142);
      mShadow.getParamSession(mSession, 0, 2)->setValueString(CZvString("Alan"));
      std::printf("demo_controller: phone book: inserting Alan\n");
      mShadow.sendInsertSession(mSession);
      break;
    }
    case 1: {  // remove the first entry
      // Position 0 of the shadow as the Status after the insert left it.
      const uint16_t tag = mShadow.getTag4Pos(0);
      mSession = mShadow.createDeleteSession();
      mShadow.addLineToRemove(tag, mSession);
      std::printf("demo_controller: phone book: deleting entry %u\n", tag);
      mShadow.sendDeleteSession(mSession);
      break;
    }
    case 2: {  // rename the last entry
      const int32_t line = mShadow.getCurrentSize() - 1;
      mShadow.getParam(mShadow.getTag4Pos(line), 2)->setValueString(CZvString("Barbara"));
      std::printf("demo_controller: phone book: renaming entry %u to Barbara\n",
                  mShadow.getTag4Pos(line));
      // A Set brings no MapIns or MapDel confirmation, so the change is marked here, and the
      // Status it causes leads to the done step.
      mShadow.send(ZvMOSTTypes::OPTYPE_SET, line, 2);
      mChangeSeen = true;
      break;
    }
    default:
      // Reached once: afterwards mChangeSeen stays false, so later Status reports no longer call
      // next().
      std::printf("demo_controller: phone book: done\n");
      break;
  }
  std::fflush(stdout);
}
