// CZvFuzzReader: how the fuzz targets of libfbkit read their input, front to
// back. A target's input is a script of steps; every read past its end gives
// 0 (or nothing), so that any input is a complete script and the targets'
// seed files stay valid as long as they read in the same order.
//
// Belongs to the thread of the fuzz target that reads with it.
#ifndef FBKIT_CLIENT_TESTING_FUZZ_READER_H
#define FBKIT_CLIENT_TESTING_FUZZ_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/basalt/zv_byte_stream.h"

class CZvFuzzReader {
 public:
  CZvFuzzReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

  bool more() const { return mPos < mSize; }
  uint8_t u8() { return mPos < mSize ? mData[mPos++] : 0; }
  // Big-endian: the high byte is read first.
  uint16_t u16() {
    const uint8_t high = u8();
    const uint8_t low = u8();
    return static_cast<uint16_t>((high << 8) | low);
  }
  // The next n bytes, fewer where the input ends first; *got says how many.
  const uint8_t* take(size_t n, size_t* got) {
    *got = n < mSize - mPos ? n : mSize - mPos;
    const uint8_t* p = mData + mPos;
    mPos += *got;
    return p;
  }
  std::vector<uint8_t> bytes(size_t n) {
    size_t got = 0;
    const uint8_t* p = take(n, &got);
    return std::vector<uint8_t>(p, p + got);
  }
  CZvByteStream stream(size_t n) {
    size_t got = 0;
    const uint8_t* p = take(n, &got);
    return CZvByteStream(p, static_cast<uint32_t>(got));
  }
  // A length byte, then up to that many bytes.
  std::vector<uint8_t> lengthPrefixedBytes() { return bytes(u8()); }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

#endif  // FBKIT_CLIENT_TESTING_FUZZ_READER_H
