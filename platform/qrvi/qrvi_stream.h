// Typed wire streams of the middleware: the parameter block of every request,
// response and attribute update between proxy and stub.
//
// Values are written in the machine's own byte order. A 16-bit value starts at
// an even offset and a 32-bit value at a multiple of 4, counted from the start
// of the block; the gap is filled with zero bytes. 8-bit values are not aligned.
#ifndef PLATFORM_QRVI_QRVI_STREAM_H
#define PLATFORM_QRVI_QRVI_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Storage kept from one message to the next (a frame's body, a parameter
// block) is given back once a message made it larger than this.
constexpr size_t kZvKeptStorageLimit = 16 * 1024;

// Writes one parameter block. The fixed-size writes and reads are inline:
// a message's decoder calls them a few dozen times, and a call across the
// library boundary for each two bytes cost more than the bytes themselves.
class CZvQRVOStream {
 public:
  CZvQRVOStream() = default;

  void writeU8(uint8_t value) { put(&value, sizeof value); }
  void writeU16(uint16_t value) { putAligned(&value, sizeof value); }
  void writeU32(uint32_t value) { putAligned(&value, sizeof value); }
  void writeI32(int32_t value) { putAligned(&value, sizeof value); }
  // A string: uint32 length including the terminating zero, the characters and
  // the zero. An empty string is the single uint32 0.
  void writeString(const char* text, uint32_t length);
  // A buffer: uint32 size, then the raw bytes.
  void writeBuffer(const uint8_t* bytes, uint32_t size);
  // Raw bytes without size or alignment.
  void writeRaw(const void* bytes, uint32_t size);

  // Room for a record of |size| bytes written in one go, when the block ends
  // at a multiple of 4: from there the gaps of the record's fields fall at
  // known places, which the caller fills with zero as the field writes would.
  // Otherwise null and nothing changes: the caller writes field by field.
  uint8_t* putRecordAt4(uint32_t size) {
    if ((mSize & 3u) != 0) return nullptr;
    if (mBytes.size() - mSize < size) growFor(size);
    uint8_t* to = mBytes.data() + mSize;
    mSize += size;
    return to;
  }

  const uint8_t* data() const { return mBytes.data(); }
  uint32_t size() const { return static_cast<uint32_t>(mSize); }
  // A copy of the block, for checks; senders take data() and size().
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(mBytes.data(), mBytes.data() + mSize);
  }
  std::vector<uint8_t> takeBytes() {
    std::vector<uint8_t> taken;
    taken.swap(mBytes);
    taken.resize(mSize);
    mSize = 0;
    return taken;
  }
  void clear() { mSize = 0; }
  // Empties the block and gives back its storage when it is larger than
  // kZvKeptStorageLimit: for a stream kept to write the next block into.
  void clearKept() {
    mSize = 0;
    if (mBytes.size() > kZvKeptStorageLimit) std::vector<uint8_t>().swap(mBytes);
  }
  void reserve(uint32_t size) {
    if (mBytes.size() < size) growFor(size - mSize);
  }

 private:
  void append(const void* bytes, uint32_t size);
  // |size| bytes at the end. The storage is kept at its full length and
  // mSize marks the end of the block, so a write is a bounds check and a
  // store of the whole value: no per-byte push_back, no zero-fill call.
  void put(const void* bytes, uint32_t size) {
    if (mBytes.size() - mSize < size) growFor(size);
    std::memcpy(mBytes.data() + mSize, bytes, size);
    mSize += size;
  }
  // A value of |size| (2 or 4) bytes at the next multiple of |size|, the
  // gap zero (the storage may hold an earlier block's bytes there).
  void putAligned(const void* bytes, uint32_t size) {
    const size_t padding = (0u - mSize) & (size - 1);
    if (mBytes.size() - mSize < padding + size) growFor(padding + size);
    uint8_t* to = mBytes.data() + mSize;
    for (size_t i = 0; i < padding; ++i) to[i] = 0;
    std::memcpy(to + padding, bytes, size);
    mSize += padding + size;
  }
  // Room for |more| bytes after mSize; the storage's length is its room.
  void growFor(size_t more);

  std::vector<uint8_t> mBytes;
  size_t mSize = 0;
};

// Writes one record into room a stream gave for it in one go (putRecordAt4),
// through the same calls as the stream and to the same layout: the record
// starts at a multiple of 4, so each gap falls where the stream's own writes
// would put it. A record's gaps are then known when it is compiled, and its
// fields are a few stores, without the stream's bounds check for each: a
// registry of a thousand entries is a thousand such records.
class CZvQRVORecord {
 public:
  explicit CZvQRVORecord(uint8_t* to) : mStart(to), mAt(to) {}

