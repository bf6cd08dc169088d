/*
 * Converts a command to and from its wire form: seven 32-bit fields, each least significant byte
 * first, followed by the path's kPathSize bytes. setPath and pathIsTerminated deal with the path
 * as a NUL-terminated string.
 */
#include "framesentry/frame_sentry_command.h"

#include <cstring>

namespace framesentry {
namespace {

void put32(unsigned char*& out, uint32_t value) {
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
  out += 4;
}

uint32_t get32(const unsigned char*& in) {
  const uint32_t value = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  in += 4;
  return value;
}

}  // namespace

void FrameSentryCommand::encode(unsigned char (&out)[kWireSize]) const {
  unsigned char* cursor = out;
  put32(cursor, type);
  put32(cursor, error);
  put32(cursor, id);
  put32(cursor, surfaceId);
  put32(cursor, x);
  put32(cursor, y);
  put32(cursor, size);
  memcpy(cursor, path, kPathSize);
}

bool FrameSentryCommand::decode(const unsigned char* bytes, size_t length) {
  // Null or too-short input returns false and leaves every field as it was.
  if (!bytes || length < kWireSize) return false;
  const unsigned char* cursor = bytes;
  type = get32(cursor);
  error = get32(cursor);
  id = get32(cursor);
  surfaceId = get32(cursor);
  x = get32(cursor);
  y = get32(cursor);
  size = get32(cursor);
  memcpy(path, cursor, kPathSize);
  return true;
}

bool FrameSentryCommand::pathIsTerminated() const {
  return memchr(path, '\0', kPathSize) != nullptr;
}

bool FrameSentryCommand::setPath(const char* text) {
  if (!text) return false;
  // strnlen stops scanning at kPathSize. A length of kPathSize means there is no room for the NUL,
  // and the memcpy that follows copies the NUL along with the text.
  const size_t length = strnlen(text, kPathSize);
  if (length >= kPathSize) return false;
  memcpy(path, text, length + 1);
  return true;
}

}  // namespace framesentry
