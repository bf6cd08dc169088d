// mostcall: sends one MOST command to an FBlock through the MOST server and
// prints what comes back, in the MOST spy format; or subscribes to one
// property and prints every Status until it is stopped.
//
//   mostcall [--role NAME] [--timeout MS] [--sender-handle H] FBLOCKKEY FKTID OPTYPE [BYTE...]
//   mostcall --subscribe [--count N] [--role NAME] [--timeout MS] FBLOCKKEY FKTID [FKTID...]
//   mostcall --catalog PATH ... FBLOCK[.INST] FUNCTION OPTYPE [VALUE...]   (by name)
//
// Subscribing sends Notification.Set for the functions (up to four), prints
// every report of them until SIGINT or SIGTERM, N Status reports or the
// time-out, and clears the notification on the way out.
//
// FBLOCKKEY is FBlock ID and instance ID in one 16-bit number (0x2201),
// OPTYPE a number or Set, Get, SetGet, Increment, Decrement, GetInterface,
// Start, Abort, StartResult, StartResultAck, AbortAck, StartAck, BYTEs the
// payload (0x12 or 18). The acknowledged method forms named so take their
// sender handle from --sender-handle, which goes before the payload.
// Processing and ProcessingAck reports do not end the wait: the Result,
// ResultAck, Error or ErrorAck does. Exit status 0 when a report arrived,
// 1 when the command failed, no server serves the role or nothing came back
// in time, 2 for bad usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_timer.h"
#include "platform/qrvi/service_broker.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/spy_line.h"
#include "tools/common/tool_args.h"
#include "tools/fbkit_gen/catalog_option.h"

namespace {

const char kTool[] = "mostcall";
const char kServerInterface[] = "DSYSMOSTServer";
constexpr unsigned long kMaxFBlockKey = 0xFFFF;
constexpr unsigned long kMaxFktID = 0xFFF;
constexpr unsigned long kMaxOpType = 0xF;
constexpr unsigned long kMaxByte = 0xFF;
constexpr unsigned long kMaxTimeoutMs = 600000;
constexpr unsigned long kMaxCount = 1000000;
constexpr unsigned long kMaxSenderHandle = 0xFFFF;
// How long the way out waits for the server to confirm the clearing.
constexpr uint32_t kClearWaitMs = 2000;
constexpr int kRun = -1;  // parseArguments: go on and send the command

struct SOpTypeName {
  const char* name;
  uint8_t opType;
};

const SOpTypeName kOpTypeNames[] = {
    {"Set", ZvMOSTTypes::OPTYPE_SET},
    {"Get", ZvMOSTTypes::OPTYPE_GET},
    {"SetGet", ZvMOSTTypes::OPTYPE_SETGET},
    {"Increment", ZvMOSTTypes::OPTYPE_INCREMENT},
    {"Decrement", ZvMOSTTypes::OPTYPE_DECREMENT},
    {"GetInterface", ZvMOSTTypes::OPTYPE_GETINTERFACE},
    {"Start", ZvMOSTTypes::OPTYPE_START},
    {"Abort", ZvMOSTTypes::OPTYPE_ABORT},
    {"StartResult", ZvMOSTTypes::OPTYPE_STARTRESULT},
    {"StartResultAck", ZvMOSTTypes::OPTYPE_STARTRESULTACK},
    {"AbortAck", ZvMOSTTypes::OPTYPE_ABORTACK},
    {"StartAck", ZvMOSTTypes::OPTYPE_STARTACK},
};

// named: whether the OPType was given by its name.
bool parseOpType(const char* text, uint8_t& opType, bool& named) {
  for (const SOpTypeName& entry : kOpTypeNames) {
    if (std::strcmp(text, entry.name) == 0) {
      opType = entry.opType;
      named = true;
      return true;
    }
  }
  unsigned long value = 0;
  if (!ZvToolArgs::parseNumber(text, kMaxOpType, value)) return false;
  opType = static_cast<uint8_t>(value);
  named = false;
  return true;
}

// One line as the MOST spy prints it, and the payload underneath.
void printSpy(uint16_t source, uint16_t target, uint8_t fblockID, uint8_t instID, uint16_t fktID,
              uint8_t opType, const uint8_t* data, uint32_t size, uint32_t clientID,
              const char* direction) {
  SZvSpyFields fields;
  fields.source = source;
  fields.target = target;
  fields.fblockID = fblockID;
  fields.instID = instID;
  fields.functionID = fktID;
  fields.opType = opType;
  fields.data = data;
  fields.size = size;
  fields.clientID = clientID;
  ZvPrintSpy(stdout, fields, direction);
}

// Ends the wait when nothing came back in time.
class CTimeout : public IZvTimerConsumer {
 public:
  void processEvent(const CZvTimerEvent&) override {
    std::fprintf(stderr, "mostcall: no answer\n");
    CZvEventLoop::current().quit();
  }
};

class CMostCall : public CZvMOSTClientImpl, private IZvLogDevReportSink {
 public:
  CMostCall(const char* role, DSYSMOSTTypes::MessageType command, uint32_t timeoutMs)
      : CZvMOSTClientImpl(role), mCommand(std::move(command)), mTimer(mTimeout, "mostcall timeout") {
    getLogDevAdmin().setReportSink(this);
    mTimer.start(timeoutMs);
  }
  ~CMostCall() override { getLogDevAdmin().setReportSink(nullptr); }