  void writeU8(uint8_t value) { *mAt++ = value; }
  void writeU16(uint16_t value) { putAligned(&value, sizeof value); }
  void writeU32(uint32_t value) { putAligned(&value, sizeof value); }
  void writeI32(int32_t value) { putAligned(&value, sizeof value); }
  size_t written() const { return static_cast<size_t>(mAt - mStart); }

 private:
  void putAligned(const void* bytes, size_t size) {
    const size_t padding = (0u - written()) & (size - 1);
    for (size_t i = 0; i < padding; ++i) mAt[i] = 0;
    std::memcpy(mAt + padding, bytes, size);
    mAt += padding + size;
  }

  uint8_t* mStart;
  uint8_t* mAt;
};

// Reads one parameter block received from a peer. Every read checks the bytes
// left; the first failure makes the stream bad and every later read fails too,
// so a decoder may read a whole record and test ok() once.
class CZvQRVIStream {
 public:
  CZvQRVIStream(const uint8_t* data, uint32_t size) : mData(data), mSize(size) {}

  bool readU8(uint8_t& value) { return take(&value, sizeof value); }
  bool readU16(uint16_t& value) { return takeAligned(&value, sizeof value); }
  bool readU32(uint32_t& value) { return takeAligned(&value, sizeof value); }
  bool readI32(int32_t& value) { return takeAligned(&value, sizeof value); }
  // Points text into the block (valid while the block lives). length excludes
  // the terminator. Fails when the stored length runs past the end or the last
  // byte is not zero; characters after an inner zero are not part of the text.
  bool readString(const char*& text, uint32_t& length);
  // Points bytes into the block; fails when size runs past the end.
  bool readBuffer(const uint8_t*& bytes, uint32_t& size);
  // An element count, accepted only when count elements of at least
  // minElementBytes each can still follow: nothing is reserved from a count
  // that the block cannot hold.
  bool readCount(uint32_t& count, uint32_t minElementBytes);

  // The next |size| bytes of a record read in one go, when the position is a
  // multiple of 4 (the record's gaps fall at known places) and all of them
  // are there; the position moves past them. Otherwise null and nothing
  // changes: the caller reads field by field, which also marks a short
  // block bad.
  const uint8_t* takeRecordAt4(uint32_t size) {
    if (mBad || (mPosition & 3u) != 0 || size > remaining()) return nullptr;
    const uint8_t* at = mData + mPosition;
    mPosition += size;
    return at;
  }

  bool ok() const { return !mBad; }
  bool atEnd() const { return mPosition == mSize; }
  uint32_t position() const { return mPosition; }
  uint32_t remaining() const { return mSize - mPosition; }
  void setBad() { mBad = true; }

 private:
  bool take(void* out, uint32_t size) {
    if (mBad || size > remaining()) {
      mBad = true;
      return false;
    }
    std::memcpy(out, mData + mPosition, size);
    mPosition += size;
    return true;
  }
  // A value of |size| (2 or 4) bytes at the next multiple of |size|.
  bool takeAligned(void* out, uint32_t size) {
    const uint32_t padding = (0u - mPosition) & (size - 1);
    if (mBad || static_cast<uint64_t>(padding) + size > remaining()) {
      mBad = true;
      return false;
    }
    std::memcpy(out, mData + mPosition + padding, size);
    mPosition += padding + size;
    return true;
  }

  const uint8_t* mData;
  uint32_t mSize;
  uint32_t mPosition = 0;
  bool mBad = false;
};

// Reads one record from bytes a stream gave for it in one go (takeRecordAt4,
// which checked that all of them are there), through the same calls as the
// stream and from the same layout.
class CZvQRVIRecord {
 public:
  explicit CZvQRVIRecord(const uint8_t* from) : mStart(from), mAt(from) {}

  bool readU8(uint8_t& value) {
    value = *mAt++;
    return true;
  }
  bool readU16(uint16_t& value) { return takeAligned(&value, sizeof value); }
  bool readU32(uint32_t& value) { return takeAligned(&value, sizeof value); }
  bool readI32(int32_t& value) { return takeAligned(&value, sizeof value); }
  bool ok() const { return true; }
  size_t taken() const { return static_cast<size_t>(mAt - mStart); }

 private:
  bool takeAligned(void* out, size_t size) {
    mAt += (0u - taken()) & (size - 1);
    std::memcpy(out, mAt, size);
    mAt += size;
    return true;
  }

  const uint8_t* mStart;
  const uint8_t* mAt;
};

#endif  // PLATFORM_QRVI_QRVI_STREAM_H
