// Feeds arbitrary message sequences into informationProcessMessage of a
// client that holds a few FBlocks: segments, failed transmissions, reports,
// broadcasts and every standard function with any payload. FBlock 0x2201
// holds properties of every kind (single numbers, booleans and strings,
// unclassified lists of every parameter type, automatic or not, manual
// error mode, an initial error, implicit listeners) and a method of each
// kind (unclassified with parameters on the method and on its sessions, a
// trigger), and an array (0x110), a record (0x111) and an array of records
// (0x112) addressed by position; between messages the input may make the
// application answer with a Status (of a part, too), Error, Result,
// ResultAck, ErrorAck or Processing, end a session, switch automatic
// Processing and report retries on or off, let (virtual) time pass so that
// their timers fire, or take requesters off the network. Both FBlocks
// 0x2201 and 0x2203 answer FBlockInfo, the second in manual error mode.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_types.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/function_fblock_info.h"
#include "fbkit/fblock/function_method_trigger.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/fblock/function_prop_array.h"
#include "fbkit/fblock/function_prop_array_of_record.h"
#include "fbkit/fblock/function_prop_record.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/fblock/tests/fblock_test_support.h"
#include "fbkit/params/para_bit_field.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_bool_field.h"
#include "fbkit/params/para_classified_stream.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/basalt/zv_test_clock.h"
#include "platform/basalt/zv_trace.h"