  int result() const { return mResult; }

  // The command goes out once the client is registered and knows its node.
  void responseMOSTClient(uint32_t clientID, uint16_t deviceID) override {
    CZvMOSTClientImpl::responseMOSTClient(clientID, deviceID);
    mResponded = true;
    mExternalNode = DSYSMOSTTypes::isExtMostAddress(deviceID);
    registerAsController();
    sendWhenReady();
  }
  void onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) override {
    CZvMOSTClientImpl::onDeviceIDUpdate(id, state);
    sendWhenReady();
  }
  // For an InstID 0 command the instances of the FBlock are known once the
  // registry is.
  void onRegistryUpdate(const DSYSMOSTTypes::Registry& entries, ZvServices::DataStateType state) override {
    CZvMOSTClientImpl::onRegistryUpdate(entries, state);
    if (!isInstAny() || state != ZvServices::DATA_STATE_VALID || mInstancesKnown) return;
    mInstancesKnown = true;
    registerAsController();
    sendWhenReady();
  }

 private:
  bool isInstAny() const { return mCommand.header.instID == ZvMOSTTypes::kInstAny; }
  uint16_t commandKey() const {
    return ZvMOSTTypes::makeFBlockKey(mCommand.header.fblockID, mCommand.header.instID);
  }
  // An answer to an external node address names no client of the node: it
  // reaches this program only as a controller of the FBlock (with InstID 0,
  // of every instance, so that the answer of whichever one takes the
  // command arrives). With an internal address the answer is addressed to
  // this client, and staying out of the FBlock's controllers keeps the
  // program's end from cleaning up after a controller that never was.
  void registerAsController() {
    if (mControllerRegistered || mSent || !mResponded || !mExternalNode) return;
    if (!isInstAny()) {
      sendLogDevRegistration(commandKey(), true);
    } else if (mInstancesKnown) {
      for (uint16_t key : getCurrentRegistry()) {
        if (ZvMOSTTypes::fblockIDOf(key) == mCommand.header.fblockID) sendLogDevRegistration(key, true);
      }
    } else {
      return;
    }
    mControllerRegistered = true;
  }
  void sendWhenReady() {
    if (mSent || !isRegistered() || getNodeDeviceID() == 0) return;
    if (isInstAny() && !mInstancesKnown) return;
    mSent = true;  // a reconnection does not repeat the command
    mCommand.header.targetAddress = getOwnDeviceID();
    printSpy(getNodeDeviceID(), mCommand.header.targetAddress, mCommand.header.fblockID,
             mCommand.header.instID, mCommand.header.functionID, mCommand.header.opType,
             mCommand.data.getData(), mCommand.data.getSize(), getClientID(), "TX");
    requestServerProcessMessage(mCommand, false);
  }
  void onReport(const CZvMOSTMessageData& m) override {
    const bool failed = ZvMOSTTypes::isTransmissionFailure(m.transmissionInfo);
    char direction[32];
    std::snprintf(direction, sizeof direction, failed ? "TX FAILED TI %d" : "RX", m.transmissionInfo);
    printSpy(m.header.getDeviceID(), getOwnDeviceID(), m.header.getFBlockID(), m.header.getInstID(),
             m.header.getFunctionID(), m.header.getOpType(), m.data.getData(), m.data.getSize(),
             getClientID(), direction);
    if (m.header.getFunctionID() != mCommand.header.functionID) return;
    // The method works on; its answer comes later.
    const uint8_t opType = m.header.getOpType();
    if (!failed && (opType == ZvMOSTTypes::OPTYPE_PROCESSING ||
                    opType == ZvMOSTTypes::OPTYPE_PROCESSINGACK)) {
      return;
    }
    mResult = failed ? 1 : 0;
    CZvEventLoop::current().quit();
  }
  DSYSMOSTTypes::MessageType mCommand;
  CTimeout mTimeout;
  CZvTimer mTimer;
  bool mSent = false;
  bool mInstancesKnown = false;
  bool mResponded = false;
  bool mExternalNode = false;
  bool mControllerRegistered = false;
  int mResult = 1;
};

