// Configuration of the simulated MOST server: the node's own device ID, the
// control-message size above which payloads are segmented, and further
// simulated nodes whose FBlocks appear in the registry.
//
// Text form, one item per line, '#' starts a comment:
//   node-id 0x0100
//   segment-size 45
//   remote 0x0200 0x2201 0x3101     # a node and the FBlock keys it offers
//   client-node demo_controller 0x0200  # clients whose name begins so sit on
//                                       # that node (default: node-id)
#ifndef TOOLS_MOSTSIM_SIM_CONFIG_H
#define TOOLS_MOSTSIM_SIM_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

struct SZvSimRemoteNode {
  uint16_t deviceID = 0;
  std::vector<uint16_t> fblockKeys;
};

// Clients whose registration name begins with namePrefix are placed on the
// node deviceID instead of the server's own node.
struct SZvSimClientNode {
  std::string namePrefix;
  uint16_t deviceID = 0;
};

struct SZvSimConfig {
  uint16_t nodeDeviceID = 0x0100;
  uint32_t segmentSize = 45;
  std::vector<SZvSimRemoteNode> remoteNodes;
  std::vector<SZvSimClientNode> clientNodes;
};

namespace ZvSimConfig {
// Parses the text form into config (which keeps its defaults for items not
// given). Returns false with a message naming the line for anything
// malformed: unknown words, numbers out of range, a node without FBlocks,
// a segment size of 0.
bool parse(const std::string& text, SZvSimConfig& config, std::string& error);
bool load(const char* path, SZvSimConfig& config, std::string& error);
}  // namespace ZvSimConfig

#endif  // TOOLS_MOSTSIM_SIM_CONFIG_H
