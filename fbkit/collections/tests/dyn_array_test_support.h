// A track list as a dynamic array on both sides, in one process: an FBlock
// (0x22, instance 1) holding the array and its DynArrayIns/DynArrayDel
// methods, a logical device holding the shadows, and a relay that hands
// every message the client sends to the other side (commands to the
// FBlock, reports to the controller) until nothing is left to send.
//
// A record is: tag (16 bits), code (a 2-byte stream), rating (0..99).
#ifndef FBKIT_COLLECTIONS_TESTS_DYN_ARRAY_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_DYN_ARRAY_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_prop_dyn_array.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"

namespace dyntest {

using Bytes = std::vector<uint8_t>;

// The FBlock's ID and instance: 0x22 and 0x01 give the key 0x2201.
constexpr uint8_t kFBlockID = 0x22;
constexpr uint8_t kInstID = 0x01;
constexpr uint16_t kFBlockKey = 0x2201;
constexpr uint16_t kTrackListFktID = 0x450;
constexpr uint16_t kFBlockNode = 0x0200;  // where the FBlock seems to live
constexpr uint16_t kControllerNode = 0x0300;
// Tag, code and rating; the enum below indexes them as 0, 1 and 2.
constexpr uint8_t kElements = 3;
constexpr uint32_t kCodeSize = 2;
constexpr uint8_t kMaxRating = 99;
enum : uint32_t { kTag = 0, kCode = 1, kRating = 2 };

// A fresh record: the given tag, a code of two zero bytes, and rating 0 bounded by 0..kMaxRating;
// every element is allocated with new and held in the record as a raw pointer.
inline tZvRecord makeTrackRecord(uint16_t tag) {
  CZvByteStream zeros;
  zeros.resize(kCodeSize);
  auto* code = new CZvParaStream(kCodeSize);
  code->setValueStream(&zeros);
  return {new CZvParaNumber(tag), code, new CZvParaNumber(uint8_t{0}, uint8_t{0}, kMaxRating)};
}

class TrackList : public CZvFunctionPropDynamicArrayOfRecordMap {
 public:
  // The array's FktID is fixed here, so every test reaches it as kTrackListFktID.
  TrackList() : CZvFunctionPropDynamicArrayOfRecordMap(kTrackListFktID) {
    mElementsPerRecord = kElements;
  }
  tZvRecord createNewRecord(uint16_t tag) override { return makeTrackRecord(tag); }
  // Lets tests place the fresh-tag counter, for example just before the wrap or in the middle of a
  // full array.
  void setLastTag(uint16_t tag) { mLastTag = tag; }
};

class TrackDevice : public CZvDeviceBase {
 public:
  explicit TrackDevice(IZvMOSTClientPort* client)
      : CZvDeviceBase(kFBlockID, kInstID, nullptr, client, true) {}
  // The device hands DynArrayIns and DynArrayDel commands to these members.
  CZvFunctionBase* getDynArrayInsPtr() override { return &ins; }
  CZvFunctionBase* getDynArrayDelPtr() override { return &del; }
  CZvFunctionDynArrayIns ins;
  CZvFunctionDynArrayDel del;
};

class TrackShadow : public CZvLogFuncPropDynamicArrayOfRecord {
 public:
  TrackShadow() : CZvLogFuncPropDynamicArrayOfRecord(CZvLogFuncBaseConfig()) {
    setFunctionID(kTrackListFktID);
    // The masks cover every OPType the shadow handles; Error has no mask and is added by its bit.
    setAvailableOPTypes(kSetMask | kGetMask | kSetGetMask | kIncrementMask | kDecrementMask |
                        kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    mElementsPerRecord = kElements;
  }
  tZvRecord createNewRecord(uint16_t tag) override { return makeTrackRecord(tag); }
  void setLastTag(uint16_t tag) { mLastTag = tag; }
};

class TrackLogDev : public CZvLogDevBase {
 public:
  explicit TrackLogDev(CZvMOSTClientImpl* client)
      : CZvLogDevBase(kFBlockID, kInstID, nullptr, client),
        ins(CZvLogFuncBaseConfig()),
        del(CZvLogFuncBaseConfig()) {}
  CZvLogFuncBase* getDynArrayInsPtr() override { return &ins; }
  CZvLogFuncBase* getDynArrayDelPtr() override { return &del; }
  CZvLogFuncDynArrayIns ins;
  CZvLogFuncDynArrayDel del;
};

// The FBlock application: decides sessions with policy (accept when it
// returns true) and answers them as an application would.
class TrackApp : public IZvDeviceInfoConsumer {
 public:
  TrackApp(CZvMOSTAdapter& adapter, TrackList& list)
      : IZvDeviceInfoConsumer(adapter), mList(list) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    const CZvDeviceInfoData& d = event.getData();
    events.push_back(d);
    // With autoAnswer off only the event is kept; the test finishes the session itself.
    if (!autoAnswer) return;
    switch (d.reason) {
      case CZvDeviceInfoData::REASON_DYNARRAY_INS:
        mList.finishInsertSession(d.session, accept(d));
        // Both sends go out after one completion: the first carries the method's answer, the
        // second the new content.
        mList.send(ZvMOSTTypes::OPTYPE_STATUS);  // the method's answer
        mList.send(ZvMOSTTypes::OPTYPE_STATUS);  // the new content
        break;
      case CZvDeviceInfoData::REASON_DYNARRAY_DEL:
        mList.finishDeleteSession(d.session, accept(d));
        mList.send(ZvMOSTTypes::OPTYPE_STATUS);
        mList.send(ZvMOSTTypes::OPTYPE_STATUS);
        break;
      case CZvDeviceInfoData::REASON_SET: {
        // Accept an element: what arrived becomes what is sent.
        if (d.posX < 0 || d.posY < 0) break;
        CZvParameterBase* element =
            mList.getParam(mList.getTag4Pos(d.posX), static_cast<uint32_t>(d.posY));
        // Only the cast that fits the element's type matches.
        if (auto* number = dynamic_cast<CZvParaNumber*>(element))
          number->setValueUINT8(number->getValueUINT8());
        if (auto* stream = dynamic_cast<CZvParaStream*>(element))
          stream->setValueStream(&stream->getValueStream());
        // A Status of just that element, at the same PosX and PosY.
        mList.send(ZvMOSTTypes::OPTYPE_STATUS, d.posX, d.posY);
        break;
      }
      default:
        break;
    }
  }
  // Accepts every session by default; a test can replace it with its own choice.
  std::function<bool(const CZvDeviceInfoData&)> accept = [](const CZvDeviceInfoData&) {
    return true;
  };
  bool autoAnswer = true;
  std::vector<CZvDeviceInfoData> events;

