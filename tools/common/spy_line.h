// The MOST spy format, as the tools print what they send, receive and route
// with --raw: "[%04X->%04X] %02X %02X %04X %02X %04X [%d] [%s]" (client ID
// 0: "[EXT]"; direction "TX", "RX" or "TX FAILED TI <n>") and, for a
// payload, "       Data: <hex>" underneath. Scripts read it: it stays as it
// is. With a catalog decoder set, "       Name: <text>" follows.
#ifndef TOOLS_COMMON_SPY_LINE_H
#define TOOLS_COMMON_SPY_LINE_H

#include <cstdint>
#include <functional>
#include <string>

#include "tools/common/most_decoder.h"

struct SZvSpyFields {
  uint16_t source = 0;
  uint16_t target = 0;
  uint8_t fblockID = 0;
  uint8_t instID = 0;
  uint16_t functionID = 0;
  uint8_t opType = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t clientID = 0;
};

// What a message carries, by name (an FBlock catalog, see
// tools/fbkit_gen/catalog_option.h); every output format shows a text it
// returns (spy and text: "       Name: <text>" under the message's data,
// JSON: "name"). Set once, before any thread prints; an empty decoder (the
// default) names nothing.
void ZvSetSpyDecoder(std::function<std::string(const SZvSpyFields&)> decoder);
// The decoder's text for message; empty without a decoder or a name.
std::string ZvSpyName(const SZvMostMessage& message);

// The lines of message, each ending in a line break.
std::string ZvSpyLines(const SZvMostMessage& message);

#endif  // TOOLS_COMMON_SPY_LINE_H
