/*
 * Implements the test port by recording calls into public vectors and answering queries from
 * public fields the test sets. Every handed-over message goes to sent with ownDeviceID as its
 * source. Batchable ones also collect in mBatch between startMOSTMessages and flushMOSTMessages.
 * Registry queries report unknown or false until registryKnown is set, and then search registry.
 */
#include "fbkit/client/testing/fake_most_client_port.h"

#include "fbkit/fblock/device_admin.h"

// The admin is given references to mActivatedKeys and to this port. mActivatedKeys is declared
// before mDeviceAdmin, so it already exists when the admin is built.
CZvFakeMOSTClientPort::CZvFakeMOSTClientPort()
    : mDeviceAdmin(new CZvDeviceAdmin(mActivatedKeys, *this)) {}

CZvFakeMOSTClientPort::~CZvFakeMOSTClientPort() = default;

void CZvFakeMOSTClientPort::requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg,
                                                        bool batchable) {
  DSYSMOSTTypes::MessageType out(msg);
  out.header.sourceAddress = ownDeviceID;
  sent.push_back(out);
  // A non-batchable message, or any message outside an open batch, goes only to sent.
  if (batchable && mBatchMode) mBatch.push_back(out);
}

void CZvFakeMOSTClientPort::flushMOSTMessages() {
  // flushedBatches gets a copy of the batch. The batch is then emptied and batch mode ends, even
  // when nothing was collected.
  if (!mBatch.empty()) flushedBatches.push_back(mBatch);
  mBatch.clear();
  mBatchMode = false;
}

uint16_t CZvFakeMOSTClientPort::getDeviceID(uint16_t fblockKey) const {
  if (!registryKnown) return ZvMOSTTypes::kUnknownDeviceID;
  for (const DSYSMOSTTypes::RegistryEntry& entry : registry) {
    if (entry.fblockKey == fblockKey) return entry.deviceID;
  }
  return ZvMOSTTypes::kUnknownDeviceID;
}

bool CZvFakeMOSTClientPort::getAvailableInstIDs(uint8_t fblockID,
                                                std::map<uint8_t, uint16_t>& instIDs) const {
  if (!registryKnown) return false;
  instIDs.clear();
  for (const DSYSMOSTTypes::RegistryEntry& entry : registry) {
    if (ZvMOSTTypes::fblockIDOf(entry.fblockKey) == fblockID) {
      // When two registry entries share an instance ID for this FBlock ID, the later entry's
      // device ID wins.
      instIDs[ZvMOSTTypes::instIDOf(entry.fblockKey)] = entry.deviceID;
    }
  }
  return true;
}

bool CZvFakeMOSTClientPort::getAvailableInstIDs(uint8_t fblockID,
                                                std::vector<uint8_t>& instIDs) const {
  std::map<uint8_t, uint16_t> byInst;
  if (!getAvailableInstIDs(fblockID, byInst)) return false;
  instIDs.clear();
  // std::map iterates in key order, so the instance IDs come out ascending and without duplicates.
  for (const auto& entry : byInst) instIDs.push_back(entry.first);
  return true;
}

bool CZvFakeMOSTClientPort::getAvailableDevices(DSYSMOSTTypes::Registry& entries) const {
  if (!registryKnown) return false;
  entries = registry;
  return true;
}

std::vector<uint16_t> CZvFakeMOSTClientPort::getBroadcastLogDevs(uint8_t fblockID) const {
  std::vector<uint16_t> keys;
  for (uint16_t key : connectedKeys) {
    // The catch-all key counts as a broadcast target for every fblockID.
    if (key == ZvMOSTTypes::kCatchAllFBlockKey || ZvMOSTTypes::fblockIDOf(key) == fblockID) {
      keys.push_back(key);
    }
  }
  return keys;
}

void CZvFakeMOSTClientPort::sendRegistration(uint16_t fblockKey, bool on, const CZvString& name) {
  registrations.push_back({fblockKey, on, name});
}

void CZvFakeMOSTClientPort::sendLogDevRegistration(uint16_t fblockKey, bool on) {
  logDevRegistrations.push_back({fblockKey, on, CZvString()});
}

std::vector<uint8_t> CZvFakeMOSTClientPort::lastPayload() const {
  if (sent.empty()) return {};
  const CZvBuffer& b = sent.back().data;
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getSize());
}
