// CZvFakeMOSTClientPort: a MOST client port for tests of the FBlock and
// controller sides. It keeps every message handed to it instead of sending
// it, records registrations and clean-up answers, answers the queries from
// fields the test sets, and owns a real CZvDeviceAdmin so that devices can
// be added and commands dispatched as with the real client.
//
// Belongs to the thread that created it, like the client it stands in for.
#ifndef FBKIT_CLIENT_TESTING_FAKE_MOST_CLIENT_PORT_H
#define FBKIT_CLIENT_TESTING_FAKE_MOST_CLIENT_PORT_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_protocol.h"

class CZvFakeMOSTClientPort : public IZvMOSTClientPort {
 public:
  struct SRegistration {
    uint16_t fblockKey;
    bool on;
    CZvString name;
  };

  CZvFakeMOSTClientPort();
  // Deletes the devices its admin holds, as the real client does.
  ~CZvFakeMOSTClientPort() override;
  CZvFakeMOSTClientPort(const CZvFakeMOSTClientPort&) = delete;
  CZvFakeMOSTClientPort& operator=(const CZvFakeMOSTClientPort&) = delete;

  // IZvMOSTClientPort.
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool batchable) override;
  void startMOSTMessages() override { mBatchMode = true; }
  void flushMOSTMessages() override;
  bool isBatchMode() const override { return mBatchMode; }
  uint16_t getOwnDeviceID() const override { return ownDeviceID; }
  uint32_t getClientID() const override { return clientID; }
  uint16_t getDeviceID(uint16_t fblockKey) const override;
  bool getAvailableInstIDs(uint8_t fblockID, std::map<uint8_t, uint16_t>& instIDs) const override;
  bool getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const override;
  bool getAvailableDevices(DSYSMOSTTypes::Registry& entries) const override;
  std::vector<uint16_t> getBroadcastLogDevs(uint8_t fblockID) const override;
  bool isCommunicationOk() const override { return communicationOk; }
  void subscribeCommunicationState() override { ++communicationStateSubscriptions; }
  void subscribeRegistry(bool on) override { registrySubscribed = on; }
  void sendRegistration(uint16_t fblockKey, bool on, const CZvString& name) override;
  void sendLogDevRegistration(uint16_t fblockKey, bool on) override;
  void responseCleanUp() override { ++cleanUpResponses; }
  CZvDeviceAdmin& getDeviceAdmin() override { return *mDeviceAdmin; }

  // ---- what was handed over ----
  // Every message in the order it was handed over, batched or not; the
  // source address is ownDeviceID (the real client puts its node's ID there).
  std::vector<DSYSMOSTTypes::MessageType> sent;
  // Every non-empty batch that a flush sent as one request.
  std::vector<DSYSMOSTTypes::MessageVector> flushedBatches;
  std::vector<SRegistration> registrations;
  std::vector<SRegistration> logDevRegistrations;
  int cleanUpResponses = 0;
  int communicationStateSubscriptions = 0;
  bool registrySubscribed = false;

  // ---- what the queries answer ----
  uint16_t ownDeviceID = 0x0100;
  uint32_t clientID = 1;
  bool communicationOk = true;
  // The registry; the queries answer "unknown" while registryKnown is false.
  bool registryKnown = false;
  DSYSMOSTTypes::Registry registry;
  // FBlock keys of connected controlled FBlocks (broadcast targets).
  std::vector<uint16_t> connectedKeys;

  // ---- conveniences ----
  // The payload of the last message handed over (empty when none).
  std::vector<uint8_t> lastPayload() const;
  // Messages still waiting in an open batch.
  const DSYSMOSTTypes::MessageVector& pendingBatch() const { return mBatch; }
  void clearSent() { sent.clear(); }

 private:
  std::vector<uint16_t> mActivatedKeys;
  std::unique_ptr<CZvDeviceAdmin> mDeviceAdmin;
  DSYSMOSTTypes::MessageVector mBatch;
  bool mBatchMode = false;
};

#endif  // FBKIT_CLIENT_TESTING_FAKE_MOST_CLIENT_PORT_H
