// The FBlock-wide standard functions that every device answers itself
// (FktIDs, Notification, NotificationCheck, Version), the MOST errors for
// unknown functions and OPTypes, and how answers reach the requester.
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>

#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_types.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/fblock/function_base.h"
#include "platform/basalt/zv_trace.h"

namespace {

// Trace scope for the warning logged when a sender handle can't be read while answering an unknown
// function.
const CZvTraceScopeDef kTraceUnknown("framework_comm_most_CZvDeviceBase", "sendFktNotAvailable");
const CZvTraceScopeDef kTraceNotification("framework_comm_most_CZvDeviceBase", "readNotification");

using namespace ZvMOSTTypes;

// The payload's bytes from its start, whatever was read of it before.
const uint8_t* payloadBytes(const CZvMOSTMessageData& m) {
  return ZvMOSTMessageView::payload(m).getData();
}
uint32_t payloadSize(const CZvMOSTMessageData& m) {
  return ZvMOSTMessageView::payload(m).getSize();
}

// Big-endian: p[0] is the high byte, so the bytes 0x01 0x23 give 0x0123; p must have two readable
// bytes.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A Notification Set starts with the control byte and the listener's device ID.

// The sender handle at the start of an acknowledged command's payload.
bool senderHandleOf(const CZvMOSTMessageData& m, uint16_t* handle) {
  // With fewer than two payload bytes *handle is left as it was, so callers preset it to
  // kNoSenderHandle.
  if (payloadSize(m) < 2) return false;
  *handle = be16(payloadBytes(m));
  return true;
}

const CZvTraceScopeDef kTraceStream("framework_comm_most_CZvDeviceBase", "stream");

// Appends one answer field; a failure is traced and the answer still goes out.
void write16(CZvByteStream& s, uint16_t value) {
  // High byte first: 0x0123 is written as 0x01 0x23.
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  if (s.write(bytes, sizeof bytes) != sizeof bytes) {
    CZvTraceScope(kTraceStream).sendFormattedError("error writing data to stream");
  }
}

// Builds a short payload byte by byte, for example an Error code followed by the offending OPType.
CZvByteStream bytesOf(std::initializer_list<uint8_t> bytes) {
  CZvByteStream s;
  for (uint8_t b : bytes) {
    if (s.write(&b, 1) != 1)
      CZvTraceScope(kTraceStream).sendFormattedError("error writing data to stream");
  }
  return s;
}

// Reads one 16-bit field of a command from the payload's read position; a
// failure is traced and the field reads 0.
uint16_t read16(CZvMOSTMessageData& m) {
  uint16_t value = 0;
  if (!m.data.readU16BE(value))
    CZvTraceScope(kTraceStream).sendFormattedError("error reading data from stream");
  return value;
}

// The framework's own configurations leave every function wanted, whenever
// asked: neither overrides the base's isUnwantedFunktion, which answers
// false. Only an application's configuration may choose (and change its
// mind), so only its answers need asking again.
static_assert(std::is_same<decltype(&CZvMOSTPrjConfig::isUnwantedFunktion),
                           bool (CZvMOSTConfig::*)(uint8_t, uint16_t) const>::value,
              "the project configuration keeps the base's unwanted functions");
// Compares the exact dynamic type, so a class derived from either configuration gives false, since
// its isUnwantedFunktion may answer differently.
bool wantsEveryFunction(const CZvMOSTConfig& config) {
  const std::type_info& type = typeid(config);
  return type == typeid(CZvMOSTPrjConfig) || type == typeid(CZvMOSTConfig);
}

}  // namespace

uint32_t CZvDeviceBase::requesterOf(const CZvMOSTMessageData& message) {
  // The sender's device ID is combined with the client part of the incoming routing address.
  return ZvMOSTTypes::createRoutingAddress(
      ZvMOSTMessageView::senderDeviceID(message),
      ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(message)));
}

void CZvDeviceBase::answerTo(uint32_t requester, uint32_t returnAddress, uint16_t fktID,
                             uint8_t opType, const CZvByteStream& payload) {
  DSYSMOSTTypes::MessageType msg;
  // Only the device part of requester becomes the target; the routing address sent is
  // returnAddress, as the caller computed it.
  msg.header.targetAddress = ZvMOSTTypes::getDeviceId(requester);
  msg.header.sourceAddress = getOwnDeviceId();
  msg.header.fblockID = mFBlockID;
  msg.header.instID = mInstID;
  msg.header.functionID = fktID;
  msg.header.opType = opType;
  msg.header.routingAddress = returnAddress;
  msg.data = CZvBuffer(payload.getData(), payload.getSize());
  // sendToClient drops the message if it is an error answer while error answers are blocked, so an
  // Error built here can go nowhere.
  sendToClient(msg);
}

