// Feeds an FBlock holding a map, its MapIns and MapDel methods arbitrary
// commands mixed with the application's own moves (completing sessions
// either way, internal inserts and deletes, changes, Status reports).
// Every byte sequence must be handled without a crash, a leak or a
// session left behind once its request is answered.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

// The map's function ID. The command cases and the device's addMap both use it.
constexpr uint16_t kMapFktID = 0x300;

// Records of a tag, a number, a text and a limited stream (which the end
// record fills with zeros).
class Map : public CZvFunctionPropMap {
 public:
  // Four elements per record, matching the four parameters createNewRecord builds. The step
  // parameter goes into the map's step params.
  Map() : CZvFunctionPropMap(kMapFktID) {
    setElementsPerRecord(4);
    getStepParams().addParameter(&step);
  }
  // Element 0 holds the tag, element 1 a bounded number, element 2 a string and element 3 a
  // stream.
  tRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{99}),
            new CZvParaString(), new CZvParaStream(4)};
  }
  // Only a value that setValueUINT8 reports as changed is marked modified, so the map only learns
  // of real changes.
  void change(uint16_t tag, uint32_t element, uint8_t value) {
    if (CZvParameterBase* p = getParam(tag, element)) {
      if (p->setValueUINT8(value)) addModifiedParam(p, tag);
    }
  }
  // The step value the map uses for its step params.
  CZvParaNumber step{uint8_t{1}};
};

// The overrides hand the map's MapIns and MapDel methods to the device, which finds them through
// these getters.
class Device : public CZvDeviceBase {
 public:
  explicit Device(IZvMOSTClientPort* client) : CZvDeviceBase(0x22, 0x01, nullptr, client, true) {}
  CZvFunctionBase* getMapInsPtr() override { return &ins; }
  CZvFunctionBase* getMapDelPtr() override { return &del; }
  CZvFunctionMapIns ins;
  CZvFunctionMapDel del;
};

// Collects the sessions of MapIns and MapDel events in arrival order, so case 3 can complete the
// oldest open request first.
class Sessions : public IZvDeviceInfoConsumer {
 public:
  explicit Sessions(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    const CZvDeviceInfoData& d = event.getData();
    if (d.reason == CZvDeviceInfoData::REASON_MAP_INS) ins.push_back(d.session);
    if (d.reason == CZvDeviceInfoData::REASON_MAP_DEL) del.push_back(d.session);
  }
  std::vector<uint64_t> ins;
  std::vector<uint64_t> del;
};

}  // namespace

// Each run builds a fresh client, device and map, so no state carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(3, 0x0100);
  CZvMOSTAdapter adapter(&client);
  Sessions sessions(adapter);
  auto* device = new Device(&client);
  // The device is registered under its FBlock key so dispatched commands reach it.
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  {
    // The map lives in this scope and is destroyed after the final runUntilIdle below.
    Map map;
    device->addFunction(&map);
    device->addFunction(&device->ins);
    device->addFunction(&device->del);
    device->addMap(kMapFktID, &map);
    map.addObserver(&sessions);
    // Gives the map a notification listener, so Status reports have somewhere to go.
    map.addNotificationListener(0x00070101);

    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      // what % 8 picks the move: 0–2 send a command, 3 completes a session, 4 and 5 run internal
      // sessions, 6 makes a change, and 7 sends. For commands, (what >> 3) % 3 picks the map or
      // one of its methods.
      switch (what % 8) {
        case 0:
        case 1:
        case 2: {  // a command to the map or one of its methods
          static const uint16_t kFunctions[] = {kMapFktID, CZvFunctionMapIns::kFunctionID,
                                                CZvFunctionMapDel::kFunctionID};
          const uint16_t fktID = kFunctions[(what >> 3) % 3];
          // Any 4-bit op type, report op types included, is sent as a command.
          const uint8_t opType = in.u8() & 0x0F;
          const CZvByteStream payload = in.stream(in.u8());
          CZvMOSTHeader header(0x0101, 0x22, 0x01, fktID, opType,
                               static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          m.routingAddress = 0x00070101;
          client.getDeviceAdmin().dispatchMOSTMessage(m);
          break;
        }
        // Queued events are run first, so Sessions has seen every request before the oldest one is
        // picked. Bit 0x10 picks accept or reject.
        case 3: {  // the application completes the oldest open request
          CZvEventLoop::current().runUntilIdle();
          const bool accept = (what & 0x10) != 0;
          // Insert sessions are drained before delete sessions.
          if (!sessions.ins.empty()) {
            map.finishInsertSession(sessions.ins.front(), accept);
            sessions.ins.erase(sessions.ins.begin());
          } else if (!sessions.del.empty()) {
            map.finishDeleteSession(sessions.del.front(), accept);
            sessions.del.erase(sessions.del.begin());
          }
          break;
        }
        case 4: {  // an internal insert
          // Zero to three lines with input tags. Duplicates and already-known tags are possible.
          const uint64_t session = map.createInsertSession();
          for (uint8_t n = in.u8() % 4; n > 0; --n) map.addLineToInsert(session, in.u16());
          map.finishInsertSession(session, (what & 0x10) != 0);
          break;
        }
        case 5: {  // an internal delete
          const uint64_t session = map.createDeleteSession();
          for (uint8_t n = in.u8() % 4; n > 0; --n) map.removeLine(session, in.u16());
          map.finishDeleteSession(session, (what & 0x10) != 0);
          break;
        }
        case 6:
          // The position comes from a u8. The element is u8 % 5, giving 0 to 4, one more than the
          // map's four elements.
          map.change(map.getTag4Pos(in.u8()), in.u8() % 5, in.u8());
          break;
        default: {
          const uint8_t op = in.u8();
          if ((op & 0x0F) <= ZvMOSTTypes::kLastCommandOPType) break;  // misuse ends the process
          // Bit 0x10 sends the complete Status. Otherwise the low nibble, which is a report op
          // type here, is sent with input positions.
          if (op & 0x10) {
            map.sendCompleteStatus();
          } else {
            map.send(op & 0x0F, static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8()));
          }
          break;
        }
      }
      // Sent messages are dropped after every step. No answer is ever relayed back.
      client.sent.clear();
    }
    // Drains remaining events while the map still exists.
    CZvEventLoop::current().runUntilIdle();
  }
  return 0;
}
