// Controller-side methods.
//
// CZvLogFuncMethod: the common base. It sends Start, Abort and StartResult
// and their acknowledged forms, keeps the sessions of acknowledged requests
// under generated 16-bit sender handles, reads Result, Processing, Error
// and the acknowledgement reports, and can refuse results it did not ask
// for (blockUnwantedResults).
// CZvLogFuncMethodTrigger: a method without parameters.
// CZvLogFuncMethodUnclassified: a method with free parameter lists.
//
// A method belongs to the thread of its logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_METHOD_H
#define FBKIT_CONTROLLER_LOG_FUNC_METHOD_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_base.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/parameter_container.h"

class CZvMOSTLogDevMethodTimerHandling;

class ZV_FBKIT_API CZvLogFuncMethod : public CZvLogFuncBase {
 public:
  enum eSessionState : uint32_t {
    SESSION_NEW = 1,
    SESSION_REQUESTED = 2,
    SESSION_ABORTING = 4,
    SESSION_FINISHED = 5,
    SESSION_FAILED = 6,
  };
  static constexpr uint8_t ERROR_INVALID_SESSION = 0x80;
  static constexpr uint16_t kNoHandle = 0xFFFF;
  // Masks of the method commands and of Result (ZvMOSTTypes::opTypeBit of each).
  static constexpr uint32_t kStartMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_START);
  static constexpr uint32_t kAbortMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORT);
  static constexpr uint32_t kStartResultMask =
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULT);
  static constexpr uint32_t kStartResultAckMask =
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULTACK);
  static constexpr uint32_t kAbortAckMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORTACK);
  static constexpr uint32_t kStartAckMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTACK);
  static constexpr uint32_t kResultMask = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULT);
  // The counter part of a sender handle runs 1 to kLastCounter.
  static constexpr uint8_t kLastCounter = 126;

  // One acknowledged request.
  class tSession {
   public:
    explicit tSession(uint16_t handle) : handle(handle) {}
    virtual ~tSession() = default;
    uint16_t handle;
    eSessionState state = SESSION_NEW;
    CZvParameterContainer ownedParams;
    CZvParameterContainer startAckParams;
    CZvParameterContainer startResultAckParams;
    CZvParameterContainer resultAckParams;
    CZvParameterContainer unusedParams;
    CZvParameterContainer abortAckParams;
    uint8_t errorCode = 0;
    CZvByteStream errorInfo;
    int32_t transmissionInfo = 0;
    int32_t transmissionType = 0;
  };

  explicit CZvLogFuncMethod(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncMethod() override;

  void processEvent(const CZvTimerEvent&) override {}
  bool readFromMessage(const CZvMOSTMessageData& message) override;
  bool isNotifiable() const override { return false; }
  bool isAutoProcessing() const override { return mAutoProcessing; }
  void resetProtocols() override {}
  void descreaseBlockingCounter() override { --mBlockingCounter; }
  virtual void resetAckProtocols(uint16_t handle);
  virtual void readERRORACKMessage(const CZvByteStream& payload);
  virtual void readPROCESSINGMessage(const CZvByteStream& payload);
  virtual void readPROCESSINGACKMessage(const CZvByteStream& payload);
  virtual bool writeParams(CZvByteStream& stream, uint8_t opType) = 0;
  virtual bool writeAckParams(uint16_t handle, CZvByteStream& stream, uint8_t opType) = 0;
  virtual void readRESULTMessage(const CZvByteStream& payload) = 0;
  virtual void readRESULTACKMessage(const CZvByteStream& payload) = 0;
  // Fills a new session's parameter lists: the parameter objects go into
  // ownedParams (deleted with the session), and into the lists of the
  // commands and reports that carry them. The same hook as the FBlock
  // side's; by default the session has no parameters.
  virtual void InitializeSession(tSession& session) { (void)session; }
  // The older form of the hook, kept for classes that override it; by
  // default it calls the one above.
  virtual void InitializeSession(tSession* session) {
    if (session != nullptr) InitializeSession(*session);
  }
  // Called by resetSession(handle) for an existing session; nothing by
  // default, so a derived class need not declare it (declaring it hides
  // resetSession(uint16_t) unless the class adds
  // "using CZvLogFuncMethod::resetSession;").
  virtual void resetSession(tSession* session) { (void)session; }

  // Sessions.
  uint16_t addSession();
  bool addSession(uint16_t handle);
  tSession* getSession(uint16_t handle) const;
  void deleteSession(uint16_t handle);
  void resetSession(uint16_t handle);
  void flushSession(uint16_t handle) { resetAckProtocols(handle); }
  uint32_t getSessionState(uint16_t handle) const;
  void setSessionState(uint16_t handle, eSessionState state);
  uint8_t getErrorCode(uint16_t handle) const;
  CZvByteStream getErrorInfo(uint16_t handle) const;
  int32_t getTransmissionType(uint16_t handle) const;
  int32_t getTransmissionInfo(uint16_t handle) const;
  using CZvLogFuncBase::getErrorCode;
  using CZvLogFuncBase::getErrorInfo;
  size_t sessionCount() const { return mSessions.size(); }
  std::vector<uint16_t> getSessionHandles() const {
    std::vector<uint16_t> handles;
    for (const auto& entry : mSessions) handles.push_back(entry.first);
    return handles;
  }

  uint16_t createUniqueSessionHandle();
  static uint8_t getSubnet(uint16_t handle) { return static_cast<uint8_t>(handle >> 14); }
  static uint8_t getClientId(uint16_t handle) { return (handle >> 7) & 0x7F; }
  static uint8_t getCounter(uint16_t handle) { return handle & 0x7F; }

  void setAutoProcessing(bool on) { mAutoProcessing = on; }
  void setAcceptUnknownSessions(bool on) { mAcceptUnknownSessions = on; }
  void setBlockUnwantedResults(bool on) { mBlockUnwantedResults = on; }
  // Results are refused while blocking is on and none is expected.
  bool isBlocked() const { return mBlockUnwantedResults && mBlockingCounter <= 0; }
  int32_t getBlockingCounter() const { return mBlockingCounter; }
  uint32_t getWaitForAbort() const { return mWaitForAbort; }

 protected:
  // The unacknowledged and acknowledged sends; assertLine names the
  // assertion of a wrong OPType.
  bool sendCommand(uint8_t opType, int assertLine);
  bool sendAckCommand(uint16_t handle, uint8_t opType, int assertLine);
  // Checked before a send; the trigger has nothing to check.
  virtual bool checkBeforeSend(uint8_t opType) {
    (void)opType;
    return true;
  }
  virtual bool checkBeforeSendAck(tSession& session, uint8_t opType) {
    (void)session;
    (void)opType;
    return true;
  }
  // Reads the sender handle at the start of payload (traced when short).
  bool readHandle(CZvByteStream& payload, uint16_t& handle) const;
  void traceInvalidSession(uint16_t handle, bool asError) const;

  CZvParameterContainer mStartParams;
  CZvParameterContainer mStartResultParams;
  CZvParameterContainer mResultParams;
  CZvParameterContainer mUnusedParams;
  CZvParameterContainer mAbortParams;
  bool mAutoProcessing = false;
  uint8_t mSessionCounter = 0;
  uint32_t mWaitForAbort;
  bool mAcceptUnknownSessions = false;
  std::map<uint16_t, std::unique_ptr<tSession>> mSessions;
  bool mBlockUnwantedResults = false;
  int32_t mBlockingCounter = 0;
  CZvMOSTLogDevMethodTimerHandling* mMethodTiming;

 private:
  bool acceptAckSession(uint16_t handle);
};

