// CZvLogDevAdmin: the controller side of one MOST client.
//
// It holds the client's logical devices, connects and disconnects them as
// the server reports their FBlocks (informationConnect/Disconnect), keeps
// the table through which incoming reports reach the logical devices, and
// tells listeners about changes of the central registry and of the
// instances of an FBlock.
//
// Belongs to the thread of its client: every call comes from there, and
// debug builds check it.
#ifndef FBKIT_CONTROLLER_LOG_DEV_ADMIN_H
#define FBKIT_CONTROLLER_LOG_DEV_ADMIN_H

#include <cstdint>
#include <map>
#include <vector>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/thread_affinity.h"
#include "fbkit/controller/log_dev_base.h"

class IZvMOSTClientPort;
class CZvMOSTMessageData;
class IZvLogDevInfoConsumer;

// Observer of what reaches the controller side (command-line controllers
// and tests that hold no logical devices).
class ZV_FBKIT_API IZvLogDevReportSink {
 public:
  virtual ~IZvLogDevReportSink() = default;
  virtual void onReport(const CZvMOSTMessageData& message) = 0;
  virtual void onRegistryChange(const std::vector<uint16_t>& added,
                                const std::vector<uint16_t>& removed) {
    (void)added;
    (void)removed;
  }
  virtual void onConnectionChange(const std::vector<uint16_t>& valids,
                                  const std::vector<uint16_t>& invalids) {
    (void)valids;
    (void)invalids;
  }
};

// The logical devices of one client by the way they were entered, and the
// dispatch targets made from them.
struct ZV_FBKIT_API CZvLogDevRegistry {
  // One device per FBlock key.
  std::map<uint16_t, CZvLogDevBase*> fixInstLogDevs;
  // Several devices per key, in key order.
  std::multimap<uint16_t, CZvLogDevBase*> exclusiveLogDevs;
  // Devices whose instance a resolver picks, by FBlock ID.
  std::multimap<uint8_t, CZvLogDevBase*> resolvedLogDevs;
  // (fblockID, instID) of each device that may receive reports.
  std::multimap<uint16_t, CZvLogDevBase*> dispatchTargets;
};

class ZV_FBKIT_API CZvLogDevAdmin {
 public:
  using ConnectedDevices = std::map<uint16_t, DSYSMOSTServer::DeviceInfo>;

  CZvLogDevAdmin(ConnectedDevices& connectedDevices, std::vector<uint16_t>& currentRegistry,
                 IZvMOSTClientPort& client);
  virtual ~CZvLogDevAdmin() = default;
  CZvLogDevAdmin(const CZvLogDevAdmin&) = delete;
  CZvLogDevAdmin& operator=(const CZvLogDevAdmin&) = delete;

  // Entering logical devices.
  void addLogDev(uint16_t fblockKey, CZvLogDevBase* logDev);
  void addExclusiveLogDev(uint16_t fblockKey, CZvLogDevBase* logDev);
  void addResolvedLogDev(uint8_t fblockID, CZvLogDevBase* logDev, CZvLogDevBase::Resolver resolver);
  // Forgets a logical device (it is being destroyed).
  void removeLogDev(CZvLogDevBase* logDev);

  void dispatchMOSTMessage(CZvMOSTMessageData& message);
  // Logical devices connect to (valids) or lose (invalids) their FBlocks.
  void newRegistryAvailable(const std::vector<uint16_t>& valids,
                            const std::vector<uint16_t>& invalids);
  void updateDispatchTargets();
  // The FBlocks in the registry changed: resolved devices that wait for an
  // instance look for one among them.
  void registryChanged();

  // Registry listeners.
  void registerInstChangesListener(uint8_t fblockID, IZvLogDevInfoConsumer* consumer);
  void unregisterInstChangesListener(uint8_t fblockID, IZvLogDevInfoConsumer* consumer);
  void registerCentralRegistryListener(IZvLogDevInfoConsumer* consumer);
  void unregisterCentralRegistryListener(IZvLogDevInfoConsumer* consumer);
  void notifyInstChangesListeners(const std::vector<uint16_t>& added,
                                  const std::vector<uint16_t>& removed);
  void notifyCentralRegistryListeners();
  // Removes consumer from every table, device and function of this side.
  void deleteObserver(IZvLogDevInfoConsumer* consumer);

  // Whether the client must subscribe to the Registry attribute.
  bool needsRegistryNotification() const;
  // The instIDs of all registry keys of the FBlock, ascending.
  void getAvailableInstIDs(uint8_t fblockID, std::vector<uint8_t>& instIDs) const;
  // instID to device ID for the same keys.
  void getAvailableInstIDs(uint8_t fblockID, std::map<uint8_t, uint16_t>& instIDs) const;

  // The sink counts as a registry listener.
  void setReportSink(IZvLogDevReportSink* sink);
  uint32_t getCentralRegistryNotifications() const { return mCentralRegistryNotifications; }
  const ConnectedDevices& getConnectedDevices() const { return mConnectedDevices; }
  const CZvLogDevRegistry& getRegistry() const { return mRegistry; }

 private:
  void notifyValidFixInsts(const std::vector<uint16_t>& valids);
  void notifyInvalidFixInsts(const std::vector<uint16_t>& invalids);
  void notifyResolveds();
  // Gives an unresolved device the instance its resolver picks among the
  // FBlocks offered (registry and connected keys) and registers it as
  // device controller of that key; false while none fits.
  bool resolve(CZvLogDevBase& logDev);
  void notifyValidExclusives(const std::vector<uint16_t>& valids);
  void notifyInvalidExclusives(const std::vector<uint16_t>& invalids);
  std::vector<uint16_t> connectedKeys() const;
  bool isConnectedKey(uint16_t key) const { return mConnectedDevices.count(key) != 0; }
  uint16_t deviceIDOf(uint16_t key) const;
  void deliver(CZvLogDevBase* logDev, CZvMOSTMessageData& message);
  size_t registryListenerCount() const;
  // Subscribes or unsubscribes the Registry attribute when the number of
  // listeners moved between 0 and 1.
  void updateRegistrySubscription(size_t before);
  bool registryAvailable() const;

  ConnectedDevices& mConnectedDevices;
  std::vector<uint16_t>& mCurrentRegistry;
  CZvLogDevRegistry mRegistry;
  std::multimap<uint8_t, IZvLogDevInfoConsumer*> mInstChangesListeners;
  std::vector<IZvLogDevInfoConsumer*> mCentralRegistryListeners;
  IZvMOSTClientPort& mClient;
  IZvLogDevReportSink* mSink = nullptr;
  uint32_t mCentralRegistryNotifications = 0;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_CONTROLLER_LOG_DEV_ADMIN_H
