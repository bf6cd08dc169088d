// Feeds a controller holding a mother array shadow, its window shadows and
// the window method shadows (made by the logical device on demand)
// arbitrary reports: window Status and Error, ResultAck and ErrorAck of the
// four methods, answering requests of ours or none, mixed with the
// application's own requests (create, move, search, destroy, clean-up,
// disconnect). Every byte sequence must be handled without a crash or a
// leak, and every view's window must stay entered in the device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/log_func_prop_array_window.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

constexpr uint16_t kMotherFktID = 0x400;
constexpr uint16_t kRemote = 0x0200;
constexpr uint8_t kFBlock = 0x22;
constexpr uint8_t kInst = 0x01;
constexpr uint16_t kKey = 0x2201;
constexpr uint16_t kWindowFktIDs[] = {0xA00, 0xA01, 0xA02};
constexpr uint16_t kMethods[] = {ZvArrayWindow::kFktIDCreate, ZvArrayWindow::kFktIDDestroy,
                                 ZvArrayWindow::kFktIDMove, ZvArrayWindow::kFktIDSearch};

class Window : public CZvLogFuncPropArrayWindow {
 public:
  Window() : CZvLogFuncPropArrayWindow(CZvLogFuncBaseConfig()) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint16_t{0}, uint16_t{0}, uint16_t{9999}),
            new CZvParaString(CZvString(), 8, false)};
  }
};

class Mother : public CZvLogFuncPropMotherArray {
 public:
  Mother() : CZvLogFuncPropMotherArray(CZvLogFuncBaseConfig()) { setFunctionID(kMotherFktID); }

 protected:
  CZvLogFuncPropArrayWindow* createArrayWindowFunction(uint16_t) override { return new Window(); }
};

// Every view's window is the device's function under the view's window ID,
// and no two views share one.
void checkViews(const Mother& mother, CZvLogDevBase& dev) {
  std::vector<uint16_t> seen;
  for (uint16_t view : mother.getViews()) {
    const CZvLogFuncPropMotherArray::tSession* s = mother.getSession(view);
    if (s == nullptr || s->window == nullptr || dev.findFunction(s->windowFktID) != s->window)
      std::abort();
    for (uint16_t other : seen) {
      if (other == s->windowFktID) std::abort();
    }
    seen.push_back(s->windowFktID);
  }
}

void deliver(CZvCapturingMOSTClient& client, uint16_t fktID, uint8_t opType,
             const CZvByteStream& payload) {
  CZvMOSTHeader header(kRemote, kFBlock, kInst, fktID, opType,
                       static_cast<uint16_t>(payload.getSize()));
  CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                       DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  client.getLogDevAdmin().dispatchMOSTMessage(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(5, 0x0101);
  {
    CZvLogDevBase dev(kFBlock, kInst, nullptr, &client);
    Mother mother;
    dev.addFunction(&mother);
    client.getLogDevAdmin().addLogDev(kKey, &dev);
    client.informationConnect({{kRemote, kKey}});

    // Sender handles of the requests sent, per method.
    std::vector<uint16_t> handles[4];
    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      switch (what % 5) {
        case 0:
        case 1: {  // a window report
          const uint16_t fktID = kWindowFktIDs[(what >> 3) % 3];
          const uint8_t opType =
              (what & 0x80) != 0 ? ZvMOSTTypes::OPTYPE_ERROR : ZvMOSTTypes::OPTYPE_STATUS;
          deliver(client, fktID, opType, in.stream(in.u8()));
          break;
        }
        case 2: {  // an answer to a method: ResultAck, ErrorAck or anything
          const size_t method = (what >> 3) % 4;
          const uint8_t kind = in.u8();
          const uint8_t opType = (kind & 0x03) == 0   ? ZvMOSTTypes::OPTYPE_RESULTACK
                                 : (kind & 0x03) == 1 ? ZvMOSTTypes::OPTYPE_ERRORACK
                                                      : static_cast<uint8_t>(kind >> 4);
          CZvByteStream payload;
          if ((kind & 0x04) != 0 && !handles[method].empty()) {
            payload.writeU16BE(handles[method][in.u8() % handles[method].size()]);
          }
          const CZvByteStream rest = in.stream(in.u8());
          payload.write(rest.getData(), rest.getSize());
          deliver(client, kMethods[method], opType, payload);
          break;
        }
        case 3: {  // the application's requests
          const std::vector<uint16_t> views = mother.getViews();
          const uint16_t view = views.empty() ? in.u16() : views[in.u8() % views.size()];
          const uint8_t op = in.u8();
          switch (op % 4) {
            case 0: {
              const uint16_t h = mother.addView(in.u16(), in.u8());
              if (h != CZvLogFuncPropMotherArray::kNoView) handles[0].push_back(h);
              break;
            }
            case 1:
              mother.deleteView(view);
              break;
            case 2: {
              const uint8_t opType = (op & 0x10) != 0 ? ZvMOSTTypes::OPTYPE_STARTACK
                                                      : ZvMOSTTypes::OPTYPE_STARTRESULTACK;
              mother.moveView(view, in.u8(), in.u16(), in.u16(), opType);
              break;
            }
            default: {
              const CZvByteStream text = in.stream(in.u8() % 8);
              mother.searchView(view, in.u8(),
                                CZvString(std::string(reinterpret_cast<const char*>(text.getData()),
                                                      text.getSize())
                                              .c_str()));
              break;
            }
          }
          // The handles the requests went out with.
          for (const auto& msg : client.sent) {
            for (size_t m = 0; m < 4; ++m) {
              if (msg.header.functionID != kMethods[m] || msg.data.getSize() < 2) continue;
              handles[m].push_back(
                  static_cast<uint16_t>((msg.data.getData()[0] << 8) | msg.data.getData()[1]));
            }
          }
          break;
        }
        default: {
          const uint8_t op = in.u8();
          if ((op & 0x03) == 0) {
            mother.cleanup();
          } else if ((op & 0x03) == 1) {
            dev.disconnected();
            client.informationConnect({{kRemote, kKey}});
          }
          break;
        }
      }
      client.sent.clear();
      CZvEventLoop::current().runUntilIdle();
      checkViews(mother, dev);
    }
    client.getLogDevAdmin().removeLogDev(&dev);
  }
  return 0;
}
