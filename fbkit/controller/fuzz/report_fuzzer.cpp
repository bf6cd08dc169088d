// Feeds arbitrary reports, failed transmissions, segments and connection
// changes into a client that holds logical devices with every kind of
// controller-side function built so far: single and unclassified
// properties, a record (0x110), an array (0x111) and an array of records
// (0x112) read by position, FktIDs on connect, Version made on demand,
// FBlockInfo on every device, a catch-all device, methods with sessions.
// Between reports the input may make the application send method commands
// (acknowledged ones in sessions of their own), switch Processing
// supervision and blocking, end sessions, or let (virtual) time pass so
// that the result, abort, processing and retry timers fire.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_func_method.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"

namespace {

// Sets each field that ZV_LOGFUNC_CONFIG_FIELDS lists to 50, so every supervision a function
// offers is switched on with the same time-out, which one kShortStepMs step of 60 passes.
CZvLogFuncBaseConfig everySupervision() {
  CZvLogFuncBaseConfig c;
#define ZV_SET(type, name) c.name = 50;
  ZV_LOGFUNC_CONFIG_FIELDS(ZV_SET)
#undef ZV_SET
  return c;
}

class Single : public CZvLogFuncPropSingle {
 public:
  // Used twice, for single on fixed and otherSingle on other, so the same function ID 0x100 lives
  // on two logical devices at once.
  explicit Single(uint16_t id) : CZvLogFuncPropSingle(everySupervision()) {
    setFunctionID(id);
    setAvailableOPTypes(0xFFFFFFFF);
    setNotifiable(true);
    mStatusParams.addParameter(&value);
  }
  CZvParaNumber value{int16_t{0}, int16_t{-100}, int16_t{100}};
};

class Unclassified : public CZvLogFuncPropUnclassified {
 public:
  explicit Unclassified(uint16_t id) : CZvLogFuncPropUnclassified(everySupervision()) {
    setFunctionID(id);
    setAvailableOPTypes(0xFFFFFFFF);
    mStatusParams.addParameter(&a);
    mStatusParams.addParameter(&text);
  }
  CZvParaNumber a{uint32_t{0}};
  CZvParaString text;
};

// Positional kinds over numbers and a string.
class Record : public CZvLogFuncPropRecord {
 public:
  Record() : CZvLogFuncPropRecord(everySupervision()) {
    setFunctionID(0x110);
    setAvailableOPTypes(0xFFFFFFFF);
    // Three elements per record, matching the three status parameters a, text and b that the loop
    // below adds in that order.
    setElementsPerRecord(3);
    for (CZvParameterBase* p :
         {static_cast<CZvParameterBase*>(&a), static_cast<CZvParameterBase*>(&text),
          static_cast<CZvParameterBase*>(&b)}) {
      mStatusParams.addParameter(p);
    }
  }
  CZvParaNumber a{uint8_t{0}, uint8_t{0}, uint8_t{9}};
  CZvParaString text;
  CZvParaNumber b{int32_t{0}};
};

class Array : public CZvLogFuncPropArray {
 public:
  Array() : CZvLogFuncPropArray(everySupervision()) {
    setFunctionID(0x111);
    setAvailableOPTypes(0xFFFFFFFF);
    // Five matches the length of values, one status parameter for each array element.
    setMaxArraySize(5);
    for (CZvParaNumber& v : values) mStatusParams.addParameter(&v);
  }
  CZvParaNumber values[5] = {CZvParaNumber(uint16_t{0}), CZvParaNumber(uint16_t{0}),
                             CZvParaNumber(uint16_t{0}), CZvParaNumber(uint16_t{0}),
                             CZvParaNumber(uint16_t{0})};
};

class Table : public CZvLogFuncPropArrayOfRecord {
 public:
  Table() : CZvLogFuncPropArrayOfRecord(everySupervision()) {
    setFunctionID(0x112);
    setAvailableOPTypes(0xFFFFFFFF);
    // Three records of two elements each give the six cells, paired as an int8 number and then a
    // uint16 number.
    setMaxRecords(3);
    setElementsPerRecord(2);
    setTrimOnRecordStatus(true);
    for (CZvParaNumber& cell : cells) mStatusParams.addParameter(&cell);
  }
  CZvParaNumber cells[6] = {
      CZvParaNumber(int8_t{0}, int8_t{-5}, int8_t{5}), CZvParaNumber(uint16_t{0}),
      CZvParaNumber(int8_t{0}, int8_t{-5}, int8_t{5}), CZvParaNumber(uint16_t{0}),
      CZvParaNumber(int8_t{0}, int8_t{-5}, int8_t{5}), CZvParaNumber(uint16_t{0})};
};

class Method : public CZvLogFuncMethodUnclassified {
 public:
  explicit Method(uint16_t id) : CZvLogFuncMethodUnclassified(everySupervision()) {
    setFunctionID(id);
    setAvailableOPTypes(0xFFFFFFFF);
    // Accepts reports for session handles this method did not open; the input picks handles
    // freely.
    setAcceptUnknownSessions(true);
    getResultParams().addParameter(&result);
  }
  void InitializeSession(tSession* session) override {
    // Each session gets a number of its own, put into both its owned and its ResultAck parameter
    // lists, so one object is reached through two lists.
    auto* out = new CZvParaNumber(uint16_t{0}, uint16_t{0}, uint16_t{1000});
    session->ownedParams.addParameter(out);
    session->resultAckParams.addParameter(out);
  }
  void resetSession(tSession*) override {}
  CZvParaNumber result{uint8_t{0}, uint8_t{0}, uint8_t{9}};
};

class Trigger : public CZvLogFuncMethodTrigger {
 public:
  explicit Trigger(uint16_t id) : CZvLogFuncMethodTrigger(everySupervision()) {
    setFunctionID(id);
    setAvailableOPTypes(0x1FFF);  // no ResultAck
    setBlockUnwantedResults(true);
  }
  void InitializeSession(tSession*) override {}
  void resetSession(tSession*) override {}
};

// The MOST version whose logical devices have FBlockInfo, installed before
// the first of them is made.
struct FBlockInfoVersion {
  class Config : public CZvMOSTPrjConfig {
   public:
    int32_t getMOSTSpecVersion() const override { return ZvFBlockInfo::kMOSTVersionWithFBlockInfo; }
  };
  // Runs before any member of Fixture is built, because Fixture derives from this struct and base
  // classes are constructed before members; the static Config outlives every use of the pointer
  // handed to setMOSTConfig.
  FBlockInfoVersion() {
    static Config config;
    ZvSystemConfig::setMOSTConfig(&config);
  }
};

// Members are built in declaration order, so the clock is virtual before client exists, and client
// exists before the three logical devices that hold its address.
struct Fixture : FBlockInfoVersion {
  Fixture()
      : fixed(0x22, 0x01, nullptr, &client),
        other(0x22, 0x03, nullptr, &client),
        any(0xFF, 0xFF, nullptr, &client) {
    client.responseMOSTClient(3, 0x0100);
    fixed.addFunction(&single);
    fixed.addFunction(&unclassified);
    fixed.addFunction(&method);
    fixed.addFunction(&trigger);
    fixed.addFunction(&record);
    fixed.addFunction(&array);
    fixed.addFunction(&table);
    // The trigger gets its single session here, so case 10 of actOnMethods finds a handle; the
    // cleanup after each input deletes only the sessions of method and leaves this one.
    trigger.addSession();
    fixed.setRequestFktsIdsOnConnect(true);
    other.addFunction(&otherSingle);
    // fixed and any enter through addLogDev and other through addExclusiveLogDev, so both entry
    // paths of the admin see the connect and disconnect bytes.
    client.getLogDevAdmin().addLogDev(0x2201, &fixed);
    client.getLogDevAdmin().addExclusiveLogDev(0x2203, &other);
    client.getLogDevAdmin().addLogDev(0xFFFF, &any);
  }
  // Processing, retry and supervision timers fire only when the input lets
  // (virtual) time pass; the clock is switched before any timer exists.
  struct VirtualTime {
    VirtualTime() { ZvTestClock::enable(); }
  } virtualTime;
  CZvCapturingMOSTClient client;
  Single single{0x100};
  Unclassified unclassified{0x200};
  Method method{0x300};
  Trigger trigger{0x301};
  Record record;
  Array array;
  Table table;
  Single otherSingle{0x100};
  CZvLogDevBase fixed, other, any;
};

constexpr uint32_t kShortStepMs = 60;  // past every time-out of everySupervision
constexpr uint32_t kLongStepMs = 500;
// Returned by firstHandle when a method has no session; passing it on makes the method act on a
// handle it does not hold.
constexpr uint16_t kNoHandle = 0xFFFF;

// Takes the first of the handles that getSessionHandles returns, or kNoHandle when the list is
// empty.
uint16_t firstHandle(const CZvLogFuncMethod& m) {
  const std::vector<uint16_t> handles = m.getSessionHandles();
  return handles.empty() ? kNoHandle : handles.front();
}

// What the application does with its methods, chosen by the input.
void actOnMethods(Fixture& f, uint8_t act) {
  Method& m = f.method;
  // Only the low four bits pick one of sixteen acts, and bit 0x10 is read by case 11 alone.
  // Example: action 0xDB has 0xC0 in its top three bits, picks 11 and has 0x10 set, so unwanted
  // results become blocked.
  switch (act & 0x0F) {
    case 0:
      // Each acknowledged command opens a session of its own and sends on that new handle.
      m.sendAck(m.addSession(), ZvMOSTTypes::OPTYPE_STARTRESULTACK);
      break;
    case 1:
      m.sendAck(firstHandle(m), ZvMOSTTypes::OPTYPE_ABORTACK);
      break;
    case 2:
      m.sendAck(m.addSession(), ZvMOSTTypes::OPTYPE_STARTACK);
      break;
    case 3:
      m.send(ZvMOSTTypes::OPTYPE_STARTRESULT);
      break;
    case 4:
      m.send(ZvMOSTTypes::OPTYPE_START);
      break;
    case 5:
      m.send(ZvMOSTTypes::OPTYPE_ABORT);
      break;
    case 6:
      // 60 passes every 50 time-out once; 500 covers ten such periods in one step.
      ZvTestClock::advance(kShortStepMs);
      break;
    case 7:
      ZvTestClock::advance(kLongStepMs);
      break;
    case 8:
      m.setAutoProcessing(!m.isAutoProcessing());
      break;
    case 9:
      // Flips the device between no automatic Processing and checked Processing.
      f.fixed.setAutoProcessingMode(f.fixed.isAutoCheckProcessing()
                                        ? ZvMOSTTypes::AUTO_PROCESSING_NONE
                                        : ZvMOSTTypes::AUTO_PROCESSING_CHECK);
      break;
    case 10:
      f.trigger.sendAck(firstHandle(f.trigger), ZvMOSTTypes::OPTYPE_STARTRESULTACK);
      f.trigger.send(ZvMOSTTypes::OPTYPE_STARTRESULT);
      break;
    case 11:
      m.setBlockUnwantedResults((act & 0x10) != 0);
      break;
    case 12:
      m.deleteSession(firstHandle(m));
      break;
    case 13:
      // The cast reaches the base class's resetSession taking a handle, which Method's own
      // resetSession(tSession*) override hides.
      static_cast<CZvLogFuncMethod&>(m).resetSession(firstHandle(m));
      break;
    case 14:
      m.reset();
      break;
    default:
      // Reached only by 15, the one low-nibble value without a case of its own.
      m.resetTimers();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One fixture serves every input of the process, so each run ends by putting back the state the
  // input could change.
  static Fixture* fixture = new Fixture();
  CZvFuzzReader in(data, size);
  while (in.more()) {
    const uint8_t action = in.u8();
    // Top three bits 111: bit 0 picks 0x2201 or 0x2203, bit 1 picks connect or disconnect.
    // Example: 0xE3 connects 0x2201 together with one more u16 read from the input; 0xE0
    // disconnects 0x2203.
    if ((action & 0xE0) == 0xE0) {
      // A controlled FBlock comes or goes.
      const uint16_t key = (action & 1) ? 0x2201 : 0x2203;
      if (action & 2) {
        fixture->client.informationConnect({{in.u16(), key}});
      } else {
        fixture->client.informationDisconnect({key});
      }
      continue;
    }
    // Top bits 110 hand the byte to actOnMethods; every other byte starts a report.
    if ((action & 0xE0) == 0xC0) {
      actOnMethods(*fixture, action);
      continue;
    }
    DSYSMOSTTypes::MessageType msg;
    // The low three bits of the action give the transmission type, so all eight values 0 to 7
    // occur.
    msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(action & 0x07);
    const uint8_t variant = in.u8();
    // Bit 7 of the variant byte adds a transmission info taken from its low five bits; without it
    // the message keeps its default variant.
    if (variant & 0x80) {
      msg.transmissionVariant.setTransmissionInfo(
          static_cast<DSYSMOSTTypes::eTransmissionInfo>(variant & 0x1F));
    }
    msg.header.sourceAddress = in.u16();
    msg.header.fblockID = in.u8();
    msg.header.instID = in.u8();
    // Only the low 12 bits of the function ID and the low 4 bits of the opType are kept.
    msg.header.functionID = in.u16() & 0x0FFF;
    msg.header.opType = in.u8() & 0x0F;
    // The u16 lands in the upper half of the routing address; the lower half stays zero.
    msg.header.routingAddress = static_cast<uint32_t>(in.u16()) << 16;
    size_t got = 0;
    // A length byte, then up to that many bytes; got holds how many were actually taken, fewer
    // when the input ends early.
    const uint8_t* payload = in.take(in.u8(), &got);
    msg.data = CZvBuffer(payload, static_cast<uint32_t>(got));
    fixture->client.informationProcessMessage(msg);
  }
  // Captured outgoing messages are dropped so they do not pile up across inputs.
  fixture->client.sent.clear();
  // Sessions opened by the input go, so that they do not pile up.
  for (uint16_t handle : fixture->method.getSessionHandles()) fixture->method.deleteSession(handle);
  // Settings the input may toggle go back to off, and the device goes back to no automatic
  // Processing.
  fixture->method.setAutoProcessing(false);
  fixture->method.setBlockUnwantedResults(false);
  fixture->fixed.setAutoProcessingMode(ZvMOSTTypes::AUTO_PROCESSING_NONE);
  fixture->method.resetTimers();
  fixture->trigger.resetTimers();
  for (CZvLogFuncBase* f : {static_cast<CZvLogFuncBase*>(&fixture->single),
                            static_cast<CZvLogFuncBase*>(&fixture->unclassified),
                            static_cast<CZvLogFuncBase*>(&fixture->method),
                            static_cast<CZvLogFuncBase*>(&fixture->trigger),
                            static_cast<CZvLogFuncBase*>(&fixture->record),
                            static_cast<CZvLogFuncBase*>(&fixture->array),
                            static_cast<CZvLogFuncBase*>(&fixture->table)}) {
    f->clearErrorSet();  // so that local errors keep being raised
  }
  // Events posted while the input ran are drained here, before the next input begins.
  CZvEventLoop::current().runUntilIdle();
  return 0;
}
