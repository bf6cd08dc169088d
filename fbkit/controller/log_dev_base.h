// CZvLogDevBase: a logical device, the local shadow of one FBlock elsewhere
// on the network. It holds the controller-side functions of that FBlock
// keyed by function ID, is connected while the registry lists its FBlock,
// hands every report to the function it is for, and controls the remote
// FBlock's notifications for several functions at once.
//
// A logical device belongs to the thread of its client; debug builds check
// that connections, reports and notification control come from there.
#ifndef FBKIT_CONTROLLER_LOG_DEV_BASE_H
#define FBKIT_CONTROLLER_LOG_DEV_BASE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/function_id_index.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/thread_affinity.h"
#include "fbkit/controller/log_dev_info_data.h"

class CZvLogFuncBase;
class CZvLogFuncFktIDs;
class IZvMOSTClientPort;
class CZvMOSTMessageData;
class IZvLogDevInfoConsumer;

class ZV_FBKIT_API CZvLogDevBase {
 public:
  // instID of a logical device whose instance is not resolved yet.
  static constexpr uint8_t kUnresolvedInst = 0xFF;
  // deviceID while the FBlock is not connected.
  static constexpr uint16_t kNotConnected = 0xFFFF;
  // A function ID that marks an empty place of a group notification.
  static constexpr uint16_t kNoFunction = ZvMOSTTypes::kLastFktID;

  // Picks the instance of fblockID among the sorted registry keys; 0xFF
  // when there is none yet.
  using Resolver = std::function<uint8_t(uint8_t fblockID, const std::vector<uint16_t>& keys)>;

  // client null: the calling thread's client.
  CZvLogDevBase(uint8_t fblockID, uint8_t instID, IZvLogDevInfoConsumer* listener,
                IZvMOSTClientPort* client);
  virtual ~CZvLogDevBase();
  CZvLogDevBase(const CZvLogDevBase&) = delete;
  CZvLogDevBase& operator=(const CZvLogDevBase&) = delete;

  // Collection functions of the application's device (none in the base).
  virtual CZvLogFuncBase* getDynArrayInsPtr() { return nullptr; }
  virtual CZvLogFuncBase* getDynArrayDelPtr() { return nullptr; }
  virtual CZvLogFuncBase* getMapInsPtr() { return nullptr; }
  virtual CZvLogFuncBase* getMapDelPtr() { return nullptr; }
  virtual CZvLogFuncBase* getCreateArrayWindowPtr() { return nullptr; }
  virtual CZvLogFuncBase* getDestroyArrayWindowPtr() { return nullptr; }
  virtual CZvLogFuncBase* getMoveArrayWindowPtr() { return nullptr; }
  virtual CZvLogFuncBase* getSearchArrayWindowPtr() { return nullptr; }
  virtual CZvLogFuncBase* getCreateDataChannelPtr() { return nullptr; }
  virtual CZvLogFuncBase* getRemoveDataChannelPtr() { return nullptr; }
  virtual void connected(uint16_t deviceID);
  virtual void disconnected();
  virtual void processMOSTMessage(CZvMOSTMessageData& message);
  // A standard function this device makes on demand, or null.
  virtual CZvLogFuncBase* createFunction(uint16_t fktID);

  uint8_t getFBlockID() const { return mFBlockID; }
  uint8_t getInstID() const { return mInstID; }
  void setInstID(uint8_t instID) { mInstID = instID; }
  uint16_t getFBlockKey() const { return static_cast<uint16_t>((mFBlockID << 8) | mInstID); }
  uint16_t getDeviceID() const { return mDeviceID; }
  bool isConnected() const { return mDeviceID != kNotConnected; }
  IZvMOSTClientPort* getClient() const { return mClient; }
  const Resolver& getResolver() const { return mResolver; }
  void setResolver(Resolver resolver) { mResolver = std::move(resolver); }
  void setAutoProcessingMode(ZvMOSTTypes::eAutoProcessingMode mode) { mAutoProcessingMode = mode; }

