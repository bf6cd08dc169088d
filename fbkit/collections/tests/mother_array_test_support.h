// An FBlock (0x22, instance 1) on a fake client port holding a mother array
// of named records and the four window methods, with a pool of window
// function IDs, and helpers that send commands as any controller node and
// collect what the FBlock sent back.
//
// A record is: tag (16 bits), value (0..9999), name (a string of at most
// kMaxName characters). Line i (0-based) has tag i+1, value 10*(i+1) and
// name "n<i+1>"; the end line follows.
#ifndef FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace motherarraytest {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFBlock = 0x22;
constexpr uint8_t kInst = 0x01;
constexpr uint16_t kMotherFktID = 0x400;
constexpr uint16_t kFirstWindowFktID = 0xA00;
constexpr uint16_t kNodeA = 0x0101;
constexpr uint16_t kNodeB = 0x0102;
constexpr uint16_t kClient = 5;
constexpr uint8_t kElements = 3;
constexpr uint16_t kMaxValue = 9999;
constexpr uint32_t kMaxName = 8;
constexpr uint16_t kSenderHandle = 0x1234;

inline void be16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline Bytes bytesOf(const CZvByteStream& s) {
  return Bytes(s.getData(), s.getData() + s.getSize());
}
inline Bytes bytesOf(const CZvBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }
inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes nameBytes(const std::string& name) {
  CZvParaString p{CZvString(name.c_str())};
  CZvByteStream s;
  p.writeToStream(&s, ZvMOSTTypes::OPTYPE_STATUS);
  return bytesOf(s);
}
// A record as it travels.
inline Bytes rec(uint16_t tag, uint16_t value, const std::string& name) {
  Bytes b;
  be16(b, tag);
  be16(b, value);
  return cat(b, nameBytes(name));
}
inline uint32_t routingOf(uint16_t node) {
  return static_cast<uint32_t>(node) | (uint32_t{kClient} << 16);
}
// A new empty record of the named-record shape; the caller owns it.
inline tZvRecord namedRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}, uint16_t{0}, kMaxValue),
          new CZvParaString(CZvString(), kMaxName, false)};
}

class NamedList : public CZvFunctionPropMotherArrayMap {
 public:
  NamedList() : CZvFunctionPropMotherArrayMap(kMotherFktID) { mElementsPerRecord = kElements; }
  tZvRecord createNewRecord(uint16_t tag) override { return namedRecord(tag); }
  void fill(uint16_t lines) {
    for (uint16_t i = 1; i <= lines; ++i) {
      tZvRecord r = createNewRecord(i);
      r[1]->setValueUINT16(static_cast<uint16_t>(10 * i));
      r[2]->setValueString(CZvString(("n" + std::to_string(i)).c_str()));
      insertNewRecord(r, -1);
    }
  }
  uint16_t value(uint16_t tag) const {
    CZvParameterBase* p = getParam(tag, 1);
    return p == nullptr ? 0 : p->getValueUINT16();
  }
};

class WindowDevice : public CZvDeviceBase {
 public:
  explicit WindowDevice(IZvMOSTClientPort* client)
      : CZvDeviceBase(kFBlock, kInst, nullptr, client, true) {}
  CZvFunctionBase* getCreateArrayWindowPtr() override { return &create; }
  CZvFunctionBase* getDestroyArrayWindowPtr() override { return &destroy; }
  CZvFunctionBase* getMoveArrayWindowPtr() override { return &move; }
  CZvFunctionBase* getSearchArrayWindowPtr() override { return &search; }
  CZvFunctionBase* getDynArrayInsPtr() override { return &ins; }
  CZvFunctionCreateArrayWindow create;
  CZvFunctionDestroyArrayWindow destroy;
  CZvFunctionMoveArrayWindow move;
  CZvFunctionSearchArrayWindow search;
  CZvFunctionDynArrayIns ins;
};

