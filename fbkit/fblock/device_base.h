// CZvDeviceBase: one FBlock instance on the owner side. It holds the
// FBlock's functions keyed by function ID, answers the FBlock-wide standard
// functions (FktIDs, Notification, NotificationCheck, Version) itself,
// makes and owns an FBlockInfo function (0x011) when the configured MOST
// version has one, answers unknown functions with MOST error 0x03, and
// manages its registration at the MOST server, its activation and its
// listeners.
//
// A device belongs to the thread of its client: commands, registrations and
// answers all run there, and debug builds check it.
#ifndef FBKIT_FBLOCK_DEVICE_BASE_H
#define FBKIT_FBLOCK_DEVICE_BASE_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/function_id_index.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/thread_affinity.h"
#include "fbkit/fblock/collection_registry.h"
#include "fbkit/fblock/device_info_data.h"
#include "fbkit/fblock/function_base.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_string.h"

class CZvFunctionBase;
class CZvFunctionFBlockInfo;
class CZvFunctionPropDynamicArrayOfRecord;
class CZvFunctionPropMap;
class CZvFunctionPropMotherArray;
class CZvFunctionPropMotherArrayMap;
class CZvFunctionMotherDataChannel;
class IZvMOSTClientPort;
class CZvMOSTMessageData;
class CZvTraceScope;

class ZV_FBKIT_API CZvDeviceBase {
 public:
  enum RegistrationState : uint32_t {
    STATE_UNREGISTERED = 0,
    STATE_REGISTRATION_REQUESTED = 1,
    STATE_ACTIVE = 2,
    STATE_DEREGISTRATION_REQUESTED = 3,
  };

  static constexpr uint16_t kFktIDs = ZvMOSTTypes::FKTID_FKTIDS;
  static constexpr uint16_t kNotification = ZvMOSTTypes::FKTID_NOTIFICATION;
  static constexpr uint16_t kNotificationCheck = ZvMOSTTypes::FKTID_NOTIFICATIONCHECK;
  static constexpr uint16_t kVersion = ZvMOSTTypes::FKTID_VERSION;

  CZvDeviceBase(uint8_t fblockID, uint8_t instID, IZvDeviceInfoConsumer* listener,
                IZvMOSTClientPort* client, bool noAutoRegistration = false);
  virtual ~CZvDeviceBase();
  CZvDeviceBase(const CZvDeviceBase&) = delete;
  CZvDeviceBase& operator=(const CZvDeviceBase&) = delete;

  // Standard array functions of the application's device (none in the base).
  virtual CZvFunctionBase* getDynArrayInsPtr() { return nullptr; }
  virtual CZvFunctionBase* getDynArrayDelPtr() { return nullptr; }
  virtual CZvFunctionBase* getMapInsPtr() { return nullptr; }
  virtual CZvFunctionBase* getMapDelPtr() { return nullptr; }
  virtual CZvFunctionBase* getCreateArrayWindowPtr() { return nullptr; }
  virtual CZvFunctionBase* getMoveArrayWindowPtr() { return nullptr; }
  virtual CZvFunctionBase* getDestroyArrayWindowPtr() { return nullptr; }
  virtual CZvFunctionBase* getLongArrayInfoPtr() { return nullptr; }
  virtual CZvFunctionBase* getSearchArrayWindowPtr() { return nullptr; }
  virtual CZvFunctionBase* getCreateDataChannelPtr() { return nullptr; }
  virtual CZvFunctionBase* getRemoveDataChannelPtr() { return nullptr; }
  virtual CZvFunctionBase* getDataChannelListPtr() { return nullptr; }
  virtual void activate();
  virtual void deactivate();
  virtual void onMostCommunicationState(int32_t state);
  virtual void changeFBlockKey(uint8_t newInstID);
  virtual void processMOSTMessage(CZvMOSTMessageData& message);
  virtual void readNotification(CZvMOSTMessageData& message);
  virtual void netOff(int32_t request, uint16_t devCtrl, uint16_t devID);

  uint8_t getFBlockID() const { return mFBlockID; }
  uint8_t getInstID() const { return mInstID; }
  uint16_t getFBlockKey() const { return ZvMOSTTypes::makeFBlockKey(mFBlockID, mInstID); }
  const CZvString& getName() const { return mName; }
  void setName(const CZvString& name) { mName = name; }
  RegistrationState getRegistrationState() const { return mState; }
  bool isActive() const { return mState == STATE_ACTIVE; }