namespace {

// The properties of FBlock 0x2201, functions 0x101 to 0x105.
struct Properties {
  Properties()
      : number(uint8_t{12}, uint8_t{0}, uint8_t{40}),
        step(uint8_t{1}, uint8_t{1}, uint8_t{5}),
        volume(0x101, &number, &number, &number, &step, &step),
        flag(false),
        mute(0x102, &flag, &flag),
        text(CZvString("name"), 8, false),
        name(0x103, &text, &text, &text),
        level(int16_t{0}, int16_t{-100}, int16_t{100}),
        label(CZvString("x")),
        blob(uint8_t{4}),
        enabled(true),
        tone(0x104),
        bits(6),
        flags(12),
        media(8, CZvString("audio/x")),
        mix(0x105) {
    number.setValueUINT8(12);
    volume.checkCacheForAutoStatus();
    volume.addImplicitListener(0x0200);
    mute.setAutomatic(false);
    mute.setAutoError(false);
    mute.setNotifyOnChangeOnly(true);
    name.initWithErrorCode(ZvMOSTTypes::ERROR_NOT_AVAILABLE);
    for (CZvParameterBase* p :
         {static_cast<CZvParameterBase*>(&level), static_cast<CZvParameterBase*>(&label),
          static_cast<CZvParameterBase*>(&blob)}) {
      tone.getSetParams().addParameter(p);
    }
    tone.getGetParams().addParameter(&enabled);
    tone.getStatusParams().addParameter(&level);
    tone.getStatusParams().addParameter(&label);
    for (CZvParameterBase* p :
         {static_cast<CZvParameterBase*>(&bits), static_cast<CZvParameterBase*>(&flags),
          static_cast<CZvParameterBase*>(&media)}) {
      mix.getSetParams().addParameter(p);
      mix.getSetGetParams().addParameter(p);
    }
    mix.getStatusParams().addParameter(&bits);
    mix.setInformApplication(true);
  }
  CZvFunctionProperty* at(uint8_t index) {
    CZvFunctionProperty* all[] = {&volume, &mute, &name, &tone, &mix};
    return all[index % 5];
  }
  CZvParaNumber number;
  CZvParaNumber step;
  CZvFunctionPropSingle volume;
  CZvParaBool flag;
  CZvFunctionPropSingle mute;
  CZvParaString text;
  CZvFunctionPropSingle name;
  CZvParaNumber level;
  CZvParaString label;
  CZvParaShortStream blob;
  CZvParaBool enabled;
  CZvFunctionPropUnclassified tone;
  CZvParaBitField bits;
  CZvParaBoolField flags;
  CZvParaClassifiedStream media;
  CZvFunctionPropUnclassified mix;
};

// Properties addressed by position: an array of six numbers, a record of a
// number, a string and a boolean, and three records of two numbers; the
// array and the record start with a complete Status, the table does not.
struct Positional {
  Positional()
      : step(uint8_t{1}, uint8_t{1}, uint8_t{5}),
        array(0x110, 6),
        record(0x111, 3),
        text(CZvString("abc"), 6, false),
        on(false),
        table(0x112, 3, 2, 1) {
    for (int i = 0; i < 6; ++i) {
      values[i] = CZvParaNumber(int16_t{0}, int16_t{-300}, int16_t{300});
      values[i].setValueINT16(static_cast<int16_t>(i));
      array.getSetParams().addParameter(&values[i]);
      array.getSetGetParams().addParameter(&values[i]);
      array.getStatusParams().addParameter(&values[i]);
      table.getSetParams().addParameter(&cells[i]);
      table.getStatusParams().addParameter(&cells[i]);
    }
    array.setActualArraySize(4);
    for (CZvParameterBase* p :
         {static_cast<CZvParameterBase*>(&values[0]), static_cast<CZvParameterBase*>(&text),
          static_cast<CZvParameterBase*>(&on)}) {
      record.getSetParams().addParameter(p);
      record.getStatusParams().addParameter(p);
    }
    text.setValueString(CZvString("abc"));
    on.setValueBool(true);
    for (CZvFunctionPropPositional* p : {static_cast<CZvFunctionPropPositional*>(&array),
                                         static_cast<CZvFunctionPropPositional*>(&record),
                                         static_cast<CZvFunctionPropPositional*>(&table)}) {
      p->getIncParams().addParameter(&step);
      p->getDecParams().addParameter(&step);
    }
    array.checkCacheForAutoStatus();
    record.checkCacheForAutoStatus();
    table.setNotifyOnChangeOnly(true);
    record.setAutomatic(false);
  }
  // The application's answer for a part chosen by the input.
  void answer(uint8_t act, uint8_t pos) {
    const int32_t at = (pos & 0x0F) == 0x0F ? CZvFunctionPropPositional::kAll : (pos & 0x0F);
    switch (act % 4) {
      case 0:
        array.send(ZvMOSTTypes::OPTYPE_STATUS, at);
        break;
      case 1:
        record.send(ZvMOSTTypes::OPTYPE_STATUS, at);
        break;
      case 2:
        table.send(ZvMOSTTypes::OPTYPE_STATUS, at,
                   (pos >> 4) == 0x0F ? CZvFunctionPropPositional::kAll : (pos >> 4));
        break;
      default:
        cells[pos % 6].setValueUINT8(pos);
        table.setActualArraySize(pos % 5);
        break;
    }
  }
  CZvParaNumber values[6];
  CZvParaNumber cells[6];
  CZvParaNumber step;
  CZvFunctionPropArray array;
  CZvFunctionPropRecord record;
  CZvParaString text;
  CZvParaBool on;
  CZvFunctionPropArrayOfRecord table;
};

// An unclassified method (0x106) whose sessions own a parameter of their
// own, and a trigger (0x107).
class SessionMethod : public CZvFunctionMethodUnclassified {
 public:
  SessionMethod()
      : CZvFunctionMethodUnclassified(0x106), station(uint8_t{0}, uint8_t{0}, uint8_t{40}) {
    getStartParams().addParameter(&station);
    getStartResultParams().addParameter(&station);
    getAbortParams().addParameter(&station);
    getResultParams().addParameter(&station);
  }
  // The oldest session, or kNoSession.
  uint64_t firstSession() const {
    return sessions().empty() ? kNoSession : sessions().begin()->first;
  }
  uint64_t lastSession() const {
    return sessions().empty() ? kNoSession : sessions().rbegin()->first;
  }
  CZvParaNumber station;

 protected:
  void InitializeSession(tSession& session) override {
    auto* value = new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{40});
    session.ownedParams.addParameter(value);
    session.startAckParams.addParameter(value);
    session.startResultAckParams.addParameter(value);
    session.abortAckParams.addParameter(value);
    session.resultAckParams.addParameter(value);
  }
};

class TriggerMethod : public CZvFunctionMethodTrigger {
 public:
  TriggerMethod() : CZvFunctionMethodTrigger(0x107) {}
  uint64_t firstSession() const {
    return sessions().empty() ? kNoSession : sessions().begin()->first;
  }
};

constexpr uint32_t kFirstProcessingMs = 100;
constexpr uint32_t kRepeatProcessingMs = 50;
constexpr uint32_t kTimeStepMs = 120;
constexpr uint32_t kRetryMs = 60;
constexpr int32_t kRetryTries = 2;

