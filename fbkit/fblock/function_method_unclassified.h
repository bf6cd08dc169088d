// CZvFunctionMethodUnclassified: a method whose commands and answers carry
// free lists of parameters: Start, StartResult and Abort lists on the
// method, the acknowledged lists on each session (filled by
// InitializeSession, which the application or a collection method
// overrides). Each list is validated before anything is read, so a bad
// payload leaves the parameters as they were.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_METHOD_UNCLASSIFIED_H
#define FBKIT_FBLOCK_FUNCTION_METHOD_UNCLASSIFIED_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_method.h"

class ZV_FBKIT_API CZvFunctionMethodUnclassified : public CZvFunctionMethod {
 public:
  explicit CZvFunctionMethodUnclassified(uint16_t functionID,
                                         uint32_t availableOPTypes = kAllMethodOPTypes);

  // Result (12) or Error (15) to the pending requester.
  bool send(uint8_t opType) override;
  // ResultAck (13) or ErrorAck (9) to a session's requester.
  bool sendAck(uint64_t handle, uint8_t opType) override;

 protected:
  void readSTARTMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  uint64_t readSTARTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readSTARTRESULTMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readABORTMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
  uint64_t readABORTACKMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  // Sessions carry no parameters unless a subclass gives them some.
  void InitializeSession(tSession&) override {}

  // Validates list against the payload from its read position; on failure
  // code and info hold the MOST error. The read position is kept.
  bool validateStream(const CZvByteStream& payload, const CZvParameterContainer& list,
                      uint8_t& code, CZvByteStream& info) const;
  // Reads every parameter of list from the payload's read position.
  void readFromStream(const CZvByteStream& payload, const CZvParameterContainer& list) const;

 private:
  void readUnacknowledged(uint8_t opType, const CZvParameterContainer& list,
                          CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                          uint32_t routingAddress);
  // StartAck and StartResultAck: a new session for the command.
  uint64_t readOpeningAck(uint8_t opType, CZvParameterContainer tSession::*list,
                          CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                          uint32_t routingAddress);
  // Validates and reads a session's AbortAck parameters; false after the
  // session's requester got the ErrorAck.
  bool readAbortAckParams(uint64_t handle, const CZvByteStream& payload);
};

#endif  // FBKIT_FBLOCK_FUNCTION_METHOD_UNCLASSIFIED_H