  // Functions.
  void addFunction(CZvFunctionBase* function);
  void reassign(uint16_t oldFktID, CZvFunctionBase* function);
  // Forgets a function (it is being destroyed).
  void removeFunction(CZvFunctionBase* function);
  CZvFunctionBase* getFunction(uint16_t fktID) const;
  CZvFunctionBase* getFblockInfo() const { return getFunction(ZvMOSTTypes::FKTID_FBLOCKINFO); }
  bool getFunctionMaturity(uint16_t fktID, ZvMOSTTypes::eFunctionMaturity& maturity) const;
  const std::map<uint16_t, CZvFunctionBase*>& getFunctions() const { return mFunctions.map(); }

  // Collections registered by the application under their function IDs.
  // A function without a device takes this one, so that it leaves every
  // table when it is destroyed.
  // TArray: a class derived from CZvFunctionPropDynamicArrayOfRecord.
  template <typename TArray>
  void addDynArray(uint16_t fktID, TArray* array) {
    if (!adoptCollectionMember(array)) return;
    mDynArrays.enter(fktID, array);
  }
  // TMap: a class derived from CZvFunctionPropMap.
  template <typename TMap>
  void addMap(uint16_t fktID, TMap* map) {
    if (!adoptCollectionMember(map)) return;
    mMaps.enter(fktID, map);
  }
  void addMotherArray(uint16_t fktID, CZvFunctionBase* f) {
    enterCollection(mMotherArrays, fktID, f);
  }
  // TMother: a class derived from CZvFunctionPropMotherArrayMap or from
  // CZvFunctionPropMotherArrayProvider; entered among the mother arrays,
  // typed for the window methods, and among the dynamic arrays, as records
  // reach a mother array through DynArrayIns and DynArrayDel.
  template <typename TMother>
  void addMotherArrayMap(uint16_t fktID, TMother* mother) {
    if (!adoptCollectionMember(mother)) return;
    mMotherArrays.put(fktID, mother);
    mMotherArrayMaps.enter(fktID, mother);
    mDynArrays.enter(fktID, mother);
  }
  template <typename TMother>
  void addMotherArrayProvider(uint16_t fktID, TMother* mother) {
    addMotherArrayMap(fktID, mother);
  }
  // The mother array of either kind with function ID fktID, or null.
  CZvFunctionPropMotherArray* getMotherArrayBase(uint16_t fktID) const {
    return mMotherArrayMaps.get(fktID);
  }
  // The mother array map fktID, or null (also for a provider).
  CZvFunctionPropMotherArrayMap* getMotherArrayMap(uint16_t fktID) const;
  // The mother array that owns the window windowFktID, or null.
  CZvFunctionPropMotherArray* getMotherArray4ArrayWindow(uint16_t windowFktID) const;
  // The index-th typed mother array in function ID order, or null.
  CZvFunctionPropMotherArray* getMotherArary(size_t index) const;
  // TMother: CZvFunctionMotherDataChannel or a class derived from it.
  template <typename TMother>
  void addMotherDataChannel(uint16_t fktID, TMother* mother) {
    if (!adoptCollectionMember(mother)) return;
    mMotherDataChannels.enter(fktID, mother);
  }
  CZvFunctionPropDynamicArrayOfRecord* getDynArrayPtr(uint16_t fktID) const {
    return mDynArrays.get(fktID);
  }
  CZvFunctionPropMap* getMapPtr(uint16_t fktID) const { return mMaps.get(fktID); }
  CZvFunctionBase* getMotherArray(uint16_t fktID) const { return mMotherArrays.get(fktID); }
  CZvFunctionMotherDataChannel* getMotherDataChannel(uint16_t fktID) const {
    return mMotherDataChannels.get(fktID);
  }
  // The index-th mother data channel in function ID order, or null. A bare
  // int literal names neither form: say uint16_t or size_t.
  CZvFunctionMotherDataChannel* getMotherDataChannel(size_t index) const {
    return mMotherDataChannels.getAt(index);
  }
  // The mother that holds the data channel sinkHandle, or null.
  CZvFunctionMotherDataChannel* getMotherDataChannel4DataWindow(uint16_t sinkHandle) const;
  size_t sizeMotherArrays() const { return mMotherArrays.size(); }
  size_t sizeMotherDataChannel() const { return mMotherDataChannels.size(); }

  // Listeners.
  void registerBaseListener(IZvDeviceInfoConsumer* listener);
  void releaseDevice(IZvDeviceInfoConsumer* listener);
  void addGroupObserver(IZvDeviceInfoConsumer* consumer);
  void deleteGroupObserver(IZvDeviceInfoConsumer* consumer);
  void notifyBaseListeners(const CZvDeviceInfoData& data) const;
  size_t sizeBaseListeners() const { return mBaseListeners.size(); }