// The application's answer of a method, chosen by the input.
void actOnMethod(SessionMethod& method, TriggerMethod& trigger, uint8_t act) {
  const uint64_t handle = method.firstSession();
  switch (act & 0x0F) {
    case 0:
      method.send(ZvMOSTTypes::OPTYPE_RESULT);
      break;
    case 1:
      method.setErrorCode(ZvMOSTTypes::ERROR_BUSY);
      method.send(ZvMOSTTypes::OPTYPE_ERROR);
      break;
    case 2:
      method.sendAck(handle, ZvMOSTTypes::OPTYPE_RESULTACK);
      break;
    case 3:
      method.setErrorCode(handle, CZvFunctionMethod::ERROR_SESSION_PENDING);
      method.sendAck(handle, ZvMOSTTypes::OPTYPE_ERRORACK);
      break;
    case 4:
      method.sendProcessing();
      method.sendProcessingAck(handle);
      break;
    case 5:
      method.deleteSession(handle);
      break;
    case 6:
      method.setHoldSession(!method.isHoldSession());
      break;
    case 8:
      method.setAutoProcessing(!method.isAutoProcessing());
      method.setProcessingIntervals(kFirstProcessingMs, kRepeatProcessingMs);
      break;
    case 9:
      ZvTestClock::advance(kTimeStepMs);
      break;
    case 10:
      method.netOff(DSYSMOSTServer::CLEANUP_EXTERNAL, 0, 0);
      break;
    case 11: {
      const uint64_t last = method.lastSession();
      method.netOff(DSYSMOSTServer::CLEANUP_INTERNAL, 0,
                    ZvMOSTTypes::getDeviceId(CZvFunctionMethod::routingOf(last)));
      break;
    }
    case 12:
      method.sendAck(method.lastSession(), ZvMOSTTypes::OPTYPE_RESULTACK);
      break;
    case 13:
      method.setAckRoutingAddress(handle, CZvFunctionMethod::routingOf(method.lastSession()));
      method.abortSession(method.lastSession());
      break;
    case 14:
      if (method.getTransmissionLimit().timeoutMs == 0) {
        method.setTransmissionRetry(kRetryMs, kRetryTries);
      } else {
        method.setTransmissionRetry(0, 0);
      }
      break;
    default:
      trigger.send(ZvMOSTTypes::OPTYPE_RESULT);
      trigger.sendAck(trigger.firstSession(), ZvMOSTTypes::OPTYPE_RESULTACK);
      break;
  }
}

// The MOST version whose FBlocks have FBlockInfo.
class FBlockInfoConfig : public CZvMOSTPrjConfig {
 public:
  int32_t getMOSTSpecVersion() const override { return ZvFBlockInfo::kMOSTVersionWithFBlockInfo; }
};

