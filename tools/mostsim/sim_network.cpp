#include "tools/mostsim/sim_network.h"

#include <algorithm>
#include <iterator>

#include "fbkit/client/dsysmost_request.h"
#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/segment_assembler.h"

namespace {

uint32_t routingOf(uint16_t deviceID, uint32_t clientID) {
  return static_cast<uint32_t>(deviceID) | (clientID << 16);
}

// The return address a message carries to its receivers. A client ID does
// not cross the ring: what a client on a node with an external address
// sends arrives as from its node, whichever client sent it, so that an
// FBlock keeps one listener per node and notifies the node once, and the
// node hands the report to each of its controllers of the FBlock. Internal
// addresses are this server's own; there the client stays, and answers name
// it.
uint32_t senderRoutingOf(uint16_t senderNode, uint32_t clientID) {
  return routingOf(senderNode, DSYSMOSTTypes::isExtMostAddress(senderNode) ? 0 : clientID);
}

// MOST group addresses; the broadcast address lies among them. The desk
// keeps no group membership: a group that names no node here means every
// node, as the broadcast does.
constexpr uint16_t kFirstGroupAddress = 0x0300;
constexpr uint16_t kLastGroupAddress = 0x03FF;
static_assert(ZvMOSTTypes::kBroadcastDeviceID >= kFirstGroupAddress &&
                  ZvMOSTTypes::kBroadcastDeviceID <= kLastGroupAddress,
              "the broadcast address reaches every node as a group does");
// The device controller named by an external clean-up: none, it concerns
// every FBlock.
constexpr uint16_t kNoDevCtrl = 0;
// Beside the 12-bit function IDs: a request for every function.
constexpr uint16_t kAllFunctions = 0xFFFF;

// Whether a client other than clientID asked for fktID (or for every
// function).
bool wantedByOthers(const std::map<uint16_t, std::set<uint32_t>>& subscribers, uint16_t fktID,
                    uint32_t clientID) {
  for (uint16_t asked : {fktID, kAllFunctions}) {
    auto it = subscribers.find(asked);
    if (it == subscribers.end()) continue;
    for (uint32_t client : it->second) {
      if (client != clientID) return true;
    }
  }
  return false;
}

}  // namespace

CZvSimNetwork::CZvSimNetwork(const SZvSimConfig& config, ISimOutput& output)
    : mConfig(config), mOutput(output) {
  for (const SZvSimRemoteNode& node : mConfig.remoteNodes) {
    for (uint16_t key : node.fblockKeys) {
      mRegistry.push_back({node.deviceID, key});
      mRemoteDeviceOf.emplace(key, node.deviceID);
    }
  }
  publishRegistry();
}

uint32_t CZvSimNetwork::addClient(const std::string& name) {
  // Client IDs travel in 16 bits and are handed out in turn; after a wrap
  // an ID still in use is skipped, or two clients would share one.
  uint32_t id = 0;
  for (uint32_t tries = 0; tries < 0xFFFF && (id == 0 || mClients.count(id) != 0); ++tries) {
    id = mNextClientID++;
    if (mNextClientID > 0xFFFF) mNextClientID = 1;
  }
  SClient& client = mClients[id];
  client.name = name;
  client.deviceID = mConfig.nodeDeviceID;
  for (const SZvSimClientNode& node : mConfig.clientNodes) {
    if (name.compare(0, node.namePrefix.size(), node.namePrefix) == 0) {
      client.deviceID = node.deviceID;
      break;
    }
  }
  if (mClientSlots.size() <= id) mClientSlots.resize(id + 1, nullptr);
  mClientSlots[id] = &client;
  indexClient(id, client);
  return id;
}

void CZvSimNetwork::indexClient(uint32_t clientID, const SClient& client) {
  ++mClientsOnNode[client.deviceID];
  for (uint16_t key : client.devices) mOwnerOf[key] = clientID;
  for (uint16_t key : client.devCtrls) mControllersOf[key].insert(clientID);
}

void CZvSimNetwork::unindexClient(uint32_t clientID, const SClient& client) {
  auto node = mClientsOnNode.find(client.deviceID);
  if (node != mClientsOnNode.end() && --node->second == 0) mClientsOnNode.erase(node);
  for (uint16_t key : client.devices) mOwnerOf.erase(key);
  for (uint16_t key : client.devCtrls) {
    auto controllers = mControllersOf.find(key);
    if (controllers == mControllersOf.end()) continue;
    controllers->second.erase(clientID);
    if (controllers->second.empty()) mControllersOf.erase(controllers);
  }
}

