// CZvSimMonitor: the monitor mode of the simulated server. Prints every
// message the network routes, one entry per sender and one per receiver,
// optionally only those of some FBlocks and functions: decoded text with a
// monotonic time stamp and the client's registration name, the MOST spy
// format (raw) or JSON lines (CZvMessagePrinter); and, with a capture
// file, one packet per entry (capture_record.h), each client an interface
// of the capture.
// Spy directions: "TX" as a client sent it, "RX" as a client receives it,
// "TX FAILED TI <n>" when it bounced back to its sender.
// Belongs to the thread of the network it taps.
#ifndef TOOLS_MOSTSIM_SIM_MONITOR_H
#define TOOLS_MOSTSIM_SIM_MONITOR_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "tools/common/message_printer.h"
#include "tools/mostsim/pcapng_writer.h"
#include "tools/mostsim/sim_network.h"

class CZvSimMonitor : public ISimTap {
 public:
  // out nullptr: nothing printed (a capture only).
  explicit CZvSimMonitor(FILE* out, EZvOutputFormat format = EZvOutputFormat::kRaw)
      : mOut(out), mPrinter(out, format) {}

  // With FBlock IDs or function IDs added, only messages that match one of
  // each given kind are printed.
  void addFBlockID(uint8_t fblockID) { mFBlockIDs.insert(fblockID); }
  void addFunctionID(uint16_t functionID) { mFunctionIDs.insert(functionID); }
  bool matches(const DSYSMOSTTypes::MessageType& msg) const;
  // Where the clients' names come from (nullptr: shown without).
  void setNetwork(const CZvSimNetwork* network) { mNetwork = network; }
  // Also writes every entry into capture (nullptr: none); it must be open.
  void setCapture(CZvPcapngWriter* capture) { mCapture = capture; }

  void onRouted(Route route, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) override;

 private:
  void capture(const SZvMostMessage& message);

  FILE* mOut;
  CZvMessagePrinter mPrinter;
  std::set<uint8_t> mFBlockIDs;
  std::set<uint16_t> mFunctionIDs;
  const CZvSimNetwork* mNetwork = nullptr;
  CZvPcapngWriter* mCapture = nullptr;
  bool mCaptureFailed = false;
  // Capture interface of each client seen.
  std::map<uint32_t, uint32_t> mInterfaces;
};

#endif  // TOOLS_MOSTSIM_SIM_MONITOR_H