// Subscribes to one function of an FBlock and prints its reports. The
// subscriber registers no device controller: the server then hands it only
// the reports addressed to it, its own notifications among them.
class CMostSubscribe : public CZvMOSTClientImpl, private IZvLogDevReportSink {
 public:
  CMostSubscribe(const char* role, uint16_t fblockKey, std::vector<uint16_t> fktIDs,
                 uint32_t timeoutMs, unsigned long count)
      : CZvMOSTClientImpl(role),
        mFBlockKey(fblockKey),
        mFktIDs(std::move(fktIDs)),
        mCount(count),
        mTimerSink(*this),
        mTimer(mTimerSink, "mostcall subscription") {
    getLogDevAdmin().setReportSink(this);
    if (timeoutMs != 0) mTimer.start(timeoutMs);
  }
  ~CMostSubscribe() override { getLogDevAdmin().setReportSink(nullptr); }

  // 0 when Status reports arrived and the subscription ended as asked.
  int result() const { return mStatusCount > 0 && !mRefused ? 0 : 1; }

  void responseMOSTClient(uint32_t clientID, uint16_t deviceID) override {
    CZvMOSTClientImpl::responseMOSTClient(clientID, deviceID);
    subscribeWhenReady();
  }
  void onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) override {
    CZvMOSTClientImpl::onDeviceIDUpdate(id, state);
    subscribeWhenReady();
  }

  // Clears the notification and ends once the server has confirmed it.
  void finish() {
    if (mFinishing) return;
    mFinishing = true;
    if (!mSubscribed) {
      CZvEventLoop::current().quit();
      return;
    }
    notification(ZvMOSTTypes::NOTIFICATION_CLEAR_FUNCTIONS);
    // NotificationCheck is answered after the clearing went through.
    std::vector<uint8_t> device{static_cast<uint8_t>(getNodeDeviceID() >> 8),
                                static_cast<uint8_t>(getNodeDeviceID())};
    send(ZvMOSTTypes::FKTID_NOTIFICATIONCHECK, ZvMOSTTypes::OPTYPE_GET, device);
    mTimer.start(kClearWaitMs);
  }

 private:
  void subscribeWhenReady() {
    if (mSubscribed || !isRegistered() || getNodeDeviceID() == 0) return;
    mSubscribed = true;
    notification(ZvMOSTTypes::NOTIFICATION_SET_FUNCTIONS);
  }
  void notification(uint8_t control) {
    const uint16_t node = getNodeDeviceID();
    std::vector<uint8_t> payload{control, static_cast<uint8_t>(node >> 8), static_cast<uint8_t>(node)};
    for (uint16_t fktID : mFktIDs) {
      payload.push_back(static_cast<uint8_t>(fktID >> 8));
      payload.push_back(static_cast<uint8_t>(fktID));
    }
    send(ZvMOSTTypes::FKTID_NOTIFICATION, ZvMOSTTypes::OPTYPE_SET, payload);
  }
  void send(uint16_t fktID, uint8_t opType, const std::vector<uint8_t>& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = ZvMOSTTypes::fblockIDOf(mFBlockKey);
    msg.header.instID = ZvMOSTTypes::instIDOf(mFBlockKey);
    msg.header.functionID = fktID;
    msg.header.opType = opType;
    msg.header.targetAddress = getOwnDeviceID();
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    printSpy(getNodeDeviceID(), msg.header.targetAddress, msg.header.fblockID, msg.header.instID,
             fktID, opType, msg.data.getData(), msg.data.getSize(), getClientID(), "TX");
    requestServerProcessMessage(msg, false);
  }
  void onReport(const CZvMOSTMessageData& m) override {
    const bool failed = ZvMOSTTypes::isTransmissionFailure(m.transmissionInfo);
    char direction[32];
    std::snprintf(direction, sizeof direction, failed ? "TX FAILED TI %d" : "RX", m.transmissionInfo);
    printSpy(m.header.getDeviceID(), getOwnDeviceID(), m.header.getFBlockID(), m.header.getInstID(),
             m.header.getFunctionID(), m.header.getOpType(), m.data.getData(), m.data.getSize(),
             getClientID(), direction);
    const uint16_t fkt = m.header.getFunctionID();
    if (mFinishing) {
      if (fkt == ZvMOSTTypes::FKTID_NOTIFICATIONCHECK) CZvEventLoop::current().quit();
      return;
    }
    if (failed || (fkt == ZvMOSTTypes::FKTID_NOTIFICATION &&
                   m.header.getOpType() == ZvMOSTTypes::OPTYPE_ERROR)) {
      std::fprintf(stderr, "mostcall: the subscription was refused\n");
      mRefused = true;
      mSubscribed = false;
      finish();
      return;
    }
    if (std::find(mFktIDs.begin(), mFktIDs.end(), fkt) == mFktIDs.end() ||
        m.header.getOpType() != ZvMOSTTypes::OPTYPE_STATUS) {
      return;
    }
    ++mStatusCount;
    if (mCount != 0 && mStatusCount >= mCount) finish();
  }
  // The time-out, or the clearing that the server never confirmed.
  class CTimerSink : public IZvTimerConsumer {
   public:
    explicit CTimerSink(CMostSubscribe& owner) : mOwner(owner) {}
    void processEvent(const CZvTimerEvent&) override { mOwner.onTimer(); }

   private:
    CMostSubscribe& mOwner;
  };
  void onTimer() {
    if (mFinishing) {
      std::fprintf(stderr, "mostcall: the server did not confirm the clearing\n");
      CZvEventLoop::current().quit();
      return;
    }
    finish();
  }

  uint16_t mFBlockKey;
  std::vector<uint16_t> mFktIDs;
  unsigned long mCount;
  CTimerSink mTimerSink;
  CZvTimer mTimer;
  unsigned long mStatusCount = 0;
  bool mSubscribed = false;
  bool mFinishing = false;
  bool mRefused = false;
};