uint16_t CZvSimNetwork::deviceOfClient(uint32_t clientID) const {
  const SClient* client = clientOf(clientID);
  return client == nullptr ? 0 : client->deviceID;
}

const std::string& CZvSimNetwork::nameOfClient(uint32_t clientID) const {
  static const std::string kUnknown;
  const SClient* client = clientOf(clientID);
  return client == nullptr ? kUnknown : client->name;
}

void CZvSimNetwork::removeClient(uint32_t clientID) {
  auto it = mClients.find(clientID);
  if (it == mClients.end()) return;
  const SClient gone = it->second;
  unindexClient(clientID, gone);
  mClientSlots[clientID] = nullptr;
  mClients.erase(it);
  // What it alone asked for stays notified to its node, as a node's
  // subscription stays on a ring; the others' clearing may now end it.
  for (auto& node : mNodeSubscriptions) {
    for (auto& function : node.second) function.second.erase(clientID);
  }
  for (auto& requesters : mNodeRequesters) requesters.second.erase(clientID);
  for (uint16_t key : gone.devices) disconnectControllers(key);
  for (uint16_t key : gone.devices) leaveRegistry(clientID, key);
  if (!gone.devices.empty()) publishRegistry();
  // FBlocks of its node drop what they kept for the departed controllers.
  // The clean-up names a controller by FBlock and node alone, and an FBlock
  // drops everything it kept for that node; while another client of the
  // node still controls the FBlock, that is still wanted (a subscription of
  // an external node is the node's, shared by its controllers). What the
  // departed one alone had stays with the node; on an internal node, where
  // it is named, it comes back as "no receiver" when used.
  std::vector<uint32_t> neighbours;
  for (uint16_t devCtrl : gone.devCtrls) {
    if (nodeControls(gone.deviceID, devCtrl)) continue;
    if (neighbours.empty()) {
      for (const auto& entry : mClients) {
        if (entry.second.deviceID == gone.deviceID) neighbours.push_back(entry.first);
      }
    }
    for (uint32_t neighbour : neighbours) {
      mOutput.sendCleanUp(neighbour, DSYSMOSTServer::CLEANUP_INTERNAL, devCtrl, gone.deviceID);
    }
  }
  // The server's own node stays as long as the server runs; a simulated
  // node of clients leaves the ring with its last client.
  if (gone.deviceID != mConfig.nodeDeviceID && !nodeHasClients(gone.deviceID))
    netOffNode(gone.deviceID);
}

bool CZvSimNetwork::nodeControls(uint16_t deviceID, uint16_t fblockKey) const {
  auto controllers = mControllersOf.find(fblockKey);
  if (controllers == mControllersOf.end()) return false;
  for (uint32_t clientID : controllers->second) {
    if (deviceOfClient(clientID) == deviceID) return true;
  }
  return false;
}

bool CZvSimNetwork::nodeHasClients(uint16_t deviceID) const {
  return mClientsOnNode.count(deviceID) != 0;
}

void CZvSimNetwork::netOffNode(uint16_t deviceID) {
  // The external clean-up makes every FBlock drop every listener with an
  // external address: no node's subscription is left.
  mNodeSubscriptions.clear();
  for (const auto& entry : mClients) {
    if (entry.second.deviceID == deviceID) continue;
    mOutput.sendCleanUp(entry.first, DSYSMOSTServer::CLEANUP_EXTERNAL, kNoDevCtrl, deviceID);
  }
  // The ring is up again: what the clean-up threw away is renewed by the
  // controllers whose own address is external, on reconnection.
  for (const auto& entry : mClients) {
    const SClient& client = entry.second;
    if (client.deviceID == deviceID || !DSYSMOSTTypes::isExtMostAddress(client.deviceID)) continue;
    DSYSMOSTTypes::FBlockKeyVector keys;
    DSYSMOSTServer::DeviceInfoVector devices;
    for (uint16_t key : client.devCtrls) {
      const uint16_t fblockDevice = deviceOf(key);
      if (fblockDevice == 0) continue;
      keys.push_back(key);
      DSYSMOSTServer::DeviceInfo info;
      info.deviceID = fblockDevice;
      info.fblockKey = key;
      devices.push_back(info);
    }
    if (keys.empty()) continue;
    mOutput.sendDisconnect(entry.first, keys);
    mOutput.sendConnect(entry.first, devices);
  }
}

