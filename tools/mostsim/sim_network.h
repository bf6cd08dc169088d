// CZvSimNetwork: the bookkeeping and routing of the simulated MOST server,
// free of any transport. It knows the clients of this node, their FBlocks
// and device controllers, keeps the registry, decides where every message
// goes and what each client must be told; it says so through ISimOutput.
#ifndef TOOLS_MOSTSIM_SIM_NETWORK_H
#define TOOLS_MOSTSIM_SIM_NETWORK_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fbkit/client/dsysmost_server_types.h"
#include "tools/mostsim/sim_config.h"

class ISimOutput {
 public:
  virtual ~ISimOutput() = default;
  virtual void sendProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) = 0;
  virtual void sendActivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) = 0;
  virtual void sendDeactivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) = 0;
  virtual void sendConnect(uint32_t clientID, const DSYSMOSTServer::DeviceInfoVector& devices) = 0;
  virtual void sendDisconnect(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) = 0;
  virtual void sendCleanUp(uint32_t clientID, DSYSMOSTServer::CleanUpRequest request,
                           uint16_t devCtrl, uint16_t deviceID) = 0;
  virtual void publishRegistry(const DSYSMOSTTypes::Registry& registry) = 0;
};

// Sees every message the network routes (the monitor mode of mostsim): as it
// left its sender, as it reaches each receiver (whole, before any
// segmentation) and as it bounces back to a sender no one took it from.
class ISimTap {
 public:
  enum Route { kSent, kDelivered, kBounced };
  virtual ~ISimTap() = default;
  virtual void onRouted(Route route, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) = 0;
};

class CZvSimNetwork {
 public:
  // Transmission info of a message that did not reach its target (no
  // receiver at all, or the client it names is gone).
  static constexpr int32_t kTargetNotReached = DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER;

  CZvSimNetwork(const SZvSimConfig& config, ISimOutput& output);

  uint16_t getNodeDeviceID() const { return mConfig.nodeDeviceID; }
  const DSYSMOSTTypes::Registry& getRegistry() const { return mRegistry; }

  // A client registered under name; returns its new client ID (never 0).
  uint32_t addClient(const std::string& name);
  // The client has gone (unregistered or vanished): its FBlocks and device
  // controllers are withdrawn and the others are told: the clients of its
  // node by internal clean-ups (for each FBlock it controlled that no other
  // client of the node controls), and when it was the last client of a
  // simulated node of its own, every other client by a net-off (netOffNode).
  void removeClient(uint32_t clientID);
  // The node deviceID left the ring: a ring without one of its nodes goes
  // down, so every client that is not on that node gets the external
  // clean-up, and the controllers whose notifications that clean-up threw
  // away (those that subscribe with an external node address) see their
  // FBlocks disconnect and connect again, as after the ring's restart, so
  // that they subscribe again. The node's own clients are not told.
  void netOffNode(uint16_t deviceID);
  bool hasClient(uint32_t clientID) const { return mClients.count(clientID) != 0; }
  size_t clientCount() const { return mClients.size(); }

