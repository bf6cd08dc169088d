// CZvDeviceWrapper: an FBlock of this process that offers, next to the
// functions it implements itself, the functions of an FBlock elsewhere on
// the network. Commands for those wrapped functions go unchanged to the
// paired CZvLogDevWrapper, which sends them to the remote FBlock; the remote
// reports come back through it and are matched to the pending commands
// (sessions) and sent on to the requesters that issued them. Notification
// listeners of wrapped functions are held here and served from the remote
// FBlock's Status reports.
//
// A device wrapper belongs to the thread of its client, as every device;
// debug builds check it.
#ifndef FBKIT_WRAPPER_DEVICE_WRAPPER_H
#define FBKIT_WRAPPER_DEVICE_WRAPPER_H

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/wrapper/function_transmission.h"

class CZvLogDevWrapper;

class ZV_FBKIT_API CZvDeviceWrapper : public CZvDeviceBase {
 public:
  // A pending command of a wrapped function, or (opType kNotificationEntry)
  // a notification listener of one.
  struct tSession {
    uint16_t functionID = 0;
    uint8_t opType = 0;
    uint32_t routingAddress = 0;
    uint16_t senderHandle = 0;
  };
  using SessionList = std::list<tSession>;

  // The opType of a session that is a notification listener.
  static constexpr uint8_t kNotificationEntry = 16;
  // What finishSession returns when no session matched.
  static constexpr int64_t kNoSession = -1;

  // Stays unregistered until its logical device connects.
  CZvDeviceWrapper(uint8_t fblockID, uint8_t instID, IZvDeviceInfoConsumer* listener,
                   IZvMOSTClientPort* client);
  ~CZvDeviceWrapper() override;

  void setLogDev(CZvLogDevWrapper* logDev) { mLogDev = logDev; }
  CZvLogDevWrapper* getLogDev() const { return mLogDev; }

  // The functions of the remote FBlock from its FktIDs Status payload:
  // those above 0x002 that this device does not implement.
  void setWrappedFunctions(const CZvByteStream& fktIDsPayload);
  const std::vector<uint16_t>& getWrappedFunctions() const { return mWrappedFunctions; }
  bool isWrapped(uint16_t fktID) const;
  void setTransmission(uint16_t fktID, int32_t transmissionType, int32_t txControl);

  // What a wrapped function is. The wire does not say: Get and Abort share
  // OPType 1, SetGet and StartResult OPType 2. A method's Abort is answered
  // by no report of its own, so it must open no session that the method's
  // next Result or Error would then match. The application may tell the
  // kind; otherwise the wrapper learns it from the OPTypes only one kind
  // has (Increment and Decrement: property; StartResultAck, AbortAck,
  // StartAck, Processing, ProcessingAck, ResultAck and ErrorAck: method).
  enum class FunctionKind : uint8_t { UNKNOWN, PROPERTY, METHOD };
  void setFunctionKind(uint16_t fktID, FunctionKind kind);
  FunctionKind getFunctionKind(uint16_t fktID) const;

  // Sessions.
  bool insertSession(const tSession& session);
  // A copy of the function's sessions; false when it has none.
  bool getSessions(uint16_t fktID, SessionList& sessions) const;
  // The session a report of the remote FBlock answers; keep tells whether
  // it stays pending (ProcessingAck, Processing).
  static SessionList::iterator findSession(SessionList& sessions, uint8_t reportOpType,
                                           const CZvByteStream& payload, bool& keep);
  // The routing address of the requester the report is for, or kNoSession.
  int64_t finishSession(uint16_t fktID, uint8_t reportOpType, const CZvByteStream& payload);
  static bool isStartResultPending(const SessionList& sessions);
  static bool isStartResultAckPending(const SessionList& sessions, uint16_t senderHandle);

  // Notification listeners of wrapped functions.
  void setNotification(uint16_t fktID, uint32_t routingAddress, bool forward);
  void deleteNotification(uint16_t fktID, uint32_t routingAddress, bool forward);
  // Notification.Set towards the remote FBlock for this node.
  void setNotification(uint16_t fktID);
  void deleteNotification(uint16_t fktID);
  std::vector<uint32_t> getNotified(uint16_t fktID) const;
  bool isInNotificationMatrix(uint16_t fktID, uint16_t deviceID) const;
  void notificationGet(uint16_t fktID, uint32_t routingAddress);

  // Reports to the requesters of this device.
  void sendMessage(const CZvByteStream& payload, uint8_t opType, uint16_t fktID,
                   uint32_t routingAddress);
  void sendMessageToNotified(const CZvByteStream& payload, uint16_t fktID);

  // A forwarded command came back undelivered: the first session it could
  // have opened is closed, as no report will finish it. True when one was.
  bool abandonSession(uint16_t fktID, uint8_t commandOpType, const CZvByteStream& payload);
  // The remote FBlock went away: its pending commands will never be
  // answered. Listener entries stay for when it comes back.
  void dropPendingCommands();
  // The remote FBlock is (again) reachable: it learns this node's
  // notifications for every wrapped function that has listeners here.
  void renewRemoteNotifications();

  // CZvDeviceBase.
  void activate() override;
  void processMOSTMessage(CZvMOSTMessageData& message) override;
  void readNotification(CZvMOSTMessageData& message) override;

 private:
  bool isLocal(uint16_t fktID) const { return getFunction(fktID) != nullptr; }
  // Learns the kind of a function of unknown kind from a command or report.
  void learnKind(uint16_t fktID, uint8_t opType, bool report);
  void handleWrapperCommand(CZvMOSTMessageData& message);
  void readWrapperFktIDs(CZvMOSTMessageData& message);
  void readWrapperNotificationCheck(CZvMOSTMessageData& message);
  void forward(CZvMOSTMessageData& message);
  void sendNotificationControl(uint8_t control, uint16_t fktID);
  // Builds one report of this FBlock to routingAddress and hands it over.
  void post(const CZvByteStream& payload, uint8_t opType, uint16_t fktID, uint32_t routingAddress,
            bool batchable);
  // Notification.Set of one wrapped function for one listener.
  void readWrappedNotification(uint8_t control, uint16_t fktID, uint32_t listener);

  CZvLogDevWrapper* mLogDev = nullptr;
  std::map<uint16_t, SessionList> mSessions;
  std::vector<uint16_t> mWrappedFunctions;
  FunctionTransmissions mTransmissions;
  std::map<uint16_t, FunctionKind> mKinds;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_WRAPPER_DEVICE_WRAPPER_H