 private:
  TrackList& mList;
};

class RecordingShadowConsumer : public IZvLogDevInfoConsumer {
 public:
  explicit RecordingShadowConsumer(CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter) {}
  // Keeps every event of the shadow and its methods, for later checks.
  void processEvent(const CZvLogDevInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvLogDevInfoData> events;
};

// Both sides wired through one capturing client.
class TrackWorld {
 public:
  // Members are built in declaration order, not in this list's order: the client before the
  // adapter, and the list before the app.
  TrackWorld()
      : adapter(&client),
        device(new TrackDevice(&client)),
        app(adapter, list),
        logDev(&client),
        shadowEvents(adapter) {
    // Client ID 5, the same one that deliver puts into every routing address.
    client.responseMOSTClient(5, kControllerNode);
    client.getDeviceAdmin().addDevice(kFBlockKey, device);
    device->addFunction(&list);
    device->addFunction(&device->ins);
    device->addFunction(&device->del);
    // Registers the list, so DynArrayIns and DynArrayDel find it by kTrackListFktID.
    device->addDynArray(kTrackListFktID, &list);
    list.iArray();
    list.addObserver(&app);
    client.getLogDevAdmin().addLogDev(kFBlockKey, &logDev);
    // Tells the controller side that the FBlock key lives at kFBlockNode.
    client.informationConnect({{kFBlockNode, kFBlockKey}});
    logDev.addFunction(&shadow);
    logDev.addFunction(&logDev.ins);
    logDev.addFunction(&logDev.del);
    shadow.iArray();
    shadow.addObserver(&shadowEvents);
    logDev.ins.addObserver(&shadowEvents);
    logDev.del.addObserver(&shadowEvents);
    shadow.setNotification(&shadowEvents);
    // The first relay brings the empty array over to the shadow.
    relay();
  }
  // logDev is a member, so it is taken out of the admin before it is destroyed.
  ~TrackWorld() { client.getLogDevAdmin().removeLogDev(&logDev); }