uint16_t CZvSimNetwork::deviceOf(uint16_t fblockKey) const {
  auto owner = mOwnerOf.find(fblockKey);
  if (owner != mOwnerOf.end()) return deviceOfClient(owner->second);
  auto remote = mRemoteDeviceOf.find(fblockKey);
  return remote == mRemoteDeviceOf.end() ? 0 : remote->second;
}

uint32_t CZvSimNetwork::ownerOf(uint16_t fblockKey) const {
  auto owner = mOwnerOf.find(fblockKey);
  return owner == mOwnerOf.end() ? 0 : owner->second;
}

uint32_t CZvSimNetwork::anyInstanceOwner(uint8_t fblockID, uint16_t& key) const {
  // The client with the lowest ID that offers an instance, and its lowest
  // one: at most 255 instances to look at, however many clients there are.
  uint32_t best = 0;
  const uint16_t first = ZvMOSTTypes::makeFBlockKey(fblockID, 0);
  for (auto it = mOwnerOf.lower_bound(first); it != mOwnerOf.end() && (it->first >> 8) == fblockID;
       ++it) {
    if (best == 0 || it->second < best) {
      best = it->second;
      key = it->first;
    }
  }
  return best;
}

size_t CZvSimNetwork::registryPosition(uint32_t clientID, uint16_t fblockKey) const {
  size_t low = 0;
  size_t high = mRegistryOwners.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const uint32_t owner = mRegistryOwners[mid];
    if (owner < clientID || (owner == clientID && mRegistry[mid].fblockKey < fblockKey)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void CZvSimNetwork::enterRegistry(uint32_t clientID, uint16_t deviceID, uint16_t fblockKey) {
  const size_t at = registryPosition(clientID, fblockKey);
  mRegistry.insert(mRegistry.begin() + static_cast<std::ptrdiff_t>(at), {deviceID, fblockKey});
  mRegistryOwners.insert(mRegistryOwners.begin() + static_cast<std::ptrdiff_t>(at), clientID);
}

void CZvSimNetwork::leaveRegistry(uint32_t clientID, uint16_t fblockKey) {
  const size_t at = registryPosition(clientID, fblockKey);
  if (at >= mRegistryOwners.size() || mRegistryOwners[at] != clientID ||
      mRegistry[at].fblockKey != fblockKey) {
    return;
  }
  mRegistry.erase(mRegistry.begin() + static_cast<std::ptrdiff_t>(at));
  mRegistryOwners.erase(mRegistryOwners.begin() + static_cast<std::ptrdiff_t>(at));
}

void CZvSimNetwork::connectControllers(uint16_t fblockKey) {
  const uint16_t deviceID = deviceOf(fblockKey);
  auto controllers = mControllersOf.find(fblockKey);
  if (deviceID == 0 || controllers == mControllersOf.end()) return;
  DSYSMOSTServer::DeviceInfo info;
  info.deviceID = deviceID;
  info.fblockKey = fblockKey;
  // A copy: an output may change the controllers.
  const std::set<uint32_t> told = controllers->second;
  for (uint32_t clientID : told) mOutput.sendConnect(clientID, {info});
}

void CZvSimNetwork::disconnectControllers(uint16_t fblockKey) {
  // The FBlock has gone with the listeners it kept.
  for (auto it = mNodeSubscriptions.begin(); it != mNodeSubscriptions.end();) {
    it = it->first.second == fblockKey ? mNodeSubscriptions.erase(it) : std::next(it);
  }
  auto controllers = mControllersOf.find(fblockKey);
  if (controllers == mControllersOf.end()) return;
  const std::set<uint32_t> told = controllers->second;  // an output may change them
  for (uint32_t clientID : told) mOutput.sendDisconnect(clientID, {fblockKey});
}

void CZvSimNetwork::registerDevices(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector& keys) {
  auto it = mClients.find(clientID);
  if (it == mClients.end()) return;
  DSYSMOSTTypes::FBlockKeyVector accepted;
  for (uint16_t key : keys) {
    const uint32_t owner = ownerOf(key);
    if (owner != 0 && owner != clientID) continue;  // one owner per FBlock key
    if (it->second.devices.insert(key).second) {
      accepted.push_back(key);
      mOwnerOf[key] = clientID;
      enterRegistry(clientID, it->second.deviceID, key);
    }
  }
  if (accepted.empty()) return;
  publishRegistry();
  mOutput.sendActivate(clientID, accepted);
  for (uint16_t key : accepted) connectControllers(key);
}

void CZvSimNetwork::unregisterDevices(uint32_t clientID,
                                      const DSYSMOSTTypes::FBlockKeyVector& keys) {
  auto it = mClients.find(clientID);
  if (it == mClients.end()) return;
  DSYSMOSTTypes::FBlockKeyVector removed;
  for (uint16_t key : keys) {
    if (it->second.devices.erase(key) != 0) {
      removed.push_back(key);
      mOwnerOf.erase(key);
      leaveRegistry(clientID, key);
    }
  }
  if (removed.empty()) return;
  publishRegistry();
  mOutput.sendDeactivate(clientID, removed);
  for (uint16_t key : removed) disconnectControllers(key);
}

void CZvSimNetwork::registerDevCtrls(uint32_t clientID,
                                     const DSYSMOSTTypes::FBlockKeyVector& keys) {
  auto it = mClients.find(clientID);
  if (it == mClients.end()) return;
  DSYSMOSTServer::DeviceInfoVector present;
  for (uint16_t key : keys) {
    it->second.devCtrls.insert(key);
    mControllersOf[key].insert(clientID);
    const uint16_t deviceID = deviceOf(key);
    if (deviceID != 0) {
      DSYSMOSTServer::DeviceInfo info;
      info.deviceID = deviceID;
      info.fblockKey = key;
      present.push_back(info);
    }
  }
  if (!present.empty()) mOutput.sendConnect(clientID, present);
}

void CZvSimNetwork::unregisterDevCtrls(uint32_t clientID,
                                       const DSYSMOSTTypes::FBlockKeyVector& keys) {
  auto it = mClients.find(clientID);
  if (it == mClients.end()) return;
  for (uint16_t key : keys) {
    if (it->second.devCtrls.erase(key) == 0) continue;
    auto controllers = mControllersOf.find(key);
    controllers->second.erase(clientID);
    if (controllers->second.empty()) mControllersOf.erase(controllers);
  }
}

void CZvSimNetwork::changeInstID(uint32_t clientID, uint16_t fblockKey, uint8_t newInstID) {
  auto it = mClients.find(clientID);
  if (it == mClients.end() || it->second.devices.count(fblockKey) == 0) return;
  const uint16_t newKey = static_cast<uint16_t>((fblockKey & 0xFF00) | newInstID);
  if (ownerOf(newKey) != 0) return;
  it->second.devices.erase(fblockKey);
  it->second.devices.insert(newKey);
  mOwnerOf.erase(fblockKey);
  mOwnerOf[newKey] = clientID;
  disconnectControllers(fblockKey);
  leaveRegistry(clientID, fblockKey);
  enterRegistry(clientID, it->second.deviceID, newKey);
  publishRegistry();
  connectControllers(newKey);
}

bool CZvSimNetwork::passNotificationControl(uint32_t clientID, uint16_t node, uint16_t fblockKey,
                                            DSYSMOSTTypes::MessageType& msg) {
  using ZvMOSTTypes::kNotificationSetHeaderSize;
  if (!DSYSMOSTTypes::isExtMostAddress(node) ||
      msg.header.functionID != ZvMOSTTypes::FKTID_NOTIFICATION ||
      msg.header.opType != ZvMOSTTypes::OPTYPE_SET) {
    return true;
  }
  const uint8_t* bytes = msg.data.getData();
  const uint32_t size = msg.data.getSize();
  // Malformed requests, and those for another device, are the FBlock's to
  // judge and answer.
  if (size < kNotificationSetHeaderSize || (size - kNotificationSetHeaderSize) % 2 != 0 ||
      static_cast<uint16_t>((bytes[1] << 8) | bytes[2]) != node) {
    return true;
  }
  std::vector<uint16_t> fktIDs;
  for (uint32_t i = kNotificationSetHeaderSize; i + 1 < size; i += 2) {
    fktIDs.push_back(static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]));
  }
  SubscriberMap& subscribers = mNodeSubscriptions[{node, fblockKey}];
  switch (bytes[0]) {
    case ZvMOSTTypes::NOTIFICATION_SET_ALL:
      subscribers[kAllFunctions].insert(clientID);
      return true;
    case ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS:
      for (uint16_t fktID : fktIDs) subscribers[fktID].insert(clientID);
      return true;
    case ZvMOSTTypes::NOTIFICATION_CLEAR_ALL: {
      bool othersAsked = false;
      for (auto& function : subscribers) {
        function.second.erase(clientID);
        othersAsked = othersAsked || !function.second.empty();
      }
      // The node's listener stays for what the others asked; what this
      // client alone asked goes on being notified to the node until then.
      return !othersAsked;
    }
    case ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS: {
      std::vector<uint8_t> kept(bytes, bytes + kNotificationSetHeaderSize);
      for (uint16_t fktID : fktIDs) {
        auto it = subscribers.find(fktID);
        if (it != subscribers.end()) it->second.erase(clientID);
        if (wantedByOthers(subscribers, fktID, clientID)) continue;
        kept.push_back(static_cast<uint8_t>(fktID >> 8));
        kept.push_back(static_cast<uint8_t>(fktID));
      }
      if (kept.size() == size) return true;
      if (kept.size() == kNotificationSetHeaderSize) return false;
      msg.data = CZvBuffer(kept.data(), static_cast<uint32_t>(kept.size()));
      return true;
    }
    default:
      return true;
  }
}

