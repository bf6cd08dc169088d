// Feeds an FBlock holding a mother array and the four window methods
// arbitrary commands from two controller nodes (to the methods, the
// mother and its window functions) mixed with the application's own moves
// (records inserted and removed, elements changed, Status, net-off). Every
// byte sequence must be handled without a crash, a leak or a read past a
// payload.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_mother_array.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

constexpr uint16_t kMotherFktID = 0x400;
constexpr uint16_t kFirstWindow = 0xA00;
constexpr uint16_t kPoolSize = 3;
constexpr uint16_t kNodes[] = {0x0101, 0x0102};

class Mother : public CZvFunctionPropMotherArrayMap {
 public:
  Mother() : CZvFunctionPropMotherArrayMap(kMotherFktID) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{99}),
            new CZvParaString(CZvString(), 8, false)};
  }
  void change(uint16_t tag, uint8_t value) {
    if (CZvParameterBase* p = getParam(tag, 1)) {
      if (p->setValueUINT8(value)) markModified(p, tag);
    }
  }
};

class Device : public CZvDeviceBase {
 public:
  explicit Device(IZvMOSTClientPort* client) : CZvDeviceBase(0x22, 0x01, nullptr, client, true) {}
  CZvFunctionBase* getCreateArrayWindowPtr() override { return &create; }
  CZvFunctionBase* getDestroyArrayWindowPtr() override { return &destroy; }
  CZvFunctionBase* getMoveArrayWindowPtr() override { return &move; }
  CZvFunctionBase* getSearchArrayWindowPtr() override { return &search; }
  CZvFunctionCreateArrayWindow create;
  CZvFunctionDestroyArrayWindow destroy;
  CZvFunctionMoveArrayWindow move;
  CZvFunctionSearchArrayWindow search;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(3, 0x0100);
  auto* device = new Device(&client);
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  {
    Mother mother;
    device->addFunction(&device->create);
    device->addFunction(&device->destroy);
    device->addFunction(&device->move);
    device->addFunction(&device->search);
    device->addFunction(&mother);
    device->addMotherArrayMap(kMotherFktID, &mother);
    mother.iArray();
    for (uint16_t i = 0; i < kPoolSize; ++i) mother.addWindowFktID(static_cast<uint16_t>(kFirstWindow + i));

    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      switch (what % 6) {
        case 0:
        case 1:
        case 2: {  // a command to a method, the mother or a window
          static const uint16_t kFunctions[] = {ZvArrayWindow::kFktIDCreate, ZvArrayWindow::kFktIDDestroy,
                                                ZvArrayWindow::kFktIDMove,   ZvArrayWindow::kFktIDSearch,
                                                kMotherFktID,                kFirstWindow,
                                                kFirstWindow + 1,            kFirstWindow + 2};
          const uint16_t fktID = kFunctions[(what >> 3) % 8];
          const uint16_t node = kNodes[(what >> 6) & 1];
          const uint8_t opType = in.u8() & 0x0F;
          const CZvByteStream payload = in.stream(in.u8());
          CZvMOSTHeader header(node, 0x22, 0x01, fktID, opType, static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          m.routingAddress = 0x00070000u | node;
          client.getDeviceAdmin().dispatchMOSTMessage(m);
          break;
        }
        case 3: {  // the application inserts a record or removes one
          if (what & 0x10) {
            const uint16_t tag = mother.calculateTagValue();
            mother.insertNewRecord(mother.createNewRecord(tag), static_cast<int8_t>(in.u8()));
          } else {
            // Any line but the end line.
            const size_t index = in.u8();
            if (index + 1 < mother.getTags().size()) {
              const tZvRecord line = *mother.getRecord(static_cast<int32_t>(index));
              mother.removeRecord(line);
            }
          }
          mother.updateArrayWindows();
          break;
        }
        case 4:
          mother.change(mother.getTag4Pos(in.u8()), in.u8());
          mother.send(ZvMOSTTypes::OPTYPE_STATUS);
          break;
        default:
          device->netOff(what & 1, kNodes[(what >> 1) & 1], kNodes[(what >> 2) & 1]);
          break;
      }
      client.sent.clear();
    }
    CZvEventLoop::current().runUntilIdle();
  }
  return 0;
}
