// A mother array on both sides, in one process: the FBlock of
// mother_array_test_support.h (named records, a pool of window function
// IDs) and a plain logical device holding a mother array shadow, whose
// window method shadows the device makes on demand. A relay hands every
// message the client sends to the other side until nothing is left.
#ifndef FBKIT_COLLECTIONS_TESTS_LOG_FUNC_WINDOW_TEST_SUPPORT_H
#define FBKIT_COLLECTIONS_TESTS_LOG_FUNC_WINDOW_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/collections/log_func_array_window_methods.h"
#include "fbkit/collections/log_func_prop_array_window.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "fbkit/collections/tests/mother_array_test_support.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"

namespace windowtest {

using motherarraytest::Bytes;
using motherarraytest::kElements;
using motherarraytest::kFirstWindowFktID;
using motherarraytest::kMotherFktID;

// Packs the FBlock ID into the high byte and the instance into the low byte. For example, FBlock
// 0x10 with instance 0x01 would give 0x1001. The device admin and the logical device admin are
// both keyed by this value.
constexpr uint16_t kFBlockKey = (uint16_t{motherarraytest::kFBlock} << 8) | motherarraytest::kInst;
// The node that reports appear to come from in deliver. informationConnect maps kFBlockKey to this
// node.
constexpr uint16_t kFBlockNode = 0x0200;
// The node commands appear to come from. It is also the node the client answers as, so the
// FBlock's answers are addressed back to it.
constexpr uint16_t kControllerNode = 0x0300;
// deliver puts this in the high 16 bits of every routing address.
constexpr uint16_t kClientID = 5;

// A window shadow whose records match the FBlock's named records. Each record has the tag, a value
// and a name.
class NamedWindow : public CZvLogFuncPropArrayWindow {
 public:
  NamedWindow() : CZvLogFuncPropArrayWindow(CZvLogFuncBaseConfig()) {
    // Set here so that every window shadow made on demand splits records into the same number of
    // elements.
    mElementsPerRecord = kElements;
  }
  // Element 0 is a number holding the tag itself. Element 1 is a number that starts at 0 and is
  // bounded by 0 and kMaxValue. Element 2 is a string limited to kMaxName characters.
  tZvRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag),
            new CZvParaNumber(uint16_t{0}, uint16_t{0}, motherarraytest::kMaxValue),
            new CZvParaString(CZvString(), motherarraytest::kMaxName, false)};
  }
  // Reads element 1 of the record with this tag. It returns 0 when getParam finds nothing, so a
  // missing record cannot be told apart from a stored 0.
  uint16_t value(uint16_t tag) const {
    CZvParameterBase* p = getParam(tag, 1);
    return p == nullptr ? 0 : p->getValueUINT16();
  }
};

class NamedMother : public CZvLogFuncPropMotherArray {
 public:
  // The function ID must be kMotherFktID so that reports for the FBlock's mother array reach this
  // shadow.
  NamedMother() : CZvLogFuncPropMotherArray(CZvLogFuncBaseConfig()) { setFunctionID(kMotherFktID); }
  // Counts calls to createArrayWindowFunction, so tests can see how many window shadows the mother
  // made.
  int windowsMade = 0;

 protected:
  // The window function ID argument is ignored, so every window gets the same NamedWindow layout.
  CZvLogFuncPropArrayWindow* createArrayWindowFunction(uint16_t) override {
    ++windowsMade;
    return new NamedWindow();
  }
};

// Collects the data of every log-device info event from the functions it observes.
class Recorder : public IZvLogDevInfoConsumer {
 public:
  explicit Recorder(CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter) {}
  void processEvent(const CZvLogDevInfoEvent& event) override { events.push_back(event.getData()); }
  // Runs the event loop first so that queued events are recorded. The swap empties the vector, so
  // each call returns only the events since the previous take.
  std::vector<CZvLogDevInfoData> take() {
    CZvEventLoop::current().runUntilIdle();
    std::vector<CZvLogDevInfoData> out;
    out.swap(events);
    return out;
  }
  std::vector<CZvLogDevInfoData> events;
};

