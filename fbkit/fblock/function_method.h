// CZvFunctionMethod: a method of an FBlock. It takes Start, Abort and
// StartResult without a session, and the acknowledged StartAck,
// StartResultAck and AbortAck, whose first two payload bytes are the
// requester's sender handle and which are tracked as sessions. The
// application answers with send (Result, Error) or, for a session, with
// sendAck (ResultAck, ErrorAck); Processing and ProcessingAck tell the
// requester that the work goes on.
//
// A session handle holds the sender handle (bits 0-15), a counter that
// tells apart sessions of one requester with the same sender handle (bits
// 16-31) and the requester's routing address (bits 32-63).
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_METHOD_H
#define FBKIT_FBLOCK_FUNCTION_METHOD_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_base.h"
#include "fbkit/params/parameter_container.h"
#include "fbkit/timers/device_method_timer_handling.h"

class ZV_FBKIT_API CZvFunctionMethod : public CZvFunctionBase, private IZvProcessingTarget {
 public:
  // Error codes offered to the application for its session answers.
  static constexpr uint8_t ERROR_INVALID_SESSION = ZvMOSTTypes::ERROR_INVALID_SESSION;
  static constexpr uint8_t ERROR_SESSION_PENDING = ZvMOSTTypes::ERROR_SESSION_PENDING;
  // What the acknowledged read operations return when no session came of
  // the command.
  static constexpr uint64_t kNoSession = ~uint64_t{0};
  // The sender handle of the ErrorAck to a command whose own handle could
  // not be read.
  static constexpr uint16_t kUnreadableSenderHandle = 0;
  static constexpr uint32_t kAllMethodOPTypes =
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_START) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORT) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULT) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTRESULTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ABORTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STARTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERRORACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_PROCESSINGACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_PROCESSING) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULT) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_RESULTACK) |
      ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_ERROR);

  // One acknowledged request in progress.
  class tSession : public CZvMOSTAckSession {
   public:
    ~tSession() override = default;
    // Parameter objects that belong to the session and die with it.
    CZvParameterContainer ownedParams;
    CZvParameterContainer startAckParams;
    CZvParameterContainer startResultAckParams;
    CZvParameterContainer abortAckParams;
    CZvParameterContainer resultAckParams;
    CZvParameterContainer extraParams;
    uint32_t ackRoutingAddress = 0;
    uint8_t sessionErrorCode = 0;
    CZvByteStream sessionErrorInfo;
    bool sessionErrorSet = false;
  };

  explicit CZvFunctionMethod(uint16_t functionID, uint32_t availableOPTypes = kAllMethodOPTypes);
  ~CZvFunctionMethod() override;

  static uint16_t senderHandleOf(uint64_t handle) { return static_cast<uint16_t>(handle); }
  static uint16_t counterOf(uint64_t handle) { return static_cast<uint16_t>(handle >> 16); }
  static uint32_t routingOf(uint64_t handle) { return static_cast<uint32_t>(handle >> 32); }
  static uint64_t createHandle(uint16_t senderHandle, uint32_t routingAddress, uint16_t counter) {
    return uint64_t{senderHandle} | (uint64_t{counter} << 16) | (uint64_t{routingAddress} << 32);
  }

  // ---- CZvFunctionBase ----------------------------------------------------
  void processEvent(const CZvTimerEvent&) override {}
  using CZvFunctionBase::setErrorCode;
  bool readFromMessage(const CZvMOSTMessageData& message, uint32_t routingAddress) override;
  bool readNotification(uint8_t, uint32_t) override { return false; }
  bool readNotificationCheck(const CZvMOSTMessageData&, uint32_t) override { return false; }
  bool isNotifiable() const override { return false; }
  void resetProtocols() override {}
  // Sessions (and a pending unacknowledged request) of requesters that left
  // the network end: devID's for an internal clean-up, every external one
  // for an external clean-up.
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override;

  // ---- answers --------------------------------------------------------------
  virtual bool sendAck(uint64_t handle, uint8_t opType) = 0;
  virtual bool isAutoProcessing() const { return mAutoProcessing; }
  virtual void resetAckProtocols(uint64_t handle);
  // Processing (empty) to the pending requester of an unacknowledged command.
  void sendProcessing();
  // ProcessingAck (the sender handle) to a session's requester.
  void sendProcessingAck(uint64_t handle);

  // ---- sessions ---------------------------------------------------------------
  uint64_t createSessionHandle(uint16_t senderHandle, uint32_t routingAddress, bool unique) const;
  uint16_t createUniqueCounter(uint16_t senderHandle, uint32_t routingAddress) const;
  uint16_t findLowestCounter(uint16_t senderHandle, uint32_t routingAddress) const;
  bool addSession(uint64_t handle);
  tSession* getSession(uint64_t handle) const;
  // The first session, in handle order, with this sender handle from any
  // requester.
  tSession* getSessionBySenderHandle(uint16_t senderHandle) const;
  // The session one of whose parameter lists is list (a handler that holds
  // only the list finds its session), its handle in handle; null and
  // kNoSession when no session has it.
  tSession* getSessionByOpType(const CZvParameterContainer& list, uint64_t& handle) const;
  // Its handle, or kNoSession.
  uint64_t findSessionBySenderHandle(uint16_t senderHandle) const;
  // The handles of the sessions of one sender handle and requester, by
  // counter.
  std::vector<uint64_t> getSessionsOf(uint16_t senderHandle, uint32_t routingAddress) const;
  bool deleteSession(uint64_t handle);
  bool abortSession(uint64_t handle) { return deleteSession(handle); }
  size_t getSessionCount() const { return mSessions.size(); }
  void setErrorCode(uint64_t handle, uint8_t code);
  void setErrorInfo(uint64_t handle, const CZvByteStream& info);
  void setAckRoutingAddress(uint64_t handle, uint32_t routingAddress);
  // With holdSession a session outlives its final answer; the application
  // deletes it.
  void setHoldSession(bool on) { mHoldSession = on; }
  bool isHoldSession() const { return mHoldSession; }
  // Automatic Processing of long-running StartResult and StartResultAck
  // requests: the first report after firstMs, then every repeatMs (0: off).
  // Switched on by setAutoProcessing or by the device's (or the
  // configuration's) Processing mode.
  void setAutoProcessing(bool on) { mAutoProcessing = on; }
  // Until the application sets them, the intervals are the configuration's
  // send-processing time-outs.
  void setProcessingIntervals(uint32_t firstMs, uint32_t repeatMs) {
    mProcessingFirstMs = firstMs;
    mProcessingRepeatMs = repeatMs;
    mProcessingIntervalsSet = true;
  }
  CZvMOSTDeviceMethodTimerHandling& getMethodTimerHandling() { return *mOwnTimerHandling; }

  CZvParameterContainer& getStartParams() { return mStartParams; }
  CZvParameterContainer& getStartResultParams() { return mStartResultParams; }
  CZvParameterContainer& getResultParams() { return mResultParams; }
  CZvParameterContainer& getAbortParams() { return mAbortParams; }

 protected:
  virtual bool writeAndCheckAckParams(uint64_t handle, CZvByteStream& stream,
                                      const CZvParameterContainer& list);
  virtual void readSTARTMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual uint64_t readSTARTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readSTARTRESULTMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void readABORTMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                             uint32_t routingAddress) = 0;
  virtual uint64_t readABORTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) = 0;
  virtual void sendAckMessage(uint64_t handle, const CZvByteStream& payload, uint8_t opType);
  // Fills a new session's parameter lists.
  virtual void InitializeSession(tSession& session) = 0;

  // ErrorAck with sender handle, code and info to routingAddress.
  void handleAckError(uint16_t senderHandle, uint8_t code, const CZvByteStream& info,
                      uint32_t routingAddress);
  // ErrorAck with the session's recorded error to its requester.
  void handleAckError(uint64_t handle);
  // An event of this method; session kNoSession for unacknowledged ones.
  void sendMethodEvent(CZvDeviceInfoData::Reason reason, uint32_t routingAddress, uint64_t handle);
  bool paramsAreValid(const CZvParameterContainer& list) const;
  const std::map<uint64_t, std::unique_ptr<tSession>>& sessions() const { return mSessions; }

 private:
  // IZvProcessingTarget
  // The method's own switch, or Processing mode 1 or 3 of its device or of
  // the configuration.
  bool isAutoProcessingOn() const override;
  uint32_t getProcessingFirstInterval() const override;
  uint32_t getProcessingRepeatInterval() const override;
  void sendAutoProcessing() override { sendProcessing(); }
  void sendAutoProcessingAck(uint64_t handle) override { sendProcessingAck(handle); }

  void handleTransmissionStatus(const CZvMOSTMessageData& message, uint32_t routingAddress);

  CZvParameterContainer mStartParams;
  CZvParameterContainer mStartResultParams;
  CZvParameterContainer mResultParams;
  CZvParameterContainer mExtraParams;
  CZvParameterContainer mAbortParams;
  bool mAutoProcessing = false;
  uint32_t mProcessingFirstMs = 0;
  uint32_t mProcessingRepeatMs = 0;
  bool mProcessingIntervalsSet = false;
  bool mHoldSession = false;
  std::map<uint64_t, std::unique_ptr<tSession>> mSessions;
  // The same sessions ordered by requester and sender handle, then counter
  // (byRequesterKey), and by sender handle, then handle order
  // (bySenderHandleKey): finding the sessions of a command costs the same
  // however many others are open.
  std::set<uint64_t> mByRequester;
  std::set<uint64_t> mBySenderHandle;
  std::unique_ptr<CZvMOSTDeviceMethodTimerHandling> mOwnTimerHandling;
};

#endif  // FBKIT_FBLOCK_FUNCTION_METHOD_H
