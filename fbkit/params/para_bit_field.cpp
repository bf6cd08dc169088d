/*
 * Keeps two mask-and-data pairs for a bit field: mValue holds what was last received and
 * mCacheValue what is set locally and sent. decode reads the wire layout that getMOSTSize selects
 * and consumes nothing when the field is incomplete. validateStream and readFromStream both build
 * on decode, and writeToStream emits mCacheValue in the same layout. A command merges only its
 * masked bits into the stored data, while a Status replaces the whole field.
 */
#include "fbkit/params/para_bit_field.h"

#include "fbkit/params/internal/param_codec.h"
#include "fbkit/params/internal/param_trace.h"
#include "platform/basalt/zv_assert.h"

namespace {
// Reported line of the oversized-field assertion, kept stable for field logs.
constexpr int kOversizedLine = 59;

bool bitAt(uint64_t word, uint32_t pos) { return ((word >> pos) & 1u) != 0; }

// Bits of data outside mask stay, bits inside take newData.
uint64_t merge(uint64_t data, uint64_t newData, uint64_t mask) {
  return (data & ~mask) | (newData & mask);
}
}  // namespace

// An oversized request is reported and turned into a 0-bit field, so getMOSTSize returns 0 and
// every decode and write on it fails.
CZvParaBitField::CZvParaBitField(uint32_t bitCount, bool compact)
    : mBitCount(bitCount), mCompact(compact) {
  if (bitCount > MAX_BITS) {
    doCheapAssert(kOversizedLine, "CZvParaBitField");
    mBitCount = 0;
  }
}

// Sizes in bytes: a standard 12-bit field has byteWidth 2 and takes 4 bytes (2 mask, 2 data). A
// compact 12-bit field also takes 4, a compact 6-bit field 2 and a compact 3-bit field 1. A result
// of 0 means the field has no encoding: it has no bits, or it is compact with more than 16 bits.
uint32_t CZvParaBitField::getMOSTSize() const {
  if (mBitCount == 0) return 0;
  if (!mCompact) return 2 * byteWidth();
  if (mBitCount <= 4) return 1;
  if (mBitCount <= 8) return 2;
  if (mBitCount <= 16) return 4;
  return 0;
}

// Only the cache pair changes here, and the bit is added to the cache mask so that the next
// writeToStream selects it; a leftover ERROR_WRONG_TYPE is cleared by a successful set.
bool CZvParaBitField::setValueBit(bool bit, uint32_t pos) {
  if (pos >= mBitCount) {
    ZV_PARAM_WARNING("CZvParaBitField", "setValueBit", "bitfield pos out of range");
    return false;
  }
  if (mError == ERROR_WRONG_TYPE) mError = ERROR_NONE;
  const SBits old = mCacheValue;
  const uint64_t bitMask = uint64_t{1} << pos;
  mCacheValue.mask |= bitMask;
  mCacheValue.data = bit ? (mCacheValue.data | bitMask) : (mCacheValue.data & ~bitMask);
  // Small fields keep mask and data in one stored word, so a new mask bit
  // counts as a change there; wider fields compare the data only.
  bool changed = mCacheValue.data != old.data;
  if (mBitCount <= 16) changed = changed || mCacheValue.mask != old.mask;
  markSet(changed);
  return true;
}

bool CZvParaBitField::getValueBit(uint32_t pos) const {
  return pos < mBitCount && bitAt(mValue.data, pos);
}

bool CZvParaBitField::getCacheValueBit(uint32_t pos) const {
  return pos < mBitCount && bitAt(mCacheValue.data, pos);
}

SZvBitFieldValue CZvParaBitField::extractBitField() const {
  if (mBitCount <= 16) return {mValue.data, mValue.mask << 16, mBitCount};
  return {mValue.data, mValue.mask, mBitCount};
}

// Only ERROR_PARAMETER is cleared, and since validateData always returns true for this class that
// case returns true; every other error stays and returns false.
bool CZvParaBitField::clearError() {
  switch (mError) {
    case ERROR_NONE:
      return true;
    case ERROR_PARAMETER:
      mError = ERROR_NONE;
      return validateData();
    default:
      return false;
  }
}

// The full size is checked up front, so the readBigEndian calls below cannot fail and an
// incomplete field consumes nothing. For a standard 16-bit field the bytes 00 0F 00 05 give mask
// 0x000F and data 0x0005.
bool CZvParaBitField::decode(CZvByteStream& stream, SBits& bits) const {
  const uint32_t size = getMOSTSize();
  if (size == 0 || stream.getRemaining() < size) return false;
  uint64_t mask = 0;
  uint64_t data = 0;
  if (mCompact && mBitCount <= 4) {
    uint64_t byte = 0;
    ZvParamCodec::readBigEndian(stream, 1, byte);
    // The high nibble is the mask and the low nibble the data: the byte 0x35 gives mask 0x3 and
    // data 0x5.
    mask = byte >> 4;
    data = byte & 0x0F;
  } else {
    const uint32_t half = size / 2;
    ZvParamCodec::readBigEndian(stream, half, mask);
    ZvParamCodec::readBigEndian(stream, half, data);
  }
  bits.mask = mask;
  bits.data = data;
  return true;
}

