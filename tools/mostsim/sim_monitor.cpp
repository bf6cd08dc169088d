/*
 * For every routed entry that passes the FBlock and function filters, builds an SZvMostMessage
 * with the client's name. A send has its transmission info zeroed, and the message is printed and,
 * with a capture, written as one packet. Each client ID gets its own capture interface on the
 * first entry seen for it. Packets carry the capture_record encoding with a wall-clock stamp, and
 * a write failure is reported once.
 */
#include "tools/mostsim/sim_monitor.h"

#include <cstdio>
#include <string>
#include <sys/time.h>

#include "tools/common/tool_message.h"
#include "tools/mostsim/capture_record.h"

namespace {

SZvMostMessage::Direction directionOf(ISimTap::Route route) {
  switch (route) {
    case ISimTap::kSent:
      return SZvMostMessage::kSent;
    case ISimTap::kDelivered:
      return SZvMostMessage::kReceived;
    case ISimTap::kBounced:
      return SZvMostMessage::kBounced;
  }
  // Reached only for a value outside the three routes; such an entry is shown as received.
  return SZvMostMessage::kReceived;
}

// A capture is read beside other records of its time: wall-clock stamps.
uint64_t wallClockUs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds times 1,000,000 plus microseconds: 2 s and 5 µs give 2000005.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

}  // namespace

bool CZvSimMonitor::matches(const DSYSMOSTTypes::MessageType& msg) const {
  // An empty set filters nothing. When both sets are given, a message must match one entry of
  // each: --fblock 0x22 --function 0xC00 passes only function 0xC00 of FBlock 0x22.
  if (!mFBlockIDs.empty() && mFBlockIDs.count(msg.header.fblockID) == 0) return false;
  if (!mFunctionIDs.empty() && mFunctionIDs.count(msg.header.functionID) == 0) return false;
  return true;
}

void CZvSimMonitor::onRouted(Route route, uint32_t clientID,
                             const DSYSMOSTTypes::MessageType& msg) {
  if (!matches(msg)) return;
  SZvMostMessage message = ZvToolMessage(msg, directionOf(route), clientID);
  // What a client sends carries no transmission info of its own.
  if (route == kSent) message.transmissionInfo = 0;
  if (mNetwork != nullptr) message.clientName = mNetwork->nameOfClient(clientID);
  if (mOut != nullptr) mPrinter.print(message);
  if (mCapture != nullptr) capture(message);
}

void CZvSimMonitor::capture(const SZvMostMessage& message) {
  auto it = mInterfaces.find(message.clientID);
  if (it == mInterfaces.end()) {
    // Named once, at the client's first entry, for example "client 3 (ctrl)", or "client 3" when
    // the client has no name.
    std::string name = "client " + std::to_string(message.clientID);
    if (!message.clientName.empty()) name += " (" + message.clientName + ")";
    it = mInterfaces
             .emplace(message.clientID, mCapture->addInterface(ZvCaptureRecord::kLinkType, name))
             .first;
  }
  const std::vector<uint8_t> record = ZvCaptureRecord::encode(message);
  // Once a write fails, every later one fails too. mCaptureFailed keeps the warning to a single
  // line.
  if (!mCapture->writePacket(it->second, wallClockUs(), record.data(),
                             static_cast<uint32_t>(record.size())) &&
      !mCaptureFailed) {
    // Said once: the capture ends at its last whole packet, routing goes on.
    mCaptureFailed = true;
    std::fprintf(stderr, "mostsim: the capture could not be written further; it ends here\n");
  }
}