void CZvSimNetwork::deliver(uint32_t clientID, DSYSMOSTTypes::MessageType& msg) {
  const uint32_t size = msg.data.getSize();
  if (size <= mConfig.segmentSize) {
    msg.transmissionVariant.setTransmissionInfo(DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    if (mTap != nullptr) mTap->onRouted(ISimTap::kDelivered, clientID, msg);
    mOutput.sendProcessMessage(clientID, msg);
    return;
  }
  deliverSegmented(clientID, msg);
}

void CZvSimNetwork::deliverSegmented(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  const uint32_t size = msg.data.getSize();
  // Above the control-message size the payload travels in segments: first
  // (19), middle (20) and last (21), all with the header of the whole.
  if (mTap != nullptr) mTap->onRouted(ISimTap::kDelivered, clientID, msg);
  const uint8_t* bytes = msg.data.getData();
  DSYSMOSTTypes::MessageType segment = msg;
  segment.transmissionType = DSYSMOSTTypes::TRANSMISSION_TYPE_PACKET;
  for (uint32_t offset = 0; offset < size; offset += mConfig.segmentSize) {
    const uint32_t n = std::min(mConfig.segmentSize, size - offset);
    const int32_t ti = offset == 0          ? DSYSMOSTTypes::SEGMENT_FIRST
                       : offset + n >= size ? DSYSMOSTTypes::SEGMENT_LAST
                                            : DSYSMOSTTypes::SEGMENT_MIDDLE;
    segment.transmissionVariant.setTransmissionInfo(
        static_cast<DSYSMOSTTypes::eTransmissionInfo>(ti));
    segment.data = CZvBuffer(bytes + offset, n);
    mOutput.sendProcessMessage(clientID, segment);
  }
}

void CZvSimNetwork::bounce(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  DSYSMOSTTypes::MessageType failed = msg;
  failed.transmissionVariant.setTransmissionInfo(
      static_cast<DSYSMOSTTypes::eTransmissionInfo>(kTargetNotReached));
  if (mTap != nullptr) mTap->onRouted(ISimTap::kBounced, clientID, failed);
  mOutput.sendProcessMessage(clientID, failed);
}

void CZvSimNetwork::bounceFromGoneClient(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg,
                                         uint32_t goneClientID) {
  DSYSMOSTTypes::MessageType failed = msg;
  failed.header.sourceAddress = msg.header.targetAddress;
  failed.header.targetAddress = deviceOfClient(clientID);
  failed.header.routingAddress = routingOf(msg.header.targetAddress, goneClientID);
  failed.transmissionVariant.setTransmissionInfo(
      static_cast<DSYSMOSTTypes::eTransmissionInfo>(kTargetNotReached));
  mOutput.sendProcessMessage(clientID, failed);
}

void CZvSimNetwork::reportTargets(uint32_t senderID, const DSYSMOSTTypes::MessageType& msg,
                                  CTargetList& targets, uint32_t& goneClient) const {
  const uint16_t key = ZvMOSTTypes::makeFBlockKey(msg.header.fblockID, msg.header.instID);
  // An answer to an internal address names the requesting client.
  const uint32_t named = msg.header.routingAddress & 0xFFFF;
  if (named != 0 && named != senderID) {
    if (const SClient* client = clientOf(named)) {
      targets.add(named, client->deviceID);
    } else {
      goneClient = named;
    }
    return;
  }
  // Otherwise the return address is the sender's own: the target address
  // alone says where the report goes, to the controllers of its FBlock there.
  const uint16_t target = msg.header.targetAddress;
  const bool everyNode =
      target >= kFirstGroupAddress && target <= kLastGroupAddress && !nodeHasClients(target);
  auto controllers = mControllersOf.find(key);
  if (controllers != mControllersOf.end()) {
    for (uint32_t clientID : controllers->second) {
      if (clientID == senderID) continue;
      const uint16_t deviceID = deviceOfClient(clientID);
      if (everyNode || deviceID == target) targets.add(clientID, deviceID);
    }
  }
  // Clients of a node that command the FBlock without being one of its
  // controllers hear its reports to their node as well.
  const auto addRequesters = [&](uint16_t node, const std::set<uint32_t>& requesters) {
    for (uint32_t clientID : requesters) {
      const bool controller =
          controllers != mControllersOf.end() && controllers->second.count(clientID) != 0;
      if (clientID != senderID && !controller) targets.add(clientID, node);
    }
  };
  if (everyNode) {
    for (const auto& entry : mNodeRequesters) {
      if (entry.first.second == key) addRequesters(entry.first.first, entry.second);
    }
  } else {
    auto requesters = mNodeRequesters.find({target, key});
    if (requesters != mNodeRequesters.end()) addRequesters(target, requesters->second);
  }
}

void CZvSimNetwork::processMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType& msg) {
  const SClient* sender = clientOf(clientID);
  if (sender == nullptr) return;
  if (msg.data.getSize() > CZvMOSTSegmentAssembler::kMaxMessageSize) {
    // No ring carries it: its sender hears so, as of any message that
    // reached nobody, and the receiver is spared a flood of segments.
    bounce(clientID, msg);
    return;
  }
  const uint16_t senderNode = sender->deviceID;
  // The routed copy: the kept one, unless a message routed by an output of
  // this one's is using it.
  DSYSMOSTTypes::MessageType nested;
  const bool kept = !mRoutedInUse;
  DSYSMOSTTypes::MessageType& out = kept ? mRouted : nested;
  if (kept) mRoutedInUse = true;
  out = msg;
  out.header.sourceAddress = senderNode;
  out.header.targetAddress = senderNode;
  out.header.routingAddress = senderRoutingOf(senderNode, clientID);
  route(clientID, senderNode, msg, out);
  if (kept) {
    if (mRouted.data.getSize() > DSYSMOSTServer::kKeptMessagePayloadBytes)
      mRouted.data = CZvBuffer();
    mRoutedInUse = false;
  }
}

