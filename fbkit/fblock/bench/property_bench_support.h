// What the property benchmarks share: a client that only counts what the
// device hands it for sending, and a command to an FBlock (0x22 unless
// told) of instance 1 from a controller on node 0x1101.
#ifndef FBKIT_FBLOCK_BENCH_PROPERTY_BENCH_SUPPORT_H
#define FBKIT_FBLOCK_BENCH_PROPERTY_BENCH_SUPPORT_H

#include <cstdint>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_protocol.h"

namespace zv_bench {

class CountingClient : public CZvMOSTClientImpl {
 public:
  explicit CountingClient(const char* role) : CZvMOSTClientImpl(role) {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType&, bool) override { ++sent; }
  uint64_t sent = 0;
};

// A Set carries value as its one byte.
inline DSYSMOSTTypes::MessageType commandFor(uint16_t fktID, uint8_t opType, uint8_t value = 0,
                                             uint8_t fblockID = 0x22) {
  DSYSMOSTTypes::MessageType msg;
  msg.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
  msg.header.sourceAddress = 0x1101;
  msg.header.fblockID = fblockID;
  msg.header.instID = 0x01;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = 0x00071101;
  if (opType == ZvMOSTTypes::OPTYPE_SET) msg.data = CZvBuffer(&value, 1);
  return msg;
}

}  // namespace zv_bench

#endif  // FBKIT_FBLOCK_BENCH_PROPERTY_BENCH_SUPPORT_H