void CZvDeviceBase::answer(const CZvMOSTMessageData& message, uint8_t opType,
                           const CZvByteStream& payload) {
  // The return address is derived from the requester, and the answer keeps the function ID of the
  // message it answers.
  const uint32_t requester = requesterOf(message);
  answerTo(requester, getReturnAdressId(requester), ZvMOSTMessageView::functionID(message), opType,
           payload);
}

void CZvDeviceBase::sendOpTypeNotAvailable(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // Acknowledged commands get an ErrorAck led by the sender handle; for example, handle 0x1234
  // gives 0x12 0x34, ERROR_OPTYPE_NOT_AVAILABLE, op.
  if (isAckCommand(op)) {
    // When the payload is too short to hold a handle, the answer carries kNoSenderHandle.
    uint16_t handle = kNoSenderHandle;
    senderHandleOf(message, &handle);
    answer(message, OPTYPE_ERRORACK,
           bytesOf({static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle),
                    ERROR_OPTYPE_NOT_AVAILABLE, op}));
  } else {
    answer(message, OPTYPE_ERROR, bytesOf({ERROR_OPTYPE_NOT_AVAILABLE, op}));
  }
}

void CZvDeviceBase::sendFktNotAvailable(CZvMOSTMessageData& message, bool withSenderHandle) {
  // Nothing is sent for a message that reports a failed transmission, or for one received as
  // broadcast; unlike the read methods, this one leaves the broadcast flag set.
  if (isTransmissionFailure(ZvMOSTMessageView::transmissionInfo(message)) || mReceivedAsBroadcast) {
    return;
  }
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // With withSenderHandle false, the caller gets a plain Error even for an acknowledged OPType.
  if (withSenderHandle && ZvMOSTTypes::isAckOptype(op)) {
    uint16_t handle = kNoSenderHandle;
    // On a short payload the warning is traced and the ErrorAck still goes out with
    // kNoSenderHandle.
    if (!senderHandleOf(message, &handle)) {
      CZvTraceScope(kTraceUnknown)
          .sendFormattedWarning("error reading  senderhandle from most data");
    }
    answer(message, OPTYPE_ERRORACK,
           bytesOf({static_cast<uint8_t>(handle >> 8), static_cast<uint8_t>(handle),
                    ERROR_FKTID_NOT_AVAILABLE}));
  } else {
    answer(message, OPTYPE_ERROR, bytesOf({ERROR_FKTID_NOT_AVAILABLE}));
  }
}

std::vector<uint8_t> CZvDeviceBase::encodeFktIDs(const CZvMOSTConfig& config,
                                                 std::vector<uint16_t>* candidates,
                                                 bool* anyUnwantedOut) const {
  // The map's keys come sorted: merging the standard functions the base
  // answers itself into them keeps the list sorted and free of duplicates
  // without building a set.
  static_assert(kNotification < kNotificationCheck && kNotificationCheck < kVersion,
                "the standard functions are listed in ascending order");
  static_assert(kFirstReservedFktID <= kFktIDsUnwanted, "the mark is no function ID");
  uint16_t standard[3];
  // standard holds at most three IDs, in ascending order: Notification and NotificationCheck
  // unless notifications are blocked, then Version if it is enabled.
  size_t standardCount = 0;
  if (!mBlockNotification) {
    standard[standardCount++] = kNotification;
    standard[standardCount++] = kNotificationCheck;
  }
  if (mVersionEnabled) standard[standardCount++] = kVersion;
  std::vector<uint16_t> reported;
  reported.reserve(mFunctions.size() + standardCount);
  bool anyUnwanted = false;
  // candidates is cleared first, so a vector reused from an earlier answer keeps nothing of it.
  if (candidates != nullptr) {
    candidates->clear();
    candidates->reserve(mFunctions.size() + standardCount);
  }
  auto report = [&](uint16_t id) {
    // IDs in the reserved range are neither reported nor recorded as candidates.
    if (id >= kFirstReservedFktID) return;
    const bool unwanted = config.isUnwantedFunktion(mFBlockID, id);
    anyUnwanted = anyUnwanted || unwanted;
    if (!unwanted) reported.push_back(id);
    // An unwanted candidate keeps its ID with bit 15 set, so an unwanted 0x0C2 is stored as
    // 0x80C2; isFktIDsAnswerCurrent strips the mark again.
    if (candidates != nullptr) candidates->push_back(unwanted ? (id | kFktIDsUnwanted) : id);
  };
  size_t next = 0;
  // Merge step: standard IDs below each table key are reported before it, and the rest after the
  // loop. For example, table keys A and C with a standard ID B, where A < B < C, are reported as
  // A, B, C. With an empty table only the standard IDs are reported.
  for (const auto& entry : mFunctions) {
    const uint16_t id = entry.first;
    while (next < standardCount && standard[next] < id) report(standard[next++]);
    // A standard ID that the table also holds is skipped here, so it is reported only once, as the
    // table's own entry.
    if (next < standardCount && standard[next] == id) ++next;
    report(id);
  }
  while (next < standardCount) report(standard[next++]);
  if (anyUnwantedOut != nullptr) *anyUnwantedOut = anyUnwanted;
  // Only wanted IDs are encoded; the unwanted ones appear only in candidates.
  return ZvFktIDs::encode(reported);
}

