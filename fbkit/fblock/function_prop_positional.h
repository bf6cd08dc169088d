// CZvFunctionPropPositional: what record, array and array-of-record
// properties share. Every command except Get and every Status begins with
// two position bytes that address the whole value or a part of it; the
// kinds differ in what a position means (CZvFunctionPropRecord,
// CZvFunctionPropArray, CZvFunctionPropArrayOfRecord). The base keeps one
// parameter list per command, builds the Status of a part, answers Get
// automatically for a part, reads Increment and Decrement, and tells
// listeners of a part only when it differs from what they were told last
// (with notifyOnChangeOnly).
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_PROP_POSITIONAL_H
#define FBKIT_FBLOCK_FUNCTION_PROP_POSITIONAL_H

#include <cstdint>
#include <optional>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_property.h"

class ZV_FBKIT_API CZvFunctionPropPositional : public CZvFunctionProperty {
 public:
  // The two position bytes count as parameters 1 and 2 in error info; the
  // first element of a payload is parameter 3.
  static constexpr uint32_t kPositionBytes = 2;
  static constexpr uint32_t kFirstElementPosition = 3;
  // The largest position a position byte can carry.
  static constexpr int32_t kMaxPosition = 0xFF;
  // "Everything" as a 0-based position of send().
  static constexpr int32_t kAll = -1;

  // The Status of the whole value.
  bool send(uint8_t opType) override;
  // The whole value's automatic Status (notification requests, implicit
  // listeners).
  bool sendAutoStatusMessage(uint32_t routingAddress, bool eventIfNoCache) override;
  // The automatic Status of the part (pos1, pos2), or the initial error, or
  // the error for a part outside the value. False when there is no complete
  // Status yet (with eventIfNoCache the observers get REASON_ERROR_AUTOSTATUS).
  virtual bool sendAutoStatusMessage(uint32_t routingAddress, bool eventIfNoCache, uint8_t pos1,
                                     uint8_t pos2);

  using CZvFunctionBase::writeAndCheckParams;
  // The two position bytes, then the elements of the part they address.
  bool writeAndCheckParams(CZvByteStream& stream, const CZvParameterContainer& container,
                           uint16_t pos1, uint16_t pos2, uint8_t opType) override;
  using CZvFunctionProperty::areParametersModified;
  // Whether a parameter of the part (pos1, pos2) changed with its last set.
  bool areParametersModified(const CZvParameterContainer& container, uint16_t pos1,
                             uint16_t pos2) const override;
  using CZvFunctionProperty::resetStatusParamModification;
  // The part (pos1, pos2) has been sent: its status parameters' changes
  // have been told, the rest stay pending.
  void resetStatusParamModification(uint16_t pos1, uint16_t pos2) override;
  // True when list holds fewer than count parameters, else whether each of
  // the first count has a value for sending.
  static bool isArrayCompleteBefore(uint32_t count, const CZvParameterContainer& list);

  CZvParameterContainer& getGetParams() { return mGetParams; }
  CZvParameterContainer& getSetGetParams() { return mSetGetParams; }
  CZvParameterContainer& getSetParams() { return mSetParams; }
  // The first entry is the step of Increment (Decrement).
  CZvParameterContainer& getIncParams() { return mIncParams; }
  CZvParameterContainer& getDecParams() { return mDecParams; }

 protected:
  CZvFunctionPropPositional(uint16_t functionID, uint32_t availableOPTypes);

  // The indexes of a list of listSize parameters that make up the part
  // (pos1, pos2), in payload order.
  virtual void collectPart(uint32_t listSize, uint8_t pos1, uint8_t pos2,
                           std::vector<uint32_t>& indexes) const = 0;
  // An automatic Status for a part outside the value is answered with an
  // Error: true and its code and info then.
  virtual bool isOutsideForAutoStatus(uint8_t pos1, uint8_t pos2, uint8_t& code,
                                      CZvByteStream& info) const = 0;
  // The event positions of a command's position bytes.
  virtual void eventPositions(uint8_t pos1, uint8_t pos2, int32_t& posX, int32_t& posY) const = 0;
  // Traces an element that could not be sent (write false) or written.
  virtual void traceElementFailure(bool write, uint32_t index) const;

  // send(opType) for the part (pos1, pos2); line is where a wrong OPType
  // is reported.
  bool sendPart(uint8_t opType, uint8_t pos1, uint8_t pos2, int line, const char* file);
  // A 0-based position of send() as its position byte; false when it cannot
  // be carried by one.
  static bool toPositionByte(int32_t pos, uint8_t& byte);
  // The common beginning of a command: the OPType is available and the
  // payload holds the position bytes; otherwise answered (traceShort names
  // the trace line of a short payload) and false.
  bool checkCommand(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress,
                    const char* traceShort);
  // Validates parameter at the stream's position; false with its error.
  static bool validateElement(CZvByteStream& stream, CZvParameterBase* parameter, int32_t& error);
  // Reads the parameters of list at indexes after the position bytes;
  // failures are traced with traceFormat (one %d: the 1-based index).
  void readElements(const CZvByteStream& payload, const CZvParameterContainer& list,
                    const std::vector<uint32_t>& indexes, const char* traceFormat) const;
  // Validates one element right after the position bytes (error position 3),
  // refuses left-over bytes, reads it; false when the command was answered
  // with an error. The failure is traced with warningFormat (see
  // traceValidationFailure), a failed read with readFormat.
  bool readOneElement(uint8_t opType, CZvParameterBase* parameter, const CZvByteStream& payload,
                      uint32_t routingAddress, const char* warningFormat, bool functionFirst,
                      const char* readFormat);
  // A warning with the function ID and a parameter position, in the order
  // the format names them; nothing for a null format.
  void traceValidationFailure(const char* format, bool functionFirst, uint32_t position) const;
  // Error 0x20 with info 00: a position the value does not have.
  void answerPositionError(uint8_t opType, const CZvByteStream& payload, uint32_t routingAddress);
  // A command event with the requester kept for the application's answer.
  void reportPositions(CZvDeviceInfoData::Reason reason, uint32_t routingAddress, int32_t posX,
                       int32_t posY);
  // Increment and Decrement: the step after the position bytes.
  void readStepCommand(uint8_t opType, const CZvParameterContainer& list,
                       CZvDeviceInfoData::Reason reason, const CZvByteStream& payload,
                       uint32_t routingAddress, const char* traceShort, const char* traceRead);
  void readINCMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  void readDECMessage(const CZvByteStream& payload, uint32_t routingAddress) override;
  // Texts of the step commands' traces.
  virtual const char* incrementTrace() const = 0;
  virtual const char* decrementTrace() const = 0;

  CZvParameterContainer mGetParams;
  CZvParameterContainer mSetGetParams;
  CZvParameterContainer mSetParams;
  CZvParameterContainer mIncParams;
  CZvParameterContainer mDecParams;

 private:
  struct SWritten {
    uint32_t index;
    uint32_t from;
    uint32_t to;
  };
  // Whether the Status just built tells listeners something new, and
  // remembering what they are told.
  bool isPartModified(const CZvByteStream& status, bool whole) const;
  void rememberNotified(const CZvByteStream& status, bool whole);

  // The elements the last writeAndCheckParams wrote, with their bytes.
  std::vector<SWritten> mWritten;
  // What listeners were told last, per status parameter; empty when unknown.
  std::vector<std::optional<std::vector<uint8_t>>> mNotifiedValues;
  // Elements of the last whole Status the listeners got; -1 when unknown.
  int64_t mNotifiedCount = -1;
};

#endif  // FBKIT_FBLOCK_FUNCTION_PROP_POSITIONAL_H