bool CZvParaBitField::validateStream(CZvByteStream* stream) {
  // A stream error left by an earlier payload must not be mistaken for this
  // payload's end by the caller's error mapping.
  if (mError == ERROR_NO_STREAM || mError == ERROR_END_OF_STREAM) mError = ERROR_NONE;
  // A field with no encoding is refused without setting an error or touching the stream.
  if (getMOSTSize() == 0) return false;
  if (stream == nullptr) {
    ZV_PARAM_INPUT("CZvParaBitField", "validateStream", "error validaiting bitfield");
    return false;
  }
  SBits bits;
  if (!decode(*stream, bits)) {
    ZV_PARAM_INPUT("CZvParaBitField", "validateStream", "boolfield couldn't be read completely");
    mError = ERROR_END_OF_STREAM;
    return false;
  }
  // Data bits beyond the field's width are refused; a 64-bit field takes
  // any value.
  if (!ZvParamCodec::fitsBits(bits.data, mBitCount)) {
    ZV_PARAM_INPUT("CZvParaBitField", "validateStream", "error validaiting bitfield");
    return false;
  }
  return true;
}

// On success mValue takes the received field, and the cache follows only for a Status or when
// readUpdatesCache allows it; FLAG_UP_TO_DATE and FLAG_INITIALIZED are set directly here.
bool CZvParaBitField::readFromStream(CZvByteStream* stream, bool updateCache, uint8_t opType) {
  if (stream == nullptr) return false;
  SBits in;
  if (!decode(*stream, in)) {
    // A short payload reports ERROR_LENGTH here, while validateStream reports ERROR_END_OF_STREAM
    // for the same input.
    mError = ERROR_LENGTH;
    ZV_PARAM_INPUT("CZvParaBitField", "readFromStream", "error reading bitfield");
    return false;
  }
  const bool status = opType == OPTYPE_STATUS;
  // A Status starts both pairs from zero, so no bit from an earlier command survives it.
  if (status) {
    mValue = SBits();
    mCacheValue = SBits();
  }
  // Command example: stored data 0b1010 and received data 0b0101 with mask 0b0011 give 0b1001,
  // because bits outside the mask keep their old value. The stored mask is always the one just
  // received.
  mValue.data = status ? in.data : merge(mValue.data, in.data, in.mask);
  mValue.mask = in.mask;
  if (mError == ERROR_FRAMEWORK || mError == ERROR_FRAMEWORK_2) mError = ERROR_NONE;
  mFlags |= FLAG_UP_TO_DATE | FLAG_INITIALIZED;
  // For a command whose read should not touch the cache, the call ends here with mValue updated
  // and mCacheValue unchanged.
  if (!status && !readUpdatesCache(updateCache)) return true;
  // A Status empties the cache mask, and a command adds its mask bits to those already selected.
  mCacheValue.mask = status ? 0 : (mCacheValue.mask | in.mask);
  mCacheValue.data = status ? in.data : merge(mCacheValue.data, in.data, in.mask);
  return true;
}

bool CZvParaBitField::writeToStream(CZvByteStream* stream, uint8_t opType) {
  const uint32_t size = getMOSTSize();
  // The data always comes from the cache and only the mask depends on opType. In the compact
  // layout of 1 to 4 bits, mask 0x3 and data 0x5 go out as the single byte 0x35.
  const uint64_t mask = opType == OPTYPE_STATUS ? 0 : mCacheValue.mask;
  bool written = stream != nullptr && size != 0;
  if (written) {
    if (mCompact && mBitCount <= 4) {
      written = ZvParamCodec::writeBigEndian(*stream,
                                             ((mask & 0x0F) << 4) | (mCacheValue.data & 0x0F), 1);
    } else {
      const uint32_t half = size / 2;
      written = ZvParamCodec::writeBigEndian(*stream, mask, half) &&
                ZvParamCodec::writeBigEndian(*stream, mCacheValue.data, half);
    }
  }
  // A null stream, a field with no encoding and a short write all report ERROR_LENGTH.
  if (!written) {
    mError = ERROR_LENGTH;
    ZV_PARAM_WARNING("CZvParaBitField", "writeToStream", "error writing bitfield");
    return false;
  }
  return true;
}