void printHelp() {
  std::printf(
      "usage: mostcall [--role NAME] [--timeout MS] [--sender-handle H] FBLOCKKEY FKTID OPTYPE [BYTE...]\n"
      "       mostcall --subscribe [--count N] [--role NAME] [--timeout MS] FBLOCKKEY FKTID [FKTID...]\n"
      "Sends one MOST command through the MOST server and prints what is sent and\n"
      "what comes back in MOST spy format. With --subscribe, asks the FBlock to\n"
      "notify this program of the functions (up to four) and prints every Status\n"
      "until Ctrl-C, N of them or the time-out, then clears the notification.\n"
      "  FBLOCKKEY     FBlock ID and instance ID in one number, e.g. 0x2201\n"
      "  FKTID         function ID, 0 to 0xFFF (up to four when subscribing)\n"
      "  OPTYPE        0 to 15 or Set, Get, SetGet, Increment, Decrement, GetInterface,\n"
      "                Start, Abort, StartResult, StartResultAck, AbortAck, StartAck\n"
      "  BYTE          payload bytes, 0 to 0xFF each\n"
      "  --sender-handle H\n"
      "                sender handle of StartResultAck, AbortAck or StartAck, 0 to\n"
      "                0xFFFF, sent before the BYTEs (needed when the OPType is named)\n"
      "  --role NAME   role of the MOST server (default MOSTSubSystem)\n"
      "  --timeout MS  how long to wait for the answer, 1 to %lu (default 2000;\n"
      "                when subscribing: how long to listen, default until stopped)\n"
      "  --subscribe   subscribe to FKTID instead of sending a command\n"
      "  --count N     when subscribing, stop after N Status reports\n"
      "  --catalog PATH\n"
      "                FBlock descriptions (a file or a folder, again for more): messages\n"
      "                are printed by name, and the command may be typed by name,\n"
      "                FBLOCK[.INST] FUNCTION OPTYPE [VALUE...], e.g. Climate.1\n"
      "                Temperature Set 21; a value the description does not allow\n"
      "                is refused before anything is sent\n"
      "  --help, --version\n"
      "Processing and ProcessingAck do not end the wait; the final answer does.\n"
      "Exit status: 0 an answer arrived (a Status when subscribing), 1 the command\n"
      "or subscription failed, no server serves the role or nothing came back in\n"
      "time, 2 wrong usage.\n",
      kMaxTimeoutMs);
}