bool CZvDeviceBase::isFktIDsAnswerCurrent(const CZvMOSTConfig& config) const {
  // Each change to the function table, to notification blocking or to the version flag clears this
  // flag, which forces a rebuild.
  if (!mFktIDsAnswerValid) return false;
  // Framework configurations never mark a function unwanted, so an answer built with none unwanted
  // stays valid without asking about each ID.
  if (!mFktIDsAnyUnwanted && wantsEveryFunction(config)) return true;
  // Otherwise each candidate is asked again, and one changed answer in either direction makes the
  // kept answer stale.
  for (uint16_t candidate : mFktIDsCandidates) {
    const uint16_t id = candidate & static_cast<uint16_t>(~kFktIDsUnwanted);
    if (config.isUnwantedFunktion(mFBlockID, id) != ((candidate & kFktIDsUnwanted) != 0))
      return false;
  }
  return true;
}

void CZvDeviceBase::readFktIDs(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // Only a Get with no payload is answered with a Status, even when it came as a broadcast; the
  // other forms get errors only when not received as broadcast.
  if (op == OPTYPE_GET && payloadSize(message) == 0) {
    // A Status even for a broadcast.
    const CZvMOSTConfig& config = ZvSystemConfig::getMOSTConfig();
    // This branch runs when a handler asks again while the kept answer is being handed over: a new
    // answer is built and sent aside, so the header of the message in use is not overwritten.
    if (mFktIDsAnswerSending) {
      const std::vector<uint8_t> bytes = encodeFktIDs(config, nullptr, nullptr);
      answer(message, OPTYPE_STATUS,
             CZvByteStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    } else {
      if (!isFktIDsAnswerCurrent(config)) {
        // A rebuild refreshes the candidates and the any-unwanted flag together with the payload.
        const std::vector<uint8_t> bytes =
            encodeFktIDs(config, &mFktIDsCandidates, &mFktIDsAnyUnwanted);
        mFktIDsAnswer.data = CZvBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        mFktIDsAnswerValid = true;
      }
      const uint32_t requester = requesterOf(message);
      // Only the header is written for each requester; the kept payload is reused as it is.
      DSYSMOSTTypes::MessageHeaderType& header = mFktIDsAnswer.header;
      header.targetAddress = ZvMOSTTypes::getDeviceId(requester);
      header.sourceAddress = getOwnDeviceId();
      header.fblockID = mFBlockID;
      header.instID = mInstID;
      header.functionID = ZvMOSTMessageView::functionID(message);
      header.opType = OPTYPE_STATUS;
      header.routingAddress = getReturnAdressId(requester);
      // The flag brackets sendToClient, so a nested Get made from inside it takes the branch
      // above.
      mFktIDsAnswerSending = true;
      sendToClient(mFktIDsAnswer);
      mFktIDsAnswerSending = false;
    }
  } else if (!mReceivedAsBroadcast) {
    if (op == OPTYPE_GET) {
      answer(message, OPTYPE_ERROR, bytesOf({ERROR_INVALID_LENGTH}));
    } else {
      sendOpTypeNotAvailable(message);
    }
  }
  // The broadcast flag is reset after every message, whatever branch ran, so it can't carry over
  // into the next message.
  mReceivedAsBroadcast = false;
}

void CZvDeviceBase::readNotificationCheck(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  // A Get carrying exactly one device ID: the Status repeats that ID, then lists each function
  // whose notification matrix holds it, in ascending order. For example, device 0x0101 at
  // functions 0x200 and 0x201 gives 01 01 02 00 02 01.
  if (op == OPTYPE_GET && payloadSize(message) == 2) {
    const uint16_t deviceID = read16(message);
    CZvByteStream payload;
    write16(payload, deviceID);
    for (const auto& entry : mFunctions) {
      if (entry.second != nullptr && entry.second->isInNotificationMatrix(deviceID)) {
        write16(payload, entry.first);
      }
    }
    const uint32_t requester = requesterOf(message);
    // Unlike answer, this uses a fixed function ID of NotificationCheck, and the return address is
    // computed from the device part and the client part separately.
    answerTo(
        requester,
        getReturnAdressId(ZvMOSTTypes::getDeviceId(requester),
                          ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(message))),
        kNotificationCheck, OPTYPE_STATUS, payload);
  } else if (!mReceivedAsBroadcast) {
    if (op == OPTYPE_GET) {
      answer(message, OPTYPE_ERROR, bytesOf({ERROR_INVALID_LENGTH}));
    } else {
      sendOpTypeNotAvailable(message);
    }
  }
  mReceivedAsBroadcast = false;
}

