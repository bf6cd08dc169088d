// The MOST spy format, as the tools print what they send, receive and route
// with --raw: "[%04X->%04X] %02X %02X %04X %02X %04X [%d] [%s]" (client ID
// 0: "[EXT]"; direction "TX", "RX" or "TX FAILED TI <n>") and, for a
// payload, "       Data: <hex>" underneath. Scripts read it: it stays as it
// is.
#ifndef TOOLS_COMMON_SPY_LINE_H
#define TOOLS_COMMON_SPY_LINE_H

#include <string>

#include "tools/common/most_decoder.h"

// The lines of message, each ending in a line break.
std::string ZvSpyLines(const SZvMostMessage& message);

#endif  // TOOLS_COMMON_SPY_LINE_H