  // Registration at the MOST server.
  bool sendRegistration(bool doRegister);
  bool requestChangeInstId(uint8_t newInstID);

  void clearAllPropertyNotifications(uint32_t routingAddress);
  void sendMessage(uint16_t targetDeviceID, uint8_t opType, uint16_t fktID, int32_t txControl,
                   int32_t transmissionType, const CZvByteStream& payload, uint32_t clientID);
  uint16_t getOwnDeviceId() const;
  uint32_t getMostClientId() const;
  uint32_t getReturnAdressId(uint32_t routingAddress) const;
  uint32_t getReturnAdressId(uint16_t deviceID, uint32_t clientID) const;
  bool isAutoSendProcessing() const;
  bool isMsgBundlingActive() const;
  bool isCommunicationOk() const;
  void flushMOSTMessages();
  void startMOSTMessages();
  void setBlockNotification(bool flag) {
    mBlockNotification = flag;
    dropFktIDsAnswer();
  }
  void notifyMostCommunicationState();
  void setVersionEnabled(bool enabled) {
    mVersionEnabled = enabled;
    dropFktIDsAnswer();
  }
  void setVersion(uint8_t major, uint8_t minor, uint8_t build);
  void setVersionOverride(uint8_t major, uint8_t minor, uint8_t build);
  void setAutoProcessingMode(ZvMOSTTypes::eAutoProcessingMode mode) { mAutoProcessingMode = mode; }

  // Set by the admin around processMOSTMessage.
  void setInstAnyReceived(bool value) { mInstAnyReceived = value; }
  bool getInstAnyReceived() const { return mInstAnyReceived; }
  void setReceivedAsBroadcast(bool value) { mReceivedAsBroadcast = value; }
  bool getReceivedAsBroadcast() const { return mReceivedAsBroadcast; }
  // Set (by the admin and by processMOSTMessage) while the device handles a
  // report or a failed transmission of its own message. No Error or
  // ErrorAck leaves the device meanwhile, whoever sends it: answering one
  // would fail again and come back, for ever.
  void setErrorAnswersBlocked(bool value) { mErrorAnswersBlocked = value; }
  bool areErrorAnswersBlocked() const { return mErrorAnswersBlocked; }
  // Whether an incoming message must never be answered with an error.
  static bool mustNotBeAnsweredWithError(const CZvMOSTMessageData& message);

  IZvMOSTClientPort* getClient() const { return mClient; }

  // Functions send their reports through these: a prepared message to the
  // client (batchable while the client bundles), and the FBlock keys that a
  // broadcast report of this FBlock goes to.
  void postMessage(const DSYSMOSTTypes::MessageType& msg, bool batchable);
  std::vector<uint16_t> getBroadcastLogDevs() const;

 protected:
  // The FBlock-wide standard functions.
  void readFktIDs(CZvMOSTMessageData& message);
  void readNotificationCheck(CZvMOSTMessageData& message);
  void readVersion(CZvMOSTMessageData& message);
  void sendFktNotAvailable(CZvMOSTMessageData& message, bool withSenderHandle);
  // processMOSTMessage without the error-answer guard.
  void processCommand(CZvMOSTMessageData& message);
  bool isUnwanted(uint16_t fktID) const;
  // The requester of message as a routing address (its device and client).
  static uint32_t requesterOf(const CZvMOSTMessageData& message);
  // Sends an answer to the requester of message.
  void answer(const CZvMOSTMessageData& message, uint8_t opType, const CZvByteStream& payload);
  void answerTo(uint32_t requester, uint32_t returnAddress, uint16_t fktID, uint8_t opType,
                const CZvByteStream& payload);
  // Error 0x04 (OPType not available) in the form the OPType asks for.
  void sendOpTypeNotAvailable(CZvMOSTMessageData& message);
  // Notification Set/Clear of all functions: hands it to every notifiable
  // function of this device; false when none took it. Failures are traced
  // under the caller's trace.
  bool notifyAllFunctions(uint8_t control, uint32_t listener, const CZvTraceScope& trace);
  // Notification Set/Clear of a list of functions (list: the function IDs
  // after the control byte and device ID). Each listed function this device
  // notifies takes it; an ID it holds no function for is offered to
  // takeUnheld (when given), which says whether it took it. Returns the
  // Error payload to answer with, empty when there is nothing to complain of.
  CZvByteStream notifyListedFunctions(
      const uint8_t* list, uint32_t size, uint8_t control, uint32_t listener,
      const CZvTraceScope& trace, const std::function<bool(uint16_t fktID)>& takeUnheld = nullptr);