void CZvDeviceBase::readVersion(CZvMOSTMessageData& message) {
  const uint8_t op = ZvMOSTMessageView::opType(message);
  if (op == OPTYPE_GET && payloadSize(message) == 0) {
    // A non-zero major number in the override replaces the whole set version: an override of 2.0.0
    // is reported over 1.5.3, while an override of 0.9.9 is ignored.
    const uint8_t* v = mVersionOverride[0] != 0 ? mVersionOverride : mVersion;
    answer(message, OPTYPE_STATUS, bytesOf({v[0], v[1], v[2]}));
  } else if (!mReceivedAsBroadcast) {
    if (op == OPTYPE_GET) {
      answer(message, OPTYPE_ERROR, bytesOf({ERROR_INVALID_LENGTH}));
    } else {
      sendOpTypeNotAvailable(message);
    }
  }
  mReceivedAsBroadcast = false;
}

void CZvDeviceBase::readNotification(CZvMOSTMessageData& message) {
  const CZvTraceScope trace(kTraceNotification);
  const uint8_t op = ZvMOSTMessageView::opType(message);
  const uint8_t* p = payloadBytes(message);
  const uint32_t size = payloadSize(message);
  // Errors are held back for broadcasts, but a valid Get or Set received as broadcast still takes
  // effect.
  const bool mayAnswerError = !mReceivedAsBroadcast;
  // The listener's client part comes from the incoming routing address, and its device part from
  // the payload.
  const uint16_t clientPart =
      ZvMOSTTypes::getMostClientId(ZvMOSTMessageView::routingAddress(message));

  if (op == OPTYPE_GET) {
    if (size != 2) {
      if (mayAnswerError) answer(message, OPTYPE_ERROR, bytesOf({ERROR_INVALID_LENGTH}));
    } else {
      const uint16_t fktID = read16(message);
      CZvFunctionBase* function = getFunction(fktID);
      // A function that exists but is unwanted gets no answer at all, neither a Status nor an
      // Error.
      if (function != nullptr && isUnwanted(fktID)) {
        // Unwanted functions are not notified: nothing to say.
      } else if (function == nullptr || !function->isNotifiable()) {
        if (mayAnswerError) {
          // The Error names the first parameter and repeats the two bytes of the requested
          // function ID.
          answer(message, OPTYPE_ERROR,
                 bytesOf({ERROR_PARAMETER_NOT_AVAILABLE, kFirstParameterPosition, p[0], p[1]}));
        }
      } else {
        function->setReceivedAsBroadcast(mReceivedAsBroadcast);
        // The function gets the requester's routing address; a false result is only traced.
        if (!function->readNotificationGet(requesterOf(message))) {
          trace.sendFormattedWarning("error processing readNotificationGet");
        }
      }
    }
  } else if (op == OPTYPE_SET) {
    // A Set needs at least the control byte and the listener's device ID.
    if (size < kNotificationSetHeaderSize) {
      if (mayAnswerError) answer(message, OPTYPE_ERROR, bytesOf({ERROR_INVALID_LENGTH}));
    } else {
      const uint8_t control = p[0];
      // The listener's device ID follows the control byte, so it is read from p + 1.
      const uint32_t listener = ZvMOSTTypes::createRoutingAddress(be16(p + 1), clientPart);
      if (control == NOTIFICATION_SET_ALL || control == NOTIFICATION_CLEAR_ALL) {
        // Set-all and Clear-all give an Error only when no function took the request.
        const bool reached = notifyAllFunctions(control, listener, trace);
        if (!reached && mayAnswerError) {
          answer(message, OPTYPE_ERROR,
                 bytesOf({ERROR_FUNCTION_SPECIFIC, kErrorInfoNoFunctionReached}));
        }
      } else if (control == NOTIFICATION_SET_FUNCTIONS || control == NOTIFICATION_CLEAR_FUNCTIONS) {
        // The list starts right after the header; a Set with only the header leaves a size of
        // zero, which is answered with ERROR_NO_FUNCTION_GIVEN.
        const CZvByteStream error =
            notifyListedFunctions(p + kNotificationSetHeaderSize, size - kNotificationSetHeaderSize,
                                  control, listener, trace);
        if (!error.isEmpty() && mayAnswerError) answer(message, OPTYPE_ERROR, error);
      } else if (mayAnswerError) {
        // Any other control value is rejected with an Error that names the first parameter and
        // repeats its value.
        answer(message, OPTYPE_ERROR,
               bytesOf({ERROR_PARAMETER_WRONG, kFirstParameterPosition, control}));
      }
    }
  } else if (mayAnswerError) {
    sendOpTypeNotAvailable(message);
  }
  mReceivedAsBroadcast = false;
}