struct SCallArguments {
  const char* role = "MOSTSubSystem";
  unsigned long timeoutMs = 2000;
  bool timeoutGiven = false;
  bool subscribe = false;
  unsigned long count = 0;
  std::vector<uint16_t> fktIDs;  // when subscribing
  bool senderHandleGiven = false;
  unsigned long senderHandle = 0;
  DSYSMOSTTypes::MessageType command;
};

// Options before the positional arguments; sets next to the first of those.
int parseOptions(int argc, char** argv, SCallArguments& out, int& next) {
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "-", 1) == 0 && std::strcmp(argv[i], "-") != 0; ++i) {
    const char* option = argv[i];
    if (ZvToolArgs::isHelp(option)) {
      printHelp();
      return 0;
    }
    if (ZvToolArgs::isVersion(option)) return ZvToolArgs::printVersion(kTool);
    if (std::strcmp(option, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(option, "--subscribe") == 0) {
      out.subscribe = true;
      continue;
    }
    if (std::strcmp(option, "--sender-handle") == 0) {
      if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
      const char* value = argv[++i];
      if (!ZvToolArgs::parseNumber(value, kMaxSenderHandle, out.senderHandle)) {
        return ZvToolArgs::badArgument(kTool, "--sender-handle needs a number from 0 to 0x%lX, not '%s'",
                                       kMaxSenderHandle, value);
      }
      out.senderHandleGiven = true;
      continue;
    }
    const bool isCount = std::strcmp(option, "--count") == 0;
    if (isCount) {
      if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
      const char* value = argv[++i];
      if (!ZvToolArgs::parseNumber(value, kMaxCount, out.count) || out.count == 0) {
        return ZvToolArgs::badArgument(kTool, "--count needs a number from 1 to %lu, not '%s'",
                                       kMaxCount, value);
      }
      continue;
    }
    const bool isRole = std::strcmp(option, "--role") == 0;
    const bool isTimeout = std::strcmp(option, "--timeout") == 0;
    if (!isRole && !isTimeout) return ZvToolArgs::badArgument(kTool, "unknown option '%s'", option);
    if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", option);
    const char* value = argv[++i];
    if (isRole) {
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name, not ''");
      out.role = value;
    } else if (!ZvToolArgs::parseNumber(value, kMaxTimeoutMs, out.timeoutMs) || out.timeoutMs == 0) {
      return ZvToolArgs::badArgument(kTool, "--timeout needs milliseconds from 1 to %lu, not '%s'",
                                     kMaxTimeoutMs, value);
    } else {
      out.timeoutGiven = true;
    }
  }
  next = i;
  return kRun;
}

