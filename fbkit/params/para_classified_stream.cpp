/*
 * Handles a stream tagged with a media type, laid out as a 2-byte big-endian length, the media
 * type text with its NUL terminator, and then that many data bytes. locate finds these parts
 * without moving the read position. validateStream and readFromStream both build on locate and
 * then skip the whole field. Received values go to mValue and mMediaType, and locally set ones go
 * to the cache pair that writeToStream sends.
 */
#include "fbkit/params/para_classified_stream.h"

#include <cstring>

#include "fbkit/params/internal/param_codec.h"
#include "fbkit/params/internal/param_trace.h"

CZvParaClassifiedStream::CZvParaClassifiedStream(uint16_t maxLength, const CZvString& mediaType)
    : mMaxLength(maxLength), mMediaType(mediaType), mCacheMediaType(mediaType) {}

// 0xFFFF is the largest length the 2-byte field can carry, so this constructor takes any length.
CZvParaClassifiedStream::CZvParaClassifiedStream() : mMaxLength(0xFFFF) {}

// A function-local static, so the returned reference stays valid for the rest of the program.
const CZvByteStream& CZvParaClassifiedStream::getDummy() {
  static const CZvByteStream sEmpty;
  return sEmpty;
}

// Rewinds before returning so that a caller always reads from the first byte, even after an
// earlier reader moved the position.
const CZvByteStream& CZvParaClassifiedStream::getValueStream() const {
  mValue.rewind();
  return mValue;
}

const CZvByteStream& CZvParaClassifiedStream::getCacheValue() const {
  mCacheValue.rewind();
  return mCacheValue;
}

bool CZvParaClassifiedStream::setValueStream(const CZvByteStream* stream) {
  if (stream == nullptr) {
    mError = ERROR_PARAMETER;
    ZV_PARAM_WARNING("CZvParaClassifiedStream", "setValueStream",
                     "error setting classified stream");
    return false;
  }
  // A value over the limit is refused without an error code, and the cache keeps its old value.
  if (stream->getSize() > mMaxLength) return false;
  const bool changed = !(*stream == mCacheValue);
  mCacheValue = CZvByteStream(stream->getData(), stream->getSize());
  markSet(changed);
  return true;
}

// Length, parameter and framework errors are cleared and the result comes from validateData;
// stream errors stay and return false.
bool CZvParaClassifiedStream::clearError() {
  switch (mError) {
    case ERROR_NONE:
      return true;
    case ERROR_LENGTH:
    case ERROR_PARAMETER:
    case ERROR_FRAMEWORK:
      mError = ERROR_NONE;
      return validateData();
    default:
      return false;
  }
}

// Returns an error code rather than a bool. Example: 00 03, two non-zero bytes and 00, then data,
// gives length 3, mediaTypeSize 2 and dataStart 5, so at least 8 bytes must remain. A missing
// terminator or fewer data bytes gives ERROR_LENGTH.
int32_t CZvParaClassifiedStream::locate(const CZvByteStream& stream, SParts& parts) {
  const uint32_t remaining = stream.getRemaining();
  if (remaining < 2) return ERROR_END_OF_STREAM;
  const uint8_t* bytes = stream.getData() + stream.getReadPosition();
  parts.length = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  const void* terminator = std::memchr(bytes + 2, 0, remaining - 2);
  if (terminator == nullptr) return ERROR_LENGTH;
  parts.mediaTypeSize =
      static_cast<uint32_t>(static_cast<const uint8_t*>(terminator) - (bytes + 2));
  const uint32_t dataStart = 2 + parts.mediaTypeSize + 1;
  // dataStart never exceeds remaining because the terminator was found inside it, so this
  // subtraction cannot wrap.
  if (remaining - dataStart < parts.length) return ERROR_LENGTH;
  return ERROR_NONE;
}

bool CZvParaClassifiedStream::validateStream(CZvByteStream* stream) {
  if (stream == nullptr) {
    mError = ERROR_NO_STREAM;
    ZV_PARAM_INPUT("CZvParaClassifiedStream", "validateStream",
                   "error validating classified stream");
    return false;
  }
  SParts parts;
  const int32_t error = locate(*stream, parts);
  if (error == ERROR_END_OF_STREAM) {
    mError = ERROR_END_OF_STREAM;
    return false;
  }
  // The length is checked before anything else of the stream.
  if (parts.length > mMaxLength) {
    mError = ERROR_LENGTH;
    return false;
  }
  // A missing terminator or short data is traced, while the over-long length above returns without
  // a trace line.
  if (error != ERROR_NONE) {
    mError = error;
    ZV_PARAM_INPUT("CZvParaClassifiedStream", "validateStream",
                   "error validating classified stream");
    return false;
  }
  // The field is consumed only on success; every failure leaves the read position where it was.
  stream->skip(2 + parts.mediaTypeSize + 1 + parts.length);
  return true;
}

bool CZvParaClassifiedStream::readFromStream(CZvByteStream* stream, bool updateCache,
                                             uint8_t /*opType*/) {
  // No mMaxLength check is made here, so reading takes any length the payload carries.
  if (stream == nullptr) return false;
  SParts parts;
  const int32_t error = locate(*stream, parts);
  if (error != ERROR_NONE) {
    mError = error;
    return false;
  }
  const uint8_t* bytes = stream->getData() + stream->getReadPosition();
  mMediaType = CZvString(reinterpret_cast<const char*>(bytes + 2), parts.mediaTypeSize);
  const uint32_t dataStart = 2 + parts.mediaTypeSize + 1;
  // For length 0 the stream is built from null and size 0.
  mValue = CZvByteStream(parts.length ? bytes + dataStart : nullptr, parts.length);
  stream->skip(dataStart + parts.length);
  if (readUpdatesCache(updateCache)) {
    mCacheValue = mValue;
    mCacheMediaType = mMediaType;
  }
  markRead();
  return true;
}

bool CZvParaClassifiedStream::writeToStream(CZvByteStream* stream, uint8_t /*opType*/) {
  if (stream == nullptr) return false;
  const uint32_t size = mCacheValue.getSize();
  const char* mediaType = mCacheMediaType.c_str();
  for (uint32_t i = 0; i < mCacheMediaType.length(); ++i) {
    // The media type goes out as plain ASCII text only (a NUL would end it
    // early on the other side).
    const uint8_t c = static_cast<uint8_t>(mediaType[i]);
    // A media type with a NUL or a byte of 0x80 or above fails without setting mError.
    if (c == 0 || c >= 0x80) return false;
  }
  // The length field has 16 bits, so a cache of 70000 bytes is refused with ERROR_LENGTH.
  if (size > 0xFFFF) {
    mError = ERROR_LENGTH;
    return false;
  }
  // The media type is written with length()+1 bytes, so the terminator from c_str goes out too.
  if (!ZvParamCodec::writeBigEndian(*stream, size, 2) ||
      !ZvParamCodec::writeBytes(*stream, mediaType, mCacheMediaType.length() + 1) ||
      !ZvParamCodec::writeBytes(*stream, mCacheValue.getData(), size)) {
    mError = ERROR_LENGTH;
    return false;
  }
  return true;
}
