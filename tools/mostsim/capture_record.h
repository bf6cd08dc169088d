// One routed MOST message as a packet of a mostsim capture (link type
// USER0, 147: a private link type, since no registered one carries the MOST
// header together with the route; the Lua dissector in
// tools/mostsim/wireshark/ claims it). All numbers big-endian, as on the
// MOST bus:
//
//   offset size field
//        0    1 record version (1)
//        1    1 direction: 0 TX (as its client sent it), 1 RX (as a client
//               receives it), 2 TX FAILED (bounced back to its sender)
//        2    4 transmission info (signed)
//        6    4 client ID (the sender for TX, else the receiver)
//       10    2 source device address
//       12    2 target device address
//       14    1 FBlock ID
//       15    1 instance ID
//       16    2 function ID (12 bits)
//       18    1 OPType (4 bits)
//       19    1 reserved (0)
//       20    4 payload length
//       24    n payload
#ifndef TOOLS_MOSTSIM_CAPTURE_RECORD_H
#define TOOLS_MOSTSIM_CAPTURE_RECORD_H

#include <cstdint>
#include <vector>

#include "tools/common/most_decoder.h"

namespace ZvCaptureRecord {

constexpr uint16_t kLinkType = 147;  // LINKTYPE_USER0
constexpr uint8_t kVersion = 1;
constexpr uint32_t kHeaderSize = 24;

// The record of message, header and payload.
std::vector<uint8_t> encode(const SZvMostMessage& message);

}  // namespace ZvCaptureRecord

#endif  // TOOLS_MOSTSIM_CAPTURE_RECORD_H
