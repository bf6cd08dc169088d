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

/// @ingroup fbkit_tools
/// A MOST client port for tests: keeps what is sent, answers queries from
/// fields, owns a real device admin. Belongs to the thread that created it.
class CZvFakeMOSTClientPort : public IZvMOSTClientPort {
 public:
  struct SRegistration {
    uint16_t fblockKey;
    bool on;
    CZvString name;
  };

  CZvFakeMOSTClientPort();
  /// Deletes the devices its admin holds, as the real client does.
  ~CZvFakeMOSTClientPort() override;
  CZvFakeMOSTClientPort(const CZvFakeMOSTClientPort&) = delete;
  CZvFakeMOSTClientPort& operator=(const CZvFakeMOSTClientPort&) = delete;

  // ---- IZvMOSTClientPort: messages are kept, queries answered from the fields below ----
  /// Keeps msg in sent (and in the open batch when batchable).
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool batchable) override;
  /// Opens a batch.
  void startMOSTMessages() override { mBatchMode = true; }
  /// Closes the batch; a non-empty one goes to flushedBatches.
  void flushMOSTMessages() override;
  /// True while a batch is open.
  bool isBatchMode() const override { return mBatchMode; }
  /// ownDeviceID.
  uint16_t getOwnDeviceID() const override { return ownDeviceID; }
  /// clientID.
  uint32_t getClientID() const override { return clientID; }
  /// The device ID of fblockKey in registry.
  uint16_t getDeviceID(uint16_t fblockKey) const override;
  /// Instances of fblockID in registry, with their device IDs.
  bool getAvailableInstIDs(uint8_t fblockID, std::map<uint8_t, uint16_t>& instIDs) const override;
  /// Instances of fblockID in registry.
  bool getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const override;
  /// registry, once registryKnown.
  bool getAvailableDevices(DSYSMOSTTypes::Registry& entries) const override;
  /// The connectedKeys of fblockID.
  std::vector<uint16_t> getBroadcastLogDevs(uint8_t fblockID) const override;
  /// communicationOk.
  bool isCommunicationOk() const override { return communicationOk; }
  /// Counted in communicationStateSubscriptions.
  void subscribeCommunicationState() override { ++communicationStateSubscriptions; }
  /// Kept in registrySubscribed.
  void subscribeRegistry(bool on) override { registrySubscribed = on; }
  /// Kept in registrations.
  void sendRegistration(uint16_t fblockKey, bool on, const CZvString& name) override;
  /// Kept in logDevRegistrations.
  void sendLogDevRegistration(uint16_t fblockKey, bool on) override;
  /// Counted in cleanUpResponses.
  void responseCleanUp() override { ++cleanUpResponses; }
  /// The real device admin the port owns.
  CZvDeviceAdmin& getDeviceAdmin() override { return *mDeviceAdmin; }

  // ---- what was handed over ----
  /// Every message in the order it was handed over, batched or not; the
  /// source address is ownDeviceID (the real client puts its node's ID there).
  std::vector<DSYSMOSTTypes::MessageType> sent;
  /// Every non-empty batch that a flush sent as one request.
  std::vector<DSYSMOSTTypes::MessageVector> flushedBatches;
  /// FBlock registrations and withdrawals, in order.
  std::vector<SRegistration> registrations;
  /// Logical-device registrations and withdrawals, in order.
  std::vector<SRegistration> logDevRegistrations;
  int cleanUpResponses = 0;                 ///< responseCleanUp() calls.
  int communicationStateSubscriptions = 0;  ///< subscribeCommunicationState() calls.
  bool registrySubscribed = false;          ///< The last subscribeRegistry() asked for it.

  // ---- what the queries answer ----
  uint16_t ownDeviceID = 0x0100;  ///< getOwnDeviceID(), and the source of what is sent.
  uint32_t clientID = 1;          ///< getClientID().
  bool communicationOk = true;    ///< isCommunicationOk().
  /// The registry; the queries answer "unknown" while registryKnown is false.
  bool registryKnown = false;
  DSYSMOSTTypes::Registry registry;  ///< The entries the registry queries answer from.
  /// FBlock keys of connected controlled FBlocks (broadcast targets).
  std::vector<uint16_t> connectedKeys;

  // ---- conveniences ----
  /// The payload of the last message handed over (empty when none).
  std::vector<uint8_t> lastPayload() const;
  /// Messages still waiting in an open batch.
  const DSYSMOSTTypes::MessageVector& pendingBatch() const { return mBatch; }
  /// Forgets what was sent so far.
  void clearSent() { sent.clear(); }

 private:
  std::vector<uint16_t> mActivatedKeys;
  std::unique_ptr<CZvDeviceAdmin> mDeviceAdmin;
  DSYSMOSTTypes::MessageVector mBatch;
  bool mBatchMode = false;
};

#endif  // FBKIT_CLIENT_TESTING_FAKE_MOST_CLIENT_PORT_H
