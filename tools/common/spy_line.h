// The MOST spy format on a stream, as the tools print what they send, receive
// and route: "[%04X->%04X] %02X %02X %04X %02X %04X [%d] [%s]" (client ID 0:
// "[EXT]") and, for a payload, "       Data: <hex>" underneath.
#ifndef TOOLS_COMMON_SPY_LINE_H
#define TOOLS_COMMON_SPY_LINE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "fbkit/client/dsysmost_types.h"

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
// tools/fbkit_gen/catalog_option.h); ZvPrintSpy prints a text it returns
// as "       Name: <text>" under the message. Set once, before any thread
// prints; an empty decoder (the default) prints nothing.
void ZvSetSpyDecoder(std::function<std::string(const SZvSpyFields&)> decoder);

// Writes the lines and flushes, so that a reader of a pipe sees them at once.
void ZvPrintSpy(FILE* out, const SZvSpyFields& fields, const char* direction);
void ZvPrintSpy(FILE* out, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg,
                const char* direction);

#endif  // TOOLS_COMMON_SPY_LINE_H