class ZV_FBKIT_API CZvLogFuncMethodTrigger : public CZvLogFuncMethod {
 public:
  explicit CZvLogFuncMethodTrigger(
      const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults());
  bool writeParams(CZvByteStream& stream, uint8_t opType) override;
  bool writeAckParams(uint16_t handle, CZvByteStream& stream, uint8_t opType) override;
  void readRESULTMessage(const CZvByteStream& payload) override;
  void readRESULTACKMessage(const CZvByteStream& payload) override;
  bool send(uint8_t opType);
  bool sendAck(uint16_t handle, uint8_t opType);
  bool setTrigger() { return true; }
  bool setTriggerAck(uint16_t handle);

 private:
  CZvParaNumber mUnused{uint16_t{0}};
};

class ZV_FBKIT_API CZvLogFuncMethodUnclassified : public CZvLogFuncMethod {
 public:
  explicit CZvLogFuncMethodUnclassified(
      const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : CZvLogFuncMethod(config) {}
  // The remote method functionID offering availableOPTypes (for instance
  // ZvMOSTTypes::kMethodAckOPTypes), as the FBlock side's constructor.
  CZvLogFuncMethodUnclassified(
      uint16_t functionID, uint32_t availableOPTypes,
      const CZvLogFuncBaseConfig& config = CZvLogFuncBaseConfig::defaults())
      : CZvLogFuncMethod(config) {
    setFunctionID(functionID);
    setAvailableOPTypes(availableOPTypes);
  }
  bool writeParams(CZvByteStream& stream, uint8_t opType) override;
  bool writeAckParams(uint16_t handle, CZvByteStream& stream, uint8_t opType) override;
  void readRESULTMessage(const CZvByteStream& payload) override;
  void readRESULTACKMessage(const CZvByteStream& payload) override;
  bool send(uint8_t opType);
  bool sendAck(uint16_t handle, uint8_t opType);
  bool checkParamsInOpType(const CZvParameterContainer& container) const;
  CZvParameterBase* getParam(uint16_t handle, uint32_t index, uint8_t opType,
                             tSession*& session) const;

  CZvParameterContainer& getStartParams() { return mStartParams; }
  CZvParameterContainer& getStartResultParams() { return mStartResultParams; }
  CZvParameterContainer& getResultParams() { return mResultParams; }
  CZvParameterContainer& getAbortParams() { return mAbortParams; }

 protected:
  bool checkBeforeSend(uint8_t opType) override;
  bool checkBeforeSendAck(tSession& session, uint8_t opType) override;

 private:
  static CZvParameterContainer* ackList(tSession& session, uint8_t opType);
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_METHOD_H