  // Hands over everything sent so far, and what that causes, until quiet.
  // Returns the messages relayed.
  std::vector<DSYSMOSTTypes::MessageType> relay() {
    std::vector<DSYSMOSTTypes::MessageType> all;
    // The round limit stops a pair of sides that keep answering each other from hanging the test.
    for (int round = 0; round < kMaxRounds; ++round) {
      CZvEventLoop::current().runUntilIdle();
      if (client.sent.empty()) break;
      std::vector<DSYSMOSTTypes::MessageType> batch;
      // Messages sent while this batch is delivered land in the now empty client.sent and are
      // handled in the next round.
      batch.swap(client.sent);
      for (const auto& msg : batch) {
        all.push_back(msg);
        deliver(msg);
      }
    }
    // Handles the events of the last batch.
    CZvEventLoop::current().runUntilIdle();
    return all;
  }

  void deliver(const DSYSMOSTTypes::MessageType& msg) {
    const CZvByteStream data(msg.data.getData(), msg.data.getSize());
    const bool command = ZvMOSTTypes::isCommand(msg.header.opType);
    // Commands appear to come from the controller's node and reports from the FBlock's node, so
    // each side sees the other as the sender.
    const uint16_t sender = command ? kControllerNode : kFBlockNode;
    CZvMOSTHeader header(sender, msg.header.fblockID, msg.header.instID, msg.header.functionID,
                         msg.header.opType, static_cast<uint16_t>(data.getSize()));
    CZvMOSTMessageData m(header, data, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                         DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    // The sender sits in the low 16 bits and client ID 5 above them: from 0x0300 the address is
    // 0x00050300.
    m.routingAddress = static_cast<uint32_t>(sender) | (uint32_t{5} << 16);
    if (command) {
      client.getDeviceAdmin().dispatchMOSTMessage(m);
    } else {
      client.getLogDevAdmin().dispatchMOSTMessage(m);
    }
  }

  // A command to the FBlock as a controller would send it; returns the
  // FBlock's direct answers, after relaying everything that follows.
  std::vector<DSYSMOSTTypes::MessageType> command(uint16_t fktID, uint8_t opType,
                                                  const Bytes& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = kFBlockID;
    msg.header.instID = kInstID;
    msg.header.functionID = fktID;
    msg.header.opType = opType;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    // Emptied so that the answers hold only what this command caused.
    client.sent.clear();
    deliver(msg);
    CZvEventLoop::current().runUntilIdle();
    // Copied before the relay, so the answers are only the FBlock's direct replies, not what
    // follows.
    const std::vector<DSYSMOSTTypes::MessageType> answers = client.sent;
    relay();
    return answers;
  }

  static constexpr int kMaxRounds = 64;
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  TrackList list;
  TrackDevice* device;  // owned by the client's admin
  TrackApp app;
  TrackLogDev logDev;
  TrackShadow shadow;
  RecordingShadowConsumer shadowEvents;
};

inline Bytes bytesOf(const CZvBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }

// The encoding of one record as a Status would carry it.
inline Bytes encode(const tZvRecord& record) {
  // Each element writes itself as a Status would: tag 2 bytes, code 2, rating 1, so the result
  // matches rec().
  CZvByteStream s;
  for (CZvParameterBase* e : record) e->writeToStream(&s, ZvMOSTTypes::OPTYPE_STATUS);
  return Bytes(s.getData(), s.getData() + s.getSize());
}

}  // namespace dyntest

#endif  // FBKIT_COLLECTIONS_TESTS_DYN_ARRAY_TEST_SUPPORT_H