 private:
  using FunctionTable = TZvFunctionTable<CZvFunctionBase>;
  // The function map and the mother array map.
  std::array<FunctionTable*, 2> allTables();
  // The typed collection registries.
  std::array<CZvCollectionRegistryBase*, 4> allRegistries() {
    return {&mDynArrays, &mMaps, &mMotherArrayMaps, &mMotherDataChannels};
  }
  void enterCollection(FunctionTable& table, uint16_t fktID, CZvFunctionBase* function);
  // Links a collection function to this device unless it has one; false
  // (and a cheap assertion) for null.
  bool adoptCollectionMember(CZvFunctionBase* function);
  bool isMotherArray(const CZvFunctionBase* f) const {
    for (const auto& entry : mMotherArrays) {
      if (entry.second == f) return true;
    }
    return false;
  }
  // Hands msg to the client unless it is an error answer while those are
  // blocked.
  void sendToClient(const DSYSMOSTTypes::MessageType& msg, bool batchable = false);
  // The FktIDs payload: the sorted function IDs it reports, encoded. With
  // candidates given, also fills it with every ID below the reserved range
  // that the list was made of, unwanted ones marked with kFktIDsUnwanted,
  // and anyUnwanted (when given) with whether there was any.
  std::vector<uint8_t> encodeFktIDs(const CZvMOSTConfig& config, std::vector<uint16_t>* candidates,
                                    bool* anyUnwanted) const;
  // Whether the kept FktIDs answer still says what a new one would.
  bool isFktIDsAnswerCurrent(const CZvMOSTConfig& config) const;
  // Every change of what FktIDs reports calls this.
  void dropFktIDsAnswer() { mFktIDsAnswerValid = false; }

  uint8_t mFBlockID;
  uint8_t mInstID;
  CZvString mName;
  std::set<IZvDeviceInfoConsumer*> mBaseListeners;
  FunctionTable mFunctions;
  TZvCollectionRegistry<CZvFunctionPropDynamicArrayOfRecord> mDynArrays;
  TZvCollectionRegistry<CZvFunctionPropMap> mMaps;
  TZvCollectionRegistry<CZvFunctionPropMotherArray> mMotherArrayMaps;
  FunctionTable mMotherArrays;
  TZvCollectionRegistry<CZvFunctionMotherDataChannel> mMotherDataChannels;
  RegistrationState mState = STATE_UNREGISTERED;
  bool mBlockNotification = false;
  bool mNoAutoRegistration;
  bool mActivateOnIncomingMessage = true;
  bool mImplicitlyActivated = false;
  bool mVersionEnabled = false;
  uint8_t mVersion[3] = {0, 0, 0};
  uint8_t mVersionOverride[3] = {0, 0, 0};
  bool mInstAnyReceived = false;
  IZvMOSTClientPort* mClient;
  bool mReceivedAsBroadcast = false;
  bool mErrorAnswersBlocked = false;
  ZvMOSTTypes::eAutoProcessingMode mAutoProcessingMode = ZvMOSTTypes::AUTO_PROCESSING_NONE;
  CZvThreadAffinity mThread;
  // The FBlockInfo function the device made itself (MOST version 1); the
  // application's functions stay the application's.
  std::unique_ptr<CZvFunctionFBlockInfo> mOwnFBlockInfo;
  // The FktIDs Status, kept between Gets: a controller asks for it often,
  // and it only changes with the function table, mBlockNotification,
  // mVersionEnabled (each change drops it) and the unwanted functions of the
  // configuration. An application's configuration may answer differently
  // at any time (and be replaced), so each Get asks it again for every
  // candidate ID and compares with mFktIDsCandidates; the framework's own
  // ones want every function, and the answer kept stands while it was made
  // with none unwanted (mFktIDsAnyUnwanted). Its size follows the function table
  // (a few KiB at most), so it is kept however large. Only the header is
  // written per answer; while it is being handed over (a handler that asks
  // again meanwhile) a new answer is built aside.
  static constexpr uint16_t kFktIDsUnwanted = 0x8000;
  DSYSMOSTTypes::MessageType mFktIDsAnswer;
  std::vector<uint16_t> mFktIDsCandidates;
  bool mFktIDsAnyUnwanted = false;
  bool mFktIDsAnswerValid = false;
  bool mFktIDsAnswerSending = false;
};

#endif  // FBKIT_FBLOCK_DEVICE_BASE_H
