// Feeds arbitrary commands of requesters into a device wrapper and
// arbitrary reports of the remote FBlock into its logical device, with
// connections and disconnections in between: any OPType, payload, sender,
// transmission info and function (local, wrapped, standard, unknown). After
// every step no function may hold two pending StartResult sessions or two
// StartResultAck sessions with one sender handle.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/fake_most_client_port.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "fbkit/wrapper/device_wrapper.h"
#include "fbkit/wrapper/log_dev_wrapper.h"
#include "platform/basalt/zv_trace.h"

namespace {

constexpr uint8_t kWrapperFBlock = 0x50;
constexpr uint8_t kRemoteFBlock = 0x22;
constexpr uint8_t kInst = 0x01;
constexpr uint16_t kRemoteNode = 0x0200;
constexpr uint16_t kLocal = 0x300;
// Standard, local, wrapped and unknown functions, and one beyond 12 bits.
constexpr uint16_t kFunctions[] = {0x000, 0x001, 0x002, 0x010, kLocal,
                                   0x400, 0x401, 0x420, 0x7FF, 0x1000};
constexpr uint16_t kSenders[] = {0x0101, 0x0300, 0x0301, 0x0100, 0x03C8};
constexpr size_t kMaxPayload = 24;
constexpr size_t kMaxSent = 256;

enum eStep : uint8_t {
  STEP_COMMAND,
  STEP_REPORT,
  STEP_CONNECT,
  STEP_DISCONNECT,
  STEP_ACTIVATE,
  STEP_COUNT
};

void checkSessions(const CZvDeviceWrapper& device) {
  for (uint16_t fktID : kFunctions) {
    CZvDeviceWrapper::SessionList sessions;
    if (!device.getSessions(fktID, sessions)) continue;
    int startResults = 0;
    for (const auto& s : sessions) {
      if (s.opType == ZvMOSTTypes::OPTYPE_STARTRESULT) ++startResults;
      int sameHandle = 0;
      for (const auto& t : sessions) {
        if (s.opType == ZvMOSTTypes::OPTYPE_STARTRESULTACK && t.opType == s.opType &&
            t.senderHandle == s.senderHandle) {
          ++sameHandle;
        }
      }
      if (sameHandle > 1) __builtin_trap();
    }
    if (startResults > 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Trace lines of rejected input would only slow the search down.
  static const bool quiet = [] {
    ZvTrace::setLevels("*=off");
    return true;
  }();
  (void)quiet;
  CZvFakeMOSTClientPort port;
  CZvDeviceWrapper device(kWrapperFBlock, kInst, nullptr, &port);
  CZvLogDevWrapper logDev(kRemoteFBlock, kInst, nullptr, &port);
  RecordingFunction local(kLocal, true);
  device.addFunction(&local);
  device.setLogDev(&logDev);
  logDev.setDevice(&device);

  CZvFuzzReader in(data, size);
  while (in.more()) {
    const uint8_t head = in.u8();
    const uint8_t pick = in.u8();
    const uint8_t op = in.u8() & ZvMOSTTypes::kLastOPType;
    const uint16_t fktID = kFunctions[(pick >> 4) % (sizeof kFunctions / sizeof kFunctions[0])];
    const uint16_t sender = kSenders[(pick & 0x0F) % (sizeof kSenders / sizeof kSenders[0])];
    const int32_t ti =
        head & 0x08 ? static_cast<int32_t>(in.u8() % (DSYSMOSTTypes::TRANSMISSION_FAILED_LAST + 1))
                    : DSYSMOSTTypes::TRANSMISSION_INFO_NONE;
    switch (static_cast<eStep>(head % STEP_COUNT)) {
      case STEP_COMMAND: {
        CZvMOSTMessageData m = makeCommand(sender, kWrapperFBlock, kInst, fktID, op,
                                           in.bytes(in.u8() % kMaxPayload), ti);
        device.setReceivedAsBroadcast(ti == DSYSMOSTTypes::TRANSMISSION_INFO_BROADCAST);
        device.processMOSTMessage(m);
        device.setReceivedAsBroadcast(false);
        break;
      }
      case STEP_REPORT: {
        CZvMOSTMessageData m = makeCommand(kRemoteNode, kRemoteFBlock, kInst, fktID, op,
                                           in.bytes(in.u8() % kMaxPayload), ti);
        logDev.processMOSTMessage(m);
        break;
      }
      case STEP_CONNECT:
        logDev.connected(kRemoteNode);
        break;
      case STEP_DISCONNECT:
        if (logDev.isConnected()) logDev.disconnected();
        break;
      case STEP_ACTIVATE:
        device.activate();
        break;
      default:
        break;
    }
    checkSessions(device);
    if (port.sent.size() > kMaxSent) port.clearSent();
  }
  return 0;
}
