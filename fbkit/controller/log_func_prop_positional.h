// CZvLogFuncPropPositional: what the controller-side record and array
// kinds share (CZvLogFuncPropRecord, CZvLogFuncPropArray,
// CZvLogFuncPropArrayOfRecord): sending a command for a part of the remote
// value, the failure answers of a Status, and typed access to one column of
// parameters by index. An index at or beyond the declared size reads as
// zero, false or the parameter type's empty value and sets nothing.
//
// Belongs to the thread of its logical device's client.
#ifndef FBKIT_CONTROLLER_LOG_FUNC_PROP_POSITIONAL_H
#define FBKIT_CONTROLLER_LOG_FUNC_PROP_POSITIONAL_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_property.h"
#include "platform/basalt/zv_string.h"

class ZV_FBKIT_API CZvLogFuncPropPositional : public CZvLogFuncProperty {
 public:
  // Commands and Status begin with two position bytes.
  static constexpr uint32_t kPositionBytes = 2;
  // "Everything" as a 0-based position of send().
  static constexpr int32_t kAll = -1;

  // True when list holds fewer than count parameters, otherwise whether
  // the first count all hold a value read from a message.
  static bool isArrayCompleteBefore(uint32_t count, const CZvParameterContainer& list);

  int8_t getParamNumberInt8(const CZvParameterContainer& list, uint32_t index) const;
  uint8_t getParamNumberUInt8(const CZvParameterContainer& list, uint32_t index) const;
  int16_t getParamNumberInt16(const CZvParameterContainer& list, uint32_t index) const;
  uint16_t getParamNumberUInt16(const CZvParameterContainer& list, uint32_t index) const;
  int32_t getParamNumberInt32(const CZvParameterContainer& list, uint32_t index) const;
  uint32_t getParamNumberUInt32(const CZvParameterContainer& list, uint32_t index) const;
  bool setParamNumberInt8(const CZvParameterContainer& list, uint32_t index, int8_t value);
  bool setParamNumberUInt8(const CZvParameterContainer& list, uint32_t index, uint8_t value);
  bool setParamNumberInt16(const CZvParameterContainer& list, uint32_t index, int16_t value);
  bool setParamNumberUInt16(const CZvParameterContainer& list, uint32_t index, uint16_t value);
  bool setParamNumberInt32(const CZvParameterContainer& list, uint32_t index, int32_t value);
  bool setParamNumberUInt32(const CZvParameterContainer& list, uint32_t index, uint32_t value);
  bool getParamBool(const CZvParameterContainer& list, uint32_t index) const;
  bool setParamBool(const CZvParameterContainer& list, uint32_t index, bool value);
  bool getParamBoolfield(const CZvParameterContainer& list, uint32_t index, uint32_t bit) const;
  bool setParamBoolfield(const CZvParameterContainer& list, uint32_t index, bool value,
                         uint32_t bit);
  bool getParamBitfield(const CZvParameterContainer& list, uint32_t index, uint32_t bit) const;
  bool setParamBitfield(const CZvParameterContainer& list, uint32_t index, bool value,
                        uint32_t bit);
  const CZvByteStream& getParamStream(const CZvParameterContainer& list, uint32_t index) const;
  bool setParamStream(const CZvParameterContainer& list, uint32_t index,
                      const CZvByteStream& value);
  CZvString getParamString(const CZvParameterContainer& list, uint32_t index) const;
  bool setParamString(const CZvParameterContainer& list, uint32_t index, const CZvString& value);

 protected:
  explicit CZvLogFuncPropPositional(const CZvLogFuncBaseConfig& config)
      : CZvLogFuncProperty(config) {}

  // The parameter at index of a column list, or null beyond the declared
  // size (kinds that create parameters on demand do so here).
  virtual CZvParameterBase* accessAt(const CZvParameterContainer& list, uint32_t index) const = 0;

  // One command for the part (x, y) of the value; checkMask false sends
  // Increment and Decrement whatever availableOPTypes says.
  bool sendPart(uint8_t opType, uint8_t x, uint8_t y, int assertLine, bool checkMaskOfSteps);
  // A 0-based position of send() as its position byte; false when one
  // byte cannot carry it.
  static bool toPositionByte(int32_t pos, uint8_t& byte);
  // The common beginning of a Status: available and long enough; false
  // when it was refused (and the error raised).
  bool acceptStatus(const CZvByteStream& payload);
  // Validates parameter at the stream's position; false with its error.
  static bool validateElement(CZvByteStream& stream, CZvParameterBase* parameter, int32_t& error);
  // A Status whose parameter failed with error, named by position.
  void failStatus(int32_t error, uint8_t position, const CZvByteStream& payload);
  // Error 0x20 with the whole Status: a position outside the value.
  void refuseStatusPosition(const CZvByteStream& payload);
  // Reads the status parameters at indexes after the position bytes;
  // failures are traced with traceFormat (one %d: the index).
  void readStatusElements(const CZvByteStream& payload, const uint32_t* indexes, uint32_t count,
                          const char* traceFormat);
  // A Status event with positions.
  void deliverStatus(int32_t posX, int32_t posY);
  // Whether list is one of the step lists (Increment, Decrement).
  bool isStepList(const CZvParameterContainer& list) const {
    return &list == &mIncParams || &list == &mDecParams;
  }
};

#endif  // FBKIT_CONTROLLER_LOG_FUNC_PROP_POSITIONAL_H
