// The walkers that turn a DSYSMOSTServer request's or response's field list
// into its two encodings, read and write, and into a comparison.
//
// Each request and response lists its fields once, in order, as a call of a
// walker per field (and pad(n) where the event-stream form keeps n bytes of
// padding that the wire form leaves out); the walkers below give that list
// its meaning. A walker returns false to stop at the first field that fails.
// Internal to the library.
#ifndef FBKIT_CLIENT_INTERNAL_DSYSMOST_FIELD_CODECS_H
#define FBKIT_CLIENT_INTERNAL_DSYSMOST_FIELD_CODECS_H

#include <cstdint>
#include <type_traits>

#include "fbkit/client/internal/dsysmost_event_codec.h"
#include "fbkit/client/internal/dsysmost_wire_codec.h"
#include "platform/basalt/zv_version.h"

namespace ZvDSYSMOSTFields {

// Writes the wire form (the middleware's typed stream).
struct WireWriter {
  CZvQRVOStream& s;
  bool operator()(uint8_t v) {
    s.writeU8(v);
    return true;
  }
  bool operator()(uint16_t v) {
    s.writeU16(v);
    return true;
  }
  bool operator()(uint32_t v) {
    s.writeU32(v);
    return true;
  }
  bool operator()(const CZvVersion& v) {
    s.writeU32(v.getMajor());
    s.writeU32(v.getMinor());
    s.writeU32(v.getPatch());
    return true;
  }
  template <typename T>
  bool operator()(const T& v) {
    if constexpr (std::is_enum_v<T>) {
      ZvDSYSMOSTWire::writeEnum(s, v);
    } else {
      ZvDSYSMOSTWire::write(s, v);
    }
    return true;
  }
  bool pad(uint32_t) { return true; }
};

// Reads the wire form; the caller checks the stream's state and its end.
struct WireReader {
  CZvQRVIStream& s;
  bool operator()(uint8_t& v) { return s.readU8(v); }
  bool operator()(uint16_t& v) { return s.readU16(v); }
  bool operator()(uint32_t& v) { return s.readU32(v); }
  bool operator()(CZvVersion& v) {
    uint32_t major = 0, minor = 0, patch = 0;
    if (!s.readU32(major) || !s.readU32(minor) || !s.readU32(patch)) return false;
    v = CZvVersion(major, minor, patch);
    return true;
  }
  template <typename T>
  bool operator()(T& v) {
    if constexpr (std::is_enum_v<T>) {
      return ZvDSYSMOSTWire::readEnum(s, v);
    } else {
      return ZvDSYSMOSTWire::read(s, v);
    }
  }
  bool pad(uint32_t) { return true; }
};

// Writes the event-stream form, pad bytes as zeros.
struct StreamWriter {
  IZvOStream& s;
  bool operator()(uint8_t v) {
    ZvDSYSMOSTEventStream::writeU8(s, v);
    return true;
  }
  bool operator()(uint16_t v) {
    ZvDSYSMOSTEventStream::writeU16(s, v);
    return true;
  }
  bool operator()(uint32_t v) {
    ZvDSYSMOSTEventStream::writeU32(s, v);
    return true;
  }
  bool operator()(const CZvVersion& v) {
    ZvDSYSMOSTEventStream::writeU32(s, v.getMajor());
    ZvDSYSMOSTEventStream::writeU32(s, v.getMinor());
    ZvDSYSMOSTEventStream::writeU32(s, v.getPatch());
    return true;
  }
  template <typename T>
  bool operator()(const T& v) {
    if constexpr (std::is_enum_v<T>) {
      ZvDSYSMOSTEventStream::writeEnum(s, v);
    } else {
      ZvDSYSMOSTEventStream::write(s, v);
    }
    return true;
  }
  bool pad(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ZvDSYSMOSTEventStream::writeU8(s, 0);
    return true;
  }
};

// Reads the event-stream form, skipping pad bytes.
struct StreamReader {
  IZvIStream& s;
  bool operator()(uint8_t& v) { return ZvDSYSMOSTEventStream::readU8(s, v); }
  bool operator()(uint16_t& v) { return ZvDSYSMOSTEventStream::readU16(s, v); }
  bool operator()(uint32_t& v) { return ZvDSYSMOSTEventStream::readU32(s, v); }
  bool operator()(CZvVersion& v) {
    uint32_t major = 0, minor = 0, patch = 0;
    if (!ZvDSYSMOSTEventStream::readU32(s, major) || !ZvDSYSMOSTEventStream::readU32(s, minor) ||
        !ZvDSYSMOSTEventStream::readU32(s, patch)) {
      return false;
    }
    v = CZvVersion(major, minor, patch);
    return true;
  }
  template <typename T>
  bool operator()(T& v) {
    if constexpr (std::is_enum_v<T>) {
      return ZvDSYSMOSTEventStream::readEnum(s, v);
    } else {
      return ZvDSYSMOSTEventStream::read(s, v);
    }
  }
  bool pad(uint32_t n) { return ZvDSYSMOSTEventStream::skip(s, n); }
};

// Walks two holders side by side: true while every field pair is equal.
struct Equal {
  template <typename T>
  bool operator()(const T& a, const T& b) {
    return a == b;
  }
  bool pad(uint32_t) { return true; }
};

}  // namespace ZvDSYSMOSTFields

#endif  // FBKIT_CLIENT_INTERNAL_DSYSMOST_FIELD_CODECS_H