class WindowWorld {
 public:
  // The steps run in order. First the client gets its identity and the FBlock gets its functions,
  // mother map, records and window ID pool. Then the controller side is connected and observed.
  // The initial exchange is relayed, and its events are dropped so that a test starts with an
  // empty recorder. With the default poolSize of 2, the IDs kFirstWindowFktID and
  // kFirstWindowFktID + 1 are free.
  explicit WindowWorld(uint16_t lines, uint16_t poolSize = 2)
      : adapter(&client),
        device(new motherarraytest::WindowDevice(&client)),
        logDev(motherarraytest::kFBlock, motherarraytest::kInst, nullptr, &client),
        events(adapter) {
    client.responseMOSTClient(kClientID, kControllerNode);
    client.getDeviceAdmin().addDevice(kFBlockKey, device);
    device->addFunction(&device->create);
    device->addFunction(&device->destroy);
    device->addFunction(&device->move);
    device->addFunction(&device->search);
    device->addFunction(&list);
    // Maps the mother ID to the list, so creation requests naming kMotherFktID are handled by this
    // list.
    device->addMotherArrayMap(kMotherFktID, &list);
    list.iArray();
    list.fill(lines);
    for (uint16_t i = 0; i < poolSize; ++i)
      list.addWindowFktID(static_cast<uint16_t>(kFirstWindowFktID + i));
    client.getLogDevAdmin().addLogDev(kFBlockKey, &logDev);
    // Without this mapping the logical device would not know which node to address its requests
    // to.
    client.informationConnect({{kFBlockNode, kFBlockKey}});
    logDev.addFunction(&mother);
    mother.addObserver(&events);
    // Requests sent during connection must travel both ways before tests run.
    relay();
    events.take();
  }
  ~WindowWorld() {
    // Both sides share one client, so the FBlock's sessions are cleaned up before the logical
    // device is unregistered.
    list.cleanupAll();
    client.getLogDevAdmin().removeLogDev(&logDev);
  }

  // Each round lets the loop settle, takes all that the client sent, and delivers it to the other
  // side. Answers produced while delivering are picked up in the next round. The loop stops when
  // nothing was sent or after kMaxRounds, which bounds an endless exchange.
  void relay() {
    for (int round = 0; round < kMaxRounds; ++round) {
      CZvEventLoop::current().runUntilIdle();
      if (client.sent.empty()) break;
      std::vector<DSYSMOSTTypes::MessageType> batch;
      // Swapping first means that sends made during deliver land in an empty client.sent, not in
      // the vector being iterated.
      batch.swap(client.sent);
      for (const auto& msg : batch)
        deliver(msg.header.functionID, msg.header.opType, bytesOf(msg.data));
    }
    // Lets events raised by the last round's deliveries run before the caller checks state.
    CZvEventLoop::current().runUntilIdle();
  }

  // A message as the other side would send it: commands reach the FBlock,
  // reports the logical device.
  void deliver(uint16_t fktID, uint8_t opType, const Bytes& payload) {
    const bool command = ZvMOSTTypes::isCommand(opType);
    const uint16_t sender = command ? kControllerNode : kFBlockNode;
    const CZvByteStream data(payload.data(), static_cast<uint32_t>(payload.size()));
    CZvMOSTHeader header(sender, motherarraytest::kFBlock, motherarraytest::kInst, fktID, opType,
                         static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(header, data, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                         DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    // The low 16 bits are the sender node and the high 16 bits are the client ID. For example, a
    // command from 0x0300 with client 5 gives 0x00050300.
    m.routingAddress = static_cast<uint32_t>(sender) | (uint32_t{kClientID} << 16);
    if (command) {
      client.getDeviceAdmin().dispatchMOSTMessage(m);
    } else {
      client.getLogDevAdmin().dispatchMOSTMessage(m);
    }
  }

  // The sender handle of the last request sent and not yet relayed.
  uint16_t lastHandle() const {
    const std::vector<uint8_t> p = client.lastPayload();
    // The first two payload bytes are read big-endian. For example, {0x12, 0x34, …} gives 0x1234.
    // A payload shorter than two bytes gives 0.
    return p.size() < 2 ? 0 : static_cast<uint16_t>((p[0] << 8) | p[1]);
  }

  // Creates a view through both sides; its ID.
  uint16_t createView(uint16_t tag, uint8_t size) {
    const uint16_t view = mother.addView(tag, size);
    // The request and all its answers are relayed before the ID is returned, so both sides know
    // the view when the caller uses it.
    relay();
    return view;
  }
  NamedWindow* window(uint16_t view) const {
    // The cast holds only because NamedMother makes every window as a NamedWindow.
    return static_cast<NamedWindow*>(mother.getWindow(view));
  }

  // Copies the buffer's bytes so they can be compared with Bytes values.
  static Bytes bytesOf(const CZvBuffer& b) { return Bytes(b.getData(), b.getData() + b.getSize()); }

  static constexpr int kMaxRounds = 64;
  // Members are built in declaration order. The clock comes first. The client comes before adapter
  // and device, which take its address. The adapter comes before events, which takes it.
  CZvVirtualClockScope clock;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  motherarraytest::WindowDevice* device;  // owned by the client's admin
  motherarraytest::NamedList list;
  CZvLogDevBase logDev;
  NamedMother mother;
  Recorder events;
};

}  // namespace windowtest

#endif  // FBKIT_COLLECTIONS_TESTS_LOG_FUNC_WINDOW_TEST_SUPPORT_H
