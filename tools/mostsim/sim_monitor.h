// CZvSimMonitor: the monitor mode of the simulated server. Prints every
// message the network routes in MOST spy format, one line per sender and one
// per receiver, optionally only those of some FBlocks and functions.
// Directions: "TX" as a client sent it, "RX" as a client receives it,
// "TX FAILED TI <n>" when it bounced back to its sender.
// Belongs to the thread of the network it taps.
#ifndef TOOLS_MOSTSIM_SIM_MONITOR_H
#define TOOLS_MOSTSIM_SIM_MONITOR_H

#include <cstdint>
#include <cstdio>
#include <set>

#include "tools/mostsim/sim_network.h"

class CZvSimMonitor : public ISimTap {
 public:
  explicit CZvSimMonitor(FILE* out) : mOut(out) {}

  // With FBlock IDs or function IDs added, only messages that match one of
  // each given kind are printed.
  void addFBlockID(uint8_t fblockID) { mFBlockIDs.insert(fblockID); }
  void addFunctionID(uint16_t functionID) { mFunctionIDs.insert(functionID); }
  bool matches(const DSYSMOSTTypes::MessageType& msg) const;

  void onRouted(Route route, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) override;

 private:
  FILE* mOut;
  std::set<uint8_t> mFBlockIDs;
  std::set<uint16_t> mFunctionIDs;
};

#endif  // TOOLS_MOSTSIM_SIM_MONITOR_H
