// How the MOST tools print a message: the spy format (--raw, kept as it
// always was for scripts), decoded text for people, or one JSON object per
// line (--json; the schema is in tools/README.md). Writes and flushes each
// message, so that a reader of a pipe sees it at once.
//
// Belongs to the thread that prints.
#ifndef TOOLS_COMMON_MESSAGE_PRINTER_H
#define TOOLS_COMMON_MESSAGE_PRINTER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/common/most_decoder.h"

enum class EZvOutputFormat { kText, kRaw, kJson };

class CZvMessagePrinter {
 public:
  CZvMessagePrinter(FILE* out, EZvOutputFormat format, const IZvMostNamer* namer = nullptr)
      : mOut(out), mFormat(format), mNamer(namer) {}

  void print(const SZvMostMessage& message);

  EZvOutputFormat format() const { return mFormat; }
  void setNamer(const IZvMostNamer* namer) { mNamer = namer; }
  const IZvMostNamer* namer() const { return mNamer; }

  // The monotonic clock in microseconds, as messages are stamped.
  static uint64_t nowUs();

  // The text and JSON renderings, for tests and for other outputs.
  static std::string text(const SZvMostMessage& message, const SZvDecodedMessage& decoded);
  static std::string json(const SZvMostMessage& message, const SZvDecodedMessage& decoded);

 private:
  FILE* mOut;
  EZvOutputFormat mFormat;
  const IZvMostNamer* mNamer;
};

namespace ZvJson {
// text as a JSON string, quotes included.
std::string quote(const std::string& text);
}  // namespace ZvJson

#endif  // TOOLS_COMMON_MESSAGE_PRINTER_H
