// The framing of middleware traffic between processes: a fixed 28-byte header
// in front of each parameter block. Every field is little-endian.
//
//   0  u32 magic "ZVQR"        12 u32 result or request kind
//   4  u32 body length         16 u32 update ID
//   8  u16 frame type          20 u32 sequence number
//  10  u16 flags (0)           24 u32 registration number
//  28  body (a wire-stream parameter block, or the handshake)
#ifndef PLATFORM_QRVI_SERVICE_FRAME_H
#define PLATFORM_QRVI_SERVICE_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZvServices {

enum FrameType : uint16_t {
  FRAME_HELLO = 1,     // client to server: interface name, role name, version
  FRAME_WELCOME = 2,   // server to client: the offer is there, requests may flow
  FRAME_REQUEST = 3,   // proxy to stub: a request or a notification request
  FRAME_RESPONSE = 4,  // stub to proxy: a response, update or failure
};

constexpr uint32_t kFrameMagic = 0x5251565A;  // "ZVQR" in memory order
constexpr uint32_t kFrameHeaderSize = 28;
// Larger bodies are refused: nothing on this interface comes near it, and a
// garbled length must not make the reader allocate gigabytes.
constexpr uint32_t kMaxFrameBody = 16u * 1024u * 1024u;
// A HELLO carries two names that together fit a socket address (108
// bytes); a WELCOME is empty. A longer handshake is refused from its header.
constexpr uint32_t kMaxHandshakeBody = 256;

}  // namespace ZvServices

struct SZvServiceFrame {
  uint16_t type = 0;
  uint32_t kind = 0;
  uint32_t updateID = 0;
  uint32_t sequence = 0;
  uint32_t registration = 0;
  std::vector<uint8_t> body;
};

// A frame kept to receive or send the next message into: its body keeps
// its storage, except after a large message, which must not stay allocated
// for as long as the frame is kept.
void ZvTrimKeptFrame(SZvServiceFrame& frame);

// Called after freeing storage of freedBytes: from 1 MiB on, the memory the
// allocator holds free is handed back to the system. (glibc keeps as much
// as the largest block freed lately for reuse: after one peer's large frame
// the process would otherwise stay that much larger for as long as it runs.)
void ZvGiveBackFreedMemory(size_t freedBytes);

// A frame to send, lent by this thread: its body keeps its storage from one
// send to the next, where a fresh frame would allocate and free it each
// time. A send made while the thread's frame is lent (a nested one) gets a
// frame of its own. Every field starts zero and the body empty.
class CZvOutgoingFrame {
 public:
  CZvOutgoingFrame();
  ~CZvOutgoingFrame();
  CZvOutgoingFrame(const CZvOutgoingFrame&) = delete;
  CZvOutgoingFrame& operator=(const CZvOutgoingFrame&) = delete;
  SZvServiceFrame& operator*() { return *mFrame; }
  SZvServiceFrame* operator->() { return mFrame; }

 private:
  SZvServiceFrame mOwn;
  SZvServiceFrame* mFrame;
};

// Appends the frame's header and body to out.
void ZvEncodeServiceFrame(const SZvServiceFrame& frame, std::vector<uint8_t>& out);
// Writes the frame's header alone, for a body sent from where it lies.
void ZvEncodeServiceFrameHeader(const SZvServiceFrame& frame,
                                uint8_t (&header)[ZvServices::kFrameHeaderSize]);

// Cuts a byte stream received from a socket into frames.
class CZvServiceFrameAssembler {
 public:
  enum Result { FRAME_READY, NEED_MORE, MALFORMED };

  void append(const uint8_t* bytes, uint32_t size);
  // Takes the next complete frame. MALFORMED (bad magic, unknown type, flags
  // set, body larger than the current maximum) is final: the connection
  // should be closed. It is known from the header alone, before the body is
  // there. Storage above the kept limit is given back once consumed.
  Result next(SZvServiceFrame& frame);
  uint32_t buffered() const { return static_cast<uint32_t>(mBytes.size() - mOffset); }
  // The largest body accepted from here on (kMaxFrameBody at the start).
  void setMaxBody(uint32_t bytes) { mMaxBody = bytes; }

 private:
  void compact();

  std::vector<uint8_t> mBytes;
  size_t mOffset = 0;
  uint32_t mMaxBody = ZvServices::kMaxFrameBody;
  bool mBroken = false;
};

#endif  // PLATFORM_QRVI_SERVICE_FRAME_H
