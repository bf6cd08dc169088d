// IZvMOSTClientPort: what the FBlock side and the controller side need of
// their MOST client. CZvMOSTClientImpl implements it; devices, functions,
// logical devices and the two admins hold this interface instead of the
// concrete client, so that they can be tested against a fake
// (fbkit/client/testing) and never include the client's own header.
//
// A port belongs to the thread of its client; every call comes from that
// thread.
#ifndef FBKIT_CLIENT_MOST_CLIENT_PORT_H
#define FBKIT_CLIENT_MOST_CLIENT_PORT_H

#include <cstdint>
#include <map>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/fbkit_api.h"
#include "platform/basalt/zv_string.h"

class CZvDeviceAdmin;
class CZvLogDevAdmin;

class ZV_FBKIT_API IZvMOSTClientPort {
 public:
  virtual ~IZvMOSTClientPort() = default;

  // The port of the calling thread's client, which is created on first use.
  static IZvMOSTClientPort* forThisThread();
  // The same, or null when this thread has no client yet.
  static IZvMOSTClientPort* peekThisThread();

  // ---- outgoing messages ----
  // Sends one message; batchable messages wait for flushMOSTMessages while
  // a batch is open. The client sets the source address.
  virtual void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg,
                                           bool batchable) = 0;
  // Opens a batch; flushMOSTMessages sends it as one request and closes it.
  virtual void startMOSTMessages() = 0;
  virtual void flushMOSTMessages() = 0;
  virtual bool isBatchMode() const = 0;

  // ---- who we are ----
  // The device ID the server gave this client (source of every answer).
  virtual uint16_t getOwnDeviceID() const = 0;
  // The number the server gave this client; 0 until it registered.
  virtual uint32_t getClientID() const = 0;

  // ---- the ring ----
  // Device ID of the node that offers fblockKey; ZvMOSTTypes::kUnknownDeviceID
  // when the registry is not known or does not name it.
  virtual uint16_t getDeviceID(uint16_t fblockKey) const = 0;
  // Instances of fblockID in the registry (with their device IDs); false
  // while the registry is not known.
  virtual bool getAvailableInstIDs(uint8_t fblockID,
                                   std::map<uint8_t, uint16_t>& instIDs) const = 0;
  virtual bool getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const = 0;
  virtual bool getAvailableDevices(DSYSMOSTTypes::Registry& entries) const = 0;
  // FBlock keys a broadcast of fblockID goes to (connected controlled FBlocks).
  virtual std::vector<uint16_t> getBroadcastLogDevs(uint8_t fblockID) const = 0;

  // ---- communication state ----
  virtual bool isCommunicationOk() const = 0;
  // Asks the server for the MOST communication state (and its changes).
  virtual void subscribeCommunicationState() = 0;
  // Asks the server for the registry (and its changes), or stops asking.
  virtual void subscribeRegistry(bool on) = 0;

  // ---- registration ----
  virtual void sendRegistration(uint16_t fblockKey, bool on, const CZvString& name) = 0;
  virtual void sendLogDevRegistration(uint16_t fblockKey, bool on) = 0;
  // Tells the server that a clean-up it asked for is done.
  virtual void responseCleanUp() = 0;

  // ---- the FBlock side ----
  // The admin that holds this client's devices.
  virtual CZvDeviceAdmin& getDeviceAdmin() = 0;

  // ---- the controller side ----
  // The admin that holds this client's logical devices; null for a port
  // without a controller side.
  virtual CZvLogDevAdmin* findLogDevAdmin() { return nullptr; }
};

#endif  // FBKIT_CLIENT_MOST_CLIENT_PORT_H
