#include "tools/mostsim/sim_monitor.h"

#include "tools/common/spy_line.h"

bool CZvSimMonitor::matches(const DSYSMOSTTypes::MessageType& msg) const {
  if (!mFBlockIDs.empty() && mFBlockIDs.count(msg.header.fblockID) == 0) return false;
  if (!mFunctionIDs.empty() && mFunctionIDs.count(msg.header.functionID) == 0) return false;
  return true;
}

void CZvSimMonitor::onRouted(Route route, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  if (!matches(msg)) return;
  char direction[32];
  switch (route) {
    case kSent:
      ZvPrintSpy(mOut, clientID, msg, "TX");
      break;
    case kDelivered:
      ZvPrintSpy(mOut, clientID, msg, "RX");
      break;
    case kBounced:
      std::snprintf(direction, sizeof direction, "TX FAILED TI %d",
                    static_cast<int>(msg.transmissionVariant.getTransmissionInfo()));
      ZvPrintSpy(mOut, clientID, msg, direction);
      break;
  }
}