void CZvSimNetwork::route(uint32_t clientID, uint16_t senderNode,
                          const DSYSMOSTTypes::MessageType& msg, DSYSMOSTTypes::MessageType& out) {
  if (mTap != nullptr) mTap->onRouted(ISimTap::kSent, clientID, out);

  if (DSYSMOSTTypes::isRequest(msg.header.opType)) {
    // A command goes to the owner of the FBlock; InstID 0 means any
    // instance, the lowest offered here.
    const uint16_t key = ZvMOSTTypes::makeFBlockKey(msg.header.fblockID, msg.header.instID);
    uint16_t ownedKey = key;
    uint32_t owner = ownerOf(key);
    if (owner == 0 && msg.header.instID == 0)
      owner = anyInstanceOwner(msg.header.fblockID, ownedKey);
    if (owner == 0) {
      bounce(clientID, msg);
      return;
    }
    const SClient* sender = clientOf(clientID);
    if (DSYSMOSTTypes::isExtMostAddress(senderNode) && sender != nullptr &&
        sender->devCtrls.count(ownedKey) == 0) {
      mNodeRequesters[{senderNode, ownedKey}].insert(clientID);
    }
    // Taken by the server: what is left to clear is wanted by other
    // clients of the node, and the FBlock answers a clearing with nothing.
    if (!passNotificationControl(clientID, senderNode, ownedKey, out)) return;
    out.header.targetAddress = deviceOfClient(owner);
    deliver(owner, out);
    return;
  }
  uint32_t goneClient = 0;
  CTargetList targets;
  reportTargets(clientID, msg, targets, goneClient);
  if (goneClient != 0) {
    bounceFromGoneClient(clientID, msg, goneClient);
    return;
  }
  if (targets.empty()) {
    bounce(clientID, msg);
    return;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    out.header.targetAddress = targets[i].deviceID;
    deliver(targets[i].clientID, out);
  }
}
