// Maps on both sides of one loop: an FBlock (0x22, instance 1) with a map
// of numbered records and its MapIns/MapDel methods on a fake client port,
// and a controller with the map's shadow on a capturing client. pump()
// carries what either side sent to the other until both are quiet, so a
// test sees the whole road of a command and its reports.
#ifndef FBKIT_COLLECTIONS_TESTS_FUNCTION_MAP_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_FUNCTION_MAP_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/collections/log_func_prop_map.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_event_loop.h"

namespace maptest {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFBlock = 0x22;
constexpr uint8_t kInst = 0x01;
constexpr uint16_t kMapFktID = 0x300;
constexpr uint16_t kFBlockNode = 0x0200;  // where the FBlock lives
constexpr uint16_t kControllerNode = 0x0101;
constexpr uint16_t kControllerClient = 5;
constexpr uint16_t kMaxValue = 9999;  // range of every data element

inline Bytes bytesOf(const CZvByteStream& s) {
  return Bytes(s.getData(), s.getData() + s.getSize());
}
inline Bytes bytesOf(const CZvBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }
// Appends v big-endian, high byte first: 0x0300 gives 0x03 then 0x00.
inline void be16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Records of a tag and elementsPerRecord-1 numbers 0..9999.
inline std::vector<CZvParameterBase*> numberRecord(uint16_t tag, uint8_t elementsPerRecord) {
  // Element 0 is the tag number itself; elements 1..elementsPerRecord-1 are numbers from 0 up to
  // kMaxValue, so 3 gives the tag plus two numbers, and 0 or 1 gives the tag alone because the
  // loop never runs.
  std::vector<CZvParameterBase*> record;
  record.push_back(new CZvParaNumber(tag));
  for (uint8_t i = 1; i < elementsPerRecord; ++i) {
    record.push_back(new CZvParaNumber(uint16_t{0}, uint16_t{0}, kMaxValue));
  }
  return record;
}

class NumberMap : public CZvFunctionPropMap {
 public:
  // The record width is set before the step parameter is registered.
  explicit NumberMap(uint8_t elementsPerRecord = 3) : CZvFunctionPropMap(kMapFktID) {
    setElementsPerRecord(elementsPerRecord);
    // The FBlock's step starts at 0, while the shadow's increment step starts at 1.
    getStepParams().addParameter(&step);
  }
  // The base map calls this whenever it needs a fresh record for a tag, so both sides build
  // records of the same shape.
  tRecord createNewRecord(uint16_t tag) override {
    return numberRecord(tag, getElementsPerRecord());
  }
  // The application's change of one element.
  bool setValue(uint16_t tag, uint32_t index, uint16_t value) {
    // getParam gives nullptr for an unknown tag or index, and setValueUINT16 may refuse the value;
    // in either case the element is not marked modified.
    CZvParameterBase* p = getParam(tag, index);
    if (p == nullptr || !p->setValueUINT16(value)) return false;
    addModifiedParam(p, tag);
    return true;
  }
  // Reads the cache value, so a missing element and a stored 0 both come back as 0.
  uint16_t value(uint16_t tag, uint32_t index) const {
    auto* p = dynamic_cast<CZvParaNumber*>(getParam(tag, index));
    return p == nullptr ? 0 : p->getCacheValueUINT16();
  }
  void setLastTag(uint16_t tag) { mLastTag = tag; }
  // Inserts records under tags through an internal session (0xFFFF: the
  // map chooses); element i of each record gets base + i. Returns the
  // session handle, completed but not yet reported.
  uint64_t insertInternal(const std::vector<uint16_t>& tags, uint16_t base = 0) {
    // The steps run in order: open the session, add each line, fill its elements, then finish with
    // true.
    const uint64_t session = createInsertSession();
    for (size_t r = 0; r < tags.size(); ++r) {
      addLineToInsert(session, tags[r]);
      // Element 0 is the tag, so filling starts at 1; with base 10 and three elements a record
      // gets 11 and 12.
      for (uint32_t e = 1; e < getElementsPerRecord(); ++e) {
        // The tag written back by getParamSessionInside is not used.
        uint16_t tag = 0;
        getParamSessionInside(session, static_cast<uint32_t>(r), e, tag)
            ->setValueUINT16(static_cast<uint16_t>(base + e));
      }
    }
    finishInsertSession(session, true);
    return session;
  }
  // Removes every listed tag in one delete session and returns its handle, finished but not yet
  // reported, like insertInternal.
  uint64_t deleteInternal(const std::vector<uint16_t>& tags) {
    const uint64_t session = createDeleteSession();
    for (uint16_t tag : tags) removeLine(session, tag);
    finishDeleteSession(session, true);
    return session;
  }
  CZvParaNumber step{uint8_t{0}};
};

class ShadowMap : public CZvLogFuncPropMap {
 public:
  explicit ShadowMap(uint8_t elementsPerRecord = 3) : CZvLogFuncPropMap(CZvLogFuncBaseConfig()) {
    setFunctionID(kMapFktID);
    // The error bit is allowed along with the usual property OP types, so error reports are
    // accepted on the map's function ID.
    setAvailableOPTypes(kSetMask | kGetMask | kSetGetMask | kIncrementMask | kDecrementMask |
                        kStatusMask | (1u << ZvMOSTTypes::OPTYPE_ERROR));
    setNotifiable(true);
    setElementsPerRecord(elementsPerRecord);
    // The shadow's increment and decrement commands use this parameter as their step.
    mIncParams.addParameter(&step);
  }
  tRecord createNewRecord(uint16_t tag) override { return numberRecord(tag, mElementsPerRecord); }
  // Unlike NumberMap::value, this reads getValueUINT16 instead of the cache value; a missing
  // element still yields 0.
  uint16_t value(uint16_t tag, uint32_t index) const {
    CZvParameterBase* p = getParam(tag, index);
    return p == nullptr ? 0 : p->getValueUINT16();
  }
  CZvParaNumber step{uint8_t{1}};
};

class MapDevice : public CZvDeviceBase {
 public:
  MapDevice(IZvMOSTClientPort* client) : CZvDeviceBase(kFBlock, kInst, nullptr, client, true) {}
  // These overrides hand the base device the MapIns and MapDel functions that the FBlock's map
  // works through.
  CZvFunctionBase* getMapInsPtr() override { return &ins; }
  CZvFunctionBase* getMapDelPtr() override { return &del; }
  CZvFunctionMapIns ins;
  CZvFunctionMapDel del;
};

class MapLogDev : public CZvLogDevBase {
 public:
  explicit MapLogDev(IZvMOSTClientPort* client)
      : CZvLogDevBase(kFBlock, kInst, nullptr, client),
        ins(CZvLogFuncBaseConfig()),
        del(CZvLogFuncBaseConfig()) {}
  // The controller's counterpart, returning the shadows of MapIns and MapDel.
  CZvLogFuncBase* getMapInsPtr() override { return &ins; }
  CZvLogFuncBase* getMapDelPtr() override { return &del; }
  CZvLogFuncMapIns ins;
  CZvLogFuncMapDel del;
};

class RecordingMapConsumer : public IZvDeviceInfoConsumer {
 public:
  explicit RecordingMapConsumer(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  // Each event's data is copied into events and kept until a take method or pump empties the list.
  void processEvent(const CZvDeviceInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvDeviceInfoData> events;
};

class RecordingShadowConsumer : public IZvLogDevInfoConsumer {
 public:
  explicit RecordingShadowConsumer(CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter) {}
  void processEvent(const CZvLogDevInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvLogDevInfoData> events;
};

// One message the FBlock sent: its function ID, its OP type and its payload bytes.
struct SReport {
  uint16_t fktID;
  uint8_t opType;
  Bytes payload;
};

// The FBlock side alone, or both sides joined by pump().
class MapLoop {
 public:
  // Both maps live on the heap so the destructor can drop them first. Members are destroyed in
  // reverse order, so by default the owners would go last, after the port and logDev they are
  // registered with.
  explicit MapLoop(uint8_t elementsPerRecord = 3)
      : mapOwner(new NumberMap(elementsPerRecord)),
        shadowOwner(new ShadowMap(elementsPerRecord)),
        map(*mapOwner),
        shadow(*shadowOwner),
        fblockAdapter(&port),
        fblockEvents(fblockAdapter),
        ctrlAdapter(&ctrl),
        shadowEvents(ctrlAdapter) {
    port.clientID = 9;
    device = new MapDevice(&port);
    // The device goes into the port's admin, which owns it, before any function or map is added to
    // it.
    port.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
    device->addFunction(&map);
    device->addFunction(&device->ins);
    device->addFunction(&device->del);
    // Ties the map to its function ID so MapIns and MapDel commands reach this map.
    device->addMap(kMapFktID, &map);
    map.addObserver(&fblockEvents);

    // The controller gets its client ID and node before the logical device is built on it.
    ctrl.responseMOSTClient(kControllerClient, kControllerNode);
    logDev = std::make_unique<MapLogDev>(&ctrl);
    logDev->addFunction(&shadow);
    logDev->addFunction(&logDev->ins);
    logDev->addFunction(&logDev->del);
    shadow.addObserver(&shadowEvents);
    ctrl.getLogDevAdmin().addLogDev(ZvMOSTTypes::makeFBlockKey(kFBlock, kInst), logDev.get());
    // Tells the controller that the FBlock's key lives at kFBlockNode.
    ctrl.informationConnect({{kFBlockNode, ZvMOSTTypes::makeFBlockKey(kFBlock, kInst)}});
    // Whatever the controller sent during setup is dropped and never delivered to the FBlock, so
    // the first pump starts from quiet.
    ctrl.sent.clear();
  }
  // The functions go first, while their devices still exist.
  ~MapLoop() {
    mapOwner.reset();
    shadowOwner.reset();
  }

  // A command to the FBlock from the controller's node.
  std::vector<SReport> command(uint16_t fktID, uint8_t opType, const Bytes& payload) {
    // Clearing first means the result holds only what this one command produced; the event loop is
    // not run here.
    port.sent.clear();
    deliverCommand(fktID, opType, payload);
    return takeReports();
  }
  // What the FBlock sent since the last look.
  std::vector<SReport> takeReports() {
    std::vector<SReport> out;
    for (const auto& msg : port.sent)
      out.push_back({msg.header.functionID, msg.header.opType, bytesOf(msg.data)});
    port.sent.clear();
    return out;
  }
  std::vector<CZvDeviceInfoData> takeFBlockEvents() {
    // Queued events are run first so the consumer has seen them before the list is emptied.
    CZvEventLoop::current().runUntilIdle();
    std::vector<CZvDeviceInfoData> out;
    // The swap hands over the events and leaves the recorder empty for the next call.
    out.swap(fblockEvents.events);
    return out;
  }
  std::vector<CZvLogDevInfoData> takeShadowEvents() {
    CZvEventLoop::current().runUntilIdle();
    std::vector<CZvLogDevInfoData> out;
    out.swap(shadowEvents.events);
    return out;
  }
  // A report from the FBlock straight into the controller.
  void report(uint16_t fktID, uint8_t opType, const Bytes& payload) {
    // The header names kFBlockNode as the sender, so the controller takes the message as coming
    // from the connected FBlock.
    CZvMOSTHeader header(kFBlockNode, kFBlock, kInst, fktID, opType,
                         static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(
        header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
        DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    ctrl.getLogDevAdmin().dispatchMOSTMessage(m);
  }
  // Carries messages both ways until neither side sends more; the FBlock's
  // application handles insert and delete requests through onRequest.
  template <typename OnRequest>
  void pump(OnRequest&& onRequest) {
    // At most 100 rounds; if the sides keep answering each other, pump returns quietly once the
    // limit is reached.
    for (int round = 0; round < 100; ++round) {
      CZvEventLoop::current().runUntilIdle();
      // The application handler runs before the quiet check, so any answer it sends is carried in
      // this same round.
      for (const CZvDeviceInfoData& e : fblockEvents.events) onRequest(e);
      fblockEvents.events.clear();
      if (port.sent.empty() && ctrl.sent.empty()) return;
      // Both lists are copied and cleared before delivery, because delivering can make either side
      // send again; those new messages wait for the next round.
      auto toController = port.sent;
      port.sent.clear();
      for (const auto& msg : toController)
        report(msg.header.functionID, msg.header.opType, bytesOf(msg.data));
      auto toFBlock = ctrl.sent;
      ctrl.sent.clear();
      for (const auto& msg : toFBlock) {
        deliverCommand(msg.header.functionID, msg.header.opType, bytesOf(msg.data));
      }
    }
  }
  // The same loop with an application that ignores every request.
  void pump() {
    pump([](const CZvDeviceInfoData&) {});
  }

  // The references below are bound to the objects these own; see the constructor and destructor
  // for why they are heap-allocated.
  std::unique_ptr<NumberMap> mapOwner;
  std::unique_ptr<ShadowMap> shadowOwner;
  NumberMap& map;
  ShadowMap& shadow;
  CZvFakeMOSTClientPort port;
  CZvMOSTAdapter fblockAdapter;
  RecordingMapConsumer fblockEvents;
  // Not deleted here; the port's admin holds it.
  MapDevice* device;  // owned by the port's admin
  CZvCapturingMOSTClient ctrl;
  CZvMOSTAdapter ctrlAdapter;
  RecordingShadowConsumer shadowEvents;
  std::unique_ptr<MapLogDev> logDev;

 private:
  void deliverCommand(uint16_t fktID, uint8_t opType, const Bytes& payload) {
    CZvMOSTHeader header(kControllerNode, kFBlock, kInst, fktID, opType,
                         static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(
        header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
        DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    // The low 16 bits carry the controller node and the high 16 bits its client: 0x0101 with
    // client 5 gives 0x00050101.
    m.routingAddress = static_cast<uint32_t>(kControllerNode) | (uint32_t{kControllerClient} << 16);
    port.getDeviceAdmin().dispatchMOSTMessage(m);
  }
};

}  // namespace maptest

#endif  // FBKIT_COLLECTIONS_TESTS_FUNCTION_MAP_TEST_SUPPORT_H