class RecordingConsumer : public IZvDeviceInfoConsumer {
 public:
  explicit RecordingConsumer(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override { events.push_back(event.getData()); }
  std::vector<CZvDeviceInfoData> events;
};

struct SReport {
  uint16_t fktID;
  uint8_t opType;
  uint16_t target;
  Bytes payload;
};

// A command from node to the FBlock, through the port's device admin.
inline void dispatchFrom(CZvFakeMOSTClientPort& port, uint16_t node, uint16_t fktID, uint8_t opType,
                         const Bytes& payload) {
  CZvMOSTHeader header(node, kFBlock, kInst, fktID, opType, static_cast<uint16_t>(payload.size()));
  CZvMOSTMessageData m(header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
                       DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                       DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  m.routingAddress = routingOf(node);
  port.getDeviceAdmin().dispatchMOSTMessage(m);
}
// What the FBlock sent through the port so far; the port forgets it.
inline std::vector<SReport> takeSent(CZvFakeMOSTClientPort& port) {
  std::vector<SReport> out;
  for (const auto& msg : port.sent) {
    out.push_back(
        {msg.header.functionID, msg.header.opType, msg.header.targetAddress, bytesOf(msg.data)});
  }
  port.sent.clear();
  return out;
}

// What the loops around a mother array share: the fake port with the
// application's event recorder, and requests as any controller node.
class FBlockLoop {
 public:
  FBlockLoop() : adapter(&port), events(adapter) { port.clientID = 9; }
  virtual ~FBlockLoop() = default;

  // Sends the command; what the FBlock sent back.
  virtual std::vector<SReport> command(uint16_t fktID, uint8_t opType, const Bytes& payload,
                                       uint16_t node = kNodeA) = 0;
  // A method request: sender handle, then body.
  std::vector<SReport> method(uint16_t fktID, const Bytes& body, uint16_t node = kNodeA,
                              uint8_t opType = ZvMOSTTypes::OPTYPE_STARTRESULTACK) {
    Bytes payload;
    be16(payload, kSenderHandle);
    return command(fktID, opType, cat(payload, body), node);
  }
  std::vector<SReport> create(uint16_t tag, uint8_t size, uint16_t node = kNodeA) {
    Bytes body;
    be16(body, kMotherFktID);
    be16(body, tag);
    body.push_back(size);
    return method(ZvArrayWindow::kFktIDCreate, body, node);
  }
  std::vector<CZvDeviceInfoData> takeEvents() {
    CZvEventLoop::current().runUntilIdle();
    std::vector<CZvDeviceInfoData> out;
    out.swap(events.events);
    return out;
  }

  CZvFakeMOSTClientPort port;
  CZvMOSTAdapter adapter;
  RecordingConsumer events;
};

// Commands are answered as they are read; events wait for takeEvents.
class WindowLoop : public FBlockLoop {
 public:
  explicit WindowLoop(uint16_t lines, uint16_t poolSize = 2) {
    device = new WindowDevice(&port);
    port.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
    device->addFunction(&device->create);
    device->addFunction(&device->destroy);
    device->addFunction(&device->move);
    device->addFunction(&device->search);
    device->addFunction(&device->ins);
    device->addFunction(&list);
    device->addMotherArrayMap(kMotherFktID, &list);
    list.iArray();
    list.fill(lines);
    list.addObserver(&events);
    for (uint16_t i = 0; i < poolSize; ++i)
      list.addWindowFktID(static_cast<uint16_t>(kFirstWindowFktID + i));
  }
  ~WindowLoop() override { list.cleanupAll(); }

  std::vector<SReport> command(uint16_t fktID, uint8_t opType, const Bytes& payload,
                               uint16_t node = kNodeA) override {
    port.sent.clear();
    dispatchFrom(port, node, fktID, opType, payload);
    return takeSent(port);
  }

  WindowDevice* device;  // owned by the port's admin
  NamedList list;
};

}  // namespace motherarraytest

#endif  // FBKIT_COLLECTIONS_TESTS_MOTHER_ARRAY_TEST_SUPPORT_H
