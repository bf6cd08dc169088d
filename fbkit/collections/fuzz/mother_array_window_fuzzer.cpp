// Feeds an FBlock holding a mother array map, a mother array provider with
// its data provider, the four window methods, DynArrayIns/DynArrayDel and
// the long array information arbitrary commands from two controller nodes (to the methods, the
// mothers and their window functions) mixed with the application's own
// moves (records inserted and removed, elements changed, Status, net-off,
// sessions completed) and the data provider's answers, right or stray (to
// any question it was asked, or with made-up sessions, windows and tag
// positions). Every byte sequence must be handled without a crash, a leak
// or a read past a payload.
#include <cstddef>
#include <cstdint>

#include "fbkit/client/most_message_data.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include <map>
#include <vector>

#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/client/testing/fuzz_reader.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_string.h"
#include "platform/basalt/zv_event_loop.h"

namespace {

// The two mothers' function IDs. Their window pools start at kFirstWindow and
// kFirstProviderWindow, three IDs each: 0xA00–0xA02 and 0xB00–0xB02.
constexpr uint16_t kMotherFktID = 0x400;
constexpr uint16_t kProviderFktID = 0x401;
constexpr uint16_t kFirstWindow = 0xA00;
constexpr uint16_t kFirstProviderWindow = 0xB00;
constexpr uint16_t kPoolSize = 3;
// The two controller nodes. Commands and net-offs pick one by a bit of the input.
constexpr uint16_t kNodes[] = {0x0101, 0x0102};

// The mother array map holds its records itself. It has three elements per record, matching
// createNewRecord.
class Mother : public CZvFunctionPropMotherArrayMap {
 public:
  Mother() : CZvFunctionPropMotherArrayMap(kMotherFktID) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override {
    return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{99}),
            new CZvParaString(CZvString(), 8, false)};
  }
  // Changes element 1 of a tag's record. It is marked modified only when setValueUINT8 reports a
  // change.
  void change(uint16_t tag, uint8_t value) {
    if (CZvParameterBase* p = getParam(tag, 1)) {
      if (p->setValueUINT8(value)) markModified(p, tag);
    }
  }
};

// The same three-element record as Mother's, shared by Provider and by records answered into the
// data cache.
tZvRecord newRecord(uint16_t tag) {
  return {new CZvParaNumber(tag), new CZvParaNumber(uint8_t{0}, uint8_t{0}, uint8_t{99}),
          new CZvParaString(CZvString(), 8, false)};
}

// The mother array provider, whose record data comes through the Data provider.
class Provider : public CZvFunctionPropMotherArrayProvider {
 public:
  Provider() : CZvFunctionPropMotherArrayProvider(kProviderFktID) { mElementsPerRecord = 3; }
  tZvRecord createNewRecord(uint16_t tag) override { return newRecord(tag); }
};

// What the data provider was asked, for the input to answer (or not).
struct Question {
  // The event the question came from. answer() picks its reply by this.
  CZvMotherArrayEventData::Reason reason;
  // The session the reply must name.
  uint64_t session;
  // The window asked about. It is 0 for DynArrayIns and DynArrayDel.
  uint16_t windowFktID;
  // Only filled for tag checks. Each tag gets a position in the reply.
  std::vector<uint16_t> tags;
};

// Each callback records a question instead of answering, so the input decides later whether, when
// and how to reply.
class Data : public CZvMotherArrayDataProvider {
 public:
  explicit Data(Provider* mother) : CZvMotherArrayDataProvider(mother) {}
  void onAwSetData(uint16_t windowFktID, uint64_t session) override {
    ask(CZvMotherArrayEventData::REASON_AW_SET, session, windowFktID);
  }
  void onAwSetGetData(uint16_t windowFktID, uint64_t session) override {
    ask(CZvMotherArrayEventData::REASON_AW_SETGET, session, windowFktID);
  }
  void onDynArrayDelete(uint64_t session, uint16_t, uint8_t) override {
    ask(CZvMotherArrayEventData::REASON_DYNARRAY_DEL, session, 0);
  }
  void onDynArrayInsert(uint64_t session, uint16_t, uint8_t) override {
    ask(CZvMotherArrayEventData::REASON_DYNARRAY_INS, session, 0);
  }
  void onAwMove(uint16_t windowFktID, uint64_t session, uint16_t, uint16_t, uint16_t, uint16_t,
                uint32_t) override {
    ask(CZvMotherArrayEventData::REASON_AW_MOVE, session, windowFktID);
  }
  void onAwSearch(uint16_t windowFktID, uint64_t session, uint16_t, uint16_t, uint8_t,
                  const CZvString&) override {
    ask(CZvMotherArrayEventData::REASON_AW_SEARCH, session, windowFktID);
  }
  void onCheckTags(uint16_t windowFktID, uint64_t session, uint16_t, uint16_t,
                   const std::vector<uint16_t>& tags) override {
    ask(CZvMotherArrayEventData::REASON_CHECK_TAGS, session, windowFktID);
    // The asked tags are kept so an accepting reply can give each one a position.
    questions.back().tags = tags;
  }
  // Record reads are ignored; records reach the cache only through answer().
  void readRecord(uint16_t, uint16_t, uint8_t) override {}
  std::vector<Question> questions;

