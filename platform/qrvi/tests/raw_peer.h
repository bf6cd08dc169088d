// What the transport tests need to play a peer on a plain socket: the
// connection to a server, and the frames a peer sends.
#ifndef PLATFORM_QRVI_TESTS_RAW_PEER_H
#define PLATFORM_QRVI_TESTS_RAW_PEER_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/qrvi/control_codec.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/socket_transport.h"

namespace ZvRawPeer {

// A blocking socket connected to the server of interface and role; false
// (fd still open, or -1) when none listens.
inline bool connect(const char* interfaceName, const char* roleName, int& fd) {
  sockaddr_un address;
  socklen_t length = 0;
  if (fd < 0) fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd >= 0 && CZvSocketTransport::makeAddress(interfaceName, roleName, address, length) &&
         ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
}

inline std::vector<uint8_t> encode(const SZvServiceFrame& frame) {
  std::vector<uint8_t> bytes;
  ZvEncodeServiceFrame(frame, bytes);
  return bytes;
}

inline std::vector<uint8_t> hello(const char* interfaceName, const char* roleName) {
  SZvServiceFrame frame;
  frame.type = ZvServices::FRAME_HELLO;
  CZvQRVOStream body;
  ZvServices::encodeHello(interfaceName, roleName, body);
  frame.body = body.takeBytes();
  return encode(frame);
}

// A request whose parameters are the given 32-bit values.
inline std::vector<uint8_t> request(uint32_t id, const std::vector<uint32_t>& values) {
  SZvServiceFrame frame;
  frame.type = ZvServices::FRAME_REQUEST;
  frame.kind = ZvServices::KIND_REQUEST;
  frame.updateID = id;
  frame.sequence = 1;
  CZvQRVOStream params;
  for (uint32_t value : values) params.writeU32(value);
  frame.body = params.takeBytes();
  return encode(frame);
}

}  // namespace ZvRawPeer

#endif  // PLATFORM_QRVI_TESTS_RAW_PEER_H