  // Listeners of the device's connection.
  void registerBaseListener(IZvLogDevInfoConsumer* consumer);
  void releaseLogDev(IZvLogDevInfoConsumer* consumer);
  bool hasBaseListener(IZvLogDevInfoConsumer* consumer) const {
    return mBaseListeners.count(consumer) != 0;
  }
  size_t sizeBaseListeners() const { return mBaseListeners.size(); }

  // Functions. The application enters its own (the device does not own
  // them); standard functions are made and owned by the device.
  void addFunction(CZvLogFuncBase* function);
  void removeFunction(CZvLogFuncBase* function);
  CZvLogFuncBase* getFunction(uint16_t fktID);
  // The entered function or null, without making one.
  CZvLogFuncBase* findFunction(uint16_t fktID) const;
  void reassign(uint16_t oldFktID, CZvLogFuncBase* function);
  CZvLogFuncBase* getFblockInfo() const { return findFunction(ZvMOSTTypes::FKTID_FBLOCKINFO); }
  const std::map<uint16_t, CZvLogFuncBase*>& getFunctions() const { return mFunctions.map(); }

  // FktIDs on connect: the connection is announced once they arrived.
  void setRequestFktsIdsOnConnect(bool on);
  bool getRequestFktIDsOnConnect() const { return mRequestFktIDsOnConnect; }
  void setFktIds(const std::vector<uint16_t>& fktIDs);
  const std::vector<uint16_t>& getFktIds() const { return mFktIDs; }

  uint16_t getOwnDeviceId() const;
  uint16_t getInternalDeviceID() const { return getOwnDeviceId(); }
  uint32_t getMostClientId() const;
  bool isAutoCheckProcessing() const;
  bool isMsgBundlingActive() const;
  void startMOSTMessages();
  void flushMOSTMessages();
  void forceDeviceLoad() {}
  void forceDeviceLoadWithDedicatedInst() {}

  // Notification control of the remote FBlock. Each returns true when every
  // message it meant to send was sent.
  bool setAllNotification();
  bool deleteAllNotification();
  bool setGroupNotification(const std::vector<uint16_t>& fktIDs);
  bool deleteGroupNotification(const std::vector<uint16_t>& fktIDs);
  bool setGroupNotification(uint16_t id1, uint16_t id2, uint16_t id3, uint16_t id4);
  bool deleteGroupNotification(uint16_t id1, uint16_t id2, uint16_t id3, uint16_t id4);

  void addGroupObserver(IZvLogDevInfoConsumer* consumer);
  void deleteGroupObserver(IZvLogDevInfoConsumer* consumer);

  // Posts data to every base listener.
  void notifyBaseListeners(const CZvLogDevInfoData& data) const;

 private:
  bool sendNotificationControl(uint8_t control, const std::vector<uint16_t>& fktIDs);
  bool sendGroupNotification(uint8_t control, const std::vector<uint16_t>& fktIDs);
  // One group of up to four IDs: sent only when every function accepts.
  bool sendNotificationGroup(uint8_t control, const uint16_t* ids, size_t n);
  void announceConnected() const;
  // Enters a function the device made and owns.
  CZvLogFuncBase* adopt(std::unique_ptr<CZvLogFuncBase> function);

  uint8_t mFBlockID;
  std::set<IZvLogDevInfoConsumer*> mBaseListeners;
  TZvFunctionTable<CZvLogFuncBase> mFunctions;
  bool mRequestFktIDsOnConnect = false;
  uint8_t mInstID;
  uint16_t mDeviceID = kNotConnected;
  Resolver mResolver;
  CZvLogFuncFktIDs* mFktIDsFunction = nullptr;
  std::vector<uint16_t> mFktIDs;
  IZvMOSTClientPort* mClient;
  ZvMOSTTypes::eAutoProcessingMode mAutoProcessingMode = ZvMOSTTypes::AUTO_PROCESSING_NONE;
  std::vector<std::unique_ptr<CZvLogFuncBase>> mOwned;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_CONTROLLER_LOG_DEV_BASE_H