 private:
  void ask(CZvMotherArrayEventData::Reason reason, uint64_t session, uint16_t windowFktID) {
    // Old questions are forgotten, as an application might.
    if (questions.size() > 16) questions.erase(questions.begin());
    questions.push_back({reason, session, windowFktID, {}});
  }
};

// The sessions the provider's events name, for the application's moves.
class Sessions : public IZvDeviceInfoConsumer {
 public:
  explicit Sessions(CZvMOSTAdapter& adapter) : IZvDeviceInfoConsumer(adapter) {}
  void processEvent(const CZvDeviceInfoEvent& event) override {
    // Trimmed the same way, to at most 17 events.
    if (sessions.size() > 16) sessions.erase(sessions.begin());
    sessions.push_back(event.getData());
  }
  std::vector<CZvDeviceInfoData> sessions;
};

// The data provider answers a question (or makes one up) as the input says.
void answer(CZvFuzzReader& in, Provider& provider, Data& data) {
  // Bits 0–1 pick the made-up window, bits 2–4 the made-up reason, bit 6 rejects and bit 7 forces
  // a made-up question.
  const uint8_t how = in.u8();
  // The session u16 is read even when a stored question replaces it. Example: how & 3 == 3 gives
  // 0xB03, just past the provider's pool of three windows.
  Question q{CZvMotherArrayEventData::REASON_AW_GET,
             in.u16(),
             static_cast<uint16_t>(kFirstProviderWindow + (how & 3)),
             {}};
  // A stored question is answered, and removed, only if one exists and bit 7 is clear.
  if (!data.questions.empty() && (how & 0x80) == 0) {
    const size_t index = in.u8() % data.questions.size();
    q = data.questions[index];
    data.questions.erase(data.questions.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    q.reason = static_cast<CZvMotherArrayEventData::Reason>((how >> 2) & 7);
  }
  const bool accept = (how & 0x40) == 0;
  // Zero to three bytes of error info, read for every reply whether it is used or not.
  const CZvByteStream info = in.stream(in.u8() % 4);
  switch (q.reason) {
    case CZvMotherArrayEventData::REASON_CHECK_TAGS: {
      if (!accept) {
        provider.rejectSetSession(q.session, in.u16());
        break;
      }
      std::map<uint16_t, uint16_t> positions;
      // Every asked tag gets an input position. Up to three extra input pairs follow, and these
      // may overwrite an asked tag's position.
      for (uint16_t tag : q.tags) positions[tag] = in.u16();
      for (uint8_t n = in.u8() % 4; n > 0; --n) positions[in.u16()] = in.u16();
      provider.acceptTagsForSettingData(q.session, positions);
      break;
    }
    case CZvMotherArrayEventData::REASON_AW_SET:
    case CZvMotherArrayEventData::REASON_AW_SETGET:
      // A set session gets an input tag and element looked up, and is then cleaned up without any
      // accept or reject.
      provider.getParamSession(q.session, in.u16(), in.u8());
      provider.cleanupSetSession(q.session);
      break;
    case CZvMotherArrayEventData::REASON_DYNARRAY_INS:
      accept ? provider.acceptDynArrayIns(q.session)
             : provider.rejectDynArrayIns(q.session, in.u8(), info);
      break;
    case CZvMotherArrayEventData::REASON_DYNARRAY_DEL:
      accept ? provider.acceptDynArrayDel(q.session)
             : provider.rejectDynArrayDel(q.session, in.u8(), info);
      break;
    case CZvMotherArrayEventData::REASON_AW_MOVE:
      accept ? provider.acceptAWMove(q.session, q.windowFktID, in.u16())
             : provider.rejectAWMove(q.session, in.u8(), info);
      break;
    case CZvMotherArrayEventData::REASON_AW_SEARCH:
      accept ? provider.acceptAWSearch(q.session, q.windowFktID, in.u16())
             : provider.rejectAWSearch(q.session, q.windowFktID);
      break;
    default: {
      // Records into the cache, then the window asked for again.
      const uint16_t pos = in.u16() % 64;
      data.addRecord(pos, newRecord(in.u16()));
      data.setArraySize(in.u8());
      // Accepting re-creates the window that was asked for. Rejecting invalidates the provider's
      // data.
      accept ? (void)provider.acceptAWCreate(q.windowFktID) : provider.invalidateData();
      break;
    }
  }
}

// The application completes a session the provider told it about, or
// reports changed set data.
void decide(CZvFuzzReader& in, Provider& provider, Sessions& sessions) {
  const uint8_t how = in.u8();
  // how is read before the check, but the index is read only when there is an event to pick.
  if (sessions.sessions.empty()) return;
  // A copy, so it stays valid if the calls below change the vector.
  const CZvDeviceInfoData event = sessions.sessions[in.u8() % sessions.sessions.size()];
  switch (event.reason) {
    case CZvDeviceInfoData::REASON_DYNARRAY_INS:
      provider.finishInsertSession(event.session, (how & 1) != 0);
      break;
    case CZvDeviceInfoData::REASON_DYNARRAY_DEL:
      provider.finishDeleteSession(event.session, (how & 1) != 0);
      break;
    case CZvDeviceInfoData::REASON_SET:
    case CZvDeviceInfoData::REASON_SETGET: {
      const uint16_t tag = in.u16();
      // The element is how % 4, giving 0 to 3, one more than the three elements. The tag comes
      // from the input and need not belong to the session.
      provider.markChanged(provider.getParamSession(event.session, tag, how % 4), tag);
      break;
    }
    default:
      break;
  }
  // Sends Error or Status, chosen by bit 1, after every decision that had an event to pick.
  provider.send((how & 2) != 0 ? ZvMOSTTypes::OPTYPE_ERROR : ZvMOSTTypes::OPTYPE_STATUS);
}

// The overrides hand the device its four window methods, DynArrayIns, DynArrayDel and the long
// array information.
class Device : public CZvDeviceBase {
 public:
  explicit Device(IZvMOSTClientPort* client) : CZvDeviceBase(0x22, 0x01, nullptr, client, true) {}
  CZvFunctionBase* getCreateArrayWindowPtr() override { return &create; }
  CZvFunctionBase* getDestroyArrayWindowPtr() override { return &destroy; }
  CZvFunctionBase* getMoveArrayWindowPtr() override { return &move; }
  CZvFunctionBase* getSearchArrayWindowPtr() override { return &search; }
  CZvFunctionBase* getDynArrayInsPtr() override { return &ins; }
  CZvFunctionBase* getDynArrayDelPtr() override { return &del; }
  CZvFunctionBase* getLongArrayInfoPtr() override { return &info; }
  CZvFunctionDynArrayIns ins;
  CZvFunctionDynArrayDel del;
  CZvFunctionCreateArrayWindow create;
  CZvFunctionDestroyArrayWindow destroy;
  CZvFunctionMoveArrayWindow move;
  CZvFunctionSearchArrayWindow search;
  CZvFunctionLongArrayInfo info;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZvCapturingMOSTClient client;
  client.responseMOSTClient(3, 0x0100);
  auto* device = new Device(&client);
  // The device is registered under its FBlock key so dispatched commands reach it.
  client.getDeviceAdmin().addDevice(device->getFBlockKey(), device);
  {
    CZvMOSTAdapter adapter(&client);
    Sessions sessions(adapter);
    Mother mother;
    Provider provider;
    Data source(&provider);
    // Adds all nine functions to the device before the mothers are registered by function ID.
    for (CZvFunctionBase* f :
         {static_cast<CZvFunctionBase*>(&device->create),
          static_cast<CZvFunctionBase*>(&device->destroy),
          static_cast<CZvFunctionBase*>(&device->move),
          static_cast<CZvFunctionBase*>(&device->search),
          static_cast<CZvFunctionBase*>(&device->ins), static_cast<CZvFunctionBase*>(&device->del),
          static_cast<CZvFunctionBase*>(&mother), static_cast<CZvFunctionBase*>(&provider),
          static_cast<CZvFunctionBase*>(&device->info)}) {
      device->addFunction(f);
    }
    device->addMotherArrayMap(kMotherFktID, &mother);
    device->addMotherArrayProvider(kProviderFktID, &provider);
    // Only the provider's events reach Sessions. The mother's sessions are never completed by the
    // application.
    provider.addObserver(&sessions);
    mother.iArray();
    // Gives each mother its pool of three window function IDs.
    for (uint16_t i = 0; i < kPoolSize; ++i) {
      mother.addWindowFktID(static_cast<uint16_t>(kFirstWindow + i));
      provider.addWindowFktID(static_cast<uint16_t>(kFirstProviderWindow + i));
    }

    CZvFuzzReader in(data, size);
    while (in.more()) {
      const uint8_t what = in.u8();
      // what % 9 picks the move: 0–2 send a command, 3 inserts or removes a record, 4 makes a
      // change, 5 answers a question, 6 decides a session, 7 runs the event loop, and 8 is a
      // net-off.
      switch (what % 9) {
        case 0:
        case 1:
        case 2: {  // a command to a method, the mother or a window
          static const uint16_t kFunctions[] = {ZvArrayWindow::kFktIDCreate,
                                                ZvArrayWindow::kFktIDDestroy,
                                                ZvArrayWindow::kFktIDMove,
                                                ZvArrayWindow::kFktIDSearch,
                                                ZvDynArray::kFktIDDynArrayIns,
                                                ZvDynArray::kFktIDDynArrayDel,
                                                kMotherFktID,
                                                kProviderFktID,
                                                kFirstWindow,
                                                kFirstWindow + 1,
                                                kFirstWindow + 2,
                                                kFirstProviderWindow,
                                                kFirstProviderWindow + 1,
                                                kFirstProviderWindow + 2,
                                                ZvLongArrayInfo::kFktID};
          // Any of the 15 function IDs, by u8 % 15.
          const uint16_t fktID = kFunctions[in.u8() % (sizeof(kFunctions) / sizeof(kFunctions[0]))];
          // Bit 6 picks the sending node.
          const uint16_t node = kNodes[(what >> 6) & 1];
          const uint8_t opType = in.u8() & 0x0F;
          const CZvByteStream payload = in.stream(in.u8());
          CZvMOSTHeader header(node, 0x22, 0x01, fktID, opType,
                               static_cast<uint16_t>(payload.getSize()));
          CZvMOSTMessageData m(header, payload, DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL,
                               DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
          // The node fills the low half of the routing address.
          m.routingAddress = 0x00070000u | node;
          client.getDeviceAdmin().dispatchMOSTMessage(m);
          break;
        }
        case 3: {  // the application inserts a record or removes one
          // Bit 0x10 inserts a new record under a calculated tag, at a position given by an input
          // byte read as int8, which may be negative.
          if (what & 0x10) {
            const uint16_t tag = mother.calculateTagValue();
            mother.insertNewRecord(mother.createNewRecord(tag), static_cast<int8_t>(in.u8()));
          } else {
            // Any line but the end line.
            const size_t index = in.u8();
            // Example: with two records and the end line, getTags().size() is 3, so index 0 or 1
            // removes a record and index 2 or more does nothing.
            if (index + 1 < mother.getTags().size()) {
              const tZvRecord line = *mother.getRecord(static_cast<int32_t>(index));
              mother.removeRecord(line);
            }
          }
          // Windows are updated after every insert or removal attempt, including when nothing
          // changed.
          mother.updateArrayWindows();
          break;
        }
        case 4:
          // A tag at an input position gets a new value, and a Status goes out whether or not
          // anything changed.
          mother.change(mother.getTag4Pos(in.u8()), in.u8());
          mother.send(ZvMOSTTypes::OPTYPE_STATUS);
          break;
        case 5:
          answer(in, provider, source);
          break;
        case 6:
          decide(in, provider, sessions);
          break;
        case 7:
          // Questions reach the data provider; answers to them come later.
          CZvEventLoop::current().runUntilIdle();
          break;
        default:
          // Bit 0 is passed as the first argument, and bits 1 and 2 pick the two nodes, which may
          // be the same.
          device->netOff(what & 1, kNodes[(what >> 1) & 1], kNodes[(what >> 2) & 1]);
          break;
      }
      // Sent messages are dropped after every step. Nothing is relayed back.
      client.sent.clear();
    }
    // Drains queued questions and events while the mothers and providers still exist.
    CZvEventLoop::current().runUntilIdle();
  }
  return 0;
}
