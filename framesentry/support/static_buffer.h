// StaticBuffer: N bytes in place with a write position, for texts built
// without touching the heap (the watchdog formats patterns on every bad
// frame). The content is always NUL-terminated; text that does not fit is
// cut. A plain value; its owner serialises access.
#ifndef FRAMESENTRY_SUPPORT_STATIC_BUFFER_H
#define FRAMESENTRY_SUPPORT_STATIC_BUFFER_H

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framesentry/support/support_namespace.h"

FSN_SUPPORT_BEGIN

template <unsigned long N>
class StaticBuffer {
  static_assert(N > 0, "room for the terminating NUL");

 public:
  static constexpr unsigned long kCapacity = N;

  const char* start() const { return bytes_; }
  unsigned long length() const { return length_; }
  unsigned long available() const { return N - length_; }
  void clear() {
    length_ = 0;
    bytes_[0] = '\0';
  }

  // Appends |text|; returns the number of characters appended.
  unsigned long append(const char* text) {
    if (!text) return 0;
    const unsigned long room = N - 1 - length_;
    const unsigned long count = strnlen(text, room);
    memcpy(bytes_ + length_, text, count);
    length_ += count;
    bytes_[length_] = '\0';
    return count;
  }

  unsigned long appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    const int needed = vsnprintf(bytes_ + length_, N - length_, format, args);
    va_end(args);
    if (needed < 0) {
      bytes_[length_] = '\0';
      return 0;
    }
    unsigned long count = static_cast<unsigned long>(needed);
    if (count > N - 1 - length_) count = N - 1 - length_;
    length_ += count;
    return count;
  }

 private:
  char bytes_[N] = {};
  unsigned long length_ = 0;
};

FSN_SUPPORT_END

#endif  // FRAMESENTRY_SUPPORT_STATIC_BUFFER_H