bool CZvDeviceBase::notifyAllFunctions(uint8_t control, uint32_t listener,
                                       const CZvTraceScope& trace) {
  bool reached = false;
  for (const auto& entry : mFunctions) {
    CZvFunctionBase* f = entry.second;
    // Functions that are null, not notifiable or unwanted are skipped and don't count as failures.
    if (f == nullptr || !f->isNotifiable() || isUnwanted(entry.first)) continue;
    // Setting all never enters listeners of the reserved functions.
    if (control == NOTIFICATION_SET_ALL && entry.first >= kFirstReservedFktID) continue;
    f->setReceivedAsBroadcast(mReceivedAsBroadcast);
    // reached turns true at the first function that accepts; failures are traced per function and
    // don't stop the loop.
    if (f->readNotification(control, listener)) {
      reached = true;
    } else {
      trace.sendFormattedWarning("error processing readNotification of function 0x%03X",
                                 entry.first);
    }
  }
  return reached;
}

CZvByteStream CZvDeviceBase::notifyListedFunctions(
    const uint8_t* list, uint32_t size, uint8_t control, uint32_t listener,
    const CZvTraceScope& trace, const std::function<bool(uint16_t)>& takeUnheld) {
  CZvByteStream error;
  uint32_t pos = 0;
  // At most kMaxNotificationFunctions IDs are read; any IDs after them are ignored without an
  // error.
  for (int i = 0; i < kMaxNotificationFunctions; ++i) {
    const uint32_t left = size - pos;
    if (left == 0) {
      // An empty list gives only ERROR_NO_FUNCTION_GIVEN; running out after at least one ID simply
      // ends the list.
      if (i == 0) error.writeU8(ERROR_NO_FUNCTION_GIVEN);
      break;
    }
    if (left == 1) {
      // A single byte left can't hold an ID, so ERROR_INVALID_LENGTH is appended and the loop
      // ends; because two bytes are read only when at least two remain, left never wraps.
      error.writeU8(ERROR_INVALID_LENGTH);
      break;
    }
    const uint16_t fktID = be16(list + pos);
    pos += 2;
    CZvFunctionBase* f = getFunction(fktID);
    // Only a function the device holds, wants and can notify takes the request; takeUnheld is
    // asked only when no function is held, so a held function that is unwanted or not notifiable
    // goes into the error list.
    if (f != nullptr && !isUnwanted(fktID) && f->isNotifiable()) {
      f->setReceivedAsBroadcast(mReceivedAsBroadcast);
      if (!f->readNotification(control, listener)) {
        trace.sendFormattedWarning("error processing readNotification on function");
      }
    } else if (f == nullptr && takeUnheld && takeUnheld(fktID)) {
      // Taken by the derived device.
    } else {
      // The header is written once, before the first ID; for example, unknown IDs 0x0A1 and 0x0B2
      // give ERROR_FUNCTION_SPECIFIC, kErrorInfoUnknownFunctions, 00 A1, 00 B2.
      if (error.isEmpty()) {
        error.writeU8(ERROR_FUNCTION_SPECIFIC);
        error.writeU8(kErrorInfoUnknownFunctions);
      }
      error.writeU16BE(fktID);
    }
  }
  // An empty stream means every listed ID was taken and there is nothing to answer.
  return error;
}
