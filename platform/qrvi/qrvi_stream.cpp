/*
 * Holds the out-of-line parts of the wire streams: growing the write buffer, and the
 * length-prefixed strings and buffers on both sides. The writer keeps its vector at full length
 * and marks the block's end with mSize, so growing means a resize. The reader checks each stored
 * length against the bytes left before pointing into the block, and marks the stream bad on an
 * overrun so later reads fail too.
 */
#include "platform/qrvi/qrvi_stream.h"

#include <cstring>

namespace {
// Most parameter blocks fit; one allocation instead of a doubling series.
constexpr size_t kFirstCapacity = 256;
}  // namespace

void CZvQRVOStream::append(const void* bytes, uint32_t size) {
  if (size == 0) return;
  if (mBytes.size() - mSize < size) growFor(size);
  std::memcpy(mBytes.data() + mSize, bytes, size);
  mSize += size;
}

void CZvQRVOStream::growFor(size_t more) {
  const size_t needed = mSize + more;
  // Example: the first write of 300 bytes starts at 256, doubles to 512, and the vector is resized
  // to 512.
  size_t capacity = mBytes.empty() ? kFirstCapacity : 2 * mBytes.size();
  while (capacity < needed) capacity *= 2;
  mBytes.resize(capacity);
}

void CZvQRVOStream::writeString(const char* text, uint32_t length) {
  if (text == nullptr || length == 0) {
    writeU32(0);
    return;
  }
  // Counts the trailing zero that writeU8 adds after the characters.
  writeU32(length + 1);
  append(text, length);
  writeU8(0);
}

void CZvQRVOStream::writeBuffer(const uint8_t* bytes, uint32_t size) {
  writeU32(size);
  append(bytes, size);
}

void CZvQRVOStream::writeRaw(const void* bytes, uint32_t size) { append(bytes, size); }

bool CZvQRVIStream::readString(const char*& text, uint32_t& length) {
  uint32_t stored = 0;
  if (!readU32(stored)) return false;
  if (stored == 0) {
    text = "";
    length = 0;
    return true;
  }
  // The last counted byte must be zero, so the text is always terminated inside the block; a
  // stored 5 covers four characters and the zero.
  if (stored > remaining() || mData[mPosition + stored - 1] != 0) {
    mBad = true;
    return false;
  }
  text = reinterpret_cast<const char*>(mData + mPosition);
  length = static_cast<uint32_t>(strnlen(text, stored - 1));
  mPosition += stored;
  return true;
}

bool CZvQRVIStream::readBuffer(const uint8_t*& bytes, uint32_t& size) {
  uint32_t stored = 0;
  if (!readU32(stored)) return false;
  if (stored > remaining()) {
    mBad = true;
    return false;
  }
  bytes = mData + mPosition;
  size = stored;
  mPosition += stored;
  return true;
}

bool CZvQRVIStream::readCount(uint32_t& count, uint32_t minElementBytes) {
  uint32_t stored = 0;
  if (!readU32(stored)) return false;
  // Widened to 64 bits so a large count times the element size cannot wrap below remaining().
  uint64_t needed = static_cast<uint64_t>(stored) * (minElementBytes == 0 ? 1 : minElementBytes);
  if (needed > remaining()) {
    mBad = true;
    return false;
  }
  count = stored;
  return true;
}
