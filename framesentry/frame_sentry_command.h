// FrameSentryCommand: the message between the watchdog server and its
// clients on the channel "test_frame_sentry", in both directions.
//
// 284 bytes: seven 32-bit little-endian fields (type, error, id, surface id,
// x, y, size) and a 256-byte NUL-terminated path. |size| counts the bytes
// that follow the message (the dump text). Messages are written and read
// field by field, so the layout holds whatever the compiler does to structs.
#ifndef FRAMESENTRY_FRAME_SENTRY_COMMAND_H
#define FRAMESENTRY_FRAME_SENTRY_COMMAND_H

#include <cstddef>
#include <cstdint>

namespace framesentry {

constexpr const char* kChannelName = "test_frame_sentry";

struct FrameSentryCommand {
  enum Type : uint32_t {
    kAddWatchdog = 1,
    kRemoveWatchdog = 2,
    kAnalyze = 5,           // id carries the dump mode
    kDump = 6,              // answered with the dump text
    kWatchdogOccurred = 7,  // to clients only
    kScreenshot = 8,        // history of watchdog id to path
    kScreenshotAll = 9,     // history of all watchdogs to path
  };
  // Types above this are not part of the protocol.
  static constexpr uint32_t kMaxKnownType = 10;

  static constexpr size_t kPathSize = 256;
  static constexpr size_t kWireSize = 7 * 4 + kPathSize;  // 284

  uint32_t type = 0;
  uint32_t error = 0;
  uint32_t id = 0;
  uint32_t surfaceId = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t size = 0;
  char path[kPathSize] = {};

  // Writes the 284 wire bytes.
  void encode(unsigned char (&out)[kWireSize]) const;
  // Reads the first 284 bytes of |bytes|; false (nothing read) when fewer
  // than 284 bytes are given. The path is taken as it stands; see pathIsTerminated().
  bool decode(const unsigned char* bytes, size_t length);
  // True when the path holds its terminating NUL inside its 256 bytes.
  bool pathIsTerminated() const;
  // Copies |text| with its NUL into path; false (path untouched) when the
  // text has kPathSize characters or more.
  bool setPath(const char* text);
};

}  // namespace framesentry

#endif  // FRAMESENTRY_FRAME_SENTRY_COMMAND_H