  void registerDevices(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys);
  void unregisterDevices(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys);
  void registerDevCtrls(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys);
  void unregisterDevCtrls(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys);
  void changeInstID(uint32_t clientID, uint16_t fblockKey, uint8_t newInstID);
  // Routes a message of clientID. Its receivers see it from the sender's
  // node; the routing address names the sending client only when that node
  // has an internal address (no client ID crosses the ring), so every
  // client of an external node is one and the same requester and listener.
  void processMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg);

  // Attaches a tap (or detaches it with nullptr); without one routing pays a
  // single test per message.
  void setTap(ISimTap* tap) { mTap = tap; }

  // The node a client sits on (the server's own node unless the
  // configuration places it elsewhere); 0 for an unknown client.
  uint16_t deviceOfClient(uint32_t clientID) const;
  // The name a client registered under; empty for an unknown client.
  const std::string& nameOfClient(uint32_t clientID) const;
  // The local client that owns fblockKey, or 0.
  uint32_t ownerOf(uint16_t fblockKey) const;

 private:
  struct SClient {
    std::string name;
    uint16_t deviceID = 0;
    std::set<uint16_t> devices;
    std::set<uint16_t> devCtrls;
  };
  using ClientMap = std::map<uint32_t, SClient>;

  // A receiver of a report, with its node.
  struct STarget {
    uint32_t clientID;
    uint16_t deviceID;
  };
  // The receivers of one report: a report usually has one or a few, kept in
  // place; more go to the heap. A list per message, not one kept by the
  // network, so that a message routed while another one is delivered
  // cannot overwrite the receivers of the first.
  class CTargetList {
   public:
    void add(uint32_t clientID, uint16_t deviceID) {
      if (mCount < kInPlace) {
        mInPlace[mCount] = STarget{clientID, deviceID};
      } else {
        mMore.push_back(STarget{clientID, deviceID});
      }
      ++mCount;
    }
    bool empty() const { return mCount == 0; }
    size_t size() const { return mCount; }
    const STarget& operator[](size_t i) const {
      return i < kInPlace ? mInPlace[i] : mMore[i - kInPlace];
    }

   private:
    static constexpr size_t kInPlace = 8;
    STarget mInPlace[kInPlace];
    size_t mCount = 0;
    std::vector<STarget> mMore;
  };

  // Device ID of the node that offers fblockKey, or 0 when nobody does.
  uint16_t deviceOf(uint16_t fblockKey) const;
  // The registry lists the local clients' FBlocks (in client ID order, by
  // key within a client) and then those of the simulated remote nodes; it
  // changes by single entries, so that registering a client does not
  // rebuild it from every client.
  void enterRegistry(uint32_t clientID, uint16_t deviceID, uint16_t fblockKey);
  void leaveRegistry(uint32_t clientID, uint16_t fblockKey);
  // Where in the registry (clientID, fblockKey) is or belongs.
  size_t registryPosition(uint32_t clientID, uint16_t fblockKey) const;
  void publishRegistry() { mOutput.publishRegistry(mRegistry); }
  void connectControllers(uint16_t fblockKey);
  void disconnectControllers(uint16_t fblockKey);
  bool nodeHasClients(uint16_t deviceID) const;
  // Whether a client on the node deviceID is a controller of fblockKey.
  bool nodeControls(uint16_t deviceID, uint16_t fblockKey) const;
  // Where a report goes: the client its return address names, or the
  // controllers of its FBlock on the node of its target address, or with
  // the broadcast or a group address on every node. Sets goneClient when the
  // return address names a client that has gone.
  void reportTargets(uint32_t senderID, const DSYSMOSTTypes::MessageType& msg, CTargetList& targets,
                     uint32_t& goneClient) const;
  // The client with the lowest ID that offers an instance of fblockID, and
  // its lowest instance's key; 0 when none is offered here.
  uint32_t anyInstanceOwner(uint8_t fblockID, uint16_t& key) const;
  // The client with this ID, or null; found without a search.
  const SClient* clientOf(uint32_t clientID) const {
    return clientID < mClientSlots.size() ? mClientSlots[clientID] : nullptr;
  }
  // A node with an external address is one listener to an FBlock, shared
  // by its clients. This records which of them asked for which function of
  // which FBlock, and lets a request to clear go on only for what no other
  // client of the node still wants: otherwise one client's clearing would
  // end the others' notifications. msg goes to fblockKey (its InstID
  // resolved). False when nothing of msg is left to send (msg may lose
  // function IDs that others still want).
  bool passNotificationControl(uint32_t clientID, uint16_t node, uint16_t fblockKey,
                               DSYSMOSTTypes::MessageType& msg);
  // Routes msg of clientID (on senderNode) as out, the copy its receivers
  // get.
  void route(uint32_t clientID, uint16_t senderNode, const DSYSMOSTTypes::MessageType& msg,
             DSYSMOSTTypes::MessageType& out);
  // Sends msg to the client, in segments above the segment size. A message
  // that goes whole leaves as msg itself, its transmission info set to none:
  // the caller's routed copy is not copied once more per target.
  void deliver(uint32_t clientID, DSYSMOSTTypes::MessageType& msg);
  // The segments of a message above the segment size (kept apart: the
  // common whole message needs none of its locals).
  void deliverSegmented(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg);
  void bounce(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg);
  // A report addressed to a local client that has gone comes back to its
  // sender as "no receiver", in the form of a message from the lost target
  // (its device and client in the routing address), so that the sender can
  // tell which of its listeners is gone.
  void bounceFromGoneClient(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg,
                            uint32_t goneClientID);

  // The indexes below keep every lookup of routing and registration from
  // walking all clients; each changes only with mClients.
  void indexClient(uint32_t clientID, const SClient& client);
  void unindexClient(uint32_t clientID, const SClient& client);

  SZvSimConfig mConfig;
  ISimOutput& mOutput;
  ClientMap mClients;
  // Indexed by client ID (16 bits, handed out in turn, so the vector stays
  // as long as the highest ID given): the entries of mClients.
  std::vector<SClient*> mClientSlots;
  // FBlock key -> the local client that owns it.
  std::map<uint16_t, uint32_t> mOwnerOf;
  // FBlock key -> its controllers, in client ID order (the order reports
  // reach them in).
  std::map<uint16_t, std::set<uint32_t>> mControllersOf;
  // Node -> how many clients sit on it.
  std::map<uint16_t, uint32_t> mClientsOnNode;
  // FBlock key -> the simulated remote node that offers it (the first one
  // configured); a local owner comes first.
  std::map<uint16_t, uint16_t> mRemoteDeviceOf;
  uint32_t mNextClientID = 1;
  DSYSMOSTTypes::Registry mRegistry;
  // The owner of each local entry at the head of mRegistry.
  std::vector<uint32_t> mRegistryOwners;
  // Per (external node, FBlock key): per function ID (kAllFunctions for a
  // request of every function), the clients that asked for notifications.
  using SubscriberMap = std::map<uint16_t, std::set<uint32_t>>;
  std::map<std::pair<uint16_t, uint16_t>, SubscriberMap> mNodeSubscriptions;
  // Per (external node, FBlock key): the clients of the node that sent the
  // FBlock commands without being its device controllers. A report to the
  // node names no client; these get it as the controllers do, so that a
  // client that only subscribes or asks (mostcall) hears its answers.
  std::map<std::pair<uint16_t, uint16_t>, std::set<uint32_t>> mNodeRequesters;
  ISimTap* mTap = nullptr;
  // The routed copy of a message, kept from one message to the next so that
  // its payload storage is reused rather than allocated per message. A
  // message routed while one is in flight (an output that routes again)
  // gets a copy of its own. Storage of a large payload is given back.
  DSYSMOSTTypes::MessageType mRouted;
  bool mRoutedInUse = false;
};

#endif  // TOOLS_MOSTSIM_SIM_NETWORK_H
