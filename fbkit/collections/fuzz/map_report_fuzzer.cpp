// Feeds a controller holding a map shadow and its MapIns/MapDel shadows
// arbitrary reports (Status and Error of the map, ResultAck, ErrorAck and
// the rest of the methods) mixed with the application's own moves: remote
// insert and delete requests, commands, ended sessions. Every byte sequence
// must be handled without a crash or a leak.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/collections/log_func_prop_map.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

// The map's function ID. The shadow takes it and reports are addressed to it.
constexpr uint16_t kMapFktID = 0x300;
// The node the reports seem to come from, and where the shadow's FBlock is connected.
constexpr uint16_t kRemote = 0x0200;

class Shadow : public CZvLogFuncPropMap {
 public:
  // Every op type is available and the shadow is notifiable, so every report is taken. Four
  // elements per record, matching createNewRecord. The step parameter serves both increment and
  // decrement.
  Shadow() : CZvLogFuncPropMap(CZvLogFuncBaseConfig()) {
    setFunctionID(kMapFktID);
    setAvailableOPTypes(0xFFFFFFFF);
    setNotifiable(true);
    setElementsPerRecord(4);
    mIncParams.addParameter(&step);
    mDecParams.addParameter(&step);
  }
  tRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{99}),
            new CZvParaString(), new CZvParaStream(4)};
  }
  CZvParaNumber step{uint8_t{1}};
};

// The overrides hand the shadow its MapIns and MapDel shadows through the logical device.
class LogDev : public CZvLogDevBase {
 public:
  explicit LogDev(IZvMOSTClientPort* client)
      : CZvLogDevBase(0x22, 0x01, nullptr, client),
        ins(CZvLogFuncBaseConfig()),
        del(CZvLogFuncBaseConfig()) {}
  CZvLogFuncBase* getMapInsPtr() override { return &ins; }
  CZvLogFuncBase* getMapDelPtr() override { return &del; }
  CZvLogFuncMapIns ins;
  CZvLogFuncMapDel del;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  // Client ID 5 on node 0x0101, the controller's own side.
  client.responseMOSTClient(5, 0x0101);
  {
    LogDev dev(&client);
    Shadow shadow;
    dev.addFunction(&shadow);
    dev.addFunction(&dev.ins);
    dev.addFunction(&dev.del);
    // The logical device is registered under key 0x2201, the same value informationConnect pairs
    // with kRemote.
    client.getLogDevAdmin().addLogDev(0x2201, &dev);
    client.informationConnect({{kRemote, 0x2201}});

    std::vector<uint16_t> insHandles;
    std::vector<uint16_t> delHandles;
    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      // what % 6 picks the move: 0–2 send a report, 3 is a remote insert, 4 a remote delete, 5 the
      // application. For reports, (what >> 3) % 3 picks the map or one of its methods.
      switch (what % 6) {
        case 0:
        case 1:
        case 2: {  // a report of the map or one of the methods
          static const uint16_t kFunctions[] = {kMapFktID, CZvLogFuncMapIns::kFunctionID,
                                                CZvLogFuncMapDel::kFunctionID};
          const uint16_t fktID = kFunctions[(what >> 3) % 3];
          uint8_t opType = in.u8() & 0x0F;
          // Command op types become Status, so the shadow only ever receives report op types.
          if (opType <= ZvMOSTTypes::kLastCommandOPType) opType = ZvMOSTTypes::OPTYPE_STATUS;
          CZvByteStream payload;
          // A method report with bit 0x40 starts with the handle of one of our open requests, or 0
          // when none is open. This lets ResultAck and ErrorAck hit live sessions.
          if (fktID != kMapFktID && (what & 0x40) != 0) {
            // Answer a request of ours: its sender handle first.
            const std::vector<uint16_t>& open =
                fktID == CZvLogFuncMapIns::kFunctionID ? insHandles : delHandles;
            payload.writeU16BE(open.empty() ? 0 : open[in.u8() % open.size()]);
          }
          const CZvByteStream rest = in.stream(in.u8());
          payload.write(rest.getData(), rest.getSize());
          CZvMOSTHeader header(kRemote, 0x22, 0x01, fktID, opType,
                               static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          client.getLogDevAdmin().dispatchMOSTMessage(m);
          break;
        }
        case 3: {  // a remote insert
          // Zero to three lines are added. Only handles whose send succeeded are kept for later
          // answers and clean-up.
          const uint16_t h = shadow.createInsertSession();
          for (uint8_t n = in.u8() % 4; n > 0; --n) shadow.addLineToInsert(h);
          if (shadow.sendInsertSession(h)) insHandles.push_back(h);
          break;
        }
        case 4: {  // a remote delete
          const uint16_t h = shadow.createDeleteSession();
          // Removal names input tags, which may be unknown to the shadow.
          for (uint8_t n = in.u8() % 4; n > 0; --n) shadow.addLineToRemove(in.u16(), h);
          if (shadow.sendDeleteSession(h)) delHandles.push_back(h);
          break;
        }
        default: {
          const uint8_t op = in.u8();
          // Ends every tracked session and forgets their handles, so later reports to them are
          // stray.
          if (op & 0x80) {  // the application ends its sessions
            for (uint16_t h : insHandles) shadow.deleteInsertSession(h);
            for (uint16_t h : delHandles) shadow.deleteDeleteSession(h);
            insHandles.clear();
            delHandles.clear();
          } else if ((op & 0x0F) <= ZvMOSTTypes::OPTYPE_DECREMENT) {
            shadow.send(op & 0x0F, static_cast<int8_t>(in.u8()), static_cast<int8_t>(in.u8()));
          }
          break;
        }
      }
      client.sent.clear();
      // Runs what the report or command queued before the next step.
      CZvEventLoop::current().runUntilIdle();
    }
    // Ends the sessions still open before the shadow and logical device go out of scope.
    for (uint16_t h : insHandles) shadow.deleteInsertSession(h);
    for (uint16_t h : delHandles) shadow.deleteDeleteSession(h);
  }
  return 0;
}