// FBLOCKKEY FKTID OPTYPE [BYTE...] into the command.
int parseCommand(int argc, char** argv, int first, SCallArguments& out) {
  static const char* const kNames[] = {"FBLOCKKEY", "FKTID", "OPTYPE"};
  DSYSMOSTTypes::MessageType& command = out.command;
  const bool subscribe = out.subscribe;
  const int needed = subscribe ? 2 : 3;
  if (argc - first < needed) return ZvToolArgs::badArgument(kTool, "missing %s", kNames[argc - first]);
  if (subscribe) {
    if (argc - first - 1 > ZvMOSTTypes::kMaxNotificationFunctions) {
      return ZvToolArgs::badArgument(kTool, "--subscribe takes at most %d FKTIDs",
                                     ZvMOSTTypes::kMaxNotificationFunctions);
    }
    for (int j = first + 1; j < argc; ++j) {
      unsigned long fkt = 0;
      if (!ZvToolArgs::parseNumber(argv[j], kMaxFktID, fkt)) {
        return ZvToolArgs::badArgument(kTool, "FKTID '%s' is not a number from 0 to 0x%lX", argv[j],
                                       kMaxFktID);
      }
      out.fktIDs.push_back(static_cast<uint16_t>(fkt));
    }
  }
  unsigned long key = 0;
  unsigned long fktID = 0;
  uint8_t opType = 0;
  bool named = false;
  if (!ZvToolArgs::parseNumber(argv[first], kMaxFBlockKey, key)) {
    return ZvToolArgs::badArgument(kTool, "FBLOCKKEY '%s' is not a number from 0 to 0x%lX",
                                   argv[first], kMaxFBlockKey);
  }
  if (!ZvToolArgs::parseNumber(argv[first + 1], kMaxFktID, fktID)) {
    return ZvToolArgs::badArgument(kTool, "FKTID '%s' is not a number from 0 to 0x%lX",
                                   argv[first + 1], kMaxFktID);
  }
  if (!subscribe && !parseOpType(argv[first + 2], opType, named)) {
    return ZvToolArgs::badArgument(
        kTool, "OPTYPE '%s' is neither a number from 0 to %lu nor one of Set, Get, SetGet, "
               "Increment, Decrement, GetInterface, Start, Abort, StartResult, StartResultAck, "
               "AbortAck, StartAck",
        argv[first + 2], kMaxOpType);
  }
  const bool acknowledged = !subscribe && ZvMOSTTypes::isAckCommand(opType);
  if (out.senderHandleGiven && !acknowledged) {
    return ZvToolArgs::badArgument(
        kTool, "--sender-handle goes with StartResultAck, AbortAck or StartAck, not '%s'",
        subscribe ? "--subscribe" : argv[first + 2]);
  }
  if (acknowledged && named && !out.senderHandleGiven) {
    return ZvToolArgs::badArgument(kTool, "%s needs --sender-handle", argv[first + 2]);
  }
  std::vector<uint8_t> payload;
  if (out.senderHandleGiven) {
    payload.push_back(static_cast<uint8_t>(out.senderHandle >> 8));
    payload.push_back(static_cast<uint8_t>(out.senderHandle));
  }
  for (int j = first + needed; !subscribe && j < argc; ++j) {
    unsigned long byte = 0;
    if (!ZvToolArgs::parseNumber(argv[j], kMaxByte, byte)) {
      return ZvToolArgs::badArgument(kTool, "BYTE %d '%s' is not a number from 0 to 0x%lX",
                                     j - first - 2, argv[j], kMaxByte);
    }
    payload.push_back(static_cast<uint8_t>(byte));
  }
  command.header.fblockID = static_cast<uint8_t>(key >> 8);
  command.header.instID = static_cast<uint8_t>(key);
  command.header.functionID = static_cast<uint16_t>(fktID);
  command.header.opType = opType;
  command.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
  return kRun;
}

int parseArguments(int argc, char** argv, SCallArguments& out) {
  int first = 1;
  const int status = parseOptions(argc, argv, out, first);
  if (status != kRun) return status;
  if (out.count != 0 && !out.subscribe) return ZvToolArgs::badArgument(kTool, "--count needs --subscribe");
  return parseCommand(argc, argv, first, out);
}

// Without a server the proxy would wait for one until the time-out; say at
// once that nobody serves the role.
bool serverServes(const char* role) {
  for (const CZvString& offered : CZvServiceBroker::instance().getAvailableRoles(kServerInterface)) {
    if (offered == role) return true;
  }
  return false;
}

// Until SIGINT or SIGTERM (or the count or the time-out); the signal
// makes the loop's thread clear the notification before the program ends.
int subscribe(const SCallArguments& args) {
  ZvBlockStopSignals();
  CZvEventLoop& loop = CZvEventLoop::current();
  const uint16_t key = ZvMOSTTypes::makeFBlockKey(args.command.header.fblockID, args.command.header.instID);
  CMostSubscribe subscriber(args.role, key, args.fktIDs,
                            args.timeoutGiven ? static_cast<uint32_t>(args.timeoutMs) : 0, args.count);
  ZvRunUntilStopped(loop, [&loop, &subscriber] { loop.postTask([&subscriber] { subscriber.finish(); }); });
  return subscriber.result();
}

}  // namespace

int main(int argc, char** argv) {
  const int catalog =
      ZvCatalogOption::apply(kTool, argc, argv, {"--role", "--timeout", "--sender-handle", "--count"}, true);
  if (catalog != ZvToolArgs::kGoOn) return catalog;
  SCallArguments args;
  const int status = parseArguments(argc, argv, args);
  if (status != kRun) return status;
  if (!serverServes(args.role)) {
    std::fprintf(stderr, "mostcall: no MOST server serves role '%s'\n", args.role);
    return 1;
  }
  if (args.subscribe) return subscribe(args);
  CMostCall call(args.role, args.command, static_cast<uint32_t>(args.timeoutMs));
  CZvEventLoop::current().run();
  return call.result();
}
