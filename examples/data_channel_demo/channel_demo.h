// The two halves of data_channel_demo. Each runs on the thread of its MOST
// client and returns when its part is done or a stop signal came.
#ifndef EXAMPLES_DATA_CHANNEL_DEMO_CHANNEL_DEMO_H
#define EXAMPLES_DATA_CHANNEL_DEMO_CHANNEL_DEMO_H

#include <cstdint>

namespace ZvChannelDemo {

constexpr uint16_t kDefaultFBlockKey = 0x2301;
constexpr uint16_t kMotherFktID = 0x420;
// The channel IDs the FBlock hands out.
constexpr uint16_t kFirstChannelFktID = 0x900;
constexpr uint16_t kChannelPoolSize = 4;
constexpr uint32_t kDefaultFrames = 3;
constexpr uint32_t kMaxFrames = 1000;

// "data_channel_demo: " and the formatted line, flushed.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Serves the FBlock until stopped: every channel switched on gets frames
// "frame 1" to "frame <frames>"; 0.
int runFBlock(const char* role, uint16_t key, uint32_t frames);
// Asks the FBlock for a channel, switches it on, prints the frames that
// arrive and removes the channel after frames of them: 0; 1 when the FBlock
// refused; 3 when stopped before.
int runController(const char* role, uint16_t key, uint32_t frames);

}  // namespace ZvChannelDemo

#endif  // EXAMPLES_DATA_CHANNEL_DEMO_CHANNEL_DEMO_H