struct Fixture {
  Fixture() : adapter(&client), observer(adapter) {
    // Trace lines of rejected input would only slow the search down.
    ZvTrace::setLevels("*=off");
    static FBlockInfoConfig config;
    ZvSystemConfig::setMOSTConfig(&config);
    auto* a = new CZvDeviceBase(0x22, 0x01, nullptr, &client, true);
    for (uint8_t i = 0; i < 5; ++i) {
      a->addFunction(properties.at(i));
      properties.at(i)->addObserver(&observer);
    }
    auto* b = new CZvDeviceBase(0x22, 0x03, nullptr, &client, true);
    auto* any = new CZvDeviceBase(0xFF, 0xFF, nullptr, &client, true);
    for (CZvFunctionPropPositional* p :
         {static_cast<CZvFunctionPropPositional*>(&positional.array),
          static_cast<CZvFunctionPropPositional*>(&positional.record),
          static_cast<CZvFunctionPropPositional*>(&positional.table)}) {
      a->addFunction(p);
      p->addObserver(&observer);
    }
    a->addFunction(&property);
    a->addFunction(&method);
    for (CZvFunctionMethod* m : {static_cast<CZvFunctionMethod*>(&sessionMethod),
                                 static_cast<CZvFunctionMethod*>(&trigger)}) {
      a->addFunction(m);
      m->addObserver(&observer);
    }
    b->setVersionEnabled(true);
    for (CZvDeviceBase* device : {a, b}) {
      auto* info = static_cast<CZvFunctionFBlockInfo*>(device->getFblockInfo());
      info->setFBlockName("Amplifier");
      info->setSupplierVersion("1.2");
      info->setFBlockType("Audio");
      info->setEncodingFBlockType(CZvParaString::STR_UTF16);
      info->addObserver(&observer);
    }
    b->getFblockInfo()->setAutoError(false);
    sessionMethod.setMaturity(3);
    client.getDeviceAdmin().addDevice(0x2201, a);
    client.getDeviceAdmin().addDevice(0x2203, b);
    client.getDeviceAdmin().addDevice(0xFFFF, any);
  }
  // Processing, retry and supervision timers fire only when the input lets
  // (virtual) time pass; the clock is switched before any timer exists.
  struct VirtualTime {
    VirtualTime() { ZvTestClock::enable(); }
  } virtualTime;
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  RecordingConsumer observer;
  RecordingFunction property{0x100, true};
  RecordingFunction method{0x200, false};
  Properties properties;
  Positional positional;
  SessionMethod sessionMethod;
  TriggerMethod trigger;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* fixture = new Fixture();
  CZvFuzzReader in(data, size);
  while (in.more()) {
    DSYSMOSTTypes::MessageType msg;
    msg.transmissionType = static_cast<DSYSMOSTTypes::eTransmissionType>(in.u8() & 0x07);
    const uint8_t variant = in.u8();
    if (variant & 0x80) {
      msg.transmissionVariant.setTransmissionInfo(
          static_cast<DSYSMOSTTypes::eTransmissionInfo>(variant & 0x1F));
    }
    msg.header.sourceAddress = in.u16();
    msg.header.fblockID = in.u8();
    msg.header.instID = in.u8();
    msg.header.functionID = in.u16() & 0x0FFF;
    msg.header.opType = in.u8() & 0x0F;
    msg.header.routingAddress = static_cast<uint32_t>(in.u16()) << 16;
    size_t got = 0;
    const uint8_t* payload = in.take(in.u8(), &got);
    msg.data = CZvBuffer(payload, static_cast<uint32_t>(got));
    fixture->client.informationProcessMessage(msg);
    // The application's answer: a Status or an Error of one property.
    const uint8_t act = in.u8();
    if (act & 0x80) {
      CZvFunctionProperty* p = fixture->properties.at(act & 0x07);
      if (act & 0x40) p->setErrorCode(ZvMOSTTypes::ERROR_BUSY);
      p->send((act & 0x20) ? ZvMOSTTypes::OPTYPE_ERROR : ZvMOSTTypes::OPTYPE_STATUS);
    } else if (act & 0x40) {
      actOnMethod(fixture->sessionMethod, fixture->trigger, act);
    } else if (act & 0x20) {
      fixture->positional.answer(act, in.u8());
    }
  }
  // The doubles keep what they saw; one input's worth is enough.
  fixture->client.sent.clear();
  for (RecordingFunction* f : {&fixture->property, &fixture->method}) {
    f->commands.clear();
    f->notifications.clear();
  }
  CZvEventLoop::current().runUntilIdle();
  fixture->observer.events.clear();
  for (uint8_t i = 0; i < 5; ++i) {
    fixture->properties.at(i)->clearListeners();
    fixture->properties.at(i)->resetTimers();
  }
  for (CZvFunctionProperty* p : {static_cast<CZvFunctionProperty*>(&fixture->positional.array),
                                 static_cast<CZvFunctionProperty*>(&fixture->positional.record),
                                 static_cast<CZvFunctionProperty*>(&fixture->positional.table)}) {
    p->clearListeners();
    p->resetTimers();
  }
  for (SessionMethod& m = fixture->sessionMethod;
       m.firstSession() != CZvFunctionMethod::kNoSession;) {
    m.deleteSession(m.firstSession());
  }
  for (TriggerMethod& m = fixture->trigger; m.firstSession() != CZvFunctionMethod::kNoSession;) {
    m.deleteSession(m.firstSession());
  }
  fixture->sessionMethod.setHoldSession(false);
  fixture->sessionMethod.setAutoProcessing(false);
  fixture->sessionMethod.setTransmissionRetry(0, 0);
  fixture->sessionMethod.resetTimers();
  return 0;
}
