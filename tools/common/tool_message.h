// The framework's two message shapes as the tools print them
// (SZvMostMessage), stamped with the monotonic clock now.
#ifndef TOOLS_COMMON_TOOL_MESSAGE_H
#define TOOLS_COMMON_TOOL_MESSAGE_H

#include <cstdint>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_message_data.h"
#include "tools/common/most_decoder.h"

// A message as the server takes or hands it; its transmission info when it
// holds one.
SZvMostMessage ZvToolMessage(const DSYSMOSTTypes::MessageType& msg,
                             SZvMostMessage::Direction direction, uint32_t clientID);
// A report as the controller side received it, from its sender to target.
SZvMostMessage ZvToolMessage(const CZvMOSTMessageData& msg, uint16_t target, uint32_t clientID);

#endif  // TOOLS_COMMON_TOOL_MESSAGE_H
