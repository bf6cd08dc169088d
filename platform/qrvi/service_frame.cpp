/*
 * Builds and parses the frames of the middleware's byte stream: a fixed little-endian header of
 * magic, body size, type, a zero field, kind, update ID, sequence and registration, followed by
 * the body. On each thread the first CZvOutgoingFrame borrows one kept frame, and a second while
 * it is borrowed uses its own. Kept frames and the assembler's buffer give back storage above
 * kZvKeptStorageLimit, and on glibc large releases are handed back to the system. The assembler
 * collects received bytes and hands out complete frames in order; after one bad header it refuses
 * everything.
 */
#include "platform/qrvi/service_frame.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/basalt/zv_thread_slot.h"
#include "platform/qrvi/qrvi_stream.h"

namespace {

// Releases smaller than this are not followed by malloc_trim.
constexpr size_t kGiveBackAbove = 1024 * 1024;

// Little-endian, byte by byte, into room that is there already.
void putU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Accepts exactly the values from FRAME_HELLO through FRAME_RESPONSE, both included.
bool isKnownType(uint16_t type) {
  return type >= ZvServices::FRAME_HELLO && type <= ZvServices::FRAME_RESPONSE;
}

struct SLentFrame {
  SZvServiceFrame frame;
  bool lent = false;
};
// Every request and answer of the thread takes and gives back its frame.
SLentFrame& lentFrame() { return ZvThreadSlot<SLentFrame>::get(); }

}  // namespace

// The kept frame's fields are reset and its body cleared, keeping its capacity for the next frame
// on this thread.
CZvOutgoingFrame::CZvOutgoingFrame() : mFrame(&mOwn) {
  SLentFrame& lent = lentFrame();
  if (lent.lent) return;
  lent.lent = true;
  mFrame = &lent.frame;
  mFrame->type = 0;
  mFrame->kind = 0;
  mFrame->updateID = 0;
  mFrame->sequence = 0;
  mFrame->registration = 0;
  mFrame->body.clear();
}

// Only the borrower gives the kept frame back, looking up lentFrame() again on the destroying
// thread.
CZvOutgoingFrame::~CZvOutgoingFrame() {
  if (mFrame == &mOwn) return;
  SLentFrame& lent = lentFrame();  // the frame lent in the constructor
  ZvTrimKeptFrame(lent.frame);
  lent.lent = false;
}

void ZvTrimKeptFrame(SZvServiceFrame& frame) {
  const size_t capacity = frame.body.capacity();
  if (capacity <= kZvKeptStorageLimit) return;
  // Swapping with an empty vector releases the capacity; clear() would keep it.
  std::vector<uint8_t>().swap(frame.body);
  ZvGiveBackFreedMemory(capacity);
}

void ZvGiveBackFreedMemory(size_t freedBytes) {
#if defined(__GLIBC__)
  // Measured: about 4 ms after a 16 MiB block on a loaded machine, most of
  // it the handing back itself.
  if (freedBytes >= kGiveBackAbove) ::malloc_trim(0);
#else
  (void)freedBytes;
#endif
}

// Appends, so several frames can queue in one buffer. Example: capacity 100 and 150 needed
// reserves 200; 250 needed reserves 250.
void ZvEncodeServiceFrame(const SZvServiceFrame& frame, std::vector<uint8_t>& out) {
  // Grow geometrically: an exact reserve per frame would copy the whole
  // buffer again for every frame appended.
  size_t needed = out.size() + ZvServices::kFrameHeaderSize + frame.body.size();
  if (out.capacity() < needed)
    out.reserve(needed > 2 * out.capacity() ? needed : 2 * out.capacity());
  uint8_t header[ZvServices::kFrameHeaderSize];
  ZvEncodeServiceFrameHeader(frame, header);
  out.insert(out.end(), header, header + sizeof header);
  out.insert(out.end(), frame.body.begin(), frame.body.end());
}

void ZvEncodeServiceFrameHeader(const SZvServiceFrame& frame,
                                uint8_t (&header)[ZvServices::kFrameHeaderSize]) {
  putU32(header, ZvServices::kFrameMagic);
  putU32(header + 4, static_cast<uint32_t>(frame.body.size()));
  putU16(header + 8, frame.type);
  // Always zero; next() treats anything else as malformed.
  putU16(header + 10, 0);
  putU32(header + 12, frame.kind);
  putU32(header + 16, frame.updateID);
  putU32(header + 20, frame.sequence);
  putU32(header + 24, frame.registration);
}

void CZvServiceFrameAssembler::append(const uint8_t* bytes, uint32_t size) {
  if (mBroken || size == 0) return;
  // Consumed bytes are dropped only once more than 64 KiB of them have piled up, not on every
  // append.
  if (mOffset > 64 * 1024) compact();
  mBytes.insert(mBytes.end(), bytes, bytes + size);
}

// Drops what has been consumed, so a long-lived connection keeps neither
// every byte it ever received nor the room one large frame once took.
void CZvServiceFrameAssembler::compact() {
  const size_t rest = mBytes.size() - mOffset;
  const size_t capacity = mBytes.capacity();
  // A large buffer with little left is replaced by a right-sized copy of the rest; otherwise the
  // consumed prefix is erased in place and the capacity kept.
  if (capacity > kZvKeptStorageLimit && rest <= kZvKeptStorageLimit) {
    std::vector<uint8_t> smaller(mBytes.begin() + static_cast<std::ptrdiff_t>(mOffset),
                                 mBytes.end());
    mBytes.swap(smaller);
    std::vector<uint8_t>().swap(smaller);
    ZvGiveBackFreedMemory(capacity);
  } else {
    mBytes.erase(mBytes.begin(), mBytes.begin() + static_cast<std::ptrdiff_t>(mOffset));
  }
  mOffset = 0;
}

CZvServiceFrameAssembler::Result CZvServiceFrameAssembler::next(SZvServiceFrame& frame) {
  if (mBroken) return MALFORMED;
  size_t available = mBytes.size() - mOffset;
  if (available < ZvServices::kFrameHeaderSize) return NEED_MORE;
  const uint8_t* header = mBytes.data() + mOffset;
  uint32_t bodySize = getU32(header + 4);
  uint16_t type = getU16(header + 8);
  // Checked before the body is awaited, so a bad header or a body above mMaxBody breaks the stream
  // at once and stops further appends.
  if (getU32(header) != ZvServices::kFrameMagic || !isKnownType(type) || getU16(header + 10) != 0 ||
      bodySize > mMaxBody) {
    mBroken = true;
    return MALFORMED;
  }
  // Nothing is consumed; the same header is parsed again on the next call.
  if (available - ZvServices::kFrameHeaderSize < bodySize) return NEED_MORE;
  frame.type = type;
  frame.kind = getU32(header + 12);
  frame.updateID = getU32(header + 16);
  frame.sequence = getU32(header + 20);
  frame.registration = getU32(header + 24);
  const uint8_t* body = header + ZvServices::kFrameHeaderSize;
  // Copied out, so the frame stays valid when the assembler's buffer moves.
  frame.body.assign(body, body + bodySize);
  mOffset += ZvServices::kFrameHeaderSize + bodySize;
  if (mOffset == mBytes.size()) compact();
  return FRAME_READY;
}
